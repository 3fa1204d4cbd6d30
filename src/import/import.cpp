#include "import/import.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "import/text.h"

namespace voltaris::import {

namespace {
std::string compose(const std::string& file, std::size_t line, const std::string& kind,
                    const std::string& record, const std::string& problem) {
    std::string text = file;
    if (line > 0) text += ":" + std::to_string(line);
    text += ": ";
    if (!kind.empty()) text += kind + " record ";
    if (!record.empty()) text += "'" + record + "'";
    if (!kind.empty() || !record.empty()) text += ": ";
    return text + problem;
}
}  // namespace

ImportError::ImportError(std::string file_, std::size_t line_, std::string record_, std::string problem_)
    : ImportError(std::move(file_), line_, std::string(), std::move(record_), std::move(problem_)) {}

ImportError::ImportError(std::string file_, std::size_t line_, std::string kind_, std::string record_,
                         std::string problem_)
    : std::runtime_error(compose(file_, line_, kind_, record_, problem_)),
      file(std::move(file_)),
      line(line_),
      kind(std::move(kind_)),
      record(std::move(record_)),
      problem(std::move(problem_)) {}

InputFormat detectFormat(const std::string& path) {
    // The first 64 KB tell: no need to read a large case twice.
    std::string text(1 << 16, '\0');
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return InputFormat::Unknown;
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
    }
    const std::string_view all(text);
    detail::LineReader lines(all);
    std::string_view line;
    std::size_t number = 0;
    std::vector<detail::Field> fields;
    std::string problem;
    bool first = true;
    while (lines.next(line, number)) {
        const std::string_view t = detail::trim(line);
        if (first && t.size() > 1 && t[0] == '"' && t.substr(1, 8) == "VOLTARIS") return InputFormat::Definition;
        if (t.substr(0, 3) == "mpc" || t.substr(0, 8) == "function") {
            if (all.find("mpc.bus") != std::string_view::npos) return InputFormat::Matpower;
        }
        if (first && !t.empty() && t[0] != '%') {
            // PSS/E case identification: IC, SBASE, REV, ... all numbers.
            if (detail::splitRecord(t, fields, problem) && fields.size() >= 3) {
                bool numbers = true;
                for (std::size_t i = 0; i < 3; ++i)
                    numbers = numbers && !fields[i].quoted && detail::parseReal(fields[i].text).has_value();
                if (numbers && detail::looksLikeInteger(fields[0].text) && detail::looksLikeInteger(fields[2].text))
                    return InputFormat::PsseRaw;
            }
        }
        if (!t.empty() && t[0] != '%') first = false;
    }
    return InputFormat::Unknown;
}

}  // namespace voltaris::import
