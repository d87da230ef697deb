/*
 * Loads the shared library named by KOBU_PTC_LIBRARY once per process and resolves its three
 * point-cloud functions. Loading never throws: any failure becomes text in m_error and leaves the
 * matching function pointers null. Callers then test isLoaded and read error.
 */
#include "ptc/DynamicPtcLibrary.h"

#include <cstdlib>

#include <dlfcn.h>

namespace ptc {

namespace {

template <typename Function>
Function lookup(void* library, const char* name, std::string& error) {
    void* symbol = ::dlsym(library, name);
    // Only the first missing function is reported; later lookups still run and simply leave their
    // pointers null.
    if (!symbol && error.empty()) {
        error = std::string("the point-cloud library lacks the function ") + name;
    }
    return reinterpret_cast<Function>(symbol);
}

}  // namespace

const DynamicPtcLibrary* DynamicPtcLibrary::fromEnvironment() {
    // A function-local static is initialised once, even when several threads call at the same
    // time, and the result is cached even when it is null.
    static const DynamicPtcLibrary* library = []() -> const DynamicPtcLibrary* {
        const char* path = std::getenv("KOBU_PTC_LIBRARY");
        if (!path || !*path) {
            return nullptr;
        }
        return new DynamicPtcLibrary(path);  // lives as long as the process, like the library
    }();
    return library;
}

DynamicPtcLibrary::DynamicPtcLibrary(const std::string& path) {
    // RTLD_NOW resolves every symbol while loading, so unresolved dependencies fail here instead
    // of partway through an export.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        m_error = "cannot load the point-cloud library " + path +
                  " named by KOBU_PTC_LIBRARY: " + (reason ? reason : "unknown reason");
        return;
    }
    m_create = lookup<CreateFunction>(library, "PtcCreatePointCloudFile", m_error);
    m_write = lookup<WriteFunction>(library, "PtcWriteDataPoint", m_error);
    m_finish = lookup<FinishFunction>(library, "PtcFinishPointCloudFile", m_error);
    if (!m_error.empty()) {
        m_error += " (KOBU_PTC_LIBRARY=" + path + ")";
    }
}

}  // namespace ptc
