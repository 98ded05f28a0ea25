/*
 * Checks JsEscape and JsQuoted, which turn arbitrary bytes into text that can sit inside a
 * JavaScript string literal. A table of labelled cases pins the exact output for quotes,
 * backslashes, control bytes, '<', the line and paragraph separators and malformed UTF-8. A second
 * test feeds every single byte and random byte strings, and checks only properties of the output.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/JsString.h"

namespace movra {
namespace {

// One table row: a label printed on failure, the raw input and its expected escaped form.
struct EscapeCase {
    const char* label;
    std::string text;
    std::string escaped;
};

TEST(JsStringTest, EscapesWhatCouldEndOrLeaveTheLiteral) {
    const std::vector<EscapeCase> cases = {
        {"plain", "12.345 KM", "12.345 KM"},
        {"korean stays as it is", "서울특별시 중구 세종대로 110", "서울특별시 중구 세종대로 110"},
        {"single quote", "O'Brien", "O\\'Brien"},
        {"double quote", "say \"hi\"", "say \\\"hi\\\""},
        {"backslash", "C:\\track\\a", "C:\\\\track\\\\a"},
        {"line breaks", "a\r\nb", "a\\r\\nb"},
        {"tab", "a\tb", "a\\tb"},
        {"other control characters",
         std::string("a\x01"
                     "b\x1f"
                     "c\x7f",
                     6),
         "a\\x01b\\x1Fc\\x7F"},
        {"nul", std::string("a\0b", 3), "a\\x00b"},
        {"script end tag", "</script><script>alert(1)", "\\x3C/script>\\x3Cscript>alert(1)"},
        {"html comment", "<!--", "\\x3C!--"},
        {"ampersand and closing bracket stay", "R&D > 3 &amp;", "R&D > 3 &amp;"},
        {"tile address", "https://tile.example/{z}/{x}/{y}.png?key=a&lang=ko",
         "https://tile.example/{z}/{x}/{y}.png?key=a&lang=ko"},
        {"line and paragraph separators", "a\u2028b\u2029c", "a\\u2028b\\u2029c"},
        {"four-byte character", "\U0001F697", "\U0001F697"},
        {"stray continuation byte", "a\x80'", "a\\uFFFD\\'"},
        {"cut sequence before a quote", "\xEC\x84'", "\\uFFFD\\uFFFD\\'"},
        {"overlong slash", "\xC0\xAF", "\\uFFFD\\uFFFD"},
        {"surrogate half", "\xED\xA0\x80", "\\uFFFD\\uFFFD\\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\\uFFFD\\uFFFD\\uFFFD\\uFFFD"},
        {"empty", "", ""},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(JsEscape(c.text), c.escaped) << c.label;
    }
    // An empty input still gives the two quotes.
    EXPECT_EQ(JsQuoted("it's"), "'it\\'s'");
    EXPECT_EQ(JsQuoted(""), "''");
}

// Whatever the bytes, the literal cannot be closed early or broken across
// lines, and holds no '<' at all.
TEST(JsStringTest, NoInputEscapesTheLiteral) {
    // A fixed seed, so a failure comes back with the same inputs.
    std::mt19937 random(20240607);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::string> inputs;
    for (int b = 0; b < 256; ++b) {
        inputs.emplace_back(1, static_cast<char>(b));
    }
    // These two are valid UTF-8 but have been line terminators inside JavaScript string literals,
    // so they must come out escaped.
    inputs.emplace_back("\u2028\u2029");
    for (int n = 0; n < 2000; ++n) {
        std::string text(static_cast<std::size_t>(byte(random) % 24), '\0');
        for (char& c : text) {
            c = static_cast<char>(byte(random));
        }
        inputs.push_back(std::move(text));
    }
    for (const std::string& input : inputs) {
        const std::string out = JsEscape(input);
        int backslashes = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(out[i]);
            ASSERT_GE(c, 0x20) << "raw control character for input of " << input.size();
            ASSERT_NE(c, '<');
            ASSERT_NE(c, 0x7F);
            // The count of backslashes since the last other byte decides: an even run means they
            // escape each other, so a quote after `\\` would close the literal.
            if (c == '\'' || c == '"') {
                ASSERT_EQ(backslashes % 2, 1) << "unescaped quote in " << out;
            }
            // compare stops at the end of the string, so a tail shorter than three bytes never
            // matches.
            ASSERT_FALSE(out.compare(i, 3, "\u2028") == 0 || out.compare(i, 3, "\u2029") == 0);
            backslashes = c == '\\' ? backslashes + 1 : 0;
        }
        // An odd run at the end would escape the quote that JsQuoted appends.
        ASSERT_EQ(backslashes % 2, 0) << "a trailing backslash would swallow the closing quote";
    }
}

}  // namespace
}  // namespace movra
