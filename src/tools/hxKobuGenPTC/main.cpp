// hxKobuGenPTC: evaluates the groom of a fur file and writes its fibres as a point cloud.
#include <exception>
#include <iostream>

#include "GenPtcCommandLine.h"
#include "GenPtcSession.h"
#include "LogRecorder.h"
#include "geo/Log.h"

int main(int argc, char* argv[]) {
    // From the start, so that the run report also holds what the command line logged.
    LogRecorder log;
    try {
        GenPtcStatus status = Success;
        const auto request = parseGenPtcCommandLine(argc, argv, std::cout, status);
        return request ? runGenPtcSession(*request, log) : status;
    } catch (const std::exception& error) {
        HX::logError(std::string("hxKobuGenPTC stopped: ") + error.what());
    } catch (...) {
        HX::logError("hxKobuGenPTC stopped on an unknown error.");
    }
    return InputOrOutputFailed;
}
