#include "views/WebEngineSwitches.h"

#include <QList>
#include <QtGlobal>

namespace movra {

namespace {

constexpr char kDisableFeatures[] = "--disable-features=";
// The background compression of the texts of scripts that have run.
constexpr char kCompressScriptTexts[] = "CompressParkableStrings";

}  // namespace

QByteArray WithWebEngineSwitches(const QByteArray& flags) {
    QList<QByteArray> words = flags.simplified().split(' ');
    words.removeAll(QByteArray());
    // The engine reads only the last --disable-features: the feature joins it.
    for (qsizetype i = words.size() - 1; i >= 0; --i) {
        if (!words[i].startsWith(kDisableFeatures)) {
            continue;
        }
        const QByteArray list = words[i].mid(qsizetype(sizeof kDisableFeatures) - 1);
        if (!list.split(',').contains(kCompressScriptTexts)) {
            words[i] += (list.isEmpty() ? "" : ",") + QByteArray(kCompressScriptTexts);
        }
        return words.join(' ');
    }
    words.append(kDisableFeatures + QByteArray(kCompressScriptTexts));
    return words.join(' ');
}

void AddWebEngineSwitches() {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            WithWebEngineSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

}  // namespace movra
