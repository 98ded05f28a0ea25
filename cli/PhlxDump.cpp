#include "cli/PhlxDump.h"

#include <charconv>

#include "protocol/ByteOrder.h"
#include "protocol/LoggerProtocol.h"
#include "protocol/Sentence.h"

namespace movra::cli {
namespace {

constexpr std::size_t kMaxPackage = static_cast<std::size_t>(LoggerProtocol::kMaxPackageSize);
constexpr std::size_t kMaxModel = 64;

void PutU32(std::string& out, std::uint32_t value) {
    std::uint8_t bytes[4];
    WriteU32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

std::optional<std::int32_t> Number(std::string_view text) {
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The body of one of our own $PHLX sentences: what stands between "$PHLX" and '*'.
std::string_view PhlxBody(std::string_view sentence) {
    if (!sentence.starts_with("$PHLX")) {
        return {};
    }
    sentence.remove_prefix(5);
    return sentence.substr(0, sentence.find('*'));
}

}  // namespace

bool LooksLikePhlxDump(std::string_view file) {
    return file.starts_with(kPhlxDumpMagic);
}

std::string EncodePhlxDump(const PhlxDump& dump) {
    std::string out(kPhlxDumpMagic);
    PutU32(out, kPhlxDumpVersion);
    PutU32(out, static_cast<std::uint32_t>(dump.model.size()));
    out += dump.model;
    for (const PhlxPackage& package : dump.packages) {
        PutU32(out, package.kind);
        PutU32(out, static_cast<std::uint32_t>(package.logIndex));
        PutU32(out, static_cast<std::uint32_t>(package.logCount));
        PutU32(out, static_cast<std::uint32_t>(package.bytes.size()));
        out.append(package.bytes.begin(), package.bytes.end());
    }
    return out;
}

std::optional<PhlxDump> DecodePhlxDump(std::string_view file, std::string* error) {
    const auto fail = [error](std::string why) -> std::optional<PhlxDump> {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return std::nullopt;
    };
    if (!LooksLikePhlxDump(file)) {
        return fail("not a $PHLX dump (no \"MOVRA PHLX DUMP\" header)");
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(file.data());
    std::size_t at = kPhlxDumpMagic.size();
    const std::size_t size = file.size();
    if (size - at < 8) {
        return fail("dump header cut short");
    }
    const std::uint32_t version = ReadU32(p + at);
    if (version != kPhlxDumpVersion) {
        return fail("dump version " + std::to_string(version) + " is not known");
    }
    const std::uint32_t modelLength = ReadU32(p + at + 4);
    at += 8;
    if (modelLength > kMaxModel || size - at < modelLength) {
        return fail("dump model name of " + std::to_string(modelLength) + " bytes");
    }
    PhlxDump dump;
    dump.model.assign(file.substr(at, modelLength));
    at += modelLength;
    while (at < size) {
        if (size - at < 16) {
            return fail("package header cut short at byte " + std::to_string(at));
        }
        const std::uint32_t kind = ReadU32(p + at);
        const std::uint32_t length = ReadU32(p + at + 12);
        if (kind != PhlxPackage::HistoryList && kind != PhlxPackage::Records) {
            return fail("package kind " + std::to_string(kind) + " at byte " + std::to_string(at));
        }
        if (length > kMaxPackage) {
            return fail("package size " + std::to_string(length) + " > 65536 at byte " +
                        std::to_string(at));
        }
        if (size - at - 16 < length) {
            return fail("package cut short at byte " + std::to_string(at));
        }
        PhlxPackage package;
        package.kind = static_cast<PhlxPackage::Kind>(kind);
        package.logIndex = ReadI32(p + at + 4);
        package.logCount = ReadI32(p + at + 8);
        package.bytes.assign(p + at + 16, p + at + 16 + length);
        dump.packages.push_back(std::move(package));
        at += 16 + length;
    }
    return dump;
}

std::vector<TrackHistory> DumpHistories(const PhlxDump& dump) {
    std::vector<TrackHistory> histories;
    for (const PhlxPackage& package : dump.packages) {
        if (package.kind != PhlxPackage::HistoryList) {
            continue;
        }
        for (std::size_t at = 0; at + TrackHistory::kSize <= package.bytes.size();
             at += TrackHistory::kSize) {
            TrackHistory history = TrackHistory::Read(package.bytes.data() + at);
            history.startTime = ConvertDeviceTime(history.startTime);
            histories.push_back(history);
        }
    }
    return histories;
}

std::vector<DecodedRecord> DumpRecords(const PhlxDump& dump) {
    std::vector<DecodedRecord> records;
    for (const PhlxPackage& package : dump.packages) {
        if (package.kind != PhlxPackage::Records) {
            continue;
        }
        for (std::size_t at = 0; at + DecodedRecord::kSize <= package.bytes.size();
             at += DecodedRecord::kSize) {
            DecodedRecord record = DecodedRecord::Read(package.bytes.data() + at);
            record.time = ConvertDeviceTime(record.time);
            records.push_back(record);
        }
    }
    return records;
}

void PhlxCapture::OnSent(std::string_view bytes) {
    const std::string_view body = PhlxBody(bytes);
    if (body.starts_with("702,")) {
        kind_ = PhlxPackage::HistoryList;
        logIndex_ = 0;
        logCount_ = 0;
    } else if (body.starts_with("703,")) {
        kind_ = PhlxPackage::Records;
        const std::string text(bytes.substr(0, bytes.find('*')));
        logIndex_ = Number(GetSentenceField(text, 1)).value_or(0);
        logCount_ = Number(GetSentenceField(text, 2)).value_or(0);
    }
}

void PhlxCapture::OnReceived(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = data[i];
        if (binaryLeft_ > 0) {
            package_.push_back(byte);
            if (--binaryLeft_ == 0) {
                packages_.push_back(PhlxPackage{
                    kind_, kind_ == PhlxPackage::Records ? logIndex_ : 0,
                    kind_ == PhlxPackage::Records ? logCount_ : 0, std::move(package_)});
                package_.clear();
            }
            continue;
        }
        if (byte == '$') {
            line_.assign(1, '$');
            inLine_ = true;
            continue;
        }
        if (!inLine_) {
            continue;
        }
        if (line_.size() > 4096) {
            inLine_ = false;  // not one of the short $PHLX answers; MediaTek data, noise
            line_.clear();
            continue;
        }
        line_.push_back(static_cast<char>(byte));
        if (byte == '\n') {
            inLine_ = false;
            HandleLine(line_);
            line_.clear();
        }
    }
}

void PhlxCapture::HandleLine(const std::string& line) {
    if (!line.starts_with("$PHLX902,")) {
        return;
    }
    // "$PHLX902,<n>,<size>,<checksum>": the size is field 2, read as the
    // download driver reads it (leading digits).
    const std::string field = GetSentenceField(line, 2);
    const std::optional<std::int32_t> size =
        Number(field.substr(0, field.find_first_not_of("0123456789")));
    if (size && *size > 0 && static_cast<std::size_t>(*size) <= kMaxPackage) {
        binaryLeft_ = static_cast<std::size_t>(*size);
        package_.clear();
        package_.reserve(binaryLeft_);
    }
}

}  // namespace movra::cli
