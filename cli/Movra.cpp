/*
 * The `movra` command line: RunMovra parses the arguments and answers help, version and emulation
 * before any Qt object exists, then creates a QCoreApplication and hands ports, library and stats
 * to their own functions and every other command to a Session. A Session drives the viewer
 * controller through the terminal UI, the serial link, timers, workers and address lookups. The
 * link, the timers and the UI are wrapped so that sending, timer firings and progress reports
 * restart an idle clock, and a one-second watchdog fails the session after 45 s without any of
 * them. Each Run* method starts one controller operation and calls Wait, which runs the event loop
 * until OnSessionEnded or Finish posts a quit. The exit status then comes from Finish's code if
 * one was given, otherwise from the reported outcome.
 */
#include "cli/Movra.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/MovraViewerController.h"
#include "app/ProgramVersion.h"
#include "app/WorkerRunner.h"
#include "base/HugePages.h"
#include "base/LocalTime.h"
#include "base/SafeFile.h"
#include "base/Trace.h"
#include "cli/CommandLine.h"
#include "cli/Emulate.h"
#include "cli/LibraryCommand.h"
#include "cli/Outputs.h"
#include "cli/PhlxDump.h"
#include "cli/TerminalUi.h"
#include "platform/GeocodeLookup.h"
#include "platform/QtProfile.h"
#include "platform/QtSerialLink.h"
#include "platform/QtTimerService.h"
#include "platform/QueuedPoster.h"
#include "platform/RemovableDrives.h"
#include "platform/SerialPorts.h"
#include "protocol/LoggerProtocol.h"

namespace movra::cli {
namespace {

// Nothing happening for this long (no sentence from us, no timer, no progress)
// means the session is stuck: a logger that went silent in the middle of a
// transfer, or a device that sends bytes that never form an answer (the
// search then waits for good). The window waits for the user then; a tool must
// not hang. Longer than the worst address lookup (two requests of at most 15 s
// each) and than the largest package at the lowest line speed.
constexpr int kIdleLimitMs = 45000;

// A memory image is at most 16 MiB; anything much larger is not one.
constexpr std::uintmax_t kMaxImageFile = 64u << 20;

// The file as it is decoded: read once, straight into the buffer the decoder
// works on (a full memory is 16 MiB).
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path,
                                                       std::string* error) {
    // Opened in binary mode; seeking to the end and asking for the position gives the file's size
    // without reading it.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 when the position cannot be found. A full 16 MiB image of 16777216 bytes
    // passes; a 100 MiB file is refused before anything is allocated.
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxImageFile) {
        *error = path + " is not a log memory image (" + std::to_string(size) + " bytes)";
        return std::nullopt;
    }
    // Rewinds to the start, since the size check left the position at the end.
    in.seekg(0);
    std::vector<std::uint8_t> bytes;
    // The storage is reserved first so that the huge-page advice sees the final buffer, and only
    // then does the resize fill it.
    bytes.reserve(static_cast<std::size_t>(size));
    AdviseHugePages(bytes);
    bytes.resize(static_cast<std::size_t>(size));
    // Exactly size bytes are read; a file that shrank since tellg makes this fail.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    return bytes;
}

// A view over the same bytes with no copy, for the dump detection and decoding that take text
// views.
std::string_view BytesView(const std::vector<std::uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Only a dot after the last '/' counts: "/tmp/a.b/track" gives "", "LOG.GPX" gives "gpx", and
// "name." gives "".
std::string Extension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

// The log file list's first column, as the dialog shows it.
std::string HistoryRow(int index, const TrackHistory& history) {
    // For index 7 and logCount 10 this gives "[007] <name>  320  O". The count is widened to long
    // before it is multiplied by 32. A negative count marks the row "X", and snprintf cuts off
    // anything past 159 characters.
    char row[160];
    std::snprintf(row, sizeof row, "[%03d] %s  %ld  %s", index,
                  HistoryTrackName(history.startTime).c_str(),
                  static_cast<long>(history.logCount) * 32, history.logCount < 0 ? "X" : "O");
    return row;
}

// The serial link with a tap: `movra` sees what it sends, to tell a stuck
// session from a busy one. Only what we send counts as progress: a device that
// keeps sending bytes nobody understands is stuck.
class TappedLink : public SerialLink, private SerialLinkListener {
public:
    // The wrapper becomes the real link's only listener, so incoming bytes reach the outer
    // listener through it and never directly.
    TappedLink() { real_.SetListener(this); }

    bool Open(const std::string& portName, int baud) override { return real_.Open(portName, baud); }
    void Close() override { real_.Close(); }
    bool IsOpen() const override { return real_.IsOpen(); }
    SerialOpenError LastOpenError() const override { return real_.LastOpenError(); }
    // Activity is reported before the bytes go out, so the idle clock restarts even when the write
    // itself stalls.
    void Write(std::string_view bytes) override {
        if (onActivity) {
            onActivity();
        }
        real_.Write(bytes);
    }
    // Only the outer listener is stored; the real link keeps reporting to this wrapper.
    void SetListener(SerialLinkListener* listener) override { listener_ = listener; }

    std::function<void()> onActivity;

private:
    // Incoming bytes are passed on without touching the idle clock.
    void OnBytesArrived(const std::uint8_t* data, std::size_t count) override {
        if (listener_ != nullptr) {
            listener_->OnBytesArrived(data, count);
        }
    }
    void OnLinkLost() override {
        if (listener_ != nullptr) {
            listener_->OnLinkLost();
        }
    }

    platform::QtSerialLink real_;
    SerialLinkListener* listener_ = nullptr;
};

// Counts the timers' firings as activity, then passes them on.
class ObservedTimers : public TimerService, private TimerListener {
public:
    // Registers as the real service's listener, so every firing passes through OnTimer.
    ObservedTimers() { real_.SetListener(this); }
    void StartTimer(int id, int periodMs) override { real_.StartTimer(id, periodMs); }
    void KillTimer(int id) override { real_.KillTimer(id); }
    void SetListener(TimerListener* listener) override { listener_ = listener; }

    std::function<void()> onActivity;

private:
    // The idle clock restarts before the listener runs, so a firing that ends the session still
    // counts as activity.
    void OnTimer(int id) override {
        if (onActivity) {
            onActivity();
        }
        if (listener_ != nullptr) {
            listener_->OnTimer(id);
        }
    }

    platform::QtTimerService real_;
    TimerListener* listener_ = nullptr;
};

// Progress reports count as activity too (decoding, address lookups).
class ObservedUi : public TerminalUi {
public:
    using TerminalUi::TerminalUi;
    std::function<void()> onActivity;

    // Only these four progress calls count as activity; messages and printed lines do not.
    void SetOverallPos(int done) override {
        Touch();
        TerminalUi::SetOverallPos(done);
    }
    void SetItemPos(int done) override {
        Touch();
        TerminalUi::SetItemPos(done);
    }
    void SetAddressPos(int done) override {
        Touch();
        TerminalUi::SetAddressPos(done);
    }
    void SetWaitText(const std::string& text) override {
        Touch();
        TerminalUi::SetWaitText(text);
    }

private:
    void Touch() {
        if (onActivity) {
            onActivity();
        }
    }
};

// One command's run: it owns every service the controller is given and is the controller's
// SessionObserver. RunConvert calls Wait once per input, and the other runs call it at most once.
class Session : private SessionObserver {
public:
    Session(const Command& command, TracksHandler afterOutputs);
    ~Session() override;

    int Run();

private:
    int RunRead();
    int RunErase();
    int RunDecode();
    int RunConvert();
    int DecodePhlxDump(const PhlxDump& dump);

    // Runs the event loop until the session ends (or is found stuck).
    void Wait();
    void Finish(int exitCode);
    int Verdict(SessionOutcome outcome);
    int WriteTracks(const std::vector<Track>& tracks, const SettingsRecord& settings);
    void KeepDump();

    void AnswerHistoryList();
    void AnswerDriveFiles(std::vector<LogFileEntry> files);
    std::optional<std::vector<int>> Pick(std::size_t rows,
                                         const std::vector<bool>& tickedByDefault);

    // SessionObserver
    void OnSessionEnded(SessionOutcome outcome) override;
    void OnMemoryImageRead(const std::vector<std::uint8_t>& image,
                           const std::string& deviceModel) override;
    void OnPhlxPackage(const PhlxPackage& package) override;

    // Restarts the idle clock that the watchdog compares with kIdleLimitMs.
    void Touch() { idle_.restart(); }

    // Held by reference: the Command must outlive the Session.
    const Command& command_;
    TracksHandler afterOutputs_;
    // The target of the queued calls below, so they run from the event loop after the current call
    // has returned.
    QObject context_;
    ObservedUi ui_;
    platform::SystemPorts ports_;
    platform::RemovableDrives drives_;
    platform::QtProfile profile_;
    std::unique_ptr<platform::GeocodeLookup> lookup_;
    TappedLink link_;
    ObservedTimers timers_;
    ThreadWorkerRunner workers_;
    std::unique_ptr<MovraViewerController> controller_;

    // Idle time since the last activity; Wait starts it and Touch restarts it.
    QElapsedTimer idle_;
    QTimer watchdog_;
    // The first end the controller reported.
    std::optional<SessionOutcome> outcome_;
    // Set by Finish; when present it wins over outcome_.
    std::optional<int> exitOverride_;
    // Keeps the history list from being answered twice, since the answer is queued once per
    // package.
    bool historyListAnswered_ = false;
    // Set by either dump writer, so a read leaves at most one dump even when the write failed.
    bool dumpWritten_ = false;
    // The $PHLX packages of this read, for --dump.
    std::vector<PhlxPackage> packages_;
};

// Messages and prompts go to stderr, which leaves stdout for the outputs that WriteTracks writes.
// Questions are asked on the terminal only when stdin is one.
TerminalUi::Options UiOptions() {
    TerminalUi::Options options;
    options.out = stderr;
    options.outIsTerminal = isatty(STDERR_FILENO) == 1;
    options.askOnTerminal = isatty(STDIN_FILENO) == 1;
    options.in = stdin;
    return options;
}

// With no --port the profile gets no port. With --no-geocode no lookup exists, and the controller
// is handed a null address service.
Session::Session(const Command& command, TracksHandler afterOutputs)
    : command_(command),
      afterOutputs_(std::move(afterOutputs)),
      ui_(UiOptions()),
      profile_(command.port.empty() ? std::nullopt : std::optional<std::string>(command.port)),
      lookup_(command.noGeocode ? nullptr : std::make_unique<platform::GeocodeLookup>()),
      workers_(platform::QueuedPoster(&context_)) {
    // No track panel and no map: the controller builds no map calls for them.
    controller_ = std::make_unique<MovraViewerController>(
        MovraViewerController::Services{.link = link_,
                                        .timers = timers_,
                                        .workers = workers_,
                                        .ui = ui_,
                                        .progress = ui_,
                                        .wait = ui_,
                                        .ports = ports_,
                                        .drives = drives_,
                                        .profile = profile_,
                                        .views = nullptr,
                                        .addresses = lookup_.get(),
                                        .observer = this});
    // SetUp runs before the rollover reference is set and before any callback is connected.
    controller_->SetUp();
    controller_->SetRolloverReference(command.referenceDate);
    // A loaded track list is never replaced silently; `movra` reads everything
    // it is given into one list.
    ui_.SetAnswer(kConfirmClearText, MessageAnswer::No);
    ui_.onHistoryList = [this](const std::vector<TrackHistory>&) {
        // The list comes once per package; it is complete when the download
        // driver has moved on, which it does after this call returns.
        QMetaObject::invokeMethod(
            &context_, [this] { AnswerHistoryList(); }, Qt::QueuedConnection);
    };
    // The file list is copied into the queued call, since the reference handed in may not outlive
    // this callback.
    ui_.onDriveFileList = [this](const std::vector<LogFileEntry>& files) {
        QMetaObject::invokeMethod(
            &context_, [this, files] { AnswerDriveFiles(files); }, Qt::QueuedConnection);
    };
    // Checked once a second. With the last activity at 10 s, the check at 56 s sees 46000 ms >
    // 45000 and ends the run with a failure; the dialog text is shown only while the link is still
    // open.
    QObject::connect(&watchdog_, &QTimer::timeout, [this] {
        if (idle_.elapsed() > kIdleLimitMs) {
            if (link_.IsOpen()) {
                ui_.ShowMessage(kLinkLostText, kDeviceConnectCaption, MessageIcon::Warning,
                                MessageButtons::Ok);
            }
            ui_.PrintLine("movra: nothing has happened for " + std::to_string(kIdleLimitMs / 1000) +
                          " s: no answer from the logger");
            Finish(kExitFailed);
        }
    });
    // All three wrappers feed the same idle clock.
    link_.onActivity = [this] { Touch(); };
    timers_.onActivity = [this] { Touch(); };
    ui_.onActivity = [this] { Touch(); };
}

Session::~Session() {
    // Lookups still waiting for the service end now; the controller's
    // destructor stops its timers and cuts its workers' reports off, and the
    // runner then joins the workers.
    if (lookup_) {
        // Lookups are cancelled before the controller goes, so none waits on a service that is
        // being torn down.
        lookup_->CancelAll();
    }
    controller_.reset();
}

int Session::Run() {
    // Other kinds give the usage status; RunMovra sends them elsewhere before a Session is made.
    switch (command_.kind) {
        case CommandKind::Read:
            return RunRead();
        case CommandKind::Erase:
            return RunErase();
        case CommandKind::Decode:
            return RunDecode();
        case CommandKind::Convert:
            return RunConvert();
        default:
            return kExitUsage;
    }
}

// The idle clock starts afresh on each call, so time spent between RunConvert's inputs never
// counts. exec blocks until a queued quit runs.
void Session::Wait() {
    idle_.start();
    watchdog_.start(1000);
    QCoreApplication::exec();
    watchdog_.stop();
}

// The first code given is kept. The quit is queued, so the caller finishes what it is doing before
// the loop stops.
void Session::Finish(int exitCode) {
    if (!exitOverride_) {
        exitOverride_ = exitCode;
    }
    QMetaObject::invokeMethod(
        &context_, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

// As in Finish, the quit is queued, and an exit code set by Finish still takes precedence in the
// Run* methods.
void Session::OnSessionEnded(SessionOutcome outcome) {
    if (outcome_) {
        return;  // the first end counts; later reports are echoes of it
    }
    outcome_ = outcome;
    QMetaObject::invokeMethod(
        &context_, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

// Called with a whole memory image. dumpWritten_ is set even when the write fails, so KeepDump
// does not write a second file over it.
void Session::OnMemoryImageRead(const std::vector<std::uint8_t>& image, const std::string&) {
    if (command_.dump.empty()) {
        return;
    }
    std::string error;
    const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    if (WriteFileAtomically(command_.dump, bytes, &error)) {
        ui_.PrintLine("movra: log memory image (" + std::to_string(image.size()) +
                      " bytes) kept in " + command_.dump);
    } else {
        ui_.PrintLine("movra: cannot write the dump " + command_.dump + ": " + error);
    }
    dumpWritten_ = true;
}

// Packages are kept only when --dump asks for them.
void Session::OnPhlxPackage(const PhlxPackage& package) {
    if (!command_.dump.empty()) {
        packages_.push_back(package);
    }
}

// Called when a read ends, whatever the outcome: a dump of a download that
// broke off is what a bug report needs most.
void Session::KeepDump() {
    // For a model that keeps a log memory this writes the protocol's memory image, possibly
    // partial; otherwise it writes a $PHLX dump of the reported model and the packages collected.
    // Nothing is written when nothing was gathered.
    if (command_.dump.empty() || dumpWritten_) {
        return;
    }
    const LoggerProtocol& protocol = controller_->protocol();
    std::string bytes;
    std::string what;
    if (protocol.model() != nullptr && protocol.model()->KeepsLogMemory()) {
        const std::vector<std::uint8_t>& image = protocol.memoryImage();
        if (image.empty()) {
            return;
        }
        bytes.assign(image.begin(), image.end());
        what = "partial log memory image (" + std::to_string(bytes.size()) + " bytes)";
    } else {
        if (protocol.reportedModel().empty() && packages_.empty()) {
            return;
        }
        bytes = EncodePhlxDump(PhlxDump{protocol.reportedModel(), packages_});
        what = "$PHLX dump (" + std::to_string(packages_.size()) + " packages)";
    }
    std::string error;
    if (WriteFileAtomically(command_.dump, bytes, &error)) {
        ui_.PrintLine("movra: " + what + " kept in " + command_.dump);
    } else {
        ui_.PrintLine("movra: cannot write the dump " + command_.dump + ": " + error);
    }
    dumpWritten_ = true;
}

std::optional<std::vector<int>> Session::Pick(std::size_t rows,
                                              const std::vector<bool>& tickedByDefault) {
    // Default ticks the rows flagged by the caller, and All ticks every row. Indices are checked
    // against the row count: with 5 rows, --pick 7 prints "0 to 4" and gives nothing. A negative
    // index becomes huge as size_t and fails the same way; valid indices pass in the order given.
    std::vector<int> ticked;
    switch (command_.pick.mode) {
        case PickSpec::Mode::Default:
            for (std::size_t i = 0; i < rows; ++i) {
                if (tickedByDefault[i]) {
                    ticked.push_back(static_cast<int>(i));
                }
            }
            break;
        case PickSpec::Mode::All:
            for (std::size_t i = 0; i < rows; ++i) {
                ticked.push_back(static_cast<int>(i));
            }
            break;
        case PickSpec::Mode::Indices:
            for (int index : command_.pick.indices) {
                if (static_cast<std::size_t>(index) >= rows) {
                    ui_.PrintLine("movra: --pick " + std::to_string(index) + ": the list has " +
                                  std::to_string(rows) + " entries (0 to " +
                                  std::to_string(static_cast<long>(rows) - 1) + ")");
                    return std::nullopt;
                }
            }
            ticked = command_.pick.indices;
            break;
    }
    return ticked;
}

// Runs once per package but acts only once, after the protocol says the list is complete.
void Session::AnswerHistoryList() {
    const LoggerProtocol& protocol = controller_->protocol();
    if (historyListAnswered_ || !protocol.HistoryListComplete()) {
        return;
    }
    historyListAnswered_ = true;
    const std::vector<TrackHistory>& histories = protocol.histories();
    ui_.PrintLine("로그파일 목록 (" + std::to_string(histories.size()) + "):");
    std::vector<bool> byDefault;
    for (std::size_t i = 0; i < histories.size(); ++i) {
        ui_.PrintLine(HistoryRow(static_cast<int>(i), histories[i]));
        // Rows with a negative count, shown "X", are unticked by default.
        byDefault.push_back(histories[i].logCount >= 0);
    }
    // An erase lists the histories, then answers with an empty selection.
    if (command_.kind != CommandKind::Read) {
        controller_->OnSelectionMade(LogListMode::DeviceHistories, {});
        return;
    }
    const std::optional<std::vector<int>> ticked = Pick(histories.size(), byDefault);
    if (!ticked) {
        // A bad --pick ends the run with the usage status.
        Finish(kExitUsage);
        return;
    }
    controller_->OnSelectionMade(LogListMode::DeviceHistories, *ticked);
}

void Session::AnswerDriveFiles(std::vector<LogFileEntry> files) {
    ui_.PrintLine("로그파일 목록 (" + std::to_string(files.size()) + "):");
    for (std::size_t i = 0; i < files.size(); ++i) {
        char row[64];
        std::snprintf(row, sizeof row, "[%03d] ", static_cast<int>(i));
        ui_.PrintLine(row + files[i].path + "  " + std::to_string(files[i].size));
    }
    if (command_.kind != CommandKind::Read) {
        // An erase found no serial logger, only a logger drive: there is
        // nothing to erase there.
        ui_.PrintLine(
            "movra: no logger answered on a serial port; a logger drive cannot be erased");
        controller_->OnSelectionMade(LogListMode::DriveFiles, {});
        return;
    }
    const std::optional<std::vector<int>> ticked =
        Pick(files.size(), std::vector<bool>(files.size(), true));
    if (!ticked) {
        Finish(kExitUsage);
        return;
    }
    controller_->OnSelectionMade(LogListMode::DriveFiles, *ticked);
}

// The outputs come first. The handler still runs when they failed, because it stands left of the
// &&. A failure in either gives kExitFailed.
int Session::WriteTracks(const std::vector<Track>& tracks, const SettingsRecord& settings) {
    bool ok = WriteOutputs(command_.outputs, tracks, settings, ui_, stdout,
                           controller_->extendedSettings().vehicle,
                           controller_->extendedSettings().stopMarkTime);
    if (afterOutputs_) {
        ok = afterOutputs_(TracksRead{tracks, settings, controller_->extendedSettings(),
                                      controller_->protocol().reportedModel()}) &&
             ok;
    }
    return ok ? kExitOk : kExitFailed;
}

// Maps the controller's outcome to an exit status; the outcomes that produced tracks write them
// here.
int Session::Verdict(SessionOutcome outcome) {
    switch (outcome) {
        case SessionOutcome::TracksReady:
        case SessionOutcome::NoNewTracks:
        case SessionOutcome::FilesLoaded:
            // A log with no positioned fix still goes through WriteTracks, with what the
            // controller holds.
            if (outcome == SessionOutcome::NoNewTracks) {
                ui_.PrintLine("movra: the log holds no fix with a position; no track was made");
            }
            return WriteTracks(controller_->tracks(), controller_->settings());
        case SessionOutcome::FilesPartlyRead: {
            // A partial read is a failure for a script: what was read is
            // written, the files not read in full have been named, and the
            // status says so.
            ui_.PrintLine("movra: some log files could not be read in full; the rest is written");
            // Its status is not used; a partial read always fails.
            WriteTracks(controller_->tracks(), controller_->settings());
            return kExitFailed;
        }
        case SessionOutcome::Erased:
            return kExitOk;
        case SessionOutcome::SelectionCancelled:
            ui_.PrintLine("movra: no log file was chosen; nothing was read");
            return kExitFailed;
        case SessionOutcome::NothingStored:
        case SessionOutcome::NoDevice:
        case SessionOutcome::LinkLost:
        case SessionOutcome::FileFailed:
        default:
            return kExitFailed;  // the program's message has been shown
    }
}

int Session::RunRead() {
    controller_->ReadLogCommand();
    Wait();
    // The dump is kept whatever ended the loop: an outcome, the watchdog or a bad --pick.
    KeepDump();
    if (exitOverride_) {
        return *exitOverride_;
    }
    // A loop that ended without an outcome or a Finish counts as a failure.
    return outcome_ ? Verdict(*outcome_) : kExitFailed;
}

int Session::RunErase() {
    // --yes starts the erase directly. Otherwise EraseLogCommand asks for confirmation through the
    // UI, and nothing pending afterwards means it was declined.
    if (command_.yes) {
        controller_->StartSession(PendingOperation::Erase);
    } else {
        controller_->EraseLogCommand();
        if (controller_->supervisor().pendingOperation() == PendingOperation::None) {
            ui_.PrintLine("movra: not confirmed; nothing was erased");
            return kExitFailed;
        }
    }
    Wait();
    if (exitOverride_) {
        return *exitOverride_;
    }
    return outcome_ ? Verdict(*outcome_) : kExitFailed;
}

int Session::RunDecode() {
    std::string error;
    // The whole file is read first; a $PHLX dump is recognised from its bytes before --model is
    // looked at.
    std::optional<std::vector<std::uint8_t>> file = ReadWholeFile(command_.image, &error);
    if (!file) {
        ui_.ShowMessage(kCannotOpenLogText, kLoadLogCaption, MessageIcon::Exclamation,
                        MessageButtons::Ok);
        ui_.PrintLine("movra: " + error);
        return kExitFailed;
    }
    if (LooksLikePhlxDump(BytesView(*file))) {
        const std::optional<PhlxDump> dump = cli::DecodePhlxDump(BytesView(*file), &error);
        if (!dump) {
            ui_.ShowMessage(kCannotOpenLogText, kLoadLogCaption, MessageIcon::Exclamation,
                            MessageButtons::Ok);
            ui_.PrintLine("movra: " + command_.image + ": " + error);
            return kExitFailed;
        }
        return DecodePhlxDump(*dump);
    }
    // The command line lets only the models with a log memory through.
    const LoggerModel* model = FindMemoryModel(command_.model);
    // Without a known memory model the usage text follows the list of accepted names.
    if (!model) {
        std::fprintf(stderr, "movra: decode of a log memory image needs --model %s|%s\n%s",
                     MemoryModelNames("|").c_str(), std::string(GenericMtkModel().name).c_str(),
                     UsageText());
        return kExitUsage;
    }
    // The buffer is moved, so the controller decodes it without a copy.
    controller_->DecodeMemoryImage(std::move(*file), *model);
    Wait();
    if (exitOverride_) {
        return *exitOverride_;
    }
    return outcome_ ? Verdict(*outcome_) : kExitFailed;
}

// A $PHLX dump holds the fixes themselves: they become tracks the way a
// finished download's do, through the controller.
int Session::DecodePhlxDump(const PhlxDump& dump) {
    // A dump with no fixes fails at once, without entering the event loop.
    std::vector<DecodedRecord> records = DumpRecords(dump);
    ui_.PrintLine("movra: $PHLX dump of a " + (dump.model.empty() ? "logger" : dump.model) + ", " +
                  std::to_string(dump.packages.size()) + " packages, " +
                  std::to_string(records.size()) + " fixes");
    if (records.empty()) {
        ui_.ShowMessage(kNoLogText, kReadLogCaption, MessageIcon::Warning, MessageButtons::Ok);
        return kExitFailed;
    }
    controller_->ConvertDownloadedRecords(std::move(records));
    Wait();
    if (exitOverride_) {
        return *exitOverride_;
    }
    return outcome_ ? Verdict(*outcome_) : kExitFailed;
}

int Session::RunConvert() {
    // Every name is checked before any is loaded, so a wrong extension fails with the usage status
    // and nothing read. The check uses the lowercased extension, so "TRIP.GPX" passes.
    for (const std::string& input : command_.inputs) {
        const std::string extension = Extension(input);
        if (extension != "dat" && extension != "gpx") {
            std::fprintf(stderr, "movra: convert reads .dat and .gpx files, not \"%s\"\n%s",
                         input.c_str(), UsageText());
            return kExitUsage;
        }
    }
    // A damaged input gives what it kept and the others are read on; the
    // outputs are written and the status is 1. An input that gives nothing
    // stops the conversion with nothing written.
    bool damaged = false;
    for (const std::string& input : command_.inputs) {
        // Cleared per input, so the outcome seen after Wait belongs to this file. If a.dat is
        // partly read and b.gpx loads, both are written once at the end and the status is 1.
        outcome_.reset();
        controller_->LoadNamedFile(input);
        Wait();
        if (exitOverride_) {
            return *exitOverride_;
        }
        if (outcome_ && *outcome_ == SessionOutcome::FilesPartlyRead) {
            damaged = true;
            continue;
        }
        if (!outcome_ || *outcome_ != SessionOutcome::FilesLoaded) {
            return kExitFailed;  // the program's message has been shown
        }
    }
    const int written = WriteTracks(controller_->tracks(), controller_->settings());
    if (damaged) {
        ui_.PrintLine("movra: a damaged input gave only part of its tracks; exit status 1");
        return kExitFailed;
    }
    return written;
}

// Prints one port per line; an empty list still gives kExitOk.
int ListPorts() {
    std::vector<std::string> ports;
    platform::EnumerateSerialPorts(ports);
    for (const std::string& port : ports) {
        std::printf("%s\n", port.c_str());
    }
    std::fflush(stdout);
    return kExitOk;
}

}  // namespace

// The Session lives for this call only; its destructor cancels lookups and ends the controller
// before returning.
int RunSession(const Command& command, const TracksHandler& afterOutputs) {
    Session session(command, afterOutputs);
    return session.Run();
}

int RunMovra(int argc, char** argv) {
    std::vector<std::string> arguments;
    // argv[0], the program name, is skipped.
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    const ParseResult parsed = ParseCommandLine(arguments);
    if (!parsed.command) {
        std::fprintf(stderr, "movra: %s\n%s", parsed.error.c_str(), UsageText());
        return kExitUsage;
    }
    const Command& command = *parsed.command;
    // Tracing is on before any other work, so everything after it can trace.
    if (command.trace) {
        SetTraceEnabled(true);
    }
    switch (command.kind) {
        case CommandKind::Help:
            std::printf("%s", UsageText());
            return kExitOk;
        case CommandKind::Version:
            std::printf("movra (MovraViewer) %s\n", kProgramVersion);
            return kExitOk;
        case CommandKind::Emulate:
            return RunEmulate(command.emulatorArguments);
        default:
            break;
    }

    // Help, version and emulation never reach this line. Ports, library, stats and sessions run
    // with an application object, and sessions need its event loop.
    QCoreApplication app(argc, argv);
    if (command.kind == CommandKind::Ports) {
        return ListPorts();
    }
    if (command.kind == CommandKind::Library) {
        return RunLibraryCommand(command.libraryArguments);
    }
    if (command.kind == CommandKind::Stats) {
        return RunStatsCommand(command.libraryArguments);
    }
    // --library adds the handler that stores what was read; otherwise the handler is empty and
    // WriteTracks skips it.
    return RunSession(command, command.library ? StoreInLibraryAfterRead(command) : nullptr);
}

}  // namespace movra::cli
