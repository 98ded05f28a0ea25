// `movra library` as scripts and users run it: a memory image imported and
// imported again (and its .dat, and a read of the logger), the trips as JSON
// lines, labels, odometer readings and the year's log as a workbook, bad
// arguments, files that are no library, a busy library and two imports at
// once, checks and backups.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/Cp949.h"
#include "emulator/Fix.h"
#include "emulator/MtkImage.h"
#include "support/Process.h"
#include "support/RunMovra.h"
#include "tests/support/ScratchDir.h"
#include "tests/tracks/XlsxReadBack.h"

namespace movra {
namespace {

using testing::JsonLines;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::RunMovra;
using testing::RunProcess;
using testing::ScratchDir;

constexpr std::int64_t kMonday = 1715555400;  // 2024-05-13 08:10 KST

// Ten minutes north at 36 km/h, a fix every 5 s: 6 km.
void Drive(emulator::FixList& fixes, std::int64_t start, double lon) {
    for (int i = 0; i <= 120; ++i) {
        // Each step adds 5 s and 0.00045° of latitude, about 50 m. Over 120 steps that is 0.054°,
        // about 6 km in 600 s, i.e. 36 km/h. Pushing 121 fixes gives the 121 points each trip
        // later reports.
        fixes.push_back({start + 5 * i, 37.50 + 0.00045 * i, lon, 30.0, 36.0, false});
    }
}

// Monday morning and evening, Tuesday morning: three trips.
emulator::FixList Week() {
    emulator::FixList fixes;
    // Each drive has its own longitude. The starts are separated by 10 hours and then by a further
    // 14 hours, and these gaps leave the import with three separate trips.
    Drive(fixes, kMonday, 127.00);
    Drive(fixes, kMonday + 10 * 3600, 127.01);
    Drive(fixes, kMonday + 86400, 127.02);
    return fixes;
}

class LibraryEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "config");
        // Setting.ini is written in CP949 with CRLF line ends. The name, company, plate, model and
        // department reappear in the workbook. ODOMETER_START=5000 is the first reading of the
        // log.
        testing::WriteFile(dir_ / "config/Setting.ini",
                           "[]\r\nEMPOLYEE_NAME=" + Utf8ToCp949("김철수") +
                               "\r\nCORP_NAME=" + Utf8ToCp949("모브라상회") + "\r\nCAR_NUMBER=12" +
                               Utf8ToCp949("가") + "3456\r\nCAR_MODEL=" + Utf8ToCp949("쏘나타") +
                               "\r\nDEPARTMENT=" + Utf8ToCp949("영업부") +
                               "\r\nODOMETER_START=5000\r\nTAXPAYER=individual\r\n");
        emulator::MtkImageOptions image;
        image.layout = emulator::MtkLayout::Zi770;
        // The three drives are laid out as a ZI-770 memory image, and its raw bytes are written to
        // week.bin for the import tests.
        const emulator::MtkImage memory = emulator::BuildMtkImage(Week(), image);
        testing::WriteFile(dir_ / "week.bin",
                           std::string(memory.bytes.begin(), memory.bytes.end()));
    }

    ProcessResult Movra(std::vector<std::string> args, ProcessOptions options = {}) {
        // Every run sees the scratch directory's data/library.sqlite through MOVRA_LIBRARY, so
        // tests never touch a shared library.
        options.set.emplace("MOVRA_LIBRARY", Library());
        return RunMovra(dir_, std::move(args), std::move(options));
    }
    ProcessResult Lib(std::vector<std::string> args, ProcessOptions options = {}) {
        // Prepends "library", so tests pass only the subcommand and its arguments.
        args.insert(args.begin(), "library");
        return Movra(std::move(args), std::move(options));
    }
    // Runs `library trips --json` with any extra filters, expects status 0, and returns one JSON
    // object per output line.
    std::vector<nlohmann::json> Trips(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"trips", "--json"};
        args.insert(args.end(), more.begin(), more.end());
        const ProcessResult result = Lib(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return JsonLines(result.out);
    }
    ProcessResult ImportWeek() {
        // The image's model is given explicitly, and --no-geocode keeps the import from asking any
        // address service.
        return Lib({"import", "--model", "ZI-770", "--no-geocode", dir_ / "week.bin"});
    }
    std::string Library() const { return dir_ / "data/library.sqlite"; }

    ScratchDir dir_;
};

// The same three trips arrive as the image, as the image again, as a .dat export, through decode
// --library, and as one GPX track. Only the first import adds anything.
TEST_F(LibraryEndToEnd, AnImageImportedAgainAndItsDatAddNothing) {
    const ProcessResult first = ImportWeek();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The summary counts added and skipped trips and breaks the skipped ones down by reason. The
    // Korean confirmation goes to stderr.
    EXPECT_EQ(first.out,
              "added 3 skipped 0 (already stored 0, deleted 0, overlapping 0, no time 0)\n");
    EXPECT_NE(first.err.find("운행 3개를 보관함에 저장했습니다"), std::string::npos) << first.err;

    // A second import matches every trip with a stored one, so all three count as already stored
    // and none are added twice.
    const ProcessResult again = ImportWeek();
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out,
              "added 0 skipped 3 (already stored 3, deleted 0, overlapping 0, no time 0)\n");

    // The same trips from a .dat file, and by `decode --library`.
    const ProcessResult dat = Movra({"decode", dir_ / "week.bin", "--model", "ZI-770",
                                     "--no-geocode", "--dat", dir_ / "week.dat"});
    ASSERT_EQ(dat.exitCode, 0) << dat.err;
    // The .dat file is imported without --model, and its trips still match the three stored from
    // the image.
    const ProcessResult fromDat = Lib({"import", "--no-geocode", dir_ / "week.dat"});
    ASSERT_EQ(fromDat.exitCode, 0) << fromDat.err;
    EXPECT_EQ(fromDat.out,
              "added 0 skipped 3 (already stored 3, deleted 0, overlapping 0, no time 0)\n");
    // decode --library stores as it decodes and prints the same summary line.
    const ProcessResult decoded =
        Movra({"decode", dir_ / "week.bin", "--model", "ZI-770", "--no-geocode", "--library"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_NE(decoded.out.find("added 0 skipped 3"), std::string::npos);

    // Another cut of the same drive: as one GPX track it spans all three.
    const ProcessResult gpx = Movra({"decode", dir_ / "week.bin", "--model", "ZI-770",
                                     "--no-geocode", "--gpx", dir_ / "week.gpx"});
    ASSERT_EQ(gpx.exitCode, 0) << gpx.err;
    // As one GPX track, the data runs from Monday 08:10 to Tuesday 08:20. That overlaps the stored
    // trips without equalling any of them, so it is skipped as overlapping. The message names the
    // file, the span and a stored trip number.
    const ProcessResult cut = Lib({"import", "--no-geocode", dir_ / "week.gpx"});
    ASSERT_EQ(cut.exitCode, 0) << cut.err;
    EXPECT_EQ(cut.out,
              "added 0 skipped 1 (already stored 0, deleted 0, overlapping 1, no time 0)\n");
    EXPECT_NE(cut.err.find("week.gpx: 2024-05-13 08:10:00 ~ 2024-05-14 08:20:00: 보관함의 3번 "
                           "운행과 겹쳐"),
              std::string::npos)
        << cut.err;

    const auto trips = Trips();
    ASSERT_EQ(trips.size(), 3u);
    const nlohmann::json& trip = trips[0];
    // The first trip's JSON line must carry each listed field, even the ones still empty.
    for (const char* field : {"id", "vehicle", "startTime", "endTime", "distanceKm", "usage",
                              "purpose", "startAddress", "endAddress", "edited"}) {
        EXPECT_TRUE(trip.contains(field)) << field;
    }
    EXPECT_EQ(trip["vehicle"], "12가3456");
    EXPECT_EQ(trip["startTime"], "2024-05-13 08:10:00");
    EXPECT_EQ(trip["endTime"], "2024-05-13 08:20:00");
    // As the conversion measures it (from the fix before the track's first).
    EXPECT_EQ(trip["distanceKm"].get<double>(), 12.047);
    EXPECT_EQ(trips[2]["distanceKm"].get<double>(), 5.991);
    EXPECT_EQ(trip["edited"], false);
    EXPECT_EQ(trip["deleted"], false);
    EXPECT_EQ(trip["source"], "image");
    // Each trip keeps all 121 fixes of its drive. For three trips that is the 363 that sqlite3
    // sums below.
    EXPECT_EQ(trip["points"], 121);
    EXPECT_EQ(trips[2]["startTime"], "2024-05-14 08:10:00");
    // One day, in local time.
    const auto tuesday = Trips({"--from", "2024-05-14", "--to", "2024-05-14"});
    ASSERT_EQ(tuesday.size(), 1u);
    EXPECT_EQ(tuesday[0]["id"], trips[2]["id"]);

    // What a user sees with sqlite3.
    const ProcessResult shell = RunProcess(
        {"/usr/bin/sqlite3", "-readonly", Library(), "SELECT count(*), sum(point_count) FROM trip"},
        {});
    // The library is a plain SQLite file, opened here read-only, with a trip table holding a
    // point_count column: 3 trips × 121 points = 363.
    ASSERT_EQ(shell.exitCode, 0) << shell.err;
    EXPECT_EQ(shell.out, "3|363\n");
}

TEST_F(LibraryEndToEnd, LabelsReadingsAndTheYearsLog) {
    ASSERT_EQ(ImportWeek().exitCode, 0);
    const auto trips = Trips();
    ASSERT_EQ(trips.size(), 3u);
    // IDs are read from the listing rather than assumed, then turned into strings for the command
    // line.
    const std::string monday = std::to_string(trips[0]["id"].get<int>());
    const std::string evening = std::to_string(trips[1]["id"].get<int>());

    ProcessResult result = Lib({"label", monday, "--usage", "출퇴근용", "--purpose", "출근"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    result = Lib({"label", evening, "--usage", "일반업무용"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Trips()[0]["edited"], false);  // first labels are no edits
    // Changing a usage that was already set is what marks a trip edited. The purpose "출근" stays
    // because this call gives only --usage.
    result = Lib({"label", monday, "--usage", "일반업무용"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto labelled = Trips();
    EXPECT_EQ(labelled[0]["usage"], "일반업무용");
    EXPECT_EQ(labelled[0]["purpose"], "출근");
    EXPECT_EQ(labelled[0]["edited"], true);
    EXPECT_EQ(labelled[1]["edited"], false);

    // 24.0 km on Monday by GPS; the odometer says 26 at its end: stretched 8 %.
    result = Lib({"odometer", "2024-05-13", "5026"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The year log spreads Monday's reading over its two trips. The odometer's 26 km becomes 13 +
    // 13 in F7 and F8, and stderr reports the 8 % gap against the GPS distance.
    result = Lib({"vehicle-log", "--year", "2024", dir_ / "2024.xlsx"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("ODOMETER_START ~ 2024-05-13: GPS 거리와 계기판 거리가 8% "
                              "다릅니다 - 기록이 빠졌을 수 있습니다"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("업무용승용차 운행기록부 저장을 완료하였습니다"), std::string::npos);

    const testing::XlsxSheet sheet = testing::ReadXlsx(dir_ / "2024.xlsx");
    ASSERT_TRUE(sheet.read) << sheet.output;
    EXPECT_EQ(sheet.Text("B2"), "2024-01-01 ~ 2024-12-31");
    EXPECT_EQ(sheet.Text("D2"), "상호");  // TAXPAYER=individual
    EXPECT_EQ(sheet.Text("E2"), "모브라상회");
    EXPECT_EQ(sheet.Text("E3"), "12가3456");
    EXPECT_EQ(sheet.Text("A7"), "2024-05-13(월)");
    EXPECT_EQ(sheet.Text("B7"), "영업부");
    EXPECT_EQ(sheet.Text("C7"), "김철수");
    // The first row starts from ODOMETER_START, 5000, in Setting.ini.
    EXPECT_DOUBLE_EQ(sheet.Number("D7"), 5000.0);
    EXPECT_DOUBLE_EQ(sheet.Number("F7"), 13.0);
    EXPECT_DOUBLE_EQ(sheet.Number("E8"), 5026.0);  // Monday ends on the reading
    EXPECT_DOUBLE_EQ(sheet.Number("F8"), 13.0);
    EXPECT_NE(sheet.Text("I7").find("※ 수정"), std::string::npos) << sheet.Text("I7");
    EXPECT_DOUBLE_EQ(sheet.Number("D9"), 5026.0);  // Tuesday runs on by GPS
    // Tuesday's 5.991 GPS km appears as 6.0, and it runs on from Monday's closing reading.
    EXPECT_DOUBLE_EQ(sheet.Number("F9"), 6.0);
    // A total row follows the last trip row, and the period's total distance comes two rows below
    // it.
    EXPECT_EQ(sheet.Text("A10"), "합계");
    EXPECT_EQ(sheet.Text("A12"), "과세기간 총주행거리(km)");

    // A month without trips still makes its log; the business year too.
    result = Lib({"vehicle-log", "--month", "2024-06", dir_ / "june.xlsx"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    result = Lib({"vehicle-log", "--business-year", "2024", dir_ / "by.xlsx"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A reading that runs backwards is refused with the program's words.
    result = Lib({"odometer", "2024-05-20", "5020"});
    // A reading lower than an earlier one is a run-time refusal, status 1, not a command-line
    // error, which would be status 2.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("보다 작을 수 없습니다"), std::string::npos) << result.err;
    // A log that cannot be written.
    result = Lib({"vehicle-log", "--year", "2024", dir_ / "missing/2024.xlsx"});
    EXPECT_EQ(result.exitCode, 1);
}

TEST_F(LibraryEndToEnd, StatsOfTheLibraryAndOfFiles) {
    ASSERT_EQ(ImportWeek().exitCode, 0);
    const auto trips = Trips();
    ASSERT_EQ(trips.size(), 3u);
    ASSERT_EQ(
        Lib({"label", std::to_string(trips[0]["id"].get<int>()), "--usage", "출퇴근용"}).exitCode,
        0);

    // The library: May 2024 from March on, March and April as zeros.
    const ProcessResult stored = Movra({"stats", "--from", "2024-03-15", "--json"});
    ASSERT_EQ(stored.exitCode, 0) << stored.err;
    const auto months = JsonLines(stored.out);
    ASSERT_EQ(months.size(), 4u);
    EXPECT_EQ(months[0]["month"], "2024-03");
    EXPECT_EQ(months[0]["trips"], 0);
    EXPECT_EQ(months[0]["km"], 0.0);
    EXPECT_TRUE(months[0]["businessShare"].is_null());
    EXPECT_EQ(months[1]["month"], "2024-04");
    EXPECT_EQ(months[2]["month"], "2024-05");
    EXPECT_EQ(months[2]["trips"], 3);
    EXPECT_EQ(months[2]["commuteTrips"], 1);
    EXPECT_EQ(months[2]["otherTrips"], 2);
    double km = 0.0;
    for (const auto& trip : trips) {
        km += trip["distanceKm"].get<double>();
    }
    // Each of the three trips is rounded to tenths, so each can be off by up to 0.05, and the sum
    // by up to 0.15.
    EXPECT_NEAR(months[2]["km"].get<double>(), km, 0.16);  // each trip in tenths
    EXPECT_NEAR(months[2]["commuteKm"].get<double>(), trips[0]["distanceKm"].get<double>(), 0.051);
    // With the Monday commute the only labelled trip, businessShare here equals the commute km as
    // a percent of the month's km, within rounding.
    EXPECT_NEAR(months[2]["businessShare"].get<double>(),
                100.0 * months[2]["commuteKm"].get<double>() / months[2]["km"].get<double>(), 0.06);
    EXPECT_EQ(months[3]["month"], "total");
    EXPECT_EQ(months[3]["km"], months[2]["km"]);

    // Files: the same trips from a .dat file, without the library's labels.
    ASSERT_EQ(Movra({"decode", dir_ / "week.bin", "--model", "ZI-770", "--no-geocode", "--dat",
                     dir_ / "week.dat"})
                  .exitCode,
              0);
    // A file given to stats carries no library labels, so commuteTrips is 0. One month line plus
    // the total line gives two lines.
    const ProcessResult files = Movra({"stats", dir_ / "week.dat", "--json"});
    ASSERT_EQ(files.exitCode, 0) << files.err;
    const auto fromFile = JsonLines(files.out);
    ASSERT_EQ(fromFile.size(), 2u);
    EXPECT_EQ(fromFile[0]["trips"], 3);
    EXPECT_EQ(fromFile[0]["km"], months[2]["km"]);
    EXPECT_EQ(fromFile[0]["commuteTrips"], 0);
    // Both: the file's trips and the library's.
    const ProcessResult both = Movra({"stats", "--library", dir_ / "week.dat", "--json"});
    ASSERT_EQ(both.exitCode, 0) << both.err;
    EXPECT_EQ(JsonLines(both.out)[0]["trips"], 6);

    // Bad input is named; a file that cannot be read fails.
    const ProcessResult badDate = Movra({"stats", "--from", "2024-02-30"});
    // A bad --from is a command-line error (status 2). A missing input file fails at run time
    // (status 1) and is named in the error.
    EXPECT_EQ(badDate.exitCode, 2);
    EXPECT_NE(badDate.err.find("2024-02-30"), std::string::npos) << badDate.err;
    const ProcessResult missing = Movra({"stats", dir_ / "none.dat"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.dat"), std::string::npos) << missing.err;
}

TEST_F(LibraryEndToEnd, BadArgumentsAreNamedAndChangeNothing) {
    ASSERT_EQ(ImportWeek().exitCode, 0);
    // The library's bytes are captured before the bad commands so that the final comparison proves
    // none of them wrote to it.
    const std::string before = testing::ReadFile(Library());
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"odometer", "2024-13-01", "5000"}, "DATE \"2024-13-01\""},
        {{"odometer", "2024-05-31", "5,000"}, "KM \"5,000\""},
        {{"trips", "--from", "13-05-2024", "--json"}, "--from \"13-05-2024\""},
        {{"vehicle-log", "--year", "MMXXIV", "x.xlsx"}, "--year \"MMXXIV\""},
        {{"label", "first", "--usage", "출퇴근용"}, "ID \"first\""},
        {{"label", "1", "--usage", "출장"}, "--usage must be"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = Lib(c.args);
        // Every case here is rejected while parsing, with status 2, and its error quotes the
        // offending value.
        EXPECT_EQ(result.exitCode, 2) << c.named;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    }
    // These parse but refer to nothing stored, an unknown trip or vehicle, so they fail at run
    // time with status 1.
    EXPECT_EQ(Lib({"label", "999", "--usage", "출퇴근용"}).exitCode, 1);
    EXPECT_EQ(Lib({"trips", "--vehicle", "99하9999"}).exitCode, 1);
    EXPECT_EQ(testing::ReadFile(Library()), before);
}

TEST_F(LibraryEndToEnd, AFileThatIsNoLibraryIsNamedAndLeftAlone) {
    testing::WriteFile(dir_ / "notes.txt", "my notes, not a library\n");
    ASSERT_EQ(ImportWeek().exitCode, 0);
    const std::string library = testing::ReadFile(Library());
    std::string damaged = library;
    // A page in the middle (the library's pages are 16 KiB).
    const std::size_t middle = damaged.size() / 2 / 16384 * 16384;
    // The page is overwritten with one repeated byte, which leaves the file's size and header as
    // they were.
    std::fill(damaged.begin() + static_cast<long>(middle),
              damaged.begin() + static_cast<long>(middle + 16384), '\x5A');
    testing::WriteFile(dir_ / "damaged.sqlite", damaged);
    for (const std::string& path : {dir_ / "notes.txt", dir_ / "damaged.sqlite"}) {
        const std::string bytes = testing::ReadFile(path);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"library", "trips", "--json"},
              std::vector<std::string>{"library", "check"},
              std::vector<std::string>{"library", "import", dir_ / "week.bin", "--model", "ZI-770",
                                       "--no-geocode"}}) {
            ProcessOptions options;
            options.set["MOVRA_LIBRARY"] = path;
            // Every command against either bad file must fail with status 1, name the path on
            // stderr and print nothing on stdout.
            const ProcessResult result = RunMovra(dir_, args, options);
            EXPECT_EQ(result.exitCode, 1) << args[1] << " " << path;
            EXPECT_NE(result.err.find(path), std::string::npos) << result.err;
            EXPECT_TRUE(result.out.empty()) << result.out;
        }
        // Neither file changes, so even import does not rewrite or reinitialise a file it cannot
        // use as a library.
        EXPECT_EQ(testing::ReadFile(path), bytes) << path;
    }
    // The good one checks clean, and its backup is a library of its own.
    ProcessResult result = Lib({"check"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "ok\n");
    // backup writes a separate SQLite file, which a run pointed at it through MOVRA_LIBRARY lists
    // with all three trips.
    result = Lib({"backup", dir_ / "backup.sqlite"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ProcessOptions options;
    options.set["MOVRA_LIBRARY"] = dir_ / "backup.sqlite";
    result = RunMovra(dir_, {"library", "trips", "--json"}, options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(JsonLines(result.out).size(), 3u);
}

TEST_F(LibraryEndToEnd, ABusyLibraryMakesTheSecondProgramWaitThenSaySo) {
    ASSERT_EQ(ImportWeek().exitCode, 0);
    const std::string id = std::to_string(Trips()[0]["id"].get<int>());
    // Another program writing: Python's sqlite3 holds the write lock.
    const std::string script =
        "import sqlite3, sys, time\n"
        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
        "c.execute('BEGIN IMMEDIATE')\n"
        "open(sys.argv[2], 'w').close()\n"
        "time.sleep(float(sys.argv[3]))\n"
        "c.execute('COMMIT')\n";
    {
        // The script takes SQLite's write lock with BEGIN IMMEDIATE. It then creates the file
        // named second as a sign that the lock is held, sleeps for the given seconds and commits.
        // Here it holds the lock for 20 s.
        testing::BackgroundProcess holder(
            {"/usr/bin/python3", "-c", script, Library(), dir_ / "holding", "20"}, {});
        // Waiting for the sign file ensures the lock is held before movra starts.
        ASSERT_TRUE(testing::WaitForPath(dir_ / "holding"));
        ProcessOptions options;
        options.set["MOVRA_LIBRARY_BUSY_MS"] = "300";
        // MOVRA_LIBRARY_BUSY_MS=300 bounds how long the label waits for the lock, so it gives up
        // well before the 20 s hold ends. The error names the library path.
        const ProcessResult busy = Lib({"label", id, "--usage", "출퇴근용"}, options);
        EXPECT_EQ(busy.exitCode, 1);
        EXPECT_NE(busy.err.find("다른 프로그램이 운행기록 보관함을 사용하고 있어"),
                  std::string::npos)
            << busy.err;
        EXPECT_NE(busy.err.find(Library()), std::string::npos);
    }
    EXPECT_EQ(Trips()[0]["usage"], "");  // nothing half-done
    {
        // This time the lock is held for only 0.5 s. With no busy limit set, the label waits it
        // out and succeeds.
        testing::BackgroundProcess holder(
            {"/usr/bin/python3", "-c", script, Library(), dir_ / "holding2", "0.5"}, {});
        ASSERT_TRUE(testing::WaitForPath(dir_ / "holding2"));
        const ProcessResult waited = Lib({"label", id, "--usage", "출퇴근용"});
        EXPECT_EQ(waited.exitCode, 0) << waited.err;
    }
    EXPECT_EQ(Trips()[0]["usage"], "출퇴근용");
}

TEST_F(LibraryEndToEnd, TwoImportsAtOnceKeepEachTripOnce) {
    const ProcessResult dat = Movra({"decode", dir_ / "week.bin", "--model", "ZI-770",
                                     "--no-geocode", "--dat", dir_ / "week.dat"});
    ASSERT_EQ(dat.exitCode, 0) << dat.err;
    // Both imports start at once from two threads, each running its own movra process against the
    // same library.
    auto a = std::async(std::launch::async, [&] { return ImportWeek(); });
    auto b = std::async(std::launch::async, [&] {
        return Lib({"import", "--no-geocode", dir_ / "week.dat"});
    });
    const ProcessResult first = a.get();
    const ProcessResult second = b.get();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    int added = 0;
    for (const ProcessResult* result : {&first, &second}) {
        int x = -1, y = -1;
        // The counts are read from the start of the summary line. Each import must see all three
        // trips as added or skipped.
        ASSERT_EQ(std::sscanf(result->out.c_str(), "added %d skipped %d", &x, &y), 2);
        EXPECT_EQ(x + y, 3);
        added += x;
    }
    // Between the two imports exactly three trips were added, so each trip was stored by one of
    // them only.
    EXPECT_EQ(added, 3);
    EXPECT_EQ(Trips().size(), 3u);
    EXPECT_EQ(Lib({"check"}).exitCode, 0);
}

TEST_F(LibraryEndToEnd, ALoggerReadAgainAddsOnlyItsNewTrips) {
    // The same drive on an emulated logger, read twice without erasing.
    nlohmann::json fixes = nlohmann::json::array();
    for (const emulator::Fix& fix : Week()) {
        // Each fix becomes one object of the emulator's --fixes-json input, carrying time,
        // position, height, speed and a button flag.
        fixes.push_back({{"time", fix.utc},
                         {"lat", fix.lat},
                         {"lon", fix.lon},
                         {"height", fix.heightM},
                         {"speed", fix.speedKmh},
                         {"button", false}});
    }
    testing::WriteFile(dir_ / "fixes.json", fixes.dump());
    const std::string link = dir_ / "logger";
    ProcessOptions emulatorOptions;
    // The emulator runs with TZ=Asia/Seoul.
    emulatorOptions.set["TZ"] = "Asia/Seoul";
    testing::BackgroundProcess logger({MOVRA_BINARY, "emulate", "--model", "RA260", "--fixes-json",
                                       dir_ / "fixes.json", "--link", link},
                                      emulatorOptions);
    ASSERT_TRUE(testing::WaitForPath(link));
    // Without --vehicle, the read stores all three trips under some vehicle.
    ProcessResult read = Movra({"read", "--port", link, "--no-geocode", "--library"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_NE(read.out.find("added 3 skipped 0"), std::string::npos) << read.out;
    // Reading again with the plate from Setting.ini finds all three already stored, so the first
    // read stored them under that plate.
    read = Movra({"read", "--port", link, "--no-geocode", "--library", "--vehicle", "12가3456"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_NE(read.out.find("added 0 skipped 3"), std::string::npos) << read.out;
    const auto trips = Trips();
    ASSERT_EQ(trips.size(), 3u);
    // The trips keep "logger" as their source, since the later image import skips them rather than
    // replacing them.
    EXPECT_EQ(trips[0]["source"], "logger");
    // The memory image of the same drive brings nothing new either.
    const ProcessResult image = ImportWeek();
    EXPECT_NE(image.out.find("added 0 skipped 3"), std::string::npos) << image.out;
    // Another vehicle keeps its own trips.
    read = Movra({"read", "--port", link, "--no-geocode", "--library", "--vehicle", "34나7890"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_NE(read.out.find("added 3 skipped 0"), std::string::npos) << read.out;
    EXPECT_EQ(Trips({"--vehicle", "34나7890"}).size(), 3u);
}

TEST_F(LibraryEndToEnd, DeletingAsksFirstAndKeepsTheTripMarked) {
    ASSERT_EQ(ImportWeek().exitCode, 0);
    const std::string id = std::to_string(Trips()[1]["id"].get<int>());
    ProcessResult result = Lib({"delete", id});
    EXPECT_EQ(result.exitCode, 1);  // no terminal to say yes
    EXPECT_NE(result.err.find("삭제하시겠습니까"), std::string::npos) << result.err;
    EXPECT_EQ(Trips().size(), 3u);
    result = Lib({"delete", id, "--yes"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Trips().size(), 2u);
    // --deleted also lists the deleted trip, which is kept and marked rather than removed.
    const auto all = Trips({"--deleted"});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1]["deleted"], true);
    // Imported again, it stays deleted.
    EXPECT_NE(ImportWeek().out.find("deleted 1"), std::string::npos);
    // restore unmarks the trip, so it shows again in the default listing.
    result = Lib({"restore", id});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Trips().size(), 3u);
}

}  // namespace
}  // namespace movra
