/*
 * Converts the settings block between its fixed byte layout and a SettingsRecord, using the
 * offsets and sizes declared in the header. Read decodes each text field up to its first NUL, or
 * the whole field when there is none, from CP949 to UTF-8. Write zeroes each field before copying
 * the CP949 text in.
 */
#include "tracks/SettingsRecord.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/ByteOrder.h"
#include "base/Cp949.h"

namespace movra {
namespace {

std::string ReadText(const std::uint8_t* field, std::size_t size) {
    const auto* begin = reinterpret_cast<const char*>(field);
    const void* nul = std::memchr(begin, 0, size);
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : size;
    return Cp949ToUtf8(std::string_view(begin, length));
}

void WriteText(std::uint8_t* field, std::size_t size, const std::string& utf8) {
    std::fill_n(field, size, 0);
    // Cutting to size - 1 leaves at least one NUL at the field's end, so Read stops inside the
    // field. For example, the 128-byte name field holds at most 127 bytes of text.
    const std::string bytes = CutCp949(Utf8ToCp949(utf8), size - 1);
    std::copy(bytes.begin(), bytes.end(), field);
}

}  // namespace

SettingsRecord SettingsRecord::Read(const std::uint8_t* b) {
    SettingsRecord r;
    r.employeeName = ReadText(b + kEmployeeNameOffset, kEmployeeNameSize);
    r.employeeNumber = ReadText(b + kEmployeeNumberOffset, kEmployeeNumberSize);
    r.oilBill = ReadText(b + kOilBillOffset, kOilBillSize);
    r.carMileage = ReadText(b + kCarMileageOffset, kCarMileageSize);
    r.trackCutTime = ReadI32(b + kTrackCutTimeOffset);
    return r;
}

void SettingsRecord::Write(std::uint8_t* b) const {
    WriteText(b + kEmployeeNameOffset, kEmployeeNameSize, employeeName);
    WriteText(b + kEmployeeNumberOffset, kEmployeeNumberSize, employeeNumber);
    WriteText(b + kOilBillOffset, kOilBillSize, oilBill);
    WriteText(b + kCarMileageOffset, kCarMileageSize, carMileage);
    WriteI32(b + kTrackCutTimeOffset, trackCutTime);
    // With these four bytes, Write covers the whole kSize block.
    WriteU32(b + kTrackCutTimeOffset + 4, 0);
}

}  // namespace movra
