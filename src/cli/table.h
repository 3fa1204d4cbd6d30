#pragma once
// The tables the subcommands write, and their three forms: CSV (RFC 4180), an aligned text
// table for a person at a terminal, and JSON (an array of objects keyed by column). A cell
// that holds no value is empty in CSV and the text table and null in JSON, never inf or NaN.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace voltaris::cli {

// Empty (monostate): the value does not exist. A double that is not finite is taken as
// empty too, so that no writer ever prints inf or nan.
using Cell = std::variant<std::monostate, std::string, double, std::int64_t, bool>;

inline Cell cellOf(const std::optional<double>& v) { return v ? Cell{*v} : Cell{}; }

struct Table {
    std::string name;                  // the JSON key: "faults", "contributions", "detail"
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
    // When set, add() hands each row to it instead of keeping it: the Python module fills
    // its arrays so, while the row is fresh, without holding the whole table twice.
    std::function<void(std::vector<Cell>&)> consume = nullptr;  // may take the row's values
    void add(std::vector<Cell>&& row) {
        if (consume) consume(row);
        else rows.push_back(std::move(row));
    }
};

// A value that came from a single-precision file as that file wrote it (13.8, not
// 13.80000019); a double that a single cannot hold keeps every digit.
double asWrittenInSingle(double v);

// Numbers as text: integers as they are, reals with up to ten significant digits.
std::string cellText(const Cell& cell);

// RFC 4180: CRLF line ends, a field quoted when it holds a comma, a quote, CR or LF, its
// quotes doubled. The header row first.
std::string csvText(const Table& table);
// Columns padded to their widest entry, numbers right-aligned with four decimals, text
// left-aligned; a rule under the header.
std::string alignedText(const Table& table);
// The rows as an array of objects.
nlohmann::ordered_json jsonRows(const Table& table);

}  // namespace voltaris::cli
