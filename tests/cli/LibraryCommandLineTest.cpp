/*
 * Checks how `movra library` command lines are parsed. ParseCommandLine only routes them: it keeps
 * everything after "library" as libraryArguments. ParseLibraryCommandLine turns those words into a
 * LibraryCommand or an error. ParseKilometres reads typed distances into tenths of a kilometre.
 * Each parse gives an optional command with an error string, and these tests require a failed
 * parse to leave the command empty and to quote the bad argument in the error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/LibraryCommand.h"

namespace movra::cli {
namespace {

using Args = std::vector<std::string>;

TEST(LibraryCommandLineTest, ReadsEveryLibraryCommand) {
    {
        // The outer parser does not read library options itself. It passes the action, the option,
        // its value and the source through unchanged, in the order typed.
        const ParseResult outer =
            ParseCommandLine({"library", "import", "--model", "ZI-770", "a.bin"});
        ASSERT_TRUE(outer.command) << outer.error;
        EXPECT_EQ(outer.command->kind, CommandKind::Library);
        EXPECT_EQ(outer.command->libraryArguments, (Args{"import", "--model", "ZI-770", "a.bin"}));
    }
    {
        // Options may come before the sources. Every positional word after the action is kept in
        // order as a source, whether it names a file or something else.
        const LibraryParse r = ParseLibraryCommandLine(
            {"import", "--vehicle", "12가3456", "--no-geocode", "a.dat", "b.gpx", "stick"});
        ASSERT_TRUE(r.command) << r.error;
        EXPECT_EQ(r.command->action, LibraryAction::Import);
        EXPECT_EQ(r.command->vehicle, "12가3456");
        EXPECT_TRUE(r.command->noGeocode);
        EXPECT_EQ(r.command->sources, (Args{"a.dat", "b.gpx", "stick"}));
    }
    {
        // Both "--to value" and "--to=value" are accepted. Dates become CalendarDate year, month
        // and day fields.
        const LibraryParse r =
            ParseLibraryCommandLine({"trips", "--from", "2024-01-01", "--to=2024-12-31", "--json"});
        ASSERT_TRUE(r.command) << r.error;
        EXPECT_EQ(r.command->from, (CalendarDate{2024, 1, 1}));
        EXPECT_EQ(r.command->to, (CalendarDate{2024, 12, 31}));
        EXPECT_TRUE(r.command->json);
    }
    {
        // An empty usage clears it.
        const LibraryParse r =
            ParseLibraryCommandLine({"label", "12", "--usage", "", "--purpose", "거래처 방문"});
        ASSERT_TRUE(r.command) << r.error;
        // A single ID still becomes a one-element list of 64-bit trip numbers.
        EXPECT_EQ(r.command->trips, (std::vector<std::int64_t>{12}));
        EXPECT_EQ(r.command->usage, "");
        EXPECT_EQ(r.command->purpose, "거래처 방문");
    }
    {
        const LibraryParse r = ParseLibraryCommandLine({"odometer", "2024-05-31", "12345.6"});
        ASSERT_TRUE(r.command) << r.error;
        EXPECT_EQ(r.command->day, (CalendarDate{2024, 5, 31}));
        // KM is stored in tenths: "12345.6" becomes 123456, so no floating-point value reaches the
        // library.
        EXPECT_EQ(r.command->tenths, 123456);
    }
    {
        const LibraryParse r =
            ParseLibraryCommandLine({"vehicle-log", "--business-year", "2024", "log.xlsx"});
        ASSERT_TRUE(r.command) << r.error;
        // --business-year sets both the period kind and the year. The output file is the last
        // positional word.
        EXPECT_EQ(r.command->period, LogPeriodKind::BusinessYear);
        EXPECT_EQ(r.command->year, 2024);
        EXPECT_EQ(r.command->output, "log.xlsx");
    }
    {
        const LibraryParse r = ParseLibraryCommandLine({"vehicle-log", "--month", "2024-02", "f"});
        ASSERT_TRUE(r.command) << r.error;
        EXPECT_EQ(r.command->period, LogPeriodKind::Month);
        // "--month 2024-02" keeps only the month number 2 in the month field and sets the kind to
        // Month.
        EXPECT_EQ(r.command->month, 2);
    }
    {
        const LibraryParse r = ParseLibraryCommandLine(
            {"vehicle", "34나7890", "--model", "스타렉스", "--odometer-start", "100"});
        ASSERT_TRUE(r.command) << r.error;
        EXPECT_EQ(r.command->vehicle, "34나7890");
        EXPECT_EQ(r.command->vehicleModel, "스타렉스");
        // --odometer-start goes through the same tenths reading, so "100" becomes 1000.
        EXPECT_EQ(r.command->odometerStart, 1000);
    }
    // delete accepts several IDs. "--yes" is taken as an option and does not end up among them.
    EXPECT_EQ(ParseLibraryCommandLine({"delete", "3", "4", "--yes"}).command->trips,
              (std::vector<std::int64_t>{3, 4}));
    // "--help" on its own is a valid action (Help), not an error.
    EXPECT_EQ(ParseLibraryCommandLine({"--help"}).command->action, LibraryAction::Help);
    // --library goes with the commands that read tracks.
    const ParseResult read = ParseCommandLine({"read", "--library", "--vehicle", "34나7890"});
    ASSERT_TRUE(read.command) << read.error;
    // With --library, the outer parser accepts --vehicle for read and keeps its value on the outer
    // command.
    EXPECT_TRUE(read.command->library);
    EXPECT_EQ(read.command->vehicle, "34나7890");
}

TEST(LibraryCommandLineTest, EveryBadArgumentIsNamed) {
    const struct {
        Args args;
        const char* named;
    } cases[] = {
        {{}, "no library command"},
        {{"tidy"}, "unknown library command tidy"},
        {{"import"}, "needs at least one SOURCE"},
        {{"odometer", "2024-13-01", "5"}, "DATE \"2024-13-01\" is not a date"},
        {{"odometer", "2024-02-30", "5"}, "DATE \"2024-02-30\""},
        {{"odometer", "2024-05-01", "12a"}, "KM \"12a\" is not a distance"},
        {{"odometer", "2024-05-01", "-5"}, "KM \"-5\""},
        {{"odometer", "2024-05-01", "1.25"}, "KM \"1.25\""},
        {{"odometer", "2024-05-01"}, "a DATE and a KM"},
        {{"trips", "--from", "2024/01/01"}, "--from \"2024/01/01\" is not a date"},
        {{"trips", "--to", "yesterday"}, "--to \"yesterday\""},
        {{"trips", "--from", "2024-02-01", "--to", "2024-01-01"}, "--to 2024-01-01 is before"},
        {{"label", "abc", "--usage", "출퇴근용"}, "ID \"abc\" is not a trip number"},
        {{"label", "0", "--usage", "출퇴근용"}, "ID \"0\""},
        {{"label", "3", "--usage", "기타"}, "--usage must be"},
        {{"label", "3"}, "needs --usage or --purpose"},
        {{"delete", "3", "x"}, "ID \"x\""},
        {{"vehicle-log", "--year", "24", "f.xlsx"}, "--year \"24\" is not a year"},
        {{"vehicle-log", "--business-year", "2024x", "f.xlsx"}, "--business-year \"2024x\""},
        {{"vehicle-log", "--month", "2024-13", "f.xlsx"}, "--month \"2024-13\" is not a month"},
        {{"vehicle-log", "--from", "2024-01-01", "f.xlsx"}, "both --from and --to"},
        {{"vehicle-log", "--year", "2024", "--month", "2024-01", "f.xlsx"}, "one period"},
        {{"vehicle-log", "--year", "2024"}, "one FILE.xlsx"},
        {{"vehicle", "--odometer-start", "lots"}, "--odometer-start \"lots\""},
        {{"check", "--json"}, "--json does not go with library check"},
        {{"trips", "--vehicle"}, "--vehicle needs a value"},
        {{"trips", "--bogus"}, "unknown option --bogus"},
        {{"check", "extra"}, "unexpected argument extra"},
    };
    // Every case must fail without a command. Its error must contain the named fragment, so a
    // reworded message fails the test just as a wrong rejection does.
    for (const auto& c : cases) {
        const LibraryParse r = ParseLibraryCommandLine(c.args);
        EXPECT_FALSE(r.command.has_value()) << c.named;
        EXPECT_NE(r.error.find(c.named), std::string::npos) << r.error;
    }
    // Outside library commands, --vehicle is refused unless --library is also given, and the error
    // names that pairing.
    const ParseResult vehicle = ParseCommandLine({"convert", "a.dat", "--vehicle", "12가3456"});
    EXPECT_FALSE(vehicle.command.has_value());
    EXPECT_NE(vehicle.error.find("--vehicle goes with --library"), std::string::npos);
}

TEST(LibraryCommandLineTest, KilometresAsTyped) {
    // Accepted input is digits with at most one digit after a point, and there must be digits on
    // both sides of the point. So "12345" becomes 123450, while "1.25", ".5" and "5." are refused.
    // Thousands separators, exponents, an empty string and a 13-digit value give no result.
    EXPECT_EQ(ParseKilometres("0"), 0);
    EXPECT_EQ(ParseKilometres("12345"), 123450);
    EXPECT_EQ(ParseKilometres("12345.6"), 123456);
    EXPECT_FALSE(ParseKilometres("12,345").has_value());
    EXPECT_FALSE(ParseKilometres(".5").has_value());
    EXPECT_FALSE(ParseKilometres("5.").has_value());
    EXPECT_FALSE(ParseKilometres("").has_value());
    EXPECT_FALSE(ParseKilometres("1e3").has_value());
    EXPECT_FALSE(ParseKilometres("9999999999999").has_value());
}

}  // namespace
}  // namespace movra::cli
