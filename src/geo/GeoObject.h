#pragma once

#include <memory>
#include <set>
#include <string>

#include <ImathMatrix.h>
#include <pugixml.hpp>

#include "geo/AttributeContainer.h"
#include "geo/GeoBase.h"
#include "geo/ObjectType.h"

namespace HX {

/// A named, typed set of attributes with an identifier, an XML meta-data document and its
/// index in the container that holds it (the Int attribute "objectId").
///
/// Always owned by a shared pointer; one thread changes an object at a time.
class GeoObject : public AttributeContainer, public GeoBase {
public:
    using Ptr = std::shared_ptr<GeoObject>;

    /// An object with no attribute but "objectId" (-1) and an empty meta-data document.
    GeoObject(const std::string& name, int type);
    ~GeoObject() override;

    const std::string& name() const { return m_name; }
    /// Renames the object. A container that holds it keeps it under its old name, so rename
    /// only an object on its way into another container.
    void setName(const std::string& name) { m_name = name; }
    int type() const { return m_type; }
    /// Replaces the type, as readers of stored objects do.
    void setType(int type) { m_type = type; }

    /// Element 0 of "objectId", or -1 when it holds no value.
    int getObjectId() const;
    void setObjectId(int id);

    /// How many values an attribute of the detail class needs on this object.
    int countForDetail(int detail) const;

    /// The value of the "kobu" element's XML attribute `key`, or `fallback`.
    std::string getMetaData(const std::string& key, const std::string& fallback) const;
    void setMetaData(const std::string& key, const std::string& value);
    pugi::xml_document& metaData() { return m_metaData; }
    const pugi::xml_document& metaData() const { return m_metaData; }

    /// Element 0 of the sampled Matrix attribute "ws", or identity when it is missing.
    Imath::M44f worldMatrix() const;
    void setWorldMatrix(const Imath::M44f& matrix);

    /// Fills `faces` from the Int attribute `name` when it is marked as a face set; returns
    /// whether the set is non-empty.
    bool getFaceSet(const std::string& name, std::set<int>& faces) const;

    /// A deep copy with the same name, type, meta data and attributes, and a new identifier.
    Ptr duplicate() const;

    /// Name, meta data, type, then every attribute.
    void hash(HashState& state) const override;

private:
    std::size_t attributeCount(const std::string& name) const;

    int m_type;
    std::string m_name;
    pugi::xml_document m_metaData;
};

/// Prints an XML document with one tab per indentation level, as the content hash and the
/// container copies read it.
std::string printXml(const pugi::xml_document& document);

}  // namespace HX
