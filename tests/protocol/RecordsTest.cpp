/*
 * Checks the fixed-size record codecs: Read pulls little-endian fields from fixed byte offsets,
 * and Write on the result must rebuild the exact input bytes. That includes reserved and untouched
 * bytes the fields do not name.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "protocol/Records.h"

namespace movra {
namespace {

TEST(RecordsTest, DecodedRecordFieldsSitAtTheirWireOffsets) {
    std::array<std::uint8_t, DecodedRecord::kSize> bytes{};
    // Little-endian: bytes 78 56 34 12 read back as 0x12345678.
    bytes[0] = 0x78, bytes[1] = 0x56, bytes[2] = 0x34, bytes[3] = 0x12;    // time
    bytes[4] = 0x00, bytes[5] = 0x00, bytes[6] = 0x16, bytes[7] = 0x42;    // lat 37.5f
    bytes[8] = 0x00, bytes[9] = 0x00, bytes[10] = 0xFE, bytes[11] = 0x42;  // lon 127.0f
    bytes[12] = 0xFE, bytes[13] = 0xFF;                                    // height -2
    bytes[14] = 0x7B, bytes[15] = 0x00;                                    // speed 123
    // Reserved bytes hold non-zero values so the final comparison proves Write puts them back
    // rather than zeroing them.
    bytes[20] = 0xAB;                                                      // reserved
    // Byte 24 is the low end and byte 27 the high end of extra, giving 0x80000001.
    bytes[24] = 0x01, bytes[27] = 0x80;                                    // extra
    bytes[30] = 1;                                                         // buttonMark
    bytes[31] = 0x5A;                                                      // reserved

    const DecodedRecord r = DecodedRecord::Read(bytes.data());
    EXPECT_EQ(r.time, 0x12345678u);
    EXPECT_EQ(r.lat, 37.5f);
    EXPECT_EQ(r.lon, 127.0f);
    EXPECT_EQ(r.height, -2);
    EXPECT_EQ(r.speed, 123);
    EXPECT_EQ(r.extra, 0x80000001u);
    EXPECT_EQ(r.buttonMark, 1);

    std::array<std::uint8_t, DecodedRecord::kSize> again{};
    r.Write(again.data());
    // Comparing whole arrays covers every offset, including the zero bytes between fields.
    EXPECT_EQ(again, bytes);
}

TEST(RecordsTest, TrackHistoryReadsOnlyItsThreeFieldsAndKeepsTheRest) {
    std::array<std::uint8_t, TrackHistory::kSize> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Every byte starts out distinct, so any byte Write does not carry over shows up in the
        // comparison below.
        bytes[i] = static_cast<std::uint8_t>(0xC0 + i);
    }
    bytes[16] = 0x10, bytes[17] = 0x00, bytes[18] = 0x00, bytes[19] = 0x00;
    bytes[28] = 0x05, bytes[29] = 0x00, bytes[30] = 0x00, bytes[31] = 0x00;
    // Four 0xFF bytes read back as -1, so logCount is a signed field.
    bytes[32] = 0xFF, bytes[33] = 0xFF, bytes[34] = 0xFF, bytes[35] = 0xFF;

    const TrackHistory h = TrackHistory::Read(bytes.data());
    EXPECT_EQ(h.startTime, 16u);
    EXPECT_EQ(h.logIndex, 5);
    EXPECT_EQ(h.logCount, -1);

    std::array<std::uint8_t, TrackHistory::kSize> again{};
    h.Write(again.data());
    EXPECT_EQ(again, bytes);
}

}  // namespace
}  // namespace movra
