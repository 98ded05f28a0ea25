/*
 * Tests the track log file format by building files byte by byte in the test and comparing them
 * with what ParseLogFile, LoadLogFile, EncodeLogFile and SaveLogFile produce. A file starts with a
 * fixed 1548-byte head that holds the settings. Each track then follows as a scrambled CP949 text
 * line ending in CRLF and a block of point coordinates. The helpers write these pieces,
 * HandMadeFile joins them into a two-track fixture with its boundary offsets, and ExpectedTracks
 * and ExpectedSettings give the UTF-8 values that fixture must load to. The tests cover exact
 * round trips, selective saving, text escaping, float widening, file name extensions, truncated or
 * inconsistent files and failed saves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <bit>
#include <csignal>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/FileTestSupport.h"
#include "tracks/LogFile.h"

namespace movra {
namespace {

using testing_support::ReadBytes;
using testing_support::ScratchDir;
using testing_support::WriteBytes;

// CP949 bytes of the Korean words in the fixture, looked up in the code page
// table rather than produced by the program's converter.
const std::string kChulToeGeunYong = "\xC3\xE2\xC5\xF0\xB1\xD9\xBF\xEB";  // 출퇴근용
const std::string kGeoRaeCheo = "\xB0\xC5\xB7\xA1\xC3\xB3";               // 거래처
const std::string kSiGan = "\xBD\xC3\xB0\xA3";                            // 시간
const std::string kBun = "\xBA\xD0";                                      // 분
const std::string kCho = "\xC3\xCA";                                      // 초
const std::string kWiDo = "\xC0\xA7\xB5\xB5";                             // 위도
const std::string kGyeongDo = "\xB0\xE6\xB5\xB5";                         // 경도
const std::string kSeoul = "\xBC\xAD\xBF\xEF";                            // 서울
const std::string kHongGilDong = "\xC8\xAB\xB1\xE6\xB5\xBF";              // 홍길동

// --- The file format, written out by hand -----------------------------------

std::string Le32(std::int32_t v) {
    // Writes the value's two's-complement bits lowest byte first, so 1800 (0x708) becomes 08 07 00
    // 00 and -5 becomes FB FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
            static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
}

std::string Le64Double(double d) {
    // Takes the IEEE bit pattern of the double and emits its eight bytes lowest first, the same
    // order Le32 uses, so each coordinate costs 8 bytes in the file.
    const auto u = std::bit_cast<std::uint64_t>(d);
    std::string out;
    for (int i = 0; i < 8; ++i) {
        out += static_cast<char>((u >> (8 * i)) & 0xFF);
    }
    return out;
}

std::string Head(const std::string& name, const std::string& number, const std::string& oil,
                 const std::string& mileage, std::int32_t cutTime) {
    // The head is 1548 zero bytes with each text copied in at its own offset (name 0, number 128,
    // oil 896, mileage 1280) and the cut time as four little-endian bytes at 1540; bytes not
    // covered by a text stay zero.
    std::string head(1548, '\0');
    head.replace(0, name.size(), name);
    head.replace(128, number.size(), number);
    head.replace(896, oil.size(), oil);
    head.replace(1280, mileage.size(), mileage);
    head.replace(1540, 4, Le32(cutTime));
    return head;
}

std::string Scrambled(const std::string& cp949Line) {
    std::string out = cp949Line;
    for (char& c : out) {
        // Each byte is raised by 10 with wrap-around in uint8_t, so 'x' (0x78) becomes 0x82 and
        // 0xFA becomes 0x04; only track lines are scrambled, while the head and point blocks stay
        // plain.
        c = static_cast<char>(static_cast<std::uint8_t>(c) + 10);
    }
    return out;
}

std::string Points(const std::vector<std::pair<float, float>>& points) {
    // A point block is a little-endian int32 count followed by latitude then longitude for each
    // point as doubles widened from the floats, so n points take 4 + 16n bytes.
    std::string out = Le32(static_cast<std::int32_t>(points.size()));
    for (auto [lat, lon] : points) {
        out += Le64Double(lat);
        out += Le64Double(lon);
    }
    return out;
}

struct Fixture {
    std::string bytes;
    // Offset where the head ends and the first track line begins, always 1548 for a fixture built
    // by Head.
    std::size_t headEnd = 0;
    // Offset just past the first track's point block, where the second track's line starts; the
    // truncation test treats it and headEnd as clean cut points.
    std::size_t firstTrackEnd = 0;
};

// Two tracks: a full Korean one with three points and a sparse one with one.
Fixture HandMadeFile() {
    Fixture f;
    f.bytes = Head(kHongGilDong, "A-17", "1600", "12.5", 1800);
    f.headEnd = f.bytes.size();
    // Fields are comma-separated in the order name, usage, purpose, duration, distance, start and
    // end time, start and end position, start and end address, the same order ExpectedTracks
    // fills.
    const std::string line1 = "Track2024/05/01_09:00," + kChulToeGeunYong + "," + kGeoRaeCheo +
                              ",01" + kSiGan + " 02" + kBun + " 03" + kCho +
                              ",12.345 KM,2024-05-01 09:00:00,2024-05-01 10:02:03," + kWiDo +
                              ":37.566502 " + kGyeongDo + ":126.977997," + kWiDo + ":37.500000 " +
                              kGyeongDo + ":127.000000," + kSeoul + ",No Data\r\n";
    f.bytes += Scrambled(line1);
    f.bytes += Points({{37.5665f, 126.978f}, {37.55f, 126.99f}, {37.5f, 127.0f}});
    f.firstTrackEnd = f.bytes.size();
    // The second track leaves every text after the distance empty, so its line still has eleven
    // fields, the last six of them empty.
    f.bytes += Scrambled("Track2024/05/02_08:00,,,00" + kSiGan + " 00" + kBun + " 00" + kCho +
                         ",0.000 KM,,,,,,\r\n");
    f.bytes += Points({{35.1f, 129.04f}});
    return f;
}

std::vector<Track> ExpectedTracks() {
    // The fixture as it must load: CP949 texts come back as UTF-8, and selected is 1 on both
    // tracks, so a load ticks every track it reads.
    Track a;
    a.name = "Track2024/05/01_09:00";
    a.usage = "출퇴근용";
    a.purpose = "거래처";
    a.duration = "01시간 02분 03초";
    a.distance = "12.345 KM";
    a.startTime = "2024-05-01 09:00:00";
    a.endTime = "2024-05-01 10:02:03";
    a.startPosition = "위도:37.566502 경도:126.977997";
    a.endPosition = "위도:37.500000 경도:127.000000";
    a.startAddress = "서울";
    a.endAddress = "No Data";
    a.selected = 1;
    for (auto [lat, lon] : {std::pair{37.5665f, 126.978f}, {37.55f, 126.99f}, {37.5f, 127.0f}}) {
        TrackPoint p;
        p.lat = lat;
        p.lon = lon;
        a.points.push_back(p);
    }
    Track b;
    b.name = "Track2024/05/02_08:00";
    b.duration = "00시간 00분 00초";
    b.distance = "0.000 KM";
    b.selected = 1;
    TrackPoint p;
    p.lat = 35.1f;
    p.lon = 129.04f;
    b.points.push_back(p);
    return {a, b};
}

SettingsRecord ExpectedSettings() {
    SettingsRecord s;
    s.employeeName = "홍길동";
    s.employeeNumber = "A-17";
    s.oilBill = "1600";
    s.carMileage = "12.5";
    s.trackCutTime = 1800;
    return s;
}

// Colours are drawn at random on every load; everything else is compared.
std::vector<Track> WithoutColours(std::vector<Track> tracks) {
    // Colour is the only field cleared, so whole-Track equality against ExpectedTracks still
    // checks every other field and every point.
    for (Track& t : tracks) {
        t.color = 0;
    }
    return tracks;
}

// --- Reading and writing the hand-made file ---------------------------------

TEST(LogFileTest, HandMadeFileLoadsToTheExactTextsFloatsAndSettings) {
    // Parses bytes in memory with no file involved; a clean load leaves the message empty.
    const Fixture f = HandMadeFile();
    const LoadResult r = ParseLogFile(f.bytes);
    EXPECT_EQ(r.status, LoadStatus::Ok);
    EXPECT_TRUE(r.message.empty());
    ASSERT_TRUE(r.settings.has_value());
    EXPECT_EQ(*r.settings, ExpectedSettings());
    // The loaded file's cut time replaces the one in memory for later downloads.
    EXPECT_EQ(r.settings->trackCutTime, 1800);
    EXPECT_EQ(WithoutColours(r.tracks), ExpectedTracks());
    for (const Track& t : r.tracks) {
        // Whatever colour a load draws, its top byte must be zero, keeping it within 24 bits.
        EXPECT_EQ(t.color >> 24, 0u);
    }
}

TEST(LogFileTest, SavingTheLoadedDataGivesTheSameBytes) {
    const Fixture f = HandMadeFile();
    const LoadResult r = ParseLogFile(f.bytes);
    ASSERT_TRUE(r.settings.has_value());
    // Encoding the parsed tracks and settings again must reproduce the fixture byte for byte: the
    // scrambling, the CRLF, the widened doubles and the zero padding of the head.
    EXPECT_EQ(EncodeLogFile(r.tracks, *r.settings, false), f.bytes);

    ScratchDir dir;
    const std::string path = dir.File("trip.dat");
    // Besides ok, SaveLogFile returns the message and caption for the user, checked here for the
    // success case.
    const SaveResult saved = SaveLogFile(path, r.tracks, *r.settings, false);
    EXPECT_TRUE(saved.ok);
    EXPECT_EQ(saved.message, "로그파일 저장을 완료하였습니다");
    EXPECT_EQ(saved.caption, "로그파일 저장하기");
    EXPECT_EQ(ReadBytes(path), f.bytes);
}

TEST(LogFileTest, LoadingFromDiskSaysOpenedAndReadsEveryTrack) {
    const Fixture f = HandMadeFile();
    ScratchDir dir;
    const std::string path = dir.File("trip.dat");
    WriteBytes(path, f.bytes);

    std::vector<std::pair<FileLoadEvent, std::int64_t>> events;
    LoadCallbacks callbacks;
    callbacks.onEvent = [&](FileLoadEvent e, std::int64_t v) { events.emplace_back(e, v); };
    const LoadResult r = LoadLogFile(path, callbacks);
    ASSERT_EQ(r.status, LoadStatus::Ok);
    // A clean load from disk raises exactly one event, Opened with value 0, and nothing for the
    // tracks it reads.
    EXPECT_THAT(events, ::testing::ElementsAre(std::pair{FileLoadEvent::Opened, std::int64_t{0}}));
    EXPECT_EQ(WithoutColours(r.tracks), ExpectedTracks());
}

TEST(LogFileTest, MissingFileIsAnOpenFailureWithoutEvents) {
    ScratchDir dir;
    int events = 0;
    LoadCallbacks callbacks;
    callbacks.onEvent = [&](FileLoadEvent, std::int64_t) { ++events; };
    // Both a name that does not exist and the scratch folder itself must fail at opening, before
    // any event fires and with no settings returned.
    for (const std::string& path : {dir.File("missing.dat"), dir.path().string()}) {
        const LoadResult r = LoadLogFile(path, callbacks);
        EXPECT_EQ(r.status, LoadStatus::OpenFailed) << path;
        EXPECT_EQ(r.message, "로그파일을 열 수 없습니다");
        EXPECT_EQ(r.caption, "로그파일 불러오기");
        EXPECT_TRUE(r.tracks.empty());
        EXPECT_FALSE(r.settings.has_value());
    }
    EXPECT_EQ(events, 0);
}

TEST(LogFileTest, SelectedOnlyWritesOnlyTickedTracksAndNothingTickedLeavesTheHead) {
    std::vector<Track> tracks = ExpectedTracks();
    const SettingsRecord settings = ExpectedSettings();
    const Fixture f = HandMadeFile();

    tracks[0].selected = 0;
    tracks[1].selected = 0;
    // With selectedOnly and nothing ticked, only the head is written, which is still a valid file
    // (see headOnly below).
    EXPECT_EQ(EncodeLogFile(tracks, settings, true), f.bytes.substr(0, f.headEnd));
    EXPECT_EQ(EncodeLogFile(tracks, settings, false), f.bytes);  // "all" ignores the ticks

    // Ticking only the second track must give the head followed by that track's bytes exactly as
    // in the fixture, so a track's bytes do not depend on its position.
    tracks[1].selected = 7;  // any non-zero value is ticked
    EXPECT_EQ(EncodeLogFile(tracks, settings, true),
              f.bytes.substr(0, f.headEnd) + f.bytes.substr(f.firstTrackEnd));

    // A file that is only a head loads as Ok with settings and no tracks, unlike a file cut inside
    // the head.
    const LoadResult headOnly = ParseLogFile(f.bytes.substr(0, f.headEnd));
    EXPECT_EQ(headOnly.status, LoadStatus::Ok);
    EXPECT_TRUE(headOnly.tracks.empty());
}

// --- Texts ------------------------------------------------------------------

TEST(LogFileTest, CommaAndLineBreaksInTextsCannotShiftTheFields) {
    std::vector<Track> tracks = ExpectedTracks();
    // A plain comma in a text would split it into an extra field on loading, so the encoder has to
    // replace it.
    tracks[0].purpose = "A, B,C";
    tracks[0].startAddress = "line1\r\nline2\nline3";
    const std::string bytes = EncodeLogFile(tracks, ExpectedSettings(), false);

    // On disk: the full-width comma in CP949, and no line break inside the line.
    const std::string line = bytes.substr(1548, bytes.find(Scrambled("\n"), 1548) - 1548 + 1);
    EXPECT_NE(line.find(Scrambled("A\xA3\xAC B\xA3\xAC"
                                  "C")),
              std::string::npos);
    // Each CR and each LF in a text becomes one space, so the CRLF gives two spaces and the lone
    // LF one.
    EXPECT_NE(line.find(Scrambled("line1  line2 line3")), std::string::npos);

    // On loading, the replacements stay as written: the full-width comma is not turned back into a
    // plain one, and the fields after the text keep their places.
    const LoadResult r = ParseLogFile(bytes);
    ASSERT_EQ(r.tracks.size(), 2u);
    EXPECT_EQ(r.tracks[0].purpose, "A， B，C");
    EXPECT_EQ(r.tracks[0].startAddress, "line1  line2 line3");
    EXPECT_EQ(r.tracks[0].duration, "01시간 02분 03초");
    EXPECT_EQ(r.tracks[0].endAddress, "No Data");
    EXPECT_EQ(WithoutColours(r.tracks)[1], ExpectedTracks()[1]);
}

TEST(LogFileTest, ForeignCommasShiftLaterFieldsAndTheLastPieceIsTheEndAddress) {
    // Files from the Windows program can hold a raw comma in a text.
    struct Case {
        std::string line;
        std::vector<std::string> fields;  // the eleven texts expected
    };
    // With twelve pieces, the first ten fill name through startAddress, the eleventh (sa) is
    // dropped, and the last piece always goes to endAddress; so a line of one piece is only an end
    // address, and two pieces give a name and an end address.
    const std::vector<Case> cases = {
        {"n,u,p1,p2,d,k,s,e,sp,ep,sa,ea",
         {"n", "u", "p1", "p2", "d", "k", "s", "e", "sp", "ep", "ea"}},
        {"a,b,c,d,e,f,g,h,i,j,k,l,m,last",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "last"}},
        {"only name", {"", "", "", "", "", "", "", "", "", "", "only name"}},
        {"n,u", {"n", "", "", "", "", "", "", "", "", "", "u"}},
        {",,,,,,,,,,", {"", "", "", "", "", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        // The head has empty texts and the track has a single point, so only the line's splitting
        // varies between cases.
        const std::string bytes =
            Head("", "", "", "", 0) + Scrambled(c.line + "\r\n") + Points({{1.0f, 2.0f}});
        const LoadResult r = ParseLogFile(bytes);
        ASSERT_EQ(r.tracks.size(), 1u) << c.line;
        const Track& t = r.tracks[0];
        EXPECT_EQ((std::vector<std::string>{t.name, t.usage, t.purpose, t.duration, t.distance,
                                            t.startTime, t.endTime, t.startPosition, t.endPosition,
                                            t.startAddress, t.endAddress}),
                  c.fields)
            << c.line;
    }
}

TEST(LogFileTest, LongLinesAreWrittenWhole) {
    std::vector<Track> tracks = ExpectedTracks();
    tracks[0].purpose.clear();
    // The line becomes well over a thousand bytes; the endAddress after it still reading "No Data"
    // shows the line was neither cut nor split.
    for (int i = 0; i < 800; ++i) {
        tracks[0].purpose += "가";  // 1600 bytes in CP949
    }
    const LoadResult r = ParseLogFile(EncodeLogFile(tracks, ExpectedSettings(), false));
    ASSERT_EQ(r.tracks.size(), 2u);
    EXPECT_EQ(r.tracks[0].purpose, tracks[0].purpose);
    EXPECT_EQ(r.tracks[0].endAddress, "No Data");
}

TEST(LogFileTest, FloatsWidenedToDoublesReadBackIdentically) {
    // Covers -0.0, the smallest normal, a denormal, the largest float and the float just above
    // 127, each of which must survive widening to double and narrowing back.
    const std::vector<float> values = {37.5665f,
                                       126.978f,
                                       0.1f,
                                       -33.8688f,
                                       -0.0f,
                                       std::numeric_limits<float>::min(),
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::max(),
                                       std::nextafter(127.0f, 128.0f)};
    // The second expected track has empty texts, so it carries the points with little else in the
    // line.
    Track t = ExpectedTracks()[1];
    t.points.clear();
    for (float v : values) {
        TrackPoint p;
        p.lat = v;
        p.lon = -v;
        t.points.push_back(p);
    }
    const LoadResult r = ParseLogFile(EncodeLogFile({t}, SettingsRecord{}, false));
    ASSERT_EQ(r.tracks.size(), 1u);
    ASSERT_EQ(r.tracks[0].points.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Comparing bit patterns rather than values catches a lost sign on -0.0f, which == would
        // treat as equal to 0.0f.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(r.tracks[0].points[i].lat),
                  std::bit_cast<std::uint32_t>(values[i]));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(r.tracks[0].points[i].lon),
                  std::bit_cast<std::uint32_t>(-values[i]));
    }
}

TEST(LogFileTest, DoublesBeyondTheFloatRangeBecomeInfinities) {
    // One point whose doubles lie far outside float range, behind an empty head and a one-piece
    // line.
    const std::string bytes = Head("", "", "", "", 0) + Scrambled("x\r\n") + Le32(1) +
                              Le64Double(1e300) + Le64Double(-1e300);
    const LoadResult r = ParseLogFile(bytes);
    ASSERT_EQ(r.tracks.size(), 1u);
    EXPECT_EQ(r.tracks[0].points[0].lat, std::numeric_limits<float>::infinity());
    EXPECT_EQ(r.tracks[0].points[0].lon, -std::numeric_limits<float>::infinity());
}

TEST(LogFileTest, ExtensionIsAddedOnlyWhenTheFileNameLacksIt) {
    // The cases show the test is whether the file-name part contains the text, not whether it ends
    // with it: "trip.dat.bak" keeps its name under the .dat rule, while dots in folder names such
    // as "my.data" do not count.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        // path, with .dat rule, with .csv rule
        {"trip", "trip.dat", "trip.csv"},
        {"trip.dat", "trip.dat", "trip.dat.csv"},
        {"trip.dat.bak", "trip.dat.bak", "trip.dat.bak.csv"},
        {"list.csv.old", "list.csv.old.dat", "list.csv.old"},
        {"/home/u/my.data/trip", "/home/u/my.data/trip.dat", "/home/u/my.data/trip.csv"},
        {"/home/u/x.csv/list", "/home/u/x.csv/list.dat", "/home/u/x.csv/list.csv"},
        {"TRIP.DAT", "TRIP.DAT.dat", "TRIP.DAT.csv"},  // the rule has always been case-sensitive
    };
    for (const auto& [path, dat, csv] : cases) {
        EXPECT_EQ(AddDatExtension(path), dat) << path;
        EXPECT_EQ(AddCsvExtension(path), csv) << path;
    }
}

// --- Damaged and hostile files -----------------------------------------------

TEST(LogFileTest, FileCutAtEveryOffsetKeepsTheCompleteTracksAndSaysItWasDamaged) {
    const Fixture f = HandMadeFile();
    const std::vector<Track> expected = ExpectedTracks();
    // Tries every length from 0 through the whole file, so every cut inside the head, a line and a
    // point block is covered.
    for (std::size_t length = 0; length <= f.bytes.size(); ++length) {
        const LoadResult r = ParseLogFile(std::string_view(f.bytes).substr(0, length));
        std::size_t complete = 0;
        // A track counts only once its whole point block is present: none below firstTrackEnd, one
        // from there, and two only at the full length.
        if (length >= f.bytes.size()) {
            complete = 2;
        } else if (length >= f.firstTrackEnd) {
            complete = 1;
        }
        // Only cuts at the end of the head or at the end of a track leave a well-formed file; any
        // other cut, including length 0, must report Damaged.
        const bool atBoundary =
            length == f.headEnd || length == f.firstTrackEnd || length == f.bytes.size();
        SCOPED_TRACE(length);
        EXPECT_EQ(r.status, atBoundary ? LoadStatus::Ok : LoadStatus::Damaged);
        // Settings are returned exactly when the whole 1548-byte head is present.
        EXPECT_EQ(r.settings.has_value(), length >= f.headEnd);
        ASSERT_EQ(r.tracks.size(), complete);
        EXPECT_EQ(WithoutColours(r.tracks),
                  std::vector<Track>(expected.begin(), expected.begin() + complete));
        if (!atBoundary) {
            // The message names how many complete tracks were kept, for example 1 when the cut
            // falls in the second track.
            EXPECT_EQ(r.message, "로그파일이 손상되어 트랙 " + std::to_string(complete) +
                                     "개만 불러왔습니다.");
            EXPECT_EQ(r.caption, "로그파일 불러오기");
        }
    }
}

TEST(LogFileTest, HostileCountsNeitherInventPointsNorGrowMemory) {
    const std::string head = Head("", "", "", "", 3600);
    const std::string good = Scrambled("good\r\n") + Points({{1.0f, 2.0f}});
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> names;  // tracks expected
    };
    // Count 0 and negative counts drop their own track, but reading goes on to the good track
    // after them, and the load is still Damaged; every other case ends the file early, so only the
    // good track before it is kept.
    const std::vector<Case> cases = {
        {"count 0 is dropped, reading goes on", Scrambled("empty\r\n") + Le32(0) + good, {"good"}},
        {"negative count is dropped, reading goes on",
         Scrambled("neg\r\n") + Le32(-5) + good,
         {"good"}},
        {"most negative count", good + Scrambled("neg\r\n") + Le32(INT32_MIN), {"good"}},
        {"huge count",
         good + Scrambled("huge\r\n") + Le32(INT32_MAX) + Le64Double(1) + Le64Double(2),
         {"good"}},
        {"one point more than the file holds",
         good + Scrambled("short\r\n") + Le32(2) + Le64Double(1) + Le64Double(2),
         {"good"}},
        {"a line that never ends", good + Scrambled(std::string(5000, 'x')), {"good"}},
        {"a count cut short", good + Scrambled("cut\r\n") + "\x01\x00", {"good"}},
    };
    for (const Case& c : cases) {
        const LoadResult r = ParseLogFile(head + c.body);
        EXPECT_EQ(r.status, LoadStatus::Damaged) << c.what;
        std::vector<std::string> names;
        for (const Track& t : r.tracks) {
            // Names come from endAddress because a line of one piece is read as an end address
            // only.
            names.push_back(t.endAddress);
            EXPECT_FALSE(t.points.empty()) << c.what;
        }
        EXPECT_EQ(names, c.names) << c.what;
        // The message must report the kept count, for example 1 in each of these cases.
        EXPECT_THAT(r.message, ::testing::HasSubstr(std::to_string(c.names.size()) + "개"))
            << c.what;
    }
}

TEST(LogFileTest, ShortHeadLeavesTheSettingsInMemoryAlone) {
    // Empty input has no head at all, so it is Damaged and returns no settings.
    const LoadResult empty = ParseLogFile("");
    EXPECT_EQ(empty.status, LoadStatus::Damaged);
    EXPECT_FALSE(empty.settings.has_value());

    // 1000 bytes is short of the 1548-byte head, so no settings are returned and no track is read.
    const LoadResult cut = ParseLogFile(HandMadeFile().bytes.substr(0, 1000));
    EXPECT_EQ(cut.status, LoadStatus::Damaged);
    EXPECT_FALSE(cut.settings.has_value());
    EXPECT_TRUE(cut.tracks.empty());
}

// --- Saving never destroys the previous file ---------------------------------

TEST(LogFileTest, SaveFailuresAreReportedAndKeepThePreviousFile) {
    ScratchDir dir;
    const std::vector<Track> tracks = ExpectedTracks();

    const SaveResult noFolder =
        SaveLogFile(dir.File("no/such/folder/trip.dat"), tracks, ExpectedSettings(), false);
    EXPECT_FALSE(noFolder.ok);
    EXPECT_EQ(noFolder.message, "로그파일을 저장할 수 없습니다");
    EXPECT_EQ(noFolder.caption, "로그파일 저장하기");

    // A write error half-way (here: the file size limit standing in for a full
    // disk) gets the same message, and the file saved before is still whole.
    const std::string path = dir.File("trip.dat");
    WriteBytes(path, "previous contents");
    std::vector<Track> big = tracks;
    // 20000 points at 16 bytes each come to 320000 bytes, far past the 64 KiB limit set below.
    big[0].points.resize(20000, big[0].points[0]);  // about 320 KB
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
    // test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so the old limits can be restored without special rights.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const SaveResult full = SaveLogFile(path, big, ExpectedSettings(), false);
    // The limit and the handler are restored straight after the call, so file writes later in the
    // run are not limited.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.message, "로그파일을 저장할 수 없습니다");
    // The failed save must leave the earlier file exactly as it was.
    EXPECT_EQ(ReadBytes(path), "previous contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file left behind
}

}  // namespace
}  // namespace movra
