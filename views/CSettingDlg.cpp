/*
 * Builds the settings dialog and moves a SettingsForm in and out of it. Each control is registered
 * in controls_ under its Control id. The kBoxKeys table ties each text box to its settings key,
 * and both Prepare and values walk that table, so the two directions stay symmetric. Run creates
 * the dialog, calls Prepare, runs it modally and returns values() only on OK. The connection
 * radios, the port list and connectionIndex_ are kept in step by SetConnectionIndex.
 */
#include "views/CSettingDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <array>

#include "app/SettingsStore.h"
#include "geocode/GeocodeConfig.h"
#include "views/DialogSupport.h"

namespace movra {

namespace {

// The boxes typed into, by the settings file's key they show.
struct BoxKey {
    CSettingDlg::Control id;
    std::string_view key;
};

// Every id here must be created as a QLineEdit by addEdit in the constructor. Prepare and values
// dereference Edit(id) without checking, and Edit gives null for any other id.
const std::array<BoxKey, 15> kBoxKeys = {{
    {CSettingDlg::CarMileageEdit, kCarMileageKey.key},
    {CSettingDlg::OilBillEdit, kOilBillKey.key},
    {CSettingDlg::EmployeeNumberEdit, kEmployeeNumberKey.key},
    {CSettingDlg::EmployeeNameEdit, kEmployeeNameKey.key},
    {CSettingDlg::TrackCutTimeEdit, kTrackCutTimeKey.key},
    {CSettingDlg::MapTileUrlEdit, kMapTileUrlSetting},
    {CSettingDlg::GeocodeUrlEdit, kGeocodeUrlSetting},
    {CSettingDlg::GeocodeKeyEdit, kGeocodeKeySetting},
    {CSettingDlg::CorpNameEdit, kCorpNameKey.key},
    {CSettingDlg::BizRegNumEdit, kBizRegNumKey.key},
    {CSettingDlg::DepartmentEdit, kDepartmentKey.key},
    {CSettingDlg::CarModelEdit, kCarModelKey.key},
    {CSettingDlg::CarNumberEdit, kCarNumberKey.key},
    {CSettingDlg::OdometerStartEdit, kOdometerStartKey.key},
    {CSettingDlg::TrackStopTimeEdit, kTrackStopTimeKey.key},
}};

// fromStdString reads the bytes as UTF-8.
QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

CSettingDlg::CSettingDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("설정"));
    // No close box; a close request from the window manager counts as Cancel.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // Puts the label in column 0, a right-aligned box in column 1 and an optional unit in column
    // 2, then registers the box under id. It returns the box so the caller can add a validator or
    // change the alignment.
    auto addEdit = [this](QGridLayout* grid, int row, Control id, const QString& label,
                          const QString& unit) {
        auto* edit = new QLineEdit(this);
        edit->setAlignment(Qt::AlignRight);
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(edit, row, 1);
        if (!unit.isEmpty()) {
            grid->addWidget(new QLabel(unit, this), row, 2);
        }
        controls_[id] = edit;
        return edit;
    };

    auto* vehicle = new QGroupBox(QStringLiteral("차량정보 설정"), this);
    auto* vehicleGrid = new QGridLayout(vehicle);
    addEdit(vehicleGrid, 0, CarMileageEdit, QStringLiteral("연비"), QStringLiteral("Km/L"));
    addEdit(vehicleGrid, 1, OilBillEdit, QStringLiteral("유류비"), QStringLiteral("KRW/L"));
    addEdit(vehicleGrid, 2, EmployeeNumberEdit, QStringLiteral("사번"), QString());
    addEdit(vehicleGrid, 3, EmployeeNameEdit, QStringLiteral("이름"), QString());

    auto* trackTime = new QGroupBox(QStringLiteral("트랙시간 설정"), this);
    auto* trackGrid = new QGridLayout(trackTime);
    QLineEdit* cutTime =
        addEdit(trackGrid, 0, TrackCutTimeEdit, QStringLiteral("트랙시간"), QStringLiteral("초"));
    // Only digits can be typed (or pasted) into the box.
    cutTime->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), cutTime));
    auto* note = new QLabel(QStringLiteral("*단말기에서 로그 읽어올 때만 적용됨\n"
                                           "*파일에서 로그 읽어올 때는 적용되지 않음\n"
                                           "*지점의 시간차이보다 클 경우 트랙 분리"),
                            this);
    trackGrid->addWidget(note, 1, 0, 1, 3);
    // Prepare and values read this by index: 1 means split at stops, and anything else means split
    // by time.
    trackSplit_ = new QComboBox(this);
    // In the order of TrackSplitMode: "time", then "stop".
    trackSplit_->addItem(QStringLiteral("트랙시간 기준"));
    trackSplit_->addItem(QStringLiteral("정차 위치 기준"));
    controls_[TrackSplitCombo] = trackSplit_;
    trackGrid->addWidget(new QLabel(QStringLiteral("트랙 분리"), this), 2, 0);
    trackGrid->addWidget(trackSplit_, 2, 1);
    QLineEdit* stopTime =
        addEdit(trackGrid, 3, TrackStopTimeEdit, QStringLiteral("정차시간"), QStringLiteral("초"));
    // The pattern also allows an empty box, since it matches zero digits.
    stopTime->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), stopTime));
    trackGrid->addWidget(
        new QLabel(QStringLiteral("*정차 위치 기준: 정차시간 이상 100m 안에 머문 곳이나\n"
                                  " 정차시간보다 긴 기록 공백에서 트랙 분리"),
                   this),
        4, 0, 1, 3);
    // Stored as "1" or "0" by values.
    autoUsage_ =
        new QCheckBox(QStringLiteral("같은 출발지·도착지의 사용용도와 운행목적 자동 입력"), this);
    controls_[AutoUsageCheck] = autoUsage_;
    trackGrid->addWidget(autoUsage_, 5, 0, 1, 3);

    auto* vehicleLog = new QGroupBox(QStringLiteral("업무용승용차 운행기록부 설정"), this);
    auto* vehicleLogGrid = new QGridLayout(vehicleLog);
    addEdit(vehicleLogGrid, 0, CorpNameEdit, QStringLiteral("법인명(상호)"), QString())
        ->setAlignment(Qt::AlignLeft);
    addEdit(vehicleLogGrid, 1, BizRegNumEdit, QStringLiteral("사업자등록번호"), QString())
        ->setAlignment(Qt::AlignLeft);
    addEdit(vehicleLogGrid, 2, DepartmentEdit, QStringLiteral("부서"), QString())
        ->setAlignment(Qt::AlignLeft);
    addEdit(vehicleLogGrid, 3, CarModelEdit, QStringLiteral("차종"), QString())
        ->setAlignment(Qt::AlignLeft);
    addEdit(vehicleLogGrid, 4, CarNumberEdit, QStringLiteral("자동차등록번호"), QString())
        ->setAlignment(Qt::AlignLeft);
    QLineEdit* odometer = addEdit(vehicleLogGrid, 5, OdometerStartEdit,
                                  QStringLiteral("주행 전 계기판 거리"), QStringLiteral("km"));
    // Allows digits with commas, then an optional single dot and decimals: "12,345.6" is accepted
    // and "1.2.3" is not.
    odometer->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9,]*(\\.[0-9]*)?")), odometer));
    auto* vehicleLogNote =
        new QLabel(QString::fromUtf8(kVehicleLogNote.data(), int(kVehicleLogNote.size())), this);
    vehicleLogNote->setWordWrap(true);
    vehicleLogGrid->addWidget(vehicleLogNote, 6, 0, 1, 3);

    auto* connectionBox = new QGroupBox(QStringLiteral("연결 설정"), this);
    auto* connectionLayout = new QVBoxLayout(connectionBox);
    auto* autoSearch = new QRadioButton(QStringLiteral("자동 검색 및 연결"), this);
    auto* manualPort = new QRadioButton(QStringLiteral("수동으로 COMPORT 지정"), this);
    connection_ = new QButtonGroup(this);
    // The button ids are the values of connectionIndex_: 0 searches automatically, 1 uses the port
    // chosen in the list.
    connection_->addButton(autoSearch, 0);
    connection_->addButton(manualPort, 1);
    ports_ = new QComboBox(this);
    ports_->setEditable(false);
    connectionLayout->addWidget(autoSearch);
    connectionLayout->addWidget(manualPort);
    connectionLayout->addWidget(ports_);
    controls_[AutoSearchRadio] = autoSearch;
    controls_[ManualPortRadio] = manualPort;
    controls_[PortCombo] = ports_;
    // A click on either radio goes through SetConnectionIndex, which also enables or disables the
    // port list.
    connect(connection_, &QButtonGroup::idClicked, this, &CSettingDlg::SetConnectionIndex);

    auto* services = new QGroupBox(QStringLiteral("지도 및 주소변환 설정"), this);
    auto* serviceGrid = new QGridLayout(services);
    addEdit(serviceGrid, 0, MapTileUrlEdit, QStringLiteral("지도 타일 URL"), QString())
        ->setAlignment(Qt::AlignLeft);
    addEdit(serviceGrid, 1, GeocodeUrlEdit, QStringLiteral("주소변환 URL"), QString())
        ->setAlignment(Qt::AlignLeft);
    QLineEdit* key =
        addEdit(serviceGrid, 2, GeocodeKeyEdit, QStringLiteral("주소변환 키"), QString());
    key->setAlignment(Qt::AlignLeft);
    // The service key is a secret: never shown, and the box cannot be copied from.
    key->setEchoMode(QLineEdit::Password);
    // What the OK does with these: the main window puts a new tile server
    // under the map at once; the address lookups that start after the OK use
    // the new service (one already running finishes with the old).
    serviceGrid->addWidget(new QLabel(QString::fromUtf8(kServiceSettingsNote), this), 3, 0, 1, 3);

    auto* ok = new QPushButton(QStringLiteral("확인"), this);
    auto* cancel = new QPushButton(QStringLiteral("취소"), this);
    // Enter in any box triggers OK.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CSettingDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSettingDlg::reject);
    auto* buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    // Two columns: the dialog has grown too tall for one on a laptop screen.
    auto* left = new QVBoxLayout;
    left->addWidget(vehicle);
    left->addWidget(vehicleLog);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(trackTime);
    right->addWidget(connectionBox);
    right->addWidget(services);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);

    const QSize size = DialogUnitsToPixels(this, 217, 327);
    // Never smaller than the layout needs, whatever the dialog-unit size comes to.
    resize(std::max(size.width(), layout->sizeHint().width()),
           std::max(size.height(), layout->sizeHint().height()));
}

QWidget* CSettingDlg::control(Control id) const {
    const auto found = controls_.find(id);
    // Null for an id that was never registered.
    return found == controls_.end() ? nullptr : found->second;
}

QLineEdit* CSettingDlg::Edit(Control id) const {
    // Null for a registered control that is not a text box, such as the split combo or the radios.
    return qobject_cast<QLineEdit*>(control(id));
}

void CSettingDlg::Prepare(const SettingsForm& shown, const std::vector<std::string>& ports) {
    // The copy lets chosenPort fall back to the saved port when the list offers none.
    shown_ = shown;
    for (const BoxKey& box : kBoxKeys) {
        Edit(box.id)->setText(FromUtf8(shown.Text(box.key)));
    }
    // Any stored value other than kTrackSplitStop, including an empty one, selects splitting by
    // time.
    trackSplit_->setCurrentIndex(shown.Text(kTrackSplitKey.key) == kTrackSplitStop ? 1 : 0);
    // Only the exact text "1" checks the box.
    autoUsage_->setChecked(shown.Text(kAutoUsageKey.key) == "1");

    ports_->clear();
    for (const std::string& port : ports) {
        ports_->addItem(FromUtf8(port));
    }
    // The list starts at the port chosen last time when it is still there, so
    // an OK for another setting does not move the manual port to the first one.
    const int saved = ports_->findText(FromUtf8(shown.manualPort));
    // A saved port that is missing from the list selects the first port. With an empty list the
    // combo keeps no current item, and chosenPort then falls back.
    ports_->setCurrentIndex(saved >= 0 ? saved : 0);
    SetConnectionIndex(shown.autoFindPort ? 0 : 1);
}

// Called both by Prepare and by a radio click, so the radios and the port list always match
// connectionIndex_. For an id with no button, only the index and the list's enabled state change.
void CSettingDlg::SetConnectionIndex(int index) {
    connectionIndex_ = index;
    if (QAbstractButton* button = connection_->button(index)) {
        button->setChecked(true);
    }
    ports_->setEnabled(index != 0);
}

std::string CSettingDlg::chosenPort() const {
    // With no port offered the saved port stays as it was.
    if (ports_->count() == 0 || ports_->currentIndex() < 0) {
        return shown_.manualPort;
    }
    return ports_->currentText().toStdString();
}

// Builds a fresh form, so it holds only the table's keys, the split and auto-usage keys and the
// two port fields. insert_or_assign replaces any value a box may already have put under the same
// key.
SettingsForm CSettingDlg::values() const {
    SettingsForm form;
    for (const BoxKey& box : kBoxKeys) {
        form.texts[std::string(box.key)] = Edit(box.id)->text().toStdString();
    }
    const bool stop = trackSplit_->currentIndex() == 1;
    form.texts.insert_or_assign(std::string(kTrackSplitKey.key),
                                std::string(stop ? kTrackSplitStop : kTrackSplitTime));
    form.texts.insert_or_assign(std::string(kAutoUsageKey.key),
                                std::string(autoUsage_->isChecked() ? "1" : "0"));
    form.autoFindPort = connectionIndex_ == 0;
    form.manualPort = chosenPort();
    return form;
}

// The dialog lives on the stack, and values() is read after exec returns but before the dialog is
// destroyed. Cancel or closing the window gives nullopt.
std::optional<SettingsForm> CSettingDlg::Run(QWidget* parent, const SettingsForm& shown,
                                             const std::vector<std::string>& ports) {
    CSettingDlg dialog(parent);
    dialog.Prepare(shown, ports);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.values();
}

}  // namespace movra
