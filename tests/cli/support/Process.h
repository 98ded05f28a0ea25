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

// A program that runs beside the test (`movra emulate`) until the object goes:
// then it gets SIGTERM, and SIGKILL if it has not ended a few seconds later.
// Its output goes to /dev/null.
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& argv, const ProcessOptions& options);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Exit status once it has ended (SIGTERM counts as 0 for a program that
    // handles it and exits normally); -1 when it was killed.
    int Stop();

private:
    int pid_ = -1;
    int status_ = -1;
};

// Waits until `path` exists (a link the emulator makes); false after `timeoutMs`.
bool WaitForPath(const std::string& path, int timeoutMs = 5000);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace movra::testing
