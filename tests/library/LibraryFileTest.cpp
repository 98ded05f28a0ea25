// The library file: made on first use, refused and left exactly as it is when
// it is not a library, is damaged or is newer than the program; a full disk
// stores nothing; the check names what is wrong; a backup is a library of
// its own.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "library/Schema.h"

namespace movra {
namespace {

namespace fs = std::filesystem;
using testing::At;
using testing::Trip;

// Reads the whole file as raw bytes, so comparing a snapshot taken before an open with one taken
// after catches any change in content or length.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, so the file holds exactly these bytes afterwards; an empty string leaves a
// zero-length file.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs fixed SQL on a file the way another program would.
void Sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // ASSERT_EQ in a void helper returns from this helper only; the calling test carries on with
    // the failure recorded.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // On failure, the SQLite error text is printed with the expectation and then freed.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Inherits the scratch folder, the fixed clock and the lazily opened Library() that Close() drops.
class LibraryFileTest : public testing::LibraryFixture {
protected:
    // A library with a few trips, closed (its log folded into the file).
    void MakeLibrary(int trips = 40) {
        const VehicleId car = Car();
        std::vector<Track> tracks;
        for (int i = 0; i < trips; ++i) {
            // Trips of 30 minutes starting an hour apart never overlap, and 5-second steps give
            // 361 fixes each, so 40 trips make a file big enough for the page-overwrite case.
            tracks.push_back(Trip(At(2024, 3, 1) + i * 3600, 1800, 10.0, "", "", 5));
        }
        Import(car, tracks);
        Close();
    }
};

// Open must create every missing folder on the path, and the new file carries the current schema
// version.
TEST_F(LibraryFileTest, MadeOnFirstUseWithItsFolder) {
    const std::string path = dir_ / "deep/er/library.sqlite";
    auto library = TripLibrary::Open(path, Options());
    ASSERT_TRUE(library.ok()) << library.error().english;
    EXPECT_EQ(library.value()->schemaVersion(), CurrentSchemaVersion());
    EXPECT_TRUE(fs::exists(path));
    // An empty file holds nothing to lose: it becomes a library too.
    Write(dir_ / "empty.sqlite", "");
    EXPECT_TRUE(TripLibrary::Open(dir_ / "empty.sqlite", Options()).ok());
}

TEST_F(LibraryFileTest, WhatIsNoLibraryIsLeftExactlyAsItIs) {
    MakeLibrary();
    const std::string newer = dir_ / "newer.sqlite";
    // A real library copied and given a user_version of 99 must be refused as newer, not as
    // damaged.
    fs::copy_file(Path(), newer);
    Sql(newer, "PRAGMA user_version = 99");
    const std::string other = dir_ / "other.sqlite";
    // sqlite3_open creates this file, so it is a valid SQLite database that simply lacks the
    // library's tables.
    Sql(other, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES ('mine')");
    const std::string text = dir_ / "notes.txt";
    Write(text, "this is a text, not a library\n");
    // A fixed arithmetic pattern, so the bytes are the same on every run.
    std::string noise(8192, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 7919u) >> 3);
    }
    const std::string random = dir_ / "noise.sqlite";
    Write(random, noise);
    const std::string cut = dir_ / "cut.sqlite";
    // The first half of a real library is a valid header with pages missing, which must count as
    // damage.
    Write(cut, Bytes(Path()).substr(0, fs::file_size(Path()) / 2));
    const std::string trampled = dir_ / "trampled.sqlite";
    std::string bytes = Bytes(Path());
    // Taken as the library's page size, as the full-disk test also divides by it.
    constexpr std::size_t kPage = 16384;
    // More than six pages guarantees that two whole pages starting at the rounded middle lie
    // inside the file.
    ASSERT_GT(bytes.size(), 6 * kPage);
    // Two pages in the middle of the file, overwritten.
    const std::size_t middle = bytes.size() / 2 / kPage * kPage;
    std::fill(bytes.begin() + static_cast<long>(middle),
              bytes.begin() + static_cast<long>(middle + 2 * kPage), '\x55');
    Write(trampled, bytes);

    struct Case {
        const char* what;
        std::string path;
        LibraryErrorKind kind;
    };
    const Case cases[] = {
        {"a newer library", newer, LibraryErrorKind::NewerVersion},
        {"another program's database", other, LibraryErrorKind::NotALibrary},
        {"a text file", text, LibraryErrorKind::NotALibrary},
        {"noise", random, LibraryErrorKind::NotALibrary},
        {"a library cut in half", cut, LibraryErrorKind::Damaged},
        {"a library with pages overwritten", trampled, LibraryErrorKind::Damaged},
    };
    // The failed result lives only in the inner block, so it is gone before the bytes are read
    // again and compared.
    for (const Case& c : cases) {
        const std::string before = Bytes(c.path);
        {
            auto library = TripLibrary::Open(c.path, Options());
            ASSERT_FALSE(library.ok()) << c.what;
            EXPECT_EQ(library.error().kind, c.kind) << c.what << ": " << library.error().english;
            // Both the message and its English text must name the refused file.
            EXPECT_NE(library.error().message.find(c.path), std::string::npos) << c.what;
            EXPECT_NE(library.error().english.find(c.path), std::string::npos) << c.what;
        }
        EXPECT_EQ(Bytes(c.path), before) << c.what;
        // A refused open must not leave a non-empty SQLite write-ahead log beside the file.
        EXPECT_FALSE(fs::exists(c.path + "-wal") && fs::file_size(c.path + "-wal") > 0) << c.what;
    }
    // A folder given as the path is a failure to open, not a file that is no library.
    auto folder = TripLibrary::Open(dir_.path().string(), Options());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().kind, LibraryErrorKind::CannotOpen);
}

TEST_F(LibraryFileTest, AFullDiskStoresNothingOfTheImport) {
    MakeLibrary(2);
    TripLibrary::Options options = Options();
    // Caps the file at its present pages plus ten: a file of 5 pages of 16384 bytes may grow to
    // 15, far too few for 60 trips of 3601 fixes each.
    options.maxPageCount = static_cast<std::int64_t>(fs::file_size(Path()) / 16384) + 10;
    auto library = TripLibrary::Open(Path(), options);
    ASSERT_TRUE(library.ok()) << library.error().english;
    // The vehicle MakeLibrary stored through Car() with its default number.
    const VehicleId car = library.value()->FindVehicle("12가3456")->value().id;
    std::vector<Track> year;
    for (int i = 0; i < 60; ++i) {
        // One-hour trips two hours apart from June, overlapping neither each other nor the March
        // trips.
        year.push_back(Trip(At(2024, 6, 1) + i * 7200, 3600, 30.0, "", "", 1));
    }
    const auto report = library.value()->Import(car, year, TripSource{});
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().kind, LibraryErrorKind::Full);
    // Still only MakeLibrary's two trips: the failed import left none of its 60 behind.
    EXPECT_EQ(library.value()->ListTrips({car})->trips.size(), 2u);
    EXPECT_TRUE(library.value()->Check().ok());
    // A smaller import still fits.
    EXPECT_EQ(library.value()->Import(car, std::span(year).first(1), TripSource{})->added, 1);
}

TEST_F(LibraryFileTest, TheCheckNamesTheProblem) {
    struct Case {
        const char* what;
        const char* sql;
        const char* named;
    };
    // Each SQL statement damages a clean library in one way, and `named` is text that Check's
    // English message must contain.
    const Case cases[] = {
        {"points that do not match their count",
         "UPDATE trip_points SET points = x'0102' WHERE trip_id = 2", "trip 2"},
        {"points missing", "DELETE FROM trip_points WHERE trip_id = 3", "trip 3"},
        {"two trips that overlap", "UPDATE trip SET end_time = end_time + 7200 WHERE id = 1",
         "trips 1 and 2 overlap"},
        {"a trip of a vehicle that is gone", "PRAGMA foreign_keys = OFF; DELETE FROM vehicle",
         "refers to a missing row of vehicle"},
        {"a reading that is no date", "INSERT INTO odometer_reading VALUES (1, '2024-02-30', 5, 0)",
         "2024-02-30"},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh four-trip library that first checks clean, so the failure
        // comes only from that case's SQL.
        Close();
        fs::remove(Path());
        MakeLibrary(4);
        EXPECT_TRUE(Library().Check().ok()) << c.what;
        // The library is closed while the outside program writes, and Library() reopens it for the
        // check.
        Close();
        Sql(Path(), c.sql);
        const auto checked = Library().Check();
        ASSERT_FALSE(checked.ok()) << c.what;
        EXPECT_EQ(checked.error().kind, LibraryErrorKind::Damaged) << c.what;
        EXPECT_NE(checked.error().english.find(c.named), std::string::npos)
            << c.what << ": " << checked.error().english;
        EXPECT_NE(checked.error().message.find(Path()), std::string::npos);
    }
}

TEST_F(LibraryFileTest, ABackupIsALibraryOfItsOwn) {
    MakeLibrary(5);
    const std::string backup = dir_ / "backup.sqlite";
    // The target already holds a file that is no library; Backup must replace it.
    Write(backup, "an older backup");
    ASSERT_TRUE(Library().Backup(backup).ok());
    auto copy = TripLibrary::Open(backup, Options());
    ASSERT_TRUE(copy.ok()) << copy.error().english;
    const VehicleId car = copy.value()->FindVehicle("12가3456")->value().id;
    EXPECT_EQ(copy.value()->ListTrips({car})->trips.size(), 5u);
    EXPECT_TRUE(copy.value()->Check().ok());
    // Closes the copy before the failing backups below.
    copy.value().reset();

    // Unlike Open, Backup does not make a missing folder.
    const auto nowhere = Library().Backup(dir_ / "missing/backup.sqlite");
    EXPECT_FALSE(nowhere.ok());
    EXPECT_FALSE(Library().Backup(Path()).ok());  // not over itself
    // Nothing half-made is left beside.
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace movra
