// The controller under random interleavings of the user's commands and its
// workers' reports. A seeded generator picks every next step: a read from a
// logger (over the link or from a logger drive), the answer to the log file
// list, the logger sending one history, a .dat or GPX load, a clear, a merge,
// a usage or purpose edit, a tick, a save, an erase and its end, or a worker
// step: one pending job run out of turn (an address service that answers
// late) or the next report in the UI queue. The address service answers with
// the coordinates it was asked for, or "No Data" now and then.
//
// After every step:
//   - every track has points, and its start and end addresses are empty,
//     "No Data", or the address of its own first and last point;
//   - the address lookups run exactly from a download's end until they report
//     the tracks ready or the tracks are cleared;
//   - while a download, the address lookups or the drive-file loader run, the
//     progress window is up;
//   - the unsaved-work flag is true exactly when there are tracks and they
//     differ from the last save or load (or a logger read is still turning
//     into tracks).
// At the end everything still pending runs in a random order, and at rest no
// progress or wait window is up and the panel lists the tracks.
//
// With the trip library (the window's TripKeeper) every read, load, edit and
// merge goes into it as well, and after every step each track the library
// holds is stored under its own times, an edit is stored as made, and at rest
// the library checks clean.
//
// The fixed seeds run with the suite; MOVRA_INTERLEAVING_SEEDS=N runs the
// seeds 1 to N instead (a long exploration). A failure prints its seed and
// its steps; a shrunk one belongs in InterleavingCases below.
//
// Reads and erases start only while no other conversation with a logger is
// under way (the list answered, the download and the erase finished): one
// logger, one conversation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/Messages.h"
#include "app/TripKeeper.h"
#include "tests/app/ControllerFakes.h"
#include "tracks/LogFile.h"

namespace movra::testing {
namespace {

// No comma: a .dat file's text line separates its fields with commas.
std::string AddressText(double lat, double lon) {
    char text[64];
    std::snprintf(text, sizeof text, "ADDR %.6f %.6f", lat, lon);
    return text;
}

// Answers with the coordinates it was asked for, or, one time in eight,
// "No Data" as a service that is offline does.
class EchoAddresses : public AddressLookup {
public:
    explicit EchoAddresses(std::mt19937& rng) : rng_(rng) {}
    void LookUpAddresses(AddressRequest& request) override {
        const bool offline = std::uniform_int_distribution<int>(0, 7)(rng_) == 0;
        request.startAddress =
            offline ? "No Data" : AddressText(request.startLat, request.startLon);
        request.endAddress = offline ? "No Data" : AddressText(request.endLat, request.endLon);
    }

private:
    std::mt19937& rng_;
};

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What a .dat file keeps of the user's work: every text and every point; the
// tick and the colour are drawn anew on a load.
bool SameWork(const std::vector<Track>& a, const std::vector<Track>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        Track x = a[i];
        Track y = b[i];
        x.color = y.color = 0;
        x.selected = y.selected = 0;
        if (x.points.size() != y.points.size()) {
            return false;
        }
        for (std::size_t k = 0; k < x.points.size(); ++k) {
            const TrackPoint& p = x.points[k];
            const TrackPoint& q = y.points[k];
            if (p.time != q.time || !SameBits(p.lat, q.lat) || !SameBits(p.lon, q.lon) ||
                !SameBits(p.speed, q.speed) || !SameBits(p.altitude, q.altitude) ||
                !SameBits(p.extra, q.extra)) {
                return false;
            }
        }
        x.points.clear();
        y.points.clear();
        if (!(x == y)) {
            return false;
        }
    }
    return true;
}

std::string GpxFile(const std::vector<std::pair<float, float>>& points) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    int minute = 0;
    for (const auto& [lat, lon] : points) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.4f\" lon=\"%.4f\"><time>2024-05-01T00:%02d:00Z</time>"
                      "</trkpt>\n",
                      lat, lon, minute++);
        out << line;
    }
    out << "</trkseg></trk></gpx>\n";
    return out.str();
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

enum class Step {
    ReadDevice,
    ReadDrive,
    AnswerList,
    LoggerSends,
    LoadDat,
    LoadGpx,
    Clear,
    Merge,
    Edit,
    Tick,
    Save,
    Erase,
    EraseDone,
    RunJob,
    RunReport,
};

// The files every sequence may load, made once: GPX files (whole, cut after
// a point, cut before any point, no GPX at all), a logger drive with good,
// damaged and unreadable files, and .dat files as another computer saved them
// (stored addresses of the tracks' own ends, none, and "No Data").
struct SharedFiles {
    ScratchDir dir;
    std::vector<std::string> gpx;
    std::vector<std::string> dat;
    std::string driveRoot;
    std::size_t driveFiles = 0;

    static const SharedFiles& Get() {
        static const SharedFiles files;
        return files;
    }

    SharedFiles() {
        const std::string root = dir.path();
        gpx = {root + "/three.gpx", root + "/two.gpx", root + "/cut.gpx", root + "/nopoint.gpx",
               root + "/garbage.gpx"};
        Write(gpx[0], GpxFile({{36.1f, 127.1f}, {36.2f, 127.2f}, {36.3f, 127.3f}}));
        Write(gpx[1], GpxFile({{36.4f, 127.4f}, {36.5f, 127.5f}}));
        const std::string cut = GpxFile({{36.6f, 127.6f}, {36.7f, 127.7f}, {36.8f, 127.8f}});
        Write(gpx[2], cut.substr(0, cut.find("36.8") + 2));
        Write(gpx[3], cut.substr(0, cut.find("<trkpt") + 12));
        Write(gpx[4], "this is no GPX");

        driveRoot = root + "/drive";
        std::filesystem::create_directories(driveRoot + "/track");
        Write(driveRoot + "/track/a.gpx", GpxFile({{37.1f, 126.1f}, {37.2f, 126.2f}}));
        Write(driveRoot + "/track/b.gpx", cut.substr(0, cut.find("</trkpt>") + 8));
        Write(driveRoot + "/track/c.gpx", "no GPX either");
        Write(driveRoot + "/track/d.gpx", GpxFile({{37.3f, 126.3f}, {37.4f, 126.4f}}));
        driveFiles = 4;

        SettingsRecord settings;
        settings.trackCutTime = 3600;
        std::vector<Track> stored;
        for (int i = 0; i < 3; ++i) {
            Track t;
            t.name = "D" + std::to_string(i);
            t.duration = "00시간 10분 00초";
            t.distance = "1.000 KM";
            t.points = {TrackPoint{0, 34.0f + 0.1f * static_cast<float>(i), 129.0f},
                        TrackPoint{0, 34.05f + 0.1f * static_cast<float>(i), 129.05f}};
            t.selected = 1;
            if (i == 0) {
                t.startAddress = AddressText(t.points.front().lat, t.points.front().lon);
                t.endAddress = AddressText(t.points.back().lat, t.points.back().lon);
            } else if (i == 2) {
                t.startAddress = t.endAddress = "No Data";
            }
            stored.push_back(t);
        }
        dat = {root + "/stored.dat", root + "/one.dat"};
        SaveLogFile(dat[0], stored, settings, false);
        SaveLogFile(dat[1], {stored[0]}, settings, false);
    }
};

// One random sequence against one controller.
class Interleaving {
public:
    Interleaving(std::uint32_t seed, bool library = false)
        : seed_(seed), rng_(seed), addresses_(rng_) {
        if (library) {
            ::unsetenv("MOVRA_LIBRARY");
            std::ofstream(rig_.scratch.File("Setting.ini"), std::ios::binary)
                << "[]\r\nLIBRARY_PATH=trips.sqlite\r\nCAR_NUMBER=12AB3456\r\n";
            keeper_ = std::make_unique<TripKeeper>(
                rig_.ui, TripKeeper::Options{.busyTimeoutMs = 2000, .clock = {}});
            MovraViewerController::Services services =
                RecordedServices(rig_.link, rig_.timers, rig_.workers, rig_.ui, rig_.ports,
                                 rig_.drives, rig_.profile, &addresses_, &rig_.observer);
            services.trips = keeper_.get();
            rig_.controller = std::make_unique<MovraViewerController>(services);
            rig_.controller->SetUp();
            rig_.journal.clear();
        } else {
            rig_.CreateWith(&addresses_);
        }
        MakeFiles();
    }

    // Runs `steps` random steps, then everything still pending. Returns the
    // first broken invariant with the steps that led to it, or "".
    std::string Run(int steps) {
        for (int i = 0; i < steps && failure_.empty(); ++i) {
            Do(PickStep(false));
        }
        Drain();
        return Report();
    }

private:
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    bool Coin() { return Uniform(0, 1) == 1; }
    template <typename T>
    const T& OneOf(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(Uniform(0, static_cast<int>(items.size()) - 1))];
    }

    MovraViewerController& controller() { return *rig_.controller; }
    const std::vector<Track>& tracks() { return rig_.controller->tracks(); }

    bool ConversationIdle() const {
        return listOpen_ == LogListMode::None && download_.empty() && !erasing_;
    }

    bool Available(Step step) {
        switch (step) {
            case Step::ReadDevice:
            case Step::ReadDrive:
            case Step::Erase:
                return ConversationIdle();
            case Step::AnswerList:
                return listOpen_ != LogListMode::None;
            case Step::LoggerSends:
                return !download_.empty();
            case Step::EraseDone:
                return erasing_;
            case Step::Merge:
                return tracks().size() >= 2;
            case Step::Edit:
            case Step::Tick:
                return !tracks().empty();
            case Step::RunJob:
                return rig_.workers.PendingJobs() > 0;
            case Step::RunReport:
                return rig_.workers.PendingReports() > 0;
            default:
                return true;
        }
    }

    // Worker steps are the most frequent: reports and answers arrive between
    // the user's commands, early and late.
    Step PickStep(bool draining) {
        static const std::vector<std::pair<Step, int>> kWeights = {
            {Step::ReadDevice, 2},  {Step::ReadDrive, 1}, {Step::AnswerList, 3},
            {Step::LoggerSends, 4}, {Step::LoadDat, 2},   {Step::LoadGpx, 2},
            {Step::Clear, 1},       {Step::Merge, 2},     {Step::Edit, 2},
            {Step::Tick, 1},        {Step::Save, 2},      {Step::Erase, 1},
            {Step::EraseDone, 2},   {Step::RunJob, 8},    {Step::RunReport, 8},
        };
        std::vector<std::pair<Step, int>> choices;
        int total = 0;
        for (const auto& [step, weight] : kWeights) {
            const bool allowed = !draining || step == Step::LoggerSends ||
                                 step == Step::EraseDone || step == Step::RunJob ||
                                 step == Step::RunReport;
            if (allowed && Available(step)) {
                choices.emplace_back(step, weight);
                total += weight;
            }
        }
        int pick = Uniform(0, total - 1);
        for (const auto& [step, weight] : choices) {
            if (pick < weight) {
                return step;
            }
            pick -= weight;
        }
        return choices.back().first;
    }

    void Drain() {
        if (failure_.empty() && listOpen_ != LogListMode::None) {
            Note("cancel the log file list");
            controller().OnSelectionMade(listOpen_, {});
            listOpen_ = LogListMode::None;
            Check();
        }
        while (failure_.empty() &&
               (!download_.empty() || erasing_ || rig_.workers.PendingJobs() > 0 ||
                rig_.workers.PendingReports() > 0)) {
            Do(PickStep(true));
        }
        if (failure_.empty()) {
            CheckAtRest();
        }
    }

    void Do(Step step) {
        const std::vector<Track> before = tracks();
        const std::size_t outcomes = rig_.observer.outcomes.size();
        rig_.workers.tag = "other";
        bool savedAll = false;
        switch (step) {
            case Step::ReadDevice:
                ReadDevice();
                break;
            case Step::ReadDrive:
                ReadDrive();
                break;
            case Step::AnswerList:
                AnswerList();
                break;
            case Step::LoggerSends:
                LoggerSends();
                break;
            case Step::LoadDat:
                Load(OneOf(datFiles_), LoadFilter::LogFile);
                break;
            case Step::LoadGpx:
                Load(OneOf(gpxFiles_), LoadFilter::Gpx);
                break;
            case Step::Clear:
                Note("clear (a load of nothing, Yes)");
                rig_.ui.answers = {MessageAnswer::Yes};
                controller().LoadFile(rig_.scratch.File("nothing"), LoadFilter::AllFiles);
                break;
            case Step::Merge:
                Merge();
                break;
            case Step::Edit:
                Edit();
                break;
            case Step::Tick: {
                const int index = Uniform(0, static_cast<int>(tracks().size()) - 1);
                const bool ticked = Coin();
                Note("tick " + std::to_string(index) + (ticked ? " on" : " off"));
                controller().OnTrackVisibilityChanged(index, ticked);
                break;
            }
            case Step::Save:
                savedAll = Save();
                break;
            case Step::Erase:
                Erase();
                break;
            case Step::EraseDone:
                Note("the logger confirms the erase");
                rig_.link.Answer("$PHLX870*00\r\n");
                erasing_ = false;
                break;
            case Step::RunJob: {
                const int index = Uniform(0, static_cast<int>(rig_.workers.PendingJobs()) - 1);
                Note("run job " + std::to_string(index) + " of " +
                     std::to_string(rig_.workers.PendingJobs()));
                rig_.workers.RunJobAt(static_cast<std::size_t>(index));
                break;
            }
            case Step::RunReport:
                rig_.workers.RunOneReport();
                Note("report of a " + rig_.workers.lastReportTag + " job");
                break;
        }
        rig_.ui.answers.clear();

        // The address lookups start when a download ends and run until they
        // report the tracks ready, unless the tracks are cleared first.
        if (step == Step::LoggerSends && download_.empty()) {
            lookingUp_ = true;
        }
        for (std::size_t i = outcomes; i < rig_.observer.outcomes.size(); ++i) {
            if (rig_.observer.outcomes[i] == SessionOutcome::TracksReady) {
                lookingUp_ = false;
            }
        }

        // The work as last saved or loaded, kept beside the controller.
        const std::vector<Track>& after = tracks();
        if (after.empty()) {
            lookingUp_ = false;
        }
        if (after.empty()) {
            saved_.clear();
        } else if (savedAll) {
            saved_ = after;
        } else if (step == Step::RunReport && rig_.workers.lastReportTag == "load" &&
                   after.size() > before.size() &&
                   SameWork(std::vector<Track>(
                                after.begin(),
                                after.begin() + static_cast<std::ptrdiff_t>(before.size())),
                            before) &&
                   SameWork(before, saved_)) {
            saved_ = after;
        }
        Check();
    }

    // ---- Steps ----

    void ReadDevice() {
        const int histories = Uniform(1, 3);
        trips_.clear();
        for (int h = 0; h < histories; ++h) {
            std::vector<DecodedRecord> trip;
            const std::uint32_t start =
                100000u + static_cast<std::uint32_t>(reads_ * 10 + h) * 20000u;
            const int fixes = Uniform(2, 4);
            for (int k = 0; k < fixes; ++k) {
                DecodedRecord r;
                r.time = start + static_cast<std::uint32_t>(k) * 60u;
                r.lat = 35.0f + 0.001f * static_cast<float>(Uniform(1, 3000));
                r.lon = 128.0f + 0.001f * static_cast<float>(Uniform(1, 3000));
                r.speed = 300;
                r.buttonMark = Uniform(0, 9) == 0 ? 1 : 0;
                trip.push_back(r);
            }
            trips_.push_back(trip);
        }
        ++reads_;
        Note("read a logger with " + std::to_string(histories) + " histories");
        rig_.ports.ports = {"COM3"};
        rig_.link.openable = {"COM3"};
        rig_.drives.roots.clear();
        controller().ReadLogCommand();
        rig_.timers.Advance(100);
        rig_.link.Answer("$PHLX852,ZIV3000Erev*00\r\n");
        rig_.link.Answer("$PHLX865*00\r\n$PHLX861*00\r\n$PHLX859*00\r\n");
        rig_.link.Answer("$PHLX601," + std::to_string(trips_.size()) + "*00\r\n");
        std::vector<std::uint8_t> package(trips_.size() * TrackHistory::kSize);
        std::int32_t index = 0;
        for (std::size_t i = 0; i < trips_.size(); ++i) {
            TrackHistory h;
            h.startTime = trips_[i].front().time;
            h.logIndex = index;
            h.logCount = static_cast<std::int32_t>(trips_[i].size());
            index += h.logCount;
            h.Write(package.data() + i * TrackHistory::kSize);
        }
        Transfer(package);
        if (rig_.ui.shownHistories.size() != trips_.size()) {
            Fail("the log file list does not show the logger's histories");
        }
        listOpen_ = LogListMode::DeviceHistories;
    }

    void ReadDrive() {
        Note("read a logger drive");
        rig_.ports.ports.clear();
        rig_.link.openable.clear();
        rig_.drives.roots = {driveRoot_};
        rig_.ui.shownDriveFiles.clear();
        controller().ReadLogCommand();
        rig_.timers.Advance(300);
        if (rig_.ui.shownDriveFiles.size() != driveFiles_) {
            Fail("the log file list does not show the drive's files");
        }
        listOpen_ = LogListMode::DriveFiles;
    }

    void AnswerList() {
        const std::size_t rows =
            listOpen_ == LogListMode::DeviceHistories ? trips_.size() : driveFiles_;
        std::vector<int> ticked;
        for (std::size_t i = 0; i < rows; ++i) {
            if (Uniform(0, 9) < 6) {
                ticked.push_back(static_cast<int>(i));
            }
        }
        const MessageAnswer clear = Coin() ? MessageAnswer::Yes : MessageAnswer::No;
        std::string rowsText;
        for (int i : ticked) {
            rowsText += (rowsText.empty() ? "" : ",") + std::to_string(i);
        }
        Note(std::string("answer the ") +
             (listOpen_ == LogListMode::DeviceHistories ? "history" : "drive file") +
             " list with {" + rowsText + "}, " + (clear == MessageAnswer::Yes ? "Yes" : "No") +
             " to clearing");
        rig_.ui.answers = {clear};
        const LogListMode mode = listOpen_;
        listOpen_ = LogListMode::None;
        controller().OnSelectionMade(mode, ticked);
        if (mode == LogListMode::DeviceHistories) {
            download_.assign(ticked.begin(), ticked.end());
        }
    }

    void LoggerSends() {
        const int history = download_.front();
        download_.erase(download_.begin());
        Note("the logger sends history " + std::to_string(history));
        const std::vector<DecodedRecord>& trip = trips_[static_cast<std::size_t>(history)];
        std::vector<std::uint8_t> package(trip.size() * DecodedRecord::kSize);
        for (std::size_t k = 0; k < trip.size(); ++k) {
            trip[k].Write(package.data() + k * DecodedRecord::kSize);
        }
        Transfer(package);
    }

    void Transfer(const std::vector<std::uint8_t>& package) {
        rig_.link.Answer("$PHLX901," + std::to_string(package.size()) + "*00\r\n");
        rig_.link.Answer("$PHLX902,0," + std::to_string(package.size()) + ",FFFFFFFF*00\r\n");
        rig_.link.Answer(std::string(package.begin(), package.end()));
    }

    void Load(const std::string& path, LoadFilter filter) {
        const MessageAnswer clear = Coin() ? MessageAnswer::Yes : MessageAnswer::No;
        Note("load " + path.substr(path.rfind('/') + 1) + ", " +
             (clear == MessageAnswer::Yes ? "Yes" : "No") + " to clearing");
        rig_.ui.answers = {clear};
        rig_.workers.tag = "load";
        controller().LoadFile(path, filter);
    }

    void Merge() {
        const int count = static_cast<int>(tracks().size());
        std::vector<int> ticked;
        while (ticked.size() < 2) {
            ticked.clear();
            for (int i = 0; i < count; ++i) {
                if (Coin()) {
                    ticked.push_back(i);
                }
            }
        }
        std::string text;
        for (int i : ticked) {
            text += (text.empty() ? "" : ",") + std::to_string(i);
        }
        Note("merge {" + text + "}");
        controller().OnMergeConfirmed(ticked);
    }

    void Edit() {
        static const std::vector<std::string> kUsages = {"", "출퇴근용", "일반업무용"};
        static const std::vector<std::string> kPurposes = {"", "거래처 방문", "A"};
        const int index = Uniform(0, static_cast<int>(tracks().size()) - 1);
        if (Coin()) {
            const std::string& usage = OneOf(kUsages);
            Note("usage of " + std::to_string(index) + " = \"" + usage + "\"");
            controller().OnTrackUsageEdited(index, usage);
            CheckStoredLabel(index, usage, true);
        } else {
            const std::string& purpose = OneOf(kPurposes);
            Note("purpose of " + std::to_string(index) + " = \"" + purpose + "\"");
            controller().OnTrackPurposeEdited(index, purpose);
            CheckStoredLabel(index, purpose, false);
        }
    }

    // True when the save wrote every track.
    bool Save() {
        const bool selectedOnly = Coin();
        const std::string path = rig_.scratch.File("saved" + std::to_string(saves_++) + ".dat");
        Note(std::string("save ") + (selectedOnly ? "the ticked tracks" : "all tracks") + " to " +
             path.substr(path.rfind('/') + 1));
        const bool allTicked = std::all_of(tracks().begin(), tracks().end(),
                                           [](const Track& t) { return t.selected != 0; });
        if (!controller().SaveTracks(path, SaveFormat::LogFile, selectedOnly)) {
            Fail("the save failed");
            return false;
        }
        datFiles_.push_back(path);
        return !selectedOnly || allTicked;
    }

    void Erase() {
        Note("erase the logger");
        rig_.ports.ports = {"COM3"};
        rig_.link.openable = {"COM3"};
        rig_.drives.roots.clear();
        rig_.ui.answers = {MessageAnswer::Yes};
        controller().EraseLogCommand();
        rig_.timers.Advance(100);
        rig_.link.Answer("$PHLX852,ZIV3000Erev*00\r\n");
        erasing_ = true;
    }

    // ---- Invariants ----

    void Check() {
        if (!failure_.empty()) {
            return;
        }
        const std::vector<Track>& list = tracks();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Track& t = list[i];
            if (t.points.empty()) {
                return Fail("track " + std::to_string(i) + " has no points");
            }
            const std::string start = AddressText(t.points.front().lat, t.points.front().lon);
            const std::string end = AddressText(t.points.back().lat, t.points.back().lon);
            if (!t.startAddress.empty() && t.startAddress != "No Data" && t.startAddress != start) {
                return Fail("track " + std::to_string(i) + " starts at " + start +
                            " but has the start address \"" + t.startAddress + "\"");
            }
            if (!t.endAddress.empty() && t.endAddress != "No Data" && t.endAddress != end) {
                return Fail("track " + std::to_string(i) + " ends at " + end +
                            " but has the end address \"" + t.endAddress + "\"");
            }
        }
        if (controller().LookingUpAddresses() != lookingUp_) {
            return Fail(lookingUp_ ? "the address lookups stopped before the tracks were ready"
                                   : "address lookups run for no download");
        }
        if ((!download_.empty() || controller().ReadingFromLogger()) && !rig_.ui.progressShown) {
            return Fail(
                "a download, the lookups or the drive reader run without the progress "
                "window");
        }
        const bool expected =
            !list.empty() && (controller().ReadingFromLogger() || !SameWork(list, saved_));
        if (controller().HasUnsavedChanges() != expected) {
            return Fail(std::string("unsaved work is ") +
                        (expected ? "not reported" : "reported where there is none"));
        }
        CheckLibrary();
    }

    // The library's side: each track it holds is stored under its own times.
    void CheckLibrary() {
        if (!keeper_ || !failure_.empty()) {
            return;
        }
        TripLibrary* library = rig_.controller->tripKeeper()->Library();
        if (library == nullptr) {
            return Fail("the library could not be opened");
        }
        const std::vector<Track>& list = tracks();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::optional<TripId> trip = keeper_->TripOf(rig_.controller->trackId(i));
            if (!trip) {
                continue;
            }
            auto stored = library->FindTrip(*trip);
            const auto times = TrackTimes(list[i]);
            if (!stored.ok() || !stored->has_value() || !times ||
                (*stored)->startTime != times->first || (*stored)->endTime != times->second) {
                return Fail("track " + std::to_string(i) + " is not stored as trip " +
                            std::to_string(*trip) + " under its own times");
            }
        }
    }

    void CheckStoredLabel(int index, const std::string& value, bool usage) {
        if (!keeper_) {
            return;
        }
        const std::optional<TripId> trip =
            keeper_->TripOf(rig_.controller->trackId(static_cast<std::size_t>(index)));
        TripLibrary* library = rig_.controller->tripKeeper()->Library();
        if (!trip || library == nullptr) {
            return;
        }
        auto stored = library->FindTrip(*trip);
        if (!stored.ok() || !stored->has_value() ||
            (usage ? (*stored)->usage : (*stored)->purpose) != value) {
            Fail("the edit of track " + std::to_string(index) + " is not in the library");
        }
    }

    void CheckAtRest() {
        if (keeper_ != nullptr) {
            if (TripLibrary* library = rig_.controller->tripKeeper()->Library()) {
                auto checked = library->Check();
                if (!checked.ok()) {
                    return Fail("the library does not check clean: " + checked.error().english);
                }
            }
        }
        if (controller().ReadingFromLogger()) {
            return Fail("at rest, a read from the logger still runs");
        }
        if (rig_.ui.progressShown) {
            return Fail("at rest, the progress window is up");
        }
        if (rig_.ui.waitShown) {
            return Fail("at rest, the wait window is up");
        }
        const std::vector<Track>& list = tracks();
        bool listed = rig_.ui.panel.size() == list.size();
        for (std::size_t i = 0; listed && i < list.size(); ++i) {
            listed = rig_.ui.panel[i].name == list[i].name;
        }
        if (!listed) {
            return Fail("at rest, the panel lists " + std::to_string(rig_.ui.panel.size()) +
                        " rows for " + std::to_string(list.size()) + " tracks");
        }
    }

    void Note(const std::string& step) { log_.push_back(step); }
    std::unique_ptr<TripKeeper> keeper_;  // before the rig: the controller goes first

    void Fail(const std::string& what) {
        if (failure_.empty()) {
            failure_ = what;
        }
    }

    std::string Report() const {
        if (failure_.empty()) {
            return {};
        }
        std::string text = "seed " + std::to_string(seed_) + ", after step " +
                           std::to_string(log_.size()) + ": " + failure_ + "\nsteps:\n";
        for (std::size_t i = 0; i < log_.size(); ++i) {
            text += "  " + std::to_string(i + 1) + ". " + log_[i] + "\n";
        }
        return text;
    }

    void MakeFiles() {
        const SharedFiles& files = SharedFiles::Get();
        gpxFiles_ = files.gpx;
        datFiles_ = files.dat;
        driveRoot_ = files.driveRoot;
        driveFiles_ = files.driveFiles;
    }

    std::uint32_t seed_;
    std::mt19937 rng_;
    EchoAddresses addresses_;
    ControllerRig rig_;

    std::vector<std::string> gpxFiles_;
    std::vector<std::string> datFiles_;
    std::string driveRoot_;
    std::size_t driveFiles_ = 0;

    std::vector<std::vector<DecodedRecord>> trips_;
    LogListMode listOpen_ = LogListMode::None;
    std::vector<int> download_;  // histories the logger has still to send
    bool erasing_ = false;
    bool lookingUp_ = false;
    int reads_ = 0;
    int saves_ = 0;

    std::vector<Track> saved_;  // the work as last saved or loaded
    std::vector<std::string> log_;
    std::string failure_;
};

constexpr int kStepsPerSequence = 40;

TEST(InterleavingTest, RandomSequencesKeepTheInvariants) {
    std::vector<std::uint32_t> seeds;
    if (const char* count = std::getenv("MOVRA_INTERLEAVING_SEEDS")) {
        for (std::uint32_t s = 1; s <= static_cast<std::uint32_t>(std::atol(count)); ++s) {
            seeds.push_back(s);
        }
    } else {
        for (std::uint32_t s = 1; s <= 150; ++s) {
            seeds.push_back(s);
        }
    }
    int failures = 0;
    for (std::uint32_t seed : seeds) {
        const std::string failure = Interleaving(seed).Run(kStepsPerSequence);
        if (!failure.empty()) {
            ADD_FAILURE() << failure;
            if (++failures >= 3) {
                break;  // the first ones say enough
            }
        }
    }
}

// The same with the trip library: fewer seeds, each import is a transaction
// on the disk.
TEST(InterleavingTest, RandomSequencesWithTheLibraryKeepTheInvariants) {
    int failures = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        const std::string failure = Interleaving(seed, true).Run(kStepsPerSequence);
        if (!failure.empty()) {
            ADD_FAILURE() << failure;
            if (++failures >= 3) {
                break;
            }
        }
    }
}

}  // namespace
}  // namespace movra::testing
