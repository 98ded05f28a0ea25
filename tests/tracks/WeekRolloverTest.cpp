/*
 * Checks CorrectWeekRollover and ParseReferenceDate. A table of time lists, each turned into
 * records with fixed positions, is run against one reference. For each case the test compares the
 * number of moved records and the corrected times; an empty expected list means no corrected copy
 * comes back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tracks/WeekRollover.h"

namespace movra {
namespace {

constexpr std::int64_t kWeeks1024 = kGpsWeekRolloverSeconds;
// 2026-05-13 00:00:00 UTC.
constexpr std::int64_t kReference = 1778630400;
constexpr std::uint32_t kTrip2026 = 1778500000;  // 2026-05-11
// kTrip2026 is 130,400 s before kReference, so this falls 130,400 s past the 1024-week limit and
// must be moved forward.
constexpr std::uint32_t kTrip2006 = static_cast<std::uint32_t>(kTrip2026 - kWeeks1024);  // rolled
// Within 1024 weeks of the reference, so it counts as a real old date and is left alone.
constexpr std::uint32_t kGenuine2010 = 1273708800;  // 2010-05-13

// Every record gets the same lat and lon so the loop below can confirm that only the time changes.
std::vector<DecodedRecord> Records(const std::vector<std::uint32_t>& times) {
    std::vector<DecodedRecord> records;
    for (const std::uint32_t t : times) {
        DecodedRecord r{};
        r.time = t;
        r.lat = 37.5f;
        r.lon = 127.0f;
        records.push_back(r);
    }
    return records;
}

// Rolled dates, genuine old dates and both in one log, against the reference.
TEST(WeekRolloverTest, TheTable) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> in;
        std::vector<std::uint32_t> out;  // empty: nothing to correct, nothing copied
        std::size_t moved;
    } cases[] = {
        {"rolled", {kTrip2006, kTrip2006 + 5}, {kTrip2026, kTrip2026 + 5}, 2},
        {"genuine old", {kGenuine2010, kGenuine2010 + 5}, {}, 0},
        {"right clock", {kTrip2026}, {}, 0},
        {"mixed",
         {kGenuine2010, kTrip2006, kTrip2026, 0},
         {kGenuine2010, kTrip2026, kTrip2026, 0},
         1},
        // Rolled twice (a 1987-era date): 1024 weeks added while it still holds.
        {"rolled twice", {static_cast<std::uint32_t>(kTrip2026 - 2 * kWeeks1024)}, {kTrip2026}, 1},
        // Exactly 1024 weeks before the reference is not more than that.
        {"at the limit", {static_cast<std::uint32_t>(kReference - kWeeks1024)}, {}, 0},
        {"no time", {0, 0}, {}, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a call that never writes moved fails every case,
        // including those expecting 0.
        std::size_t moved = 99;
        const auto corrected = CorrectWeekRollover(Records(c.in), kReference, moved);
        EXPECT_EQ(moved, c.moved) << c.name;
        // An empty expected list means CorrectWeekRollover returns nullopt rather than an
        // unchanged copy.
        if (c.out.empty()) {
            EXPECT_FALSE(corrected.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(corrected.has_value()) << c.name;
        ASSERT_EQ(corrected->size(), c.out.size()) << c.name;
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ((*corrected)[i].time, c.out[i]) << c.name << " " << i;
            EXPECT_EQ((*corrected)[i].lat, 37.5f) << c.name;  // only the time moves
        }
    }
}

TEST(WeekRolloverTest, ReferenceDates) {
    EXPECT_EQ(ParseReferenceDate("2026-05-13"), std::optional<std::int64_t>(kReference));
    EXPECT_EQ(ParseReferenceDate("1970-01-01"), std::nullopt);  // before GPS time began
    EXPECT_EQ(ParseReferenceDate("2024-02-29"), std::optional<std::int64_t>(1709164800));
    // Rejects an unpadded month, month 13, Feb 29 in a non-leap year, April 31, other separators,
    // a trailing space and letters.
    for (const char* wrong : {"", "2026-5-13", "2026-13-01", "2025-02-29", "2026-04-31",
                              "2026/05/13", "20260513", "2026-05-13 ", "abcd-ef-gh"}) {
        EXPECT_EQ(ParseReferenceDate(wrong), std::nullopt) << wrong;
    }
}

}  // namespace
}  // namespace movra
