#pragma once
// `voltaris convert FILE -o OUT.json`: any network the command line reads, written as the
// IEC 60909 network file (docs/iec60909-network.md). What the input does not carry (rated
// powers of machines, cos phi, nominal voltages that are unknown) is left out, for the
// engineer to add before an IEC sweep.
#include <string>

#include <nlohmann/json.hpp>

#include "cli/network_input.h"

namespace voltaris::cli {

// The network file as a document, and the notes on what was left out.
struct Converted {
    nlohmann::ordered_json document;
    std::vector<std::string> notes;
};
Converted convertNetwork(const LoadedNetwork& loaded, const std::string& sourceName);

int runConvert(const NetworkInput& input, const std::string& output);

}  // namespace voltaris::cli
