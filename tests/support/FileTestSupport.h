#pragma once

// Small helpers for the file format tests: whole-file reads and writes, and
// the scratch folder and time zone of tests/support.

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/ScratchDir.h"
#include "tests/support/TimeZone.h"

namespace movra::testing_support {

using movra::testing::ScopedTimeZone;
using movra::testing::ScratchDir;

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace movra::testing_support
