/*
 * Turns the hxKobuFur command line into a FurRequest. The first argument picks the command, and
 * the remaining arguments are parsed by boost::program_options against that command's option set,
 * with only exact option names accepted. For build, the repeatable values are split at '=', ':'
 * and ',' into meshes, guides, strand values and per-strand floats, and then object names are
 * checked for clashes. Any rejection is thrown as CommandLineError or a boost error and caught
 * once in parseFurCommandLine. There it is logged with the command name and becomes
 * BadCommandLine. Help and version requests only fill helpText and leave the command as Help.
 */
#include "tools/hxKobuFur/FurCommandLine.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include <boost/program_options.hpp>

#include "geo/Log.h"
#include "kobu/Version.h"
#include "tools/common/PreviewOptions.h"
#include "tools/hxKobuFur/NumberText.h"

namespace HX {

namespace {

namespace po = boost::program_options;

/// A command line that parses but asks for something impossible.
class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appears in the usage text, the version line and every rejection message.
constexpr const char* kProgram = "hxKobuFur";
// Seeded into the name set of checkNamesAreUnique, so neither a mesh nor a guides object may take
// this name.
constexpr const char* kVariablesObjectName = "kobu_variables_internal";
/// Frames become float sample times, which hold every integer exactly only up to 2^24.
constexpr int kLargestFrame = 1 << 24;
/// One sample per frame: a longer range is far more than any shot and likely a typo.
constexpr int kMostFrames = 100000;

/// The object-level values of a strand system, with whether each is an Int (else a Float).
struct StrandKey {
    const char* name;
    bool isInt;
};
// Serves twice: as the only keys --strand-value accepts, and as names --strand-float may not use.
// isInt picks toInt or toFloat for the value.
constexpr StrandKey kStrandKeys[] = {
    {"system_type", true},    {"hasExplicitGuideReference", true},  {"radiusOfInfluence", false},
    {"stickToSurface", true}, {"maxNumberOfGuideInfluences", true}, {"partRandomness", false},
};

// One option per line reads best; the formatter would run them together.
po::options_description buildOptions() {
    // Build takes no bare arguments; parseBuild passes no positional name, so a stray word is
    // rejected by boost.
    po::options_description options("Options of build");
    // clang-format off
    options.add_options()
        ("output,o", po::value<std::string>()->value_name("FILE"), "fur file to write (required)")
        ("graph", po::value<std::string>()->value_name("FILE"),
         "graph XML file stored as the fur file's node graph (required)")
        ("mesh", po::value<std::vector<std::string>>()->value_name("NAME=REST[,CURRENT]"),
         "Mesh object NAME from the polygons of the OBJ file REST; with CURRENT, the current "
         "pose comes from that OBJ file and REST becomes the rest pose (Pref, Nref). "
         "Repeatable")
        ("guides", po::value<std::vector<std::string>>()->value_name("NAME=CURVES"),
         "Strands object NAME from the polylines (l elements) of the OBJ file CURVES. "
         "Repeatable")
        ("strand-value", po::value<std::vector<std::string>>()->value_name("NAME:KEY=VALUE"),
         "object-level value of the strand system NAME; KEY is system_type (0 groom, 1 guides), "
         "hasExplicitGuideReference, radiusOfInfluence, stickToSurface, "
         "maxNumberOfGuideInfluences or partRandomness. Repeatable")
        ("strand-float", po::value<std::vector<std::string>>()->value_name("NAME:ATTR=VALUE"),
         "per-strand float attribute ATTR of NAME, VALUE for every strand. Repeatable")
        ("strand-float-file",
         po::value<std::vector<std::string>>()->value_name("NAME:ATTR=FILE"),
         "per-strand float attribute ATTR of NAME, one value per strand read from the text "
         "file FILE (numbers separated by white space). Repeatable")
        ("frames", po::value<std::string>()->value_name("A:B"),
         "integer frame range over which the graph variables F and time are sampled "
         "(default 1:1)")
        ("help,h", "print this help");
    // clang-format on
    return options;
}

// Shared by info and graph; the fur file comes as the single bare argument mapped to "file".
po::options_description inspectOptions() {
    po::options_description options("Options of info and graph");
    // clang-format off
    options.add_options()
        ("file", po::value<std::string>()->value_name("FILE"), "fur file to read (positional)")
        ("help,h", "print this help");
    // clang-format on
    return options;
}

// Adds the preview options from PreviewOptions::describe(), which parseCloud reads back with
// PreviewOptions::read.
po::options_description cloudOptions() {
    po::options_description options("Options of cloud");
    // clang-format off
    options.add_options()
        ("file", po::value<std::string>()->value_name("FILE"), "PLY point cloud to read (positional)")
        ("help,h", "print this help");
    // clang-format on
    options.add(PreviewOptions::describe());
    // The caller receives the merged set, so --help of cloud and usage() both list the preview
    // options.
    return options;
}

// Prints the build and cloud option tables only; info and graph have nothing beyond the file and
// --help.
std::string usage() {
    std::ostringstream text;
    text << "Usage:\n"
         << "  " << kProgram << " build -o OUT.fur --graph GRAPH.xml [--mesh NAME=REST.obj"
         << "[,CURRENT.obj]]...\n"
         << "        [--guides NAME=CURVES.obj]... [--strand-value NAME:KEY=VALUE]...\n"
         << "        [--strand-float NAME:ATTR=VALUE]... [--strand-float-file NAME:ATTR=FILE]..."
         << "\n        [--frames A:B]\n"
         << "      writes a fur file from OBJ meshes and guide curves and a graph XML file\n"
         << "  " << kProgram << " info FILE.fur\n"
         << "      lists the objects, their attributes and the graph's nodes\n"
         << "  " << kProgram << " graph FILE.fur\n"
         << "      prints the graph XML\n"
         << "  " << kProgram << " cloud FILE.ply [--preview FILE.png] [--preview-axis AXIS]"
         << " [--preview-size WxH]\n"
         << "      summarises a point cloud written by hxKobuGenPTC: point count, channels, "
            "bounds,\n      radius range; optionally draws it\n"
         << "  " << kProgram << " help\n"
         << "  " << kProgram << " --version\n\n"
         << buildOptions() << "\n"
         << cloudOptions() << "\n"
         << "Exit status: 0 success; 2 command line rejected; 3 an input could not be read or "
            "is invalid,\nor the output could not be written.\n";
    return text.str();
}

// Parses `arguments` against `options` (exact option names only), with `positional` naming
// the option that takes bare arguments (or null for none).
po::variables_map parseArguments(const std::vector<std::string>& arguments,
                                 const po::options_description& options, const char* positional) {
    // With at most one positional value, a second bare argument makes boost throw a po::error,
    // which becomes BadCommandLine.
    po::positional_options_description positionals;
    if (positional) {
        positionals.add(positional, 1);
    }
    // Clearing allow_guessing stops a prefix such as --out from being taken for --output.
    const int style =
        po::command_line_style::default_style & ~po::command_line_style::allow_guessing;
    po::variables_map values;
    po::store(po::command_line_parser(arguments)
                  .options(options)
                  .positional(positionals)
                  .style(style)
                  .run(),
              values);
    return values;
}

// Splits `text` at the first `separator` (the last when `fromEnd`) into two non-empty parts.
std::pair<std::string, std::string> split(const std::string& text, char separator, bool fromEnd,
                                          const std::string& option, const std::string& form) {
    // Searching from the end lets names hold the separator: "a:b:width" split at ':' from the end
    // gives "a:b" and "width".
    const std::size_t at = fromEnd ? text.rfind(separator) : text.find(separator);
    // Rejects a missing separator, an empty left side ("=x") and an empty right side ("x=").
    if (at == std::string::npos || at == 0 || at + 1 == text.size()) {
        throw CommandLineError("--" + option + " expects " + form + ", not '" + text + "'");
    }
    // The separator itself belongs to neither part.
    return {text.substr(0, at), text.substr(at + 1)};
}

// The failure message carries the parser's own reason in `problem`, after the offending text.
int toInt(const std::string& text, const std::string& what) {
    std::string problem;
    if (const std::optional<int> value = parseInteger(text, problem)) {
        return *value;
    }
    throw CommandLineError(what + " must be an integer; '" + text + "' " + problem);
}

// Unlike toInt, this also refuses NaN and infinities, since parseFiniteFloat only yields finite
// values.
float toFloat(const std::string& text, const std::string& what) {
    std::string problem;
    if (const std::optional<float> value = parseFiniteFloat(text, problem)) {
        return *value;
    }
    throw CommandLineError(what + " must be a finite number; '" + text + "' " + problem);
}

// An option given zero times yields an empty list, so the loops in parseBuild simply do nothing.
std::vector<std::string> listOf(const po::variables_map& values, const char* option) {
    return values.count(option) ? values[option].as<std::vector<std::string>>()
                                : std::vector<std::string>();
}

std::string required(const po::variables_map& values, const char* option) {
    if (!values.count(option)) {
        throw CommandLineError(std::string("--") + option + " is required");
    }
    return values[option].as<std::string>();
}

// Splits at the first ':' so a negative first frame works: "-5:3" gives -5 and 3. "1:100000" spans
// 99999 and passes, while "0:100000" spans 100000 and is refused. The range therefore holds at
// most kMostFrames frames, both ends included.
FrameRange parseFrames(const std::string& text) {
    const auto [first, last] = split(text, ':', false, "frames", "A:B");
    FrameRange frames{toInt(first, "the first frame"), toInt(last, "the last frame")};
    if (frames.first > frames.last) {
        throw CommandLineError("--frames " + text + ": the first frame comes after the last");
    }
    // In 64 bits: the span of two ints, or the size of INT_MIN, does not fit an int.
    const auto outside = [](long long frame) {
        return frame < -kLargestFrame || frame > kLargestFrame;
    };
    // The span is computed in long long because last minus first of two ints may overflow an int.
    if (outside(frames.first) || outside(frames.last) ||
        static_cast<long long>(frames.last) - frames.first >= kMostFrames) {
        throw CommandLineError("--frames " + text + ": at most " + std::to_string(kMostFrames) +
                               " frames between -" + std::to_string(kLargestFrame) + " and " +
                               std::to_string(kLargestFrame) + " are supported");
    }
    return frames;
}

// "body=rest.obj,pose.obj" gives name body, rest rest.obj and current pose.obj. Without a comma
// the current path stays empty, meaning rest pose only. The name ends at the first '=', and the
// rest path ends at the first ','; "body=rest.obj," is refused by split.
MeshInput parseMesh(const std::string& text) {
    const std::string form = "NAME=REST.obj[,CURRENT.obj]";
    const auto [name, paths] = split(text, '=', false, "mesh", form);
    const std::size_t comma = paths.find(',');
    if (comma == std::string::npos) {
        return {name, paths, ""};
    }
    const auto [rest, current] = split(paths, ',', false, "mesh", form);
    return {name, rest, current};
}

// Returns a reference into `guides`. This holds only because parseBuild collects every --guides
// before any strand option is applied, so no push_back can move the entries in between.
GuidesInput& guidesNamed(std::vector<GuidesInput>& guides, const std::string& name,
                         const std::string& option) {
    for (auto& entry : guides) {
        if (entry.name == name) {
            return entry;
        }
    }
    throw CommandLineError("--" + option + " names '" + name + "', which no --guides defines");
}

// "hair:radiusOfInfluence=0.2" splits at the first '=' into target and value, then the target at
// its last ':' into name "hair" and key "radiusOfInfluence". The value is parsed as a float
// because that key is not an Int. The key is checked before the name is looked up. A key given
// twice for the same object is appended twice, in command-line order.
void addStrandValue(std::vector<GuidesInput>& guides, const std::string& text) {
    const std::string option = "strand-value";
    const auto [target, value] = split(text, '=', false, option, "NAME:KEY=VALUE");
    const auto [name, key] = split(target, ':', true, option, "NAME:KEY=VALUE");
    for (const StrandKey& known : kStrandKeys) {
        if (key == known.name) {
            const std::string what = "the value of " + key;
            std::variant<int, float> parsed;
            if (known.isInt) {
                parsed = toInt(value, what);
            } else {
                parsed = toFloat(value, what);
            }
            guidesNamed(guides, name, option).values.push_back({key, parsed});
            return;
        }
    }
    throw CommandLineError("--strand-value: unknown key '" + key + "' (run '" + kProgram +
                           " help' for the keys)");
}

// The attributes that make the curves of a Strands object, and its object-level values.
bool isReservedStrandAttribute(const std::string& name) {
    return name == "P" || name == "N" || name == "numVertices" || name == "objectId" ||
           std::any_of(std::begin(kStrandKeys), std::end(kStrandKeys),
                       [&](const StrandKey& key) { return name == key.name; });
}

// With fromFile the value stays an unread path in the variant, and the file is read later by
// whoever builds the fur file. Otherwise the value is parsed at once and applies to every strand.
void addStrandFloat(std::vector<GuidesInput>& guides, const std::string& text, bool fromFile) {
    const std::string option = fromFile ? "strand-float-file" : "strand-float";
    const std::string form = fromFile ? "NAME:ATTR=FILE" : "NAME:ATTR=VALUE";
    const auto [target, value] = split(text, '=', false, option, form);
    const auto [name, attribute] = split(target, ':', true, option, form);
    if (isReservedStrandAttribute(attribute)) {
        throw CommandLineError("--" + option + ": '" + attribute +
                               "' is not free for a per-strand attribute");
    }
    GuidesInput& entry = guidesNamed(guides, name, option);
    if (fromFile) {
        entry.floats.push_back({attribute, value});
    } else {
        entry.floats.push_back({attribute, toFloat(value, "the value of " + attribute)});
    }
}

// Object names must be unique in a container: a second object of a name would silently
// replace the first.
void checkNamesAreUnique(const BuildRequest& build) {
    std::set<std::string> names{kVariablesObjectName};
    auto claim = [&](const std::string& name) {
        if (!names.insert(name).second) {
            throw CommandLineError("the object name '" + name + "' is used more than once" +
                                   (name == kVariablesObjectName ? " (it is reserved)" : ""));
        }
    };
    for (const auto& mesh : build.meshes) {
        claim(mesh.name);
    }
    for (const auto& guides : build.guides) {
        claim(guides.name);
    }
}

// --help here prints only the build option table, and the command stays Help. The order of steps
// matters: all guides exist before strand options look them up, and name clashes are checked last.
// An unknown guides name in a strand option is therefore reported before a duplicate name.
void parseBuild(const std::vector<std::string>& arguments, FurRequest& request) {
    const po::options_description options = buildOptions();
    const po::variables_map values = parseArguments(arguments, options, nullptr);
    if (values.count("help")) {
        std::ostringstream text;
        text << options;
        request.helpText = text.str();
        return;
    }
    BuildRequest& build = request.build;
    request.command = FurRequest::Command::Build;
    build.outputPath = required(values, "output");
    build.graphPath = required(values, "graph");
    for (const auto& text : listOf(values, "mesh")) {
        build.meshes.push_back(parseMesh(text));
    }
    for (const auto& text : listOf(values, "guides")) {
        const auto [name, path] = split(text, '=', false, "guides", "NAME=CURVES.obj");
        build.guides.push_back({name, path, {}, {}});
    }
    for (const auto& text : listOf(values, "strand-value")) {
        addStrandValue(build.guides, text);
    }
    for (const auto& text : listOf(values, "strand-float")) {
        addStrandFloat(build.guides, text, false);
    }
    for (const auto& text : listOf(values, "strand-float-file")) {
        addStrandFloat(build.guides, text, true);
    }
    // Without --frames the FrameRange defaults of 1:1 remain.
    if (values.count("frames")) {
        build.frames = parseFrames(values["frames"].as<std::string>());
    }
    checkNamesAreUnique(build);
}

// Parses the options of a command that reads one file (`what`, for the message when it is
// missing); empty after filling in the help text when the help was asked for.
std::optional<po::variables_map> parseFileCommand(const std::vector<std::string>& arguments,
                                                  const po::options_description& options,
                                                  const std::string& what, FurRequest& request) {
    const po::variables_map values = parseArguments(arguments, options, "file");
    if (values.count("help")) {
        request.helpText = usage();
        return std::nullopt;
    }
    if (!values.count("file")) {
        throw CommandLineError(what + " to read is required");
    }
    return values;
}

// Info and graph parse identically and differ only in the command stored.
void parseInspect(const std::vector<std::string>& arguments, FurRequest::Command command,
                  FurRequest& request) {
    const auto values = parseFileCommand(arguments, inspectOptions(), "a fur file", request);
    if (values) {
        request.command = command;
        request.furPath = (*values)["file"].as<std::string>();
    }
}

// PreviewOptions::read fills the preview path and view and returns a non-empty message when it
// refuses a value. The message is rethrown, so it is reported like any other rejection.
void parseCloud(const std::vector<std::string>& arguments, FurRequest& request) {
    const auto values = parseFileCommand(arguments, cloudOptions(), "a point cloud", request);
    if (!values) {
        return;
    }
    CloudRequest& cloud = request.cloud;
    request.command = FurRequest::Command::Cloud;
    cloud.cloudPath = (*values)["file"].as<std::string>();
    const std::string refused = PreviewOptions::read(*values, cloud.previewPath, cloud.view);
    if (!refused.empty()) {
        throw CommandLineError(refused);
    }
}

// For example: "hxKobuFur build: --output is required (run 'hxKobuFur help' for the usage)". With
// no command the command word is left out.
void reportRejection(const std::string& command, const std::string& reason) {
    logError(std::string(kProgram) + (command.empty() ? "" : " " + command) + ": " + reason +
             " (run '" + kProgram + " help' for the usage)");
}

}  // namespace

// Resets `request` first, so fields from an earlier parse cannot survive into this one.
FurStatus parseFurCommandLine(int argc, const char* const argv[], FurRequest& request) {
    request = FurRequest();
    const std::string command = argc > 1 ? argv[1] : "";
    // min(argc, 2) keeps the range valid when argc is 0 or 1; the argument list is then empty.
    const std::vector<std::string> arguments(argv + std::min(argc, 2), argv + argc);
    try {
        // Anything after help or --version is ignored, not rejected.
        if (command == "help" || command == "--help" || command == "-h") {
            request.helpText = usage();
        } else if (command == "--version") {
            request.helpText = std::string(kProgram) + " " + kobu::kVersion + "\n";
        } else if (command == "cloud") {
            parseCloud(arguments, request);
        } else if (command == "build") {
            parseBuild(arguments, request);
        } else if (command == "info") {
            parseInspect(arguments, FurRequest::Command::Info, request);
        } else if (command == "graph") {
            parseInspect(arguments, FurRequest::Command::Graph, request);
        } else {
            throw CommandLineError(command.empty() ? "no command given"
                                                   : "unknown command '" + command + "'");
        }
        return FurStatus::Ok;
    } catch (const CommandLineError& error) {
        reportRejection(command, error.what());
    } catch (const po::error& error) {
        reportRejection(command, error.what());
    }
    return FurStatus::BadCommandLine;
}

}  // namespace HX
