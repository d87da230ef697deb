/*
 * Declares the preview options and reads them into a PNG path and a `PreviewView`. The option
 * names in `describe` must match the ones `read` looks up. `read` changes the view only for
 * options that are present, so the caller's defaults stay otherwise. It stops at the first value
 * it refuses and checks the axis before the size.
 */
#include "tools/common/PreviewOptions.h"

namespace po = boost::program_options;

po::options_description PreviewOptions::describe() {
    po::options_description options("Preview");
    // clang-format off
    options.add_options()
        ("preview", po::value<std::string>()->value_name("FILE.png"),
         "also write a picture of the points as a PNG file")
        ("preview-axis", po::value<std::string>()->value_name("AXIS"),
         "side the preview looks from: three-quarter (default), +x, -x, +y, -y, +z or -z")
        ("preview-size", po::value<std::string>()->value_name("WxH"),
         "preview size in pixels (default 960x540)");
    // clang-format on
    return options;
}

std::string PreviewOptions::read(const po::variables_map& values, std::string& pngPath,
                                 preview::PreviewView& view) {
    // An empty path means that no picture is wanted.
    pngPath = values.count("preview") ? values["preview"].as<std::string>() : "";
    if (values.count("preview-axis")) {
        const std::string axis = values["preview-axis"].as<std::string>();
        if (!preview::PreviewView::parseAxis(axis, view.axis)) {
            return "--preview-axis takes one of " + std::string(preview::PreviewView::kAxisNames) +
                   ", not '" + axis + "'";
        }
    }
    // The refusal message gives the allowed side range taken from `PreviewView`.
    if (values.count("preview-size") &&
        !preview::PreviewView::parseSize(values["preview-size"].as<std::string>(), view.width,
                                         view.height)) {
        return "--preview-size takes WIDTHxHEIGHT, each from " +
               std::to_string(preview::PreviewView::kSmallestSide) + " to " +
               std::to_string(preview::PreviewView::kLargestSide) + " pixels";
    }
    return "";
}
