#pragma once

// The user interface of `movra`: the terminal. Messages go to stderr, each
// Korean text with an English line under it; questions are answered by what
// the command line said, else asked on the terminal, else given the cautious
// answer (No / Cancel). The progress and wait dialogs become one status line
// on a terminal and plain lines otherwise; while a logger's memory is read the
// terminal's line is a progress bar with the bytes, the rate and the time left
// (ProgressBar.h). There is no track panel and no map (the controller gets
// none). The log file list is handed to the command, which answers it from
// --pick.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/ProgressDisplay.h"
#include "app/UserInterface.h"
#include "app/WaitDisplay.h"

namespace movra::cli {

// The English line for one of the program's Korean texts (the damaged-file
// messages with their count), or for a list of "<file>: <text>" lines one
// English line each; empty when there is none.
std::string EnglishFor(const std::string& koreanText);

class TerminalUi : public UserInterface, public ProgressDisplay, public WaitDisplay {
public:
    struct Options {
        std::FILE* out = stderr;
        bool outIsTerminal = false;  // status line with \r; else plain lines
        bool askOnTerminal = false;  // questions without a preset answer go to stdin
        std::FILE* in = stdin;
        // Seconds on a steady clock, for the transfer rate; the system's when empty.
        std::function<double()> clock;
    };

    explicit TerminalUi(Options options);
    ~TerminalUi() override;

    // The answer to give, without asking, when `text` is asked.
    void SetAnswer(const std::string& text, MessageAnswer answer) { answers_[text] = answer; }

    // Where the log file list goes; the command answers it later (never from
    // inside the call).
    std::function<void(const std::vector<TrackHistory>&)> onHistoryList;
    std::function<void(const std::vector<LogFileEntry>&)> onDriveFileList;

    // Every message shown so far, as (caption, text), for the command's verdict.
    struct Shown {
        std::string text;
        std::string caption;
        MessageIcon icon;
    };
    const std::vector<Shown>& messages() const { return messages_; }

    // Writes a line of our own to the same stream, below the status line.
    void PrintLine(const std::string& line);

    // UserInterface
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    void ShowLogFileListFromHistories(const std::vector<TrackHistory>& histories) override;
    void ShowLogFileListFromDriveFiles(const std::vector<LogFileEntry>& files) override;
    void ShowTrackList(const std::vector<Track>&) override {}
    void SetCaption(const std::string& caption) override;
    std::optional<FileChoice> ChooseFileToOpen(const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<FileChoice> ChooseFileToSave(const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<SettingsForm> RunSettingsDialog(const SettingsForm&,
                                                  const std::vector<std::string>&) override {
        return std::nullopt;
    }
    void ShowReport(const std::vector<Track>&, const SettingsRecord&) override {}

    // ProgressDisplay and WaitDisplay: one status line.
    void SetOverallRange(int total) override;
    void SetOverallPos(int done) override;
    void SetItemRange(int total) override;
    void SetItemPos(int done) override;
    void SetAddressRange(int total) override;
    void SetAddressPos(int done) override;
    void ShowProgress() override;
    void HideProgress() override;
    void CenterProgress() override {}
    void SetWaitText(const std::string& text) override;
    void ShowWait() override;
    void HideWait() override;
    void CenterWait() override {}

private:
    struct Bar {
        int total = 0;
        int done = 0;
    };

    MessageAnswer Ask(const std::string& text, MessageButtons buttons);
    std::string StatusText() const;
    void Redraw();
    void ClearStatus();
    void PlainLineIfChanged();

    Options options_;
    std::map<std::string, MessageAnswer> answers_;
    std::vector<Shown> messages_;
    Bar overall_, item_, address_;
    bool progressShown_ = false;
    std::string waitText_;
    bool waitShown_ = false;
    // The memory read's byte counter in the wait text, and when it started.
    bool counting_ = false;
    std::uint64_t countDone_ = 0;
    std::uint64_t countTotal_ = 0;
    double countStart_ = 0.0;
    bool statusOnScreen_ = false;
    std::string lastPlainLine_;
};

}  // namespace movra::cli
