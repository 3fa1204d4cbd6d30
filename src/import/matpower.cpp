// MATPOWER case reader: the assignments mpc.NAME = value; of a case file, with matrices in
// brackets and cell arrays in braces, read in one pass over the text.
#include "import/matpower.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/text.h"

namespace voltaris::import {

namespace {

using study::Complex;

struct Row {
    std::size_t line = 0;
    std::string_view text;  // the row as written, for messages
    std::vector<std::string_view> cells;
};

struct Assignment {
    std::size_t line = 0;
    std::string_view scalar;  // for name = value;
    std::vector<Row> rows;    // for name = [ ... ] or { ... }
    bool matrix = false;
};

class Parser {
public:
    Parser(std::string_view text, const std::string& name) : text_(text), name_(name) {}

    std::map<std::string, Assignment, std::less<>> parse() {
        std::map<std::string, Assignment, std::less<>> out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == ';' || c == ',') {
                ++pos_;
            } else if (c == '%') {
                skipLine();
            } else if (text_.compare(pos_, 4, "mpc.") == 0) {
                pos_ += 4;
                const std::size_t start = pos_;
                while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                    ++pos_;
                std::string key(text_.substr(start, pos_ - start));
                skipBlanks();
                if (pos_ >= text_.size() || text_[pos_] != '=') {
                    skipLine();
                    continue;
                }
                ++pos_;
                skipBlanks();
                Assignment a;
                a.line = line_;
                if (pos_ < text_.size() && (text_[pos_] == '[' || text_[pos_] == '{')) {
                    a.matrix = true;
                    readMatrix(a, key);
                } else {
                    const std::size_t begin = pos_;
                    while (pos_ < text_.size() && text_[pos_] != ';' && text_[pos_] != '\n' && text_[pos_] != '%') ++pos_;
                    a.scalar = detail::trim(text_.substr(begin, pos_ - begin));
                }
                out[std::move(key)] = std::move(a);
            } else {
                skipLine();  // function line, other statements
            }
        }
        return out;
    }

private:
    void skipLine() {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    }
    void skipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }

    void readMatrix(Assignment& a, const std::string& key) {
        const char close = text_[pos_] == '[' ? ']' : '}';
        const std::size_t openLine = line_;
        ++pos_;
        Row row;
        std::size_t rowStart = pos_;
        const auto endRow = [&](std::size_t at) {
            if (!row.cells.empty()) {
                row.text = detail::trim(text_.substr(rowStart, at - rowStart));
                a.rows.push_back(std::move(row));
            }
            row = Row{};
            rowStart = at + 1;
        };
        while (true) {
            if (pos_ >= text_.size())
                throw ImportError(name_, openLine, "", "mpc." + key + " = " + (close == ']' ? "[" : "{"),
                                  "the matrix is not closed before the end of the file");
            const char c = text_[pos_];
            if (c == close) {
                endRow(pos_);
                ++pos_;
                return;
            }
            if (c == '\n') {
                endRow(pos_);
                ++line_;
                ++pos_;
            } else if (c == ';') {
                endRow(pos_);
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
                ++pos_;
            } else if (c == '%') {
                skipLine();
            } else if (text_.compare(pos_, 3, "...") == 0) {
                skipLine();
                if (pos_ < text_.size()) {
                    ++line_;
                    ++pos_;
                }
            } else if (c == '\'' || c == '"') {
                const std::size_t begin = pos_;
                ++pos_;
                while (pos_ < text_.size()) {
                    if (text_[pos_] == '\n') break;
                    if (text_[pos_] == c) {
                        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == c) {
                            pos_ += 2;  // a doubled quote stands for one
                            continue;
                        }
                        break;
                    }
                    ++pos_;
                }
                if (pos_ >= text_.size() || text_[pos_] != c)
                    throw ImportError(name_, line_, "", std::string(detail::shorten(text_.substr(begin, pos_ - begin))),
                                      "a quoted text is not closed");
                ++pos_;
                if (row.cells.empty()) row.line = line_;
                row.cells.push_back(text_.substr(begin, pos_ - begin));
            } else {
                const std::size_t begin = pos_;
                while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '\t' && text_[pos_] != ',' &&
                       text_[pos_] != ';' && text_[pos_] != '\n' && text_[pos_] != '\r' && text_[pos_] != close &&
                       text_[pos_] != '%')
                    ++pos_;
                if (row.cells.empty()) row.line = line_;
                row.cells.push_back(text_.substr(begin, pos_ - begin));
            }
        }
    }

    std::string_view text_;
    const std::string& name_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
};

class Table {
public:
    Table(const std::string& file, const char* kind, const Row& row) : file_(file), kind_(kind), row_(row) {}
    void need(std::size_t columns, const char* last) const {
        if (row_.cells.size() < columns)
            fail("too few columns: " + std::to_string(row_.cells.size()) + " given, " + std::to_string(columns) +
                 " needed (up to " + last + ")");
    }
    double real(std::size_t column, const char* name) const {  // 1-based, as MATPOWER counts
        const std::string_view t = row_.cells[column - 1];
        const auto v = detail::parseReal(t);
        if (!v) fail("column " + std::to_string(column) + " (" + name + ") is not a number: '" + detail::shorten(t) + "'");
        return *v;
    }
    std::int64_t integer(std::size_t column, const char* name) const {
        const std::string_view t = row_.cells[column - 1];
        const auto v = detail::parseInteger(t);
        if (!v) fail("column " + std::to_string(column) + " (" + name + ") is not a whole number: '" + detail::shorten(t) + "'");
        return *v;
    }
    [[noreturn]] void fail(const std::string& problem) const {
        throw ImportError(file_, row_.line, kind_, detail::shorten(row_.text), problem);
    }

private:
    const std::string& file_;
    const char* kind_;
    const Row& row_;
};

std::string fmt(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

std::string unquote(std::string_view cell) {
    if (cell.size() < 2) return std::string(cell);
    const char q = cell.front();
    std::string out;
    for (std::size_t i = 1; i + 1 < cell.size(); ++i) {
        out += cell[i];
        if (cell[i] == q && i + 2 < cell.size() && cell[i + 1] == q) ++i;
    }
    return std::string(detail::trim(out));
}

}  // namespace

const char* connectionName(MatpowerDefaults::Connection c) {
    switch (c) {
        case MatpowerDefaults::Connection::YNyn: return "YNyn";
        case MatpowerDefaults::Connection::YNd: return "YNd";
        case MatpowerDefaults::Connection::Dyn: return "Dyn";
        case MatpowerDefaults::Connection::Dd: return "Dd";
    }
    return "?";
}

study::Network readMatpowerText(std::string_view text, const std::string& name, const MatpowerDefaults& d) {
    auto values = Parser(text, name).parse();
    if (values.empty()) throw ImportError(name, 0, "", "not a MATPOWER case file: no mpc.* assignments");
    const auto need = [&](const char* key) -> const Assignment& {
        const auto it = values.find(key);
        if (it == values.end()) throw ImportError(name, 0, "", std::string("not a MATPOWER case: mpc.") + key + " is missing");
        return it->second;
    };
    if (const auto v = values.find("version"); v != values.end()) {
        const std::string version = unquote(v->second.scalar);
        if (version != "2")
            throw ImportError(name, v->second.line, "", "mpc.version = " + std::string(v->second.scalar),
                              "unsupported MATPOWER case format version '" + version + "': version 2 is read");
    }
    const Assignment& base = need("baseMVA");
    const Assignment& busTable = need("bus");
    const Assignment& genTable = need("gen");
    const Assignment& branchTable = need("branch");
    const auto mva = detail::parseReal(base.scalar);
    if (!mva || !(*mva > 0.0))
        throw ImportError(name, base.line, "", "mpc.baseMVA = " + std::string(base.scalar), "the MVA base must be a number above 0");
    if (base.matrix || !busTable.matrix || !genTable.matrix || !branchTable.matrix)
        throw ImportError(name, busTable.line, "", "", "mpc.bus, mpc.gen and mpc.branch must be matrices");

    study::Network net;
    net.mvaBase = *mva;
    net.title = name;
    std::unordered_map<std::int64_t, std::size_t> index;
    index.reserve(busTable.rows.size() * 2);
    constexpr std::size_t isolated = static_cast<std::size_t>(-1);
    std::size_t isolatedBuses = 0, leftOut = 0, outOfService = 0, zeroImpedance = 0, nonMultiple = 0;
    const Assignment* names = nullptr;
    if (const auto it = values.find("bus_name"); it != values.end()) {
        names = &it->second;
        if (names->rows.size() != busTable.rows.size())
            throw ImportError(name, names->line, "", "mpc.bus_name",
                              std::to_string(names->rows.size()) + " names for " + std::to_string(busTable.rows.size()) + " buses");
    }
    for (std::size_t k = 0; k < busTable.rows.size(); ++k) {
        const Table t(name, "bus", busTable.rows[k]);
        t.need(13, "Vmin");
        const std::int64_t n = t.integer(1, "bus_i");
        const std::int64_t type = t.integer(2, "type");
        const double pd = t.real(3, "Pd"), qd = t.real(4, "Qd"), gs = t.real(5, "Gs"), bs = t.real(6, "Bs");
        const double kv = t.real(10, "baseKV");
        if (n <= 0) t.fail("bus number " + std::to_string(n) + " must be positive");
        if (type < 1 || type > 4) t.fail("column 2 (type) must be 1 to 4, not " + std::to_string(type));
        if (kv < 0.0) t.fail("column 10 (baseKV) is negative");
        if (!index.emplace(n, type == 4 ? isolated : net.buses.size()).second)
            t.fail("bus " + std::to_string(n) + " is defined twice");
        if (type == 4) {
            ++isolatedBuses;
            continue;
        }
        const std::size_t at = net.buses.size();
        net.buses.push_back(study::Bus{n, names ? unquote(names->rows[k].cells.empty() ? "" : names->rows[k].cells[0]) : "", kv});
        if (pd != 0.0 || qd != 0.0) net.loads.push_back(study::Load{std::to_string(n), at, Complex(pd, qd) / *mva});
        if (gs != 0.0 || bs != 0.0) net.shunts.push_back(study::Shunt{std::to_string(n), at, Complex(gs, bs) / *mva});
    }
    const auto busOf = [&](const Table& t, std::size_t column, const char* what, bool& left) {
        const std::int64_t n = t.integer(column, what);
        const auto it = index.find(n);
        if (it == index.end()) t.fail("bus " + std::to_string(n) + " (" + what + ") is not defined in mpc.bus");
        if (it->second == isolated) left = true;
        return it->second;
    };
    for (std::size_t k = 0; k < genTable.rows.size(); ++k) {
        const Table t(name, "generator", genTable.rows[k]);
        t.need(8, "status");
        bool left = false;
        const std::size_t bus = busOf(t, 1, "bus", left);
        double mbase = t.real(7, "mBase");
        const double status = t.real(8, "status");
        if (left) {
            ++leftOut;
            continue;
        }
        if (!(status > 0.0)) {
            ++outOfService;
            continue;
        }
        if (!(mbase > 0.0)) mbase = *mva;
        const double x = d.generatorReactance * (d.generatorBase == MatpowerDefaults::Base::Machine ? *mva / mbase : 1.0);
        study::Source s;
        s.id = std::to_string(net.buses[bus].number) + " (row " + std::to_string(k + 1) + ")";
        s.bus = bus;
        s.z1 = Complex(d.generatorXOverR > 0.0 ? x / d.generatorXOverR : 0.0, x);
        s.z2 = s.z1;
        if (d.generatorGrounded) s.z0 = s.z1 * d.generatorZ0OverZ1;
        net.sources.push_back(std::move(s));
    }
    std::size_t transformers = 0;
    for (std::size_t k = 0; k < branchTable.rows.size(); ++k) {
        const Table t(name, "branch", branchTable.rows[k]);
        t.need(11, "status");
        bool left = false;
        const std::size_t from = busOf(t, 1, "fbus", left);
        const std::size_t to = busOf(t, 2, "tbus", left);
        const double r = t.real(3, "r"), x = t.real(4, "x"), b = t.real(5, "b");
        const double ratio = t.real(9, "ratio"), angle = t.real(10, "angle"), status = t.real(11, "status");
        if (left) {
            ++leftOut;
            continue;
        }
        if (!(status > 0.0)) {
            ++outOfService;
            continue;
        }
        if (from == to) t.fail("the branch runs from a bus to itself");
        Complex z(r, x);
        if (z == Complex(0.0, 0.0)) {
            z = Complex(0.0, 1e-4);
            ++zeroImpedance;
        }
        const std::string id = std::to_string(net.buses[from].number) + "-" + std::to_string(net.buses[to].number) +
                               " (row " + std::to_string(k + 1) + ")";
        const double kvFrom = net.buses[from].baseKv, kvTo = net.buses[to].baseKv;
        const bool transformer = ratio != 0.0 || angle != 0.0 || (kvFrom > 0.0 && kvTo > 0.0 && kvFrom != kvTo);
        if (!transformer) {
            net.lines.push_back(study::Line{id, from, to, z, z * d.lineZ0OverZ1, b});
            continue;
        }
        ++transformers;
        study::Transformer tr;
        tr.id = id;
        tr.from = from;
        tr.to = to;
        tr.z1 = z;
        // MATPOWER's shift delays the to bus: it lags the from bus by that angle.
        bool regulating = false;
        tr.shiftSteps = detail::windingShiftSteps(angle, regulating);
        if (regulating) ++nonMultiple;
        const Complex z0 = z * d.transformerZ0OverZ1;
        switch (d.transformerConnection) {
            case MatpowerDefaults::Connection::YNyn: tr.z0Series = z0; break;
            case MatpowerDefaults::Connection::YNd: tr.z0GroundFrom = z0; break;
            case MatpowerDefaults::Connection::Dyn: tr.z0GroundTo = z0; break;
            case MatpowerDefaults::Connection::Dd: break;
        }
        tr.connection = std::string(connectionName(d.transformerConnection)) + " (default)";
        net.transformers.push_back(std::move(tr));
    }
    if (net.buses.empty()) throw ImportError(name, busTable.line, "", "", "the case has no buses in service");

    auto& n = net.notes;
    n.push_back("MATPOWER cases carry no source impedances and no zero-sequence data; these defaults were used:");
    if (!net.sources.empty()) {
        n.push_back("  generators: X''d = " + fmt(d.generatorReactance) + " per unit on the " +
                    (d.generatorBase == MatpowerDefaults::Base::Machine ? "machine base (mBase; the system base where it is 0)"
                                                                        : "system base") +
                    ", X/R = " + fmt(d.generatorXOverR) + ", negative sequence equal to positive, " +
                    (d.generatorGrounded ? "Z0 = " + fmt(d.generatorZ0OverZ1) + " x Z1, solidly grounded"
                                         : std::string("neutral not grounded (no zero-sequence path)")));
    }
    if (!net.lines.empty()) n.push_back("  lines: Z0 = " + fmt(d.lineZ0OverZ1) + " x Z1; charging read, not used");
    if (transformers > 0)
        n.push_back("  transformers (" + std::to_string(transformers) + ", branches with a ratio, a shift or different end voltages): " +
                    connectionName(d.transformerConnection) + ", Z0 = " + fmt(d.transformerZ0OverZ1) +
                    " x Z1, taps at unity, shifts of 30-degree multiples kept, others set to 0");
    const auto add = [&](std::size_t count, const std::string& what) {
        if (count > 0) n.push_back(std::to_string(count) + " " + what);
    };
    add(isolatedBuses, "isolated buses (type 4) left out.");
    add(leftOut, "generators and branches at isolated buses left out.");
    add(outOfService, "generators and branches out of service left out.");
    add(zeroImpedance, "zero-impedance branches given the threshold impedance j0.0001 per unit.");
    add(nonMultiple, "transformer shifts that are not multiples of 30 degrees (regulating phase shifters) were set to 0, like the taps.");
    return net;
}

study::Network readMatpower(const std::string& path, const MatpowerDefaults& defaults) {
    const std::string text = detail::readWholeFile(path);
    return readMatpowerText(text, path, defaults);
}

}  // namespace voltaris::import
