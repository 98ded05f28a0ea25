#include "app/DeviceSessionSupervisor.h"

#include "app/DriveRootProvider.h"
#include "app/PortProvider.h"
#include "app/ProgressDisplay.h"
#include "app/SerialLink.h"
#include "app/TimerService.h"
#include "app/UserInterface.h"
#include "base/Trace.h"
#include "protocol/Sentence.h"
#include "tracks/DriveScan.h"

namespace movra {

namespace {

std::string ConnectedCaption(const std::string& portName) {
    return std::string(kProgramCaption) + " [" + portName + " : Connected]";
}

const char* OpenErrorText(SerialOpenError error) {
    switch (error) {
        case SerialOpenError::None:
            return "no error";
        case SerialOpenError::NotFound:
            return "no such device";
        case SerialOpenError::AccessDenied:
            return "access denied (no permission, or another program holds it)";
        case SerialOpenError::Other:
            break;
    }
    return "other error";
}

}  // namespace

DeviceSessionSupervisor::DeviceSessionSupervisor(Services services, TrackModel& model,
                                                 SessionHost& host)
    : services_(services), model_(model), host_(host) {}

void DeviceSessionSupervisor::SetPortMode(bool autoFindPort, const std::string& manualPort) {
    autoFindPort_ = autoFindPort;
    manualPort_ = manualPort;
}

void DeviceSessionSupervisor::StartSession(PendingOperation operation) {
    // Timers of an earlier search would otherwise keep running beside the new
    // one and skip ports; and the candidate list is rebuilt rather than grown,
    // so every search tries each port once per speed.
    KillAllTimers();
    waitingForAnswer_ = false;
    conversing_ = false;
    pendingOperation_ = operation;
    CloseLink();
    portCandidates_.clear();
    services_.ports.AppendSerialPorts(portCandidates_);
    candidateIndex_ = 0;
    scanPhase_ = 3;
    services_.timers.StartTimer(kTimerScanSlow, kScanStepPeriodMs);
}

void DeviceSessionSupervisor::OnTimer(int id) {
    if (id < kTimerFastLinkSwitch || id > kTimerDriveFallback) {
        return;
    }
    // Every timer fires once per setting.
    services_.timers.KillTimer(id);
    switch (id) {
        case kTimerFastLinkSwitch:
            SwitchToFastLink();
            break;
        case kTimerHistoryQuery:
            QueryHistoryCount();
            break;
        case kTimerScanSlow:
            Attempt(kTimerScanSlow, kSlowLineSpeed);
            break;
        case kTimerScanFast:
            Attempt(kTimerScanFast, kFastLineSpeed);
            break;
        case kTimerAnswerWait:
            AnswerWaitExpired();
            break;
        case kTimerDriveFallback:
            DriveFallback();
            break;
        default:
            break;
    }
}

namespace {

constexpr int kGenericFastPhase = 5;
constexpr int kGenericSlowPhase = 6;

}  // namespace

bool DeviceSessionSupervisor::GenericPhase() const {
    return scanPhase_ >= kGenericFastPhase;
}

bool DeviceSessionSupervisor::NextPhase() {
    if (scanPhase_ == 3) {
        candidateIndex_ = 0;
        scanPhase_ = 4;
        services_.timers.StartTimer(kTimerScanFast, kScanStepPeriodMs);
        return true;
    }
    // Without a port to ask there is nothing to search for: the drives come
    // as soon as they always have.
    const bool anyPort = !autoFindPort_ || !portCandidates_.empty();
    if (scanPhase_ == 4 && genericSearch_ && anyPort) {
        candidateIndex_ = 0;
        scanPhase_ = kGenericFastPhase;
        services_.timers.StartTimer(kTimerScanFast, kScanStepPeriodMs);
        return true;
    }
    if (scanPhase_ == kGenericFastPhase) {
        candidateIndex_ = 0;
        scanPhase_ = kGenericSlowPhase;
        services_.timers.StartTimer(kTimerScanSlow, kScanStepPeriodMs);
        return true;
    }
    return false;
}

void DeviceSessionSupervisor::Attempt(int timerId, int speed) {
    if (!GenericPhase()) {
        scanPhase_ = timerId == kTimerScanSlow ? 3 : 4;
    }
    if (autoFindPort_ && candidateIndex_ >= static_cast<int>(portCandidates_.size())) {
        CloseLink();
        if (!NextPhase()) {
            SetCaption(kProgramCaption);
            services_.timers.StartTimer(kTimerDriveFallback, kDriveFallbackPeriodMs);
        }
        return;
    }

    // Port names are the platform's ("COM12", "/dev/ttyUSB0", a pty path) and
    // are opened and shown as they are.
    const std::string& portName =
        autoFindPort_ ? portCandidates_[static_cast<std::size_t>(candidateIndex_)] : manualPort_;
    currentPortName_ = portName;
    CloseLink();
    if (services_.link.Open(currentPortName_, speed)) {
        SetCaption(ConnectedCaption(currentPortName_));
        const std::string query =
            GenericPhase()            ? BuildPmtkSentence("605", "QUERY FIRMWARE RELEASE")
            : speed == kSlowLineSpeed ? BuildPhlxSentence("810", "READ PRODUCT")
                                      : BuildProductQuery();
        waitingForAnswer_ = true;
        services_.timers.StartTimer(kTimerAnswerWait, kAnswerWaitPeriodMs);
        if (!query.empty()) {
            services_.link.Write(query);
        }
        return;
    }

    const SerialOpenError why = services_.link.LastOpenError();
    tracef("port %s could not be opened at %d bit/s: %s\r\n", currentPortName_.c_str(), speed,
           OpenErrorText(why));
    if (autoFindPort_) {
        ++candidateIndex_;
        services_.timers.StartTimer(timerId, kScanStepPeriodMs);
        return;
    }
    if (NextPhase()) {
        return;
    }
    SetCaption(kProgramCaption);
    // The user chose this port: when it is there but may not be opened, the
    // generic "no device" would send them looking for a cable fault.
    const std::string text = why == SerialOpenError::AccessDenied
                                 ? FormatMessage(kPortAccessDeniedFormat, currentPortName_)
                                 : std::string(kNoDeviceText);
    services_.ui.ShowMessage(text, kDeviceConnectCaption, MessageIcon::Warning, MessageButtons::Ok);
    host_.OnSessionEnded(SessionOutcome::NoDevice);
}

void DeviceSessionSupervisor::AnswerWaitExpired() {
    waitingForAnswer_ = false;
    if (autoFindPort_) {
        ++candidateIndex_;
        const bool slow = scanPhase_ == 3 || scanPhase_ == kGenericSlowPhase;
        services_.timers.StartTimer(slow ? kTimerScanSlow : kTimerScanFast, kScanStepPeriodMs);
        return;
    }
    if (NextPhase()) {
        return;
    }
    // The manual port opened at both speeds and nothing answered: a dead end
    // like the others, not an open port that waits for ever.
    CloseLink();
    SetCaption(kProgramCaption);
    services_.ui.ShowMessage(kNoDeviceText, kDeviceConnectCaption, MessageIcon::Warning,
                             MessageButtons::Ok);
    host_.OnSessionEnded(SessionOutcome::NoDevice);
}

bool DeviceSessionSupervisor::OnlyIdentificationAnswers() const {
    return GenericPhase() || genericSearch_;
}

void DeviceSessionSupervisor::OnBytesArrived() {
    if (waitingForAnswer_ && OnlyIdentificationAnswers()) {
        // Position sentences are no answer (nor are they, garbled, at the
        // wrong speed); the logger's product answer is (OnLoggerIdentified).
        return;
    }
    services_.timers.KillTimer(kTimerAnswerWait);
    if (waitingForAnswer_) {
        waitingForAnswer_ = false;
        conversing_ = true;
    }
}

void DeviceSessionSupervisor::OnLoggerIdentified() {
    if (waitingForAnswer_ && OnlyIdentificationAnswers()) {
        services_.timers.KillTimer(kTimerAnswerWait);
        waitingForAnswer_ = false;
        conversing_ = true;
    }
}

void DeviceSessionSupervisor::OnFastLinkRequest() {
    services_.timers.StartTimer(kTimerFastLinkSwitch, kFastLinkSwitchPeriodMs);
}

void DeviceSessionSupervisor::SwitchToFastLink() {
    CloseLink();
    if (services_.link.Open(currentPortName_, kFastLinkSpeed)) {
        services_.timers.StartTimer(kTimerHistoryQuery, kHistoryQueryPeriodMs);
        return;
    }
    // The logger is gone from under the speed switch: say so rather than
    // leave the session waiting without a word.
    tracef("port %s could not be reopened at %d bit/s\r\n", currentPortName_.c_str(),
           kFastLinkSpeed);
    conversing_ = false;
    SetCaption(kProgramCaption);
    host_.OnDeviceLost();
}

void DeviceSessionSupervisor::QueryHistoryCount() {
    const std::string query = BuildPhlxSentence("701", "QUERY HISTORY NUM");
    if (!query.empty() && services_.link.IsOpen()) {
        services_.link.Write(query);
    }
}

bool DeviceSessionSupervisor::OnLinkLost() {
    if (waitingForAnswer_) {
        // A candidate that hangs up while we wait for its answer is just a
        // port without a logger: the answer wait runs out and the search goes on.
        return false;
    }
    if (!conversing_) {
        return false;
    }
    conversing_ = false;
    KillAllTimers();
    SetCaption(kProgramCaption);
    return true;
}

void DeviceSessionSupervisor::DriveFallback() {
    model_.driveFiles.clear();
    for (const std::string& root : services_.drives.RemovableDriveRoots()) {
        ScanDriveTrackFolder(root, model_.driveFiles);
    }
    if (!model_.driveFiles.empty()) {
        services_.progress.CenterProgress();
        services_.progress.SetAddressRange(0);
        services_.ui.ShowLogFileListFromDriveFiles(model_.driveFiles);
        return;
    }
    services_.ui.ShowMessage(kNoDeviceText, kDeviceConnectCaption, MessageIcon::Warning,
                             MessageButtons::Ok);
    host_.OnSessionEnded(SessionOutcome::NoDevice);
}

void DeviceSessionSupervisor::KillAllTimers() {
    for (int id = kTimerFastLinkSwitch; id <= kTimerDriveFallback; ++id) {
        services_.timers.KillTimer(id);
    }
}

void DeviceSessionSupervisor::CloseLink() {
    if (services_.link.IsOpen()) {
        services_.link.Close();
    }
}

void DeviceSessionSupervisor::SetCaption(const std::string& caption) {
    services_.ui.SetCaption(caption);
}

}  // namespace movra
