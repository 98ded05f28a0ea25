/*
 * Runs one logger session for the controller. The supervisor finds the port and switches link
 * speed, and the protocol object parses the bytes fed from the link and reports events back here.
 * Those events become progress, wait-window and message updates and calls to the host. After
 * identification, the pending read or erase sends the first command. A download ends either in
 * OnDownloadComplete or in OnMtkReadDone, which decodes the memory image on a worker and posts the
 * decoder's reports back in batches. Both paths may apply the week-rollover correction before the
 * host gets the records.
 */
#include "app/DownloadSession.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <utility>

#include "app/Messages.h"
#include "base/Trace.h"
#include "protocol/MtkDecoder.h"
#include "protocol/Sentence.h"
#include "tracks/WeekRollover.h"

namespace movra {

namespace {

// The format receives both numbers as int. snprintf cuts the text to at most 127 characters plus
// the terminator.
std::string ReadingWaitText(std::size_t bytesRead, std::uint32_t total) {
    char text[128];
    std::snprintf(text, sizeof text, kReadingWaitFormat, static_cast<int>(bytesRead),
                  static_cast<int>(total));
    return text;
}

// Passes the decoder's reports to the UI thread. The decoder already keeps its
// sector progress to about one report per percent; DecodeDone is held back and
// sent with the records once the decoder has returned them. The reports of a
// sector go over together, in their order, when the next sector starts (and
// the last ones by Flush): a full memory has over ten thousand, and one wake
// of the UI thread for each cost more than the decoding.
class PostingSink : public ProtocolSink {
public:
    using Report = std::pair<ProtocolEvent, std::int64_t>;
    using Forward = std::function<void(std::vector<Report>)>;
    explicit PostingSink(Forward forward) : forward_(std::move(forward)) {}

    void OnProtocolEvent(ProtocolEvent event, std::int64_t value) override {
        if (event == ProtocolEvent::DecodeDone) {
            return;
        }
        // A DecodeSector report starts a new batch. For example, with A and B gathered, the
        // arriving sector report S first forwards [A, B], and the batch then holds only [S].
        if (event == ProtocolEvent::DecodeSector) {
            Flush();
        }
        reports_.emplace_back(event, value);
    }
    void OnSentence(ProtocolEvent, std::string_view) override {}

    void Flush() {
        if (!reports_.empty()) {
            // The batch goes over by move. clear then turns reports_ back into a known empty
            // vector, because a moved-from vector is only valid, not empty.
            forward_(std::move(reports_));
            reports_.clear();
        }
    }

private:
    Forward forward_;
    std::vector<Report> reports_;
};

}  // namespace

// The supervisor uses the same link, timers, UI and progress display, and calls back into this
// session as its SessionHost. The protocol reports to this session too.
DownloadSession::DownloadSession(Services services, TrackModel& model, Host& host)
    : services_(services),
      host_(host),
      protocol_(this),
      supervisor_(DeviceSessionSupervisor::Services{services.link, services.timers, services.ui,
                                                    services.progress.display(), services.ports,
                                                    services.drives},
                  model, *this),
      jobs_(services.workers) {
    protocol_.SetPackageObserver(services_.observer);
}

DownloadSession::~DownloadSession() {
    // Only a session that called Listen detaches itself. Clearing both listeners and killing
    // timers 1 to 6 stops callbacks and the supervisor's timer chain from reaching a destroyed
    // session.
    if (listening_) {
        services_.link.SetListener(nullptr);
        services_.timers.SetListener(nullptr);
        for (int id = kTimerFastLinkSwitch; id <= kTimerDriveFallback; ++id) {
            services_.timers.KillTimer(id);
        }
    }
}

void DownloadSession::Listen() {
    // Until this runs, the link and the timers do not call this session's OnBytesArrived,
    // OnLinkLost or OnTimer.
    services_.link.SetListener(this);
    services_.timers.SetListener(this);
    listening_ = true;
}

void DownloadSession::SetPortMode(bool autoFindPort, const std::string& manualPort) {
    supervisor_.SetPortMode(autoFindPort, manualPort);
}

void DownloadSession::SetGenericSearch(bool on) {
    supervisor_.SetGenericSearch(on);
}

void DownloadSession::Start(PendingOperation operation) {
    // The order matters: first the previous conversation's wait window and download progress go,
    // then the framer is reset, and only then does the new port search begin.
    AbandonConversation();
    // A conversation cut off in the middle (a logger pulled during a package)
    // must not leave the framer in binary mode for the next logger.
    protocol_.StartConversation();
    supervisor_.StartSession(operation);
}

// A new session while another is still talking to a logger (or waiting for
// it): what that one showed goes with it.
void DownloadSession::AbandonConversation() {
    if (waitShown_) {
        waitShown_ = false;
        services_.wait.HideWait();
    }
    // This is checked first, so a session that never showed the download progress leaves the slot
    // alone.
    if (services_.progress.Holds(SharedProgress::kDownload)) {
        services_.progress.Release(SharedProgress::kDownload);
    }
}

// Indexes outside the protocol's history list are dropped. For example, ticked {0, 5, -1} with
// three histories leaves {0}. When nothing remains, nothing starts and the result is false.
// Otherwise both the overall and the address bars span the chosen count.
bool DownloadSession::DownloadHistories(const std::vector<int>& ticked) {
    std::vector<std::int32_t> chosen;
    for (int index : ticked) {
        if (index >= 0 && static_cast<std::size_t>(index) < protocol_.histories().size()) {
            chosen.push_back(index);
        }
    }
    if (chosen.empty()) {
        return false;
    }
    protocol_.StartHistoryDownload(chosen);
    const int count = static_cast<int>(chosen.size());
    ProgressDisplay& progress = services_.progress.display();
    progress.SetOverallRange(count);
    progress.SetAddressRange(count);
    services_.progress.ShowFor(SharedProgress::kDownload);
    return true;
}

void DownloadSession::OnProtocolEvent(ProtocolEvent event, std::int64_t value) {
    UserInterface& ui = services_.ui;
    ProgressDisplay& progress = services_.progress.display();
    WaitDisplay& wait = services_.wait;
    switch (event) {
        case ProtocolEvent::ProductIdentified:
            // The supervisor ends its answer wait before the pending command is written.
            supervisor_.OnLoggerIdentified();
            FirstCommand();
            break;
        case ProtocolEvent::EraseDone:
            // The conversation is marked over before the message, so the logger dropping the link
            // afterwards is not reported as a loss.
            supervisor_.EndConversation();
            waitShown_ = false;
            wait.HideWait();
            ui.ShowMessage(kEraseDoneText, kEraseCaption, MessageIcon::None, MessageButtons::Ok);
            host_.OnSessionEnded(SessionOutcome::Erased);
            break;
        case ProtocolEvent::HistoryList:
            OnHistoryList(value);
            break;
        case ProtocolEvent::HistoryDone:
            progress.CenterProgress();
            progress.SetOverallPos(ProgressValue(value));
            break;
        case ProtocolEvent::HistoryStart:
            progress.CenterProgress();
            progress.SetItemRange(ProgressValue(value));
            break;
        case ProtocolEvent::HistoryProgress:
            progress.CenterProgress();
            progress.SetItemPos(ProgressValue(value));
            break;
        case ProtocolEvent::DownloadComplete:
            OnDownloadComplete();
            break;
        case ProtocolEvent::MtkLogSize:
            // The first size report raises the wait window; MtkLogProgress then only rewrites its
            // text. The text shows the image's bytes so far against logAddress.
            wait.SetWaitText(
                ReadingWaitText(protocol_.memoryImage().size(), protocol_.logAddress()));
            wait.ShowWait();
            waitShown_ = true;
            break;
        case ProtocolEvent::MtkLogProgress:
            wait.SetWaitText(
                ReadingWaitText(protocol_.memoryImage().size(), protocol_.logAddress()));
            break;
        case ProtocolEvent::MtkReadDone:
            OnMtkReadDone();
            break;
        case ProtocolEvent::DecodeStart:
            // This and the sector cases below arrive from the decoding worker in batches through
            // PostingSink, and are handled here on the UI side.
            progress.SetOverallRange(ProgressValue(value));
            progress.SetAddressRange(0);
            services_.progress.ShowFor(SharedProgress::kDecoder);
            break;
        case ProtocolEvent::DecodeSector:
            progress.SetOverallPos(ProgressValue(value));
            break;
        case ProtocolEvent::SectorStart:
            progress.SetItemRange(ProgressValue(value));
            break;
        case ProtocolEvent::SectorProgress:
            progress.SetItemPos(ProgressValue(value));
            break;
        case ProtocolEvent::FastLinkRequest:
            supervisor_.OnFastLinkRequest();
            break;
        // These carry more than a number and come through their own methods:
        // sentences (WriteSentence, WriteMtkSentence) through OnSentence,
        // DecodeDone with the decoder's records.
        default:
            break;
    }
}

void DownloadSession::OnSentence(ProtocolEvent /*event*/, std::string_view sentence) {
    WriteSentence(sentence);
}

void DownloadSession::WriteSentence(std::string_view sentence) {
    // A sentence while no port is open has nowhere to go and is dropped.
    if (!sentence.empty() && services_.link.IsOpen()) {
        services_.link.Write(sentence);
    }
}

void DownloadSession::FirstCommand() {
    const PendingOperation operation = supervisor_.pendingOperation();
    if (operation == PendingOperation::None) {
        return;
    }
    // Everything after the first command is driven by the logger's answers. A
    // model the program does not know, or one without the command, is sent
    // nothing.
    const LoggerModel* model = protocol_.model();
    if (!model) {
        return;
    }
    // For an erase, the wait window is up and waitShown_ is set before the command goes out.
    // EraseDone, AbandonConversation or OnDeviceLost hides it again.
    if (operation == PendingOperation::Read) {
        WriteSentence(BuildModelCommand(model->firstRead));
    } else if (model->erase.Exists()) {
        services_.wait.SetWaitText(kErasingWaitText);
        services_.wait.ShowWait();
        waitShown_ = true;
        WriteSentence(BuildModelCommand(model->erase));
    }
}

void DownloadSession::OnHistoryList(std::int64_t count) {
    // The conversation is ended before DISCONNECT is sent, so the logger hanging up in reply is
    // not treated as a lost device.
    if (count <= 0) {
        supervisor_.EndConversation();
        WriteSentence(BuildPhlxSentence("827", "DISCONNECT"));
        services_.ui.ShowMessage(kNoLogText, kReadLogCaption, MessageIcon::Warning,
                                 MessageButtons::Ok);
        host_.OnSessionEnded(SessionOutcome::NothingStored);
        return;
    }
    ProgressDisplay& progress = services_.progress.display();
    progress.CenterProgress();
    progress.SetOverallRange(ProgressValue(count));
    progress.SetAddressRange(0);
    services_.ui.ShowLogFileListFromHistories(protocol_.histories());
}

void DownloadSession::OnDownloadComplete() {
    supervisor_.EndConversation();
    // The observer gets the records as read; only the host gets the corrected ones.
    if (services_.observer != nullptr) {
        services_.observer->OnHistoryDownloadComplete(protocol_.histories(), protocol_.records());
    }
    // Every logger read comes through here or OnDecodeDone: the fixes a
    // firmware dated 1024 weeks early are moved before they become tracks.
    const std::optional<std::vector<DecodedRecord>> corrected = Corrected(protocol_.records());
    host_.OnHistoriesRead(corrected ? *corrected : protocol_.records());
}

std::optional<std::vector<DecodedRecord>> DownloadSession::Corrected(
    const std::vector<DecodedRecord>& records) const {
    if (!weekRollover_) {
        return std::nullopt;
    }
    // A reference of zero means none was set, and the current wall-clock time from std::time is
    // used instead.
    const std::int64_t reference = rolloverReference_ != 0
                                       ? rolloverReference_
                                       : static_cast<std::int64_t>(std::time(nullptr));
    // CorrectWeekRollover counts the fixes it moves in `moved`. The trace line is written whether
    // or not a corrected list came back.
    std::size_t moved = 0;
    std::optional<std::vector<DecodedRecord>> corrected =
        movra::CorrectWeekRollover(records, reference, moved);
    tracef("GPS week rollover: %zu of %zu fixes moved 1024 weeks later\r\n", moved, records.size());
    return corrected;
}

std::vector<DecodedRecord> DownloadSession::CorrectWeekRollover(
    std::vector<DecodedRecord> records) const {
    std::optional<std::vector<DecodedRecord>> corrected = Corrected(records);
    // An empty optional means no correction applies, and the records given are returned unchanged.
    return corrected ? std::move(*corrected) : std::move(records);
}

void DownloadSession::OnMtkReadDone() {
    supervisor_.EndConversation();
    waitShown_ = false;
    services_.wait.HideWait();
    if (services_.observer != nullptr) {
        services_.observer->OnMemoryImageRead(protocol_.memoryImage(), protocol_.reportedModel());
    }
    Decode(protocol_.memoryImage(), protocol_.model());
}

void DownloadSession::Decode(std::vector<std::uint8_t> image, const LoggerModel* model) {
    // The count goes up here and down in OnDecodeDone. The decoder progress slot is released only
    // when it reaches zero, so one decode ending does not hide another's progress.
    ++decodersRunning_;
    // The by-value image is moved into the job, so the worker decodes its own vector rather than
    // the protocol's.
    jobs_.Run([this, image = std::move(image), model](const JobOwner::Report& report,
                                                      const std::atomic<bool>& cancel) {
        // Each batch is wrapped in report, which hands it back for OnProtocolEvent to replay in
        // order. The sink lives only for this job, so capturing report by reference holds.
        PostingSink sink([&](std::vector<PostingSink::Report> reports) {
            report([this, reports = std::move(reports)] {
                for (const auto& [event, value] : reports) {
                    OnProtocolEvent(event, value);
                }
            });
        });
        std::vector<DecodedRecord> records = DecodeLogMemory(image, model, &sink, &cancel);
        // Every report made goes over, also when the decoding was cancelled,
        // as when each went over on its own.
        sink.Flush();
        // After a cancel, no records go over, so OnDecodeDone is not reached for this job.
        if (cancel.load()) {
            return;
        }
        report(
            [this, records = std::move(records)]() mutable { OnDecodeDone(std::move(records)); });
    });
}

void DownloadSession::OnDecodeDone(std::vector<DecodedRecord> decoded) {
    --decodersRunning_;
    if (decodersRunning_ == 0) {
        services_.progress.Release(SharedProgress::kDecoder);
    }
    // A decode that yields no records ends the session as NothingStored, with the same message as
    // an empty history list.
    if (decoded.empty()) {
        services_.ui.ShowMessage(kNoLogText, kReadLogCaption, MessageIcon::Warning,
                                 MessageButtons::Ok);
        host_.OnSessionEnded(SessionOutcome::NothingStored);
        return;
    }
    host_.OnMemoryDecoded(CorrectWeekRollover(std::move(decoded)));
}

void DownloadSession::OnBytesArrived(const std::uint8_t* data, std::size_t count) {
    // The supervisor sees the bytes before the protocol parses them. Any ProductIdentified those
    // bytes raise therefore reaches OnLoggerIdentified after the plain-bytes rule has run.
    supervisor_.OnBytesArrived();
    if (data != nullptr && count > 0) {
        protocol_.FeedBytes(std::span<const std::uint8_t>(data, count));
    }
}

void DownloadSession::OnLinkLost() {
    // The supervisor decides whether the loss matters. During the search, or after the
    // conversation has ended, it returns false and nothing is shown.
    if (supervisor_.OnLinkLost()) {
        OnDeviceLost();
    }
}

void DownloadSession::OnDeviceLost() {
    // This is also reached when the supervisor cannot reopen the port at the fast-link speed.
    // Unlike AbandonConversation, it releases the download slot without checking Holds.
    waitShown_ = false;
    services_.wait.HideWait();
    services_.progress.Release(SharedProgress::kDownload);
    services_.ui.ShowMessage(kLinkLostText, kDeviceConnectCaption, MessageIcon::Warning,
                             MessageButtons::Ok);
    host_.OnSessionEnded(SessionOutcome::LinkLost);
}

void DownloadSession::OnTimer(int id) {
    supervisor_.OnTimer(id);
}

void DownloadSession::OnSessionEnded(SessionOutcome outcome) {
    // Outcomes from the supervisor's search, such as NoDevice, go to the host unchanged.
    host_.OnSessionEnded(outcome);
}

}  // namespace movra
