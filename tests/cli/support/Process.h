#pragma once

// Runs a program to its end with its stdout and stderr captured, for the tests
// that drive the real `movra`.

#include <map>
#include <string>
#include <vector>

namespace movra::testing {

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally (killed, timed out)
    std::string out;
    std::string err;
    bool timedOut = false;
};

struct ProcessOptions {
    // Variables set on top of this process's environment, and variables removed.
    std::map<std::string, std::string> set;
    std::vector<std::string> unset;
    std::string input;  // written to its stdin, which is then closed
    int timeoutMs = 60000;
    std::string workDir;
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options);

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace movra::testing
