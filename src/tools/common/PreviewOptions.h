#pragma once

#include <string>

#include <boost/program_options.hpp>

#include "preview/PreviewView.h"

/// The preview options both tools take: --preview FILE.png, --preview-axis AXIS and
/// --preview-size WxH.
class PreviewOptions {
public:
    /// Declares the three options.
    static boost::program_options::options_description describe();

    /// Reads them from `values` into `pngPath` (empty when no picture is wanted) and `view`;
    /// returns why a value is refused, or "".
    static std::string read(const boost::program_options::variables_map& values,
                            std::string& pngPath, preview::PreviewView& view);
};
