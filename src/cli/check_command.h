#pragma once
// `voltaris check`: reads and validates a network and says what it found: counts,
// voltage levels, islands, and every problem with its message.
#include <string>

#include "cli/network_input.h"

namespace voltaris::cli {

struct CheckOutcome {
    std::string text;  // for standard output
    int status = 0;    // 0 the network can be analysed, 1 it cannot
};

// CliError(cannotRead) when the file cannot be read at all.
CheckOutcome checkNetwork(const NetworkInput& input);

}  // namespace voltaris::cli
