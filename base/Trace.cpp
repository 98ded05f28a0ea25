/*
 * Writes trace text to stderr only while a process-wide flag is on. The flag is read from
 * MOVRA_TRACE on first use, and only the exact value "1" turns it on; SetTraceEnabled can change
 * it later. trace holds one mutex around each write and flush. tracef formats into a buffer of
 * exactly the needed size and passes the text to trace.
 */
#include "base/Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace movra {
namespace {

bool EnabledFromEnvironment() {
    const char* value = std::getenv("MOVRA_TRACE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::atomic<bool>& Enabled() {
    static std::atomic<bool> enabled{EnabledFromEnvironment()};
    return enabled;
}

std::mutex& WriteMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

bool TraceEnabled() {
    return Enabled().load(std::memory_order_relaxed);
}

void SetTraceEnabled(bool enabled) {
    Enabled().store(enabled, std::memory_order_relaxed);
}

void trace(std::string_view text) {
    if (!TraceEnabled()) {
        return;
    }
    // Workers trace too (decoder, loaders, geocoding): one write per call keeps lines whole.
    std::lock_guard<std::mutex> lock(WriteMutex());
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void tracef(const char* format, ...) {
    if (!TraceEnabled()) {
        return;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measuring on a copy leaves args unused for the real formatting. A negative (error) or zero
    // length writes nothing.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        trace(std::string_view(buffer.data(), static_cast<size_t>(length)));
    }
    va_end(args);
}

}  // namespace movra
