#pragma once

// Text that the program puts into a script for one of its pages (the map
// page's settings, values a view hands to a page) goes in as a quoted
// JavaScript string literal. The literal holds the text exactly and nothing in
// the text can end it early, start a comment or close the script element it
// may stand in.

#include <QString>
#include <QStringView>

namespace movra {

// 'text' with every quote, backslash, line break, control character and
// angle bracket escaped.
QString JavaScriptStringLiteral(QStringView text);

}  // namespace movra
