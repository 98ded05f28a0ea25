/*
 * Frames the bytes from a logger into sentences or binary packages, answers each sentence and
 * drives the download. FeedBytes runs one chunk at a time: a chunk fed from inside a sink call is
 * queued and framed after the current one. FeedChunk either collects a binary package announced by
 * answer 902 or assembles sentences running from '$' to the line feed for HandleSentence.
 * HandleSentence traces each sentence, updates state by its answer number and sends at most one
 * reply, in the identified model's family. Results reach the sink as ProtocolEvents and written
 * sentences.
 */
#include "protocol/LoggerProtocol.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <utility>

#include "base/LocalTime.h"
#include "base/TextNumbers.h"
#include "base/Trace.h"
#include "protocol/Sentence.h"

namespace movra {
namespace {

// Formats into a 256-byte buffer. Longer output is cut to 255 characters, and an encoding error or
// empty output gives an empty string.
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
        case 705:
            return "[PC]<==[DEVICE] : MTK FIRMWARE RELEASE[705]\r\n";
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

// The acknowledgement of a binary package. It is sent on each 902 announcement and again after
// each package has been handled.
constexpr std::string_view kAck = "900,902,3";
// The longest checksum text kept from a 902 announcement.
constexpr std::size_t kMaxChecksumLength = 11;

}  // namespace

LoggerProtocol::LoggerProtocol(ProtocolSink* sink) : sink_(sink) {}

// Clears only the framing state and the current query. The identified model, the histories, the
// selection and the MediaTek counters keep their values.
void LoggerProtocol::StartConversation() {
    line_.clear();
    inSentence_ = false;
    binaryMode_ = false;
    query_.reset();
}

// With no sink the event is dropped.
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
    // Empty or null input is ignored, so a queued chunk is never empty.
    if (count < 1 || data == nullptr) {
        return;
    }
    if (feeding_) {
        // A sink answered synchronously from inside this chunk (an in-memory
        // logger). Framing it now would tear the sentence being handled apart.
        queuedChunks_.emplace_back(data, data + count);
        return;
    }
    // Clears the flag and the queue on every way out, an exception from a sink included. A later
    // call is then not taken for a nested one, and no stale chunk is fed.
    struct Reset {
        LoggerProtocol& p;
        ~Reset() {
            p.feeding_ = false;
            p.queuedChunks_.clear();
        }
    } reset{*this};
    feeding_ = true;
    FeedChunk(data, static_cast<std::size_t>(count));
    // Chunks queued while a chunk is framed, including chunks queued while a queued chunk is
    // framed, are framed in arrival order.
    while (!queuedChunks_.empty()) {
        // Moved out before the pop, because pop_front destroys the front element.
        const std::vector<std::uint8_t> chunk = std::move(queuedChunks_.front());
        queuedChunks_.pop_front();
        FeedChunk(chunk.data(), chunk.size());
    }
}

void LoggerProtocol::FeedChunk(const std::uint8_t* data, std::size_t count) {
    if (binaryMode_) {
        // An announcement (answer 902) empties the package and sets a size
        // between 1 and kMaxPackageSize, so the package completes.
        bool completed = false;
        for (std::size_t i = 0; i < count; ++i) {
            // Every byte of a chunk that starts in binary mode goes to the package. Bytes after a
            // completed package in the same chunk are not framed as sentences.
            packageData_.push_back(data[i]);
            // The bytes after the package stay in packageData_ until the next
            // announcement empties it; they never make a second package.
            if (!completed && packageData_.size() == static_cast<std::size_t>(packageSize_)) {
                completed = true;
                HandlePackage();
                // Cleared after HandlePackage returns, so the next chunk is framed as text.
                binaryMode_ = false;
            }
        }
        return;
    }

    for (std::size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(data[i]);
        // A '$' starts a new sentence and throws away any partial one.
        if (c == '$') {
            line_.clear();
            inSentence_ = true;
        }
        if (!inSentence_) {
            continue;
        }
        // An overlong sentence is dropped, and the bytes up to the next '$' are skipped.
        if (line_.size() >= kMaxLineLength) {
            tracef("Sentence too long (%zu > %zu bytes); dropped\r\n", line_.size() + 1,
                   kMaxLineLength);
            line_.clear();
            inSentence_ = false;
            continue;
        }
        line_.push_back(c);
        if (c != '\n') {
            continue;
        }
        // The sentence ends at the line feed and is passed with it, from the '$' on.
        const SentenceResult result = HandleSentence(line_);
        line_.clear();
        inSentence_ = false;
        // After a disconnect or a fast-link request the rest of this chunk is not framed. Chunks
        // queued in FeedBytes are still framed.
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

SentenceResult LoggerProtocol::HandleSentence(std::string_view text) {
    // The sentence is text: a NUL from the wire ends it.
    const std::string sentence(text.substr(0, text.find('\0')));
    // The first eight characters hold the five-character family and the answer number. For
    // "$PMTK182,3,8,..." the family is "$PMTK" and the number is read from "182,".
    const std::string_view head = std::string_view(sentence).substr(0, 8);
    const std::string_view family = head.substr(0, 5);
    if (family != "$PHLX" && family != "$PMTK" && family != "$PTSI") {
        return SentenceResult::Ignored;
    }
    const int number = LeadingInt32(head.substr(5));

    // $PHLX001 is accepted without a trace or a reply.
    if (number == 1 && family == "$PHLX") {
        return SentenceResult::Handled;
    }
    const char* traceText = AnswerTraceText(number);
    // Number 1 is the product answer for $PTSI and an acknowledgement for $PMTK (and any other
    // family).
    if (number == 1) {
        traceText = family == "$PTSI" ? "[PC]<==[DEVICE] : RETURN PRODUCT[001]\r\n"
                                      : "[PC]<==[DEVICE] : ACK\r\n";
    }
    if (TraceEnabled()) {
        trace(std::string(traceText) + sentence + "\r\n");
    }

    // At most one reply per sentence. The cases below fill body and label, and the reply is sent
    // after the switch.
    std::string body;
    std::string label;
    SentenceResult result = SentenceResult::Handled;

    switch (number) {
        case 1:
            if (family == "$PTSI") {
                IdentifyModel(sentence);
            } else {
                HandleMtkAcknowledgement(sentence, body, label);
            }
            break;
        case 182:
            HandleMtkLogAnswer(sentence, body, label);
            break;
        case 601: {
            const std::int32_t count = LeadingInt32(GetSentenceField(sentence, 1));
            // A count above the limit is dropped with no reply. A zero or negative count reports
            // an empty list without asking for histories.
            if (count > kMaxHistoryCount) {
                tracef("Invalid history count (%d > %d)\r\n", count, kMaxHistoryCount);
                break;
            }
            historyCount_ = count;
            if (historyCount_ > 0) {
                histories_.clear();
                phase_ = Phase::HistoryList;
                body = Format("702,0,%d", historyCount_);
                label = "QUERY HISTORY";
                // With query_ set, HandlePackage also reports the history-list packages to the
                // observer.
                query_ = Query{};
            } else {
                Emit(ProtocolEvent::HistoryList, 0);
            }
            break;
        }
        case 705:
            if (family == "$PMTK") {
                IdentifyGenericMtk(sentence);
            }
            break;
        case 852:
            IdentifyModel(sentence);
            break;
        case 859:
            // Until a model is identified, a connect answer brings nothing.
            switch (model_ != nullptr ? model_->onConnect : ConnectAnswer::Nothing) {
                case ConnectAnswer::FastLink:
                    // Sent on its own once the logger is ready to go faster; the
                    // switch itself belongs to the session, we only stop framing.
                    result = SentenceResult::SwitchToFastLink;
                    break;
                case ConnectAnswer::QueryHistoryNumber:
                    body = "701";
                    label = "QUERY HISTORY NUM";
                    break;
                case ConnectAnswer::Nothing:
                    break;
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
            // The announced total in bytes. HandleHistoryListPackage compares the sum of package
            // sizes against it to end the list phase.
            transferTotal_ = LeadingInt32(GetSentenceField(sentence, 1));
            transferReceived_ = 0;
            body = "900,901,3";
            label = "ACK";
            break;
        case 902: {
            // The size must lie in 1..kMaxPackageSize, so the size check in FeedChunk is met and
            // the package completes.
            const std::int32_t size = LeadingInt32(GetSentenceField(sentence, 2));
            if (size > kMaxPackageSize) {
                tracef("Invalid package size (%d > %d)\r\n", size, kMaxPackageSize);
                break;
            }
            if (size <= 0) {
                tracef("Invalid package size (%d <= 0)\r\n", size);
                break;
            }
            packageSize_ = size;
            packageChecksum_ = GetSentenceField(sentence, 3).substr(0, kMaxChecksumLength);
            binaryMode_ = true;
            // Cleared so that bytes left over from the previous package do not count toward this
            // one.
            packageData_.clear();
            body = std::string(kAck);
            label = "ACK";
            break;
        }
        default:
            break;
    }

    if (!body.empty()) {
        // A model the program does not know is answered in $PHLX.
        const bool mtk = model_ != nullptr && model_->replies == ReplyFamily::Pmtk;
        const std::string out =
            mtk ? BuildPmtkSentence(body, label) : BuildPhlxSentence(body, label);
        if (!out.empty() && sink_ != nullptr) {
            sink_->OnSentence(mtk ? ProtocolEvent::WriteMtkSentence : ProtocolEvent::WriteSentence,
                              out);
        }
    }
    return result;
}

void LoggerProtocol::IdentifyModel(std::string_view sentence) {
    // Field 1 holds the reported name. An unknown name leaves model_ null, yet ProductIdentified
    // is still emitted.
    reportedModel_ = GetSentenceField(sentence, 1);
    model_ = FindLoggerModel(reportedModel_);
    if (model_ == nullptr) {
        tracef("Unknown logger model \"%s\": answered in $PHLX, nothing started for it\r\n",
               reportedModel_.c_str());
    }
    Emit(ProtocolEvent::ProductIdentified, 0);
}

void LoggerProtocol::IdentifyGenericMtk(std::string_view sentence) {
    // The release text is shown to the user: printable ASCII only, and not
    // longer than a release name is.
    std::string release;
    // Reading stops at the '*' before the checksum or at kMaxReleaseText characters, and bytes
    // outside printable ASCII are left out. For example, "AXN_1.0*3F" gives "AXN_1.0".
    for (const char c : GetSentenceField(sentence, 1)) {
        if (c == '*' || release.size() >= kMaxReleaseText) {
            break;
        }
        if (c >= 0x20 && c < 0x7F) {
            release.push_back(c);
        }
    }
    // Replaces any model identified earlier with the generic one.
    model_ = &GenericMtkModel();
    reportedModel_ = std::string(model_->name) + " (" + release + ")";
    tracef("Generic MediaTek logger, firmware release \"%s\"\r\n", release.c_str());
    Emit(ProtocolEvent::ProductIdentified, 0);
}

bool LoggerProtocol::HoldsCommands() const {
    return model_ != nullptr && model_->holdsCommandsUntilAcknowledged;
}

void LoggerProtocol::HandleMtkLogAnswer(std::string_view sentence, std::string& body,
                                        std::string& label) {
    // Kind 3 carries a queried value, with its item in field 2: the format register (2), the log
    // address (8) or the record count (10). Kind 8 carries log data as hex.
    const std::int32_t kind = LeadingInt32(GetSentenceField(sentence, 1));
    if (kind == 3) {
        const std::int32_t item = LeadingInt32(GetSentenceField(sentence, 2));
        const bool held = HoldsCommands();
        // The generic logger asks for the format first and then the address. The address starts
        // the chunked read.
        if (item == 2 && GenericLog()) {
            mtkFormat_ = LeadingHex32(GetSentenceField(sentence, 3));
            tracef("Log format register : %08X\r\n", mtkFormat_);
            body = "182,2,8";
            label = "QUERY LOG STATUS-ADDRESS";
        } else if (item == 8 && GenericLog()) {
            mtkLogAddress_ = LeadingHex32(GetSentenceField(sentence, 3));
            if (mtkLogAddress_ > kMaxMtkLogBytes) {
                tracef(
                    "Log memory in use over the limit (%u > %zu bytes); read up to the limit\r\n",
                    mtkLogAddress_, kMaxMtkLogBytes);
                // The read is cut to the limit, and the clamped size is what MtkLogSize reports.
                mtkLogAddress_ = static_cast<std::uint32_t>(kMaxMtkLogBytes);
            }
            packageData_.clear();
            // Both are reset before the first chunk, so the stall check in RequestNextChunk starts
            // fresh.
            chunkRequested_ = false;
            Emit(ProtocolEvent::MtkLogSize, mtkLogAddress_);
            RequestNextChunk(body, label);
        } else if (item == 8) {
            mtkLogAddress_ = LeadingHex32(GetSentenceField(sentence, 3));
            // For a model that holds commands, the next query waits in pendingCommand_ until the
            // acknowledgement of command 2 arrives, and its MtkLogSize event waits with it.
            if (held) {
                pendingCommand_ = "182,2,10";
                pendingLabel_ = "QUERY LOG STATUS-COUNT";
            } else {
                Emit(ProtocolEvent::MtkLogSize, mtkLogAddress_);
                body = "182,2,10";
                label = "QUERY LOG STATUS-COUNT";
            }
        } else if (item == 10) {
            mtkRecordCount_ = LeadingHex32(GetSentenceField(sentence, 3));
            packageData_.clear();
            // The fixed models read the whole log in one command, from 0 to the log address in
            // hex: an address of 0x1000 gives "182,7,0,1000".
            const std::string read = Format("182,7,0,%X", static_cast<unsigned>(mtkLogAddress_));
            if (held) {
                pendingCommand_ = read;
                pendingLabel_ = "READ LOG";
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
    if (GenericLog()) {
        // Chunks are asked for by address: one that does not continue the
        // memory read so far would put its bytes in the wrong place.
        const std::uint32_t offset = LeadingHex32(GetSentenceField(sentence, 2));
        // The offset must equal the number of bytes held, so chunks append only in address order.
        if (offset != packageData_.size()) {
            tracef("Log data at %08X while %zu bytes are read; ignored\r\n", offset,
                   packageData_.size());
            return;
        }
    }
    // Reads two hex digits per byte from the third field on, until a '*' or the end of the
    // sentence. "0A1F" gives 0x0A then 0x1F, and an odd last digit is ignored.
    if (const std::optional<std::size_t> start = FindThirdField(sentence)) {
        bool full = false;
        for (std::size_t i = *start; i + 1 < sentence.size(); i += 2) {
            const char high = sentence[i];
            const char low = sentence[i + 1];
            if (high == '*' || low == '*') {
                break;
            }
            if (packageData_.size() >= kMaxMtkLogBytes) {
                full = true;
                break;
            }
            packageData_.push_back(
                static_cast<std::uint8_t>(HexDigitValue(high) * 16 + HexDigitValue(low)));
        }
        if (full) {
            tracef("Log memory over the limit (%zu bytes); data dropped\r\n", kMaxMtkLogBytes);
        }
    }
    // Progress is reported with the bytes held so far, even when nothing was added. The next
    // generic chunk is asked for on the acknowledgement of command 7, not here.
    Emit(ProtocolEvent::MtkLogProgress, static_cast<std::int64_t>(packageData_.size()));
    tracef("binary count : %zu\r\n", packageData_.size());
}

bool LoggerProtocol::GenericLog() const {
    return model_ != nullptr && model_->layoutFromMemory;
}

void LoggerProtocol::RequestNextChunk(std::string& body, std::string& label) {
    const std::size_t have = packageData_.size();
    // A chunk that brought nothing new would be asked for again and again:
    // what has arrived is the log.
    const bool stalled = chunkRequested_ && have <= chunkStart_;
    if (have >= mtkLogAddress_ || stalled) {
        if (stalled) {
            tracef("Log memory read stalled at %zu of %u bytes\r\n", have, mtkLogAddress_);
        }
        chunkRequested_ = false;
        Emit(ProtocolEvent::MtkReadDone, 0);
        return;
    }
    // Asks for at most kMtkChunkBytes, never past the log address, starting at the bytes held.
    // Both numbers are written in hex.
    const std::size_t size = std::min<std::size_t>(kMtkChunkBytes, mtkLogAddress_ - have);
    chunkStart_ = have;
    chunkRequested_ = true;
    body = Format("182,7,%X,%X", static_cast<unsigned>(have), static_cast<unsigned>(size));
    label = "READ LOG";
}

void LoggerProtocol::HandleMtkAcknowledgement(std::string_view sentence, std::string& body,
                                              std::string& label) {
    // Fields 1 to 3 hold the acknowledged command, its subcommand and the status. Only status 3 is
    // acted on.
    if (LeadingInt32(GetSentenceField(sentence, 1)) != 182) {
        return;
    }
    const std::int32_t command = LeadingInt32(GetSentenceField(sentence, 2));
    const std::int32_t status = LeadingInt32(GetSentenceField(sentence, 3));
    if (status != 3) {
        return;
    }
    if (command == 7 && GenericLog()) {
        RequestNextChunk(body, label);
    } else if (command == 7) {
        // For a fixed model this acknowledgement ends the single whole-log read.
        Emit(ProtocolEvent::MtkReadDone, 0);
    } else if (command == 2 && HoldsCommands()) {
        // Emits the event that was held back when the command was queued, before the command is
        // sent.
        if (pendingLabel_ == "QUERY LOG STATUS-COUNT") {
            Emit(ProtocolEvent::MtkLogSize, mtkLogAddress_);
        } else if (pendingLabel_ == "READ LOG") {
            Emit(ProtocolEvent::MtkLogProgress, 0);
        }
        // Kept after sending: a repeated acknowledgement sends the command again.
        body = pendingCommand_;
        label = pendingLabel_;
    } else if (command == 6) {
        Emit(ProtocolEvent::EraseDone, 0);
    }
}

// ---------------------------------------------------------------------------
// Download driver

bool LoggerProtocol::ValidHistoryIndex(std::int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < histories_.size();
}

void LoggerProtocol::SendLogQuery(std::int32_t historyIndex) {
    // The index must be valid (see ValidHistoryIndex); every caller checks it first.
    const TrackHistory& history = histories_[static_cast<std::size_t>(historyIndex)];
    const std::string body = Format("703,%ld,%ld", static_cast<long>(history.logIndex),
                                    static_cast<long>(history.logCount));
    const std::string label = Format("QUERY LOG %d/%d [History Record Count : %d]", historyIndex,
                                     static_cast<int>(histories_.size()), historyCount_);
    // Tags the following record packages for the package observer.
    query_ = Query{PhlxPackage::Records, history.logIndex, history.logCount};
    SendPhlx(body, label);
}

void LoggerProtocol::HandlePackage() {
    // A package is reported to the observer only while a query is set. StartConversation clears
    // the query.
    if (packageObserver_ != nullptr && query_) {
        packageObserver_->OnPhlxPackage(
            PhlxPackage{query_->kind, query_->logIndex, query_->logCount, packageData_});
    }
    if (phase_ == Phase::HistoryList) {
        HandleHistoryListPackage();
    } else if (phase_ == Phase::Records) {
        HandleRecordPackage();
    }
}

void LoggerProtocol::HandleHistoryListPackage() {
    const std::vector<TrackHistory> arrived = DecodeHistoryPackage(packageData_);
    for (std::size_t i = 0; i < arrived.size(); ++i) {
        // Entries past kMaxHistoryCount are dropped, but the package is still acknowledged below.
        if (histories_.size() >= static_cast<std::size_t>(kMaxHistoryCount)) {
            tracef("History list full (%d entries); %zu more ignored\r\n", kMaxHistoryCount,
                   arrived.size() - i);
            break;
        }
        const TrackHistory& history = arrived[i];
        histories_.push_back(history);
        if (TraceEnabled()) {
            tracef("Track History[%s] : #%d/%d, Log Index : %d, Log Count : %d\r\n",
                   HistoryTrackName(history.startTime).c_str(), static_cast<int>(histories_.size()),
                   historyCount_, history.logIndex, history.logCount);
        }
    }
    trace("\r\n");
    Emit(ProtocolEvent::HistoryList, historyCount_);

    // The buffer is emptied before the ACK, so a sink that answers at once fills an empty buffer.
    packageData_.clear();
    SendPhlx(kAck, "ACK");

    // The list ends when the package sizes sum to the announced total. For a total of 96 sent as
    // 64 and 32, the phase changes after the second package.
    transferReceived_ += packageSize_;
    if (transferReceived_ == transferTotal_) {
        phase_ = Phase::Records;
        recordsReceived_ = 0;
        records_.clear();
        Emit(ProtocolEvent::HistoryStart, histories_.empty() ? 0 : histories_.front().logCount);
    }
}

void LoggerProtocol::HandleRecordPackage() {
    // A record package counts only while the selection points at a history still in the list.
    const bool current = selectionIndex_ >= 0 &&
                         static_cast<std::size_t>(selectionIndex_) < selection_.size() &&
                         ValidHistoryIndex(selection_[static_cast<std::size_t>(selectionIndex_)]);
    if (!current) {
        tracef(
            "Record package with no history being downloaded (selection %d of %zu, %zu "
            "histories); ignored\r\n",
            selectionIndex_, selection_.size(), histories_.size());
        return;
    }
    const std::int32_t h = selection_[static_cast<std::size_t>(selectionIndex_)];
    // Copied: the sink may touch the list while we report.
    const std::int32_t logCount = histories_[static_cast<std::size_t>(h)].logCount;

    // Trailing bytes short of a whole record are ignored. With logCount 10, 8 records received and
    // 5 whole records in the package, take is 2.
    const std::size_t whole = packageData_.size() / DecodedRecord::kSize;
    // A history has logCount records; more than that is not part of it.
    const std::size_t wanted = static_cast<std::size_t>(
        std::max<std::int64_t>(0, std::int64_t{logCount} - recordsReceived_));
    const std::size_t take = std::min(whole, wanted);
    // A package that would pass kMaxRecords is dropped without an ACK.
    if (records_.size() + take > kMaxRecords) {
        tracef("Too many records (%zu > %zu); package ignored\r\n", records_.size() + take,
               kMaxRecords);
        return;
    }
    if (take < whole) {
        tracef("%zu records beyond the history's log count (%d) ignored\r\n", whole - take,
               logCount);
    }
    const std::vector<DecodedRecord> arrived =
        DecodeRecordPackage(std::span(packageData_).first(take * DecodedRecord::kSize));
    records_.insert(records_.end(), arrived.begin(), arrived.end());
    recordsReceived_ += static_cast<std::int32_t>(arrived.size());
    Emit(ProtocolEvent::HistoryProgress, recordsReceived_);
    tracef("Log Count : %ld / %ld\r\n", static_cast<long>(recordsReceived_),
           static_cast<long>(logCount));
    SendPhlx(kAck, "ACK");

    // The next history starts only when exactly logCount records have arrived.
    if (recordsReceived_ != logCount) {
        return;
    }
    ++selectionIndex_;
    Emit(ProtocolEvent::HistoryDone, selectionIndex_);
    if (static_cast<std::size_t>(selectionIndex_) >= selection_.size()) {
        Emit(ProtocolEvent::DownloadComplete, 0);
        // Bytes after the last package are not collected as a further package.
        binaryMode_ = false;
        SendPhlx("827", "DISCONNECT");
        trace("\r\n\r\n============================ complete ============================\r\n\r\n");
        return;
    }
    phase_ = Phase::Records;
    recordsReceived_ = 0;
    const std::int32_t next = selection_[static_cast<std::size_t>(selectionIndex_)];
    // A history gone from the list stops the download here, with no query sent.
    if (!ValidHistoryIndex(next)) {
        tracef("History %d is no longer in the list (%zu histories)\r\n", next, histories_.size());
        return;
    }
    Emit(ProtocolEvent::HistoryStart, histories_[static_cast<std::size_t>(next)].logCount);
    if (ValidHistoryIndex(next)) {
        SendLogQuery(next);
    }
}

void LoggerProtocol::StartHistoryDownload(const std::vector<std::int32_t>& chosen) {
    // Invalid indices are skipped, and duplicates and their order are kept as chosen.
    selection_.clear();
    for (const std::int32_t index : chosen) {
        if (ValidHistoryIndex(index)) {
            selection_.push_back(index);
        } else {
            tracef("Invalid history index (%d, %zu histories); skipped\r\n", index,
                   histories_.size());
        }
    }
    selectionIndex_ = 0;
    if (selection_.empty()) {
        trace("No history to download\r\n");
        return;
    }
    const std::int32_t h = selection_.front();
    // HistoryStart carries the first chosen history's record count, before its query is sent.
    Emit(ProtocolEvent::HistoryStart, histories_[static_cast<std::size_t>(h)].logCount);
    if (ValidHistoryIndex(h)) {
        SendLogQuery(h);
    }
}

}  // namespace movra
