#pragma once
// Readers of outside formats into the study path's network model. Each reads a whole file in
// one pass and either returns a complete Network or throws ImportError: nothing half-loaded.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include "study/network.h"

namespace voltaris::import {

// Where and what: "case.raw:120: branch record '101,102,...': field 4 (R) is not a number".
struct ImportError : std::runtime_error {
    ImportError(std::string file, std::size_t line, std::string record, std::string problem);
    // With the kind of record ("branch", "machine sequence") named in the message.
    ImportError(std::string file, std::size_t line, std::string kind, std::string record,
                std::string problem);
    std::string file;
    std::size_t line = 0;     // 1-based; 0 when the problem is the file as a whole
    std::string kind;         // the kind of record, may be empty
    std::string record;       // the offending record's text (shortened), may be empty
    std::string problem;      // what is wrong
};

// What a MATPOWER case lacks, with documented defaults the user can override; the reader
// records in Network::notes which of them it used.
struct MatpowerDefaults;  // defined in import/matpower.h

// PSS/E RAW v33, v34 or v35; with a SEQ file the zero-sequence data too. Without one,
// Network::hasZeroSequence is false and a note says so.
study::Network readPsse(const std::string& rawPath, const std::optional<std::string>& seqPath);

// A MATPOWER case file (mpc.baseMVA, mpc.bus, mpc.gen, mpc.branch, mpc.bus_name).
study::Network readMatpower(const std::string& path, const MatpowerDefaults& defaults);

enum class InputFormat { Definition, PsseRaw, Matpower, Unknown };
// Tells the formats apart by content (first records), not by the name's extension.
// A file that cannot be read is Unknown.
InputFormat detectFormat(const std::string& path);

}  // namespace voltaris::import
