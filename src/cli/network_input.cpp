#include "cli/network_input.h"

#include "cli/definition_input.h"
#include "cli/exit_status.h"
#include "shell/definition_file.h"
#include "study/from_definition.h"
#include "study/study.h"

namespace voltaris::cli {

namespace {

bool looksLikeDefinition(const std::string& text) {
    std::string firstLine = text.substr(0, text.find('\n'));
    if (!firstLine.empty() && firstLine.back() == '\r') firstLine.pop_back();
    return hasSystemFileHeader(firstLine);
}

}  // namespace

LoadedNetwork loadNetwork(const NetworkInput& input) {
    const std::string text = readWholeFile(input.path);
    if (!looksLikeDefinition(text))
        throw CliError(exitStatus::cannotRead, input.path + ": not a system definition file, PSS/E RAW or MATPOWER case");
    const SystemDefinition system = readDefinitionFile(input.path);
    try {
        return {study::networkFromDefinition(system), "definition"};
    } catch (const study::StudyError& e) {
        throw CliError(exitStatus::cannotAnalyse, input.path + ": " + e.what());
    }
}

}  // namespace voltaris::cli
