#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "base/TextNumbers.h"

namespace movra {
namespace {

TEST(TextNumbersTest, LeadingInt32ReadsLikeAtoi) {
    struct Case {
        std::string text;
        std::int32_t value;
    };
    const Case cases[] = {
        {"3600", 3600},
        {"007", 7},
        {"  42abc", 42},
        {"\t\n\v\f\r 9", 9},
        {"-5", -5},
        {"+7", 7},
        {"12 34", 12},
        {"1.9", 1},
        // A second sign, or a blank after the sign, is no number.
        {"+-5", 0},
        {"--5", 0},
        {"- 5", 0},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        // Held at the 32-bit limits, however many digits follow.
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999", INT_MIN},
        {std::string(400, '9'), INT_MAX},
        // The field is a view: a NUL byte ends the digits like any other.
        {std::string("12\0"
                     "3",
                     4),
         12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeadingInt32(c.text), c.value) << c.text;
    }
}

TEST(TextNumbersTest, LeadingHex32ReadsLikeStrtoulBase16) {
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"1F400", 0x1F400u},
        {"1f400", 0x1F400u},
        {" \t0x2A", 0x2Au},
        {"0X2a", 0x2Au},
        {"+10", 0x10u},
        // A '-' negates modulo 2^32, as strtoul does.
        {"-1", 0xFFFFFFFFu},
        {"12G4", 0x12u},
        // "0x" without a digit after it is the number 0 followed by an 'x'.
        {"0x", 0u},
        {"0xG", 0u},
        {"G", 0u},
        {"", 0u},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"100000000", 0xFFFFFFFFu},
        {"00000000000000001", 1u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeadingHex32(c.text), c.value) << c.text;
    }
}

TEST(TextNumbersTest, LeadingDoubleReadsLikeAtof) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"12.345 KM", 12.345},
        {"KM", 0.0},
        {"", 0.0},
        {"  \t7.5", 7.5},
        {"+3", 3.0},
        {"-2.5km", -2.5},
        {"1e2", 100.0},
        // '.' is the only decimal point.
        {"1,5", 1.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"--1", 0.0},
        {"+-1", 0.0},
        {"- 1", 0.0},
        // Too small a number is 0, too large a one HUGE_VAL.
        {"1e-999", 0.0},
        {"1e999", HUGE_VAL},
        {"-1e999", -HUGE_VAL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeadingDouble(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace movra
