#pragma once

// The desktop toolkit switches the C library to the user's locale; the tests
// that prove no decimal comma creeps into number texts need a locale that
// writes one. ./test.sh builds de_DE.UTF-8 into build-locales (LOCPATH) and
// then sets MOVRA_REQUIRE_DECIMAL_COMMA=1: a missing locale is then a
// failure, not a skipped case.
//
//   DecimalCommaLocale comma(LC_NUMERIC);
//   MOVRA_NEED_DECIMAL_COMMA(comma);
//   ... number texts made here see the comma locale ...
//   comma.Restore();  // before the checks

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace movra::testing {

class DecimalCommaLocale {
public:
    // Sets `category` to the first locale with a decimal comma that is
    // installed; found() is false when there is none.
    explicit DecimalCommaLocale(int category) : category_(category) {
        if (const char* current = std::setlocale(category, nullptr)) {
            previous_ = current;
        }
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
            if (std::setlocale(category, name) != nullptr) {
                name_ = name;
                return;
            }
        }
    }
    ~DecimalCommaLocale() { Restore(); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool found() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

    // Back to the locale before, so that the checks print as usual.
    void Restore() {
        if (!restored_) {
            restored_ = true;
            std::setlocale(category_, previous_.empty() ? "C" : previous_.c_str());
        }
    }

private:
    int category_;
    std::string previous_;
    std::string name_;
    bool restored_ = false;
};

// True when the run promised the locale (./test.sh built it).
inline bool DecimalCommaRequired() {
    const char* required = std::getenv("MOVRA_REQUIRE_DECIMAL_COMMA");
    return required != nullptr && std::strcmp(required, "1") == 0;
}

}  // namespace movra::testing

// Skips the test when no decimal-comma locale is installed, or fails it when
// the run promised one.
#define MOVRA_NEED_DECIMAL_COMMA(locale)                                                          \
    do {                                                                                          \
        if (!(locale).found()) {                                                                  \
            if (::movra::testing::DecimalCommaRequired()) {                                       \
                FAIL() << "no locale with a decimal comma, though MOVRA_REQUIRE_DECIMAL_COMMA=1 " \
                          "(LOCPATH="                                                             \
                       << (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "unset") << ")";     \
            }                                                                                     \
            GTEST_SKIP() << "no locale with a decimal comma installed";                           \
        }                                                                                         \
    } while (false)
