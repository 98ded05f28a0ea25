// Qt's own words (the buttons and file dialogs) in Korean once the window's
// start-up has installed Qt's Korean catalogues; an empty folder installs none.

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiTestSupport.h"
#include "views/QtTranslations.h"

using namespace movra;

// Checks both sides of the install: with nothing installed Qt's built-in English button texts
// stay, and after the system's Korean catalogues are installed, Qt's own buttons turn Korean.
class QtTranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void anEmptyFolderInstallsNothing() {
        QTemporaryDir empty;
        // The call returns the names of the catalogues it installed, so a folder holding none
        // gives an empty list.
        QVERIFY(InstallQtKoreanTranslations(*QCoreApplication::instance(), empty.path()).isEmpty());
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    }

    void qtsOwnButtonsSpeakKorean() {
        // With no folder given, the catalogues are looked up in the default place; qtbase_ko must
        // be among them, or the test fails with the package hint.
        const QStringList installed = InstallQtKoreanTranslations(*QCoreApplication::instance());
        QVERIFY2(installed.contains(QStringLiteral("qtbase_ko")),
                 "qt6-translations-l10n is not installed (scripts/install-deps.sh)");
        QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        // Checked with contains, so extra characters around the word, such as an accelerator mark,
        // still pass.
        QVERIFY(buttons.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("취소")));
        QVERIFY(buttons.button(QDialogButtonBox::Save)->text().contains(QStringLiteral("저장")));
    }
};

MOVRA_GUI_TEST_MAIN(QtTranslationsTest)
#include "QtTranslationsTest.moc"
