// Arbitrary bytes as a system definition file: the reader either gives a system or
// raises one of the damaged-file errors, never anything else, and whatever it accepts
// writes out and reads back to the same system.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/program_error.h"
#include "shell/definition_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)hasSystemFileHeader(text.substr(0, text.find('\n')));
    SystemDefinition system;
    try {
        system = readSystemDefinition(text);
    } catch (const ProgramError& error) {
        if (error.number != errnum::inputPastEnd && error.number != errnum::typeMismatch) __builtin_trap();
        if (error.detail.empty() || error.detail.size() > 50) __builtin_trap();
        return 0;
    }
    if (system.busCount < 0 || system.busCount > maxBuses || system.generatorCount < 0 || system.lineCount < 0 ||
        system.transformerCount < 0 || system.lastTransformer() > maxComponents)
        __builtin_trap();
    const std::string written = writeSystemDefinition(system);
    const SystemDefinition back = readSystemDefinition(written);
    if (!(back == system)) __builtin_trap();
    if (writeSystemDefinition(back) != written) __builtin_trap();
    return 0;
}
