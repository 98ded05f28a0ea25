#include "cli/Movra.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // movra runs one command and ends. Its large buffers (a memory image, the
    // decoded fixes, the track points) come and go one after the other: kept
    // in the heap when freed, the next one reuses pages already touched
    // instead of mapping fresh ones, whose first touch costs microseconds a
    // page on some machines. Memory goes back to the system when movra ends.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    return movra::cli::RunMovra(argc, argv);
}
