// How much of the line a download uses. A logger on a serial line at 115200
// bit/s can send at most 11520 bytes a second (8N1: ten bits a byte); every
// pause the host adds (an acknowledgement sent late, a read that waits for the
// event loop) shows as a fraction below 1. The host side is the real one: the
// QSerialPort adapter and the protocol state machine, on an event loop. The
// logger is the emulator, behind a pseudo-terminal whose output this benchmark
// paces at the line rate.
//
// Counters: line_fraction = bytes the logger sent ÷ (seconds × 11520), for a
// MediaTek memory read ("DIV3000") and a $PHLX download ("ZIV3000Erev": the
// history list and every history). MOVRA_BENCH_QUICK=1 uses a short drive.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "emulator/DemoDrive.h"
#include "emulator/LinePacer.h"
#include "emulator/LoggerEmulator.h"
#include "platform/QtSerialLink.h"
#include "protocol/LoggerProtocol.h"
#include "protocol/Sentence.h"

namespace {

using movra::LoggerProtocol;
using movra::ProtocolEvent;
using movra::emulator::LoggerModel;

constexpr int kLineBaud = 115200;
constexpr double kLineBytesPerSecond = kLineBaud / 10.0;

using movra::bench::Quick;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "bench_link";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// The logger end of the line: everything the host writes reaches the
// emulator; what the emulator sends leaves at the line rate, paced as the
// emulator's own pseudo-terminal server paces it.
class PacedLine {
public:
    explicit PacedLine(movra::emulator::LoggerEmulator& logger) : logger_(logger) {
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
            return;
        }
        path_ = name;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        // Heard at any speed: the line speed is the host's business here, the
        // pace is this class's.
        logger_.SetLineSpeed(0);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PacedLine() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (master_ >= 0) {
            close(master_);
            close(slave_);
        }
    }
    const std::string& path() const { return path_; }
    std::uint64_t sent() const { return sent_; }

private:
    void Serve() {
        movra::emulator::LinePacer pacer(kLineBaud);
        bool busy = false;  // during the interval that just passed
        std::string outgoing;
        std::uint8_t buffer[4096];
        while (!stop_) {
            pacer.Tick(movra::emulator::LinePacer::Clock::now(), busy);
            if (outgoing.empty() && logger_.HasOutput()) {
                const std::size_t take = pacer.Allowance(0);
                if (take > 0) {
                    outgoing = logger_.TakeOutput(take);
                    pacer.Spend(outgoing.size());
                }
            }
            if (!outgoing.empty()) {
                const ssize_t n = write(master_, outgoing.data(), outgoing.size());
                if (n > 0) {
                    outgoing.erase(0, static_cast<std::size_t>(n));
                    sent_ += static_cast<std::uint64_t>(n);
                }
            }
            busy = !outgoing.empty() || logger_.HasOutput();
            pollfd pfd{master_, POLLIN, 0};
            poll(&pfd, 1, pacer.WaitMs(busy));
            if ((pfd.revents & POLLIN) != 0) {
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n > 0) {
                    logger_.Receive(std::string_view(reinterpret_cast<char*>(buffer),
                                                     static_cast<std::size_t>(n)));
                }
            }
        }
    }

    movra::emulator::LoggerEmulator& logger_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::thread thread_;
};

// The host: the serial adapter feeding the protocol, which answers on its own;
// this class only starts the session by model and ticks every history.
class Host : public movra::ProtocolSink, public movra::SerialLinkListener {
public:
    Host() : protocol_(this) { link_.SetListener(this); }

    bool Open(const std::string& path) { return link_.Open(path, kLineBaud); }
    void Write(const std::string& sentence) { link_.Write(sentence); }

    void OnBytesArrived(const std::uint8_t* data, std::size_t count) override {
        protocol_.FeedBytes(std::span<const std::uint8_t>(data, count));
        // The history list is complete once the driver has moved on to its
        // records: tick them all, as the log file list does by default.
        if (listShown_ && !downloadStarted_ && protocol_.HistoryListComplete()) {
            downloadStarted_ = true;
            std::vector<std::int32_t> all(protocol_.histories().size());
            for (std::size_t i = 0; i < all.size(); ++i) {
                all[i] = static_cast<std::int32_t>(i);
            }
            protocol_.StartHistoryDownload(all);
        }
    }

    void OnProtocolEvent(ProtocolEvent event, std::int64_t) override {
        switch (event) {
            case ProtocolEvent::ProductIdentified:
                // As the controller starts a read: the model's first command.
                if (protocol_.model() != nullptr) {
                    Write(movra::BuildModelCommand(protocol_.model()->firstRead));
                }
                break;
            case ProtocolEvent::HistoryList:
                listShown_ = true;
                break;
            case ProtocolEvent::DownloadComplete:
            case ProtocolEvent::MtkReadDone:
                done_ = true;
                loop_.quit();
                break;
            default:
                break;
        }
    }
    void OnSentence(ProtocolEvent, std::string_view sentence) override { link_.Write(sentence); }

    // Runs the event loop until the log is in, at most `limitMs`.
    void WaitUntilDone(int limitMs) {
        QTimer::singleShot(limitMs, &loop_, &QEventLoop::quit);
        if (!done_) {
            loop_.exec();
        }
    }
    bool done() const { return done_; }
    std::size_t records() const { return protocol_.records().size(); }
    std::size_t memoryBytes() const { return protocol_.memoryImage().size(); }

private:
    movra::platform::QtSerialLink link_;
    LoggerProtocol protocol_;
    QEventLoop loop_;
    bool listShown_ = false;
    bool downloadStarted_ = false;
    bool done_ = false;
};

void RunDownload(benchmark::State& state, LoggerModel model) {
    App();
    movra::emulator::DemoDriveOptions drive;
    if (Quick()) {
        drive.trips = 1;
        drive.fixIntervalSeconds = 10;
    }
    const movra::emulator::FixList fixes = movra::emulator::MakeDemoDrive(drive);
    double bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        movra::emulator::EmulatorConfig config;
        config.model = model;
        movra::emulator::LoggerEmulator logger(config, fixes);
        PacedLine line(logger);
        Host host;
        if (line.path().empty() || !host.Open(line.path())) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        // The product query of the model's own search pass, then the clock
        // runs from the first byte until the log is in.
        QElapsedTimer clock;
        clock.start();
        host.Write(movra::BuildPhlxSentence("810", "READ PRODUCT"));
        host.WaitUntilDone(120000);
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        if (!host.done()) {
            state.SkipWithError("the download did not finish");
            return;
        }
        state.SetIterationTime(elapsed);
        bytes += static_cast<double>(line.sent());
        seconds += elapsed;
        state.counters["records"] = static_cast<double>(host.records());
        state.counters["memory_bytes"] = static_cast<double>(host.memoryBytes());
    }
    state.counters["wire_bytes"] = bytes / static_cast<double>(state.iterations());
    state.counters["line_fraction"] = bytes / (seconds * kLineBytesPerSecond);
}

}  // namespace

int main(int argc, char** argv) {
    // Each iteration is a whole download of seconds; a few are enough.
    const int iterations = Quick() ? 1 : 3;
    benchmark::RegisterBenchmark(
        "BM_MediaTekMemoryRead",
        [](benchmark::State& state) { RunDownload(state, LoggerModel::Div3000); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
    benchmark::RegisterBenchmark(
        "BM_PhlxDownload",
        [](benchmark::State& state) { RunDownload(state, LoggerModel::Ziv3000Erev); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
