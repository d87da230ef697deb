// Fur-file reader over raw bytes: any image, however damaged, must give a clean success or a
// logged failure.
#include <cstddef>
#include <cstdint>

#include "MemoryFile.h"
#include "QuietLog.h"
#include "cache/CacheReader.h"
#include "geo/GeoContainer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kobu_fuzz::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kobu_fuzz::MemoryFile file(data, size);
    if (file.isOpen()) {
        auto target = std::make_shared<HX::GeoContainer>();
        auto preview = std::make_shared<HX::GeoContainer>();
        HX::readCacheFile(file.path(), target, preview);
    }
    return 0;
}
