#pragma once

// `movra read --dump FILE` keeps the raw log of a download so that it can be
// decoded again (`movra decode FILE`) and attached to a bug report. For a
// MediaTek logger that is its log memory image, byte for byte as read. A $PHLX
// logger sends no memory image but a history list and record packages; those
// are kept, as the protocol took them in (PhlxPackageObserver), in this
// container of our own:
//
//   offset  size  field
//   0       16    magic "MOVRA PHLX DUMP\n"
//   16      4     version, 1
//   20      4     n, length of the model name
//   24      n     the model name as the logger reported it ("ZIV3000Erev", "RA260")
//   then, up to the end of the file, one block per package in arrival order:
//           4     kind: 1 = history list package, 2 = record package
//           4     record package: logIndex of the "703" query it answers (0 for kind 1)
//           4     record package: logCount of that query (0 for kind 1)
//           4     length of the package in bytes, at most 65536
//           len   the package bytes: 64-byte history records (kind 1) or 32-byte
//                 fix records (kind 2), device times untouched
//
// All numbers are unsigned 32-bit little-endian. A dump of a download that
// broke off holds the packages that had arrived.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/PhlxPackage.h"
#include "protocol/Records.h"

namespace movra::cli {

inline constexpr std::string_view kPhlxDumpMagic{"MOVRA PHLX DUMP\n", 16};
inline constexpr std::uint32_t kPhlxDumpVersion = 1;

struct PhlxDump {
    std::string model;
    std::vector<PhlxPackage> packages;

    bool operator==(const PhlxDump&) const = default;
};

bool LooksLikePhlxDump(std::string_view file);
std::string EncodePhlxDump(const PhlxDump& dump);
// nullopt (and the reason in `error`) for anything that is not a complete dump.
std::optional<PhlxDump> DecodePhlxDump(std::string_view file, std::string* error = nullptr);

// The histories and the fixes of a dump, decoded as the download decodes its
// packages (device seconds to Unix seconds; whole records of each package).
std::vector<TrackHistory> DumpHistories(const PhlxDump& dump);
std::vector<DecodedRecord> DumpRecords(const PhlxDump& dump);

}  // namespace movra::cli
