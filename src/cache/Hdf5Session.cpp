/*
 * Serialises every session on one process-wide mutex and turns off the library's automatic error
 * printing.
 */
#include "cache/Hdf5Session.h"

#include <H5Cpp.h>

namespace HX::internal {

namespace {
std::mutex& hdf5Mutex() {
    static std::mutex mutex;
    return mutex;
}
}  // namespace

Hdf5Session::Hdf5Session() : m_lock(hdf5Mutex()) {
    H5::Exception::dontPrint();
}

}  // namespace HX::internal
