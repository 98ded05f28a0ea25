#pragma once

// The texts and captions of the program's message boxes and wait dialog, as
// the users know them. Kept in one place so the window, `movra` and the tests
// quote the same bytes.

#include <string>
#include <string_view>

namespace movra {

inline constexpr const char* kProgramCaption = "MovraViewer v1.7";
// The caption of the questions the program asks without a caption of their
// own: the application's name.
inline constexpr const char* kApplicationName = "MovraViewer";

inline constexpr const char* kNoDeviceText = "연결할 장치가 없습니다.\n다시 확인해주세요.";
inline constexpr const char* kDeviceConnectCaption = "장치 연결";
// The chosen port exists but the user may not open it: no permission (Linux:
// not in the dialout group) or another program holds it. %s is the port's name.
inline constexpr const char* kPortAccessDeniedFormat =
    "포트 %s를 열 수 없습니다. 접근 권한을 확인해주세요.";
// A logger that goes away in the middle of a conversation (unplugged, hang-up).
inline constexpr const char* kLinkLostText = "기기와의 연결이 끊어졌습니다.";

inline constexpr const char* kConfirmClearText =
    "기존의 불러온 데이터를 삭제하시겠습니까?\n[아니오]를 선택시 불러온 데이터가 유지됩니다.";
inline constexpr const char* kNoLogText = "저장된 로그정보가 없습니다";
inline constexpr const char* kReadLogCaption = "로그 읽기";
inline constexpr const char* kEraseDoneText = "기기의 모든 로그정보를 삭제 완료하였습니다";
inline constexpr const char* kEraseCaption = "로그정보 삭제";
inline constexpr const char* kEraseQuestionText =
    "현재 연결된 기기의 모든 로그 정보가 삭제됩니다.\n정말 삭제하시겠습니까?";
inline constexpr const char* kErasingWaitText =
    "기기의 모든 로그정보를 삭제하고 있습니다.\n잠시만 기다려주세요";
// The memory read's wait text, with the bytes read so far and the total.
inline constexpr const char* kReadingWaitFormat = "로그 파일을 추출중입니다.\n%d/%d";
inline constexpr const char* kLoadingWaitText = "로그 파일을 추출중입니다.\n잠시만 기다려주세요.";

inline constexpr const char* kCannotOpenLogText = "로그파일을 열 수 없습니다";
inline constexpr const char* kLoadLogCaption = "로그파일 불러오기";
inline constexpr const char* kCannotSaveLogText = "로그파일을 저장할 수 없습니다";
inline constexpr const char* kSaveLogCaption = "로그파일 저장하기";
inline constexpr const char* kSaveDoneText = "로그파일 저장을 완료하였습니다";
inline constexpr const char* kSaveSelectedQuestionText =
    "선택한 항목만 저장하시겠습니까?\n[예]:선택한 항목만 저장\n[아니오]:전체 항목 저장\n[취소]: "
    "저장하지 않음";

// The settings dialog's OK could not write the settings file (%s: its path);
// the settings still hold until the program ends.
inline constexpr const char* kCannotSaveSettingsFormat = "설정 파일을 저장할 수 없습니다.\n%s";
inline constexpr const char* kSettingsCaption = "설정";

// The save command was asked for the business-vehicle log of the ticked
// tracks only; %d is how many tracks that leaves out. The tax log counts every
// trip, so the user is told what changes before it is written.
inline constexpr const char* kVehicleLogLeavesOutFormat =
    "운행기록부에 선택한 트랙만 넣으면 선택하지 않은 트랙 %d개가 빠집니다.\n"
    "빠진 운행만큼 총주행거리와 업무사용비율이 달라지고, 계기판 거리는 빠진 운행을 건너뛰어 "
    "이어집니다.\n선택한 트랙만으로 운행기록부를 저장하시겠습니까?";

// A format with its one %d replaced by `count`.
inline std::string FormatCount(std::string_view format, long long count) {
    const std::size_t at = format.find("%d");
    if (at == std::string_view::npos) {
        return std::string(format);
    }
    return std::string(format.substr(0, at)) + std::to_string(count) +
           std::string(format.substr(at + 2));
}

// A format above with its one %s replaced by `value` (taken as it is, however
// long and whatever it holds).
inline std::string FormatMessage(std::string_view format, std::string_view value) {
    const std::size_t at = format.find("%s");
    if (at == std::string_view::npos) {
        return std::string(format);
    }
    std::string text;
    text.reserve(format.size() - 2 + value.size());
    text.append(format.substr(0, at));
    text.append(value);
    text.append(format.substr(at + 2));
    return text;
}

}  // namespace movra
