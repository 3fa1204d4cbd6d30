#include "cli/table.h"

#include <cstdlib>

#include <charconv>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace voltaris::cli {

double asWrittenInSingle(double v) {
    const float single = static_cast<float>(v);
    if (static_cast<double>(single) != v) return v;
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, single);
    return std::strtod(std::string(buffer, result.ptr).c_str(), nullptr);
}

namespace {

bool isEmpty(const Cell& cell) {
    if (std::holds_alternative<std::monostate>(cell)) return true;
    if (const double* d = std::get_if<double>(&cell)) return !std::isfinite(*d);
    return false;
}

std::string realText(double v, const char* format) {
    if (v == 0) v = 0;  // no "-0"
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    std::string text = buffer;
    if (text == "-0" || text.find_first_not_of("-0.") == std::string::npos) {
        // A negative value that rounds to zero shows as zero.
        if (!text.empty() && text[0] == '-') text.erase(0, 1);
    }
    return text;
}

bool isNumber(const Cell& cell) {
    return std::holds_alternative<double>(cell) || std::holds_alternative<std::int64_t>(cell);
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string cellText(const Cell& cell) {
    if (isEmpty(cell)) return {};
    if (const auto* s = std::get_if<std::string>(&cell)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&cell)) return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&cell)) return *b ? "true" : "false";
    return realText(std::get<double>(cell), "%.10g");
}

std::string csvText(const Table& table) {
    std::string out;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        out += c ? "," : "";
        out += csvField(table.columns[c]);
    }
    out += "\r\n";
    for (const auto& row : table.rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            out += c ? "," : "";
            out += csvField(cellText(row[c]));
        }
        out += "\r\n";
    }
    return out;
}

std::string alignedText(const Table& table) {
    const std::size_t n = table.columns.size();
    std::vector<std::vector<std::string>> texts;
    std::vector<std::size_t> widths(n);
    std::vector<bool> numeric(n, false);
    for (std::size_t c = 0; c < n; ++c) widths[c] = table.columns[c].size();
    for (const auto& row : table.rows) {
        std::vector<std::string> line;
        for (std::size_t c = 0; c < n && c < row.size(); ++c) {
            std::string text;
            if (std::holds_alternative<double>(row[c]) && !isEmpty(row[c]))
                text = realText(std::get<double>(row[c]), "%.4f");
            else
                text = cellText(row[c]);
            if (isNumber(row[c])) numeric[c] = true;
            widths[c] = std::max(widths[c], text.size());
            line.push_back(std::move(text));
        }
        texts.push_back(std::move(line));
    }
    auto pad = [](const std::string& text, std::size_t width, bool right) {
        const std::string blanks(width - std::min(width, text.size()), ' ');
        return right ? blanks + text : text + blanks;
    };
    auto finish = [](std::string& line) {
        line.erase(line.find_last_not_of(' ') + 1);
        line += '\n';
    };
    std::string out, rule;
    for (std::size_t c = 0; c < n; ++c) {
        out += c ? "  " : "";
        out += pad(table.columns[c], widths[c], numeric[c]);
        rule += c ? "  " : "";
        rule += std::string(widths[c], '-');
    }
    finish(out);
    finish(rule);
    out += rule;
    for (const auto& line : texts) {
        std::string text;
        for (std::size_t c = 0; c < line.size(); ++c) {
            text += c ? "  " : "";
            text += pad(line[c], widths[c], numeric[c]);
        }
        finish(text);
        out += text;
    }
    return out;
}

nlohmann::ordered_json jsonRows(const Table& table) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto& row : table.rows) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (std::size_t c = 0; c < table.columns.size() && c < row.size(); ++c) {
            const Cell& cell = row[c];
            nlohmann::ordered_json value;  // null
            if (isEmpty(cell)) {
            } else if (const auto* s = std::get_if<std::string>(&cell)) {
                value = *s;
            } else if (const auto* i = std::get_if<std::int64_t>(&cell)) {
                value = *i;
            } else if (const auto* b = std::get_if<bool>(&cell)) {
                value = *b;
            } else {
                value = std::get<double>(cell);
            }
            object[table.columns[c]] = std::move(value);
        }
        rows.push_back(std::move(object));
    }
    return rows;
}

}  // namespace voltaris::cli
