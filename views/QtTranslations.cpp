#include "views/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace movra {

QStringList InstallQtKoreanTranslations(QCoreApplication& app, const QString& folder) {
    const QString where =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    QStringList installed;
    // qtbase holds the dialogs and buttons; the print dialog's words are in
    // qtbase too, the web view's context menu in qtwebengine.
    for (const QString& name : {QStringLiteral("qtbase_ko"), QStringLiteral("qtwebengine_ko"),
                                QStringLiteral("qtserialport_ko")}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(name, where) && QCoreApplication::installTranslator(translator)) {
            installed << name;
        } else {
            delete translator;
        }
    }
    return installed;
}

}  // namespace movra
