// voltaris --help and --version print their text on standard output and end at once, with
// the terminal's settings untouched and no screen drawn: on a pseudo terminal as a user
// types them, and with standard output to a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "program/process.h"

namespace {

using program_test::Launch;
using program_test::Stream;

TEST(HelpTest, HelpAndVersionPrintAndLeaveTheTerminalAlone) {
    struct Case {
        const char* argument;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"--help", {"1.21", "voltaris [CGA|HERC|EGA|VGA] [CO|NOCO]", "Alt+1", "Ctrl-F then the digit", "examples/",
                    "scripts/run", "sweep"}},
        {"--version", {"voltaris 1.21"}},
    };
    const std::string scratch = std::string(VOLTARIS_TEST_OUTPUT) + "/program-help-" + std::to_string(::getpid());
    for (const Case& c : cases) {
        Launch onTerminal;
        onTerminal.argv = {VOLTARIS_EXECUTABLE, c.argument};
        onTerminal.in = onTerminal.out = onTerminal.err = Stream::PseudoTerminal;
        onTerminal.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
        onTerminal.timeoutSeconds = 10;
        const auto typed = program_test::run(onTerminal, scratch);
        EXPECT_FALSE(typed.timedOut) << c.argument;
        EXPECT_EQ(typed.exitStatus, 0) << c.argument;
        EXPECT_TRUE(typed.terminalUnchanged) << c.argument;
        EXPECT_EQ(typed.terminal.find('\x1b'), std::string::npos) << c.argument << ": drew on the terminal";

        Launch toFile = onTerminal;
        toFile.in = Stream::DevNull;
        toFile.out = toFile.err = Stream::File;
        const auto filed = program_test::run(toFile, scratch);
        EXPECT_EQ(filed.exitStatus, 0) << c.argument;
        EXPECT_EQ(filed.err, "") << c.argument;
        for (const std::string& text : c.says) {
            EXPECT_NE(filed.out.find(text), std::string::npos) << c.argument << " does not say " << text;
            EXPECT_NE(typed.terminal.find(text), std::string::npos) << c.argument << " does not say " << text;
        }
    }
}

}  // namespace
