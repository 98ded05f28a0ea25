#pragma once

// Hostile generic MediaTek log images, shared by the fuzz target
// (fuzz_mtk_generic.cpp) and the sweep over every format register
// (tests/tracks/MtkGenericSweepTest.cpp): an image is built from a format
// register, a satellite count and arbitrary bytes, in the shape of a real log
// (sector header, records with '*' and a right checksum, separators, restart
// texts, records cut by a power-off), so the bytes reach the records instead
// of dying at the first check; then the decoder's promises are checked.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "protocol/FixDetail.h"
#include "protocol/MtkDecoder.h"
#include "protocol/MtkGenericDecoder.h"
#include "tracks/Conversion.h"
#include "tracks/TrackModel.h"

namespace movra::fuzz {

// A log of `format` (field bits and Holux flags as given) whose records have
// `satellites` in view, filled from `bytes`. At most `limit` bytes.
inline std::vector<std::uint8_t> BuildGenericImage(std::uint32_t format, unsigned satellites,
                                                   std::span<const std::uint8_t> bytes,
                                                   std::size_t limit = 70000) {
    std::vector<std::uint8_t> image(kMtkSectorHeaderSize, 0xFF);
    WriteU16(image.data(), 3);
    WriteU32(image.data() + 2, format);
    WriteU32(image.data() + kMtkSignatureOffset, kMtkSectorSignature);
    const bool holux = (format & kMtkHoluxFlag) != 0;
    const std::size_t fields = MtkGenericFieldBytes(format, satellites);
    // Where the first satellite entry starts: the fields of bits 0 to 12.
    const std::size_t head = MtkGenericFieldBytes(format & 0xFFF01FFFu & ~(0x7u << 17), 0);
    std::size_t next = 0;
    const auto byte = [&]() -> std::uint8_t {
        if (bytes.empty()) {
            return 0;
        }
        const std::uint8_t b = bytes[next % bytes.size()];
        ++next;
        return b;
    };
    const std::size_t rounds = std::max<std::size_t>(bytes.size() / 4, 3);
    for (std::size_t round = 0; round < rounds; ++round) {
        const std::uint8_t control = bytes.empty() ? 3 : byte();
        std::vector<std::uint8_t> item;
        switch (control % 16) {
            case 0: {  // a separator, now and then a format change
                item.assign(16, 0xAA);
                item[7] = static_cast<std::uint8_t>(byte() % 9);
                for (int i = 8; i < 12; ++i) {
                    item[static_cast<std::size_t>(i)] = byte();
                }
                std::fill(item.begin() + 12, item.end(), 0xBB);
                break;
            }
            case 1: {
                static constexpr const char* kTexts[] = {"HOLUXGR241LOGGER", "HOLUXGR241LOGGER    ",
                                                         "HOLUXGR245LOGGER    "};
                const char* text = kTexts[byte() % 3];
                item.assign(text, text + std::char_traits<char>::length(text));
                break;
            }
            default: {  // a record, whole or cut
                item.resize(fields);
                for (std::uint8_t& b : item) {
                    b = byte();
                }
                // Plausible times and positions, so that fixes come out: the
                // time runs back now and then.
                const std::uint32_t flagBits = format & 0xFFF00000u;
                const auto offset = [&](std::uint32_t bit) {
                    return MtkGenericFieldBytes((format & (bit - 1) & 0x1FFFu) | flagBits, 0);
                };
                if ((format & kMtkFieldTime) != 0 && item.size() >= 4) {
                    const std::uint32_t back = control % 16 == 4 ? 4000u : 0u;
                    WriteU32(item.data(),
                             1767261600u + static_cast<std::uint32_t>(round) * 5u - back);
                }
                if ((format & kMtkFieldLatitude) != 0 && (format & kMtkFieldLongitude) != 0) {
                    const double lat = 37.0 + byte() / 1000.0;
                    const double lon = 127.0 + byte() / 1000.0;
                    if (holux) {
                        WriteF32(item.data() + offset(kMtkFieldLatitude), static_cast<float>(lat));
                        WriteF32(item.data() + offset(kMtkFieldLongitude), static_cast<float>(lon));
                    } else {
                        WriteF64(item.data() + offset(kMtkFieldLatitude), lat);
                        WriteF64(item.data() + offset(kMtkFieldLongitude), lon);
                    }
                }
                if ((format & kMtkFieldSatelliteId) != 0 && head + 4 <= item.size()) {
                    WriteU16(item.data() + head + 2, static_cast<std::uint16_t>(satellites));
                }
                std::uint8_t x = 0;
                for (const std::uint8_t b : item) {
                    x ^= b;
                }
                if (control % 16 == 2) {
                    item.push_back(0xFF);  // cut by a power-off
                    if (!holux) {
                        item.push_back(0xFF);
                    }
                } else {
                    if (!holux) {
                        item.push_back('*');
                    }
                    item.push_back(control % 16 == 3 ? static_cast<std::uint8_t>(x ^ 1) : x);
                }
                break;
            }
        }
        if (image.size() + item.size() > limit) {
            break;
        }
        image.insert(image.end(), item.begin(), item.end());
    }
    return image;
}

// The decoder's promises on any image: every decoded fix's bytes lie inside
// the image, inside one sector, behind its header, in order and apart; every
// position is a finite number; and the tracks made of the fixes never go
// back in time (a track is cut where the log does).
// `tracks`: also make the tracks and check their times (the slower part).
inline bool CheckGenericDecode(std::span<const std::uint8_t> image, bool tracks = true,
                               std::size_t* decoded = nullptr) {
    std::vector<MtkRecordSpan> spans;
    const std::vector<DecodedRecord> records =
        DecodeGenericLogMemory(image, nullptr, nullptr, &spans);
    if (spans.size() != records.size()) {
        return false;
    }
    std::size_t last = 0;
    for (const MtkRecordSpan& span : spans) {
        if (span.begin >= span.end || span.end > image.size() || span.begin < last ||
            span.begin / kMtkSectorSize != (span.end - 1) / kMtkSectorSize ||
            span.begin % kMtkSectorSize < kMtkSectorHeaderSize) {
            return false;
        }
        last = span.end;
    }
    for (const DecodedRecord& r : records) {
        if (!std::isfinite(r.lat) || !std::isfinite(r.lon) || !HasFixDetail(r)) {
            return false;
        }
    }
    if (decoded != nullptr) {
        *decoded = records.size();
    }
    if (!tracks) {
        return true;
    }
    TrackModel model;
    ConvertLogToTracks(model, records, 300);
    for (const Track& track : model.tracks) {
        if (track.details.size() != track.points.size()) {
            return false;
        }
        for (std::size_t i = 1; i < track.points.size(); ++i) {
            if (track.points[i].time < track.points[i - 1].time) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace movra::fuzz
