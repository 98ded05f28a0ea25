#pragma once

// A thin hold on SQLite's C API for the trip library: a connection and
// prepared statements as objects that let go of themselves. Values only ever
// go in by binding; the SQL texts are the program's own constants.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace movra::sqlite {

class Statement {
public:
    Statement() = default;
    // Prepares `sql`; check ok() (the connection's error says why not).
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return statement_ != nullptr && prepareCode_ == SQLITE_OK; }
    int prepareCode() const { return prepareCode_; }

    // Binding, 1-based. Texts are copied by SQLite; a blob's bytes are not
    // (a trip's points are megabytes) and must stay until the next Step.
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& BindBlob(int index, std::string_view bytes);
    Statement& BindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code. A statement that did not
    // prepare answers its preparation's error.
    int Step();
    // Ready to run again; the bindings stay.
    void Reset();

    // Columns of the current row, 0-based.
    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::string_view Blob(int column) const;  // valid until the next Step or Reset
    bool IsNull(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
    int prepareCode_ = SQLITE_MISUSE;
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // sqlite3_open_v2 with `flags`; false with the reason in `error`.
    bool Open(const std::string& path, int flags, std::string* error);
    void Close();

    sqlite3* get() const { return db_; }
    bool open() const { return db_ != nullptr; }

    // Runs fixed SQL (no values from outside) and answers SQLite's code.
    int Execute(const char* sql);
    // The connection's last error text.
    std::string ErrorText() const;
    // SQLite's extended code of the last error.
    int ErrorCode() const;

private:
    sqlite3* db_ = nullptr;
};

// The connection's error text for a code, or SQLite's text of the code when
// the connection has none.
std::string CodeText(sqlite3* db, int code);

}  // namespace movra::sqlite
