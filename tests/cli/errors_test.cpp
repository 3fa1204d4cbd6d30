// Every subcommand's errors: one line on standard error naming the problem, and the
// documented exit status (0 success, 1 cannot analyse, 2 cannot read, 64 bad option).
#include <gtest/gtest.h>

#include "cli_fixture.h"

using namespace clitest;

namespace {

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the scratch folder
    int status;
    const char* message;            // a part of the one line on standard error
};

TEST(CommandLineErrors, OneLineOnStandardErrorAndTheDocumentedStatus) {
    ScratchFolder scratch("errors");
    std::ofstream(scratch.file("damaged.sys"), std::ios::binary)
        << "\"VOLTARIS System Configuration Data File\"\r\n3,1,\r\n";
    std::ofstream(scratch.file("other.txt"), std::ios::binary) << "hello\n";
    std::filesystem::create_directories(scratch.path / "folder.sys");
    const std::string two = sourcePath("examples/TWOGEN.SYS");
    const std::vector<ErrorCase> cases{
        {"report: missing file", {"report", "@/none.sys", "--bus", "1", "--fault", "3ph"}, 2, "none.sys: No such file"},
        {"report: unreadable file", {"report", "@/folder.sys", "--bus", "1", "--fault", "3ph"}, 2, "folder.sys: Is a directory"},
        {"report: not a definition file", {"report", "@/other.txt", "--bus", "1", "--fault", "3ph"}, 2, "not a system definition file"},
        {"report: damaged file", {"report", "@/damaged.sys", "--bus", "1", "--fault", "3ph"}, 2, "damaged system definition file"},
        {"report: unknown option", {"report", two, "--bus", "1", "--fault", "3ph", "--colour"}, 64, "--colour"},
        {"report: bus not in the system", {"report", two, "--bus", "4", "--fault", "3ph"}, 64, "bus 4 is not in the system"},
        {"report: bad fault type", {"report", two, "--bus", "1", "--fault", "4ph"}, 64, "4ph"},
        {"report: no bus", {"report", two, "--fault", "3ph"}, 64, "--bus"},
        {"report: bus not a number", {"report", two, "--bus", "one", "--fault", "3ph"}, 64, "one"},
        {"report: output cannot be written", {"report", two, "--bus", "1", "--fault", "3ph", "-o", "@/no/such/dir/r.txt"}, 2, "r.txt"},
        {"schematic: missing file", {"schematic", "@/none.sys", "-o", "@/p.png"}, 2, "none.sys: No such file"},
        {"schematic: unknown option", {"schematic", two, "-o", "@/p.png", "--size", "2"}, 64, "--size"},
        {"schematic: picture kind", {"schematic", two, "-o", "@/p.gif"}, 64, "must end in .png or .svg"},
        {"schematic: display kind", {"schematic", two, "-o", "@/p.png", "--display", "vga2"}, 64, "vga2"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (std::string a : c.args) {
            if (a.rfind("@", 0) == 0) a = scratch.path.string() + a.substr(1);
            args.push_back(a);
        }
        const RunResult run = runVoltaris(args, scratch);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("voltaris ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(CommandLineErrors, HelpAndVersionGoToStandardOutput) {
    ScratchFolder scratch("help");
    RunResult run = runVoltaris({"--version"}, scratch);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "voltaris 1.21\n");
    run = runVoltaris({"--help"}, scratch);
    EXPECT_EQ(run.status, 0);
    for (const char* word : {"report", "schematic", "Exit status"}) EXPECT_NE(run.out.find(word), std::string::npos) << word;
    run = runVoltaris({"report", "--help"}, scratch);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("--fault"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

}  // namespace
