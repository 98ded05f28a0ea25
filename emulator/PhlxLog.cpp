/*
 * Builds the byte images a $PHLX logger sends, 32-byte fix records and 64-byte per-trip histories,
 * appending each field in little-endian order through LeWriter and converting every time with
 * DeviceSeconds. A history refers to records by the index of its trip's first fix and its fix
 * count, so those indices match the records only when both come from the same fixes in the same
 * order.
 */
#include "emulator/PhlxLog.h"

#include "emulator/Wire.h"

namespace movra::emulator {

std::uint32_t DeviceSeconds(std::int64_t utc) {
    // Times before the device epoch become 0, and times past the 32-bit range become 0xFFFFFFFF;
    // for example, kDeviceEpochUtc + 60 gives 60.
    const std::int64_t t = utc - kDeviceEpochUtc;
    if (t < 0) {
        return 0;
    }
    if (t > 0xFFFFFFFFll) {
        return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(t);
}

std::vector<std::uint8_t> BuildPhlxRecords(std::span<const Fix> fixes) {
    std::vector<std::uint8_t> out;
    // The reserve is exact because the fields add up to 4+4+4+2+2+8+4+2+1+1 = 32 bytes per fix.
    out.reserve(fixes.size() * kPhlxRecordBytes);
    LeWriter w(out);
    for (const Fix& f : fixes) {
        w.U32(DeviceSeconds(f.utc));
        w.F32(static_cast<float>(f.lat));
        w.F32(static_cast<float>(f.lon));
        w.I16(HeightMetres(f));
        w.U16(SpeedTenths(f));
        w.Fill(8, 0);
        w.U32(0);  // the value the host carries along untouched
        w.Fill(2, 0);
        w.U8(f.button ? 1 : 0);
        w.U8(0);
    }
    return out;
}

std::vector<std::uint8_t> BuildPhlxHistories(const FixList& fixes, const std::vector<Trip>& trips) {
    std::vector<std::uint8_t> out;
    out.reserve(trips.size() * kPhlxHistoryBytes);
    LeWriter w(out);
    for (const Trip& trip : trips) {
        const Fix& first = fixes.at(trip.first);
        // trip.last is one past the trip's final fix; at() throws std::out_of_range for an index
        // outside the list.
        const Fix& last = fixes.at(trip.last - 1);
        // The fields add up to 16+4+4+4+4+4+28 = 64 bytes per history.
        w.Fill(16, 0);
        w.U32(DeviceSeconds(first.utc));
        w.U32(DeviceSeconds(last.utc));  // end time; the host does not read it
        w.Fill(4, 0);
        w.I32(static_cast<std::int32_t>(trip.first));
        // Record count: a trip with first 10 and last 25 holds 15 records.
        w.I32(static_cast<std::int32_t>(trip.last - trip.first));
        w.Fill(28, 0);
    }
    return out;
}

}  // namespace movra::emulator
