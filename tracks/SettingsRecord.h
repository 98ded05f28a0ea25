#pragma once

// The settings block: the report's vehicle and driver data and the track cut
// time. It is also the 1548-byte head of every .dat file, so its layout is part
// of that file format: four CP949 texts in fixed NUL-terminated fields, then the
// cut time, then four zero bytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace movra {

struct SettingsRecord {
    static constexpr std::size_t kSize = 1548;
    static constexpr std::size_t kEmployeeNameOffset = 0, kEmployeeNameSize = 128;
    static constexpr std::size_t kEmployeeNumberOffset = 128, kEmployeeNumberSize = 768;
    static constexpr std::size_t kOilBillOffset = 896, kOilBillSize = 384;
    static constexpr std::size_t kCarMileageOffset = 1280, kCarMileageSize = 260;
    static constexpr std::size_t kTrackCutTimeOffset = 1540;

    std::string employeeName;       // "EMPOLYEE_NAME", UTF-8 in memory
    std::string employeeNumber;     // "EMPOLYEE_NUM"
    std::string oilBill;            // "OIL_BILL", KRW per litre as typed
    std::string carMileage;         // "CAR_MILEAGE", km per litre as typed
    std::int32_t trackCutTime = 0;  // seconds

    // The record as it stands in a file. Texts are converted to CP949 and cut to
    // their field (less the terminating NUL) at a character boundary.
    static SettingsRecord Read(const std::uint8_t* bytes);  // kSize bytes
    void Write(std::uint8_t* bytes) const;                  // kSize bytes

    bool operator==(const SettingsRecord&) const = default;
};

static_assert(SettingsRecord::kCarMileageOffset + SettingsRecord::kCarMileageSize ==
              SettingsRecord::kTrackCutTimeOffset);
static_assert(SettingsRecord::kTrackCutTimeOffset + 8 == SettingsRecord::kSize);

}  // namespace movra
