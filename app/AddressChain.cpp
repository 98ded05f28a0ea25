#include "app/AddressChain.h"

#include <utility>

namespace movra {

AddressChain::AddressChain(Services services, TrackDocument& document,
                           std::function<void()> finished, std::function<void(int index)> answered)
    : services_(services),
      document_(document),
      finished_(std::move(finished)),
      answered_(std::move(answered)),
      jobs_(services.workers) {}

void AddressChain::Start() {
    // A chain still running for an earlier conversion is superseded: its
    // answers land nowhere.
    ++chain_;
    pending_.clear();
    running_ = true;
    const std::vector<Track>& tracks = document_.tracks();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (!tracks[i].points.empty()) {
            pending_.insert(document_.IdAt(i));
        }
    }
    services_.progress.ShowFor(SharedProgress::kAddresses);
    services_.progress.display().SetAddressRange(static_cast<int>(tracks.size()));
    LookUpNext();
}

// Starts the lookup of the first track in list order that still waits for
// one, or ends the chain when none does. One lookup at a time.
void AddressChain::LookUpNext() {
    const std::size_t index = NextPending();
    index_ = static_cast<int>(index);
    if (index >= document_.tracks().size()) {
        Finish();
        return;
    }
    if (services_.addresses == nullptr) {
        // Nothing to look up: one turn of a worker, and every track waiting
        // keeps the addresses it has, in list order, as a lookup of each would
        // have left it, without a worker's round trip a track.
        jobs_.Run([this, chain = chain_](const JobOwner::Report& report, const std::atomic<bool>&) {
            report([this, chain] { KeepAddressesAsTheyAre(chain); });
        });
        return;
    }
    const Track& track = document_.tracks()[index];
    AddressRequest request = MakeAddressRequest(track);
    // An address the service leaves as it is stays the track's own.
    request.startAddress = track.startAddress;
    request.endAddress = track.endAddress;
    jobs_.Run([this, chain = chain_, id = document_.IdAt(index), request,
               addresses = services_.addresses](const JobOwner::Report& report,
                                                const std::atomic<bool>&) mutable {
        addresses->LookUpAddresses(request);
        report([this, chain, id, request = std::move(request)]() mutable {
            Answered(chain, id, std::move(request));
        });
    });
}

void AddressChain::Answered(std::uint64_t chain, std::uint64_t trackId, AddressRequest request) {
    if (chain != chain_ || !running_) {
        return;
    }
    // The answer is for the track it was asked for, wherever that track is
    // now; a track merged away in the meantime takes nothing.
    pending_.erase(trackId);
    const int index = document_.IndexOf(trackId);
    if (index >= 0) {
        Track& track = document_.tracks()[static_cast<std::size_t>(index)];
        track.startAddress = std::move(request.startAddress);
        track.endAddress = std::move(request.endAddress);
        if (answered_) {
            answered_(index);
        }
    }
    services_.progress.display().SetAddressPos(static_cast<int>(NextPending()));
    LookUpNext();
}

void AddressChain::KeepAddressesAsTheyAre(std::uint64_t chain) {
    // What Answered does for each track, with the answer the track's own
    // addresses; an answer that ends or supersedes the chain stops it.
    while (chain == chain_ && running_) {
        const std::size_t index = NextPending();
        index_ = static_cast<int>(index);
        if (index >= document_.tracks().size()) {
            Finish();
            return;
        }
        pending_.erase(document_.IdAt(index));
        if (answered_) {
            answered_(static_cast<int>(index));
        }
        services_.progress.display().SetAddressPos(static_cast<int>(NextPending()));
    }
}

void AddressChain::Finish() {
    running_ = false;
    pending_.clear();
    services_.progress.Release(SharedProgress::kAddresses);
    finished_();
}

void AddressChain::End() {
    if (!running_) {
        return;
    }
    ++chain_;
    running_ = false;
    pending_.clear();
    services_.progress.Release(SharedProgress::kAddresses);
}

void AddressChain::Merged(const std::vector<std::uint64_t>& goneIds, std::uint64_t mergedId) {
    bool partWaited = false;
    for (const std::uint64_t id : goneIds) {
        partWaited = pending_.erase(id) != 0 || partWaited;
    }
    if (running_ && partWaited) {
        pending_.insert(mergedId);
    }
}

std::size_t AddressChain::NextPending() const {
    const std::vector<Track>& tracks = document_.tracks();
    std::size_t index = 0;
    while (index < tracks.size() && pending_.count(document_.IdAt(index)) == 0) {
        ++index;
    }
    return index;
}

}  // namespace movra
