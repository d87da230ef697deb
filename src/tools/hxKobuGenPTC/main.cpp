// hxKobuGenPTC: evaluates the groom of a fur file and writes its fibres as a point cloud.
#include <exception>
#include <iostream>

#include "GenPtcCommandLine.h"
#include "GenPtcRun.h"
#include "geo/Log.h"

int main(int argc, char* argv[]) {
    try {
        GenPtcStatus status = Success;
        const auto request = parseGenPtcCommandLine(argc, argv, std::cout, status);
        return request ? runGenPtc(*request) : status;
    } catch (const std::exception& error) {
        HX::logError(std::string("hxKobuGenPTC stopped: ") + error.what());
    } catch (...) {
        HX::logError("hxKobuGenPTC stopped on an unknown error.");
    }
    return InputOrOutputFailed;
}
