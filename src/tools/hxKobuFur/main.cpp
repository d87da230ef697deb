// hxKobuFur: makes fur files from OBJ meshes, guide curves and a graph XML file, shows what a
// fur file holds, and summarises and draws the point clouds the exporter writes. The work is
// done by the functions called here; this file only dispatches and turns the outcome into the
// exit status.

#include <exception>
#include <iostream>
#include <new>

#include "geo/Log.h"
#include "tools/hxKobuFur/FurBuild.h"
#include "tools/hxKobuFur/FurCloud.h"
#include "tools/hxKobuFur/FurCommandLine.h"
#include "tools/hxKobuFur/FurInspect.h"

namespace {

HX::FurStatus run(const HX::FurRequest& request) {
    using Command = HX::FurRequest::Command;
    switch (request.command) {
        case Command::Help:
            std::cout << request.helpText;
            return HX::FurStatus::Ok;
        case Command::Build:
            return HX::buildFurFile(request.build);
        case Command::Info:
            return HX::printFurInfo(request.furPath, std::cout);
        case Command::Graph:
            return HX::printFurGraph(request.furPath, std::cout);
        case Command::Cloud:
            return HX::printCloudSummary(request.cloud, std::cout);
    }
    return HX::FurStatus::BadCommandLine;
}

HX::FurStatus parseAndRun(int argc, const char* const argv[]) {
    try {
        HX::FurRequest request;
        const HX::FurStatus parsed = HX::parseFurCommandLine(argc, argv, request);
        return parsed == HX::FurStatus::Ok ? run(request) : parsed;
    } catch (const std::bad_alloc&) {
        HX::logError("hxKobuFur: not enough memory");
    } catch (const std::exception& error) {
        HX::logError(std::string("hxKobuFur: ") + error.what());
    }
    return HX::FurStatus::BadInputOutput;
}

}  // namespace

int main(int argc, char* argv[]) {
    return static_cast<int>(parseAndRun(argc, argv));
}
