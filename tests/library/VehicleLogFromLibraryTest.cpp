// The business-vehicle log of a period made from the library: which trips a
// period holds (local days, business years across the new year), the odometer
// chain through every earlier trip and stretched to the readings, the
// warnings, the header words and the edited rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "tracks/VehicleLogXlsx.h"

namespace movra {
namespace {

using testing::At;
using testing::Trip;

class VehicleLogFromLibraryTest : public testing::LibraryFixture {
protected:
    // The failure is recorded with EXPECT rather than ASSERT, so a failed call still returns
    // something: a default PeriodLog with no rows. The test's own checks then fail on the empty
    // log instead of calling value() on an error.
    PeriodLog Log(VehicleId car, const LogPeriod& period, LogHeader header = {}) {
        auto log = Library().MakeVehicleLog(car, period, header);
        EXPECT_TRUE(log.ok()) << log.error().english;
        return log.ok() ? log.value() : PeriodLog{};
    }

    // Collects the rows' date texts in row order, so comparing with a list checks both which trips
    // a period holds and their order.
    static std::vector<std::string> Dates(const VehicleLog& log) {
        std::vector<std::string> dates;
        for (const VehicleLogRow& row : log.rows) {
            dates.push_back(row.date);
        }
        return dates;
    }
};

TEST_F(VehicleLogFromLibraryTest, APeriodHoldsTheTripsThatStartInItsLocalDays) {
    const VehicleId car = Car();
    // Around the turns of months and years in Seoul time, which are 15:00 UTC
    // the day before.
    Import(car, {Trip(At(2024, 1, 31, 23, 50), 600, 1.0),  // ends in February
                 Trip(At(2024, 2, 1, 0, 10), 600, 2.0), Trip(At(2024, 2, 29, 23, 59, 59), 600, 3.0),
                 Trip(At(2024, 3, 31, 22, 0), 600, 4.0), Trip(At(2024, 4, 1, 0, 0), 600, 5.0),
                 Trip(At(2024, 12, 31, 23, 0), 600, 6.0), Trip(At(2025, 1, 1, 0, 30), 600, 7.0),
                 Trip(At(2025, 3, 31, 23, 59), 600, 8.0), Trip(At(2025, 4, 1, 0, 0), 600, 9.0)});
    struct Case {
        const char* what;
        LogPeriod period;
        std::vector<std::string> dates;
    };
    // January keeps the 23:50 trip of the 31st even though it ends in February, because a trip
    // belongs to the day it starts. The business year from April 2024 ends on 2025-03-31 and
    // leaves out the 2025-04-01 trip. The two dates include both ends.
    const Case cases[] = {
        {"January", LogPeriod::Month(2024, 1), {"2024-01-31(수)"}},
        {"a leap February", LogPeriod::Month(2024, 2), {"2024-02-01(목)", "2024-02-29(목)"}},
        {"the calendar year",
         LogPeriod::CalendarYear(2024),
         {"2024-01-31(수)", "2024-02-01(목)", "2024-02-29(목)", "2024-03-31(일)", "2024-04-01(월)",
          "2024-12-31(화)"}},
        {"a business year from April, across the new year",
         LogPeriod::BusinessYear(2024, 4),
         {"2024-04-01(월)", "2024-12-31(화)", "2025-01-01(수)", "2025-03-31(월)"}},
        {"two dates, both included",
         *LogPeriod::Dates({2024, 2, 29}, {2024, 4, 1}),
         {"2024-02-29(목)", "2024-03-31(일)", "2024-04-01(월)"}},
        {"a period without trips", LogPeriod::Month(2024, 6), {}},
    };
    for (const Case& c : cases) {
        const PeriodLog result = Log(car, c.period);
        EXPECT_EQ(Dates(result.log), c.dates) << c.what;
        // The header's bounds come from the period even when no row exists, as in the June case.
        EXPECT_EQ(result.log.periodFrom, DateText(c.period.first)) << c.what;
        EXPECT_EQ(result.log.periodTo, DateText(c.period.last)) << c.what;
        // Each row stands for exactly one trip of the period.
        EXPECT_EQ(result.trips.size(), c.dates.size()) << c.what;
    }
}

TEST_F(VehicleLogFromLibraryTest, TheChainRunsOnFromEveryEarlierTrip) {
    const VehicleId car = Car("12가3456", 500000);  // 50,000.0 km
    Import(car, {Trip(At(2024, 1, 10, 9, 0), 600, 10.0, "출퇴근용"),
                 Trip(At(2024, 1, 20, 9, 0), 600, 20.0),
                 Trip(At(2024, 2, 5, 9, 0), 600, 30.0, "일반업무용")});
    // Another vehicle's and a deleted trip do not count.
    const VehicleId van = Car("34나7890", 1000);
    Import(van, {Trip(At(2024, 1, 15, 9, 0), 600, 99.0)});
    Import(car, {Trip(At(2024, 1, 25, 9, 0), 600, 40.0)});
    // The expected chain of 500300 shows that index 2 is the 40 km trip of January 25, so that is
    // the trip deleted here.
    ASSERT_TRUE(Library().DeleteTrips({List(car).trips[2].id}).ok());

    const PeriodLog february = Log(car, LogPeriod::Month(2024, 2));
    ASSERT_EQ(february.log.rows.size(), 1u);
    const VehicleLogRow& row = february.log.rows[0];
    // The start of 500000 tenths, plus 10 km (100) and 20 km (200). The van's 99 km and the
    // deleted 40 km add nothing.
    EXPECT_EQ(row.odometerBefore, 500000 + 100 + 200);
    EXPECT_EQ(row.distance, 300);
    // 500300 plus the 300 tenths of the February trip.
    EXPECT_EQ(row.odometerAfter, 500600);
    // Its usage is "일반업무용", so its whole distance is business, and businessRatio 1000 is the full
    // share.
    EXPECT_EQ(row.business, 300);
    EXPECT_EQ(row.department, "영업부");
    EXPECT_EQ(row.driver, "김철수");
    EXPECT_EQ(february.log.carNumber, "12가3456");
    EXPECT_EQ(february.log.carModel, "쏘나타");
    EXPECT_EQ(february.log.totalDistance, 300);
    EXPECT_EQ(february.log.businessRatio, 1000);
    EXPECT_TRUE(february.warnings.empty());
}

TEST_F(VehicleLogFromLibraryTest, ReadingsStretchTheRowsBetweenThem) {
    const VehicleId car = Car("12가3456", 100000);
    // 3.3 + 3.3 + 3.4 km in February, then 5.0 km on March 1.
    Import(car,
           {Trip(At(2024, 2, 1, 9, 0), 600, 3.3, "출퇴근용"), Trip(At(2024, 2, 15, 9, 0), 600, 3.3),
            Trip(At(2024, 2, 29, 9, 0), 600, 3.4, "일반업무용"),
            Trip(At(2024, 3, 1, 9, 0), 600, 5.0)});
    // The odometer at the end of February 29 says 10.1 km were driven:
    // 3.333, 3.333, 3.434, and the tenth left over goes to the largest remainder.
    ASSERT_TRUE(Library().SetOdometerReading(car, {2024, 2, 29}, 100101).ok());
    const PeriodLog february = Log(car, LogPeriod::Month(2024, 2));
    ASSERT_EQ(february.log.rows.size(), 3u);
    std::vector<std::int64_t> distances, before;
    for (const VehicleLogRow& row : february.log.rows) {
        distances.push_back(row.distance);
        before.push_back(row.odometerBefore);
    }
    EXPECT_EQ(distances, (std::vector<std::int64_t>{33, 33, 35}));
    EXPECT_EQ(before, (std::vector<std::int64_t>{100000, 100033, 100066}));
    EXPECT_EQ(february.log.rows.back().odometerAfter, 100101);  // meets the reading
    EXPECT_EQ(february.log.rows.back().business, 35);
    EXPECT_EQ(february.log.totalDistance, 101);
    // Only the first trip carries the commute usage.
    EXPECT_EQ(february.log.commuteDistance, 33);
    // A stretch of 101 / 100 is 1 %, far below the 5 % at which a warning appears.
    EXPECT_TRUE(february.warnings.empty());  // 1 %
    // March runs on from the reading by GPS.
    const PeriodLog march = Log(car, LogPeriod::Month(2024, 3));
    ASSERT_EQ(march.log.rows.size(), 1u);
    EXPECT_EQ(march.log.rows[0].odometerBefore, 100101);
    // Without a later reading, 5.0 km stays 50 tenths.
    EXPECT_EQ(march.log.rows[0].distance, 50);
}

TEST_F(VehicleLogFromLibraryTest, AReadingOnThePeriodsFirstDayCoversThatDaysTrips) {
    const VehicleId car = Car("12가3456", 100000);
    Import(car, {Trip(At(2024, 1, 31, 9, 0), 600, 10.0), Trip(At(2024, 2, 1, 9, 0), 600, 10.0),
                 Trip(At(2024, 2, 2, 9, 0), 600, 10.0)});
    // The two trips up to the end of February 1 have 200 tenths by GPS against 204 by meter. Each
    // becomes 102, so the January 31 trip, outside the period, ends at 100102.
    ASSERT_TRUE(Library().SetOdometerReading(car, {2024, 2, 1}, 100204).ok());
    const PeriodLog february = Log(car, LogPeriod::Month(2024, 2));
    ASSERT_EQ(february.log.rows.size(), 2u);
    EXPECT_EQ(february.log.rows[0].odometerBefore, 100102);
    EXPECT_EQ(february.log.rows[0].odometerAfter, 100204);
    EXPECT_EQ(february.log.rows[1].odometerBefore, 100204);
    // The trip after the reading runs on by GPS, unstretched.
    EXPECT_EQ(february.log.rows[1].distance, 100);
}

TEST_F(VehicleLogFromLibraryTest, AStretchBeyondFivePercentIsNamedAndTheLogStillMade) {
    const VehicleId car = Car("12가3456", 100000);
    Import(car, {Trip(At(2024, 5, 2, 9, 0), 600, 50.0), Trip(At(2024, 5, 20, 9, 0), 600, 50.0),
                 Trip(At(2024, 6, 10, 9, 0), 600, 100.0)});
    struct Case {
        const char* what;
        // Both May trips are 50 km, so the GPS total is 1000 tenths. For example, 101060 gives
        // 1060 tenths, 6 % more.
        std::int64_t mayReading;  // 100 km by GPS in May
        std::optional<std::int64_t> percent;
    };
    const Case cases[] = {
        {"exactly 5 % more is no warning", 101050, std::nullopt}, {"more than 5 % more", 101060, 6},
        {"exactly 5 % less is no warning", 100950, std::nullopt}, {"more than 5 % less", 100940, 6},
        {"the car was driven with the logger off", 101500, 50},
    };
    for (const Case& c : cases) {
        // Each case writes a reading on the same date. The expected meterTenths, the reading minus
        // 100000, show that it replaces the previous case's reading.
        ASSERT_TRUE(Library().SetOdometerReading(car, {2024, 5, 31}, c.mayReading).ok());
        const PeriodLog may = Log(car, LogPeriod::Month(2024, 5));
        ASSERT_EQ(may.log.rows.size(), 2u) << c.what;
        // The last May row meets the reading whether or not a warning is given.
        EXPECT_EQ(may.log.rows.back().odometerAfter, c.mayReading) << c.what;
        ASSERT_EQ(may.warnings.size(), c.percent ? 1u : 0u) << c.what;
        if (c.percent) {
            const OdometerWarning& warning = may.warnings[0];
            EXPECT_EQ(warning.percent, *c.percent) << c.what;
            EXPECT_EQ(warning.text, "GPS 거리와 계기판 거리가 " + std::to_string(*c.percent) +
                                        "% 다릅니다 - 기록이 빠졌을 수 있습니다");
            // With no earlier reading, the compared stretch starts at the vehicle's starting
            // odometer.
            EXPECT_FALSE(warning.from.has_value());  // from ODOMETER_START
            EXPECT_EQ(warning.to, (CalendarDate{2024, 5, 31}));
            EXPECT_EQ(warning.gpsTenths, 1000);
            EXPECT_EQ(warning.meterTenths, c.mayReading - 100000);
        }
        // June is not stretched (no reading after it) and carries no warning
        // of May's.
        EXPECT_TRUE(Log(car, LogPeriod::Month(2024, 6)).warnings.empty()) << c.what;
        // The year reaches into May's stretch.
        EXPECT_EQ(Log(car, LogPeriod::CalendarYear(2024)).warnings.size(), c.percent ? 1u : 0u);
    }
}

TEST_F(VehicleLogFromLibraryTest, AnIndividualsWordsAndTheEditedRows) {
    const VehicleId car = Car();
    Import(car, {Trip(At(2024, 5, 13, 8, 0), 600, 10.0, "출퇴근용", "출근"),
                 Trip(At(2024, 5, 14, 8, 0), 600, 10.0)});
    const TripList list = List(car);
    // Trip 1 had no usage or remark, so giving them now does not make it edited.
    ASSERT_TRUE(Library().SetLabels(list.trips[1].id, "일반업무용", "방문").ok());  // first set
    // The edit date written into the remark is taken from this clock.
    now_ = At(2024, 6, 3, 10, 0);
    // A nullopt remark keeps trip 0's "출근" and changes only its usage, which marks the row as
    // edited.
    ASSERT_TRUE(Library().SetLabels(list.trips[0].id, "일반업무용", std::nullopt).ok());

    LogHeader header;
    header.corpName = "모브라상회";
    header.bizRegNum = "123-45-67890";
    // An individual gets "상호" and "과세기간", and a corporation gets "법인명" and "사업연도".
    header.taxpayer = Taxpayer::Individual;
    const PeriodLog log = Log(car, LogPeriod::Month(2024, 5), header);
    EXPECT_EQ(log.log.nameLabel, "상호");
    EXPECT_EQ(log.log.periodWord, "과세기간");
    EXPECT_EQ(log.log.corpName, "모브라상회");
    EXPECT_EQ(log.log.bizRegNum, "123-45-67890");
    ASSERT_EQ(log.log.rows.size(), 2u);
    EXPECT_TRUE(log.log.rows[0].edited);
    EXPECT_EQ(log.log.rows[0].remark, "출근 ※ 수정 2024-06-03");
    EXPECT_FALSE(log.log.rows[1].edited);
    EXPECT_EQ(log.log.rows[1].remark, "방문");
    EXPECT_NE(log.log.note.find("※ 수정"), std::string::npos);
    // Both trips now carry "일반업무용", so the whole distance is business.
    EXPECT_EQ(log.log.businessRatio, 1000);

    header.taxpayer = Taxpayer::Corporation;
    const PeriodLog corporation = Log(car, LogPeriod::Month(2024, 5), header);
    EXPECT_EQ(corporation.log.nameLabel, "법인명");
    EXPECT_EQ(corporation.log.periodWord, "사업연도");

    // The workbook writer takes it as it takes the window's log.
    const std::string path = dir_ / "log.xlsx";
    EXPECT_TRUE(WriteVehicleLogXlsx(path, log.log).ok);
    // A vehicle id that does not exist gives an error of kind NotFound.
    EXPECT_EQ(Library().MakeVehicleLog(999, LogPeriod::Month(2024, 5), header).error().kind,
              LibraryErrorKind::NotFound);
}

}  // namespace
}  // namespace movra
