/*
 * Builds a single-quoted JavaScript string literal one UTF-16 unit at a time, copying ordinary
 * characters and escaping the rest.
 */
#include "views/JavaScriptText.h"

namespace movra {

QString JavaScriptStringLiteral(QStringView text) {
    QString out;
    // Room for the text and its two quotes; each escape makes the result longer.
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
            case u'\\':
                out += QLatin1String("\\\\");
                break;
            case u'\'':
                out += QLatin1String("\\'");
                break;
            case u'"':
                out += QLatin1String("\\\"");
                break;
            case u'\n':
                out += QLatin1String("\\n");
                break;
            case u'\r':
                out += QLatin1String("\\r");
                break;
            case u'\t':
                out += QLatin1String("\\t");
                break;
            // Line terminators in older engines, and the characters that could
            // close a <script> element or open an HTML comment around it.
            case u'<':
            case u'>':
            case u'&':
            case 0x2028:
            case 0x2029:
                out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
                break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
                } else {
                    out += c;
                }
        }
    }
    out += QLatin1Char('\'');
    return out;
}

}  // namespace movra
