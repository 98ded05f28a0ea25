/*
 * Creates a hidden temporary file beside the target with an exclusive create, streams the bytes
 * into it, then Commit flushes, syncs, closes and renames it over the target. The first failure is
 * recorded in error_ and turns every later Write and Commit into a no-op. The destructor closes a
 * file still open and deletes the temporary unless the rename succeeded.
 */
#include "base/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "base/Trace.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif
#if defined(__linux__)
#include <fcntl.h>
#endif

namespace movra {
namespace fs = std::filesystem;

namespace {

// Six base-36 digits, least significant first, from a per-thread engine mixed with a process-wide
// counter, so that calls made at the same moment still differ; a value of 37 gives "110000".
std::string RandomSuffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 engine(static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}()));
    const unsigned value = engine() ^ (counter.fetch_add(1) * 2654435761u);
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    unsigned v = value;
    for (int i = 0; i < 6; ++i) {
        suffix += digits[v % 36];
        v /= 36;
    }
    return suffix;
}

}  // namespace

SafeFile::SafeFile(std::string target) : target_(std::move(target)) {
    const fs::path path(target_);
    if (path.filename().empty()) {
        Fail("no file name");
        return;
    }
    // Hidden and in the same folder: rename() stays on one file system.
    const fs::path folder = path.parent_path();
    int openError = 0;
    // Exclusive create ("x") fails with EEXIST when the name is taken, which only leads to another
    // random name, at most 100 tries; any other error ends the loop at once. For /a/track.csv a
    // candidate looks like /a/.track.csv.k3f9z2.tmp.
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
        fs::path candidate =
            folder / ("." + path.filename().string() + "." + RandomSuffix() + ".tmp");
        errno = 0;
        file_ = std::fopen(candidate.string().c_str(), "wbx");
        openError = errno;
        if (file_) {
            temporary_ = candidate.string();
        } else if (openError != EEXIST) {
            break;
        }
    }
    if (!file_) {
        Fail("cannot create a temporary file", openError);
        return;
    }
    // A file that existed keeps its permissions; a new one gets the usual ones.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!ec && fs::is_regular_file(status)) {
        fs::permissions(temporary_, status.permissions(), ec);
    }
}

SafeFile::~SafeFile() {
    if (file_) {
        std::fclose(file_);
    }
    if (!committed_ && !temporary_.empty()) {
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
}

void SafeFile::Fail(std::string_view what, int systemError) {
    // Only the first failure is kept, so error() names the cause rather than a later consequence
    // of it.
    if (!error_.empty()) {
        return;
    }
    error_ = target_ + ": " + std::string(what);
    if (systemError != 0) {
        error_ += ": ";
        error_ += std::strerror(systemError);
    }
    tracef("write failed: %s\r\n", error_.c_str());
}

void SafeFile::Write(std::string_view bytes) {
    if (!ok() || !file_ || bytes.empty()) {
        return;
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        Fail("write error", errno);
        return;
    }
    written_ += bytes.size();
#if defined(__linux__)
    // A large file (a path CSV of a million points is 90 MB) is sent on its
    // way to the disk while the rest is still being written, so that the sync
    // before the rename waits only for the last part.
    if (written_ - writebackFrom_ >= kWritebackStep) {
        // Every 8 MiB the stdio buffer is flushed and writeback starts for the range since
        // writebackFrom_. Its result is not checked, because the fsync in Commit waits for all the
        // data anyway. For example, writing 20 MiB in 1 MiB pieces starts the ranges 0-8 and 8-16
        // MiB.
        if (std::fflush(file_) != 0) {
            Fail("write error", errno);
            return;
        }
        (void)::sync_file_range(fileno(file_), static_cast<off_t>(writebackFrom_),
                                static_cast<off_t>(written_ - writebackFrom_),
                                SYNC_FILE_RANGE_WRITE);
        writebackFrom_ = written_;
    }
#endif
}

bool SafeFile::Commit() {
    if (!ok() || !file_) {
        return false;
    }
    errno = 0;
    bool flushed = std::fflush(file_) == 0;
#if defined(__unix__) || defined(__APPLE__)
    // The rename must not reach the disk before the data does.
    flushed = flushed && ::fsync(fileno(file_)) == 0;
#endif
    // file_ is cleared whatever fclose returns, so the destructor never closes it twice; errno is
    // read before the rename can change it.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    const int writeError = errno;
    if (!flushed || !closed) {
        Fail("write error", writeError);
        return false;
    }
    std::error_code ec;
    // If the rename fails, the temporary stays until the destructor removes it, since committed_
    // remains false.
    fs::rename(temporary_, target_, ec);
    if (ec) {
        Fail("cannot replace the file: " + ec.message());
        return false;
    }
    committed_ = true;
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    SafeFile file(path);
    file.Write(bytes);
    const bool done = file.Commit();
    // A constructor failure also lands here, because Commit then returns false and error() already
    // holds its reason.
    if (!done && error) {
        *error = file.error();
    }
    return done;
}

}  // namespace movra
