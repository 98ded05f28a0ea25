#pragma once

// The running trace of the program: every sentence sent and received, counts,
// checksums and decoded values. It is silent unless MOVRA_TRACE=1 is set in the
// environment (or a tool switches it on, e.g. `movra --trace`). It goes to stderr
// and never carries a secret: callers mask keys before they trace.

#include <string_view>

namespace movra {

bool TraceEnabled();
void SetTraceEnabled(bool enabled);

// Writes the text as it is (callers add their own line ends, as the device
// trace always has).
void trace(std::string_view text);

// printf-style; formats nothing when the trace is off.
void tracef(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace movra
