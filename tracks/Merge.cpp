/*
 * Reads tracks' duration and distance texts back into numbers, and merges selected tracks into one
 * whose summed duration and distance are written back as text. MergeTracks checks the whole
 * selection before touching the list. It then copies the first selected track and appends the
 * later ones' points, and their details while every track has them. It sums each selected track's
 * DurationSeconds and DistanceKilometres. The scanners in the anonymous namespace advance their
 * string_view only past what they matched.
 */
#include "tracks/Merge.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tracks/Conversion.h"

namespace movra {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void SkipSpace(std::string_view& s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
}

// One "%d" as scanf reads it: white space, an optional sign, digits. All the
// digits are read: a track of 100 hours or more must not count as 10.
bool ReadInt(std::string_view& s, long long& out) {
    SkipSpace(s);
    // Sign and digits are read from a copy, so a failed read (a lone "-", say) leaves `s` moved
    // only past its white space.
    std::string_view rest = s;
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty() || rest.front() < '0' || rest.front() > '9') {
        return false;
    }
    long long value = 0;
    // Once the value reaches the limit, further digits are still consumed but no longer added, so
    // a long run of digits cannot overflow long long.
    constexpr long long kLimit = 1000000000000000LL;  // far beyond any real duration
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
        if (value < kLimit) {
            value = value * 10 + (rest.front() - '0');
        }
        rest.remove_prefix(1);
    }
    out = negative ? -value : value;
    s = rest;
    return true;
}

bool Consume(std::string_view& s, std::string_view literal) {
    // substr clamps to the text's length, so a text shorter than the literal simply fails to
    // match.
    if (s.substr(0, literal.size()) != literal) {
        return false;
    }
    s.remove_prefix(literal.size());
    return true;
}

}  // namespace

double DurationSeconds(std::string_view text) {
    long long fields[4] = {0, 0, 0, 0};  // days, hours, minutes, seconds
    // The day field is read only when the day unit appears anywhere in the text; otherwise reading
    // starts at the hours field.
    const bool withDays = text.find("일") != std::string_view::npos;
    // The literal after each number; a space in the format matches any run of
    // white space, which ReadInt skips anyway.
    static constexpr std::string_view kUnits[4] = {"일", "시간", "분", "초"};
    std::string_view rest = text;
    // Example: "01시간 30분 15초" fills hours 1, minutes 30 and seconds 15, giving (1*60+30)*60+15 =
    // 5415 seconds.
    for (int field = withDays ? 0 : 1; field < 4; ++field) {
        if (!ReadInt(rest, fields[field]) || !Consume(rest, kUnits[field])) {
            break;
        }
    }
    return ((static_cast<double>(fields[0]) * 24.0 + static_cast<double>(fields[1])) * 60.0 +
            static_cast<double>(fields[2])) *
               60.0 +
           static_cast<double>(fields[3]);
}

std::string MergedDurationText(double t) {
    const auto days = static_cast<long long>(std::trunc(t / 86400.0));
    const double r = t - static_cast<double>(days) * 86400.0;
    const long long hours = static_cast<long long>(std::trunc(r)) / 3600;
    const auto minutes =
        static_cast<long long>(std::trunc((r - static_cast<double>(hours) * 3600.0) / 60.0));
    // Seconds come from the whole total. For t = 90061 this gives days 1, r 3661, hours 1, minutes
    // 1 and seconds 1, printed as "1일 01시간 01분 01초".
    const long long seconds = static_cast<long long>(std::trunc(t)) % 60;
    char buffer[128];
    if (days > 0) {
        std::snprintf(buffer, sizeof buffer, "%lld일 %02lld시간 %02lld분 %02lld초", days, hours,
                      minutes, seconds);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02lld시간 %02lld분 %02lld초", hours, minutes,
                      seconds);
    }
    return buffer;
}

double DistanceKilometres(std::string_view text) {
    std::string number(text);
    // Every " KM" is removed, not only a trailing one, before the number is read.
    for (std::size_t at = number.find(" KM"); at != std::string::npos;
         at = number.find(" KM", at)) {
        number.erase(at, 3);
    }
    // Read the leading number as atof would, but always with '.' as the
    // decimal point, as the distance texts are written.
    std::string_view rest = number;
    SkipSpace(rest);
    // from_chars accepts no leading '+', so it is dropped here; text after the number is ignored.
    if (!rest.empty() && rest.front() == '+') {
        rest.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    (void)end;
    // A text that does not start with a number, or that reads as infinity or NaN, counts as 0 km.
    if (error != std::errc() || !std::isfinite(value)) {
        return 0.0;
    }
    return value;
}

bool MergeTracks(std::vector<Track>& tracks, const std::vector<int>& selection) {
    if (selection.size() < 2) {
        return false;
    }
    // All checks run before anything changes, so a negative, too large or repeated index returns
    // false with `tracks` untouched.
    std::vector<bool> chosen(tracks.size(), false);
    for (const int index : selection) {
        if (index < 0 || static_cast<std::size_t>(index) >= tracks.size() ||
            chosen[static_cast<std::size_t>(index)]) {
            return false;
        }
        chosen[static_cast<std::size_t>(index)] = true;
    }

    std::vector<Track> result;
    // After the checks the selection has no more entries than the list, so this size cannot wrap.
    result.reserve(tracks.size() - selection.size() + 1);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (!chosen[i]) {
            result.push_back(tracks[i]);
        }
    }

    const Track& first = tracks[static_cast<std::size_t>(selection.front())];
    const Track& last = tracks[static_cast<std::size_t>(selection.back())];
    // The copy already carries the first track's points and details, so the loop appends only for
    // k > 0.
    Track merged = first;
    merged.endAddress = last.endAddress;
    merged.endPosition = last.endPosition;
    merged.endTime = last.endTime;

    double seconds = 0.0;
    double kilometres = 0.0;
    // The details of a generic MediaTek log go with the points when every
    // merged track has them; otherwise the merged track has none.
    bool details = first.HasDetails();
    for (std::size_t k = 0; k < selection.size(); ++k) {
        const Track& track = tracks[static_cast<std::size_t>(selection[k])];
        if (k > 0) {
            merged.points.insert(merged.points.end(), track.points.begin(), track.points.end());
            // From the first track without details on, no further details are appended, and the
            // ones gathered so far are cleared after the loop.
            details = details && track.HasDetails();
            if (details) {
                merged.details.insert(merged.details.end(), track.details.begin(),
                                      track.details.end());
            }
        }
        // Duration and distance are summed for every selected track, the first included, from
        // their texts rather than from the points.
        seconds += DurationSeconds(track.duration);
        kilometres += DistanceKilometres(track.distance);
    }
    if (!details) {
        merged.details.clear();
    }
    merged.distance = KilometresText(kilometres);
    merged.name += " (1)";
    merged.duration = MergedDurationText(seconds);

    result.push_back(std::move(merged));
    tracks = std::move(result);
    return true;
}

}  // namespace movra
