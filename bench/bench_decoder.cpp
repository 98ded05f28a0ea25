// Decoding speed of a MediaTek log memory image: a full 16 MiB flash of
// realistic records (city drives, a fix a second, a format change halfway), in
// both record layouts, with the trace off. MOVRA_BENCH_QUICK=1 uses 1 MiB so a
// quick run only proves the benchmark works.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "base/Trace.h"
#include "bench/BenchSupport.h"
#include "emulator/DemoDrive.h"
#include "emulator/MtkImage.h"
#include "protocol/MtkDecoder.h"

namespace {

using movra::emulator::MtkLayout;

std::size_t ImageBytes() {
    return movra::bench::Quick() ? std::size_t{1} << 20 : std::size_t{16} << 20;
}

const std::vector<std::uint8_t>& Image(MtkLayout layout) {
    static std::map<MtkLayout, std::vector<std::uint8_t>> images;
    auto& image = images[layout];
    if (!image.empty()) {
        return image;
    }
    const std::size_t bytes = ImageBytes();
    movra::emulator::FixList fixes;
    // Drives of a fix a second until there are more records than the flash holds.
    for (std::uint32_t seed = 1; fixes.size() * 20 < bytes; ++seed) {
        movra::emulator::DemoDriveOptions drive;
        drive.seed = seed;
        drive.trips = 10;
        drive.fixIntervalSeconds = 1;
        drive.startUtc = fixes.empty() ? drive.startUtc : fixes.back().utc + 86400;
        const auto more = movra::emulator::MakeDemoDrive(drive);
        fixes.insert(fixes.end(), more.begin(), more.end());
    }
    movra::emulator::MtkImageOptions options;
    options.layout = layout;
    options.formatChangeAt = fixes.size() / 2;
    image = movra::emulator::BuildMtkImage(fixes, options).bytes;
    image.resize(bytes, 0xFF);  // a full flash: the last sector is cut where it ends
    return image;
}

// What the controller does with the events: count them and keep the last value.
class ProgressSink : public movra::ProtocolSink {
public:
    void OnProtocolEvent(movra::ProtocolEvent, std::int64_t value) override {
        ++events;
        last = value;
    }
    void OnSentence(movra::ProtocolEvent, std::string_view) override {}
    std::int64_t events = 0;
    std::int64_t last = 0;
};

void DecodeLogMemory(benchmark::State& state, MtkLayout layout) {
    movra::SetTraceEnabled(false);
    const auto& image = Image(layout);
    const movra::LoggerModel* model =
        movra::FindLoggerModel(layout == MtkLayout::Zi770 ? "ZI-770" : "DIV3000");
    ProgressSink sink;
    std::size_t records = 0;
    for (auto _ : state) {
        const auto decoded = movra::DecodeLogMemory(image, *model->memory, &sink);
        records = decoded.size();
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size()));
    state.counters["records"] = static_cast<double>(records);
    state.counters["events"] =
        static_cast<double>(sink.events) / static_cast<double>(state.iterations());
}

// The ZI-770 image read by the generic decoder ("MTK"), which takes the
// layout from the format registers in the memory: the cost of not knowing it.
void DecodeGenericLogMemory(benchmark::State& state) {
    movra::SetTraceEnabled(false);
    const auto& image = Image(MtkLayout::Zi770);
    ProgressSink sink;
    std::size_t records = 0;
    for (auto _ : state) {
        const auto decoded = movra::DecodeLogMemory(image, &movra::GenericMtkModel(), &sink);
        records = decoded.size();
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size()));
    state.counters["records"] = static_cast<double>(records);
}

BENCHMARK_CAPTURE(DecodeLogMemory, Div3000, MtkLayout::Div3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeLogMemory, Zi770, MtkLayout::Zi770)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeGenericLogMemory)->Name("DecodeLogMemory/Generic")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
