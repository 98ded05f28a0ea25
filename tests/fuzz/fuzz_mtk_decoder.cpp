// Feeds the MediaTek log decoder damaged and hostile memory images.
//
// Input layout: byte 0 holds flags (bit 0: ZI-770 layout, else DIV3000; bit 1:
// stamp the sector signature into every sector, so the mutations reach the
// records instead of dying at the header check); the rest is the memory image.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/ByteOrder.h"
#include "protocol/MtkDecoder.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using movra::fuzz::Check;

// The events must keep their shape whatever the bytes are.
class Sink : public movra::ProtocolSink {
public:
    explicit Sink(std::size_t size) : size_(size) {}

    void OnProtocolEvent(movra::ProtocolEvent event, std::int64_t value) override {
        using movra::ProtocolEvent;
        switch (event) {
            case ProtocolEvent::DecodeStart:
                Check(!started_ &&
                      value == static_cast<std::int64_t>((size_ + movra::kMtkSectorSize - 1) /
                                                         movra::kMtkSectorSize));
                started_ = true;
                break;
            case ProtocolEvent::DecodeSector:
                Check(started_ && value == sector_ + 1);
                sector_ = value;
                sectorSize_ = 0;
                lastProgress_ = 0;
                break;
            case ProtocolEvent::SectorStart:
                Check(value > static_cast<std::int64_t>(movra::kMtkSectorHeaderSize) &&
                      value <= static_cast<std::int64_t>(movra::kMtkSectorSize));
                sectorSize_ = value;
                break;
            case ProtocolEvent::SectorProgress:
                Check(sectorSize_ > 0 && value > lastProgress_ && value <= sectorSize_);
                lastProgress_ = value;
                break;
            case ProtocolEvent::DecodeDone:
                Check(!done_ && value == 0);
                done_ = true;
                break;
            default:
                Check(false);
        }
    }
    void OnSentence(movra::ProtocolEvent, std::string_view) override { Check(false); }

    bool done_ = false;

private:
    std::size_t size_;
    bool started_ = false;
    std::int64_t sector_ = 0;
    std::int64_t sectorSize_ = 0;
    std::int64_t lastProgress_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    // An exact-size copy: any read past the image is a heap overflow.
    std::vector<std::uint8_t> memory(data + 1, data + size);
    if ((flags & 2) != 0) {
        for (std::size_t at = movra::kMtkSignatureOffset; at + 4 <= memory.size();
             at += movra::kMtkSectorSize) {
            movra::WriteU32(memory.data() + at, movra::kMtkSectorSignature);
        }
    }
    Sink sink(memory.size());
    const movra::LoggerModel* model =
        movra::FindLoggerModel((flags & 1) != 0 ? "ZI-770" : "DIV3000");
    const auto records = movra::DecodeLogMemory(memory, *model->memory, &sink);
    Check(sink.done_);
    for (const movra::DecodedRecord& r : records) {
        Check(std::isfinite(r.lat) && std::isfinite(r.lon));
    }
    return 0;
}
