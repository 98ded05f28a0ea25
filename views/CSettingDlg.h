#pragma once

// "설정": the vehicle and driver data of the driving record, the track cut
// time, the connection (automatic search or a fixed port) and, for this
// platform, the map tile server and the reverse-geocoding service; beside
// them the business-vehicle log's vehicle data, the rule that cuts a download
// into tracks and the usage filled in from remembered places.
//
// Opening reads the settings file and the profile
// (QSettings("MOVRAWORKS", "MovraViewer")). OK closes and hands back the
// user's choice: the record, the connection option and port, and every value
// for the settings file ("CAR_MILEAGE", "OIL_BILL", "EMPOLYEE_NUM",
// "EMPOLYEE_NAME", "TRACK_CUT_TIME", the service settings, the later
// settings), each marked whether the user changed it. The dialog stores
// nothing: the controller writes the file and the profile values
// "SETTINGS/AUTO_FINDING_COMPORT" and "SETTINGS/MANUAL_COMPORT". Cancel and
// the close box hand back nothing.
//
// Use: Run(parent, ports) — or Prepare(ports) and exec() — then choice().

#include <QDialog>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/ExtendedSettings.h"
#include "app/UserInterface.h"
#include "tracks/SettingsRecord.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace movra {

class CSettingDlg : public QDialog {
    Q_OBJECT

public:
    // The note under the map and address service boxes.
    static constexpr const char* kServiceSettingsNote =
        "*지도 타일 URL은 확인을 누르면 바로 적용됨\n"
        "*주소변환 URL과 키는 다음 주소 변환부터 적용됨";

    // The controls by the numbers they have always had.
    enum Control {
        CarMileageEdit = 1022,
        OilBillEdit = 1021,
        EmployeeNumberEdit = 1010,
        EmployeeNameEdit = 1011,
        TrackCutTimeEdit = 401,
        AutoSearchRadio = 1027,
        ManualPortRadio = 1028,
        PortCombo = 331,
        // This platform's group.
        MapTileUrlEdit = 1040,
        GeocodeUrlEdit = 1041,
        GeocodeKeyEdit = 1042,
        // The track split rule and the remembered places.
        TrackSplitCombo = 402,
        TrackStopTimeEdit = 403,
        AutoUsageCheck = 404,
        // The business-vehicle log.
        CorpNameEdit = 1050,
        BizRegNumEdit = 1051,
        DepartmentEdit = 1052,
        CarModelEdit = 1053,
        CarNumberEdit = 1054,
        OdometerStartEdit = 1055,
    };

    explicit CSettingDlg(QWidget* parent = nullptr);

    // Fills the dialog from the settings file and the profile, offering
    // `ports` (in this order) for the manual choice.
    void Prepare(const std::vector<std::string>& ports);

    // After OK: the record as it will be stored, the connection option (0 =
    // automatic search, 1 = manual port) and the port chosen in the list.
    const SettingsRecord& settings() const { return record_; }
    const ExtendedSettings& extended() const { return extended_; }
    int connectionIndex() const { return connectionIndex_; }
    std::string chosenPort() const;
    SettingsChoice choice() const;

    // Runs the dialog modally; nullopt when cancelled.
    static std::optional<SettingsChoice> Run(QWidget* parent,
                                             const std::vector<std::string>& ports);

    QWidget* control(Control id) const;

public slots:
    void accept() override;  // "확인": take the boxes' values, then close

private:
    void SetConnectionIndex(int index);
    QLineEdit* Edit(Control id) const;
    // The text the settings file gets for one of the later settings' controls.
    QString ExtendedValue(Control id) const;
    ExtendedSettings ExtendedFromControls() const;

    SettingsRecord record_;
    ExtendedSettings extended_;
    std::vector<SettingValue> fileValues_;  // after OK
    // What the later settings' controls showed when the dialog opened.
    std::map<int, QString> shownExtendedValues_;
    QComboBox* trackSplit_ = nullptr;
    QCheckBox* autoUsage_ = nullptr;
    int connectionIndex_ = 0;
    QString savedManualPort_;
    // What the service boxes showed when the dialog opened.
    std::map<int, QString> shownServiceValues_;
    std::map<int, QWidget*> controls_;
    QButtonGroup* connection_ = nullptr;
    QComboBox* ports_ = nullptr;
};

}  // namespace movra
