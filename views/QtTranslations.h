#pragma once

// Qt's own dialogs (open, save, print, the standard buttons) in Korean, as the
// rest of the program speaks, whatever the desktop's language: the catalogues
// of Debian's qt6-translations-l10n from Qt's translations folder. Without
// them Qt's dialogs stay English and nothing else changes.

#include <QStringList>

class QCoreApplication;

namespace movra {

// Installs the Korean catalogues found ("qtbase_ko", ...) into `app` and
// answers their names. `folder` empty: Qt's own translations folder.
QStringList InstallQtKoreanTranslations(QCoreApplication& app, const QString& folder = QString());

}  // namespace movra
