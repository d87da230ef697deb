// Parameter expressions: any text must compile or be refused, and a compiled one must evaluate,
// without exhausting the stack or the heap.
#include <cstddef>
#include <cstdint>
#include <string>

#include "QuietLog.h"
#include "engine/hxKobuParameterExpr.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kobu_fuzz::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const hxKobuLocalVarMap locals;
    const hxKobuAttrVarMap attributes;
    hxKobuParameterExpr expression(text, locals, attributes);
    if (expression.isValid()) {
        expression.evalFP();
    } else {
        expression.errorMessages();
    }
    return 0;
}
