/*
 * Implements a named, typed geometry object whose id and world matrix are ordinary attributes and
 * whose metadata is stored as XML attributes on one root element. Element counts for each
 * interpolation detail come from the lengths of the "P", "numVertices", "numFaceVertices" and
 * "vertexId" attributes. duplicate and hash cover the name, metadata and attributes. printXml,
 * also used by containers, prints documents for hashing and copying.
 */
#include "geo/GeoObject.h"

#include <sstream>

namespace HX {

namespace {
constexpr const char* kObjectIdName = "objectId";
constexpr const char* kWorldMatrixName = "ws";
constexpr const char* kMetaDataRoot = "kobu";
/// Documents nested deeper are printed without indentation: a tab per level would make the
/// text grow with the square of the depth (35 KB nested 5,000 deep would print as 31 MB).
constexpr int kDeepestIndented = 64;

bool isDeeperThan(const pugi::xml_document& document, int depth) {
    // The library walks the tree iteratively, so any depth is safe to measure.
    struct DepthProbe : pugi::xml_tree_walker {
        explicit DepthProbe(int deepest) : m_deepest(deepest) {}
        bool for_each(pugi::xml_node&) override {
            // Stops the walk at the first node deeper than the limit, so a deep document costs no
            // more than reaching that depth.
            exceeded = exceeded || this->depth() > m_deepest;
            return !exceeded;
        }
        int m_deepest;
        bool exceeded = false;
    };
    DepthProbe probe(depth);
    pugi::xml_node root = document;  // a handle: traversing does not change the document
    root.traverse(probe);
    return probe.exceeded;
}

}  // namespace

std::string printXml(const pugi::xml_document& document) {
    std::ostringstream text;
    document.print(
        text, "\t",
        isDeeperThan(document, kDeepestIndented) ? pugi::format_raw : pugi::format_indent);
    return text.str();
}

GeoObject::GeoObject(const std::string& name, int type) : m_type(type), m_name(name) {
    // Every object starts with an "objectId" attribute holding -1 until a container numbers it.
    setObjectId(-1);
}

GeoObject::~GeoObject() = default;

int GeoObject::getObjectId() const {
    const auto id = findAttribute<std::int32_t>(kObjectIdName);
    if (!id || id->values().empty()) {
        return -1;
    }
    return id->values()[0];
}

void GeoObject::setObjectId(int id) {
    auto attribute = findAttribute<std::int32_t>(kObjectIdName);
    if (!attribute) {
        // Created with zero values and resized below, so an existing attribute of any length is
        // also left holding exactly one value.
        attribute = createAttribute<std::int32_t>(kObjectIdName, 0, Static);
    }
    auto& values = attribute->writableValues();
    values.resize(1);
    values[0] = id;
}

std::size_t GeoObject::attributeCount(const std::string& name) const {
    // Only "P" is looked up as a Vector attribute; every other name is looked up as an int
    // attribute.
    if (name == "P") {
        const auto points = findAttribute<Imath::V3f>(name);
        return points ? points->values().size() : 0;
    }
    const auto counts = findAttribute<std::int32_t>(name);
    return counts ? counts->values().size() : 0;
}

int GeoObject::countForDetail(int detail) const {
    const auto points = static_cast<int>(attributeCount("P"));
    switch (detail) {
        case Constant:
            return 1;
        case Uniform:
            switch (m_type) {
                case Mesh:
                case Particles:
                    return points;
                case Fibres:
                    return static_cast<int>(attributeCount("numVertices"));
                case Feather:
                    return 1;
                default:
                    return 0;
            }
        case Vertex:
            return points;
        case Varying:
            // The count subtracts two per fibre from the points: 3 fibres of 5 vertices give 15 -
            // 6 = 9.
            return m_type == Fibres ? points - 2 * static_cast<int>(attributeCount("numVertices"))
                                    : points;
        case Face:
            return m_type == Mesh ? static_cast<int>(attributeCount("numFaceVertices")) : 0;
        case FaceVertex:
            return m_type == Mesh ? static_cast<int>(attributeCount("vertexId")) : 0;
        default:
            return 0;
    }
}

std::string GeoObject::getMetaData(const std::string& key, const std::string& fallback) const {
    // A missing root element gives an empty node, whose attribute lookup is empty too, so the
    // fallback is returned without a special case.
    const pugi::xml_attribute attribute = m_metaData.child(kMetaDataRoot).attribute(key.c_str());
    return attribute ? attribute.value() : fallback;
}

void GeoObject::setMetaData(const std::string& key, const std::string& value) {
    pugi::xml_node root = m_metaData.child(kMetaDataRoot);
    if (!root) {
        root = m_metaData.append_child(kMetaDataRoot);
    }
    pugi::xml_attribute attribute = root.attribute(key.c_str());
    if (!attribute) {
        attribute = root.append_attribute(key.c_str());
    }
    attribute.set_value(value.c_str());
}

Imath::M44f GeoObject::worldMatrix() const {
    const auto matrix = findAttribute<Imath::M44f>(kWorldMatrixName);
    if (!matrix || matrix->values().empty()) {
        return Imath::M44f();
    }
    return matrix->values()[0];
}

void GeoObject::setWorldMatrix(const Imath::M44f& matrix) {
    auto attribute = findAttribute<Imath::M44f>(kWorldMatrixName);
    if (!attribute) {
        // Created as Sampled, unlike the Static object id.
        attribute = createAttribute<Imath::M44f>(kWorldMatrixName, 1, Sampled);
    }
    auto& values = attribute->writableValues();
    values.resize(1);
    values[0] = matrix;
}

bool GeoObject::getFaceSet(const std::string& name, std::set<int>& faces) const {
    faces.clear();
    const auto attribute = findAttribute<std::int32_t>(name);
    // Only an attribute with a non-zero face-set kind counts; the set sorts and deduplicates its
    // values, and the result says whether any face was found.
    if (attribute && attribute->faceSetKind() != 0) {
        faces.insert(attribute->values().begin(), attribute->values().end());
    }
    return !faces.empty();
}

GeoObject::Ptr GeoObject::duplicate() const {
    auto copy = std::make_shared<GeoObject>(m_name, m_type);
    // reset with the source document copies the whole metadata tree into the copy.
    copy->m_metaData.reset(m_metaData);
    copyAttributesTo(copy);
    return copy;
}

void GeoObject::hash(HashState& state) const {
    // Each string is hashed with its terminating zero, so name "ab" with metadata "c" hashes
    // differently from "a" with "bc".
    state.step(m_name.c_str(), m_name.size() + 1);
    const std::string metaData = printXml(m_metaData);
    state.step(metaData.c_str(), metaData.size() + 1);
    state.stepValue(m_type);
    AttributeContainer::hash(state);
}

}  // namespace HX
