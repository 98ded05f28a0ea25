#pragma once

// What the trip library answers: a value, or what went wrong. Nothing is
// thrown across the library's interface; a caller must look at the answer.

#include <optional>
#include <string>
#include <utility>

namespace movra {

enum class LibraryErrorKind {
    None,
    CannotOpen,    // the file or its folder cannot be opened or made
    NotALibrary,   // no SQLite file, or another program's database
    NewerVersion,  // made by a newer MovraViewer; left as it is
    Damaged,       // SQLite finds the file damaged
    Busy,          // another program kept the library longer than the wait
    Full,          // the disk is full
    NotFound,      // no such trip or vehicle
    Refused,       // the request contradicts what is stored
    Failed,        // any other failure of SQLite or the file system
};

struct LibraryError {
    LibraryErrorKind kind = LibraryErrorKind::None;
    std::string message;  // for the user, in Korean, naming the file where that helps
    std::string english;  // the same for movra's second line and the trace, with SQLite's words
};

// The value of an answer that carries none.
struct Done {};

template <typename T>
class [[nodiscard]] LibraryResult {
public:
    LibraryResult(T value) : value_(std::move(value)) {}             // NOLINT: a value is an answer
    LibraryResult(LibraryError error) : error_(std::move(error)) {}  // NOLINT: so is an error

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    const T& operator*() const& { return *value_; }
    T& operator*() & { return *value_; }

    const LibraryError& error() const { return error_; }

private:
    std::optional<T> value_;
    LibraryError error_;
};

}  // namespace movra
