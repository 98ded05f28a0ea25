/*
 * Tests TerminalUi, which shows messages, questions, progress and waits as text on its out stream
 * and reads replies from its in stream. With outIsTerminal set it redraws one status line in place
 * using "\r\033[K"; without it, it prints a line only for changes that matter. Each shown message
 * gets "movra:" English lines from EnglishFor, which translates known Korean messages line by
 * line. The fixture builds temporary streams, optionally prefilled with typed input.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/Messages.h"
#include "cli/TerminalUi.h"

namespace movra::cli {
namespace {

class TerminalUiTest : public ::testing::Test {
protected:
    // The typed text is written to the input file and rewound so the UI reads it from the start.
    // Options such as clock must be set before this call, because the UI is built from options_
    // here.
    void Make(bool terminal, bool ask, const std::string& typed = "") {
        options_.out = std::tmpfile();
        options_.in = std::tmpfile();
        std::fputs(typed.c_str(), options_.in);
        std::rewind(options_.in);
        options_.outIsTerminal = terminal;
        options_.askOnTerminal = ask;
        ui_ = std::make_unique<TerminalUi>(options_);
    }
    // Make may not have run, in which case there are no streams to close.
    ~TerminalUiTest() override {
        ui_.reset();
        if (options_.out != nullptr) {
            std::fclose(options_.out);
            std::fclose(options_.in);
        }
    }
    std::string Shown() {
        std::fflush(options_.out);
        std::rewind(options_.out);
        std::string text;
        int c;
        // Reads byte by byte so escape sequences and text without a final newline come back whole.
        while ((c = std::fgetc(options_.out)) != EOF) {
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

    TerminalUi::Options options_;
    std::unique_ptr<TerminalUi> ui_;
};

TEST_F(TerminalUiTest, AMessageIsShownWithItsCaptionAndAnEnglishLineUnderIt) {
    Make(false, false);
    EXPECT_EQ(ui_->ShowMessage(kNoDeviceText, kDeviceConnectCaption, MessageIcon::Warning,
                               MessageButtons::Ok),
              MessageAnswer::Ok);
    // The format is "[caption] " plus the Korean text, then one "movra: " line per English line.
    EXPECT_EQ(Shown(),
              "[장치 연결] 연결할 장치가 없습니다.\n다시 확인해주세요.\n"
              "movra: no logger answered on any port, and no logger drive was found\n");
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->messages()[0].caption, kDeviceConnectCaption);
}

// A message that names its port gets an English line naming the same port.
TEST(EnglishForTest, AMessageWithAPortNameKeepsTheNameInEnglish) {
    const std::string english =
        " cannot be opened: no permission (on Linux, join the dialout group) or another program "
        "holds it";
    const struct {
        std::string korean;
        std::string english;
    } cases[] = {
        {FormatMessage(kPortAccessDeniedFormat, "/dev/ttyUSB0"), "port /dev/ttyUSB0" + english},
        {FormatMessage(kPortAccessDeniedFormat, "COM3"), "port COM3" + english},
        {FormatMessage(kPortAccessDeniedFormat, "%s"), "port %s" + english},
        {"포트 COM3를 열 수 없습니다.", ""},
        {kNoDeviceText, "no logger answered on any port, and no logger drive was found"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EnglishFor(c.korean), c.english) << c.korean;
    }
}

// The damaged-file messages carry their count, and the drive reader's closing
// message names a file on each line: each gets its English line.
TEST(EnglishForTest, CountsAndFileListsAreTranslatedLineByLine) {
    EXPECT_EQ(EnglishFor("로그파일이 손상되어 트랙 포인트 12개만 불러왔습니다."),
              "the log file is damaged; only 12 track points were read");
    EXPECT_EQ(EnglishFor("로그파일이 손상되어 트랙 3개만 불러왔습니다."),
              "the log file is damaged; only 3 tracks were read");
    EXPECT_EQ(EnglishFor("/m/track/b.gpx: 로그파일이 손상되어 트랙 포인트 1개만 불러왔습니다.\n"
                         "/m/track/d.gpx: 파일에 트랙 포인트가 없습니다\n"
                         "/m/track/e.gpx: 로그파일을 열 수 없습니다"),
              "/m/track/b.gpx: the log file is damaged; only 1 track points were read\n"
              "/m/track/d.gpx: the file holds no track point\n"
              "/m/track/e.gpx: the log file cannot be opened");
    // A count that is not a number is not translated. On the next line, one unknown line empties
    // the whole result, not just that line.
    EXPECT_EQ(EnglishFor("로그파일이 손상되어 트랙 포인트 x개만 불러왔습니다."), "");
    EXPECT_EQ(EnglishFor("a.gpx: 알 수 없는 말\nb.gpx: 로그파일을 열 수 없습니다"), "");
}

TEST_F(TerminalUiTest, EveryEnglishLineOfAMessageIsMarked) {
    Make(false, false);
    ui_->ShowMessage("a.gpx: 로그파일을 열 수 없습니다\nb.gpx: 파일에 트랙 포인트가 없습니다",
                     kLoadLogCaption, MessageIcon::Warning, MessageButtons::Ok);
    EXPECT_EQ(Shown(),
              "[로그파일 불러오기] a.gpx: 로그파일을 열 수 없습니다\nb.gpx: 파일에 트랙 포인트가 "
              "없습니다\nmovra: a.gpx: the log file cannot be opened\nmovra: b.gpx: the file holds "
              "no track point\n");
}

// Without a terminal and with asking off, a preset answer is used if there is one. Otherwise a
// YesNo question gets No and a YesNoCancel question gets Cancel.
TEST_F(TerminalUiTest, QuestionsTakeThePresetAnswerElseTheCautiousOneWithoutATerminal) {
    Make(false, false);
    ui_->SetAnswer(kEraseQuestionText, MessageAnswer::Yes);
    EXPECT_EQ(ui_->ShowMessage(kEraseQuestionText, kApplicationName, MessageIcon::None,
                               MessageButtons::YesNo),
              MessageAnswer::Yes);
    EXPECT_EQ(ui_->ShowMessage(kConfirmClearText, kApplicationName, MessageIcon::None,
                               MessageButtons::YesNo),
              MessageAnswer::No);
    EXPECT_EQ(ui_->ShowMessage(kSaveSelectedQuestionText, kApplicationName, MessageIcon::None,
                               MessageButtons::YesNoCancel),
              MessageAnswer::Cancel);
}

TEST_F(TerminalUiTest, QuestionsAreAskedOnTheTerminalUntilTheReplyIsClear) {
    // "maybe" is unclear, so the question is asked again, and "예" answers Yes. "x" is unclear, and
    // "c" answers Cancel.
    Make(false, true, "maybe\n예\nx\nc\n");
    EXPECT_EQ(ui_->ShowMessage(kEraseQuestionText, kApplicationName, MessageIcon::None,
                               MessageButtons::YesNo),
              MessageAnswer::Yes);
    EXPECT_EQ(ui_->ShowMessage(kSaveSelectedQuestionText, kApplicationName, MessageIcon::None,
                               MessageButtons::YesNoCancel),
              MessageAnswer::Cancel);
    // The input has ended: the cautious answer.
    EXPECT_EQ(ui_->ShowMessage(kEraseQuestionText, kApplicationName, MessageIcon::None,
                               MessageButtons::YesNo),
              MessageAnswer::No);
}

// A line is printed when progress is shown and when the overall position changes. The repeated
// SetOverallPos(1) adds nothing, and the item position shows 100/0 because no item range was set.
// The wait text prints once with its newline turned into a space; the later count and HideWait
// print nothing.
TEST_F(TerminalUiTest, WithoutATerminalProgressBecomesALinePerStepThatMatters) {
    Make(false, false);
    ui_->SetOverallRange(2);
    ui_->SetAddressRange(0);
    ui_->ShowProgress();
    for (int i = 1; i <= 100; ++i) {
        ui_->SetItemPos(i);  // per-record steps make no line of their own
    }
    ui_->SetOverallPos(1);
    ui_->SetOverallPos(1);
    ui_->HideProgress();
    ui_->SetWaitText("로그 파일을 추출중입니다.\n0/4096");
    ui_->ShowWait();
    ui_->SetWaitText("로그 파일을 추출중입니다.\n1024/4096");
    ui_->HideWait();
    const std::string shown = Shown();
    EXPECT_EQ(shown,
              "전체 진행률 [....................] 0/2  건별 진행률 0/0  주소변환 진행률 0/0\n"
              "전체 진행률 [##########..........] 1/2  건별 진행률 100/0  주소변환 진행률 0/0\n"
              "로그 파일을 추출중입니다. 0/4096\n");
}

// The memory read: on a terminal a bar redrawn in place with the rate and
// the time left; without one, the plain line of the test above.
TEST_F(TerminalUiTest, OnATerminalTheMemoryReadIsABarRedrawnInPlace) {
    // The clock is advanced 1.25 s between updates, giving the same rate and time left as the
    // ProgressBarTest case. A second wait line of the form done/total becomes the bar, and
    // HideWait wipes the line.
    double now = 100.0;
    options_.clock = [&now] { return now; };
    Make(true, false);
    ui_->SetWaitText("로그 파일을 추출중입니다.\n0/30052");
    ui_->ShowWait();
    now += 1.25;
    ui_->SetWaitText("로그 파일을 추출중입니다.\n14336/30052");
    ui_->HideWait();
    const std::string shown = Shown();
    EXPECT_EQ(shown,
              "\r\033[K로그 파일을 추출중입니다. [................]   0%  0.0/29.3 KiB  -- B/s  "
              "--:-- 남음"
              "\r\033[K로그 파일을 추출중입니다. [#######.........]  47%  14.0/29.3 KiB  11.2 "
              "KiB/s  00:02 남음"
              "\r\033[K");
}

// A second line that is not a count stays as text, joined to the first with a space.
TEST_F(TerminalUiTest, OnATerminalAnotherWaitTextStaysAsItIs) {
    Make(true, false);
    ui_->SetWaitText(kLoadingWaitText);
    ui_->ShowWait();
    EXPECT_EQ(Shown(), "\r\033[K로그 파일을 추출중입니다. 잠시만 기다려주세요.");
}

// Position 2 of 4 fills 10 of the 20 marks.
TEST_F(TerminalUiTest, OnATerminalProgressIsOneStatusLineThatMessagesClear) {
    Make(true, false);
    ui_->SetOverallRange(4);
    ui_->ShowProgress();
    ui_->SetOverallPos(2);
    ui_->ShowMessage(kNoLogText, kReadLogCaption, MessageIcon::Warning, MessageButtons::Ok);
    ui_->HideProgress();
    const std::string shown = Shown();
    EXPECT_NE(shown.find("\r\033[K전체 진행률 [##########..........] 2/4"), std::string::npos);
    // The status line is wiped before the message and after the hide.
    EXPECT_NE(shown.find("\r\033[K[로그 읽기]"), std::string::npos);
    // The final 4 bytes are \r, ESC, '[' and 'K', the wipe written by HideProgress.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");
}

}  // namespace
}  // namespace movra::cli
