#pragma once

// Stand-ins for everything the controller talks to: a link that records what
// is opened and written, timers on a manual clock, a user interface that writes
// every call into a journal and answers questions from a script, and a worker
// runner that runs jobs and their reports when the test says so. One journal
// is shared, so a test can check the order of sentences, message boxes and
// map calls across all of them.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AddressLookup.h"
#include "app/DriveRootProvider.h"
#include "app/MovraViewerController.h"
#include "app/PortProvider.h"
#include "app/Profile.h"
#include "app/ProgressDisplay.h"
#include "app/SerialLink.h"
#include "app/SessionObserver.h"
#include "app/TimerService.h"
#include "app/TrackViews.h"
#include "app/UserInterface.h"
#include "app/WaitDisplay.h"
#include "app/WorkerRunner.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TimeZone.h"

namespace movra::testing {

using Journal = std::vector<std::string>;

// A sentence as the journal shows it: without its CR LF.
inline std::string Chomp(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

class ManualTimers : public TimerService {
public:
    void StartTimer(int id, int periodMs) override {
        due_[id] = {now_ + periodMs, ++sequence_};
        starts.push_back({now_, id, periodMs});
    }
    void KillTimer(int id) override { due_.erase(id); }
    void SetListener(TimerListener* listener) override { listener_ = listener; }

    bool Pending(int id) const { return due_.count(id) != 0; }
    bool AnyPending() const { return !due_.empty(); }
    long long now() const { return now_; }

    // Moves the clock forward by `ms`, firing every timer that falls due on
    // the way, in time order.
    void Advance(long long ms) {
        const long long target = now_ + ms;
        while (true) {
            auto next = due_.end();
            for (auto it = due_.begin(); it != due_.end(); ++it) {
                if (it->second.when <= target &&
                    (next == due_.end() || it->second.when < next->second.when ||
                     (it->second.when == next->second.when && it->second.seq < next->second.seq))) {
                    next = it;
                }
            }
            if (next == due_.end()) {
                break;
            }
            now_ = next->second.when;
            const int id = next->first;
            // A window timer keeps firing until killed; the controller kills
            // each one first thing, so firing once here is the same.
            due_.erase(next);
            if (listener_ != nullptr) {
                listener_->OnTimer(id);
            }
        }
        now_ = target;
    }

    struct Start {
        long long when;
        int id;
        int period;
    };
    std::vector<Start> starts;

private:
    struct Due {
        long long when;
        long long seq;
    };
    std::map<int, Due> due_;
    long long now_ = 0;
    long long sequence_ = 0;
    TimerListener* listener_ = nullptr;
};

class FakeLink : public SerialLink {
public:
    FakeLink(Journal& journal, const ManualTimers& clock) : journal_(journal), clock_(clock) {}

    bool Open(const std::string& portName, int baud) override {
        const bool ok = openable.count(portName) != 0;
        attempts.push_back({clock_.now(), portName, baud, ok});
        journal_.push_back("open " + portName + " " + std::to_string(baud) + (ok ? "" : " failed"));
        lastError_ = ok                            ? SerialOpenError::None
                     : denied.count(portName) != 0 ? SerialOpenError::AccessDenied
                                                   : SerialOpenError::NotFound;
        if (ok) {
            open_ = true;
            port = portName;
            baudRate = baud;
        }
        return ok;
    }
    SerialOpenError LastOpenError() const override { return lastError_; }
    void Close() override {
        if (open_) {
            journal_.push_back("close");
        }
        open_ = false;
    }
    bool IsOpen() const override { return open_; }
    void Write(std::string_view bytes) override {
        if (!open_) {
            journal_.push_back("write on closed link");
            return;
        }
        writes.push_back(std::string(bytes));
        journal_.push_back("write " + Chomp(std::string(bytes)));
    }
    void SetListener(SerialLinkListener* l) override { listener = l; }

    // The device side.
    void Answer(std::string_view text) {
        listener->OnBytesArrived(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    void Unplug() {
        open_ = false;
        journal_.push_back("unplugged");
        listener->OnLinkLost();
    }

    struct Attempt {
        long long when;
        std::string port;
        int baud;
        bool opened;
    };
    std::vector<Attempt> attempts;
    std::vector<std::string> writes;
    std::set<std::string> openable;
    // Ports that are there but may not be opened (no permission, held by another program).
    std::set<std::string> denied;
    std::string port;
    int baudRate = 0;
    SerialLinkListener* listener = nullptr;

private:
    Journal& journal_;
    const ManualTimers& clock_;
    bool open_ = false;
    SerialOpenError lastError_ = SerialOpenError::None;
};

inline const char* IconName(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::None:
            return "none";
        case MessageIcon::Warning:
            return "warning";
        case MessageIcon::Exclamation:
            return "exclamation";
        case MessageIcon::Information:
            return "information";
        case MessageIcon::Question:
            return "question";
    }
    return "?";
}

inline const char* ButtonsName(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return "ok";
        case MessageButtons::YesNo:
            return "yesno";
        case MessageButtons::YesNoCancel:
            return "yesnocancel";
    }
    return "?";
}

// "message <text>|<caption>|<icon>|<buttons>"
inline std::string MessageEntry(const std::string& text, const std::string& caption,
                                MessageIcon icon, MessageButtons buttons) {
    return "message " + text + "|" + caption + "|" + IconName(icon) + "|" + ButtonsName(buttons);
}

// Every view of the controller in one recorder, so that the one journal
// shows message boxes, progress, wait, panel and map calls in their order.
class RecordingUi : public UserInterface,
                    public ProgressDisplay,
                    public WaitDisplay,
                    public TrackViews {
public:
    explicit RecordingUi(Journal& journal) : journal_(journal) {}

    MessageAnswer ShowMessage(const std::string& text, const std::string& boxCaption,
                              MessageIcon icon, MessageButtons buttons) override {
        journal_.push_back(MessageEntry(text, boxCaption, icon, buttons));
        if (!answers.empty()) {
            const MessageAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Yes;
    }

    void SetOverallRange(int total) override { Log("progress.overall.range", total); }
    void SetOverallPos(int done) override { Log("progress.overall.pos", done); }
    void SetItemRange(int total) override { Log("progress.item.range", total); }
    void SetItemPos(int done) override { Log("progress.item.pos", done); }
    void SetAddressRange(int total) override { Log("progress.address.range", total); }
    void SetAddressPos(int done) override { Log("progress.address.pos", done); }
    void ShowProgress() override {
        progressShown = true;
        journal_.push_back("progress.show");
    }
    void HideProgress() override {
        progressShown = false;
        journal_.push_back("progress.hide");
    }
    void CenterProgress() override { journal_.push_back("progress.center"); }

    void SetWaitText(const std::string& text) override { journal_.push_back("wait.text " + text); }
    void ShowWait() override {
        waitShown = true;
        journal_.push_back("wait.show");
    }
    void HideWait() override {
        waitShown = false;
        journal_.push_back("wait.hide");
    }
    void CenterWait() override { journal_.push_back("wait.center"); }

    void FillTrackList(const std::vector<Track>& tracks) override {
        Log("panel.fill", static_cast<long long>(tracks.size()));
        if (!tracks.empty()) {
            panel = tracks;
        }
    }
    void ClearTrackList() override {
        journal_.push_back("panel.clear");
        panel.clear();
    }
    void ShowTrackAddresses(int index, const Track& track) override {
        Log("panel.addresses", index);
        if (index >= 0 && static_cast<std::size_t>(index) < panel.size()) {
            panel[static_cast<std::size_t>(index)].startAddress = track.startAddress;
            panel[static_cast<std::size_t>(index)].endAddress = track.endAddress;
        }
    }

    void RunMapScripts(const std::vector<std::string>& calls) override {
        ++mapBatches;
        for (const std::string& call : calls) {
            journal_.push_back("map " + call);
            map.push_back(call);
        }
    }

    void ShowLogFileListFromHistories(const std::vector<TrackHistory>& histories) override {
        Log("list.histories", static_cast<long long>(histories.size()));
        shownHistories = histories;
    }
    void ShowLogFileListFromDriveFiles(const std::vector<LogFileEntry>& files) override {
        Log("list.drivefiles", static_cast<long long>(files.size()));
        shownDriveFiles = files;
    }
    void ShowTrackList(const std::vector<Track>& tracks) override {
        Log("list.tracks", static_cast<long long>(tracks.size()));
    }

    void SetCaption(const std::string& text) override {
        caption = text;
        journal_.push_back("caption " + text);
    }

    std::optional<FileChoice> ChooseFileToOpen(const std::vector<FileFilter>& filters) override {
        openFilters = filters;
        journal_.push_back("dialog.open");
        return fileChoice;
    }
    std::optional<FileChoice> ChooseFileToSave(const std::vector<FileFilter>& filters) override {
        saveFilters = filters;
        journal_.push_back("dialog.save");
        return fileChoice;
    }
    std::optional<SettingsForm> RunSettingsDialog(const SettingsForm& shown,
                                                  const std::vector<std::string>& ports) override {
        settingsShown = shown;
        settingsPorts = ports;
        journal_.push_back("dialog.settings");
        return settingsForm;
    }
    void ShowReport(const std::vector<Track>& tracks, const SettingsRecord&) override {
        Log("report", static_cast<long long>(tracks.size()));
    }

    std::deque<MessageAnswer> answers;
    std::optional<FileChoice> fileChoice;
    // What the settings dialog hands back: the boxes the test filled in, the
    // others as shown.
    std::optional<SettingsForm> settingsForm;
    SettingsForm settingsShown;
    std::vector<FileFilter> openFilters, saveFilters;
    std::vector<std::string> settingsPorts;
    std::vector<std::string> map;
    int mapBatches = 0;
    std::vector<Track> panel;
    std::vector<TrackHistory> shownHistories;
    std::vector<LogFileEntry> shownDriveFiles;
    std::string caption;
    bool progressShown = false;
    bool waitShown = false;

private:
    void Log(const char* what, long long value) {
        journal_.push_back(std::string(what) + " " + std::to_string(value));
    }
    Journal& journal_;
};

// Jobs wait until the test runs them; the reports they post wait in a queue
// of their own, as they would in the UI thread's event queue. Jobs may be run
// in any order (a lookup that answers late, a loader that finishes first);
// reports always run in the order they were posted.
//
// Every job carries a tag: `tag` when a test step started it, the tag of the
// report that was running when a report started it. A report carries the tag
// of its job, so a test can tell whose report it just ran.
class QueuedWorkers : public WorkerRunner {
public:
    void Run(WorkerJob job) override { jobs_.push_back({std::move(job), tag}); }

    std::size_t PendingJobs() const { return jobs_.size(); }
    std::size_t PendingReports() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_.size();
    }

    // Runs the oldest job; its reports are queued, not run.
    bool RunOneJob() { return RunJobAt(0); }

    // Runs the job at `index` of the pending ones (0 = the oldest).
    bool RunJobAt(std::size_t index) {
        if (index >= jobs_.size()) {
            return false;
        }
        Tagged<WorkerJob> job = std::move(jobs_[index]);
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
        job.what([this, jobTag = job.tag](UiTask task) {
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back({std::move(task), jobTag});
        });
        return true;
    }

    bool RunOneReport() {
        Tagged<UiTask> report;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (reports_.empty()) {
                return false;
            }
            report = std::move(reports_.front());
            reports_.pop_front();
        }
        const std::string stepTag = tag;
        tag = report.tag;
        lastReportTag = report.tag;
        report.what();
        tag = stepTag;
        return true;
    }

    // Until nothing is left: reports first (they were posted earlier than any
    // job they start), then the next job.
    void RunAll() {
        while (RunOneReport() || RunOneJob()) {
        }
    }

    std::string tag;
    std::string lastReportTag;

private:
    template <typename T>
    struct Tagged {
        T what;
        std::string tag;
    };
    std::deque<Tagged<WorkerJob>> jobs_;
    mutable std::mutex mutex_;
    std::deque<Tagged<UiTask>> reports_;
};

class FixedPorts : public PortProvider {
public:
    std::size_t AppendSerialPorts(std::vector<std::string>& list) override {
        list.insert(list.end(), ports.begin(), ports.end());
        return list.size();
    }
    std::vector<std::string> ports;
};

class FixedDrives : public DriveRootProvider {
public:
    std::vector<std::string> RemovableDriveRoots() override { return roots; }
    std::vector<std::string> roots;
};

class MapProfile : public Profile {
public:
    int ReadInt(const std::string& section, const std::string& key, int defaultValue) override {
        auto it = values.find(section + "/" + key);
        return it == values.end() ? defaultValue : std::atoi(it->second.c_str());
    }
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) override {
        auto it = values.find(section + "/" + key);
        return it == values.end() ? defaultValue : it->second;
    }
    void WriteInt(const std::string& section, const std::string& key, int value) override {
        values[section + "/" + key] = std::to_string(value);
    }
    void WriteString(const std::string& section, const std::string& key,
                     const std::string& value) override {
        values[section + "/" + key] = value;
    }
    std::optional<std::string> ReadBytes(const std::string& section,
                                         const std::string& key) override {
        auto it = values.find(section + "/" + key);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void WriteBytes(const std::string& section, const std::string& key,
                    const std::string& bytes) override {
        values[section + "/" + key] = bytes;
    }
    std::vector<std::string> ReadList(const std::string& section, const std::string& key) override {
        auto it = lists.find(section + "/" + key);
        return it == lists.end() ? std::vector<std::string>{} : it->second;
    }
    void WriteList(const std::string& section, const std::string& key,
                   const std::vector<std::string>& list) override {
        lists[section + "/" + key] = list;
    }
    std::optional<double> ReadDouble(const std::string& section, const std::string& key) override {
        auto it = values.find(section + "/" + key);
        if (it == values.end()) {
            return std::nullopt;
        }
        char* end = nullptr;
        const double value = std::strtod(it->second.c_str(), &end);
        return end != it->second.c_str() && *end == '\0' ? std::optional<double>(value)
                                                         : std::nullopt;
    }
    void WriteDouble(const std::string& section, const std::string& key, double value) override {
        values[section + "/" + key] = std::to_string(value);
    }
    void Remove(const std::string& section, const std::string& key) override {
        values.erase(section + "/" + key);
        lists.erase(section + "/" + key);
    }
    std::map<std::string, std::string> values;
    std::map<std::string, std::vector<std::string>> lists;
};

// Addresses made from the coordinates, so a test can tell which point was
// looked up: "addr 37.500,127.000".
class TableAddresses : public AddressLookup {
public:
    void LookUpAddresses(AddressRequest& request) override {
        ++calls;
        request.startAddress = Text(request.startLat, request.startLon);
        request.endAddress = Text(request.endLat, request.endLon);
    }
    void SetService(const std::string& url, const std::string& key) override {
        std::lock_guard<std::mutex> lock(mutex);
        serviceUrl = url;
        serviceKey = key;
    }
    static std::string Text(double lat, double lon) {
        char text[64];
        std::snprintf(text, sizeof text, "addr %.3f,%.3f", lat, lon);
        return text;
    }
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::string serviceUrl, serviceKey;
};

class RecordingObserver : public SessionObserver {
public:
    void OnSessionEnded(SessionOutcome outcome) override { outcomes.push_back(outcome); }
    void OnMemoryImageRead(const std::vector<std::uint8_t>& image,
                           const std::string& model) override {
        imageBytes = image.size();
        imageModel = model;
    }
    void OnHistoryDownloadComplete(const std::vector<TrackHistory>& histories,
                                   const std::vector<DecodedRecord>& records) override {
        downloadedHistories = histories.size();
        downloadedRecords = records.size();
    }
    std::vector<SessionOutcome> outcomes;
    std::size_t imageBytes = 0;
    std::string imageModel;
    std::size_t downloadedHistories = 0;
    std::size_t downloadedRecords = 0;
};

// The controller's services with the recorder as every view of it (and
// without panel and map, as `movra` runs it, when `withViews` is false).
inline MovraViewerController::Services RecordedServices(
    SerialLink& link, TimerService& timers, WorkerRunner& workers, RecordingUi& ui,
    PortProvider& ports, DriveRootProvider& drives, Profile& profile, AddressLookup* addresses,
    SessionObserver* observer, bool withViews = true) {
    return MovraViewerController::Services{.link = link,
                                           .timers = timers,
                                           .workers = workers,
                                           .ui = ui,
                                           .progress = ui,
                                           .wait = ui,
                                           .ports = ports,
                                           .drives = drives,
                                           .profile = profile,
                                           .views = withViews ? &ui : nullptr,
                                           .addresses = addresses,
                                           .observer = observer};
}

// The controller with every fake around it.
struct ControllerRig {
    // Files and the settings file (MOVRA_CONFIG_DIR) in a scratch folder, in
    // UTC so that the summary texts do not depend on the machine.
    ControllerRig() { setenv("MOVRA_CONFIG_DIR", scratch.path().c_str(), 1); }

    void Create(bool withAddresses = true) { CreateWith(withAddresses ? &addresses : nullptr); }

    // The controller with another address lookup (or none), and with the
    // panel and the map or without (as `movra` runs it).
    void CreateWith(AddressLookup* lookup, bool withViews = true) {
        controller = std::make_unique<MovraViewerController>(RecordedServices(
            link, timers, workers, ui, ports, drives, profile, lookup, &observer, withViews));
        controller->SetUp();
        journal.clear();
    }

    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(journal);
        return taken;
    }

    ScopedTimeZone zone{"UTC"};
    ScratchDir scratch;
    Journal journal;
    ManualTimers timers;
    FakeLink link{journal, timers};
    RecordingUi ui{journal};
    QueuedWorkers workers;
    FixedPorts ports;
    FixedDrives drives;
    MapProfile profile;
    TableAddresses addresses;
    RecordingObserver observer;
    std::unique_ptr<MovraViewerController> controller;
};

}  // namespace movra::testing
