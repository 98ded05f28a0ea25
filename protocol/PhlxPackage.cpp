/*
 * Turns $PHLX package bytes into history entries or records by cutting them into fixed-size pieces
 * and moving each device time onto the Unix epoch.
 */
#include "protocol/PhlxPackage.h"

#include "protocol/FixDetail.h"

namespace movra {

std::uint32_t ConvertDeviceTime(std::uint32_t deviceSeconds) {
    const std::uint32_t converted = deviceSeconds + kDeviceTimeBase;  // wraps at 32 bits
    // For example, 1,500,000,000 device seconds sum to 2,446,684,800, which is negative as an
    // int32, so the device value is returned unchanged.
    if (static_cast<std::int32_t>(converted) < 0) {
        return deviceSeconds;
    }
    return converted;
}

std::vector<TrackHistory> DecodeHistoryPackage(std::span<const std::uint8_t> bytes) {
    std::vector<TrackHistory> histories;
    histories.reserve(bytes.size() / TrackHistory::kSize);
    // Trailing bytes shorter than one entry are dropped; an empty package gives no entries.
    for (std::size_t at = 0; at + TrackHistory::kSize <= bytes.size(); at += TrackHistory::kSize) {
        TrackHistory history = TrackHistory::Read(bytes.data() + at);
        history.startTime = ConvertDeviceTime(history.startTime);
        histories.push_back(history);
    }
    return histories;
}

std::vector<DecodedRecord> DecodeRecordPackage(std::span<const std::uint8_t> bytes) {
    std::vector<DecodedRecord> records;
    records.reserve(bytes.size() / DecodedRecord::kSize);
    // Cuts records of DecodedRecord::kSize bytes the same way as the history entries are cut.
    for (std::size_t at = 0; at + DecodedRecord::kSize <= bytes.size();
         at += DecodedRecord::kSize) {
        DecodedRecord record = DecodedRecord::Read(bytes.data() + at);
        record.time = ConvertDeviceTime(record.time);
        // Bytes from the wire never pose as a generic log's fix detail.
        if (HasFixDetail(record)) {
            record.reserved2 = 0;
        }
        records.push_back(record);
    }
    return records;
}

}  // namespace movra
