#pragma once

// The state of the whole logger conversation: the receive framer that cuts the
// serial byte stream into sentences or binary packages, the answer parser that
// replies sentence by sentence, and the $PHLX history download driver.
//
// One object per device session, driven on one thread. Everything it has to say
// (events, sentences to write) leaves through the ProtocolSink, synchronously.
// Nothing the logger sends can make it read or write outside its buffers or grow
// memory without bound: sizes, counts and indices from the wire are checked
// against the limits below and a stream that breaks them is ignored (with a
// trace line that carries the bad value).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/ProtocolEvent.h"
#include "protocol/Records.h"

namespace movra {

enum class SentenceResult : int {
    Ignored = 0,  // not a $PHLX, $PMTK or $PTSI sentence
    SwitchToFastLink = 1,
    Disconnected = 2,
    Handled = 3,
};

// The models the loggers report; compared exactly.
inline constexpr std::string_view kModelDiv3000 = "DIV3000";
inline constexpr std::string_view kModelZiv3000Erev = "ZIV3000Erev";
inline constexpr std::string_view kModelRa260 = "RA260";
inline constexpr std::string_view kModelZi770 = "ZI-770";

// True for the MediaTek-based models, whose replies go out as $PMTK sentences.
bool IsMediaTekModel(std::string_view model);

// $PHLX device seconds to Unix seconds: the device counts from
// 2000-01-01 00:00:00 UTC. The sum wraps at 32 bits; a result that is negative as
// a signed 32-bit time leaves the device value unchanged.
inline constexpr std::uint32_t kDeviceTimeBase = 946684800u;
std::uint32_t ConvertDeviceTime(std::uint32_t deviceSeconds);

class LoggerProtocol {
public:
    // Loggers send packages of at most 64 KiB; a larger announcement is refused.
    static constexpr std::int32_t kMaxPackageSize = 65536;
    // A sentence still unfinished after this many bytes is dropped. MediaTek data
    // answers are the longest (a few KiB of hex).
    static constexpr std::size_t kMaxLineLength = 65536;
    // More histories than this in an answer 601 is not a logger talking.
    static constexpr std::int32_t kMaxHistoryCount = 65536;
    // Upper bound of `records` for one download (128 MiB of fixes).
    static constexpr std::size_t kMaxRecords = std::size_t{1} << 22;
    // Upper bound of MediaTek log memory collected in `packageData`: 16 MiB of
    // flash plus one 64 KiB sector of slack for a last read that runs over.
    static constexpr std::size_t kMaxMtkLogBytes = (std::size_t{16} << 20) + 65536;

    explicit LoggerProtocol(ProtocolSink* sink = nullptr);

    void SetSink(ProtocolSink* sink) { sink_ = sink; }
    ProtocolSink* Sink() const { return sink_; }

    // Receive framer: one chunk of bytes as the serial link delivered it. The
    // mode (text or binary) is taken from `binaryMode` on entry and holds for the
    // whole chunk. A count below 1 does nothing. If a sink feeds bytes back while
    // a chunk is being framed (an in-memory logger answering at once), they are
    // framed as their own chunk right after the current one.
    void FeedBytes(const std::uint8_t* data, int count);
    void FeedBytes(std::span<const std::uint8_t> data);
    void FeedBytes(std::string_view text);

    // Answer parser for the finished sentence in `line`.
    SentenceResult HandleSentence();

    // Download driver: one completed binary package in `packageData`.
    void HandlePackage();

    // Starts downloading the chosen histories (indices into `histories`, in
    // download order). Indices outside `histories` are skipped; with none left,
    // nothing is sent.
    void StartHistoryDownload(const std::vector<std::int32_t>& chosen);

    // Framer state.
    std::string line;         // the sentence being collected, from '$'
    bool inSentence = false;  // a '$' was seen; bytes are being collected
    bool binaryMode = false;  // chunks are binary package bytes

    // Transfer state ($PHLX answers 901 and 902).
    std::int32_t transferTotal = 0;
    std::int32_t transferReceived = 0;
    std::int32_t packageSize = 0;
    std::string packageChecksum;  // at most 11 characters; stored, never verified
    // The package being collected; for MediaTek loggers the log memory read so far.
    std::vector<std::uint8_t> packageData;

    // Download state.
    std::vector<std::int32_t> selection;  // indices into `histories`, download order
    std::uint32_t mtkLogAddress = 0;      // MediaTek: bytes of log memory in use
    std::uint32_t mtkRecordCount = 0;
    std::vector<TrackHistory> histories;  // startTime already converted
    std::vector<DecodedRecord> records;   // time already converted
    std::int32_t selectionIndex = 0;
    std::int32_t phase = 0;  // 1 = history list, 2 = log records
    std::int32_t recordsReceived = 0;
    std::int32_t historyCount = 0;

    // ZI-770: a $PMTK body held back until the next acknowledgement 001,182,2,3.
    std::string pendingCommand;
    std::string pendingLabel;

    // The model the connected logger reported (answer 852 or $PTSI 001).
    std::string deviceModel;

private:
    void FeedChunk(const std::uint8_t* data, std::size_t count);
    void Emit(ProtocolEvent event, std::int64_t value);
    void SendPhlx(std::string_view body, std::string_view label);
    void SendLogQuery(std::int32_t historyIndex);
    bool ValidHistoryIndex(std::int32_t index) const;
    void HandleMtkLogAnswer(std::string_view sentence, std::string& body, std::string& label);
    void HandleMtkAcknowledgement(std::string_view sentence, std::string& body, std::string& label);
    void HandleHistoryListPackage();
    void HandleRecordPackage();

    ProtocolSink* sink_ = nullptr;
    bool feeding_ = false;
    std::deque<std::vector<std::uint8_t>> queuedChunks_;
};

}  // namespace movra
