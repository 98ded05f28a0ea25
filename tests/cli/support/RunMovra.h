#pragma once

// The real `movra`, run the way every end-to-end test wants it: no real port
// is ever asked, no removable drive looked at, the settings, the profile and
// the trip library are the test's own, times read in Korean time, and nothing
// traced.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "Process.h"
#include "tests/support/ScratchDir.h"

namespace movra::testing {

// Runs `movra args...` in `dir`, with `options` on top of the isolation above.
inline ProcessResult RunMovra(const ScratchDir& dir, std::vector<std::string> args,
                              ProcessOptions options = {}) {
    args.insert(args.begin(), MOVRA_BINARY);
    options.set.emplace("TZ", "Asia/Seoul");
    options.set.emplace("MOVRA_CONFIG_DIR", dir / "config");
    options.set.emplace("XDG_CONFIG_HOME", dir / "xdg");
    options.set.emplace("MOVRA_SYSTEM_PORTS", "0");
    options.set.emplace("MOVRA_EXTRA_PORTS", "");
    options.set.emplace("MOVRA_DRIVE_ROOTS", "");
    // The trip library, when a test uses one, is in the scratch folder too.
    options.set.emplace("XDG_DATA_HOME", dir / "xdg-data");
    for (const char* name : {"MOVRA_LIBRARY", "MOVRA_LIBRARY_BUSY_MS"}) {
        if (options.set.count(name) == 0) {
            options.unset.push_back(name);
        }
    }
    options.unset.push_back("MOVRA_TRACE");
    options.workDir = dir.path().string();
    ProcessResult result = RunProcess(args, options);
    EXPECT_FALSE(result.timedOut) << result.err;
    return result;
}

// One JSON document per line, as `movra --json` writes them.
inline std::vector<nlohmann::json> JsonLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        lines.push_back(nlohmann::json::parse(out.substr(start, end - start)));
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

}  // namespace movra::testing
