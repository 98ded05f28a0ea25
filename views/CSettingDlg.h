#pragma once

// "설정": the vehicle and driver data of the driving record, the track cut
// time, the connection (automatic search or a fixed port) and, for this
// platform, the map tile server and the reverse-geocoding service; beside
// them the business-vehicle log's vehicle data, the rule that cuts a download
// into tracks and the usage filled in from remembered places.
//
// The dialog is handed what to show (the settings store's SettingsForm: the
// settings file's values and the profile's connection choice) and, on OK,
// hands back the boxes as the user left them. It reads and stores nothing
// itself: what an OK means, and which values are written, is the settings
// store's. Cancel and the close box hand back nothing.
//
// Use: Run(parent, shown, ports) — or Prepare(shown, ports) and exec() — then
// values().

#include <QDialog>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/SettingsStore.h"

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

    // Shows `shown`, offering `ports` (in this order) for the manual choice.
    void Prepare(const SettingsForm& shown, const std::vector<std::string>& ports);

    // The boxes as they stand: every value of the settings file by its key,
    // the connection option and the port chosen in the list.
    SettingsForm values() const;
    // The connection option: 0 = automatic search, 1 = manual port.
    int connectionIndex() const { return connectionIndex_; }
    std::string chosenPort() const;

    // Runs the dialog modally; the boxes on OK, nullopt when cancelled.
    static std::optional<SettingsForm> Run(QWidget* parent, const SettingsForm& shown,
                                           const std::vector<std::string>& ports);

    QWidget* control(Control id) const;

private:
    void SetConnectionIndex(int index);
    QLineEdit* Edit(Control id) const;

    SettingsForm shown_;
    QComboBox* trackSplit_ = nullptr;
    QCheckBox* autoUsage_ = nullptr;
    int connectionIndex_ = 0;
    std::map<int, QWidget*> controls_;
    QButtonGroup* connection_ = nullptr;
    QComboBox* ports_ = nullptr;
};

}  // namespace movra
