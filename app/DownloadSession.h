#pragma once

// A session with a logger, from the search to the last byte: the protocol and
// the supervisor of the search, the logger's events (progress, the history
// list, the wait texts of a memory read and an erase), the switch to the fast
// link, and the decoder that turns a MediaTek memory image into fixes on a
// worker. What is read goes to the host as decoded records; what becomes of
// them (the clear question, the tracks, the addresses) is the controller's.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/DeviceSessionSupervisor.h"
#include "app/DriveRootProvider.h"
#include "app/PortProvider.h"
#include "app/SerialLink.h"
#include "app/SessionObserver.h"
#include "app/SharedProgress.h"
#include "app/TimerService.h"
#include "app/UserInterface.h"
#include "app/WaitDisplay.h"
#include "app/WorkerRunner.h"
#include "protocol/LoggerProtocol.h"
#include "protocol/ProtocolEvent.h"
#include "tracks/TrackModel.h"

namespace movra {

class DownloadSession : public ProtocolSink,
                        public SerialLinkListener,
                        public TimerListener,
                        private SessionHost {
public:
    struct Services {
        SerialLink& link;
        TimerService& timers;
        WorkerRunner& workers;
        UserInterface& ui;
        SharedProgress& progress;
        WaitDisplay& wait;
        PortProvider& ports;
        DriveRootProvider& drives;
        SessionObserver* observer = nullptr;
    };

    class Host {
    public:
        virtual ~Host() = default;
        // The chosen histories of a $PHLX logger have all come in.
        virtual void OnHistoriesRead(const std::vector<DecodedRecord>& records) = 0;
        // A memory image (read or handed over) decoded to these fixes (never
        // none: an image without a fix says so itself).
        virtual void OnMemoryDecoded(std::vector<DecodedRecord> records) = 0;
        virtual void OnSessionEnded(SessionOutcome outcome) = 0;
    };

    // `model` is where the supervisor lists the files of a logger's drive.
    DownloadSession(Services services, TrackModel& model, Host& host);
    ~DownloadSession() override;

    DownloadSession(const DownloadSession&) = delete;
    DownloadSession& operator=(const DownloadSession&) = delete;

    // Listens to the link and the timers from now on.
    void Listen();
    void SetPortMode(bool autoFindPort, const std::string& manualPort);
    // Whether the port search goes on to generic MediaTek loggers.
    void SetGenericSearch(bool on);
    // Whether fixes a firmware dated 1024 weeks early are moved before they
    // go to the host (GPS_WEEK_ROLLOVER), and the time they are measured
    // against (seconds since 1970; 0: the time of each correction).
    void SetWeekRollover(bool on) { weekRollover_ = on; }
    void SetRolloverReference(std::int64_t reference) { rolloverReference_ = reference; }
    // `records` corrected as a read's are (unchanged when the correction is
    // off); for fixes read from a logger by other means.
    std::vector<DecodedRecord> CorrectWeekRollover(std::vector<DecodedRecord> records) const;

    // Searches for a logger to read or erase. A conversation still going is
    // abandoned, with what it showed.
    void Start(PendingOperation operation);

    // Downloads the ticked histories (indices into the logger's list, out of
    // range ones passed over). False when none is left to download.
    bool DownloadHistories(const std::vector<int>& ticked);

    // Decodes a MediaTek memory image of `model` on a worker, as if it had
    // just been read.
    void Decode(std::vector<std::uint8_t> image, const LoggerModel* model);

    // True while a decoder runs.
    bool decoding() const { return decodersRunning_ > 0; }

    const LoggerProtocol& protocol() const { return protocol_; }
    const DeviceSessionSupervisor& supervisor() const { return supervisor_; }

    // ProtocolSink (the protocol; the decoder's reports, posted back).
    void OnProtocolEvent(ProtocolEvent event, std::int64_t value) override;
    void OnSentence(ProtocolEvent event, std::string_view sentence) override;

    // SerialLinkListener
    void OnBytesArrived(const std::uint8_t* data, std::size_t count) override;
    void OnLinkLost() override;

    // TimerListener
    void OnTimer(int id) override;

private:
    // SessionHost
    void OnSessionEnded(SessionOutcome outcome) override;
    void OnDeviceLost() override;

    void FirstCommand();
    void OnHistoryList(std::int64_t count);
    void OnDownloadComplete();
    void OnMtkReadDone();
    void OnDecodeDone(std::vector<DecodedRecord> decoded);
    void WriteSentence(std::string_view sentence);
    void AbandonConversation();
    // The records with the rolled-over fixes moved (the count goes to the
    // trace), or nothing when they are to be used as they are.
    std::optional<std::vector<DecodedRecord>> Corrected(
        const std::vector<DecodedRecord>& records) const;

    Services services_;
    Host& host_;
    LoggerProtocol protocol_;
    DeviceSessionSupervisor supervisor_;
    JobOwner jobs_;

    bool listening_ = false;
    bool waitShown_ = false;  // the erase or memory read wait window is up
    int decodersRunning_ = 0;
    bool weekRollover_ = true;
    std::int64_t rolloverReference_ = 0;
};

}  // namespace movra
