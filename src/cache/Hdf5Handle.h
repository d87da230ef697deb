/*
 * Holds an identifier with the close function given at construction and calls it on destruction
 * only when the identifier is not negative; copying and assignment are refused.
 */
#pragma once

#include <H5Ipublic.h>

namespace HX::internal {

/// An HDF5 C identifier, closed when it goes out of scope.
class Hdf5Handle {
public:
    Hdf5Handle(hid_t id, herr_t (*close)(hid_t)) : m_id(id), m_close(close) {}
    ~Hdf5Handle() {
        if (m_id >= 0) {
            m_close(m_id);
        }
    }
    Hdf5Handle(Hdf5Handle&& other) noexcept : m_id(other.m_id), m_close(other.m_close) {
        // Setting the source to -1 keeps both destructors from closing the same identifier.
        other.m_id = -1;
    }
    Hdf5Handle(const Hdf5Handle&) = delete;
    Hdf5Handle& operator=(const Hdf5Handle&) = delete;
    Hdf5Handle& operator=(Hdf5Handle&&) = delete;
    hid_t get() const { return m_id; }
    bool isValid() const { return m_id >= 0; }

private:
    hid_t m_id;
    herr_t (*m_close)(hid_t);
};

}  // namespace HX::internal
