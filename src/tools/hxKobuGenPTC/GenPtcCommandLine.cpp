/*
 * Turns the command line into a GenPtcRequest, or into a status that ends the run. The options are
 * declared once and parsed with the input and output paths as positional arguments. They are then
 * checked in a fixed order: help and version end the run first, then quiet is set, then the float
 * values, the thread count, the two paths, the preview options and the frames are checked. Each
 * refusal goes through reject, which logs it, sets CommandLineRejected and returns nothing. A
 * request comes back only with status Success.
 */
#include "GenPtcCommandLine.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/program_options.hpp>

#include "geo/Log.h"
#include "kobu/Version.h"
#include "tools/common/PreviewOptions.h"

namespace po = boost::program_options;

namespace {

po::options_description declareOptions() {
    // The library adds the colon after the caption itself.
    po::options_description options("Program Usage");
    // clang-format off
    options.add_options()
        ("help", "produce help message")
        ("area,a", "include _area in the generated ptc for point based ambient occlusion")
        ("radius,r", po::value<float>(), "constant radius for generated point, overrides width of fur generated")
        ("time,t", po::value<float>(),
         "time within the cache ( ie. you may want 49.8 vs 50.0 to sample the ptc on shutter open )")
        ("multiplier,m", po::value<float>(), "radius  multiplier")
        ("density,d", po::value<float>(), "density of generated fur")
        ("length,l", po::value<float>(), "length of generated fur")
        ("width,w", po::value<float>(), "width of generated fur")
        ("threads,t", po::value<int>(), "number of threads to use, 0 for maximum")
        ("frames", po::value<std::string>(),
         "frames first:last[:step] to export, each at its own time; the output file name then holds "
         "one integer conversion for the frame number, such as out.%04d.ply")
        ("input-output", po::value<std::vector<std::string>>(), "input and output file (2 strings)")
        ("report", po::value<std::string>()->value_name("FILE.json"),
         "write a machine-readable record of the run as a JSON file")
        ("quiet,q", "print errors only: no information lines and no progress line")
        ("version", "print the version and exit");
    // clang-format on
    options.add(PreviewOptions::describe());
    // The preview options are appended so that --help lists them with the rest.
    return options;
}

template <typename T>
T valueOr(const po::variables_map& values, const char* name, T fallback) {
    // An absent option gives the fallback. A present one is read as T, so T must be the type the
    // option was declared with.
    return values.count(name) ? values[name].as<T>() : fallback;
}

// Fills the preview settings of `request`; returns why they are refused, or "".
std::string readPreviewOptions(const po::variables_map& values, GenPtcRequest& request) {
    const std::string refused =
        PreviewOptions::read(values, request.previewPath, request.previewView);
    return refused;
}

// Why a float option's value is refused, or "" when it is usable (or absent).
std::string checkFloatOption(const po::variables_map& values, const char* name,
                             bool mayBeNegative) {
    if (!values.count(name)) {
        return "";
    }
    const float value = values[name].as<float>();
    // Refuses NaN and infinities, should the parsed text spell one.
    if (!std::isfinite(value)) {
        return std::string("--") + name + " takes a finite number";
    }
    // Zero passes; only values below 0 are refused.
    if (!mayBeNegative && value < 0.0f) {
        return std::string("--") + name + " takes 0 or a positive number";
    }
    return "";
}

// The first refused float option, or "". A non-finite time or size would otherwise reach
// the evaluation; a negative radius would be written into every point, and a negative
// density would silently scatter nothing. Only the time may be negative.
std::string checkFloatOptions(const po::variables_map& values) {
    struct FloatOption {
        const char* name;
        bool mayBeNegative;
    };
    // The options are checked in this order and only the first problem is reported, so a bad
    // --radius is reported ahead of a bad --width.
    const FloatOption options[] = {{"time", true},        {"density", false}, {"radius", false},
                                   {"multiplier", false}, {"length", false},  {"width", false}};
    for (const FloatOption& option : options) {
        const std::string problem = checkFloatOption(values, option.name, option.mayBeNegative);
        if (!problem.empty()) {
            return problem;
        }
    }
    return "";
}

std::optional<GenPtcRequest> reject(GenPtcStatus& status, const std::string& message) {
    HX::logError(message);
    status = CommandLineRejected;
    return std::nullopt;
}

// Reads --frames and the per-frame output name into `request`; returns why they are refused, or
// "" when they are fine.
std::string readFrames(const po::variables_map& values, GenPtcRequest& request) {
    std::string problem;
    // This is reached only after the caller has found "frames" among the values.
    request.frames = FrameRange::parse(values["frames"].as<std::string>(), problem);
    if (!request.frames) {
        return "--frames takes first:last[:step]: " + problem;
    }
    if (values.count("time")) {
        return "--time cannot be combined with --frames: each frame is evaluated at its own time";
    }
    // The name template is parsed from the output path, which must already be set in the request.
    request.frameOutputName = HX::FrameNameTemplate::parse(request.outputPath, problem);
    // Parsing may succeed on a name without a conversion; that case gets its own reason, so the
    // message below always ends with one.
    if (request.frameOutputName && !request.frameOutputName->hasConversion()) {
        problem = "the name \"" + request.outputPath + "\" has none";
    }
    if (!request.frameOutputName || !request.frameOutputName->hasConversion()) {
        return "with --frames the output file name must hold one integer conversion for the frame "
               "number, such as out.%04d.ply: " +
               problem;
    }
    return "";
}

}  // namespace

std::optional<GenPtcRequest> parseGenPtcCommandLine(int argc, const char* const argv[],
                                                    std::ostream& out, GenPtcStatus& status) {
    const po::options_description options = declareOptions();
    po::positional_options_description positional;
    // A count of -1 sends every positional argument to input-output, so extra paths reach the
    // two-path check below rather than failing in the parser.
    positional.add("input-output", -1);
    po::variables_map values;
    try {
        po::store(po::command_line_parser(argc, argv).options(options).positional(positional).run(),
                  values);
        // notify runs after store; its errors are po::error too, so they are caught below.
        po::notify(values);
    } catch (const po::error& error) {
        return reject(status, std::string("Command line rejected: ") + error.what() +
                                  ". Run hxKobuGenPTC --help for the options.");
    }

    // Help and version end the run before any value is checked.
    if (values.count("help")) {
        out << options << "\n";
        status = HelpShown;
        return std::nullopt;
    }
    if (values.count("version")) {
        out << "hxKobuGenPTC " << kobu::kVersion << "\n";
        status = Success;
        return std::nullopt;
    }
    // This is set before the length and width notice below, so --quiet silences that line; errors
    // are still printed.
    HX::Log::global().setQuiet(values.count("quiet") != 0);

    const std::string refused = checkFloatOptions(values);
    if (!refused.empty()) {
        return reject(status, "Command line rejected: " + refused +
                                  ". Run hxKobuGenPTC --help for the options.");
    }

    GenPtcRequest request;
    // hasRadius records whether --radius was given, since the default radius of 1 alone could not
    // tell.
    request.hasRadius = values.count("radius") != 0;
    request.radius = valueOr(values, "radius", 1.0f);
    request.time = valueOr(values, "time", 1.0f);
    request.multiplier = valueOr(values, "multiplier", 1.0f);
    request.densityMultiplier = valueOr(values, "density", 1.0f);
    request.threads = valueOr(values, "threads", 0);
    request.writeArea = values.count("area") != 0;
    // Length and width pass the float check above but are never copied into the request.
    if (values.count("length") || values.count("width")) {
        HX::logInfo("The length and width options have no effect on the exported fur.");
    }
    if (request.threads < 0) {
        return reject(status,
                      "Command line rejected: --threads takes 0 (every core) or a positive count. "
                      "Run hxKobuGenPTC --help for the options.");
    }

    const auto paths = valueOr(values, "input-output", std::vector<std::string>());
    if (paths.size() != 2) {
        return reject(
            status,
            "The input-output flag requires two parameters [input file.fur] [output file.ptc] - "
            "please correct the command line options passed.");
    }
    // Filesystem errors are ignored: a path that cannot be inspected counts as missing or as not a
    // regular file, so the input check refuses it.
    boost::system::error_code ignored;
    if (!boost::filesystem::is_regular_file(paths[0], ignored)) {
        return reject(status, "Input file does not exist, please check your input!");
    }
    // equivalent compares the files themselves, so a different spelling of the input path is
    // caught too. It is asked only when the output exists.
    if (boost::filesystem::exists(paths[1], ignored) &&
        boost::filesystem::equivalent(paths[0], paths[1], ignored)) {
        return reject(status, "The output file " + paths[1] +
                                  " is the input fur file; writing the cloud would destroy it.");
    }
    // A missing output passes; an existing one must be a regular file to be written over.
    if (boost::filesystem::exists(paths[1], ignored) &&
        !boost::filesystem::is_regular_file(paths[1], ignored)) {
        return reject(status, "The output file " + paths[1] +
                                  " exists and is not a regular file (a folder, fifo or device).");
    }
    request.inputPath = paths[0];
    request.outputPath = paths[1];
    request.quiet = values.count("quiet") != 0;
    request.reportPath = valueOr(values, "report", std::string());
    const std::string previewProblem = readPreviewOptions(values, request);
    if (!previewProblem.empty()) {
        return reject(status, "Command line rejected: " + previewProblem +
                                  ". Run hxKobuGenPTC --help for the options.");
    }
    // Frames are read last, once outputPath is set, since their name template comes from it.
    if (values.count("frames")) {
        const std::string problem = readFrames(values, request);
        if (!problem.empty()) {
            return reject(status, "Command line rejected: " + problem + ".");
        }
    }
    status = Success;
    return request;
}
