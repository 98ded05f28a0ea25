/*
 * Tests for the dump file format. EncodePhlxDump writes a 16-byte text header, a 32-bit version
 * and model-name length, the model name, and then each package as four 32-bit fields followed by
 * its data; the fields are kind, two numbers and the data size. DecodePhlxDump reverses this or
 * refuses with a reason in the error string. DumpRecords and DumpHistories extract decoded records
 * and history lists from a decoded dump.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "cli/PhlxDump.h"
#include "protocol/LoggerProtocol.h"

namespace movra::cli {
namespace {

// Fills bytes with a fixed pattern that wraps modulo 256, so packages built from different seeds
// differ and a mix-up breaks the equality check.
std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
    }
    return bytes;
}

PhlxDump SampleDump() {
    PhlxDump dump;
    dump.model = "ZIV3000Erev";
    dump.packages.push_back({PhlxPackage::HistoryList, 0, 0, Bytes(128, 1)});
    dump.packages.push_back({PhlxPackage::Records, 0, 3, Bytes(96, 2)});
    dump.packages.push_back({PhlxPackage::Records, 3, 1, Bytes(32, 3)});
    return dump;
}

TEST(PhlxDumpTest, RoundTripsAndHasTheDocumentedLayout) {
    const PhlxDump dump = SampleDump();
    const std::string file = EncodePhlxDump(dump);
    // 16 header + 8 for version and length + 11 for the model + 16 per package header × 3 + 128 +
    // 96 + 32 of data = 339 bytes.
    ASSERT_EQ(file.size(), 16 + 8 + 11 + 3 * 16 + 128 + 96 + 32);
    EXPECT_EQ(file.substr(0, 16), "MOVRA PHLX DUMP\n");
    const auto* p = reinterpret_cast<const std::uint8_t*>(file.data());
    EXPECT_EQ(ReadU32(p + 16), 1u);   // version
    EXPECT_EQ(ReadU32(p + 20), 11u);  // model length
    EXPECT_EQ(file.substr(24, 11), "ZIV3000Erev");
    // Packages start at 35 (16 + 8 + 11). The first package takes 16 + 128 bytes, so the second
    // begins at 179, and its kind field reads 2 for Records.
    const std::size_t second = 35 + 16 + 128;  // the first record package
    EXPECT_EQ(ReadU32(p + second), 2u);
    EXPECT_EQ(ReadU32(p + second + 4), 0u);
    EXPECT_EQ(ReadU32(p + second + 8), 3u);
    EXPECT_EQ(ReadU32(p + second + 12), 96u);

    EXPECT_TRUE(LooksLikePhlxDump(file));
    const std::optional<PhlxDump> back = DecodePhlxDump(file);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, dump);
}

TEST(PhlxDumpTest, DamagedFilesAreRefusedWithAReason) {
    const std::string good = EncodePhlxDump(SampleDump());
    std::string wrongVersion = good;
    // Byte 16 is the version's low byte, since the decoder reports "version 2".
    wrongVersion[16] = 2;
    std::string hugePackage = good;
    // Offset 35 + 12 is the size field of the first package; 70000 exceeds the 65536 limit named
    // in the reason.
    WriteU32(reinterpret_cast<std::uint8_t*>(hugePackage.data()) + 35 + 12, 70000);
    std::string badKind = good;
    WriteU32(reinterpret_cast<std::uint8_t*>(badKind.data()) + 35, 7);
    std::string hugeModel = good;
    // A model length near 4 GiB points far past the end of the file.
    WriteU32(reinterpret_cast<std::uint8_t*>(hugeModel.data()) + 20, 0xFFFFFFF0u);

    const struct {
        const char* what;
        std::string file;
        const char* reason;
    } cases[] = {
        {"not a dump", "DIV3000 memory image", "no \"MOVRA PHLX DUMP\" header"},
        {"header only", good.substr(0, 18), "header cut short"},
        {"other version", wrongVersion, "version 2"},
        {"model past the end", hugeModel, "model name"},
        {"package longer than a logger sends", hugePackage, "size 70000 > 65536"},
        {"unknown kind", badKind, "kind 7"},
        {"package cut short", good.substr(0, good.size() - 1), "cut short"},
        {"package header cut short", good.substr(0, 35 + 10), "header cut short"},
    };
    // Each damaged file must be refused, and the error text must contain that case's reason.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(DecodePhlxDump(c.file, &error).has_value()) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// The package holds two whole records plus 5 stray bytes. DumpRecords keeps only the whole records
// and converts their device times with ConvertDeviceTime. The history package adds no records.
TEST(PhlxDumpTest, RecordsAreTheWholeRecordsOfEachPackageWithTheDownloadsTimes) {
    DecodedRecord first;
    first.time = 0;
    first.lat = 37.5f;
    first.lon = 127.0f;
    DecodedRecord second = first;
    second.time = 770000000;
    std::vector<std::uint8_t> package(2 * DecodedRecord::kSize + 5);  // 5 stray bytes
    first.Write(package.data());
    second.Write(package.data() + DecodedRecord::kSize);

    PhlxDump dump;
    dump.packages.push_back({PhlxPackage::HistoryList, 0, 0, Bytes(64, 9)});
    dump.packages.push_back({PhlxPackage::Records, 0, 2, package});
    const std::vector<DecodedRecord> records = DumpRecords(dump);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].time, ConvertDeviceTime(0));
    EXPECT_EQ(records[1].time, ConvertDeviceTime(770000000));
    EXPECT_EQ(records[1].lat, 37.5f);
    // The one history package yields one history list.
    EXPECT_EQ(DumpHistories(dump).size(), 1u);
}

}  // namespace
}  // namespace movra::cli
