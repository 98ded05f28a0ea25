#include "tracks/DriveScan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/Trace.h"

namespace movra {
namespace fs = std::filesystem;

std::size_t ScanDriveTrackFolder(const std::string& driveRoot,
                                 std::vector<LogFileEntry>& driveFiles) {
    const std::string folder = driveRoot + "/track";
    std::vector<LogFileEntry> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The Windows program took only files with the archive attribute, which
        // leaves out folders; on other systems "a regular file" says the same.
        std::error_code statusError;
        if (name == "." || name == ".." || name == "Thumbs.db" ||
            !it->is_regular_file(statusError)) {
            continue;
        }
        LogFileEntry entry;
        entry.path = folder + "/" + name;
        std::error_code sizeError;
        const std::uintmax_t size = it->file_size(sizeError);
        entry.size = sizeError ? 0 : static_cast<std::uint32_t>(size);
        found.push_back(std::move(entry));
    }
    // Directory order differs between file systems; name order is the same everywhere.
    std::sort(found.begin(), found.end(),
              [](const LogFileEntry& a, const LogFileEntry& b) { return a.path < b.path; });
    for (LogFileEntry& entry : found) {
        trace(entry.path + "\r\n");
        driveFiles.push_back(std::move(entry));
    }
    return driveFiles.size();
}

}  // namespace movra
