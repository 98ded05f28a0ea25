// Runs one command and reports its wall time and peak memory, so that the
// conversion benchmarks compare whole processes the same way for `movra` and
// for gpsbabel:
//
//   measure_child COMMAND [ARGUMENT...]
//
// prints "seconds=S peak_kib=K status=C" on stderr after the command ended
// (its own output goes where the caller sent it). The peak is the child's
// ru_maxrss from wait4, the largest resident set it ever had. The exit status
// is the command's.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: measure_child COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 2;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::fprintf(stderr, "seconds=%.3f peak_kib=%ld status=%d\n", seconds, usage.ru_maxrss, code);
    return code;
}
