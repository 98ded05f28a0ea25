// The settings dialog against a private settings folder and profile, opened and
// read as the window does it through the settings store: what opening shows,
// what OK hands back and how the store takes it (the dialog itself reads and
// stores nothing: the store reads and writes the file and the profile), and
// that Cancel and the close box hand back nothing.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <optional>
#include <string>

#include "app/SettingsStore.h"
#include "platform/QtProfile.h"
#include "tests/views/GuiTestSupport.h"
#include "views/CSettingDlg.h"

namespace movra {

namespace {

// The settings file sits in the per-run test folder that `TestConfigDir` gives, and `init` deletes
// it before every slot, so each slot starts with no file unless it writes one.
QString SettingsPath() {
    return testing::TestConfigDir().filePath(QStringLiteral("Setting.ini"));
}

// Reads the whole file as raw bytes, or gives an empty array when it can't be opened. Comparing
// bytes, not parsed values, shows that a comment line or line endings were not touched either.
QByteArray FileBytes() {
    QFile file(SettingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads from the same QSettings organization and application that `SetProfile` writes, under the
// `SETTINGS/` group. A key that was never written comes back as an invalid QVariant, which is how
// the slots prove the dialog stored nothing.
QVariant ProfileValue(const char* key) {
    QSettings profile(QStringLiteral("MOVRAWORKS"), QStringLiteral("MovraViewer"));
    return profile.value(QStringLiteral("SETTINGS/") + QString::fromLatin1(key));
}

// The value OK hands back for the settings file's `key`, if any.
std::optional<std::string> Value(const SettingsChoice& choice, const char* key) {
    // Takes the first entry whose key matches. Returning `std::nullopt` for an absent key keeps
    // "not handed back" apart from an empty value, such as a cleared `MAP_TILE_URL` coming back as
    // "".
    for (const SettingValue& value : choice.fileValues) {
        if (value.key == key) {
            return value.value;
        }
    }
    return std::nullopt;
}

// Whether the user changed the value of `key` (only changed values of the
// service and later settings are written).
bool Changed(const SettingsChoice& choice, const char* key) {
    // An absent key also gives false, so a `!Changed` check passes both when the key is unchanged
    // and when it is not handed back at all.
    for (const SettingValue& value : choice.fileValues) {
        if (value.key == key) {
            return value.changed;
        }
    }
    return false;
}

// The dialog shown what the settings store reads, as the window opens it.
SettingsForm Open(CSettingDlg& dialog, const std::vector<std::string>& ports) {
    // A new profile and store on each call, so the form is read from the file and profile as they
    // are at that moment. The returned form is the baseline that `Choice` later compares the
    // edited boxes against.
    platform::QtProfile profile;
    const SettingsStore store(profile);
    SettingsForm shown = store.Form();
    dialog.Prepare(shown, ports);
    return shown;
}

// How the settings store takes the dialog's boxes after `shown`.
SettingsChoice Choice(const SettingsForm& shown, const SettingsForm& edited) {
    // The store works out which values changed by comparing `edited` with `shown`. That is why
    // each slot keeps the form returned by `Open` and passes it back here.
    platform::QtProfile profile;
    const SettingsStore store(profile);
    return store.Choose(shown, edited);
}

// Reads the dialog's current boxes through `values()`, so this works the same before or after
// `accept()` and can be called several times on one dialog.
SettingsChoice Choice(const SettingsForm& shown, const CSettingDlg& dialog) {
    return Choice(shown, dialog.values());
}

// `clear()` first wipes every key, so a port or search mode left by an earlier slot can't leak
// into the next. A default-constructed QVariant leaves that key absent, and `sync()` writes the
// values out before a `QtProfile` opened later reads them.
void SetProfile(const QVariant& autoFinding, const QVariant& manualPort) {
    QSettings profile(QStringLiteral("MOVRAWORKS"), QStringLiteral("MovraViewer"));
    profile.clear();
    if (autoFinding.isValid()) {
        profile.setValue(QStringLiteral("SETTINGS/AUTO_FINDING_COMPORT"), autoFinding);
    }
    if (manualPort.isValid()) {
        profile.setValue(QStringLiteral("SETTINGS/MANUAL_COMPORT"), manualPort);
    }
    profile.sync();
}

}  // namespace

class CSettingDlgTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each slot: no settings file and an empty profile, so every slot opens on the
    // defaults unless it sets up its own file or profile.
    void init() {
        QFile::remove(SettingsPath());
        SetProfile({}, {});
    }

    void missingFileShowsTheDefaultsAndOkHandsThemBack() {
        CSettingDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("설정"));
        // With no saved port in the profile, the combo settles on the first offered port, so
        // "COM1" is expected below.
        const SettingsForm dialogShown = Open(dialog, {"COM1", "COM3"});
        QCOMPARE(Text(dialog, CSettingDlg::CarMileageEdit), QStringLiteral("0.0"));
        QCOMPARE(Text(dialog, CSettingDlg::OilBillEdit), QStringLiteral("0"));
        QCOMPARE(Text(dialog, CSettingDlg::EmployeeNumberEdit), QStringLiteral("-"));
        QCOMPARE(Text(dialog, CSettingDlg::EmployeeNameEdit), QStringLiteral("-"));
        QCOMPARE(Text(dialog, CSettingDlg::TrackCutTimeEdit), QStringLiteral("3600"));
        QCOMPARE(Text(dialog, CSettingDlg::MapTileUrlEdit),
                 QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"));
        // Automatic search: the port list is off.
        QVERIFY(Radio(dialog, CSettingDlg::AutoSearchRadio)->isChecked());
        QVERIFY(!dialog.control(CSettingDlg::PortCombo)->isEnabled());
        QCOMPARE(Combo(dialog)->currentText(), QStringLiteral("COM1"));

        // The dialog must be shown before the click, or the mouse event never reaches the button.
        dialog.show();
        QTest::mouseClick(Button(dialog, "확인"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The dialog stores nothing itself.
        QVERIFY(!QFile::exists(SettingsPath()));
        QVERIFY(!ProfileValue("AUTO_FINDING_COMPORT").isValid());

        // Handing the boxes to the store only now proves that OK returned values without anything
        // having been written before.
        const SettingsChoice choice = Choice(dialogShown, dialog);
        // Every box of the file, in the order the file gets them.
        QStringList keys;
        for (const SettingValue& value : choice.fileValues) {
            keys << QString::fromStdString(value.key);
        }
        // The order is the order the store writes the keys into the file. The key spellings must
        // match the file's exactly, as written here.
        QCOMPARE(keys,
                 QStringList({"CAR_MILEAGE", "OIL_BILL", "EMPOLYEE_NUM", "EMPOLYEE_NAME",
                              "TRACK_CUT_TIME", "MAP_TILE_URL", "GEOCODE_URL", "GEOCODE_KEY",
                              "CORP_NAME", "BIZ_REG_NUM", "DEPARTMENT", "CAR_MODEL", "CAR_NUMBER",
                              "ODOMETER_START", "TRACK_STOP_TIME", "TRACK_SPLIT", "AUTO_USAGE"}));
        QCOMPARE(Value(choice, "CAR_MILEAGE"), std::optional<std::string>("0.0"));
        QCOMPARE(Value(choice, "OIL_BILL"), std::optional<std::string>("0"));
        QCOMPARE(Value(choice, "EMPOLYEE_NUM"), std::optional<std::string>("-"));
        QCOMPARE(Value(choice, "EMPOLYEE_NAME"), std::optional<std::string>("-"));
        QCOMPARE(Value(choice, "TRACK_CUT_TIME"), std::optional<std::string>("3600"));
        // The service settings were not touched, so they are not to be pinned.
        QVERIFY(!Changed(choice, "MAP_TILE_URL"));
        QVERIFY(!Changed(choice, "GEOCODE_KEY"));
        // Even with automatic search chosen, the manual port is the combo's current text, "COM1",
        // not an empty string.
        QCOMPARE(choice.manualPort, std::string("COM1"));
        QCOMPARE(choice.settings.carMileage, std::string("0.0"));
        QCOMPARE(choice.settings.employeeName, std::string("-"));
        QCOMPARE(choice.settings.trackCutTime, 3600);
        QVERIFY(choice.autoFindPort);
    }

    void emptyBoxesWriteTheirEmptyValues() {
        // An empty `TRACK_CUT_TIME=` line, kept apart from the other keys, so the slot can check
        // how an empty value reads and writes.
        testing::WriteSettingsFile(
            "[]\r\nCAR_MILEAGE=12.5\r\nOIL_BILL=1600\r\nEMPOLYEE_NUM=A-1024\r\n"
            "EMPOLYEE_NAME=\xB1\xE8\xC3\xB6\xBC\xF6\r\nTRACK_CUT_TIME=\r\n");
        CSettingDlg dialog;
        const SettingsForm dialogShown = Open(dialog, {});
        // The name box shows the file's value as the dialog got it from the store's form.
        QCOMPARE(Text(dialog, CSettingDlg::EmployeeNameEdit), QStringLiteral("김철수"));
        // An empty cut time shows an empty box and counts 0.
        QCOMPARE(Text(dialog, CSettingDlg::TrackCutTimeEdit), QString());
        QCOMPARE(Choice(dialogShown, dialog).settings.trackCutTime, 0);
        QCOMPARE(Choice(dialogShown, dialog).settings.carMileage, std::string("12.5"));

        // Clearing the name, mileage and oil bill boxes gives back "-", "0.0" and "0", the same
        // values a missing file shows, rather than empty strings. The cut time, empty since
        // opening, comes back as "0".
        Edit(dialog, CSettingDlg::EmployeeNameEdit)->clear();
        Edit(dialog, CSettingDlg::CarMileageEdit)->clear();
        Edit(dialog, CSettingDlg::OilBillEdit)->clear();
        Edit(dialog, CSettingDlg::EmployeeNumberEdit)->setText(QStringLiteral("B-7"));
        dialog.accept();
        const SettingsChoice choice = Choice(dialogShown, dialog);
        QCOMPARE(Value(choice, "EMPOLYEE_NAME"), std::optional<std::string>("-"));
        QCOMPARE(Value(choice, "TRACK_CUT_TIME"), std::optional<std::string>("0"));
        QCOMPARE(Value(choice, "CAR_MILEAGE"), std::optional<std::string>("0.0"));
        QCOMPARE(Value(choice, "OIL_BILL"), std::optional<std::string>("0"));
        // A box given new text is handed back as typed, beside the boxes that fall back to
        // defaults.
        QCOMPARE(Value(choice, "EMPOLYEE_NUM"), std::optional<std::string>("B-7"));
        // The record parsed from the same choice agrees with the file values: "-" for the name and
        // 0 for the cut time.
        const SettingsRecord record = Choice(dialogShown, dialog).settings;
        QCOMPARE(record.employeeName, std::string("-"));
        QCOMPARE(record.employeeNumber, std::string("B-7"));
        QCOMPARE(record.trackCutTime, 0);
        QCOMPARE(record.carMileage, std::string("0.0"));
    }

    void trackTimeTakesDigitsOnly() {
        CSettingDlg dialog;
        const SettingsForm dialogShown = Open(dialog, {});
        QLineEdit* edit = Edit(dialog, CSettingDlg::TrackCutTimeEdit);
        // Cleared first, or the typed keys would be added to the default "3600".
        edit->clear();
        dialog.show();
        // Key events from `keyClicks` only land while the box has focus in a shown window.
        edit->setFocus();
        // Only the digits survive: "12a-3.4" drops 'a', '-' and '.', leaving "1234".
        QTest::keyClicks(edit, QStringLiteral("12a-3.4"));
        QCOMPARE(edit->text(), QStringLiteral("1234"));
        // Only the horizontal bits are compared, so a vertical alignment flag on the box doesn't
        // fail the check.
        QCOMPARE(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        dialog.accept();
        QCOMPARE(Choice(dialogShown, dialog).settings.trackCutTime, 1234);
        QCOMPARE(Value(Choice(dialogShown, dialog), "TRACK_CUT_TIME"),
                 std::optional<std::string>("1234"));
    }

    void connectionChoice() {
        // With `AUTO_FINDING_COMPORT` stored as 1 and a saved port, the dialog opens on the manual
        // option, as the checks below show.
        SetProfile(1, QStringLiteral("COM7"));
        CSettingDlg dialog;
        const SettingsForm dialogShown = Open(dialog, {"COM1", "COM3", "COM7"});
        // The manual option, with the port chosen last time.
        QVERIFY(Radio(dialog, CSettingDlg::ManualPortRadio)->isChecked());
        QVERIFY(dialog.control(CSettingDlg::PortCombo)->isEnabled());
        // The saved port, "COM7", is picked out of the three offered, not the first entry.
        QCOMPARE(Combo(dialog)->currentText(), QStringLiteral("COM7"));
        dialog.show();

        // Each radio click switches the combo on or off, both ways in turn.
        ClickRadio(Radio(dialog, CSettingDlg::AutoSearchRadio));
        QVERIFY(!dialog.control(CSettingDlg::PortCombo)->isEnabled());
        ClickRadio(Radio(dialog, CSettingDlg::ManualPortRadio));
        QVERIFY(dialog.control(CSettingDlg::PortCombo)->isEnabled());
        // Index 1 of {"COM1", "COM3", "COM7"} is "COM3", the port expected in the choice.
        Combo(dialog)->setCurrentIndex(1);
        dialog.accept();
        const SettingsChoice choice = Choice(dialogShown, dialog);
        QVERIFY(!choice.autoFindPort);
        QCOMPARE(choice.manualPort, std::string("COM3"));
        // Stored by the controller, not by the dialog.
        QCOMPARE(ProfileValue("MANUAL_COMPORT").toString(), QStringLiteral("COM7"));

        // The port goes back even with automatic search chosen.
        SetProfile(1, QStringLiteral("COM3"));
        // A fresh dialog opened on a profile now saved as "COM3", so the combo starts on that
        // port.
        CSettingDlg again;
        const SettingsForm againShown = Open(again, {"COM1", "COM3"});
        QCOMPARE(Combo(again)->currentText(), QStringLiteral("COM3"));
        again.show();
        ClickRadio(Radio(again, CSettingDlg::AutoSearchRadio));
        again.accept();
        // Automatic search is chosen, yet the choice still carries the combo's port, "COM3".
        QVERIFY(Choice(againShown, again).autoFindPort);
        QCOMPARE(Choice(againShown, again).manualPort, std::string("COM3"));

        // With no port to offer, the saved port stays.
        CSettingDlg noPorts;
        // The profile still holds "COM3" from above. With an empty port list the combo has nothing
        // to pick, and the saved port is handed back.
        const SettingsForm noPortsShown = Open(noPorts, {});
        noPorts.accept();
        QCOMPARE(Choice(noPortsShown, noPorts).manualPort, std::string("COM3"));
    }

    void cancelAndCloseChangeNothing() {
        // The comment line in the file lets the byte comparison below show that nothing rewrote
        // the file.
        testing::WriteSettingsFile("[]\r\nOIL_BILL=1600\r\n; kept as it is\r\n");
        SetProfile(0, QStringLiteral("COM4"));
        const QByteArray before = FileBytes();
        // The three ways to leave without OK: 0 clicks Cancel, 1 calls `close()` as the close box
        // does, and 2 presses Escape. Each pass uses a fresh dialog on the same file and profile.
        for (int way = 0; way < 3; ++way) {
            CSettingDlg dialog;
            const SettingsForm dialogShown = Open(dialog, {"COM1", "COM2"});
            dialog.show();
            // Waiting for the window to be exposed makes sure the Escape key and the button click
            // reach a mapped window.
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // Edits to a file value, a service value and the connection mode, so any leak into the
            // file or profile would show.
            Edit(dialog, CSettingDlg::OilBillEdit)->setText(QStringLiteral("9999"));
            Edit(dialog, CSettingDlg::GeocodeKeyEdit)->setText(QStringLiteral("changed"));
            ClickRadio(Radio(dialog, CSettingDlg::ManualPortRadio));
            QVERIFY(dialog.control(CSettingDlg::PortCombo)->isEnabled());
            if (way == 0) {
                QTest::mouseClick(Button(dialog, "취소"), Qt::LeftButton);
            } else if (way == 1) {
                dialog.close();
            } else {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            }
            // Every way gives Rejected, and the file bytes and both profile values stay as they
            // were set before the loop.
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(FileBytes(), before);
            QCOMPARE(ProfileValue("AUTO_FINDING_COMPORT").toInt(), 0);
            QCOMPARE(ProfileValue("MANUAL_COMPORT").toString(), QStringLiteral("COM4"));
        }
    }

    void serviceSettings() {
        testing::WriteSettingsFile(
            "[]\r\nGEOCODE_URL=http://127.0.0.1:8080\r\nGEOCODE_KEY=s3cr3t\r\n");
        CSettingDlg dialog;
        const SettingsForm dialogShown = Open(dialog, {});
        QCOMPARE(Text(dialog, CSettingDlg::GeocodeUrlEdit),
                 QStringLiteral("http://127.0.0.1:8080"));
        // The key is there but masked.
        QLineEdit* key = Edit(dialog, CSettingDlg::GeocodeKeyEdit);
        QCOMPARE(key->text(), QStringLiteral("s3cr3t"));
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        QVERIFY(key->displayText() != key->text());
        // Only the key and the tile URL are edited. The geocode URL is left as the file had it.
        key->setText(QStringLiteral("new-key"));
        Edit(dialog, CSettingDlg::MapTileUrlEdit)->clear();  // a plain background
        dialog.accept();
        const SettingsChoice choice = Choice(dialogShown, dialog);
        QCOMPARE(Value(choice, "GEOCODE_KEY"), std::optional<std::string>("new-key"));
        // A service value counts as changed only when it differs from the shown form, so the
        // untouched URL stays unchanged below.
        QVERIFY(Changed(choice, "GEOCODE_KEY"));
        // An emptied tile URL is handed back as "" and marked changed, not dropped or replaced by
        // the default.
        QCOMPARE(Value(choice, "MAP_TILE_URL"), std::optional<std::string>(""));
        QVERIFY(Changed(choice, "MAP_TILE_URL"));
        QCOMPARE(Value(choice, "GEOCODE_URL"), std::optional<std::string>("http://127.0.0.1:8080"));
        QVERIFY(!Changed(choice, "GEOCODE_URL"));

        // The note says when these take effect; no restart is needed for any.
        QStringList notes;
        // The notes are the labels whose text starts with '*'. This collects them without
        // depending on how the dialog lays them out.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text().startsWith(QLatin1Char('*'))) {
                notes << label->text();
            }
        }
        // Both notes sit in one label, joined by a newline. On failure the message shows every
        // note found, separated by '|'.
        QVERIFY2(notes.contains(QStringLiteral("*지도 타일 URL은 확인을 누르면 바로 적용됨\n"
                                               "*주소변환 URL과 키는 다음 주소 변환부터 적용됨")),
                 qPrintable(notes.join(QLatin1Char('|'))));
        // No note text may contain the restart phrase.
        QVERIFY(!notes.join(QString()).contains(QStringLiteral("다시 시작")));
    }

    // The vehicle log's data, the split rule and AUTO_USAGE: shown as the file
    // has them (defaults when it has not), written only when changed, and
    // handed back with the choice.
    void laterSettings() {
        // Opened on no settings file, since `init` removed it: the vehicle log boxes are empty,
        // and the stop time and split show their defaults.
        CSettingDlg missing;
        const SettingsForm missingShown = Open(missing, {});
        for (CSettingDlg::Control id :
             {CSettingDlg::CorpNameEdit, CSettingDlg::BizRegNumEdit, CSettingDlg::DepartmentEdit,
              CSettingDlg::CarModelEdit, CSettingDlg::CarNumberEdit,
              CSettingDlg::OdometerStartEdit}) {
            QCOMPARE(Text(missing, id), QString());
        }
        // Stop time defaults to "300" and the split combo to its first entry.
        QCOMPARE(Text(missing, CSettingDlg::TrackStopTimeEdit), QStringLiteral("300"));
        QCOMPARE(SplitCombo(missing)->currentIndex(), 0);
        QVERIFY(!AutoUsage(missing)->isChecked());
        missing.accept();
        // Accepting without edits marks none of these keys changed, so none would be written.
        for (const char* key : {"CORP_NAME", "BIZ_REG_NUM", "DEPARTMENT", "CAR_MODEL", "CAR_NUMBER",
                                "ODOMETER_START", "TRACK_SPLIT", "TRACK_STOP_TIME", "AUTO_USAGE"}) {
            QVERIFY2(!Changed(Choice(missingShown, missing), key), key);
        }
        // The stop time is still handed back with its default value, even though it is unchanged.
        QCOMPARE(Value(Choice(missingShown, missing), "TRACK_STOP_TIME"),
                 std::optional<std::string>("300"));
        // With nothing in the file, the extended settings equal a default-constructed
        // `ExtendedSettings`.
        QCOMPARE(Choice(missingShown, missing).extended, ExtendedSettings{});

        testing::WriteSettingsFile(
            "[]\r\nCORP_NAME=(\xC1\xD6)\xB8\xF0\xBA\xEA\xB6\xF3\r\n"
            "CAR_NUMBER=12\xB0\xA1 3456\r\nTRACK_SPLIT=stop\r\n");
        CSettingDlg dialog;
        const SettingsForm dialogShown = Open(dialog, {});
        QCOMPARE(Text(dialog, CSettingDlg::CorpNameEdit), QStringLiteral("(주)모브라"));
        // `TRACK_SPLIT=stop` selects entry 1 of the split combo.
        QCOMPARE(SplitCombo(dialog)->currentIndex(), 1);
        QCOMPARE(SplitCombo(dialog)->itemText(1), QStringLiteral("정차 위치 기준"));
        Edit(dialog, CSettingDlg::DepartmentEdit)->setText(QStringLiteral("영업부"));
        // The odometer box takes a digit-grouped decimal as typed, comma included.
        Edit(dialog, CSettingDlg::OdometerStartEdit)->setText(QStringLiteral("12,345.6"));
        Edit(dialog, CSettingDlg::TrackStopTimeEdit)->setText(QStringLiteral("120"));
        Edit(dialog, CSettingDlg::CarNumberEdit)->clear();
        AutoUsage(dialog)->setChecked(true);
        // Only digits go into the stop time; the odometer takes a number.
        QLineEdit* stop = Edit(dialog, CSettingDlg::TrackStopTimeEdit);
        // The keys are added to "120": 'x' is refused and '5' accepted, giving "1205". The text is
        // then set back to "120" for the choice.
        QTest::keyClicks(stop, QStringLiteral("x5"));
        QCOMPARE(stop->text(), QStringLiteral("1205"));
        stop->setText(QStringLiteral("120"));
        QLineEdit* odometer = Edit(dialog, CSettingDlg::OdometerStartEdit);
        // Letters are refused by the odometer box, so its text stays "12,345.6".
        QTest::keyClicks(odometer, QStringLiteral("km"));
        QCOMPARE(odometer->text(), QStringLiteral("12,345.6"));
        dialog.accept();

        const SettingsChoice choice = Choice(dialogShown, dialog);
        // A box cleared from a file value, here the car number, counts as changed, so the empty
        // value is written.
        for (const char* key :
             {"DEPARTMENT", "ODOMETER_START", "TRACK_STOP_TIME", "AUTO_USAGE", "CAR_NUMBER"}) {
            QVERIFY2(Changed(choice, key), key);
        }
        QCOMPARE(Value(choice, "DEPARTMENT"), std::optional<std::string>("영업부"));
        QCOMPARE(Value(choice, "ODOMETER_START"), std::optional<std::string>("12,345.6"));
        QCOMPARE(Value(choice, "TRACK_STOP_TIME"), std::optional<std::string>("120"));
        QCOMPARE(Value(choice, "AUTO_USAGE"), std::optional<std::string>("1"));
        QCOMPARE(Value(choice, "CAR_NUMBER"), std::optional<std::string>(""));
        // Shown as the file had it and left so: not written again.
        QCOMPARE(Value(choice, "TRACK_SPLIT"), std::optional<std::string>("stop"));
        QVERIFY(!Changed(choice, "TRACK_SPLIT"));
        QVERIFY(!Changed(choice, "CORP_NAME"));
        QVERIFY(!Changed(choice, "BIZ_REG_NUM"));
        // The parsed extended settings carry the file value, the edits, the stop split with 120
        // and the ticked auto usage together.
        const ExtendedSettings& chosen = choice.extended;
        QCOMPARE(chosen.vehicle.corpName, std::string("(주)모브라"));
        QCOMPARE(chosen.vehicle.department, std::string("영업부"));
        QCOMPARE(chosen.vehicle.carNumber, std::string());
        QCOMPARE(chosen.vehicle.odometerStart, std::string("12,345.6"));
        QVERIFY(chosen.split == (TrackSplit{TrackSplitMode::Stop, 120}));
        QVERIFY(chosen.autoUsage);
        // The .dat head's record is what it was.
        QCOMPARE(Choice(dialogShown, dialog).settings.employeeName, std::string("-"));
        // The cut time keeps its default of 3600, since this slot never sets it.
        QCOMPARE(Choice(dialogShown, dialog).settings.trackCutTime, 3600);
    }

    // The way the main window runs it: modal, answer handed back.
    void runReturnsTheChoiceOrNothing() {
        // A zero-delay timer only fires once `Run` has entered the modal dialog's event loop. By
        // then the dialog is the active modal widget, which the lambda edits and accepts.
        QTimer::singleShot(0, this, [] {
            auto* dialog = qobject_cast<CSettingDlg*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            qobject_cast<QLineEdit*>(dialog->control(CSettingDlg::EmployeeNameEdit))
                ->setText(QStringLiteral("이영희"));
            dialog->accept();
        });
        platform::QtProfile profile;
        const SettingsStore store(profile);
        const SettingsForm shown = store.Form();
        // `Run` blocks until the dialog closes, returning the boxes on OK and no value otherwise.
        const std::optional<SettingsForm> boxes = CSettingDlg::Run(nullptr, shown, {"COM2"});
        QVERIFY(boxes);
        // The caller still has to hand the boxes and the same shown form to the store, as the
        // window does.
        const SettingsChoice choice = store.Choose(shown, *boxes);
        QCOMPARE(choice.settings.employeeName, std::string("이영희"));
        QCOMPARE(Value(choice, "EMPOLYEE_NAME"), std::optional<std::string>("이영희"));

        // Closing the dialog, rather than accepting it, makes `Run` return an empty optional.
        QTimer::singleShot(0, this, [] { QApplication::activeModalWidget()->close(); });
        QVERIFY(!CSettingDlg::Run(nullptr, shown, {"COM2"}));
    }

private:
    static QLineEdit* Edit(CSettingDlg& dialog, CSettingDlg::Control id) {
        // `qFatal` stops the run with the control id when the control isn't a line edit, instead
        // of the test failing later on a null pointer.
        auto* edit = qobject_cast<QLineEdit*>(dialog.control(id));
        if (edit == nullptr) {
            qFatal("control %d is no edit box", int(id));
        }
        return edit;
    }
    static QString Text(CSettingDlg& dialog, CSettingDlg::Control id) {
        return Edit(dialog, id)->text();
    }
    static QAbstractButton* Radio(CSettingDlg& dialog, CSettingDlg::Control id) {
        // Gives nullptr when the control isn't a button, with no check.
        return qobject_cast<QAbstractButton*>(dialog.control(id));
    }
    // On the button's indicator: a radio button only takes clicks on its
    // indicator and text, not on the empty width a layout gives it.
    static void ClickRadio(QAbstractButton* radio) {
        // Six pixels from the left edge and halfway down the height, which lands on the indicator.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
    }
    static QComboBox* SplitCombo(CSettingDlg& dialog) {
        return qobject_cast<QComboBox*>(dialog.control(CSettingDlg::TrackSplitCombo));
    }
    static QCheckBox* AutoUsage(CSettingDlg& dialog) {
        return qobject_cast<QCheckBox*>(dialog.control(CSettingDlg::AutoUsageCheck));
    }
    static QComboBox* Combo(CSettingDlg& dialog) {
        return qobject_cast<QComboBox*>(dialog.control(CSettingDlg::PortCombo));
    }
    static QPushButton* Button(QWidget& dialog, const char* text) {
        // Finds a push button by its exact text. The `QWidget&` parameter lets it search any
        // window, and `qFatal` ends the run when no button matches.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8(text)) {
                return button;
            }
        }
        qFatal("no button %s", text);
        return nullptr;
    }
};

}  // namespace movra

// The macro supplies `main` for this test class. The moc include below it is needed because the
// class is declared in this .cpp file with `Q_OBJECT`.
MOVRA_GUI_TEST_MAIN(movra::CSettingDlgTest)
#include "CSettingDlgTest.moc"
