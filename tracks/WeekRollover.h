#pragma once

// The 1024-week fault of GPS receivers: the week number a receiver hears is
// ten bits wide and wraps every 1024 weeks (19.6 years); firmware that does
// not know which era it lives in dates its fixes 1024 weeks early (since
// April 2019 many MediaTek loggers put a 2026 trip in 2006). A fix more than
// 1024 weeks before the reference time cannot be a fix of a logger still in
// use with a right clock: it gets 1024 weeks added, again while that still
// holds. A genuine old log, within 1024 weeks of the reference, is left as it
// is; so is a fix without a time (0).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "protocol/Records.h"

namespace movra {

inline constexpr std::int64_t kGpsWeekRolloverSeconds = std::int64_t{1024} * 7 * 86400;

// The time `time` is moved to against `reference` (both seconds since 1970).
std::uint32_t RolloverCorrectedTime(std::uint32_t time, std::int64_t reference);

// The records with their rolled-over times corrected, or nothing when no
// fix needs it (the records are then used as they are, not copied).
// `moved` gets the number of fixes moved.
std::optional<std::vector<DecodedRecord>> CorrectWeekRollover(
    const std::vector<DecodedRecord>& records, std::int64_t reference, std::size_t& moved);

// "YYYY-MM-DD" as 00:00:00 UTC of that day; nothing for any other text or a
// day that does not exist.
std::optional<std::int64_t> ParseReferenceDate(std::string_view text);

}  // namespace movra
