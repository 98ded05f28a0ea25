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
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/LoggerModel.h"
#include "protocol/PhlxPackage.h"
#include "protocol/ProtocolEvent.h"
#include "protocol/Records.h"

namespace movra {

enum class SentenceResult : int {
    Ignored = 0,  // not a $PHLX, $PMTK or $PTSI sentence
    SwitchToFastLink = 1,
    Disconnected = 2,
    Handled = 3,
};

class LoggerProtocol {
public:
    // Loggers send packages of at most 64 KiB; a larger announcement is refused.
    static constexpr std::int32_t kMaxPackageSize = 65536;
    // A sentence still unfinished after this many bytes is dropped. MediaTek data
    // answers are the longest (a few KiB of hex).
    static constexpr std::size_t kMaxLineLength = 65536;
    // More histories than this in an answer 601 is not a logger talking.
    static constexpr std::int32_t kMaxHistoryCount = 65536;
    // Upper bound of records() for one download (128 MiB of fixes).
    static constexpr std::size_t kMaxRecords = std::size_t{1} << 22;
    // Upper bound of the MediaTek log memory collected: 16 MiB of
    // flash plus one 64 KiB sector of slack for a last read that runs over.
    static constexpr std::size_t kMaxMtkLogBytes = (std::size_t{16} << 20) + 65536;
    // A generic MediaTek logger's memory is asked for in chunks of this size.
    static constexpr std::size_t kMtkChunkBytes = 0x4000;
    // The longest firmware release text kept from a $PMTK705 answer.
    static constexpr std::size_t kMaxReleaseText = 40;

    explicit LoggerProtocol(ProtocolSink* sink = nullptr);

    void SetSink(ProtocolSink* sink) { sink_ = sink; }
    ProtocolSink* Sink() const { return sink_; }
    // Told of every $PHLX package the download takes in; may be null.
    void SetPackageObserver(PhlxPackageObserver* observer) { packageObserver_ = observer; }

    // A new conversation begins (another port, another logger): whatever one
    // that was cut off left in the framer, a half sentence or a half package,
    // is dropped. What the last logger reported stays until the next one
    // answers.
    void StartConversation();

    // Receive framer: one chunk of bytes as the serial link delivered it. The
    // mode (text or binary) is taken on entry and holds for the whole chunk. A
    // count below 1 does nothing. If a sink feeds bytes back while a chunk is
    // being framed (an in-memory logger answering at once), they are framed as
    // their own chunk right after the current one.
    void FeedBytes(const std::uint8_t* data, int count);
    void FeedBytes(std::span<const std::uint8_t> data);
    void FeedBytes(std::string_view text);

    // Answer parser: one finished sentence, from '$' to the line feed (a NUL
    // ends it early). The framer calls it for every sentence it cuts out.
    SentenceResult HandleSentence(std::string_view sentence);

    // Starts downloading the chosen histories (indices into histories(), in
    // download order). Indices outside the list are skipped; with none left,
    // nothing is sent.
    void StartHistoryDownload(const std::vector<std::int32_t>& chosen);

    // ---- What the conversation has found out ----

    // The model name the connected logger reported (answer 852 or $PTSI 001),
    // and its description; null for a model the program does not know.
    const std::string& reportedModel() const { return reportedModel_; }
    const LoggerModel* model() const { return model_; }

    // $PHLX: the number of histories the logger announced, the list as it has
    // arrived (start times converted), and whether all of it has.
    std::int32_t historyCount() const { return historyCount_; }
    const std::vector<TrackHistory>& histories() const { return histories_; }
    bool HistoryListComplete() const { return phase_ == Phase::Records; }
    // The records of the chosen histories downloaded so far, in download
    // order, times converted. Emptied when a history list completes.
    const std::vector<DecodedRecord>& records() const { return records_; }

    // MediaTek: the log memory read so far, the bytes of it in use (the
    // address its status answer gave) and the record count it gave.
    const std::vector<std::uint8_t>& memoryImage() const { return packageData_; }
    std::uint32_t logAddress() const { return mtkLogAddress_; }
    std::uint32_t logRecordCount() const { return mtkRecordCount_; }
    // A generic MediaTek logger's format register (its answer to 182,2,2).
    std::uint32_t logFormat() const { return mtkFormat_; }

    // True while the bytes that arrive belong to an announced package.
    bool CollectingPackage() const { return binaryMode_; }
    // The checksum text the last package announcement gave (at most 11
    // characters); kept, never verified: how the loggers compute it is not
    // known.
    const std::string& packageChecksum() const { return packageChecksum_; }

private:
    enum class Phase { None, HistoryList, Records };

    void FeedChunk(const std::uint8_t* data, std::size_t count);
    void Emit(ProtocolEvent event, std::int64_t value);
    void SendPhlx(std::string_view body, std::string_view label);
    void SendLogQuery(std::int32_t historyIndex);
    bool ValidHistoryIndex(std::int32_t index) const;
    void IdentifyModel(std::string_view sentence);
    void IdentifyGenericMtk(std::string_view sentence);
    bool GenericLog() const;
    void RequestNextChunk(std::string& body, std::string& label);
    void HandleMtkLogAnswer(std::string_view sentence, std::string& body, std::string& label);
    void HandleMtkAcknowledgement(std::string_view sentence, std::string& body, std::string& label);
    void HandlePackage();
    void HandleHistoryListPackage();
    void HandleRecordPackage();
    bool HoldsCommands() const;

    ProtocolSink* sink_ = nullptr;
    PhlxPackageObserver* packageObserver_ = nullptr;
    bool feeding_ = false;
    std::deque<std::vector<std::uint8_t>> queuedChunks_;

    // Framer.
    std::string line_;         // the sentence being collected, from '$'
    bool inSentence_ = false;  // a '$' was seen; bytes are being collected
    bool binaryMode_ = false;  // chunks are binary package bytes

    // Transfer ($PHLX answers 901 and 902). The count of bytes received is
    // 64 bits wide: a logger that never stops sending cannot overflow it.
    std::int32_t transferTotal_ = 0;
    std::int64_t transferReceived_ = 0;
    std::int32_t packageSize_ = 0;
    std::string packageChecksum_;
    // The package being collected; for MediaTek loggers the log memory read so far.
    std::vector<std::uint8_t> packageData_;
    // The query the packages that arrive now answer: set when the "702" or a
    // "703" query goes out.
    struct Query {
        PhlxPackage::Kind kind = PhlxPackage::HistoryList;
        std::int32_t logIndex = 0;
        std::int32_t logCount = 0;
    };
    std::optional<Query> query_;

    // Download.
    std::vector<std::int32_t> selection_;  // indices into histories_, download order
    std::uint32_t mtkLogAddress_ = 0;
    std::uint32_t mtkRecordCount_ = 0;
    std::uint32_t mtkFormat_ = 0;
    std::size_t chunkStart_ = 0;
    bool chunkRequested_ = false;
    std::vector<TrackHistory> histories_;
    std::vector<DecodedRecord> records_;
    std::int32_t selectionIndex_ = 0;
    Phase phase_ = Phase::None;
    std::int32_t recordsReceived_ = 0;
    std::int32_t historyCount_ = 0;

    // A $PMTK body held back until the next acknowledgement 001,182,2,3, for
    // the models that drop a command sent before it.
    std::string pendingCommand_;
    std::string pendingLabel_;

    std::string reportedModel_;
    const LoggerModel* model_ = nullptr;
};

}  // namespace movra
