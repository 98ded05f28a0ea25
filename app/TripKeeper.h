#pragma once

// The trip library as the window uses it. Every track the window reads from a
// logger or loads from a file goes into the library with where it came from
// and the current vehicle (the settings' CAR_* values); the panel's usage and
// purpose edits, the addresses that arrive later and merges follow it there.
// The controller tells the keeper what happened to the document by the
// document's own track identities, and the keeper keeps which stored trip
// each of them is.
//
// The library is opened on first use, and only while LIBRARY is not 0. A file
// that is not a library, is damaged, was made by a newer program or cannot be
// opened is named in one message; the window then works on without the
// library (the file is left exactly as it was) until the settings name
// another file. Every import is reported in the trace and in the window's
// status line: how many trips were added and skipped, and why.
//
// Everything here runs on the UI thread, like the controller. An import is
// one transaction of the library (library/TripLibrary.h).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/ExtendedSettings.h"
#include "app/UserInterface.h"
#include "library/TripLibrary.h"
#include "tracks/SettingsRecord.h"
#include "tracks/Track.h"

namespace movra {

inline constexpr const char* kLibraryCaption = "운행기록 보관함";

// The line under the erase question: whether the logger's last read is kept.
inline constexpr const char* kEraseAllStoredFormat =
    "이 기기에서 마지막으로 읽은 트랙 %d개는 모두 운행기록 보관함에 저장되어 있습니다.";
inline constexpr const char* kEraseSomeNotStoredFormat =
    "이 기기에서 마지막으로 읽은 트랙 %d개 중 %d개는 운행기록 보관함에 저장되어 있지 않습니다.\n"
    "삭제하면 그 트랙은 되찾을 수 없습니다.";
inline constexpr const char* kEraseNeverReadText =
    "이 프로그램을 시작한 뒤 이 기기의 로그를 읽지 않았습니다. 기기의 로그는 운행기록 보관함에 "
    "저장되어 있지 않을 수 있습니다.\n먼저 로그를 읽으면 보관함에 저장됩니다.";
inline constexpr const char* kEraseImportFailedText =
    "이 기기에서 마지막으로 읽은 로그를 운행기록 보관함에 저장하지 못했습니다.\n"
    "삭제하면 그 로그는 되찾을 수 없습니다.";
inline constexpr const char* kEraseLibraryOffText =
    "운행기록 보관함을 사용하지 않도록 설정되어 있어(LIBRARY=0) 기기의 로그는 보관함에 저장되어 "
    "있지 않습니다.\n삭제하면 저장하지 않은 로그는 되찾을 수 없습니다.";
inline constexpr const char* kEraseLibraryUnavailableText =
    "운행기록 보관함을 열 수 없어 기기의 로그는 보관함에 저장되어 있지 않습니다.\n"
    "삭제하면 저장하지 않은 로그는 되찾을 수 없습니다.";

// The line under the question whether to delete the loaded data, when
// something of it is neither saved nor in the library.
inline constexpr const char* kClearLosesChangesText =
    "[예]를 선택하면 저장하지 않은 트랙과 변경 내용이 사라집니다.";

class TripKeeper {
public:
    struct Options {
        // How long to wait for `movra` writing the same library.
        int busyTimeoutMs = 10000;
        // Now, in seconds since 1970; the system's clock when empty.
        std::function<std::int64_t()> clock;
    };

    // Messages (the refused file, once) and status lines go to `ui`.
    explicit TripKeeper(UserInterface& ui);
    TripKeeper(UserInterface& ui, Options options);
    ~TripKeeper();
    TripKeeper(const TripKeeper&) = delete;
    TripKeeper& operator=(const TripKeeper&) = delete;

    // The settings as they are now: whether the library is on, its file, the
    // current vehicle. Cheap; the controller calls it before every use. A
    // library of another file is closed.
    void Configure(const ExtendedSettings& settings, const SettingsRecord& record,
                   const std::string& settingsFilePath);

    bool enabled() const { return enabled_; }
    const std::string& file() const { return file_; }
    // The vehicle of the settings (as it would be stored).
    const Vehicle& settingsVehicle() const { return vehicle_; }

    // The library, opened (and made) on first use; null when it is off or its
    // file was refused (said once).
    TripLibrary* Library();
    // The current vehicle as stored, made from the settings the first time
    // it is used (an empty CAR_NUMBER is a vehicle too: the trips of a user
    // who never filled the settings in); nothing without a library.
    std::optional<Vehicle> CurrentVehicle();

    // ---- What happens to the document ----

    // Tracks that just entered the document, with their identities (same
    // length, same order). Answers the import's report, or nothing when the
    // library is off or the import failed (said in the status line).
    std::optional<ImportReport> Import(std::span<const Track> tracks,
                                       std::span<const std::uint64_t> ids,
                                       const TripSource& source);
    // The tracks of a read from a logger: kept for the erase question with
    // whether they went in.
    void NoteLoggerRead(std::span<const Track> tracks, bool imported);

    // The panel's edits of a track (nothing for the field not edited).
    void LabelsEdited(std::uint64_t id, const std::optional<std::string>& usage,
                      const std::optional<std::string>& purpose);
    // A track's addresses are known (filled in where the stored trip has none).
    void AddressesKnown(std::uint64_t id, const Track& track);
    // Tracks `goneIds` became `merged` with identity `mergedId`.
    void Merged(const std::vector<std::uint64_t>& goneIds, std::uint64_t mergedId,
                const Track& merged);
    // A stored trip was opened in the document as track `id`.
    void Adopt(std::uint64_t id, TripId trip, const Track& track);
    // The document was cleared.
    void Forget();

    // The stored trip of a track of the document.
    std::optional<TripId> TripOf(std::uint64_t id) const;

    // ---- What the questions say ----

    // The line the erase question gets.
    std::string EraseNote();

    // The status line of an import: "운행기록 보관함: 2개 추가, 1개 건너뜀 (...)".
    static std::string ImportText(const ImportReport& report);

private:
    void Status(const std::string& text);
    void Failed(const LibraryError& error, const char* what);

    UserInterface& ui_;
    Options options_;
    bool enabled_ = false;
    std::string file_;
    Vehicle vehicle_;
    std::unique_ptr<TripLibrary> library_;
    std::optional<Vehicle> stored_;          // the current vehicle as stored
    std::set<std::string> refused_;          // files said to be refused
    std::map<std::uint64_t, TripId> trips_;  // document track → stored trip
    std::set<std::uint64_t> addressed_;      // tracks whose addresses went in

    struct LoggerRead {
        std::vector<Track> tracks;
        VehicleId vehicle = 0;
        bool imported = false;
    };
    std::optional<LoggerRead> lastRead_;
};

}  // namespace movra
