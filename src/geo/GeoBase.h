#pragma once

#include <string>

#include "geo/HashState.h"

namespace HX {

/// Identity and content hash shared by geometry objects and containers.
///
/// Every construction draws a new random version-4 UUID as identifier; copies do too.
class GeoBase {
public:
    GeoBase();
    GeoBase(const GeoBase&);
    GeoBase& operator=(const GeoBase&) = delete;
    virtual ~GeoBase();

    /// Feeds the content (never the identifier) into `state`.
    virtual void hash(HashState& state) const = 0;

    /// The 36-character lowercase UUID text.
    const std::string& identifier() const { return m_identifier; }
    /// Replaces the identifier, as readers of stored objects do.
    void setIdentifier(const std::string& identifier) { m_identifier = identifier; }

    /// A new random version-4 UUID in its 36-character lowercase text form. Thread-safe.
    static std::string newIdentifier();

private:
    std::string m_identifier;
};

}  // namespace HX
