/*
 * Merges each input from port 1 onward into the output in port order, skipping absent inputs.
 */
#include "nodes/hxKobuMerge.h"

#include "nodes/merge/MergeData.h"

void hxKobuMerge::buildOutput() {
    for (int port = 1; port < traits().inputPorts; ++port) {
        if (const auto data = input(port)) {
            kobu::merge::mergeInto(*output(), *data);
        }
    }
}
