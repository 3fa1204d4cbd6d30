#pragma once
// The project's own network file for the IEC 60909 method (JSON; schema in
// docs/iec60909-network.md). Errors throw NetworkFileError naming the element and field.
#include <stdexcept>
#include <string>

#include "iec/model.h"

namespace voltaris::iec {

struct NetworkFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

IecNetwork parseNetworkJson(const std::string& text);
IecNetwork readNetworkFile(const std::string& path);

}  // namespace voltaris::iec
