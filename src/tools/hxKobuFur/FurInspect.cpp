/*
 * Reads a fur file into a GeoContainer and prints either a readable listing or its stored graph
 * XML; both commands share readFurFile, which yields null when the read fails. The listing walks
 * the objects in container order and prints each one's attributes sorted by name in aligned
 * columns, with element counts per sample time. It then summarises the graph held in the container
 * properties: each element child other than "kobu" is a node. Each node's "id" value is mapped to
 * its name, so "inputN" parameters holding a node id print as that node's name.
 */
#include "tools/hxKobuFur/FurInspect.h"

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include <pugixml.hpp>

#include "cache/CacheReader.h"
#include "geo/Attribute.h"
#include "geo/GeoContainer.h"
#include "geo/ObjectType.h"

namespace HX {

namespace {

/// Sample times beyond this many are shown as a range.
constexpr std::size_t kTimesListed = 6;

// Codes 0 to 4 index the names, and any other code prints "Unknown".
const char* elementTypeName(int code) {
    static const char* const kNames[] = {"Int", "Float", "Vector", "Matrix", "Color"};
    return code >= 0 && code < 5 ? kNames[code] : "Unknown";
}

std::string elements(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " element" : " elements");
}

// With more than kTimesListed times, the list keeps the first three, jumps to the last and shows a
// gap: eight times 1 to 8 give "1, 2, 3, ..., 8". Six or fewer are all listed.
std::string timeList(const std::vector<float>& times) {
    std::ostringstream text;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (times.size() > kTimesListed && i == 3) {
            text << ", ...";
            i = times.size() - 1;
        }
        text << (i == 0 ? "" : ", ") << times[i];
    }
    return text.str();
}

template <typename T>
std::string describeSamples(const Attribute<T>& attribute) {
    // A static attribute prints only its count. When every time holds the same count it prints,
    // say, "40 elements at 3 times: 1, 2, 3". When counts differ, each time gets its own count, as
    // in "40 elements at 1, 42 elements at 2".
    const std::vector<float> times = attribute.sampleTimes();
    if (times.empty()) {
        return "no samples";
    }
    std::vector<std::size_t> counts;
    for (const float time : times) {
        counts.push_back(attribute.valuesAt(time).size());  // stored times: no interpolation
    }
    std::ostringstream text;
    if (!attribute.isSampled()) {
        text << elements(counts.front());  // a static attribute has its one sample at key 0
    } else if (std::count(counts.begin(), counts.end(), counts.front()) ==
               static_cast<std::ptrdiff_t>(counts.size())) {
        text << elements(counts.front()) << " at " << times.size()
             << (times.size() == 1 ? " time: " : " times: ") << timeList(times);
    } else {
        for (std::size_t i = 0; i < times.size(); ++i) {
            text << (i == 0 ? "" : ", ") << elements(counts[i]) << " at " << times[i];
        }
    }
    return text.str();
}

// The text stays "unknown element type" whenever the dispatch lambda is not run.
std::string describeSamples(const AttributeBase& attribute) {
    std::string text = "unknown element type";
    dispatchAttributeType(attribute.type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        text = describeSamples(dynamic_cast<const Attribute<T>&>(attribute));
    });
    return text;
}

// Copying into a map sorts the listing by name whatever order the object stores. The pointers are
// borrowed and are valid only while `object` lives.
std::map<std::string, const AttributeBase*> attributesByName(const GeoObject& object) {
    std::map<std::string, const AttributeBase*> sorted;
    for (const auto& [name, attribute] : object.attributes()) {
        sorted.emplace(name, attribute.get());
    }
    return sorted;
}

void printObject(const GeoObject& object, std::ostream& out) {
    out << "  [" << object.getObjectId() << "] " << object.name() << ": "
        << objectTypeName(object.type()) << ", identifier " << object.identifier() << "\n";
    const std::map<std::string, const AttributeBase*> byName = attributesByName(object);
    // The widest name sets the first column so the type columns line up.
    std::size_t width = 0;
    for (const auto& entry : byName) {
        width = std::max(width, entry.first.size());
    }
    for (const auto& [name, attribute] : byName) {
        out << "      " << std::left << std::setw(static_cast<int>(width)) << name << "  "
            << std::setw(6) << elementTypeName(attribute->type()) << "  " << std::setw(7)
            << (attribute->isSampled() ? "sampled" : "static") << "  "
            << describeSamples(*attribute);
        if (attribute->flags() != 0) {
            out << ", flags " << attribute->flags();
        }
        out << "\n";
    }
}

// The whole text must be a base-10 number: an empty string or "12x" yields nothing.
std::optional<long> toInteger(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' ? std::optional<long>(value) : std::nullopt;
}

// Input ports are the parameters "input0", "input1", ...
bool isInputPort(const std::string& name) {
    return name.size() > 5 && name.compare(0, 5, "input") == 0 &&
           std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Non-numeric values are shown quoted; a number matching no node id shows as "id 7 (no such
// node)".
std::string connectionSource(const char* value, const std::map<long, std::string>& nameForId) {
    const std::optional<long> id = toInteger(value);
    if (!id) {
        return std::string("\"") + value + "\"";
    }
    const auto found = nameForId.find(*id);
    return found != nameForId.end() ? found->second
                                    : "id " + std::to_string(*id) + " (no such node)";
}

// The first pass records all ids before any input is printed, so an input may name a node that
// appears later. When two nodes share an id, emplace keeps the first.
void printGraph(const pugi::xml_document& graph, std::ostream& out) {
    std::vector<pugi::xml_node> nodes;
    std::map<long, std::string> nameForId;
    for (const pugi::xml_node node : graph.children()) {
        if (node.type() != pugi::node_element || std::string(node.name()) == "kobu") {
            continue;
        }
        nodes.push_back(node);
        if (const auto id = toInteger(node.child("id").attribute("value").value())) {
            nameForId.emplace(*id, node.name());
        }
    }
    const std::string root = graph.child("kobu").attribute("root").value();
    out << "Graph: " << nodes.size() << (nodes.size() == 1 ? " node" : " nodes") << ", root "
        << (root.empty() ? "none" : "\"" + root + "\"") << "\n";
    for (const pugi::xml_node node : nodes) {
        const std::string type = node.attribute("type").value();
        out << "  " << node.name() << " (" << (type.empty() ? "no type" : type) << ")";
        for (const pugi::xml_node parameter : node.children()) {
            const char* value = parameter.attribute("value").value();
            const std::optional<long> id = toInteger(value);
            // Empty values and -1 mark unconnected inputs and are skipped.
            if (isInputPort(parameter.name()) && *value != '\0' && !(id && *id == -1)) {
                out << ", " << parameter.name() << " <- " << connectionSource(value, nameForId);
            }
        }
        out << "\n";
    }
}

GeoContainer::Ptr readFurFile(const std::string& path) {
    auto container = std::make_shared<GeoContainer>();
    return readCacheFile(path, container) ? container : nullptr;
}

}  // namespace

FurStatus printFurInfo(const std::string& path, std::ostream& out) {
    const GeoContainer::Ptr container = readFurFile(path);
    if (!container) {
        return FurStatus::BadInputOutput;
    }
    out << "Fur file: " << path << "\n"
        << "Identifier: " << container->identifier() << "\n"
        << "Objects: " << container->objectCount() << "\n";
    for (const auto& object : container->objects()) {
        printObject(*object, out);
    }
    printGraph(container->properties(), out);
    return FurStatus::Ok;
}

FurStatus printFurGraph(const std::string& path, std::ostream& out) {
    const GeoContainer::Ptr container = readFurFile(path);
    if (!container) {
        return FurStatus::BadInputOutput;
    }
    out << printXml(container->properties());
    return FurStatus::Ok;
}

}  // namespace HX
