// The address chain on its own, with workers that run when the test says so:
// one lookup at a time in list order, answers that land on the track they were
// asked for, and the chain's end, supersession and merges.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AddressChain.h"
#include "app/SharedProgress.h"
#include "tests/app/ControllerFakes.h"

namespace movra {
namespace {

using testing::Journal;
using testing::QueuedWorkers;
using testing::RecordingUi;
using testing::TableAddresses;

Track At(float lat) {
    Track track;
    track.points = {{0, lat, 127.0f, 0, 0, 0}, {60, lat + 0.1f, 127.1f, 0, 0, 0}};
    return track;
}

class AddressChainTest : public ::testing::Test {
protected:
    AddressChainTest() {
        document.tracks() = {At(37.0f), Track{}, At(36.0f)};  // the middle one has no point
        document.IdentifyNewTracks();
    }

    std::string StartOf(std::size_t index) const { return document.tracks()[index].startAddress; }

    Journal journal;
    RecordingUi ui{journal};
    QueuedWorkers workers;
    TableAddresses addresses;
    SharedProgress progress{ui};
    TrackDocument document;
    int finished = 0;
    AddressChain chain{AddressChain::Services{workers, progress, &addresses}, document,
                       [this] { ++finished; }};
};

TEST_F(AddressChainTest, TracksAreLookedUpOneAfterTheOtherAndTheChainSaysWhenItIsDone) {
    chain.Start();
    EXPECT_TRUE(chain.running());
    EXPECT_EQ(chain.index(), 0);
    EXPECT_EQ(journal, (Journal{"progress.show", "progress.address.range 3"}));
    EXPECT_EQ(workers.PendingJobs(), 1u);  // one lookup at a time
    workers.RunAll();
    EXPECT_EQ(StartOf(0), "addr 37.000,127.000");
    EXPECT_EQ(StartOf(1), "");  // no point, no lookup
    EXPECT_EQ(StartOf(2), "addr 36.000,127.000");
    EXPECT_EQ(addresses.calls, 2);
    EXPECT_FALSE(chain.running());
    EXPECT_EQ(chain.index(), 3);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(ui.progressShown);
}

TEST_F(AddressChainTest, AnAnswerLandsOnItsTrackWhereverItIsNow) {
    chain.Start();
    ASSERT_TRUE(workers.RunOneJob());  // the first track's answer is on its way
    // The first track moves to the end of the list (a merge of the others).
    const auto merged = document.Merge({1, 2});
    ASSERT_TRUE(merged);
    chain.Merged(merged->goneIds, merged->mergedId);
    workers.RunAll();
    EXPECT_EQ(document.tracks()[0].startAddress, "addr 37.000,127.000");
    // The merged track had a part still waiting: it is looked up itself.
    EXPECT_EQ(document.tracks()[1].startAddress, "addr 36.000,127.000");
    EXPECT_EQ(finished, 1);
}

TEST_F(AddressChainTest, AnEndedOrSupersededChainsAnswersLandNowhere) {
    chain.Start();
    ASSERT_TRUE(workers.RunOneJob());
    chain.End();
    EXPECT_FALSE(chain.running());
    workers.RunAll();
    EXPECT_EQ(StartOf(0), "");
    EXPECT_EQ(finished, 0);

    chain.Start();
    ASSERT_TRUE(workers.RunOneJob());  // the old chain's answer is queued...
    chain.Start();                     // ...when a new chain starts from the first track
    workers.RunAll();
    EXPECT_EQ(StartOf(0), "addr 37.000,127.000");
    EXPECT_EQ(addresses.calls, 4);  // the first track twice, the third once
    EXPECT_EQ(finished, 1);
}

TEST_F(AddressChainTest, WithoutAServiceTracksKeepTheirAddresses) {
    AddressChain offline{AddressChain::Services{workers, progress, nullptr}, document,
                         [this] { ++finished; }};
    document.tracks()[2].startAddress = "from the file";
    offline.Start();
    workers.RunAll();
    EXPECT_EQ(StartOf(0), "");
    EXPECT_EQ(StartOf(2), "from the file");
    EXPECT_EQ(finished, 1);
}

// Without a service there is nothing to wait for: one worker turn answers
// every track, with the same answers, progress and order as a chain whose
// lookups each took a turn, and still after Start has returned.
TEST_F(AddressChainTest, WithoutAServiceOneTurnAnswersEveryTrackAsLookupsWould) {
    document.tracks().push_back(At(35.0f));
    document.IdentifyNewTracks();
    std::vector<int> answeredOnline;
    AddressChain online{AddressChain::Services{workers, progress, &addresses}, document,
                        [this] { ++finished; },
                        [&](int index) { answeredOnline.push_back(index); }};
    online.Start();
    workers.RunAll();
    const Journal withLookups = journal;
    ASSERT_EQ(finished, 1);

    journal.clear();
    for (Track& track : document.tracks()) {
        track.startAddress.clear();
    }
    std::vector<int> answeredOffline;
    AddressChain offline{AddressChain::Services{workers, progress, nullptr}, document,
                         [this] { ++finished; },
                         [&](int index) { answeredOffline.push_back(index); }};
    offline.Start();
    EXPECT_EQ(finished, 1);  // nothing answered inside Start
    EXPECT_EQ(workers.PendingJobs(), 1u);
    ASSERT_TRUE(workers.RunOneJob());
    EXPECT_EQ(workers.PendingJobs(), 0u);  // no job a track
    workers.RunAll();
    EXPECT_EQ(finished, 2);
    EXPECT_FALSE(offline.running());
    EXPECT_EQ(offline.index(), 4);
    EXPECT_EQ(answeredOffline, answeredOnline);
    EXPECT_EQ(answeredOffline, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(journal, withLookups);
    EXPECT_EQ(StartOf(0), "");

    // Ended before its turn: nothing is answered and it does not finish.
    answeredOffline.clear();
    offline.Start();
    offline.End();
    workers.RunAll();
    EXPECT_TRUE(answeredOffline.empty());
    EXPECT_EQ(finished, 2);
}

TEST_F(AddressChainTest, AChainGoneBeforeItsAnswersTakesNone) {
    {
        AddressChain gone{AddressChain::Services{workers, progress, &addresses}, document,
                          [this] { ++finished; }};
        gone.Start();
        ASSERT_TRUE(workers.RunOneJob());
    }
    workers.RunAll();
    EXPECT_EQ(StartOf(0), "");
    EXPECT_EQ(finished, 0);
}

// The progress window serves every job that uses it and goes with the last.
TEST(SharedProgressTest, TheWindowGoesWithItsLastUser) {
    Journal journal;
    RecordingUi ui{journal};
    SharedProgress progress{ui};
    progress.ShowFor(SharedProgress::kDownload);
    progress.ShowFor(SharedProgress::kDriveFiles);
    progress.Release(SharedProgress::kDownload);
    EXPECT_TRUE(ui.progressShown);
    progress.HandOver(SharedProgress::kDriveFiles);
    EXPECT_TRUE(ui.progressShown);  // handed on, still up
    EXPECT_FALSE(progress.Holds(SharedProgress::kDriveFiles));
    progress.ShowFor(SharedProgress::kAddresses);
    progress.Release(SharedProgress::kAddresses);
    EXPECT_FALSE(ui.progressShown);
    EXPECT_EQ(journal,
              (Journal{"progress.show", "progress.show", "progress.show", "progress.hide"}));
}

}  // namespace
}  // namespace movra
