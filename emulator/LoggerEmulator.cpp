/*
 * Emulates a GPS logger's side of a serial link: host bytes are gathered into checksummed
 * sentences, dispatched by family to model-specific handlers, and answers are queued in an output
 * buffer that the serving loop drains with TakeOutput. The memory images are rebuilt from the
 * drive whenever it changes. $PHLX transfers advance as a state machine driven by host
 * acknowledgements, while $PMTK memory reads are produced in chunks only as output is taken. Fault
 * options add noise, a corrupted checksum, a shortened package, and silence or unplugging at a
 * byte count; Replug resets the link state.
 */
#include "emulator/LoggerEmulator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "emulator/PhlxLog.h"
#include "emulator/Wire.h"

namespace movra::emulator {
namespace {

// TraitsOf and ModelFromName search this table linearly; each entry's values follow the
// declaration order of ModelTraits' members, and the names are what ModelFromName matches and
// ModelNames lists.
constexpr std::array<ModelTraits, 5> kModels = {{
    {LoggerModel::Ziv3000Erev, "ZIV3000Erev", 38400, false, false, false, true, false,
     MtkLayout::Div3000, false},
    {LoggerModel::Ra260, "RA260", 115200, false, true, false, true, false, MtkLayout::Div3000,
     false},
    {LoggerModel::Div3000, "DIV3000", 38400, true, false, false, true, true, MtkLayout::Div3000,
     false},
    {LoggerModel::Zi770, "ZI-770", 115200, true, false, true, false, true, MtkLayout::Zi770, false},
    {LoggerModel::GenericMtk, "MTK", 115200, true, false, false, false, true, MtkLayout::Zi770,
     true},
}};

// The loggers' receive buffer: a longer line is noise.
constexpr std::size_t kMaxHostLine = 128;
// How much of a long memory read is produced ahead of what is taken.
constexpr std::size_t kProduceAhead = 256 * 1024;

// Always returns at least one field: an empty body gives one empty field and "a,,b" gives three,
// so callers may read f[0] without a size check.
std::vector<std::string_view> SplitFields(std::string_view body) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = body.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(body.substr(start));
            return fields;
        }
        fields.push_back(body.substr(start, comma - start));
        start = comma + 1;
    }
}

// The whole text must be digits of `base`; a sign, spaces, trailing characters or overflow give
// nullopt, and base 16 accepts both letter cases.
std::optional<std::uint64_t> Number(std::string_view text, int base = 10) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::string Format(const char* format, auto... args) {
    char buffer[96];
    // A negative snprintf result yields an empty string.
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

const ModelTraits& TraitsOf(LoggerModel model) {
    for (const ModelTraits& t : kModels) {
        if (t.model == model) {
            return t;
        }
    }
    // A model missing from the table falls back to the first entry.
    return kModels[0];
}

std::optional<LoggerModel> ModelFromName(std::string_view name) {
    for (const ModelTraits& t : kModels) {
        if (t.name == name) {
            return t.model;
        }
    }
    return std::nullopt;
}

std::string ModelNames() {
    std::string names;
    for (const ModelTraits& t : kModels) {
        if (!names.empty()) {
            names += ", ";
        }
        names += t.name;
    }
    return names;
}

// Plain names set flags and the -after=N forms store a byte count, a repeat overwriting the
// earlier one; "unplug-after=4096" sets unplugAfter to 4096, while "unplug-after=" or
// "unplug-after=4k" fails. `error` may be null.
bool AddFault(std::string_view name, FaultPlan& plan, std::string* error) {
    auto fail = [&](std::string text) {
        if (error != nullptr) {
            *error = std::move(text);
        }
        return false;
    };
    auto count = [&](std::string_view prefix, std::optional<std::uint64_t>& into) {
        const auto n = Number(name.substr(prefix.size()));
        if (!n) {
            return fail("bad byte count in fault \"" + std::string(name) + "\"");
        }
        into = *n;
        return true;
    };
    if (name == "garbage") {
        plan.garbage = true;
    } else if (name == "bad-checksum") {
        plan.badChecksum = true;
    } else if (name == "short-package") {
        plan.shortPackage = true;
    } else if (name == "silence") {
        plan.silenceMidTransfer = true;
    } else if (name == "unplug") {
        plan.unplugMidTransfer = true;
    } else if (name.starts_with("silence-after=")) {
        return count("silence-after=", plan.silenceAfter);
    } else if (name.starts_with("unplug-after=")) {
        return count("unplug-after=", plan.unplugAfter);
    } else {
        return fail("unknown fault \"" + std::string(name) +
                    "\" (garbage, bad-checksum, short-package, silence, silence-after=N, unplug, "
                    "unplug-after=N)");
    }
    return true;
}

// The -after counts become the starting silence and unplug points, and the noise generator is
// seeded so garbage bytes repeat for the same seed.
LoggerEmulator::LoggerEmulator(EmulatorConfig config, FixList drive)
    : config_(config),
      traits_(TraitsOf(config.model)),
      drive_(std::move(drive)),
      silenceAt_(config.faults.silenceAfter),
      unplugAt_(config.faults.unplugAfter),
      noise_(config.seed) {
    RebuildLog();
}

void LoggerEmulator::SetDrive(FixList drive) {
    drive_ = std::move(drive);
    // Cleared here because the erase handlers call SetDrive and then set it again.
    erased_ = false;
    RebuildLog();
}

// $PHLX histories and records are always rebuilt; image_ is reset and built only for MediaTek or
// generic-log traits, and when both hold, the generic image replaces the one built just before it.
void LoggerEmulator::RebuildLog() {
    trips_ = SplitTrips(drive_);
    histories_ = BuildPhlxHistories(drive_, trips_);
    records_ = BuildPhlxRecords(drive_);
    image_ = {};
    if (traits_.mediaTek) {
        MtkImageOptions options;
        options.layout = traits_.memoryLayout;
        options.star = config_.zi770Star;
        if (config_.mtkFormatChange && drive_.size() > 1) {
            // The format changes at the middle fix: with 10 fixes, at index 5; a single fix gets
            // no change.
            options.formatChangeAt = drive_.size() / 2;
        }
        if (config_.faults.badChecksum && !drive_.empty()) {
            // Clamped to the last fix: badChecksumFix 100 with 40 fixes marks fix 39.
            options.badChecksumAt = std::min(config_.badChecksumFix, drive_.size() - 1);
        }
        image_ = BuildMtkImage(drive_, options);
    }
    if (traits_.genericLog) {
        GenericMtkOptions options = config_.generic;
        if (config_.faults.badChecksum && !drive_.empty()) {
            options.badChecksumAt = std::min(config_.badChecksumFix, drive_.size() - 1);
        }
        image_ = BuildGenericMtkImage(drive_, options);
    }
}

int LoggerEmulator::ListeningBaud() const {
    // The fast-link speed applies only after a model that asks for it has answered a product
    // query.
    return traits_.asksFastLink && fastLinkAsked_ ? kFastLinkBaud : traits_.nativeBaud;
}

void LoggerEmulator::Receive(std::string_view bytes) {
    Receive(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size()));
}

void LoggerEmulator::Receive(std::span<const std::uint8_t> bytes) {
    if (unplugged_) {
        return;
    }
    // A line speed of 0 skips this check.
    if (lineSpeed_ != 0 && lineSpeed_ != ListeningBaud()) {
        // At the wrong speed the UART sees framing errors, not sentences.
        line_.clear();
        inSentence_ = false;
        return;
    }
    for (const std::uint8_t b : bytes) {
        // A '$' always restarts the sentence, discarding any partial line.
        if (b == '$') {
            line_.assign(1, '$');
            inSentence_ = true;
            continue;
        }
        if (!inSentence_) {
            continue;
        }
        line_ += static_cast<char>(b);
        if (b == '\n') {
            inSentence_ = false;
            HandleLine(line_);
            line_.clear();
        } else if (line_.size() > kMaxHostLine) {
            ++rejected_;
            inSentence_ = false;
            line_.clear();
        }
    }
}

void LoggerEmulator::HandleLine(std::string_view line) {
    // "$" FAMILY BODY "*" HH [CR] LF, with a checksum that must match.
    std::string_view text = line;
    // The last byte is always the '\n', as Receive calls this only after appending one.
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    const std::size_t star = text.rfind('*');
    // star must be at least 5 to leave room for "$" and a four-letter family, and exactly two
    // characters must follow it: in "$PHLX810*HH" the star is at 8 and the length 11.
    if (star == std::string_view::npos || star < 5 || text.size() != star + 3) {
        ++rejected_;
        return;
    }
    const int hi = HexValue(text[star + 1]);
    const int lo = HexValue(text[star + 2]);
    // The checksum is computed over the text from the '$' up to, not including, the '*'.
    if (hi < 0 || lo < 0 || NmeaChecksum(text.substr(0, star)) != hi * 16 + lo) {
        ++rejected_;
        return;
    }
    const std::string_view family = text.substr(1, 4);
    const std::string_view body = text.substr(5, star - 5);
    // The log keeps family and body run together, such as "PHLX810".
    hostSentences_.push_back(std::string(family) + std::string(body));
    HandleSentence(family, body);
}

void LoggerEmulator::HandleSentence(std::string_view family, std::string_view body) {
    const std::vector<std::string_view> f = SplitFields(body);
    if (traits_.genericLog && family != "PMTK") {
        return;  // a generic MediaTek logger knows neither $PTSI nor $PHLX
    }
    if (family == "PTSI") {
        // Only the exact body "000,TSI" is answered.
        if (body == "000,TSI") {
            AnswerProduct("PTSI", "001");
        }
    } else if (family == "PHLX") {
        HandlePhlx(f);
    } else if (family == "PMTK" && traits_.mediaTek) {
        HandlePmtk(f);
    }
}

void LoggerEmulator::AnswerProduct(std::string_view family, std::string_view number) {
    Reply(family, std::string(number) + "," + std::string(traits_.name));
    // From here ListeningBaud returns the fast-link speed, so host bytes sent at the old speed are
    // discarded by Receive.
    if (traits_.asksFastLink) {
        // The RA260 does not wait to be asked: it wants the fast link at once and
        // listens only at 921600 from here on.
        Reply("PHLX", "859");
        fastLinkAsked_ = true;
    }
}

void LoggerEmulator::HandlePhlx(const std::vector<std::string_view>& f) {
    // f[0] always exists, as SplitFields never returns an empty list.
    const std::string_view command = f[0];
    auto field = [&](std::size_t i) -> std::optional<std::uint64_t> {
        return i < f.size() ? Number(f[i]) : std::nullopt;
    };
    if (command == "810") {
        AnswerProduct("PHLX", "852");
        return;
    }
    if (command == "839") {
        // A model without the erase trait ignores 839 without replying; MediaTek models reach this
        // branch too, as it precedes their early return.
        if (traits_.erasesWithPhlx839) {
            SetDrive({});
            erased_ = true;
            Reply("PHLX", "870");
        }
        return;
    }
    if (traits_.mediaTek) {
        return;  // the MediaTek models know no other $PHLX command
    }
    if (command == "832") {
        Reply("PHLX", "865,HW1.02");
    } else if (command == "829") {
        Reply("PHLX", "861,FW2.31");
    } else if (command == "826") {
        Reply("PHLX", "859");
    } else if (command == "701") {
        Reply("PHLX", Format("601,%zu", trips_.size()));
    } else if (command == "702") {
        // 702,first,count: histories of the list.
        const std::size_t first = std::min<std::uint64_t>(field(1).value_or(0), trips_.size());
        const std::size_t count =
            std::min<std::uint64_t>(field(2).value_or(0), trips_.size() - first);
        StartTransfer(
            std::vector<std::uint8_t>(
                histories_.begin() + static_cast<std::ptrdiff_t>(first * kPhlxHistoryBytes),
                histories_.begin() +
                    static_cast<std::ptrdiff_t>((first + count) * kPhlxHistoryBytes)),
            kPhlxHistoryBytes, config_.historiesPerPackage, false);
    } else if (command == "703") {
        // 703,index,count: records of the record memory.
        const std::size_t total = drive_.size();
        // The same clamping, counted in fixes of the drive rather than trips.
        const std::size_t first = std::min<std::uint64_t>(field(1).value_or(0), total);
        const std::size_t count = std::min<std::uint64_t>(field(2).value_or(0), total - first);
        StartTransfer(
            std::vector<std::uint8_t>(
                records_.begin() + static_cast<std::ptrdiff_t>(first * kPhlxRecordBytes),
                records_.begin() + static_cast<std::ptrdiff_t>((first + count) * kPhlxRecordBytes)),
            kPhlxRecordBytes, config_.recordsPerPackage, true);
    } else if (command == "900" && f.size() >= 3 && f[2] == "3") {
        // Each acknowledgement counts only in the state that expects it, others are ignored: 901
        // announcement, ack 901, 902 announcement, ack 902, package bytes, ack 902, next
        // announcement, until the data runs out.
        if (f[1] == "901" && transfer_.await == Await::Ack901) {
            AnnounceNextPackage();
        } else if (f[1] == "902" && transfer_.await == Await::AckAnnouncement) {
            SendPackage();
        } else if (f[1] == "902" && transfer_.await == Await::AckPackage) {
            AnnounceNextPackage();
        }
    } else if (command == "827") {
        // Drops any transfer in progress.
        transfer_ = {};
        fastLinkAsked_ = false;  // back at its power-on speed for the next session
        Reply("PHLX", "860");
    }
}

void LoggerEmulator::HandlePmtk(const std::vector<std::string_view>& f) {
    // The firmware query is answered only by generic-log models.
    if (f[0] == "605" && traits_.genericLog) {
        Reply("PMTK", "705," + config_.firmwareRelease + ",0000,20090609");
        return;
    }
    if (f[0] != "182" || f.size() < 2) {
        return;
    }
    const std::string_view sub = f[1];
    if (sub == "2" && f.size() >= 3) {
        if (f[2] == "2" && traits_.genericLog) {
            // Once the image holds six bytes, the format is read little-endian from bytes 2 to 5;
            // before that the configured format is reported.
            const std::uint32_t format =
                image_.bytes.size() >= 6 ? static_cast<std::uint32_t>(image_.bytes[2]) |
                                               (static_cast<std::uint32_t>(image_.bytes[3]) << 8) |
                                               (static_cast<std::uint32_t>(image_.bytes[4]) << 16) |
                                               (static_cast<std::uint32_t>(image_.bytes[5]) << 24)
                                         : config_.generic.format;
            Reply("PMTK", Format("182,3,2,%08X", static_cast<unsigned>(format)));
        } else if (f[2] == "8") {
            Reply("PMTK", Format("182,3,8,%08X", static_cast<unsigned>(image_.usedBytes)));
        } else if (f[2] == "10") {
            Reply("PMTK", Format("182,3,10,%08X", static_cast<unsigned>(image_.records)));
        } else {
            // An unknown register gets neither a value nor an acknowledgement.
            return;
        }
        if (traits_.acknowledgesQueries) {
            Reply("PMTK", "001,182,2,3");
        }
    } else if (sub == "7" && f.size() >= 4) {
        const auto start = Number(f[2], 16);
        const auto size = Number(f[3], 16);
        if (start && size) {
            // Start and size are hex; each is capped at SIZE_MAX / 2 so that their sum in
            // StartMtkRead cannot overflow.
            StartMtkRead(static_cast<std::size_t>(std::min<std::uint64_t>(*start, SIZE_MAX / 2)),
                         static_cast<std::size_t>(std::min<std::uint64_t>(*size, SIZE_MAX / 2)));
        }
    } else if (sub == "6" && f.size() >= 3 && f[2] == "1" && traits_.erasesWithPmtk182) {
        // A read in progress is dropped before the memory is erased.
        mtkRead_ = {};
        SetDrive({});
        erased_ = true;
        Reply("PMTK", "001,182,6,3");
    }
}

void LoggerEmulator::Reply(std::string_view family, std::string_view body, bool corruptChecksum) {
    if (config_.faults.garbage) {
        // Line noise between sentences; never a '$', which would start a sentence.
        const int n = 1 + static_cast<int>(noise_() % 6);
        std::string noise;
        for (int i = 0; i < n; ++i) {
            char c = static_cast<char>(noise_() & 0xFF);
            noise += c == '$' ? '#' : c;
        }
        QueueRaw(noise);
    }
    QueueRaw(MakeSentence(family, body, corruptChecksum));
}

void LoggerEmulator::QueueRaw(std::string_view bytes) {
    // While silenced or unplugged, queued bytes are discarded.
    if (silenced_ || unplugged_) {
        return;
    }
    // Once everything queued has been taken, the buffer is emptied before appending, so it does
    // not grow over a session.
    if (outPos_ > 0 && outPos_ == out_.size()) {
        out_.clear();
        outPos_ = 0;
    }
    out_.append(bytes);
}

void LoggerEmulator::StartTransfer(std::vector<std::uint8_t> data, std::size_t itemBytes,
                                   int itemsPerPackage, bool records) {
    transfer_ = {};
    // A package holds at least one item: itemsPerPackage of 0 or less counts as 1.
    transfer_.packageBytes = itemBytes * static_cast<std::size_t>(std::max(1, itemsPerPackage));
    transfer_.records = records;
    transfer_.await = Await::Ack901;
    const std::size_t items = data.size() / itemBytes;
    // The announcement reports total bytes and whole items, with the division rounding down.
    Reply("PHLX", Format("901,%zu,%zu", data.size(), items));
    transfer_.data = std::move(data);
}

void LoggerEmulator::AnnounceNextPackage() {
    // After the last package the final acknowledgement simply ends the transfer, with no reply.
    if (transfer_.next >= transfer_.data.size()) {
        transfer_.await = Await::None;
        return;
    }
    // The last package may be shorter than packageBytes.
    const std::size_t size =
        std::min(transfer_.packageBytes, transfer_.data.size() - transfer_.next);
    // The package checksum: a 32-bit sum of its bytes. Hosts store it; none checks it.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        sum += transfer_.data[transfer_.next + i];
    }
    bool corrupt = false;
    // Only record transfers are corrupted, and only once in the emulator's lifetime, since Replug
    // does not clear badChecksumUsed_; both the sum and the sentence's own checksum are spoiled.
    if (config_.faults.badChecksum && transfer_.records && !badChecksumUsed_) {
        badChecksumUsed_ = true;
        corrupt = true;
        sum = ~sum;
    }
    // Packages are numbered from 1.
    ++transfer_.packageNumber;
    transfer_.announcedSize = size;
    transfer_.await = Await::AckAnnouncement;
    Reply("PHLX", Format("902,%d,%zu,%08X", transfer_.packageNumber, size, sum), corrupt);
}

void LoggerEmulator::SendPackage() {
    const std::size_t size = transfer_.announcedSize;
    std::size_t send = size;
    if (config_.faults.shortPackage && transfer_.records && !shortPackageUsed_) {
        shortPackageUsed_ = true;
        // The first record package loses its last 5 bytes, or all of them if it has 5 or fewer.
        send = size > 5 ? size - 5 : 0;
    }
    if (transfer_.records) {
        // Mid-transfer faults fall halfway through the bytes of this package.
        ArmMidTransferFaults(send / 2);
    }
    const auto* data = reinterpret_cast<const char*>(transfer_.data.data() + transfer_.next);
    QueueRaw(std::string_view(data, send));
    // The position advances by the announced size even after a short send, so the missing bytes
    // are skipped for good.
    transfer_.next += size;
    transfer_.await = Await::AckPackage;
}

void LoggerEmulator::StartMtkRead(std::size_t start, std::size_t size) {
    const std::size_t available = image_.bytes.size();
    mtkRead_ = {};
    // Both ends are clamped to the image: with 1000 bytes, start 900 and size 500 read 900 up to
    // 1000.
    mtkRead_.next = std::min(start, available);
    mtkRead_.end = std::min(available, mtkRead_.next + std::min(size, available));
    if (config_.faults.shortPackage && !shortPackageUsed_) {
        shortPackageUsed_ = true;
        // The short-package fault halves the range; its one-shot flag is shared with the $PHLX
        // transfers.
        mtkRead_.end = mtkRead_.next + (mtkRead_.end - mtkRead_.next) / 2;
    }
    // Mid-transfer faults are armed once production reaches this offset.
    mtkRead_.halfway = mtkRead_.next + (mtkRead_.end - mtkRead_.next) / 2;
    mtkRead_.active = true;
}

void LoggerEmulator::ProduceMtkChunk() {
    // The end of the range, or silence, ends the read with its completion acknowledgement.
    if (mtkRead_.next >= mtkRead_.end || silenced_) {
        mtkRead_.active = false;
        Reply("PMTK", "001,182,7,3");
        return;
    }
    // Each chunk holds at least one byte even if mtkChunkBytes is 0, and carries its start offset
    // as eight hex digits.
    const std::size_t n =
        std::min(std::max<std::size_t>(1, config_.mtkChunkBytes), mtkRead_.end - mtkRead_.next);
    std::string body = Format("182,8,%08X,", static_cast<unsigned>(mtkRead_.next));
    body += HexText(std::span<const std::uint8_t>(image_.bytes.data() + mtkRead_.next, n));
    if (mtkRead_.next >= mtkRead_.halfway) {
        // Fault bytes are counted in sentence text, half this body's length past what is already
        // queued.
        ArmMidTransferFaults(body.size() / 2);
    }
    mtkRead_.next += n;
    Reply("PMTK", body);
}

void LoggerEmulator::ArmMidTransferFaults(std::size_t halfOfWhatFollows) {
    // Arms only once; Replug sets the flag so the faults do not return.
    if (midTransferFaultsArmed_) {
        return;
    }
    const FaultPlan& faults = config_.faults;
    if (!faults.silenceMidTransfer && !faults.unplugMidTransfer) {
        return;
    }
    midTransferFaultsArmed_ = true;
    // Counts from bytes already sent plus those still queued; a configured -after point that comes
    // earlier is kept.
    const std::uint64_t at = bytesSent_ + Pending() + halfOfWhatFollows;
    if (faults.silenceMidTransfer && (!silenceAt_ || *silenceAt_ > at)) {
        silenceAt_ = at;
    }
    if (faults.unplugMidTransfer && (!unplugAt_ || *unplugAt_ > at)) {
        unplugAt_ = at;
    }
}

void LoggerEmulator::Chatter() {
    std::string talk =
        MakeSentence("GPGGA", ",123519,3733.000,N,12700.000,E,1,08,0.9,45.0,M,,M,,") +
        MakeSentence("GPRMC", ",123519,A,3733.000,N,12700.000,E,000.0,000.0,130526,,");
    // After a switch away from the native speed the chatter is scrambled: every byte gets its high
    // bit set, so none can be a '$'.
    if (lineSpeed_ != 0 && lineSpeed_ != traits_.nativeBaud) {
        // Framing errors: high bits and broken bytes, never a '$'.
        for (char& c : talk) {
            c = static_cast<char>(0x80 | ((static_cast<unsigned char>(c) * 7U) & 0x7F));
        }
    }
    QueueRaw(talk);
}

bool LoggerEmulator::HasOutput() const {
    // An active MediaTek read counts as output even with an empty buffer, as its chunks are made
    // on demand.
    return !unplugged_ && !silenced_ && (Pending() > 0 || mtkRead_.active);
}

std::string LoggerEmulator::TakeOutput(std::size_t maxBytes) {
    if (unplugged_ || silenced_) {
        return {};
    }
    // Production runs at most 256 KiB ahead and never beyond maxBytes.
    const std::size_t want = std::min(maxBytes, kProduceAhead);
    while (mtkRead_.active && Pending() < want) {
        ProduceMtkChunk();
    }
    std::size_t n = std::min(Pending(), maxBytes);
    // Output stops at the fault points: with unplugAt_ 1000, 900 bytes sent and 500 queued, only
    // 100 go out.
    if (silenceAt_) {
        n = static_cast<std::size_t>(
            std::min<std::uint64_t>(n, *silenceAt_ - std::min(*silenceAt_, bytesSent_)));
    }
    if (unplugAt_) {
        n = static_cast<std::size_t>(
            std::min<std::uint64_t>(n, *unplugAt_ - std::min(*unplugAt_, bytesSent_)));
    }
    std::string taken = out_.substr(outPos_, n);
    outPos_ += n;
    bytesSent_ += n;
    if (outPos_ == out_.size()) {
        out_.clear();
        outPos_ = 0;
    }
    // Unplugging takes precedence when both points are reached.
    if (unplugAt_ && bytesSent_ >= *unplugAt_) {
        unplugged_ = true;
    } else if (silenceAt_ && bytesSent_ >= *silenceAt_) {
        silenced_ = true;
    }
    // Queued output and transfers in progress are dropped.
    if (unplugged_ || silenced_) {
        out_.clear();
        outPos_ = 0;
        mtkRead_ = {};
        transfer_ = {};
    }
    return taken;
}

void LoggerEmulator::Replug() {
    unplugged_ = false;
    silenced_ = false;
    silenceAt_.reset();
    unplugAt_.reset();
    // Arming is marked as done so the mid-transfer faults stay off; the -after points are cleared
    // above.
    midTransferFaultsArmed_ = true;  // one-shot: not again after the replug
    fastLinkAsked_ = false;
    line_.clear();
    inSentence_ = false;
    out_.clear();
    outPos_ = 0;
    bytesSent_ = 0;
    transfer_ = {};
    mtkRead_ = {};
}

}  // namespace movra::emulator
