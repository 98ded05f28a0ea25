/*
 * Serialises and parses the dump container laid out in the header. EncodePhlxDump writes the
 * magic, version, model length and name, then a 16-byte header and the bytes of each package.
 * DecodePhlxDump walks the same layout with a running offset and checks every length against the
 * bytes that remain before reading. It stops with a reason at the first part that does not fit.
 * DumpHistories and DumpRecords pass the kept packages to the protocol's own package decoders.
 */
#include "cli/PhlxDump.h"

#include "base/ByteOrder.h"
#include "protocol/LoggerProtocol.h"

namespace movra::cli {
namespace {

constexpr std::size_t kMaxPackage = static_cast<std::size_t>(LoggerProtocol::kMaxPackageSize);
// Upper bound on the model name length a decode accepts; a larger length field is refused as a
// damaged header.
constexpr std::size_t kMaxModel = 64;

void PutU32(std::string& out, std::uint32_t value) {
    std::uint8_t bytes[4];
    WriteU32(bytes, value);
    // WriteU32 fills the four bytes that ReadU32 reads back in DecodePhlxDump.
    out.append(reinterpret_cast<const char*>(bytes), 4);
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
        // logIndex and logCount are cast to unsigned for writing and read back with ReadI32, so a
        // negative value comes back unchanged.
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
    // The magic check guarantees at least 16 bytes, so `size - at` cannot wrap here.
    if (size - at < 8) {
        return fail("dump header cut short");
    }
    const std::uint32_t version = ReadU32(p + at);
    if (version != kPhlxDumpVersion) {
        return fail("dump version " + std::to_string(version) + " is not known");
    }
    const std::uint32_t modelLength = ReadU32(p + at + 4);
    at += 8;
    // For example, model "RA260" has length 5 and moves `at` from 24 to 29. A length above 64, or
    // one past the end of the file, is refused.
    if (modelLength > kMaxModel || size - at < modelLength) {
        return fail("dump model name of " + std::to_string(modelLength) + " bytes");
    }
    PhlxDump dump;
    dump.model.assign(file.substr(at, modelLength));
    at += modelLength;
    // A file that ends right after the model name decodes to a dump with no packages. A trailing
    // partial block fails the whole decode rather than being dropped.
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
        // The header check above makes `at + 16 <= size`, so `size - at - 16` is the body room
        // left and cannot wrap.
        if (size - at - 16 < length) {
            return fail("package cut short at byte " + std::to_string(at));
        }
        PhlxPackage package;
        package.kind = static_cast<PhlxPackage::Kind>(kind);
        package.logIndex = ReadI32(p + at + 4);
        package.logCount = ReadI32(p + at + 8);
        package.bytes.assign(p + at + 16, p + at + 16 + length);
        dump.packages.push_back(std::move(package));
        // Advancing by header plus body lands on the next block, or exactly on `size` after the
        // last one.
        at += 16 + length;
    }
    return dump;
}

// Concatenates the histories of the history-list packages in dump order and skips record packages;
// a dump without any gives an empty vector.
std::vector<TrackHistory> DumpHistories(const PhlxDump& dump) {
    std::vector<TrackHistory> histories;
    for (const PhlxPackage& package : dump.packages) {
        if (package.kind == PhlxPackage::HistoryList) {
            const std::vector<TrackHistory> some = DecodeHistoryPackage(package.bytes);
            histories.insert(histories.end(), some.begin(), some.end());
        }
    }
    return histories;
}

// Concatenates the decoded fixes of the record packages in dump order and skips history-list
// packages.
std::vector<DecodedRecord> DumpRecords(const PhlxDump& dump) {
    std::vector<DecodedRecord> records;
    for (const PhlxPackage& package : dump.packages) {
        if (package.kind == PhlxPackage::Records) {
            const std::vector<DecodedRecord> some = DecodeRecordPackage(package.bytes);
            records.insert(records.end(), some.begin(), some.end());
        }
    }
    return records;
}

}  // namespace movra::cli
