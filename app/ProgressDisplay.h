#pragma once

// The progress window of long jobs (a download, decoding a memory image,
// address lookups, reading a logger's drive): three bars, each with a range
// and a position. The window implements it with its progress dialog, `movra`
// with a status line, the tests with a recorder. All calls come on the UI
// thread.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace movra {

// Event values are counts, sizes and offsets; the bars take int.
inline int ProgressValue(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;

    // A range call resets its bar's position to 0 and its label to
    // "0/<range>"; a position call shows "<pos>/<range>". Showing or hiding
    // keeps the values.
    virtual void SetOverallRange(int total) = 0;
    virtual void SetOverallPos(int done) = 0;
    virtual void SetItemRange(int total) = 0;
    virtual void SetItemPos(int done) = 0;
    virtual void SetAddressRange(int total) = 0;
    virtual void SetAddressPos(int done) = 0;
    virtual void ShowProgress() = 0;
    virtual void HideProgress() = 0;
    virtual void CenterProgress() = 0;  // over the main window
};

}  // namespace movra
