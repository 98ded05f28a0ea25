#pragma once

// What the benchmark programs share: the quick mode that ./test.sh runs.

#include <cstdlib>
#include <cstring>

namespace movra::bench {

// MOVRA_BENCH_QUICK=1: small inputs, only to prove the benchmark runs.
inline bool Quick() {
    const char* quick = std::getenv("MOVRA_BENCH_QUICK");
    return quick != nullptr && std::strcmp(quick, "1") == 0;
}

}  // namespace movra::bench
