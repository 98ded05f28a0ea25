// What the "운행기록 보관함" dialog shows: the period picked, the rows of a
// stored library's trips, the totals with the ratio, and an odometer reading
// as typed.

#include <gtest/gtest.h>

#include "app/TripLibraryView.h"
#include "tests/library/LibraryTestSupport.h"

namespace movra::testing {
namespace {

// The business-year start month moves the year: 2024 starting in April runs 2024-04-01 to
// 2025-03-31, and starting in January it equals the calendar year. An expected nullopt means
// PeriodOf refuses the choice, as it does when the end date comes before the start.
TEST(TripLibraryViewTest, PeriodsOfEveryKind) {
    const struct {
        const char* name;
        PeriodChoice choice;
        int businessYearStart;
        std::optional<std::string> expected;
    } cases[] = {
        {"calendar year",
         {PeriodKind::CalendarYear, 2024, 1, {}, {}},
         4,
         "2024-01-01 ~ 2024-12-31"},
        {"business year from April",
         {PeriodKind::BusinessYear, 2024, 1, {}, {}},
         4,
         "2024-04-01 ~ 2025-03-31"},
        {"business year from January",
         {PeriodKind::BusinessYear, 2024, 1, {}, {}},
         1,
         "2024-01-01 ~ 2024-12-31"},
        {"February of a leap year",
         {PeriodKind::Month, 2024, 2, {}, {}},
         1,
         "2024-02-01 ~ 2024-02-29"},
        {"two dates",
         {PeriodKind::Dates, 0, 0, {2024, 5, 13}, {2024, 6, 2}},
         1,
         "2024-05-13 ~ 2024-06-02"},
        {"one day",
         {PeriodKind::Dates, 0, 0, {2024, 5, 13}, {2024, 5, 13}},
         1,
         "2024-05-13 ~ 2024-05-13"},
        {"two dates the wrong way round",
         {PeriodKind::Dates, 0, 0, {2024, 6, 2}, {2024, 5, 13}},
         1,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<LogPeriod> period = PeriodOf(c.choice, c.businessYearStart);
        // ASSERT stops the test on a mismatch, so the dereference of c.expected below never
        // reaches an empty optional.
        ASSERT_EQ(period.has_value(), c.expected.has_value()) << c.name;
        if (period) {
            EXPECT_EQ(PeriodText(*period), *c.expected) << c.name;
        }
    }
}

class TripLibraryViewRowsTest : public LibraryFixture {};

// Three trips are imported, the second is relabelled and the third deleted, and the rows and
// totals then have to show all three states.
TEST_F(TripLibraryViewRowsTest, RowsAndTotalsOfStoredTrips) {
    const VehicleId car = Car();
    // The second number is the length in seconds and the third the distance: 1200 s after 08:00
    // gives the 08:20:00 end, and 12.34 shows as "12.3".
    const std::vector<Track> tracks = {
        Trip(At(2024, 5, 13, 8), 1200, 12.34, "출퇴근용"),
        Trip(At(2024, 5, 13, 10), 1800, 20.0, "일반업무용", "거래처"),
        Trip(At(2024, 5, 14, 9), 600, 3.0),
    };
    auto report = Library().Import(car, tracks, TripSource{SourceKind::Logger, "RA260", 0});
    ASSERT_TRUE(report.ok());
    // The import report lists the tracks in the order they were given, so index 1 is the second
    // trip.
    const TripId second = report->tracks[1].trip;
    // The nullopt leaves the purpose alone, which is why row 1 keeps "거래처" and is marked edited.
    ASSERT_TRUE(Library().SetLabels(second, std::string("출퇴근용"), std::nullopt).ok());
    ASSERT_TRUE(Library().DeleteTrips({report->tracks[2].trip}).ok());

    // The true in the query brings deleted trips back into the list, which is why three rows come
    // back while one trip is deleted.
    auto list = Library().ListTrips(TripQuery{car, {}, {}, true});
    ASSERT_TRUE(list.ok());
    const std::vector<TripRow> rows = TripRows(*list);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].start, "2024-05-13 08:00:00");
    EXPECT_EQ(rows[0].end, "2024-05-13 08:20:00");
    EXPECT_EQ(rows[0].distance, "12.3");
    EXPECT_FALSE(rows[0].edited);
    EXPECT_EQ(rows[1].usage, "출퇴근용");
    EXPECT_EQ(rows[1].purpose, "거래처");
    EXPECT_TRUE(rows[1].edited);
    EXPECT_TRUE(rows[2].deleted);
    // The deleted trip is listed on request but counts nowhere.
    EXPECT_EQ(TotalsText(*list),
              "출퇴근용 2건 32.3 km\n합계 2건 32.3 km · 업무용 32.3 km · "
              "업무사용비율 100.0%");

    // Totals of 12.34 + 20.0 give 32.3 km over 2 trips, with the deleted 3.0 km left out. With no
    // trips the ratio is shown as "-" instead of a number.
    TripList empty;
    EXPECT_EQ(TotalsText(empty), "합계 0건 0.0 km · 업무용 0.0 km · 업무사용비율 -");
}

// Readings come back in tenths: "12,345.6" is 123456. Commas and blanks between the digits are
// accepted, but more than one decimal, a sign, an exponent, a second point, a leading point or too
// many digits gives nullopt.
TEST(TripLibraryViewTest, OdometerReadingsAsTyped) {
    const struct {
        const char* text;
        std::optional<std::int64_t> tenths;
    } cases[] = {
        {"12345", 123450},       {"12,345.6", 123456},
        {" 12 345.6", 123456},   {"0.5", 5},
        {"", std::nullopt},      {"12.34", std::nullopt},
        {"-5", std::nullopt},    {"1e3", std::nullopt},
        {"1.2.3", std::nullopt}, {"9999999999", std::nullopt},
        {".5", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseOdometerText(c.text), c.tenths) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace movra::testing
