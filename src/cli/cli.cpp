#include "cli/cli.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cstdio>
#include <string>

#include "cli/definition_input.h"
#include "cli/exit_status.h"
#include "cli/report_command.h"
#include "cli/schematic_command.h"

namespace voltaris::cli {

namespace {

constexpr std::string_view kVersion = "1.21";
constexpr std::array<std::string_view, 2> kSubcommands{"report", "schematic"};

std::string lowercase(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct ReportOptions {
    std::string file, fault, units = "pu", output;
    int bus = 0;
};

void addReport(CLI::App& app, ReportOptions& o) {
    CLI::App* sub = app.add_subcommand(
        "report", "The printed report of one fault on a definition file, as the print menu writes it to a file");
    sub->add_option("FILE", o.file, "System definition file")->required();
    sub->add_option("--bus", o.bus, "Faulted bus number")->required();
    sub->add_option("--fault", o.fault, "Fault type: 3ph, ll, llg or slg")
        ->required()
        ->transform(CLI::IsMember({"3ph", "ll", "llg", "slg"}, CLI::ignore_case));
    sub->add_option("--units", o.units, "Result units: pu (per unit) or kv (kV and kA)")->capture_default_str()
        ->transform(CLI::IsMember({"pu", "kv"}, CLI::ignore_case));
    sub->add_option("-o,--output", o.output, "Write to this file instead of standard output");
}

int runReport(const ReportOptions& o) {
    const SystemDefinition system = readDefinitionFile(o.file);
    const std::string text = faultReport(system, o.bus, faultTypeFromCode(o.fault),
                                         lowercase(o.units) == "kv" ? ReportUnits::KvKa : ReportUnits::PerUnit);
    writeOutput(o.output, text);
    return exitStatus::success;
}

struct SchematicOptions {
    std::string file, output, display = "ega";
};

void addSchematic(CLI::App& app, SchematicOptions& o) {
    CLI::App* sub = app.add_subcommand("schematic", "The one-line schematic of a definition file as a PNG or SVG");
    sub->add_option("FILE", o.file, "System definition file")->required();
    sub->add_option("-o,--output", o.output, "Picture to write: NAME.png or NAME.svg")->required();
    sub->add_option("--display", o.display, "Display kind whose screen is drawn: ega, cga or herc")->capture_default_str()
        ->transform(CLI::IsMember({"ega", "vga", "cga", "herc"}, CLI::ignore_case));
}

int runSchematic(const SchematicOptions& o) {
    const std::string name = lowercase(o.output);
    const bool svg = endsWith(name, ".svg");
    if (!svg && !endsWith(name, ".png"))
        throw CliError(exitStatus::usage, "--output: the picture's name must end in .png or .svg: " + o.output);
    const SystemDefinition system = readDefinitionFile(o.file);
    const SchematicPicture picture = drawSchematicPicture(system, displayKindFromWord(o.display));
    writeOutput(o.output, svg ? schematicSvg(picture) : schematicPng(picture.screen));
    return exitStatus::success;
}

}  // namespace

bool isCommandLineRequest(std::string_view word) {
    for (std::string_view name : kSubcommands)
        if (word == name) return true;
    return word == "--help" || word == "-h" || word == "--version";
}

int runCommandLine(int argc, const char* const* argv) {
    CLI::App app{"VOLTARIS: AC short-circuit analysis of three-phase power systems.\n"
                 "Without a subcommand the interactive program starts; its words (CGA, EGA, VGA, HERC,\n"
                 "CO, NOCO) choose the display.",
                 "voltaris"};
    app.set_version_flag("--version", "voltaris " + std::string(kVersion));
    app.require_subcommand(1);
    app.fallthrough(false);
    ReportOptions report;
    SchematicOptions schematic;
    addReport(app, report);
    addSchematic(app, schematic);
    app.footer("Exit status: 0 success, 1 the network cannot be analysed, 2 a file cannot be read or written,\n"
               "64 a bad option or value.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::string where = "voltaris";
        for (const CLI::App* sub : app.get_subcommands()) where += " " + sub->get_name();
        std::fprintf(stderr, "%s: %s\n", where.c_str(), e.what());
        return exitStatus::usage;
    }
    const CLI::App* chosen = app.get_subcommands().front();
    try {
        if (chosen->get_name() == "report") return runReport(report);
        return runSchematic(schematic);
    } catch (const CliError& e) {
        std::fprintf(stderr, "voltaris %s: %s\n", chosen->get_name().c_str(), e.what());
        return e.status;
    }
}

}  // namespace voltaris::cli
