#include "platform/tune.h"

#include <gtest/gtest.h>

#include "platform/console.h"

TEST(Tune, DurationsFollowTempoAndLength) {
    struct Case {
        const char* macro;
        std::size_t notes;
        double seconds;
    } cases[] = {
        {"L16O3EC", 2, 0.25},          // two sixteenths at 120 quarter notes a minute
        {"C", 1, 0.5},                 // a quarter note by default
        {"T60L4CDE", 3, 3.0},
        {"T150O3MSL8CMNE4", 2, 0.2 + 0.4},
        {"C8.", 1, 0.375},             // a dot adds half
        {"P2", 1, 1.0},
        {"", 0, 0.0},
    };
    for (const auto& c : cases) {
        Tune t = parseTune(c.macro);
        EXPECT_EQ(t.notes.size(), c.notes) << c.macro;
        EXPECT_NEAR(t.totalSeconds, c.seconds, 1e-9) << c.macro;
    }
}

TEST(Tune, PitchOctavesSharpsAndArticulation) {
    Tune t = parseTune("O3C O3C# O3D- <C MS A MN A");
    ASSERT_EQ(t.notes.size(), 6u);
    EXPECT_NEAR(t.notes[0].frequency, 261.63, 0.01);  // octave 3 starts at middle C
    EXPECT_NEAR(t.notes[1].frequency, t.notes[2].frequency, 1e-9);
    EXPECT_NEAR(t.notes[3].frequency, 130.81, 0.01);
    EXPECT_NEAR(t.notes[4].seconds, 0.5 * 0.75, 1e-9);   // staccato
    EXPECT_NEAR(t.notes[5].seconds, 0.5 * 0.875, 1e-9);  // normal
}

TEST(CommandLine, CapitalsWithLeadingBlanksRemoved) {
    const char* argv[] = {"voltaris", "  ega", "noco"};
    EXPECT_EQ(commandLineFromArgs(3, argv), "EGA NOCO");
    const char* none[] = {"voltaris"};
    EXPECT_EQ(commandLineFromArgs(1, none), "");
}
