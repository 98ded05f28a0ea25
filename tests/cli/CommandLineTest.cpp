/*
 * Checks ParseCommandLine in process, where each result holds either a Command or an error text.
 * Then runs the built program, MOVRA_BINARY, as a child process to check exit status and output
 * streams. Options may come as "--name value" or "--name=value". Each command accepts only its own
 * options, and wrong lines name a reason.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "support/Process.h"
#include "tests/support/ScratchDir.h"

namespace movra::cli {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLineTest, ReadsEveryCommandAndItsOptions) {
    {
        // "--pick 3,1,3" gives the indices {1, 3}, sorted and with the repeat removed.
        // "--dump=raw.bin" shows the joined form of an option.
        const ParseResult r = ParseCommandLine(
            {"read", "--port", "/dev/ttyUSB0", "--pick", "3,1,3", "--no-geocode", "--trace",
             "--dump=raw.bin", "--dat", "a.dat", "--list-csv", "l.csv", "--path-csv", "p.csv",
             "--gpx", "g.gpx", "--selected-only", "--json"});
        ASSERT_TRUE(r.command) << r.error;
        const Command& c = *r.command;
        EXPECT_EQ(c.kind, CommandKind::Read);
        EXPECT_EQ(c.port, "/dev/ttyUSB0");
        EXPECT_EQ(c.pick.mode, PickSpec::Mode::Indices);
        EXPECT_EQ(c.pick.indices, (std::vector<int>{1, 3}));
        EXPECT_TRUE(c.noGeocode);
        EXPECT_TRUE(c.trace);
        EXPECT_EQ(c.dump, "raw.bin");
        EXPECT_EQ(c.outputs.dat, "a.dat");
        EXPECT_EQ(c.outputs.listCsv, "l.csv");
        EXPECT_EQ(c.outputs.pathCsv, "p.csv");
        EXPECT_EQ(c.outputs.gpx, "g.gpx");
        EXPECT_TRUE(c.outputs.selectedOnly);
        EXPECT_TRUE(c.outputs.json);
    }
    {
        // An option placed before the command is still read, and a port that is not given stays
        // empty.
        const ParseResult r = ParseCommandLine({"--trace", "erase", "--yes"});
        ASSERT_TRUE(r.command) << r.error;
        EXPECT_EQ(r.command->kind, CommandKind::Erase);
        EXPECT_TRUE(r.command->yes);
        EXPECT_TRUE(r.command->trace);
        EXPECT_TRUE(r.command->port.empty());
    }
    {
        // Setting any one output, here the vehicle log, makes outputs.Any() true.
        const ParseResult r = ParseCommandLine(
            {"decode", "mem.bin", "--model", "ZI-770", "--json", "--vehicle-log", "log.xlsx"});
        ASSERT_TRUE(r.command) << r.error;
        EXPECT_EQ(r.command->image, "mem.bin");
        EXPECT_EQ(r.command->model, "ZI-770");
        EXPECT_EQ(r.command->outputs.vehicleLog, "log.xlsx");
        EXPECT_TRUE(r.command->outputs.Any());
    }
    {
        // Inputs may sit on either side of options. "out.gpx" is taken as the value of --gpx, not
        // as a third input.
        const ParseResult r = ParseCommandLine({"convert", "a.dat", "--gpx", "out.gpx", "b.gpx"});
        ASSERT_TRUE(r.command) << r.error;
        EXPECT_EQ(r.command->inputs, (Args{"a.dat", "b.gpx"}));
        EXPECT_EQ(r.command->outputs.gpx, "out.gpx");
    }
    {
        // The emulator reads its own options, --gpx FILE included.
        const ParseResult r = ParseCommandLine({"emulate", "--model", "RA260", "--gpx", "t.gpx"});
        ASSERT_TRUE(r.command) << r.error;
        EXPECT_EQ(r.command->kind, CommandKind::Emulate);
        EXPECT_EQ(r.command->emulatorArguments, (Args{"--model", "RA260", "--gpx", "t.gpx"}));
    }
    {
        // "all" switches the pick mode instead of being read as an index list.
        const ParseResult r = ParseCommandLine({"read", "--pick", "all"});
        ASSERT_TRUE(r.command) << r.error;
        EXPECT_EQ(r.command->pick.mode, PickSpec::Mode::All);
    }
}

// Each reason is searched for as a substring of the error, so an entry such as "--pick wants"
// matches however the message goes on.
TEST(CommandLineTest, RefusesWrongCommandLinesWithAReason) {
    const struct {
        Args args;
        const char* reason;
    } cases[] = {
        {{}, "no command"},
        {{"fetch"}, "unknown command fetch"},
        {{"--verbose"}, "unknown option --verbose"},
        {{"read", "--colour"}, "unknown option --colour"},
        {{"read", "--port"}, "--port needs a value"},
        {{"read", "--port="}, "--port needs a value"},
        {{"read", "--json=yes"}, "--json takes no value"},
        {{"read", "extra"}, "unexpected argument extra"},
        {{"read", "--yes"}, "--yes does not go with read"},
        {{"erase", "--dat", "x.dat"}, "--dat does not go with erase"},
        {{"erase", "--vehicle-log", "x.xlsx"}, "--vehicle-log does not go with erase"},
        {{"convert", "a.dat", "--vehicle-log"}, "--vehicle-log needs a value"},
        {{"ports", "--json"}, "--json does not go with ports"},
        {{"read", "--pick", ""}, "--pick needs a value"},
        {{"read", "--pick", "1,,2"}, "--pick wants"},
        {{"read", "--pick", "-1"}, "--pick wants"},
        {{"read", "--pick", "1,x"}, "--pick wants"},
        {{"read", "--pick", "99999999999"}, "--pick wants"},
        {{"decode"}, "decode needs the IMAGE"},
        {{"decode", "a", "b"}, "decode takes one IMAGE"},
        {{"decode", "a", "--model", "RA260"}, "--model must be DIV3000 or ZI-770"},
        // A model name the program does not know is not decoded as another's.
        {{"decode", "a", "--model", "ZI770"}, "--model must be DIV3000 or ZI-770, not \"ZI770\""},
        {{"convert", "--json"}, "convert needs at least one INPUT"},
        {{"read", "--dump", "a", "--model", "DIV3000"}, "--model does not go with read"},
    };
    for (const auto& c : cases) {
        const ParseResult r = ParseCommandLine(c.args);
        // The arguments are joined only to label a failing case.
        std::string line;
        for (const std::string& a : c.args) {
            line += a + " ";
        }
        EXPECT_FALSE(r.command.has_value()) << line;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << line << "-> " << r.error;
    }
}

// The exit status of a wrong command line is 2, with the reason and the usage
// on stderr, before any port or file is touched.
TEST(CommandLineTest, TheProgramExitsWithTwoOnWrongCommandLines) {
    // Both config locations point at the scratch folder for every run.
    testing::ScratchDir dir;
    // Not all of these fail in ParseCommandLine. The decode case needs its image to exist so it
    // fails on the missing --model after reading, and the emulate cases go to the emulator's own
    // argument reading, yet all must still exit with 2.
    const std::vector<Args> wrong = {
        {},
        {"reed"},
        {"read", "--pick", "a"},
        {"erase", "--json"},
        {"decode", dir / "missing.bin"},  // a raw image needs --model (checked after reading)
        {"convert", dir / "notes.txt", "--json"},
        {"emulate"},
        {"emulate", "--model", "GT-31"},
        {"emulate", "--model", "RA260", "--demo", "--gpx", "t.gpx"},
    };
    // Written after the list is built; the file only has to exist before the runs start. Its 100
    // bytes of 0xFF are a raw image with no model.
    testing::WriteFile(dir / "missing.bin", std::string(100, '\xFF'));
    for (const Args& args : wrong) {
        // The program path goes first, as argv[0].
        Args argv = {MOVRA_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        testing::ProcessOptions options;
        options.set["MOVRA_CONFIG_DIR"] = dir.path();
        options.set["XDG_CONFIG_HOME"] = dir.path();
        options.timeoutMs = 20000;
        const testing::ProcessResult result = testing::RunProcess(argv, options);
        std::string line;
        for (const std::string& a : args) {
            line += a + " ";
        }
        EXPECT_EQ(result.exitCode, 2) << line << "\n" << result.err;
        EXPECT_NE(result.err.find("usage"), std::string::npos) << line << "\n" << result.err;
        // Stdout must stay empty: the reason and the usage go to stderr only.
        EXPECT_EQ(result.out, "") << line;
    }
}

// Unlike a wrong line, --help prints the usage to stdout and exits with 0.
TEST(CommandLineTest, HelpGoesToStdoutWithStatusZero) {
    const testing::ProcessResult result = testing::RunProcess({MOVRA_BINARY, "--help"}, {});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("movra read"), std::string::npos);
    EXPECT_NE(result.out.find("--list-csv FILE"), std::string::npos);
}

// MOVRA_VERSION is joined to the literal at compile time, and the whole output must match exactly,
// final newline included.
TEST(CommandLineTest, VersionNamesTheProgramsVersion) {
    const testing::ProcessResult result = testing::RunProcess({MOVRA_BINARY, "--version"}, {});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "movra (MovraViewer) " MOVRA_VERSION "\n");
}

}  // namespace
}  // namespace movra::cli
