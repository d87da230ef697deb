/*
 * Implements the small test node types and the helpers that build graphs from them. The generators
 * source, failing, scene and groomed build a whole output without reading an input. probe works in
 * place on one Fibres input: beginObject prepares a result attribute per object, then computeRange
 * evaluates the value parameter element by element. pair merges two inputs. createTestNode is the
 * factory makeGraph gives the graph, so node type names in the XML resolve through it.
 */
#include "TestNodeTypes.h"

#include "engine/hxKobuNodeType.h"
#include "strands/hxKobuStrandSystem.h"

namespace kobu_test {

void SourceNode::buildOutput() {
    // Lets tests count how many times the output was actually built.
    ++runs;
    const int count = value(m_count);
    auto fibres = std::make_shared<HX::GeoObject>("fibres", HX::Fibres);
    // Every fibre has 3 vertices, so P and speed hold 3 * count entries while width and id hold
    // count.
    fibres
        ->createAttribute<std::int32_t>("numVertices", static_cast<std::size_t>(count), HX::Static)
        ->writableValues()
        .assign(static_cast<std::size_t>(count), 3);
    auto& points =
        fibres->createAttribute<Imath::V3f>("P", 3 * static_cast<std::size_t>(count), HX::Static)
            ->writableValues();
    auto& width =
        fibres->createAttribute<float>("width", static_cast<std::size_t>(count), HX::Static)
            ->writableValues();
    auto& ids =
        fibres->createAttribute<std::int32_t>("id", static_cast<std::size_t>(count), HX::Static)
            ->writableValues();
    auto& speed =
        fibres->createAttribute<float>("speed", 3 * static_cast<std::size_t>(count), HX::Static)
            ->writableValues();
    auto evens = std::make_shared<hxKobuData::Group>("evens");
    // evens records fibre indices 0, 2, ... under the object name "fibres"; with count 4 that is 0
    // and 2.
    for (int i = 0; i < count; ++i) {
        width[static_cast<std::size_t>(i)] = static_cast<float>(i);
        ids[static_cast<std::size_t>(i)] = i;
        if (i % 2 == 0) {
            evens->add("fibres", i);
        }
    }
    // Vertex v sits at x = v, so fibre i's vertices lie at x = 3i, 3i + 1 and 3i + 2, with its
    // root at 3i.
    for (std::size_t v = 0; v < points.size(); ++v) {
        points[v] = Imath::V3f(static_cast<float>(v), 0.0f, 0.0f);
        speed[v] = static_cast<float>(v);
    }
    // Motion attributes come after P is filled, since addMotion reads P.
    if (value(m_withMotion)) {
        addMotion(*fibres, count);
    }
    output()->addObject(fibres);
    output()->addGroup(evens);
}

void SourceNode::addMotion(HX::GeoObject& fibres, int count) {
    const auto n = static_cast<std::size_t>(count);
    // Reads the P just written; every motion attribute is per fibre, sized n, except the nine
    // floats per fibre of motion_rotation.
    const auto& points = fibres.findAttribute<Imath::V3f>("P")->values();
    auto& rootIds = fibres.createAttribute<std::int32_t>("rootID", n, HX::Static)->writableValues();
    auto& pref = fibres.createAttribute<Imath::V3f>("Pref", n, HX::Static)->writableValues();
    auto& normals = fibres.createAttribute<Imath::V3f>("N", n, HX::Static)->writableValues();
    auto& offsets =
        fibres.createAttribute<Imath::V3f>("motion_offset", n, HX::Static)->writableValues();
    auto& rotations =
        fibres.createAttribute<float>("motion_rotation", 9 * n, HX::Static)->writableValues();
    auto& s = fibres.createAttribute<float>("s", n, HX::Static)->writableValues();
    auto& t = fibres.createAttribute<float>("t", n, HX::Static)->writableValues();
    // root is created but left at its initial values.
    fibres.createAttribute<Imath::V3f>("root", n, HX::Static);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float quarterTurn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // x -> y as a row vector
    for (std::size_t i = 0; i < n; ++i) {
        // rootID points at each fibre's first vertex, 3i, and Pref copies that vertex's position.
        rootIds[i] = static_cast<std::int32_t>(3 * i);
        pref[i] = points[3 * i];
        normals[i] = Imath::V3f(1.0f, 0.0f, 0.0f);
        // Only fibre 1 moves: it is lifted 1 in z and gets the quarter turn, while every other
        // fibre keeps a zero offset and the identity.
        offsets[i] = Imath::V3f(0.0f, 0.0f, i == 1 ? 1.0f : 0.0f);
        // Each 3x3 rotation fills nine consecutive floats starting at 9i.
        std::copy(i == 1 ? quarterTurn : identity, (i == 1 ? quarterTurn : identity) + 9,
                  &rotations[9 * i]);
        // s steps 0, 0.25, 0.5, ... by fibre; t is 0.5 for all.
        s[i] = 0.25f * static_cast<float>(i);
        t[i] = 0.5f;
    }
}

bool ProbeNode::beginObject() {
    // Records what the driver provided for this object so tests can inspect it after evaluation.
    influencesSeen = strandSystemState().totalWeight;
    // Read once per object and cached, since computeRange uses the member rather than the
    // parameter.
    m_perVertex = value(m_perVertexParameter);
    scalesSeen.push_back(value(m_scale));
    seedSeen = standardSeed();
    // One result slot per vertex or per element, matching the indices computeRange writes.
    const int count =
        m_perVertex ? currentObject()->countForDetail(HX::Vertex) : elementCount(*currentObject());
    // m_result points into the new attribute's values, which computeRange fills by index.
    m_result = &currentObject()
                    ->createAttribute<float>("result", static_cast<std::size_t>(count), HX::Static)
                    ->writableValues();
    return true;
}

// Handles elements begin to end - 1, and each call writes only the result slots of its own
// elements.
void ProbeNode::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    const ParameterRecord& value = block.parameter(m_value);
    const auto& counts = block.object().findAttribute<std::int32_t>("numVertices")->values();
    const auto& ids = block.object().findAttribute<std::int32_t>("id")->values();
    for (int i = begin; i < end; ++i) {
        // Elements outside the group are skipped and keep the result's initial value.
        if (hasGroupFilter() && !inGroup(ids[static_cast<std::size_t>(i)])) {
            continue;
        }
        // setElement comes before any read so per-element variables see element i.
        block.setElement(i);
        if (!m_perVertex) {
            (*m_result)[static_cast<std::size_t>(i)] = static_cast<float>(value.scalar());
            continue;
        }
        const int first = 3 * i;  // every test fibre has three vertices
        for (int v = first; v < first + counts[static_cast<std::size_t>(i)]; ++v) {
            // setVertex moves per-vertex variables to v before each read; for fibre 2 that is
            // vertices 6, 7 and 8.
            block.setVertex(v);
            (*m_result)[static_cast<std::size_t>(v)] = static_cast<float>(value.scalar());
        }
    }
}

void PairNode::buildOutput() {
    // Port 0's objects keep their names and port 1's get "b_", so same-named objects from both
    // inputs stay apart in the output.
    for (int port = 0; port < 2; ++port) {
        const auto data = input(port);
        if (!data) {
            continue;  // connected to a node in error
        }
        for (const auto& object : data->objects()) {
            // The copy takes the source's name and type; copyAttributesTo then fills it.
            auto copy = std::make_shared<HX::GeoObject>((port == 1 ? "b_" : "") + object->name(),
                                                        object->type());
            object->copyAttributesTo(copy);
            output()->addObject(copy);
        }
    }
}

void SceneNode::buildOutput() {
    const auto graph = this->graph();
    for (int i = 0; i < graph->sceneObjectCount(); ++i) {
        output()->addObject(graph->sceneObject(i)->mesh->duplicate());
    }
    // Each strand system becomes a NoObject placeholder, so tests can tell by name which systems
    // the graph holds.
    for (const auto& system : graph->strandSystems()) {
        output()->addObject(
            std::make_shared<HX::GeoObject>("strands:" + system->name(), HX::NoObject));
    }
}

void GroomedNode::buildOutput() {
    auto fibres = std::make_shared<HX::GeoObject>("groomed", HX::Fibres);
    // Attributes are created with size 0 and then assigned, so each list sets the length: two
    // fibres of two vertices each, four P entries, and one Pref and Nref per fibre.
    fibres->createAttribute<std::int32_t>("numVertices", 0, HX::Static)->writableValues() = {2, 2};
    fibres->createAttribute<std::int32_t>("id", 0, HX::Static)->writableValues() = {0, 1};
    fibres->createAttribute<Imath::V3f>("P", 0, HX::Static)->writableValues() = {
        {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}};
    fibres->createAttribute<Imath::V3f>("Pref", 0, HX::Static)->writableValues() = {{0, 0, 0},
                                                                                    {1, 0, 0}};
    fibres->createAttribute<Imath::V3f>("Nref", 0, HX::Static)->writableValues() = {{0, 0, 1},
                                                                                    {0, 0, 1}};
    output()->addObject(fibres);
    // The graph must hold at least one strand system, since front() on an empty list is undefined.
    output()->setStrandSystem(graph()->strandSystems().front());
}

std::shared_ptr<hxKobuNode> createTestNode(const std::string& typeName) {
    // Traits shared by the four generator types below.
    const hxKobuNodeTraits generator = generatorNode().createsOutput().buildsWholeOutput();
    // clang-format off
    static const hxKobuNodeType kTypes[] = {
        {"source", generator, makeNode<SourceNode>},
        {"probe", modifierNode().inputs(1, 1).accepts({HX::Fibres}), makeNode<ProbeNode>},
        {"pair", modifierNode().inputs(2, 2).createsOutput().buildsWholeOutput(), makeNode<PairNode>},
        {"failing", generator, makeNode<FailingNode>},
        {"scene", generator, makeNode<SceneNode>},
        {"groomed", generator, makeNode<GroomedNode>},
    };
    // clang-format on
    for (const hxKobuNodeType& type : kTypes) {
        if (typeName == type.name) {
            return type.create();
        }
    }
    // An unknown type name yields nullptr rather than throwing.
    return nullptr;
}

hxKobuGraph::Ptr makeGraph(const std::string& xml) {
    // createTestNode is the factory, so node types named in the XML resolve to the test nodes.
    auto graph = std::make_shared<hxKobuGraph>(createTestNode);
    graph->properties().load_string(xml.c_str());
    return graph;
}

std::vector<float> floats(const hxKobuData::Ptr& data, const std::string& object,
                          const std::string& name) {
    // A missing data, a missing object and an attribute that is absent or not Float all give an
    // empty vector.
    if (!data || !data->getObject(object)) {
        return {};
    }
    const auto attribute = data->getObject(object)->findAttribute<float>(name);
    return attribute ? attribute->values() : std::vector<float>();
}

}  // namespace kobu_test
