// The three image formats: every format that recognises the bytes reads them. A damaged file
// must be refused with a message, never read past its end or allocated without bound.
#include <cstddef>
#include <cstdint>

#include "MemoryFile.h"
#include "QuietLog.h"
#include "geo/MemoryBudget.h"
#include "image/Image.h"
#include "image/ImageFormatRegistry.h"

namespace {

/// Windows that images declare are refused beyond this, as they are beyond the memory a
/// machine has: the fuzzer's limit is a few gigabytes, and declared sizes must not reach it.
constexpr std::uint64_t kMemoryCap = 64u << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kobu_fuzz::silenceLog();
    HX::setMemoryCap(kMemoryCap);
    HX::ImageFormatRegistry::global().registerBuiltinFormats();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kobu_fuzz::MemoryFile file(data, size);
    if (!file.isOpen()) {
        return 0;
    }
    for (const char* extension : {"exr", "tif", "png"}) {
        const HX::ImageFormat::Ptr format = HX::ImageFormatRegistry::global().create(extension);
        if (format && format->probe(file.path())) {
            HX::Image image;
            format->read(file.path(), image);
        }
    }
    return 0;
}
