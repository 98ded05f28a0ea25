#include "protocol/LoggerProtocol.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <utility>

#include "protocol/LocalTime.h"
#include "protocol/Sentence.h"
#include "protocol/TextNumbers.h"
#include "protocol/Trace.h"

namespace movra {
namespace {

std::string Format(const char* format, auto... args) {
    char buffer[256];
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    if (length <= 0) {
        return {};
    }
    return std::string(buffer,
                       std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
}

// Trace heading of each answer the parser knows; answers not listed trace as
// UNKNOWN.
const char* AnswerTraceText(int number) {
    switch (number) {
        case 182:
            return "[PC]<==[DEVICE] : MTK Log Command Response\r\n";
        case 601:
            return "[PC]<==[DEVICE] : RETURN HISTORY NUM[601]\r\n";
        case 852:
            return "[PC]<==[DEVICE] : RETURN PRODUCT[852]\r\n";
        case 859:
            return "[PC]<==[DEVICE] : RETURN CONNECT[859]\r\n";
        case 860:
            return "[PC]<==[DEVICE] : RETURN DISCONNECT\r\n";
        case 861:
            return "[PC]<==[DEVICE] : RETURN FW VER[861]\r\n";
        case 865:
            return "[PC]<==[DEVICE] : RETURN HW VER[865]\r\n";
        case 870:
            return "[PC]<==[DEVICE] : RETURN ERASE LOG[870]\r\n";
        case 900:
            return "[PC]<==[DEVICE] : ACK[900]\r\n";
        case 901:
            return "[PC]<==[DEVICE] : SEND BINARY DATA[901]\r\n";
        case 902:
            return "[PC]<==[DEVICE] : SEND BINARY PACKAGE[902]\r\n";
        default:
            return "[PC]<==[DEVICE] : UNKNOWN\r\n";
    }
}

constexpr std::string_view kAck = "900,902,3";
constexpr std::size_t kMaxChecksumLength = 11;

}  // namespace

bool IsMediaTekModel(std::string_view model) {
    return model == kModelDiv3000 || model == kModelZi770;
}

std::uint32_t ConvertDeviceTime(std::uint32_t deviceSeconds) {
    const std::uint32_t converted = deviceSeconds + kDeviceTimeBase;  // wraps at 32 bits
    if (static_cast<std::int32_t>(converted) < 0) {
        return deviceSeconds;
    }
    return converted;
}

LoggerProtocol::LoggerProtocol(ProtocolSink* sink) : sink_(sink) {}

void LoggerProtocol::Emit(ProtocolEvent event, std::int64_t value) {
    if (sink_ != nullptr) {
        sink_->OnProtocolEvent(event, value);
    }
}

void LoggerProtocol::SendPhlx(std::string_view body, std::string_view label) {
    const std::string sentence = BuildPhlxSentence(body, label);
    if (!sentence.empty() && sink_ != nullptr) {
        sink_->OnSentence(ProtocolEvent::WriteSentence, sentence);
    }
}

// ---------------------------------------------------------------------------
// Receive framer

void LoggerProtocol::FeedBytes(std::span<const std::uint8_t> data) {
    // Chunks come from a serial read and are small; a span larger than int is
    // fed in pieces rather than cut short.
    constexpr std::size_t kPiece = std::numeric_limits<int>::max();
    while (!data.empty()) {
        const std::size_t n = std::min(data.size(), kPiece);
        FeedBytes(data.data(), static_cast<int>(n));
        data = data.subspan(n);
    }
}

void LoggerProtocol::FeedBytes(std::string_view text) {
    FeedBytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size()));
}

void LoggerProtocol::FeedBytes(const std::uint8_t* data, int count) {
    if (count < 1 || data == nullptr) {
        return;
    }
    if (feeding_) {
        // A sink answered synchronously from inside this chunk (an in-memory
        // logger). Framing it now would tear the sentence being handled apart.
        queuedChunks_.emplace_back(data, data + count);
        return;
    }
    struct Reset {
        LoggerProtocol& p;
        ~Reset() {
            p.feeding_ = false;
            p.queuedChunks_.clear();
        }
    } reset{*this};
    feeding_ = true;
    FeedChunk(data, static_cast<std::size_t>(count));
    while (!queuedChunks_.empty()) {
        const std::vector<std::uint8_t> chunk = std::move(queuedChunks_.front());
        queuedChunks_.pop_front();
        FeedChunk(chunk.data(), chunk.size());
    }
}

void LoggerProtocol::FeedChunk(const std::uint8_t* data, std::size_t count) {
    if (binaryMode) {
        if (packageSize <= 0 || packageSize > kMaxPackageSize ||
            packageData.size() >= static_cast<std::size_t>(packageSize)) {
            // Only reachable when the state was set by hand: the package could
            // never complete and would swallow every later byte.
            tracef("Invalid package state (size %d, %zu bytes held); binary mode left\r\n",
                   packageSize, packageData.size());
            binaryMode = false;
            return;
        }
        bool completed = false;
        for (std::size_t i = 0; i < count; ++i) {
            packageData.push_back(data[i]);
            // The bytes after the package stay in packageData until the next
            // announcement empties it; they never make a second package.
            if (!completed && packageData.size() == static_cast<std::size_t>(packageSize)) {
                completed = true;
                HandlePackage();
                binaryMode = false;
            }
        }
        return;
    }

    for (std::size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '$') {
            line.clear();
            inSentence = true;
        }
        if (!inSentence) {
            continue;
        }
        if (line.size() >= kMaxLineLength) {
            tracef("Sentence too long (%zu > %zu bytes); dropped\r\n", line.size() + 1,
                   kMaxLineLength);
            line.clear();
            inSentence = false;
            continue;
        }
        line.push_back(c);
        if (c != '\n') {
            continue;
        }
        const SentenceResult result = HandleSentence();
        line.clear();
        inSentence = false;
        if (result == SentenceResult::Disconnected) {
            return;
        }
        if (result == SentenceResult::SwitchToFastLink) {
            Emit(ProtocolEvent::FastLinkRequest, 0);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Answer parser

SentenceResult LoggerProtocol::HandleSentence() {
    // The sentence is text: a NUL from the wire ends it.
    const std::string sentence(line.c_str());
    const std::string_view head = std::string_view(sentence).substr(0, 8);
    const std::string_view family = head.substr(0, 5);
    if (family != "$PHLX" && family != "$PMTK" && family != "$PTSI") {
        return SentenceResult::Ignored;
    }
    const int number = LeadingInt32(head.substr(5));

    if (number == 1 && family == "$PHLX") {
        return SentenceResult::Handled;
    }
    const char* traceText = AnswerTraceText(number);
    if (number == 1) {
        traceText = family == "$PTSI" ? "[PC]<==[DEVICE] : RETURN PRODUCT[001]\r\n"
                                      : "[PC]<==[DEVICE] : ACK\r\n";
    }
    if (TraceEnabled()) {
        trace(std::string(traceText) + sentence + "\r\n");
    }

    std::string body;
    std::string label;
    SentenceResult result = SentenceResult::Handled;

    switch (number) {
        case 1:
            if (family == "$PTSI") {
                deviceModel = GetSentenceField(sentence, 1);
                Emit(ProtocolEvent::ProductIdentified, 0);
            } else {
                HandleMtkAcknowledgement(sentence, body, label);
            }
            break;
        case 182:
            HandleMtkLogAnswer(sentence, body, label);
            break;
        case 601: {
            const std::int32_t count = LeadingInt32(GetSentenceField(sentence, 1));
            if (count > kMaxHistoryCount) {
                tracef("Invalid history count (%d > %d)\r\n", count, kMaxHistoryCount);
                break;
            }
            historyCount = count;
            if (historyCount > 0) {
                histories.clear();
                phase = 1;
                body = Format("702,0,%d", historyCount);
                label = "QUERY HISTORY";
            } else {
                Emit(ProtocolEvent::HistoryList, 0);
            }
            break;
        }
        case 852:
            deviceModel = GetSentenceField(sentence, 1);
            Emit(ProtocolEvent::ProductIdentified, 0);
            break;
        case 859:
            // The RA260 answers 859 on its own once it is ready to go faster; the
            // switch itself belongs to the session, we only stop framing.
            if (deviceModel == kModelRa260) {
                result = SentenceResult::SwitchToFastLink;
            } else if (deviceModel == kModelZiv3000Erev) {
                body = "701";
                label = "QUERY HISTORY NUM";
            }
            break;
        case 860:
            result = SentenceResult::Disconnected;
            break;
        case 861:
            body = "826";
            label = "CONNECT";
            break;
        case 865:
            body = "829";
            label = "FW VER";
            break;
        case 870:
            Emit(ProtocolEvent::EraseDone, 0);
            break;
        case 900:
            break;
        case 901:
            transferTotal = LeadingInt32(GetSentenceField(sentence, 1));
            transferReceived = 0;
            body = "900,901,3";
            label = "ACK";
            break;
        case 902: {
            const std::int32_t size = LeadingInt32(GetSentenceField(sentence, 2));
            if (size > kMaxPackageSize) {
                tracef("Invalid package size (%d > %d)\r\n", size, kMaxPackageSize);
                break;
            }
            if (size <= 0) {
                tracef("Invalid package size (%d <= 0)\r\n", size);
                break;
            }
            packageSize = size;
            packageChecksum = GetSentenceField(sentence, 3).substr(0, kMaxChecksumLength);
            binaryMode = true;
            packageData.clear();
            body = std::string(kAck);
            label = "ACK";
            break;
        }
        default:
            break;
    }

    if (!body.empty()) {
        const bool mtk = IsMediaTekModel(deviceModel);
        const std::string out =
            mtk ? BuildPmtkSentence(body, label) : BuildPhlxSentence(body, label);
        if (!out.empty() && sink_ != nullptr) {
            sink_->OnSentence(mtk ? ProtocolEvent::WriteMtkSentence : ProtocolEvent::WriteSentence,
                              out);
        }
    }
    return result;
}

void LoggerProtocol::HandleMtkLogAnswer(std::string_view sentence, std::string& body,
                                        std::string& label) {
    const std::int32_t kind = LeadingInt32(GetSentenceField(sentence, 1));
    if (kind == 3) {
        const std::int32_t item = LeadingInt32(GetSentenceField(sentence, 2));
        const bool held = deviceModel == kModelZi770;
        if (item == 8) {
            mtkLogAddress = LeadingHex32(GetSentenceField(sentence, 3));
            if (held) {
                // The ZI-770 drops a command that arrives before it has
                // acknowledged the previous one.
                pendingCommand = "182,2,10";
                pendingLabel = "QUERY LOG STATUS-COUNT";
            } else {
                Emit(ProtocolEvent::MtkLogSize, mtkLogAddress);
                body = "182,2,10";
                label = "QUERY LOG STATUS-COUNT";
            }
        } else if (item == 10) {
            mtkRecordCount = LeadingHex32(GetSentenceField(sentence, 3));
            packageData.clear();
            const std::string read = Format("182,7,0,%X", static_cast<unsigned>(mtkLogAddress));
            if (held) {
                pendingCommand = read;
                pendingLabel = "READ LOG";
            } else {
                Emit(ProtocolEvent::MtkLogProgress, 0);
                body = read;
                label = "READ LOG";
            }
        }
        return;
    }
    if (kind != 8) {
        return;
    }
    if (const std::optional<std::size_t> start = FindThirdField(sentence)) {
        bool full = false;
        for (std::size_t i = *start; i + 1 < sentence.size(); i += 2) {
            const char high = sentence[i];
            const char low = sentence[i + 1];
            if (high == '*' || low == '*') {
                break;
            }
            if (packageData.size() >= kMaxMtkLogBytes) {
                full = true;
                break;
            }
            packageData.push_back(
                static_cast<std::uint8_t>(HexDigitValue(high) * 16 + HexDigitValue(low)));
        }
        if (full) {
            tracef("Log memory over the limit (%zu bytes); data dropped\r\n", kMaxMtkLogBytes);
        }
    }
    Emit(ProtocolEvent::MtkLogProgress, static_cast<std::int64_t>(packageData.size()));
    tracef("binary count : %zu\r\n", packageData.size());
}

void LoggerProtocol::HandleMtkAcknowledgement(std::string_view sentence, std::string& body,
                                              std::string& label) {
    if (LeadingInt32(GetSentenceField(sentence, 1)) != 182) {
        return;
    }
    const std::int32_t command = LeadingInt32(GetSentenceField(sentence, 2));
    const std::int32_t status = LeadingInt32(GetSentenceField(sentence, 3));
    if (status != 3) {
        return;
    }
    if (command == 7) {
        Emit(ProtocolEvent::MtkReadDone, 0);
    } else if (command == 2 && deviceModel == kModelZi770) {
        if (pendingLabel == "QUERY LOG STATUS-COUNT") {
            Emit(ProtocolEvent::MtkLogSize, mtkLogAddress);
        } else if (pendingLabel == "READ LOG") {
            Emit(ProtocolEvent::MtkLogProgress, 0);
        }
        // Kept after sending: a repeated acknowledgement sends the command again.
        body = pendingCommand;
        label = pendingLabel;
    } else if (command == 6) {
        Emit(ProtocolEvent::EraseDone, 0);
    }
}

// ---------------------------------------------------------------------------
// Download driver

bool LoggerProtocol::ValidHistoryIndex(std::int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < histories.size();
}

void LoggerProtocol::SendLogQuery(std::int32_t historyIndex) {
    const TrackHistory& history = histories[static_cast<std::size_t>(historyIndex)];
    const std::string body = Format("703,%ld,%ld", static_cast<long>(history.logIndex),
                                    static_cast<long>(history.logCount));
    const std::string label = Format("QUERY LOG %d/%d [History Record Count : %d]", historyIndex,
                                     static_cast<int>(histories.size()), historyCount);
    SendPhlx(body, label);
}

void LoggerProtocol::HandlePackage() {
    if (phase == 1) {
        HandleHistoryListPackage();
    } else if (phase == 2) {
        HandleRecordPackage();
    }
}

void LoggerProtocol::HandleHistoryListPackage() {
    const std::size_t whole = packageData.size() / TrackHistory::kSize;
    for (std::size_t i = 0; i < whole; ++i) {
        if (histories.size() >= static_cast<std::size_t>(kMaxHistoryCount)) {
            tracef("History list full (%d entries); %zu more ignored\r\n", kMaxHistoryCount,
                   whole - i);
            break;
        }
        TrackHistory history = TrackHistory::Read(packageData.data() + i * TrackHistory::kSize);
        history.startTime = ConvertDeviceTime(history.startTime);
        histories.push_back(history);
        if (TraceEnabled()) {
            tracef("Track History[%s] : #%d/%d, Log Index : %d, Log Count : %d\r\n",
                   HistoryTrackName(history.startTime).c_str(), static_cast<int>(histories.size()),
                   historyCount, history.logIndex, history.logCount);
        }
    }
    trace("\r\n");
    Emit(ProtocolEvent::HistoryList, historyCount);

    packageData.clear();
    SendPhlx(kAck, "ACK");

    // Saturating: a logger that keeps sending must not overflow the count.
    transferReceived = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::int64_t{transferReceived} + packageSize, std::numeric_limits<std::int32_t>::max()));
    if (transferReceived == transferTotal) {
        phase = 2;
        recordsReceived = 0;
        records.clear();
        Emit(ProtocolEvent::HistoryStart, histories.empty() ? 0 : histories.front().logCount);
    }
}

void LoggerProtocol::HandleRecordPackage() {
    const bool current = selectionIndex >= 0 &&
                         static_cast<std::size_t>(selectionIndex) < selection.size() &&
                         ValidHistoryIndex(selection[static_cast<std::size_t>(selectionIndex)]);
    if (!current) {
        tracef(
            "Record package with no history being downloaded (selection %d of %zu, %zu "
            "histories); ignored\r\n",
            selectionIndex, selection.size(), histories.size());
        return;
    }
    const std::int32_t h = selection[static_cast<std::size_t>(selectionIndex)];
    // Copied: the sink may touch the list while we report.
    const std::int32_t logCount = histories[static_cast<std::size_t>(h)].logCount;

    const std::size_t whole = packageData.size() / DecodedRecord::kSize;
    // A history has logCount records; more than that is not part of it.
    const std::size_t wanted = static_cast<std::size_t>(
        std::max<std::int64_t>(0, std::int64_t{logCount} - recordsReceived));
    const std::size_t take = std::min(whole, wanted);
    if (records.size() + take > kMaxRecords) {
        tracef("Too many records (%zu > %zu); package ignored\r\n", records.size() + take,
               kMaxRecords);
        return;
    }
    if (take < whole) {
        tracef("%zu records beyond the history's log count (%d) ignored\r\n", whole - take,
               logCount);
    }
    for (std::size_t i = 0; i < take; ++i) {
        ++recordsReceived;
        DecodedRecord record = DecodedRecord::Read(packageData.data() + i * DecodedRecord::kSize);
        record.time = ConvertDeviceTime(record.time);
        records.push_back(record);
    }
    Emit(ProtocolEvent::HistoryProgress, recordsReceived);
    tracef("Log Count : %ld / %ld\r\n", static_cast<long>(recordsReceived),
           static_cast<long>(logCount));
    SendPhlx(kAck, "ACK");

    if (recordsReceived != logCount) {
        return;
    }
    ++selectionIndex;
    Emit(ProtocolEvent::HistoryDone, selectionIndex);
    if (static_cast<std::size_t>(selectionIndex) >= selection.size()) {
        Emit(ProtocolEvent::DownloadComplete, 0);
        binaryMode = false;
        SendPhlx("827", "DISCONNECT");
        trace("\r\n\r\n============================ complete ============================\r\n\r\n");
        return;
    }
    phase = 2;
    recordsReceived = 0;
    const std::int32_t next = selection[static_cast<std::size_t>(selectionIndex)];
    if (!ValidHistoryIndex(next)) {
        tracef("History %d is no longer in the list (%zu histories)\r\n", next, histories.size());
        return;
    }
    Emit(ProtocolEvent::HistoryStart, histories[static_cast<std::size_t>(next)].logCount);
    if (ValidHistoryIndex(next)) {
        SendLogQuery(next);
    }
}

void LoggerProtocol::StartHistoryDownload(const std::vector<std::int32_t>& chosen) {
    selection.clear();
    for (const std::int32_t index : chosen) {
        if (ValidHistoryIndex(index)) {
            selection.push_back(index);
        } else {
            tracef("Invalid history index (%d, %zu histories); skipped\r\n", index,
                   histories.size());
        }
    }
    selectionIndex = 0;
    if (selection.empty()) {
        trace("No history to download\r\n");
        return;
    }
    const std::int32_t h = selection.front();
    Emit(ProtocolEvent::HistoryStart, histories[static_cast<std::size_t>(h)].logCount);
    if (ValidHistoryIndex(h)) {
        SendLogQuery(h);
    }
}

}  // namespace movra
