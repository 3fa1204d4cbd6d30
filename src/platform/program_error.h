#pragma once
// Failures of files, devices and checked arrays travel as ProgramError to the error trap.
// ProgramEnd unwinds to the entry point when the program ends normally or fatally.
#include <cstdint>
#include <stdexcept>
#include <string>

class ProgramError : public std::runtime_error {
public:
    explicit ProgramError(int16_t number, const std::string& detail = {})
        : std::runtime_error("program error " + std::to_string(number) + (detail.empty() ? "" : ": " + detail)),
          number(number), detail(detail) {}
    int16_t number;
    // What went wrong, in words for the error screen where the number alone says too little
    // (a damaged definition file); empty otherwise.
    std::string detail;
};

struct ProgramEnd {
    int status = 0;
};

// Error numbers used by the platform layer.
namespace errnum {
constexpr int16_t typeMismatch = 13;      // an item is not a number where a number belongs
constexpr int16_t subscriptOutOfRange = 9;
constexpr int16_t deviceTimeout = 24;
constexpr int16_t deviceFault = 25;
constexpr int16_t outOfPaper = 27;
constexpr int16_t deviceIoError = 57;
constexpr int16_t badFileNumber = 52;
constexpr int16_t fileNotFound = 53;
constexpr int16_t badFileMode = 54;
constexpr int16_t fileAlreadyOpen = 55;
constexpr int16_t fileAlreadyExists = 58;
constexpr int16_t diskFull = 61;
constexpr int16_t inputPastEnd = 62;
constexpr int16_t badFileName = 64;
constexpr int16_t tooManyFiles = 67;
constexpr int16_t deviceUnavailable = 68;
constexpr int16_t permissionDenied = 70;
constexpr int16_t diskNotReady = 71;
constexpr int16_t diskMediaError = 72;
constexpr int16_t pathFileAccessError = 75;
constexpr int16_t pathNotFound = 76;
}  // namespace errnum
