#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include <H5Cpp.h>

#include "geo/Log.h"

namespace HX::internal {

/// A fault in the layout or content of a cache file (a missing piece, a wrong shape).
/// Thrown and caught inside the cache layer only; callers see a logged error and `false`.
class CacheError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Runs `body` (returning bool) and returns its result. Anything it throws (a CacheError, an
/// HDF5 exception, an allocation failure) is logged as an error line starting with
/// `context` (the file and, where known, the object and attribute), and false is returned.
template <typename Body>
bool reportCacheFailures(const std::string& context, Body&& body) {
    try {
        return body();
    } catch (const CacheError& error) {
        logError(context + ": " + error.what());
    } catch (const H5::Exception& error) {
        logError(context + ": the HDF5 library failed in " + error.getFuncName() + " (" +
                 error.getDetailMsg() + ")");
    } catch (const std::bad_alloc&) {
        logError(context + ": not enough memory");
    } catch (const std::exception& error) {
        logError(context + ": " + error.what());
    }
    return false;
}

}  // namespace HX::internal
