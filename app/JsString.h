#pragma once

// Texts that go into a script for one of the program's pages (the driving
// record and vehicle log calls, the map page's tile settings and the report
// dialog's isolated calls) travel as JavaScript string literals, all escaped
// here: one rule for every page. An
// address, a driver's name or a purpose is whatever the user or a web service
// typed, so it must arrive in the page as exactly that text and nothing in it
// may end the literal, run code or close the <script> element a call could
// stand in.

#include <string>
#include <string_view>

namespace movra {

// The contents of a string literal (without quotes) that reads back as
// `utf8`: backslash, both quotes, CR, LF and the other control characters,
// U+2028 and U+2029 are escaped, '<' becomes \x3C so no "</script>" or "<!--"
// can appear, and a byte sequence that is not UTF-8 becomes U+FFFD.
std::string JsEscape(std::string_view utf8);

// The same between single quotes: 'text'.
std::string JsQuoted(std::string_view utf8);

}  // namespace movra
