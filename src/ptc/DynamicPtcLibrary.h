#pragma once

#include <string>

namespace ptc {

/// A point-cloud library loaded at run time, which exports the three point-cloud functions.
///
/// Loaded once per process from the path in KOBU_PTC_LIBRARY; when that variable is set but
/// the library cannot be loaded or lacks a function, every creation fails with the reason
/// instead of silently falling back to the built-in writer.
class DynamicPtcLibrary {
public:
    using CreateFunction = void* (*)(const char*, int, const char**, const char**, float*, float*,
                                     float*);
    using WriteFunction = int (*)(void*, float*, float*, float, float*);
    using FinishFunction = void (*)(void*);

    /// The library named by KOBU_PTC_LIBRARY, or null when the variable is unset or empty.
    static const DynamicPtcLibrary* fromEnvironment();

    bool isLoaded() const { return m_create && m_write && m_finish; }
    /// Why loading failed, or "".
    const std::string& error() const { return m_error; }

    CreateFunction create() const { return m_create; }
    WriteFunction write() const { return m_write; }
    FinishFunction finish() const { return m_finish; }

private:
    explicit DynamicPtcLibrary(const std::string& path);

    std::string m_error;
    CreateFunction m_create = nullptr;
    WriteFunction m_write = nullptr;
    FinishFunction m_finish = nullptr;
};

}  // namespace ptc
