// OBJ input of the authoring tool: any text must read into geometry whose indices are all in
// range, or be refused with a message.
#include <cstddef>
#include <cstdint>

#include "MemoryFile.h"
#include "QuietLog.h"
#include "tools/hxKobuFur/ObjGeometry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kobu_fuzz::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kobu_fuzz::MemoryFile file(data, size);
    HX::ObjGeometry geometry;
    if (file.isOpen() && HX::readObjGeometry(file.path(), geometry)) {
        // Every index the reader accepted must name a position it read.
        for (const int index : geometry.cornerVertices) {
            if (index < 0 || static_cast<std::size_t>(index) >= geometry.positions.size()) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
