/*
 * Converts between strand systems and fibres objects, in the direction set by the "conversion"
 * menu. Strands to Fibres takes the strand system of input 0 and, when given, the first imported
 * mesh of input 1 as its surface. It then records a surface source on the output, decides whether
 * guides are unposed and posed, builds a new fibres object in the output, and records export
 * names. Fibres to Strands builds a groom from the first Fibres object of input 0 on that input's
 * first imported mesh. Both directions read the graph's "repeatEnds", clamped at zero.
 */
#include "nodes/hxKobuConvert.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/hxKobuGraph.h"
#include "geo/GeoTriMeshFn.h"
#include "geo/ObjectType.h"
#include "nodes/common/FibreExportNames.h"
#include "nodes/convert/StrandsToFibres.h"
#include "strands/hxKobuStrandSystem.h"

void hxKobuConvert::declareParameters() {
    m_conversion = addIntParameter("conversion", StrandsToFibres, "Conversion Type")
                       .withChoices({"Strands to Fibres", "Fibres to Strands"});
    m_radiusOfInfluence = addFloatParameter("radiusOfInfluence", 0.0f, "Radius Of Influence");
}

void hxKobuConvert::buildOutput() {
    const auto source = input(0);
    if (!source) {
        return;
    }
    // Any other menu value produces no conversion.
    switch (value(m_conversion)) {
        case StrandsToFibres:
            convertStrandsToFibres(*source);
            break;
        case FibresToStrands:
            convertFibresToStrands(*source);
            break;
        default:
            break;
    }
}

int hxKobuConvert::repeatEnds() const {
    const auto graph = this->graph();
    // With no graph the result is 0, and a negative property such as −2 also becomes 0.
    return graph ? std::max(graph->intProperty("repeatEnds", 0), 0) : 0;
}

void hxKobuConvert::convertStrandsToFibres(const hxKobuData& source) {
    const auto system = source.strandSystem();
    // An absent or empty strand system produces nothing, and no error is reported.
    if (!system || system->strandCount() == 0) {
        return;
    }
    const auto meshData = input(1);
    const auto mesh = meshData ? meshData->importedSourceObject(0) : nullptr;
    if (mesh) {
        system->setSurface(mesh->surface, false);
        output()->addImportedSourceObject(mesh);
    } else if (!system->isGuideSet()) {
        reportError("Please make sure an object is connected to the second input.");
        return;
    }
    // When no imported mesh reached the output, the system's own surface is recorded as a source,
    // so the output still carries one.
    if (output()->importedSourceCount() == 0 && system->surface()) {
        const auto& surface = system->surface();
        output()->addImportedSourceObject(std::make_shared<hxKobuObject>(
            hxKobuObject{surface, surface->mesh()->name(), surface->mesh()}));
    }

    kobu::convert::StrandsToFibresSettings settings;
    settings.repeatEnds = repeatEnds();
    // Guides placed explicitly in their reference pose are taken back to it and carry their
    // pose as motion; free guides stay where they are and get none.
    settings.undoPose = system->isGuideSet() && system->hasExplicitGuideReference() && mesh;
    // Non-guide systems are always posed. A guide set is posed when it sticks to the surface or is
    // being unposed. So a free guide set with no explicit reference is not posed.
    settings.posed = !system->isGuideSet() || system->stickToSurface() || settings.undoPose;

    const auto graph = this->graph();
    auto fibres = std::make_shared<HX::GeoObject>(system->name() + "_fur", HX::Fibres);
    output()->addObject(fibres);
    // The graph's time is used when there is a graph, else the output's.
    fibres->setTime(graph ? graph->time() : output()->time());
    std::string error;
    if (!kobu::convert::strandsToFibres(*system, settings, fibres, error)) {
        reportError(error);
        return;
    }
    // Export names are recorded only once the conversion has succeeded.
    kobu::recordFibreExportNames(*output());
}

void hxKobuConvert::convertFibresToStrands(const hxKobuData& source) {
    const auto mesh = source.importedSourceObject(0);
    if (!mesh) {
        reportError("No input mesh objects.");
        return;
    }
    const auto& objects = source.objects();
    // Only the first Fibres object is converted; any later ones are ignored, and having none
    // produces nothing without an error.
    const auto fibres = std::find_if(objects.begin(), objects.end(), [](const auto& object) {
        return object->type() == HX::Fibres;
    });
    if (fibres == objects.end()) {
        return;
    }
    auto system = std::make_shared<hxKobuStrandSystem>(**fibres, repeatEnds());
    system->setName((*fibres)->name() + "_strands");
    system->setSurface(mesh->surface, false);
    system->setRadiusOfInfluence(value(m_radiusOfInfluence));
    output()->setStrandSystem(system);
}
