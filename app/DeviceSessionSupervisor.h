#pragma once

// The search for a logger and the link changes around a session. A read or
// erase command does not know where the logger is: every serial port is tried
// at 38400 bit/s with the $PHLX product query "810", then at 115200 bit/s with
// the $PTSI query "000,TSI", each opened port waiting 1500 ms for any answer.
// When no port answers, loggers that mount as removable drives are looked for
// (reading their files is the controller's job). Once a logger has answered,
// the protocol and the controller take over; the supervisor only comes back
// for the switch to 921600 bit/s that an "RA260" asks for.
//
// When neither finds a logger and the generic search is on, every port is
// asked for its MediaTek firmware release ($PMTK605) at 115200 and then at
// 38400 bit/s; only a $PMTK705 answer ends that wait. These loggers (and plain
// GPS receivers) send position sentences all the time, at their own speed and,
// garbled, at the other: so with the generic search on, the $PHLX and $PTSI
// waits too end only with a product answer, not with the first bytes, and a
// port that only chatters is passed over like a silent one.
//
// The search is a chain of one-shot timers (ids 1 to 6, TimerService.h) on the
// UI thread, so it never overlaps the controller's event handling.

#include <cstdint>
#include <string>
#include <vector>

#include "app/Messages.h"
#include "app/SessionObserver.h"
#include "tracks/TrackModel.h"

namespace movra {

class SerialLink;
class TimerService;
class UserInterface;
class ProgressDisplay;
class PortProvider;
class DriveRootProvider;

enum class PendingOperation : std::int32_t { None = 0, Read = 1, Erase = 2 };

inline constexpr int kSlowLineSpeed = 38400;
inline constexpr int kFastLineSpeed = 115200;
inline constexpr int kFastLinkSpeed = 921600;

// What the supervisor needs from its owner: the end of a session goes to
// whoever watches.
class SessionHost {
public:
    virtual ~SessionHost() = default;
    virtual void OnSessionEnded(SessionOutcome outcome) = 0;
    // The logger went away in the middle of a conversation (or the port could
    // not be reopened for the fast link).
    virtual void OnDeviceLost() = 0;
};

class DeviceSessionSupervisor {
public:
    struct Services {
        SerialLink& link;
        TimerService& timers;
        UserInterface& ui;
        ProgressDisplay& progress;
        PortProvider& ports;
        DriveRootProvider& drives;
    };

    DeviceSessionSupervisor(Services services, TrackModel& model, SessionHost& host);

    DeviceSessionSupervisor(const DeviceSessionSupervisor&) = delete;
    DeviceSessionSupervisor& operator=(const DeviceSessionSupervisor&) = delete;

    // Port mode from the profile or the settings dialog.
    void SetPortMode(bool autoFindPort, const std::string& manualPort);
    // Whether the search goes on to generic MediaTek loggers (MTK_SEARCH).
    void SetGenericSearch(bool on) { genericSearch_ = on; }
    bool genericSearch() const { return genericSearch_; }

    // Session start: kills the timers of an earlier search, closes the port,
    // refills the candidate list with the current ports and starts the scan.
    void StartSession(PendingOperation operation);

    // Timers 1 to 6; other ids are ignored.
    void OnTimer(int id);

    // The serial receive path: the first bytes end the answer wait (not with
    // the generic search on, where only an identified logger does).
    void OnBytesArrived();

    // The logger has said what it is (ProductIdentified).
    void OnLoggerIdentified();

    // FastLinkRequest: an "RA260" asked for the fast link.
    void OnFastLinkRequest();

    // The link went away by itself. True when a logger had answered on it and
    // the conversation was not over; its timers are then stopped. A candidate
    // that hangs up during the search is just a port without a logger.
    bool OnLinkLost();

    // The conversation with the logger is over (erase confirmed, download
    // complete, nothing stored, ...): a later loss of the link is no failure.
    void EndConversation() { conversing_ = false; }

    // State, as the controller and the tests read it.
    PendingOperation pendingOperation() const { return pendingOperation_; }
    int scanPhase() const { return scanPhase_; }
    int candidateIndex() const { return candidateIndex_; }
    const std::vector<std::string>& portCandidates() const { return portCandidates_; }
    const std::string& currentPortName() const { return currentPortName_; }
    bool autoFindPort() const { return autoFindPort_; }
    const std::string& manualPort() const { return manualPort_; }
    bool conversing() const { return conversing_; }

private:
    void Attempt(int timerId, int speed);
    bool GenericPhase() const;
    // True when only a product answer ends the answer wait.
    bool OnlyIdentificationAnswers() const;
    // Moves the search on to its next phase from the first candidate; false
    // when there is none left.
    bool NextPhase();
    void AnswerWaitExpired();
    void SwitchToFastLink();
    void QueryHistoryCount();
    void DriveFallback();
    void KillAllTimers();
    void CloseLink();
    void SetCaption(const std::string& caption);

    Services services_;
    TrackModel& model_;
    SessionHost& host_;

    PendingOperation pendingOperation_ = PendingOperation::None;
    std::vector<std::string> portCandidates_;
    int candidateIndex_ = 0;
    // 3: trying ports at 38400 bit/s, 4: at 115200 bit/s; the generic search:
    // 5 at 115200, 6 at 38400 bit/s.
    int scanPhase_ = 0;
    bool genericSearch_ = false;
    bool autoFindPort_ = true;
    std::string manualPort_ = "COM1";
    std::string currentPortName_;
    bool waitingForAnswer_ = false;
    bool conversing_ = false;
};

}  // namespace movra
