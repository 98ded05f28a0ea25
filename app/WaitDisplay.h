#pragma once

// The wait window of jobs without a count (erasing the logger, reading its
// memory, loading a file): one or two lines of text. The window implements it
// with its wait dialog, `movra` with a status line, the tests with a
// recorder. All calls come on the UI thread.

#include <string>

namespace movra {

class WaitDisplay {
public:
    virtual ~WaitDisplay() = default;

    // Replaces the text; "\n" starts its second line.
    virtual void SetWaitText(const std::string& text) = 0;
    virtual void ShowWait() = 0;
    virtual void HideWait() = 0;
    virtual void CenterWait() = 0;  // over the main window
};

}  // namespace movra
