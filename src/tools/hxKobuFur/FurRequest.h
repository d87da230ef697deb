#pragma once

#include <string>
#include <variant>
#include <vector>

#include "preview/PreviewView.h"

namespace HX {

/// A mesh object made from an OBJ file: its rest pose and, optionally, its current pose.
struct MeshInput {
    std::string name;
    std::string restPath;
    std::string currentPath;  ///< empty when the mesh has only its rest pose
};

/// An object-level value of a strand system, such as "radiusOfInfluence".
struct StrandValue {
    std::string key;
    std::variant<int, float> value;
};

/// A per-strand float attribute: one value for every strand, or one value per strand read
/// from a text file.
struct StrandFloat {
    std::string attribute;
    std::variant<float, std::string> valueOrPath;
};

/// A Strands object made from the polylines of an OBJ file.
struct GuidesInput {
    std::string name;
    std::string path;
    std::vector<StrandValue> values;
    std::vector<StrandFloat> floats;
};

/// The frames over which the graph variables "F" and "time" are sampled, both included.
struct FrameRange {
    int first = 1;
    int last = 1;
};

/// What `hxKobuFur build` writes.
struct BuildRequest {
    std::string outputPath;
    std::string graphPath;
    std::vector<MeshInput> meshes;
    std::vector<GuidesInput> guides;
    FrameRange frames;
};

/// What `hxKobuFur cloud` reads and draws.
struct CloudRequest {
    std::string cloudPath;
    std::string previewPath;  ///< empty when no picture is wanted
    preview::PreviewView view;
};

/// One parsed hxKobuFur command line.
struct FurRequest {
    enum class Command { Help, Build, Info, Graph, Cloud };

    Command command = Command::Help;
    std::string helpText;  ///< printed by Help (the usage, or the version)
    BuildRequest build;    ///< for Build
    std::string furPath;   ///< for Info and Graph
    CloudRequest cloud;    ///< for Cloud
};

}  // namespace HX
