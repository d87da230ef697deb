#include "geo/GeoBase.h"

#include <mutex>

#include <boost/uuid/uuid_generators.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace HX {

GeoBase::GeoBase() : m_identifier(newIdentifier()) {}

GeoBase::GeoBase(const GeoBase&) : m_identifier(newIdentifier()) {}

GeoBase::~GeoBase() = default;

std::string GeoBase::newIdentifier() {
    // One generator for the process: seeding one per call would be slow, and the generator
    // is not thread-safe on its own.
    static std::mutex mutex;
    static boost::uuids::random_generator generator;
    std::lock_guard<std::mutex> lock(mutex);
    return boost::uuids::to_string(generator());
}

}  // namespace HX
