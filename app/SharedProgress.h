#pragma once

// The progress window serves several jobs at once: a download, the decoder of
// a memory image, the address lookups and the reader of a logger's drive. It
// is hidden only when the last of them is done, so one that ends does not take
// it away from another that still runs.

#include "app/ProgressDisplay.h"

namespace movra {

class SharedProgress {
public:
    enum Use : unsigned {
        kDownload = 1,
        kDecoder = 2,
        kAddresses = 4,
        kDriveFiles = 8,
    };

    explicit SharedProgress(ProgressDisplay& display) : display_(display) {}

    ProgressDisplay& display() { return display_; }

    // `use` takes the window, which shows.
    void ShowFor(unsigned use);
    // `use` is done with it; the window goes when nobody uses it any more.
    void Release(unsigned use);
    // `use` hands the window on without letting go of it: the download that
    // became tracks, whose lookups take the window next.
    void HandOver(unsigned use) { uses_ &= ~use; }
    bool Holds(unsigned use) const { return (uses_ & use) != 0; }

private:
    ProgressDisplay& display_;
    unsigned uses_ = 0;
};

}  // namespace movra
