/*
 * Wraps a SQLite connection and its prepared statements in move-only objects that finalise or
 * close themselves. A Statement that did not prepare stays inert: it ignores binds and answers its
 * preparation error from Step, so a caller can chain Bind calls and check a single code.
 * Connection turns on extended result codes, so callers get the extended bits and mask with 0xFF
 * where only the primary code matters.
 */
#include "library/Sqlite.h"

#include <limits>
#include <utility>

namespace movra::sqlite {

Statement::Statement(sqlite3* db, std::string_view sql) {
    // sqlite3_prepare_v2 takes the length as an int, so a longer text is answered as SQLITE_TOOBIG
    // without preparing.
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        prepareCode_ = SQLITE_TOOBIG;
        return;
    }
    prepareCode_ =
        sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (prepareCode_ != SQLITE_OK) {
        // This clears whatever pointer the failed call left, so ok(), the Bind methods and Step
        // all see no statement.
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

// The moved-from object keeps no statement and SQLITE_MISUSE, so its Step reports misuse instead
// of running anything.
Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      prepareCode_(std::exchange(other.prepareCode_, SQLITE_MISUSE)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        prepareCode_ = std::exchange(other.prepareCode_, SQLITE_MISUSE);
    }
    return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
    if (statement_ != nullptr) {
        sqlite3_bind_int64(statement_, index, value);
    }
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    if (statement_ != nullptr) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's view may go away
        // right after the call.
        sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    }
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    if (statement_ != nullptr) {
        // An empty blob is a blob, not NULL: bind zero bytes explicitly.
        if (bytes.empty()) {
            sqlite3_bind_zeroblob(statement_, index, 0);
        } else {
            sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_STATIC);
        }
    }
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (statement_ != nullptr) {
        sqlite3_bind_null(statement_, index);
    }
    return *this;
}

int Statement::Step() {
    if (statement_ == nullptr) {
        // A text of only whitespace or comments prepares with SQLITE_OK but gives no statement;
        // stepping such a Statement answers SQLITE_MISUSE.
        return prepareCode_ == SQLITE_OK ? SQLITE_MISUSE : prepareCode_;
    }
    return sqlite3_step(statement_);
}

void Statement::Reset() {
    if (statement_ != nullptr) {
        sqlite3_reset(statement_);
    }
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::Text(int column) const {
    // The text is fetched before its byte count, so the count is that of the UTF-8 text just
    // produced. NULL and empty values both give an empty string.
    const unsigned char* text = sqlite3_column_text(statement_, column);
    const int bytes = sqlite3_column_bytes(statement_, column);
    if (text == nullptr || bytes <= 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

std::string_view Statement::Blob(int column) const {
    const void* blob = sqlite3_column_blob(statement_, column);
    const int bytes = sqlite3_column_bytes(statement_, column);
    if (blob == nullptr || bytes <= 0) {
        return {};
    }
    return std::string_view(static_cast<const char*>(blob), static_cast<std::size_t>(bytes));
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Connection::~Connection() {
    Close();
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        Close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

bool Connection::Open(const std::string& path, int flags, std::string* error) {
    Close();
    // sqlite3_open_v2 can hand back a handle even when it fails, so the message is taken from the
    // handle before Close releases it.
    const int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (code != SQLITE_OK) {
        if (error != nullptr) {
            *error = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        }
        Close();
        return false;
    }
    // From here on, codes are extended ones such as SQLITE_BUSY_SNAPSHOT, so TripLibrary masks
    // them with 0xFF before it compares them with primary codes.
    sqlite3_extended_result_codes(db_, 1);
    return true;
}

void Connection::Close() {
    if (db_ != nullptr) {
        // Statements are finalised by their owners first; close_v2 waits for
        // any that are not rather than failing.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

int Connection::Execute(const char* sql) {
    // sqlite3_exec runs every statement in the text in turn and stops at the first failure; the
    // multi-statement schema steps depend on this.
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

std::string Connection::ErrorText() const {
    return db_ != nullptr ? sqlite3_errmsg(db_) : "no connection";
}

int Connection::ErrorCode() const {
    return db_ != nullptr ? sqlite3_extended_errcode(db_) : SQLITE_MISUSE;
}

std::string CodeText(sqlite3* db, int code) {
    // The connection's message only describes its own last error, so for any other code SQLite's
    // generic text for that code is used.
    if (db != nullptr && sqlite3_extended_errcode(db) == code) {
        return sqlite3_errmsg(db);
    }
    return sqlite3_errstr(code);
}

}  // namespace movra::sqlite
