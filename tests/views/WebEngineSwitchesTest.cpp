// The switches the window adds to the web engine's: the script texts'
// compression turned off without losing or overriding what the flags say.

#include <QtTest>

#include "GuiTestSupport.h"
#include "views/WebEngineSwitches.h"

using namespace movra;

class WebEngineSwitchesTest : public QObject {
    Q_OBJECT

private slots:
    void theFeatureJoinsTheFlags_data() {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QByteArray>("expected");
        // Each row pairs the input flags with the expected result; with no flags, a fresh
        // --disable-features switch is the whole output.
        QTest::newRow("none") << QByteArray()
                              << QByteArray("--disable-features=CompressParkableStrings");
        // Runs of spaces collapse to one and the trailing space is dropped, while the other
        // switches keep their order.
        QTest::newRow("others kept") << QByteArray("--disable-gpu  --no-sandbox ")
                                     << QByteArray(
                                            "--disable-gpu --no-sandbox "
                                            "--disable-features=CompressParkableStrings");
        // The engine reads the last --disable-features only.
        QTest::newRow("joins the last list")
            << QByteArray("--disable-features=A --disable-gpu --disable-features=B,C")
            << QByteArray(
                   "--disable-features=A --disable-gpu "
                   "--disable-features=B,C,CompressParkableStrings");
        // An empty list takes the feature without a leading comma.
        QTest::newRow("an empty list") << QByteArray("--disable-features=")
                                       << QByteArray("--disable-features=CompressParkableStrings");
        // A list that already names the feature comes back unchanged, so the feature is never
        // named twice.
        QTest::newRow("named once") << QByteArray("--disable-features=CompressParkableStrings,B")
                                    << QByteArray("--disable-features=CompressParkableStrings,B");
        // Names are matched whole, so a longer name that merely begins with the feature's name
        // does not count as it.
        QTest::newRow("a longer name is another feature")
            << QByteArray("--disable-features=CompressParkableStringsToDisk")
            << QByteArray(
                   "--disable-features=CompressParkableStringsToDisk,CompressParkableStrings");
    }

    void theFeatureJoinsTheFlags() {
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, expected);
        QCOMPARE(WithWebEngineSwitches(flags), expected);
        // Feeding the result back in must change nothing, so the switches can be applied more than
        // once.
        QCOMPARE(WithWebEngineSwitches(expected), expected);
    }

    // The tests' web pages run with them too, as the program's.
    void theEnvironmentCarriesThem() {
        // Checks only that the variable already names the feature by the time this slot runs.
        QVERIFY(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("CompressParkableStrings"));
    }
};

MOVRA_GUI_TEST_MAIN(WebEngineSwitchesTest)
#include "WebEngineSwitchesTest.moc"
