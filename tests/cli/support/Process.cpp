/*
 * Starts child programs for the command-line tests: either one run to its end with its stdout and
 * stderr captured, or one left running beside the test until it is stopped. Both paths build the
 * child's environment the same way, fork, point the child's standard descriptors at pipes or
 * /dev/null, close every other descriptor from 3 up, change to the working directory and execve
 * the first argument, which execve takes as a path with no search. RunProcess polls both pipes
 * until they close or a deadline passes, then reaps the child. BackgroundProcess keeps the child's
 * pid until Stop, which its destructor also calls, reaps it.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace movra::testing {

namespace {

// Keeps each inherited NAME=VALUE entry whose name is neither in options.set nor in options.unset,
// then appends the set pairs in the map's sorted order, so a set name appears once, with its new
// value. An entry without '=' takes its whole text as its name. Example: with TZ=UTC inherited and
// set {TZ: Asia/Seoul}, the inherited TZ is dropped and TZ=Asia/Seoul is added at the end.
std::vector<std::string> Environment(const ProcessOptions& options) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = options.set.count(name) > 0;
        for (const std::string& unset : options.unset) {
            drop = drop || unset == name;
        }
        if (!drop) {
            environment.push_back(entry);
        }
    }
    for (const auto& [name, value] : options.set) {
        environment.push_back(name + "=" + value);
    }
    return environment;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    std::vector<std::string> environment = Environment(options);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // execve wants mutable char pointers, so argv is copied and both pointer arrays point into
    // local strings that live until execve.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args) {
        argp.push_back(arg.data());
    }
    argp.push_back(nullptr);

    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the parent's pipe ends out of any exec'd program; the dup2 copies onto 0, 1
    // and 2 do not carry the flag, so the child keeps those.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // A group of its own lets the timeout's kill(-pid) reach the child and anything it
        // started.
        setpgid(0, 0);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The test's own descriptors (a pseudo-terminal master above all) must
        // not live on in the child: a logger "unplugged" by closing its master
        // would otherwise stay plugged in.
        closefrom(3);
        // A failed chdir or execve both end the child with 127, which the caller sees as exitCode
        // 127; _exit skips the atexit handlers and stdio buffers copied from the parent.
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) {
            _exit(127);
        }
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    // Unless the parent drops its copies of the write ends, its reads would never see end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The input is small (an answer to a question); a full pipe is not a concern.
    if (!options.input.empty()) {
        const ssize_t written = write(in[1], options.input.data(), options.input.size());
        (void)written;
    }
    // Closed even when there is no input, so a child that reads stdin sees end of file at once.
    close(in[1]);

    ProcessResult result;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Counts the pipes not yet at end of file; the loop ends when both have closed.
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // On timeout the group is killed and the loop left; the pipes are closed below and waitpid
        // reaps the killed child, whose exitCode is then -1.
        if (left <= 0) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            break;
        }
        // A failed poll, such as one cut short by a signal, is retried; the deadline still bounds
        // the loop.
        if (poll(fds, 2, static_cast<int>(left)) < 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR also trigger a read, whose 0 or -1 marks that stream done; an fd
            // set to -1 is ignored by poll.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            close(fd.fd);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1 rather than a code.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const ProcessOptions& options) {
    std::vector<std::string> environment = Environment(options);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args) {
        argp.push_back(arg.data());
    }
    argp.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // Output goes nowhere and no own process group is made, so Stop signals only this pid.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        closefrom(3);
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) {
            _exit(127);
        }
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
}

BackgroundProcess::~BackgroundProcess() {
    Stop();
}

// After the first call pid_ is -1, so later calls, the destructor's among them, return the stored
// status. SIGTERM is followed by up to 300 checks 10 ms apart, about 3 seconds, before SIGKILL and
// a blocking wait.
int BackgroundProcess::Stop() {
    if (pid_ < 0) {
        return status_;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return status_;
        }
        usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = -1;
    return status_;
}

bool WaitForPath(const std::string& path, int timeoutMs) {
    // Counts sleeps, not elapsed time, so the real wait can run past timeoutMs; a timeoutMs of 0
    // or less returns false without checking. exists follows links, so a link whose target is
    // missing counts as absent.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (std::filesystem::exists(path)) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

// A file that cannot be opened gives an empty string, as an empty file does.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Creates or truncates the file; a failure to open or write is not reported.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace movra::testing
