#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace HX {
class Texture;
}

/// A texture made available downstream by a Texture node: what to sample and how to find
/// the coordinates of an element.
struct hxKobuTextureData {
    enum Channels : std::int32_t { RGB = 0, Red = 1, Green = 2, Blue = 3, Alpha = 4 };

    std::shared_ptr<HX::Texture> texture;
    std::int32_t channels = RGB;
    /// Expression texts giving the u and v coordinates of an element.
    std::string uExpression;
    std::string vExpression;
};
