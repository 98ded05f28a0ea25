#pragma once

// The library file's layout and how an older file is brought forward. The
// version is SQLite's `PRAGMA user_version`; `PRAGMA application_id` marks the
// file as a MovraViewer trip library, so another program's database is never
// taken for one (or written into).
//
// Each step takes a file of the version before it to its own version, inside
// the caller's transaction; a file is brought forward step by step, and the
// tests run every step on a file of the version before with data in it. An
// older program refuses a file of a newer version and leaves it alone.

#include <cstdint>
#include <string>

#include "library/Sqlite.h"

namespace movra {

// "MVRV"
inline constexpr std::int32_t kLibraryApplicationId = 0x4D565256;

struct SchemaStep {
    int version;      // the version the step makes
    const char* sql;  // statements, run in order
};

// Every step from an empty file on, in order; the last one's version is the
// program's.
const SchemaStep* SchemaSteps(std::size_t* count);
int CurrentSchemaVersion();

// Runs the steps after `fromVersion` up to `toVersion` and sets user_version
// (and the application id). The caller holds the write transaction. Answers
// SQLite's code; on an error the caller rolls back.
int ApplySchemaSteps(sqlite::Connection& db, int fromVersion, int toVersion);

}  // namespace movra
