/*
 * Moves GPS fixes dated at least 1024 weeks early forward against a reference time:
 * CorrectWeekRollover finds the first fix that needs it, copies the records and runs
 * RolloverCorrectedTime on each fix from there, and ParseReferenceDate turns a day given as text
 * into that reference.
 */
#include "tracks/WeekRollover.h"

#include "base/UtcTime.h"

namespace movra {

std::uint32_t RolloverCorrectedTime(std::uint32_t time, std::int64_t reference) {
    if (time == 0) {
        return time;
    }
    std::int64_t t = time;
    // With reference 1,800,000,000 and time 1,100,000,000 the gap 700,000,000 exceeds 619,315,200
    // once, giving 1,719,315,200.
    while (reference - t > kGpsWeekRolloverSeconds) {
        t += kGpsWeekRolloverSeconds;
    }
    // The reference is a date a 32-bit time can hold; anything that would not
    // fit stays where it was.
    return t <= 0xFFFFFFFFll ? static_cast<std::uint32_t>(t) : time;
}

std::optional<std::vector<DecodedRecord>> CorrectWeekRollover(
    const std::vector<DecodedRecord>& records, std::int64_t reference, std::size_t& moved) {
    moved = 0;
    // Looked for first: the fixes of a logger with a right clock are never
    // copied.
    const std::int64_t limit = reference - kGpsWeekRolloverSeconds;
    std::size_t first = records.size();
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The same test as reference - time > kGpsWeekRolloverSeconds; fixes before first already
        // pass it.
        if (records[i].time != 0 && records[i].time < limit) {
            first = i;
            break;
        }
    }
    if (first == records.size()) {
        return std::nullopt;
    }
    std::vector<DecodedRecord> corrected = records;
    for (std::size_t i = first; i < corrected.size(); ++i) {
        const std::uint32_t time = RolloverCorrectedTime(corrected[i].time, reference);
        // A fix counts as moved only when its time changed, not when the result fell outside 32
        // bits.
        if (time != corrected[i].time) {
            corrected[i].time = time;
            ++moved;
        }
    }
    return corrected;
}

std::optional<std::int64_t> ParseReferenceDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k) {
        for (std::size_t i = 0; i < lengths[k]; ++i) {
            const char c = text[starts[k] + i];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            // Digits are summed left to right: "07" gives 0, then 7.
            parts[k] = parts[k] * 10 + (c - '0');
        }
    }
    const int year = parts[0];
    const int month = parts[1];
    const int day = parts[2];
    if (year < 1980 || year > 2105 || month < 1 || month > 12 || day < 1) {
        return std::nullopt;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int monthDays = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > monthDays) {
        return std::nullopt;
    }
    const std::int64_t days = DaysFromCivil(year, month, day);
    return days * 86400;
}

}  // namespace movra
