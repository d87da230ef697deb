#pragma once

#include <mutex>

namespace HX::internal {

/// The scope of one use of the HDF5 library by the cache layer.
///
/// It serialises the cache layer's HDF5 calls process-wide, so that readers and writers may
/// be called from any thread whether or not the HDF5 build is thread-safe, and it silences
/// the library's automatic error-stack printing on the calling thread (the setting is
/// per thread in thread-safe builds): failures are reported through the log instead.
class Hdf5Session {
public:
    Hdf5Session();
    Hdf5Session(const Hdf5Session&) = delete;
    Hdf5Session& operator=(const Hdf5Session&) = delete;

private:
    std::lock_guard<std::mutex> m_lock;
};

}  // namespace HX::internal
