/*
 * Fills the output from the graph's data, picking objects by a wildcard match on their names.
 * buildOutput reads the pattern and the kind, then sends the work to one importer. A Geometry
 * import duplicates each matching scene mesh, sets the graph time on the copy, resets its world
 * matrix and records its source. A Groom or Guides import shares the first strand system of the
 * matching type. A Feather import duplicates the matching feather objects. If nothing matches, an
 * error naming the pattern is reported.
 */
#include "nodes/hxKobuImport.h"

#include "engine/hxKobuGraph.h"
#include "nodes/import/WildcardPattern.h"
#include "strands/hxKobuStrandSystem.h"

void hxKobuImport::declareParameters() {
    m_geometry = addStringParameter("geometry", "*", "Selection", hxKobuParameter::ObjectSelection);
    m_type = addIntParameter("type", Geometry, "Type")
                 .withChoices({"Geometry", "Groom", "Guides", "Feather"});
}

void hxKobuImport::buildOutput() {
    const auto graph = this->graph();
    if (!graph) {
        return;
    }
    const std::string pattern = value(m_geometry);
    const int kind = value(m_type);
    // When reading the parameters reports an error, nothing is imported and no second error is
    // added.
    if (hasError()) {
        return;
    }
    const float time = graph->time();

    bool found = false;
    // An unknown kind leaves `found` false, so it reports the same no-match error.
    switch (kind) {
        case Geometry:
            found = importGeometry(*graph, pattern, time) > 0;
            break;
        case Groom:
            // The last argument is the strand system type: 0 for grooms and 1 for guide sets.
            found = importStrandSystem(*graph, pattern, 0);
            break;
        case Guides:
            found = importStrandSystem(*graph, pattern, 1);
            break;
        case Feather:
            found = importFeathers(*graph, pattern, time) > 0;
            break;
        default:
            break;
    }
    if (!found) {
        reportError("No input objects match requested geometry (" + pattern + ")");
    }
}

int hxKobuImport::importGeometry(hxKobuGraph& graph, const std::string& pattern, float time) {
    int imported = 0;
    for (int i = 0; i < graph.sceneObjectCount(); ++i) {
        const auto sceneObject = graph.sceneObject(i);
        if (!kobu::import::matchesWildcard(pattern, sceneObject->name)) {
            continue;
        }
        // The scene object is recorded as an imported source before its copy is added.
        output()->addImportedSourceObject(sceneObject);
        const auto copy = sceneObject->mesh->duplicate();
        copy->setTime(time);
        // A default Imath::M44f is the identity, so the copy is left in its own local space.
        copy->setWorldMatrix(Imath::M44f());
        output()->addObject(copy);
        recordExportNames(copy->type());
        ++imported;
    }
    return imported;
}

bool hxKobuImport::importStrandSystem(hxKobuGraph& graph, const std::string& pattern,
                                      int systemType) {
    // Only the first system that matches is used; any later match is ignored.
    for (const auto& system : graph.strandSystems()) {
        if (system->systemType() == systemType &&
            kobu::import::matchesWildcard(pattern, system->name())) {
            output()->setStrandSystem(system);
            return true;
        }
    }
    return false;
}

int hxKobuImport::importFeathers(hxKobuGraph& graph, const std::string& pattern, float time) {
    int imported = 0;
    for (const auto& object : graph.objects()) {
        // Only objects of type Feather are considered, whatever their name.
        if (object->type() != HX::Feather ||
            !kobu::import::matchesWildcard(pattern, object->name())) {
            continue;
        }
        const auto copy = object->duplicate();
        copy->setTime(time);
        output()->addObject(copy);
        recordExportNames(HX::Feather);
        ++imported;
    }
    return imported;
}

// Maps "P" and "N" to themselves and exports "u" as "s" and "v" as "t". It runs once per imported
// object, so the same pairs are set again for each one.
void hxKobuImport::recordExportNames(int objectType) {
    output()->setExportName(objectType, "P", "P");
    output()->setExportName(objectType, "N", "N");
    output()->setExportName(objectType, "u", "s");
    output()->setExportName(objectType, "v", "t");
}
