/*
 * Formats the one-line transfer status: a 16-cell bar and percentage, then done and total in a
 * shared unit, then rate and time left once enough has been measured. The helpers pick a unit,
 * format amounts in it and render the remaining seconds.
 */
#include "cli/ProgressBar.h"

#include <algorithm>
#include <cmath>

#include "base/FixedText.h"

namespace movra::cli {
namespace {

constexpr int kBarWidth = 16;
constexpr double kKiB = 1024.0;
constexpr double kMiB = 1024.0 * 1024.0;

// The unit a size is shown in: bytes below a KiB, else KiB below a MiB.
struct Unit {
    double size;
    const char* name;
};

// The thresholds are inclusive: 1024 bytes shows as KiB, while 1023 stays in B.
Unit UnitFor(double bytes) {
    if (bytes >= kMiB) {
        return {kMiB, "MiB"};
    }
    if (bytes >= kKiB) {
        return {kKiB, "KiB"};
    }
    return {1.0, "B"};
}

std::string Amount(double bytes, const Unit& unit) {
    return unit.size == 1.0 ? std::to_string(static_cast<std::uint64_t>(bytes))
                            : FixedText(bytes / unit.size, 1);
}

std::string TwoDigits(std::uint64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// "mm:ss", or "h:mm:ss" from an hour on.
std::string Duration(std::uint64_t seconds) {
    const std::uint64_t hours = seconds / 3600;
    // For example, 3725 seconds gives hours 1 and rest "02:05", so "1:02:05"; 65 seconds gives
    // just "01:05".
    const std::string rest = TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
    return hours > 0 ? std::to_string(hours) + ":" + rest : rest;
}

}  // namespace

std::string TransferBarText(std::uint64_t done, std::uint64_t total, double elapsedSeconds) {
    // `done` is clamped to `total`, so an overshooting count still shows a full bar and 100%. With
    // total 0, the bar stays empty at 0%.
    const std::uint64_t shown = total > 0 ? std::min(done, total) : done;
    const int filled =
        total > 0 ? static_cast<int>(shown * static_cast<std::uint64_t>(kBarWidth) / total) : 0;
    const int percent = total > 0 ? static_cast<int>(shown * 100 / total) : 0;

    std::string text = "[";
    text.append(static_cast<std::size_t>(filled), '#');
    text.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    text += "] ";
    const std::string percentText = std::to_string(percent);
    // The percentage is left-padded to three characters, so the line keeps its width from 5%
    // through 100%.
    text.append(3 - std::min<std::size_t>(3, percentText.size()), ' ');
    text += percentText + "%  ";

    // The unit comes from the larger of the two numbers so both share it: 15360 of 30720 bytes
    // gives "15.0/30.0 KiB".
    const Unit unit = UnitFor(static_cast<double>(std::max(total, done)));
    text += Amount(static_cast<double>(done), unit) + "/" +
            Amount(static_cast<double>(total), unit) + " " + unit.name + "  ";

    const bool measured = elapsedSeconds >= 0.5 && done > 0;
    if (!measured) {
        return text + "-- B/s  --:-- 남음";
    }
    const double rate = static_cast<double>(done) / elapsedSeconds;
    const Unit rateUnit = UnitFor(rate);
    text += (rateUnit.size == 1.0 ? std::to_string(static_cast<std::uint64_t>(rate))
                                  : FixedText(rate / rateUnit.size, 1)) +
            " " + rateUnit.name + "/s  ";
    // For example, 15360 of 30720 bytes after 10 s is 1536 B/s ("1.5 KiB/s"), and 15360/1536
    // leaves 10 s ("00:10"). The ceil keeps a fractional remainder from showing as 0.
    const double left = done >= total ? 0.0 : static_cast<double>(total - done) / rate;
    return text + Duration(static_cast<std::uint64_t>(std::ceil(left))) + " 남음";
}

}  // namespace movra::cli
