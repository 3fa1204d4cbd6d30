// voltaris started with standard input, output or error closed ends exactly as it does with
// /dev/null in their place, rather than waiting for ever on a descriptor that took fd 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "program/process.h"

namespace {

using program_test::Launch;
using program_test::Stream;

Launch voltaris(Stream in, Stream out, Stream err) {
    Launch launch;
    launch.argv = {VOLTARIS_EXECUTABLE};
    launch.in = in;
    launch.out = out;
    launch.err = err;
    return launch;
}

std::string scratch(const std::string& name) {
    return std::string(VOLTARIS_TEST_OUTPUT) + "/program-" + name + "-" + std::to_string(::getpid());
}

TEST(StandardStreamsTest, ClosedDescriptorsActAsDevNull) {
    struct Case {
        const char* name;
        Stream in, out, err;
    };
    // Without a terminal the program shows its notice and ends when input ends.
    const Case cases[] = {
        {"in", Stream::Closed, Stream::File, Stream::File},
        {"out", Stream::DevNull, Stream::Closed, Stream::File},
        {"err", Stream::DevNull, Stream::File, Stream::Closed},
        {"in-err", Stream::Closed, Stream::File, Stream::Closed},
        {"all", Stream::Closed, Stream::Closed, Stream::Closed},
    };
    for (const Case& c : cases) {
        auto withDevNull = [](Stream s) { return s == Stream::Closed ? Stream::DevNull : s; };
        const Launch closed = voltaris(c.in, c.out, c.err);
        const Launch devNull = voltaris(withDevNull(c.in), withDevNull(c.out), withDevNull(c.err));
        const auto expected = program_test::run(devNull, scratch(std::string(c.name) + "-null"));
        const auto got = program_test::run(closed, scratch(c.name));
        ASSERT_FALSE(expected.timedOut) << c.name;
        EXPECT_FALSE(got.timedOut) << c.name << ": still running with a descriptor closed";
        EXPECT_EQ(got.exitStatus, expected.exitStatus) << c.name;
        EXPECT_EQ(got.out, expected.out) << c.name;
        EXPECT_EQ(got.err, expected.err) << c.name;
    }
}

TEST(StandardStreamsTest, ClosedInputOnATerminalEndsAsWithDevNull) {
    Launch closed = voltaris(Stream::Closed, Stream::PseudoTerminal, Stream::File);
    closed.env = {"TERM=xterm", "TMUX=test", "LC_ALL=C.UTF-8"};
    Launch devNull = closed;
    devNull.in = Stream::DevNull;
    const auto expected = program_test::run(devNull, scratch("tty-null"));
    const auto got = program_test::run(closed, scratch("tty"));
    ASSERT_FALSE(expected.timedOut);
    EXPECT_NE(expected.exitStatus, -1);
    EXPECT_FALSE(got.timedOut) << "still running with standard input closed";
    EXPECT_EQ(got.exitStatus, expected.exitStatus);
    EXPECT_TRUE(got.terminalUnchanged);
}

}  // namespace
