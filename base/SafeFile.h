#pragma once

// Every file the program writes goes through here: the bytes go to a temporary
// file beside the target, and only a complete, flushed file is renamed over it.
// A full disk, a pulled stick or a crash half-way therefore never destroys the
// file the user saved before.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace movra {

class SafeFile {
public:
    // Creates the temporary file in the target's folder. Check ok() (or just
    // write on and look at Commit(): every call after a failure does nothing).
    explicit SafeFile(std::string target);
    ~SafeFile();  // removes the temporary file unless Commit() succeeded
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    bool ok() const { return error_.empty(); }
    void Write(std::string_view bytes);

    // Flushes, syncs, closes and renames over the target. False when anything
    // failed on the way (the target is then untouched).
    bool Commit();

    // What went wrong, with the system's reason; empty while all is well.
    const std::string& error() const { return error_; }
    const std::string& target() const { return target_; }

private:
    void Fail(std::string_view what, int systemError = 0);

    std::string target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    std::string error_;
    bool committed_ = false;
    // Bytes written, and where the writeback not yet started begins.
    static constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;
    std::uint64_t written_ = 0;
    std::uint64_t writebackFrom_ = 0;
};

// The whole content at once, through a SafeFile. On failure `error` (when
// given) receives the reason.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

}  // namespace movra
