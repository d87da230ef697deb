#pragma once

namespace HX {

/// The outcome of a hxKobuFur command. The value is the process exit status.
enum class FurStatus : int {
    /// The command did what was asked.
    Ok = 0,
    /// The command line was rejected (unknown command or option, missing or malformed value);
    /// nothing was read or written.
    BadCommandLine = 2,
    /// An input (OBJ, graph XML, values or fur file) could not be read or is invalid, or the
    /// output could not be written.
    BadInputOutput = 3,
};

}  // namespace HX
