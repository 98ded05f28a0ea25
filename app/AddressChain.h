#pragma once

// The address lookup chain: after a download has become tracks, the start and
// end address of every track with points is looked up, one track after the
// other in list order, on a worker. Answers land on the track they were asked
// for, wherever it stands in the list by then; a track cleared or merged away
// in the meantime takes none. A new chain (another download) supersedes the
// one running, and a chain that ends early (a clear) drops the answers still
// out: every lookup carries the number of its chain. Each answer is reported
// as it lands, so the tracks can be shown before the last address is in.

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "app/AddressLookup.h"
#include "app/SharedProgress.h"
#include "app/TrackDocument.h"
#include "app/WorkerRunner.h"

namespace movra {

class AddressChain {
public:
    struct Services {
        WorkerRunner& workers;
        SharedProgress& progress;
        AddressLookup* addresses = nullptr;  // null: every track keeps the addresses it has
    };

    // `finished` runs when the last track of a chain has its addresses;
    // `answered` when one track has them, with the track's index at that time.
    AddressChain(Services services, TrackDocument& document, std::function<void()> finished,
                 std::function<void(int index)> answered = {});

    // Looks up every track with points, from the first, the older ones again
    // too; the progress window shows the lookups.
    void Start();
    // Ends the chain without finishing it; answers still out are dropped.
    void End();
    // Tracks were merged: their lookups are off, and the merged track, which
    // has the addresses of its own two ends, waits for one only when one of
    // its parts still did.
    void Merged(const std::vector<std::uint64_t>& goneIds, std::uint64_t mergedId);

    bool running() const { return running_; }
    // The index of the track being looked up (the number of tracks when none).
    int index() const { return index_; }

private:
    void LookUpNext();
    void Answered(std::uint64_t chain, std::uint64_t trackId, AddressRequest request);
    // Without a lookup service: every track still waiting is answered with
    // the addresses it has.
    void KeepAddressesAsTheyAre(std::uint64_t chain);
    void Finish();
    // The first track in list order still waiting for its lookup; the number
    // of tracks when none is.
    std::size_t NextPending() const;

    Services services_;
    TrackDocument& document_;
    std::function<void()> finished_;
    std::function<void(int index)> answered_;
    JobOwner jobs_;

    int index_ = 0;
    std::uint64_t chain_ = 0;  // a new chain or an early end moves it on
    bool running_ = false;
    std::unordered_set<std::uint64_t> pending_;  // tracks still to look up
};

}  // namespace movra
