/*
 * Builds a fur cache file in steps that stop at the first failure. It refuses an output path that
 * would overwrite one of the inputs, then loads the graph XML into the container's properties. OBJ
 * meshes are converted first, and the strands objects then receive those meshes. A variables
 * object comes last, and the container is written with `writeCacheFile`.
 */
#include "tools/hxKobuFur/FurBuild.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <pugixml.hpp>

#include "cache/CacheWriter.h"
#include "geo/Attribute.h"
#include "geo/GeoContainer.h"
#include "geo/Log.h"
#include "tools/hxKobuFur/InputFile.h"
#include "tools/hxKobuFur/MeshFromObj.h"
#include "tools/hxKobuFur/StrandsFromObj.h"

namespace HX {

namespace {

bool loadGraph(const std::string& path, pugi::xml_document& graph) {
    // `readInputFile` returns nothing when the file cannot be read, and this returns false at
    // once.
    const std::optional<std::string> text = readInputFile(path, "graph XML file");
    if (!text) {
        return false;
    }
    // On a parse failure, `result.offset` gives the byte position used in the message.
    const pugi::xml_parse_result result = graph.load_buffer(text->data(), text->size());
    if (!result) {
        logError(path + ": the graph is not valid XML (" + result.description() + " at byte " +
                 std::to_string(result.offset) + ")");
        return false;
    }
    // A missing "kobu" element is only reported as info; the graph still loads.
    if (!graph.child("kobu")) {
        logInfo(path + ": the graph has no \"kobu\" element, so it names no root node");
    }
    return true;
}

// "F" and "time" hold the time itself at every frame, so "$F" and "$time" resolve to the
// evaluation time anywhere in the range (between frames by interpolation).
GeoObject::Ptr makeVariablesObject(const FrameRange& frames) {
    auto variables = std::make_shared<GeoObject>("kobu_variables_internal", NoObject);
    for (const char* name : {"F", "time"}) {
        auto attribute = std::make_shared<FloatAttribute>(Sampled);
        // One sample for each integer frame, with the value equal to the frame. For example,
        // frames 1 to 3 give samples at 1, 2 and 3 with the values 1, 2 and 3. When `first` is
        // greater than `last`, there are no samples.
        for (int frame = frames.first; frame <= frames.last; ++frame) {
            const float time = static_cast<float>(frame);
            attribute->writableValuesAt(time) = {time};
        }
        variables->addAttribute(name, attribute);
    }
    return variables;
}

// The input file that `request`'s output would overwrite, or "" when there is none.
std::string inputAtOutput(const BuildRequest& request) {
    std::vector<std::string> inputs{request.graphPath};
    for (const MeshInput& mesh : request.meshes) {
        inputs.push_back(mesh.restPath);
        inputs.push_back(mesh.currentPath);
    }
    for (const GuidesInput& guides : request.guides) {
        inputs.push_back(guides.path);
        for (const StrandFloat& values : guides.floats) {
            // Only the string alternative is a file path, so the other alternative is skipped.
            if (const auto* path = std::get_if<std::string>(&values.valueOrPath)) {
                inputs.push_back(*path);
            }
        }
    }
    for (const std::string& input : inputs) {
        // With the error-code overload, a path that does not exist yet, such as a new output,
        // gives false instead of throwing.
        std::error_code ignored;
        // Empty paths are skipped, so an input that was not given never matches the output.
        if (!input.empty() && std::filesystem::equivalent(input, request.outputPath, ignored)) {
            return input;
        }
    }
    return "";
}

}  // namespace

FurStatus buildFurFile(const BuildRequest& request) {
    // The check runs before anything is read or written, so an input is never overwritten.
    const std::string overwritten = inputAtOutput(request);
    if (!overwritten.empty()) {
        logError(request.outputPath + ": the output is the input file " + overwritten +
                 "; writing the fur file would destroy it");
        return FurStatus::BadInputOutput;
    }
    auto container = std::make_shared<GeoContainer>();
    if (!loadGraph(request.graphPath, container->properties())) {
        return FurStatus::BadInputOutput;
    }
    std::vector<GeoObject::Ptr> meshes;
    for (const MeshInput& input : request.meshes) {
        GeoObject::Ptr mesh = meshFromObj(input);
        if (!mesh) {
            return FurStatus::BadInputOutput;
        }
        // The meshes are collected from `addObject` so that `strandsFromObj` can attach strands to
        // them.
        meshes.push_back(container->addObject(mesh));
    }
    for (const GuidesInput& input : request.guides) {
        GeoObject::Ptr strands = strandsFromObj(input, meshes);
        if (!strands) {
            return FurStatus::BadInputOutput;
        }
        container->addObject(strands);
    }
    container->addObject(makeVariablesObject(request.frames));

    if (!writeCacheFile(request.outputPath, *container)) {
        return FurStatus::BadInputOutput;
    }
    logInfo("Wrote " + request.outputPath + ": " + std::to_string(request.meshes.size()) +
            " mesh(es), " + std::to_string(request.guides.size()) + " strands object(s), frames " +
            std::to_string(request.frames.first) + " to " + std::to_string(request.frames.last));
    return FurStatus::Ok;
}

}  // namespace HX
