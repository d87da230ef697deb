#pragma once

#include <iostream>

namespace kobu_fuzz {

/// Sends the process-wide log's streams nowhere: every rejected input logs an error, and
/// millions of those lines would only slow the fuzzer down. libFuzzer's own reports go
/// through the C streams and stay visible.
inline void silenceLog() {
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
}

}  // namespace kobu_fuzz
