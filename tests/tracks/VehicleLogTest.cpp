// The business-vehicle log: the row arithmetic (time order, the odometer
// chain, the usage columns, the totals and the ratio), the texts it is made
// of, and the workbook as an independent reader (openpyxl) sees it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/FileTestSupport.h"
#include "tests/tracks/XlsxReadBack.h"
#include "tracks/VehicleLog.h"
#include "tracks/VehicleLogXlsx.h"

namespace movra {
namespace {

using testing::ReadXlsx;
using testing::XlsxSheet;
using testing_support::ScratchDir;

// A track with only its summary texts and no fixes. ticked sets selected to 1, otherwise 0, and
// BuildVehicleLog with selectedOnly drops the unticked ones.
Track Trip(const char* start, const char* distance, std::string_view usage, const char* purpose,
           bool ticked = true) {
    Track track;
    track.startTime = start;
    track.distance = distance;
    track.usage = usage;
    track.purpose = purpose;
    track.selected = ticked ? 1 : 0;
    return track;
}

SettingsRecord Driver() {
    SettingsRecord settings;
    settings.employeeName = "김철수";
    return settings;
}

// The odometer text is parsed into tenths of a km and starts the chain of rows. The other fields
// reach the log header and the sheet.
VehicleData Vehicle(const char* odometer = "12,345.6") {
    VehicleData vehicle;
    vehicle.corpName = "(주)모브라";
    vehicle.bizRegNum = "123-45-67890";
    vehicle.department = "영업부";
    vehicle.carModel = "쏘나타";
    vehicle.carNumber = "12가 3456";
    vehicle.odometerStart = odometer;
    return vehicle;
}

// One row as the test reads it: date, before, after, distance, commute and
// business in tenths (-1 for an empty cell).
struct RowView {
    std::string date;
    // Distances are in tenths of a km. commute and business are -1 when the row's optional value
    // is empty, and the defaulted == compares every field.
    std::int64_t before, after, distance, commute, business;
    bool operator==(const RowView&) const = default;
};

// GoogleTest finds this overload to print a RowView when a comparison fails.
void PrintTo(const RowView& r, std::ostream* out) {
    *out << r.date << " " << r.before << "→" << r.after << " d" << r.distance << " c" << r.commute
         << " b" << r.business;
}

std::vector<RowView> Rows(const VehicleLog& log) {
    std::vector<RowView> rows;
    for (const VehicleLogRow& row : log.rows) {
        rows.push_back(RowView{row.date, row.odometerBefore, row.odometerAfter, row.distance,
                               row.commute.value_or(-1), row.business.value_or(-1)});
    }
    return rows;
}

struct LogCase {
    const char* what;
    std::vector<Track> tracks;
    bool selectedOnly;
    const char* odometer;
    std::vector<RowView> rows;
    // Totals are in tenths: the sum of every row, commute, business alone, and businessDistance as
    // commute plus business. ratio is the RatioText of the log's ratio.
    std::int64_t total, commute, business, businessDistance;
    const char* ratio;
};

TEST(VehicleLogTest, RowArithmetic) {
    // The trips are out of time order. The 18:00 trip is unticked, and two trips have no usage, so
    // their rows fill neither usage column.
    const std::vector<Track> week = {
        Trip("2024-05-14 09:00:00", "10.040 KM", kUsageBusiness, "거래처 방문"),
        Trip("2024-05-13 08:10:00", "12.350 KM", kUsageCommute, ""),
        Trip("2024-05-13 18:00:00", "5.000 KM", "", "주유", false),
        Trip("2024-05-15 07:00:00", "3.000 KM", "", ""),
    };
    // In case one, 12,345.6 gives 123456 tenths. 12.350 KM rounds to 124, 10.040 to 100 and 3.000
    // to 30, each added after the odometer where the previous row ended. That makes 254 in all,
    // 124 + 100 = 224 for business use, and 224 / 254 = 88.19% shown as 88.2.
    const LogCase cases[] = {
        {"ticked tracks in time order, the odometer running on from its start",
         week,
         true,
         "12,345.6",
         {{"2024-05-13(월)", 123456, 123580, 124, 124, -1},
          {"2024-05-14(화)", 123580, 123680, 100, -1, 100},
          {"2024-05-15(수)", 123680, 123710, 30, -1, -1}},
         254,
         124,
         100,
         224,
         "88.2"},
        {"every track when not only the ticked ones are asked for",
         week,
         false,
         "",
         {{"2024-05-13(월)", 0, 124, 124, 124, -1},
          {"2024-05-13(월)", 124, 174, 50, -1, -1},
          {"2024-05-14(화)", 174, 274, 100, -1, 100},
          {"2024-05-15(수)", 274, 304, 30, -1, -1}},
         304,
         124,
         100,
         224,
         "73.7"},
        {"a total of 0 has no ratio",
         {Trip("2024-05-13 08:10:00", "0.049 KM", kUsageCommute, "")},
         true,
         "100",
         {{"2024-05-13(월)", 1000, 1000, 0, 0, -1}},
         0,
         0,
         0,
         0,
         "-"},
        {"no track at all", {}, true, "7", {}, 0, 0, 0, 0, "-"},
        {"the same start time keeps the list's order; a usage of its own counts nowhere",
         {Trip("2024-05-13 08:10:00", "1.000 KM", "개인용", ""),
          Trip("2024-05-13 08:10:00", "2.000 KM", kUsageBusiness, "")},
         true,
         "0.04",
         {{"2024-05-13(월)", 0, 10, 10, -1, -1}, {"2024-05-13(월)", 10, 30, 20, -1, 20}},
         30,
         0,
         20,
         20,
         "66.7"},
    };
    // With every track and no odometer, the chain starts at 0 and 224 / 304 gives 73.7. 0.049 KM
    // rounds to 0, and a total of 0 leaves the ratio as -. An odometer of 0.04 rounds to 0 tenths,
    // equal start times keep their order, and a usage that is neither constant counts in no
    // column, so 20 / 30 gives 66.7.
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.what);
        const VehicleLog log =
            BuildVehicleLog(c.tracks, Driver(), Vehicle(c.odometer), c.selectedOnly);
        EXPECT_EQ(Rows(log), c.rows);
        EXPECT_EQ(log.totalDistance, c.total);
        EXPECT_EQ(log.commuteDistance, c.commute);
        EXPECT_EQ(log.businessOnly, c.business);
        EXPECT_EQ(log.businessDistance, c.businessDistance);
        EXPECT_EQ(RatioText(log.businessRatio), c.ratio);
        // Department comes from the vehicle and driver from the settings, on every row.
        for (const VehicleLogRow& row : log.rows) {
            EXPECT_EQ(row.department, "영업부");
            EXPECT_EQ(row.driver, "김철수");
        }
    }
    // The period runs from the first row's date to the last one's. With no row it stays empty.
    const VehicleLog log = BuildVehicleLog(week, Driver(), Vehicle(), true);
    EXPECT_EQ(log.periodFrom, "2024-05-13");
    EXPECT_EQ(log.periodTo, "2024-05-15");
    EXPECT_EQ(log.corpName, "(주)모브라");
    EXPECT_EQ(log.carNumber, "12가 3456");
    EXPECT_TRUE(BuildVehicleLog({}, Driver(), Vehicle(), true).periodFrom.empty());
}

// A track read from a GPX file (or a logger's drive) has no start time or
// distance text: its first fix dates it and its fixes measure it.
TEST(VehicleLogTest, ATrackWithoutSummaryTextsIsDatedAndMeasuredByItsFixes) {
    // The GPX track's first fix is turned into a local date and time, so the zone must be pinned.
    const testing_support::ScopedTimeZone seoul("Asia/Seoul");
    Track gpx;
    gpx.selected = 1;
    gpx.usage = kUsageBusiness;
    // Two fixes 0.01 degrees of latitude and 300 s apart make about 1.1 km, so 11 tenths. These
    // count as business through the track's usage.
    gpx.points = {TrackPoint{1715555400, 37.50f, 127.5f}, TrackPoint{1715555700, 37.51f, 127.5f}};
    const std::vector<Track> tracks = {gpx, Trip("2024-05-13 07:00:00", "2.000 KM", "", "")};
    const VehicleLog log = BuildVehicleLog(tracks, Driver(), Vehicle(""), true);
    // The text trip at 07:00 sorts first, so the GPX track, ordered by the local time of its first
    // fix, comes second. With an empty odometer the chain starts at 0.
    EXPECT_EQ(Rows(log), (std::vector<RowView>{{"2024-05-13(월)", 0, 20, 20, -1, -1},
                                               {"2024-05-13(월)", 20, 31, 11, -1, 11}}));
    EXPECT_EQ(log.periodTo, "2024-05-13");
}

TEST(VehicleLogTest, NumbersAndDatesAsTheLogWritesThem) {
    const struct {
        const char* text;
        std::int64_t tenths;
    } distances[] = {{"12.345 KM", 123}, {"12.350 KM", 124}, {"0.049 KM", 0},
                     {"0.050 KM", 1},    {"KM", 0},          {"", 0},
                     {"1e300 KM", 0},    {"-1.250 KM", -13}};
    // Half a tenth rounds away from zero: 12.350 gives 124 and -1.250 gives -13, while 12.345
    // stays 123. Text without a number, or a number out of range, gives 0.
    for (const auto& d : distances) {
        EXPECT_EQ(DistanceTenths(d.text), d.tenths) << d.text;
    }
    const struct {
        const char* text;
        std::int64_t tenths;
    } odometers[] = {
        {"12,345.6", 123456}, {" 98 765 ", 987650}, {"", 0}, {"abc", 0}, {"100.05", 1001}};
    // Commas and spaces are dropped, even inside the number. Unreadable text gives 0, and 100.05
    // rounds up to 1001 tenths.
    for (const auto& o : odometers) {
        EXPECT_EQ(OdometerTenths(o.text), o.tenths) << o.text;
    }
    // TenthsText writes one decimal and keeps the sign below one km. RatioText reads per mille,
    // 625 being 62.5, and shows - when there is no ratio.
    EXPECT_EQ(TenthsText(123456), "12345.6");
    EXPECT_EQ(TenthsText(0), "0.0");
    EXPECT_EQ(TenthsText(-5), "-0.5");
    EXPECT_EQ(RatioText(std::nullopt), "-");
    EXPECT_EQ(RatioText(625), "62.5");

    const struct {
        const char* time;
        const char* date;
    } dates[] = {
        {"2024-05-13 08:10:00", "2024-05-13(월)"},
        {"2024-05-19 23:59:59", "2024-05-19(일)"},
        {"2024-02-29 12:00:00", "2024-02-29(목)"},
        {"2000-01-01 00:00:00", "2000-01-01(토)"},
        {"1970-01-01 09:00:00", "1970-01-01(목)"},
        {"1969-12-31 23:00:00", "1969-12-31(수)"},
        {"2023-02-29 12:00:00", "2023-02-29 12:00:00"},
        {"2024-5-13", "2024-5-13"},
        {"", ""},
    };
    // A valid date gains its weekday in parentheses, also before 1970 and on a leap day. An
    // impossible or unpadded date, or an empty text, comes back unchanged.
    for (const auto& d : dates) {
        EXPECT_EQ(DateWithWeekday(d.time), d.date) << d.time;
    }
}

// Dates come from start times: earliest first, latest last, and one date when they agree, with
// undated and malformed ones skipped. The car number follows after an underscore.
TEST(VehicleLogTest, SuggestedFileNamesCarryThePeriodAndTheCar) {
    const auto started = [](const char* start) {
        Track track;
        track.startTime = start;
        return track;
    };
    const Track may13 = started("2024-05-13 08:18:59");
    const Track may20 = started("2024-05-20 18:00:00");
    const Track undated = started("");
    const struct {
        std::vector<Track> tracks;
        std::string car;
        std::string name;
    } cases[] = {
        {{may20, may13, undated}, "12가3456", "운행기록_2024-05-13~2024-05-20_12가3456"},
        {{may13, may13}, "", "운행기록_2024-05-13"},
        {{undated}, "12가3456", "운행기록_12가3456"},
        {{}, "", "운행기록"},
        // What a file name may not hold is left out of the car number.
        {{may13}, " ../12:가*34?56\"<>|\x01 ", "운행기록_2024-05-13_12가3456"},
        {{started("2024-5-13 08:00")}, "", "운행기록"},
    };
    // For the messy car number, spaces, dots, slashes, the characters : * ? " < > | and control
    // bytes are dropped, keeping the Hangul and digits.
    for (const auto& c : cases) {
        EXPECT_EQ(SuggestedFileName(c.tracks, c.car), c.name) << c.name;
    }
}

// The remark is the purpose, then the start and end address in parentheses with an arrow. An
// address that is empty or No Data shows as -, and when both are unknown the parentheses are left
// out.
TEST(VehicleLogTest, RemarkIsThePurposeThenTheKnownAddresses) {
    Track track;
    track.purpose = "거래처 방문";
    track.startAddress = "서울 중구 세종대로 110";
    track.endAddress = "No Data";
    EXPECT_EQ(VehicleLogRemark(track), "거래처 방문 (서울 중구 세종대로 110 → -)");
    track.purpose.clear();
    track.endAddress = "성남시 분당구";
    EXPECT_EQ(VehicleLogRemark(track), "(서울 중구 세종대로 110 → 성남시 분당구)");
    track.startAddress = "No Data";
    track.endAddress.clear();
    EXPECT_EQ(VehicleLogRemark(track), "");
    track.purpose = "주유";
    EXPECT_EQ(VehicleLogRemark(track), "주유");
}

// Each test gets its own ScratchDir to write workbooks into.
class VehicleLogWorkbookTest : public ::testing::Test {
protected:
    // Three ticked trips. The first holds a comma, quotes and both addresses, so the remark cell
    // is tested with them.
    static VehicleLog SampleLog() {
        std::vector<Track> tracks = {
            Trip("2024-05-13 08:10:00", "12.350 KM", kUsageCommute, "본사, \"A동\" 출근"),
            Trip("2024-05-14 09:00:00", "10.040 KM", kUsageBusiness, "거래처 방문"),
            Trip("2024-05-15 07:00:00", "3.000 KM", "", ""),
        };
        tracks[0].startAddress = "서울특별시 중구 세종대로 110";
        tracks[0].endAddress = "경기도 성남시 분당구 판교역로 235";
        return BuildVehicleLog(tracks, Driver(), Vehicle(), true);
    }

    ScratchDir dir;
};

TEST_F(VehicleLogWorkbookTest, AReaderSeesTheLogAsNumbersAndKoreanText) {
    const std::string path = dir.File("운행기록부.xlsx");
    const SaveResult saved = WriteVehicleLogXlsx(path, SampleLog());
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.message, kVehicleLogSaved);
    EXPECT_EQ(saved.caption, kVehicleLogSaveCaption);

    // The sheet as the separate reader saw it. output carries the reader's messages when it could
    // not read the file.
    const XlsxSheet sheet = ReadXlsx(path);
    ASSERT_TRUE(sheet.read) << sheet.output;
    EXPECT_EQ(sheet.Info("#title"), "운행기록부");
    EXPECT_EQ(sheet.Text("A1"), "업무용승용차 운행기록부");
    EXPECT_EQ(sheet.Text("B2"), "2024-05-13 ~ 2024-05-15");
    EXPECT_EQ(sheet.Text("E2"), "(주)모브라");
    EXPECT_EQ(sheet.Text("H2"), "123-45-67890");
    EXPECT_EQ(sheet.Text("B3"), "쏘나타");
    EXPECT_EQ(sheet.Text("E3"), "12가 3456");
    // The headers span rows 5 and 6: the user and usage headings sit in row 5 over their
    // sub-columns in row 6.
    const char* const heads[][2] = {{"A5", "사용일자(요일)"},
                                    {"B5", "사용자"},
                                    {"B6", "부서"},
                                    {"C6", "성명"},
                                    {"D5", "주행 전 계기판의 거리(km)"},
                                    {"E5", "주행 후 계기판의 거리(km)"},
                                    {"F5", "주행거리(km)"},
                                    {"G5", "업무용 사용거리(km)"},
                                    {"G6", "출·퇴근용(km)"},
                                    {"H6", "일반 업무용(km)"},
                                    {"I5", "비고"}};
    for (const auto& head : heads) {
        EXPECT_EQ(sheet.Text(head[0]), head[1]) << head[0];
    }

    // The first row: numbers as numbers, with one decimal shown.
    EXPECT_EQ(sheet.Text("A7"), "2024-05-13(월)");
    EXPECT_EQ(sheet.Text("B7"), "영업부");
    EXPECT_EQ(sheet.Text("C7"), "김철수");
    // 123456 tenths plus 124 gives 123580, shown as 12358.0.
    EXPECT_DOUBLE_EQ(sheet.Number("D7"), 12345.6);
    EXPECT_DOUBLE_EQ(sheet.Number("E7"), 12358.0);
    EXPECT_DOUBLE_EQ(sheet.Number("F7"), 12.4);
    EXPECT_DOUBLE_EQ(sheet.Number("G7"), 12.4);
    EXPECT_TRUE(sheet.Empty("H7"));
    EXPECT_EQ(sheet.Info("#format D7"), "0.0");
    // A Korean purpose with a comma and quotes, as typed.
    EXPECT_EQ(
        sheet.Text("I7"),
        "본사, \"A동\" 출근 (서울특별시 중구 세종대로 110 → 경기도 성남시 분당구 판교역로 235)");
    // Row 8 is the business trip. Row 9 is the trip with no usage: both its usage cells are empty
    // and its odometer ends at 123710 tenths.
    EXPECT_DOUBLE_EQ(sheet.Number("H8"), 10.0);
    EXPECT_TRUE(sheet.Empty("G9"));
    EXPECT_TRUE(sheet.Empty("H9"));
    EXPECT_DOUBLE_EQ(sheet.Number("E9"), 12371.0);

    // The totals.
    EXPECT_EQ(sheet.Text("A10"), "합계");
    // 25.4 is 254 tenths. D13 adds commute and business, 12.4 + 10.0, and the ratio is written as
    // a number.
    EXPECT_DOUBLE_EQ(sheet.Number("F10"), 25.4);
    EXPECT_DOUBLE_EQ(sheet.Number("G10"), 12.4);
    EXPECT_DOUBLE_EQ(sheet.Number("H10"), 10.0);
    EXPECT_EQ(sheet.Text("A12"), "사업연도 총주행거리(km)");
    EXPECT_DOUBLE_EQ(sheet.Number("D12"), 25.4);
    EXPECT_EQ(sheet.Text("A13"), "사업연도 업무용 사용거리(km)");
    EXPECT_DOUBLE_EQ(sheet.Number("D13"), 22.4);
    EXPECT_EQ(sheet.Text("A14"), "업무사용비율(%)");
    EXPECT_DOUBLE_EQ(sheet.Number("D14"), 88.2);
    EXPECT_EQ(sheet.Text("A16"), std::string(kVehicleLogNote));

    // Printing: the two header rows on every page, A4 landscape, one page wide.
    EXPECT_EQ(sheet.Info("#print_title_rows"), "$5:$6");
    EXPECT_EQ(sheet.Info("#orientation"), "landscape");
    EXPECT_EQ(sheet.Info("#paper"), "9");
    EXPECT_EQ(sheet.Info("#fit_to_page"), "True");
    EXPECT_EQ(sheet.Info("#fit_width"), "1");
    EXPECT_EQ(sheet.Info("#fit_height"), "0");
    EXPECT_EQ(sheet.Info("#merged A1:I1"), "yes");
    EXPECT_EQ(sheet.Info("#merged G5:H5"), "yes");
    // Columns fit what they hold.
    EXPECT_GE(std::stod(sheet.Info("#width A")), CellTextWidth("2024-05-13(월)"));
    EXPECT_GE(std::stod(sheet.Info("#width D")), CellTextWidth("12345.6"));
    EXPECT_GE(std::stod(sheet.Info("#width C")), CellTextWidth("김철수"));
    // The remark is wider than a landscape page allows a column: it wraps.
    EXPECT_GT(CellTextWidth(sheet.Text("I7")), 62.0);
    EXPECT_NEAR(std::stod(sheet.Info("#width I")), 60.7, 0.1);
}

TEST_F(VehicleLogWorkbookTest, ASoleProprietorsWordsAndAnotherNote) {
    // The same log is written twice, with only the label, the period word and the note changed
    // between the two.
    VehicleLog log = SampleLog();
    const XlsxSheet corporation = [&] {
        EXPECT_TRUE(WriteVehicleLogXlsx(dir.File("corporation.xlsx"), log).ok);
        return ReadXlsx(dir.File("corporation.xlsx"));
    }();
    ASSERT_TRUE(corporation.read) << corporation.output;
    EXPECT_EQ(corporation.Text("D2"), "법인명");

    log.nameLabel = kIndividualNameLabel;
    log.periodWord = kIndividualPeriodWord;
    log.note = "※ 계기판 기록에 맞춘 거리입니다.";
    ASSERT_TRUE(WriteVehicleLogXlsx(dir.File("individual.xlsx"), log).ok);
    const XlsxSheet sheet = ReadXlsx(dir.File("individual.xlsx"));
    ASSERT_TRUE(sheet.read) << sheet.output;
    EXPECT_EQ(sheet.Text("D2"), "상호");
    EXPECT_EQ(sheet.Text("E2"), "(주)모브라");
    EXPECT_EQ(sheet.Text("A12"), "과세기간 총주행거리(km)");
    EXPECT_EQ(sheet.Text("A13"), "과세기간 업무용 사용거리(km)");
    EXPECT_EQ(sheet.Text("A16"), "※ 계기판 기록에 맞춘 거리입니다.");
}

// With no rows the totals start at row 7, and the ratio row moves up to 11.
TEST_F(VehicleLogWorkbookTest, NoDistanceShowsADashForTheRatio) {
    const std::string path = dir.File("empty.xlsx");
    ASSERT_TRUE(WriteVehicleLogXlsx(path, BuildVehicleLog({}, Driver(), Vehicle(), true)).ok);
    const XlsxSheet sheet = ReadXlsx(path);
    ASSERT_TRUE(sheet.read) << sheet.output;
    EXPECT_EQ(sheet.Text("A7"), "합계");
    EXPECT_DOUBLE_EQ(sheet.Number("F7"), 0.0);
    EXPECT_EQ(sheet.Text("A11"), "업무사용비율(%)");
    EXPECT_EQ(sheet.Text("D11"), "-");
    EXPECT_TRUE(sheet.Empty("B2"));  // no period without a row
}

TEST_F(VehicleLogWorkbookTest, DamagedTextsStillGiveAWorkbook) {
    std::vector<Track> tracks = {Trip("2024-05-13 08:10:00", "1.000 KM", "", "")};
    // Two bytes that are not valid UTF-8, a control byte, markup characters, and a text longer
    // than a cell can hold.
    tracks[0].purpose = std::string("A\xB0\xA1 \x01<b>&") + std::string(40000, 'x');
    const std::string path = dir.File("damaged.xlsx");
    ASSERT_TRUE(WriteVehicleLogXlsx(path, BuildVehicleLog(tracks, Driver(), Vehicle(), true)).ok);
    const XlsxSheet sheet = ReadXlsx(path);
    ASSERT_TRUE(sheet.read) << sheet.output.substr(0, 2000);
    // Each bad byte becomes U+FFFD, the control byte is dropped, and < and & stay as text.
    EXPECT_EQ(sheet.Text("I7").substr(0, 12), "A\xEF\xBF\xBD\xEF\xBF\xBD <b>&");
    // The text is cut to 32767 characters, the limit of a spreadsheet cell: 32765 one-byte
    // characters plus two of three bytes make 32771.
    EXPECT_EQ(sheet.Text("I7").size(), 32767u + 2 * 2);  // two U+FFFD of three bytes each
}

TEST_F(VehicleLogWorkbookTest, WrittenThroughATemporaryFileOrNotAtAll) {
    const std::string path = dir.File("log.xlsx");
    testing_support::WriteBytes(path, "the log saved before");
    // The failing save targets a folder that does not exist. The earlier file at another path
    // keeps its bytes.
    const SaveResult failed = WriteVehicleLogXlsx(dir.File("no/such/folder/log.xlsx"), SampleLog());
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, kVehicleLogSaveFailed);
    EXPECT_EQ(testing_support::ReadBytes(path), "the log saved before");

    ASSERT_TRUE(WriteVehicleLogXlsx(path, SampleLog()).ok);
    // A workbook is a ZIP archive, whose data starts with PK.
    EXPECT_EQ(testing_support::ReadBytes(path).substr(0, 2), "PK");
    // Only log.xlsx is left in the scratch folder after the saves.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);  // no temporary file left behind

    // The extension is added only when the path lacks it.
    EXPECT_EQ(AddXlsxExtension("/tmp/log"), "/tmp/log.xlsx");
    EXPECT_EQ(AddXlsxExtension("/tmp/log.xlsx"), "/tmp/log.xlsx");
}

}  // namespace
}  // namespace movra
