#pragma once

namespace HX::internal {

/// The types of object header messages the checks of the file's bytes look at.
namespace message {
constexpr unsigned kDataspace = 0x01;
constexpr unsigned kDatatype = 0x03;
constexpr unsigned kOldFillValue = 0x04;
constexpr unsigned kFillValue = 0x05;
constexpr unsigned kDataLayout = 0x08;
constexpr unsigned kFilterPipeline = 0x0b;
constexpr unsigned kAttribute = 0x0c;
constexpr unsigned kContinuation = 0x10;
constexpr unsigned kSymbolTable = 0x11;
}  // namespace message

}  // namespace HX::internal
