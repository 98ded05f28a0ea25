/*
 * Stands in for the window's message boxes and progress dialogs on a terminal. Messages are
 * printed with an English line under the Korean texts it knows. Questions are answered from preset
 * answers, from the terminal, or with a cautious default. Progress and wait state become one
 * status line: on a terminal it is redrawn in place and cleared before any other output, as
 * tracked by statusOnScreen_; without a terminal, a new line is printed only when its key changes.
 * Nothing is drawn until ShowProgress or ShowWait. SetWaitText also recognises the memory read's
 * byte counter and times it for TransferBarText.
 */
#include "cli/TerminalUi.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/Messages.h"
#include "cli/ProgressBar.h"
#include "tracks/CsvExport.h"
#include "tracks/GpxFile.h"

namespace movra::cli {
namespace {

// Pairs a program text with its English line; a Korean text containing %s acts as a pattern whose
// value is carried over.
struct Translation {
    std::string_view korean;
    const char* english;
};

// The program's texts that `movra` can come to show, with the line printed
// under each for readers without Korean.
constexpr Translation kTranslations[] = {
    {kNoDeviceText, "no logger answered on any port, and no logger drive was found"},
    {kPortAccessDeniedFormat,
     "port %s cannot be opened: no permission (on Linux, join the dialout group) or another "
     "program holds it"},
    {kNoLogText, "the logger holds no stored log"},
    {kEraseDoneText, "the logger's log has been erased"},
    {kEraseQuestionText, "every log on the connected logger will be erased; erase it?"},
    {kErasingWaitText, "erasing the logger's log, please wait"},
    {kLoadingWaitText, "reading the log file, please wait"},
    {kCannotOpenLogText, "the log file cannot be opened"},
    {kCannotSaveLogText, "the log file cannot be saved"},
    {kSaveDoneText, "the log file has been saved"},
    {kFileListSaveFailed, "the track list CSV cannot be saved"},
    {kFileListSaved, "the track list CSV has been saved"},
    {kPathCsvSaveFailed, "the path CSV cannot be saved"},
    {kPathCsvSaved, "the path CSV has been saved"},
    {kGpxNoTrackPoints, "the file holds no track point"},
    {kGpxSaveFailed, "the GPX file cannot be saved"},
    {kGpxSaved, "the GPX file has been saved"},
    {kConfirmClearText, "delete the tracks loaded so far? (No keeps them)"},
    {kLinkLostText, "the connection to the logger was lost"},
};

// Keeps the wait text on one terminal line, since a newline would break the in-place redraw of the
// status line.
std::string OneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}

// Everything before the first newline, or the whole text when there is none.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The memory read's wait text, kReadingWaitFormat: its first line, then
// "<bytes read>/<bytes in all>".
bool ReadByteCounter(const std::string& text, std::uint64_t& done, std::uint64_t& total) {
    // The label is the format's first line including its newline. What follows must be exactly two
    // decimal numbers joined by one slash, for example "2048/65536", giving done 2048 and total
    // 65536; any extra character fails the match.
    const std::string_view format = kReadingWaitFormat;
    const std::string_view label = format.substr(0, format.find('\n') + 1);
    if (!std::string_view(text).starts_with(label)) {
        return false;
    }
    const std::string_view counter = std::string_view(text).substr(label.size());
    const std::size_t slash = counter.find('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    const char* end = counter.data() + counter.size();
    const auto first = std::from_chars(counter.data(), counter.data() + slash, done);
    const auto second = std::from_chars(counter.data() + slash + 1, end, total);
    return first.ec == std::errc() && first.ptr == counter.data() + slash &&
           second.ec == std::errc() && second.ptr == end;
}

// Seconds on the monotonic clock; only differences are used, so the epoch does not matter.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The damaged-file messages, which carry a count: "<before>N<after>".
struct CountTranslation {
    std::string_view before;
    std::string_view after;
    const char* english;  // with %s for the count
};

constexpr CountTranslation kCountTranslations[] = {
    {"로그파일이 손상되어 트랙 포인트 ", "개만 불러왔습니다.",
     "the log file is damaged; only %s track points were read"},
    {"로그파일이 손상되어 트랙 ", "개만 불러왔습니다.",
     "the log file is damaged; only %s tracks were read"},
};

std::string EnglishForOne(std::string_view text) {
    for (const Translation& t : kTranslations) {
        if (text == t.korean) {
            return t.english;
        }
        // A text with a value in it (a port name): the same value goes into
        // the English line.
        const std::size_t at = t.korean.find("%s");
        if (at == std::string_view::npos) {
            continue;
        }
        // For the port pattern, `before` and `after` are the text around %s, and whatever sits
        // between them in `text` is the port name.
        const std::string_view before = t.korean.substr(0, at);
        const std::string_view after = t.korean.substr(at + 2);
        if (text.size() >= before.size() + after.size() && text.starts_with(before) &&
            text.ends_with(after)) {
            const std::string value(
                text.substr(before.size(), text.size() - before.size() - after.size()));
            return FormatMessage(t.english, value);
        }
    }
    for (const CountTranslation& t : kCountTranslations) {
        // The strict `<=` demands at least one character for the count, and the next check demands
        // digits only, so a text that merely shares the words is not matched.
        if (text.size() <= t.before.size() + t.after.size() || !text.starts_with(t.before) ||
            !text.ends_with(t.after)) {
            continue;
        }
        const std::string_view count =
            text.substr(t.before.size(), text.size() - t.before.size() - t.after.size());
        if (count.find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        char line[160];
        // The count goes in as a string, so its size is not limited by any integer type.
        std::snprintf(line, sizeof line, t.english, std::string(count).c_str());
        return line;
    }
    // An empty string means no translation; the caller then prints no English line.
    return {};
}

}  // namespace

// An empty result means some part could not be translated; a partial English rendering is never
// returned.
std::string EnglishFor(const std::string& koreanText) {
    if (std::string english = EnglishForOne(koreanText); !english.empty()) {
        return english;
    }
    // A list of files, one "<file>: <message>" per line (the drive-file
    // loader's closing message): each line in English.
    std::string english;
    std::size_t start = 0;
    while (start <= koreanText.size()) {
        const std::size_t end = std::min(koreanText.find('\n', start), koreanText.size());
        const std::string_view line = std::string_view(koreanText).substr(start, end - start);
        // rfind takes the last ": ", so a file name containing ": " stays in the prefix, which is
        // copied unchanged ahead of the English.
        const std::size_t colon = line.rfind(": ");
        const std::string translated =
            colon == std::string_view::npos ? std::string() : EnglishForOne(line.substr(colon + 2));
        if (translated.empty()) {
            // One line that cannot be translated abandons the whole list.
            return {};
        }
        english +=
            (english.empty() ? "" : "\n") + std::string(line.substr(0, colon + 2)) + translated;
        start = end + 1;
    }
    return english;
}

// A missing clock falls back to steady time. A supplied clock is kept and is the only source of
// elapsed seconds for the transfer rate.
TerminalUi::TerminalUi(Options options) : options_(std::move(options)) {
    if (!options_.clock) {
        options_.clock = SteadySeconds;
    }
}

// Erases a status line still on screen, so later output does not begin in the middle of it.
TerminalUi::~TerminalUi() {
    ClearStatus();
}

// Clear, print, then redraw keeps the status as the last line, below everything printed.
void TerminalUi::PrintLine(const std::string& line) {
    ClearStatus();
    std::fprintf(options_.out, "%s\n", line.c_str());
    std::fflush(options_.out);
    Redraw();
}

MessageAnswer TerminalUi::ShowMessage(const std::string& text, const std::string& caption,
                                      MessageIcon icon, MessageButtons buttons) {
    // Every message is recorded in messages_ before printing, including the ones that ask a
    // question.
    messages_.push_back(Shown{text, caption, icon});
    ClearStatus();
    if (!caption.empty()) {
        std::fprintf(options_.out, "[%s] ", caption.c_str());
    }
    std::fprintf(options_.out, "%s\n", text.c_str());
    // Each line of the translation is printed on its own line, prefixed "movra: ".
    if (const std::string english = EnglishFor(text); !english.empty()) {
        std::size_t start = 0;
        while (start < english.size()) {
            const std::size_t end = std::min(english.find('\n', start), english.size());
            std::fprintf(options_.out, "movra: %s\n", english.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    std::fflush(options_.out);
    MessageAnswer answer = MessageAnswer::Ok;
    // Only an Ok-only message skips Ask; any other button set gets an answer.
    if (buttons != MessageButtons::Ok) {
        answer = Ask(text, buttons);
    }
    // The redraw comes after the answer, so the prompt and the reply stay above the status line.
    Redraw();
    return answer;
}

MessageAnswer TerminalUi::Ask(const std::string& text, MessageButtons buttons) {
    // Cancel when it is offered, else No. This is returned when answers cannot be taken from the
    // terminal or when input ends.
    const MessageAnswer cautious =
        buttons == MessageButtons::YesNoCancel ? MessageAnswer::Cancel : MessageAnswer::No;
    // A preset answer, keyed by the exact message text, wins over the terminal and is echoed, so
    // the output shows what was chosen.
    if (const auto preset = answers_.find(text); preset != answers_.end()) {
        std::fprintf(options_.out, "-> %s\n",
                     preset->second == MessageAnswer::Yes  ? "예 (yes)"
                     : preset->second == MessageAnswer::No ? "아니오 (no)"
                                                           : "취소 (cancel)");
        return preset->second;
    }
    if (!options_.askOnTerminal) {
        std::fprintf(options_.out, "-> %s\n",
                     cautious == MessageAnswer::No ? "아니오 (no)" : "취소 (cancel)");
        return cautious;
    }
    while (true) {
        std::fprintf(options_.out, buttons == MessageButtons::YesNoCancel
                                       ? "예/아니오/취소 (y/n/c)? "
                                       : "예/아니오 (y/n)? ");
        std::fflush(options_.out);
        char buffer[64];
        // End of input, such as a closed stdin, ends the question with the cautious answer instead
        // of prompting forever.
        if (std::fgets(buffer, sizeof buffer, options_.in) == nullptr) {
            std::fprintf(options_.out, "\n");
            return cautious;
        }
        std::string reply(buffer);
        // Trailing newline, carriage return and spaces are trimmed, so "y\r\n" still counts as
        // yes.
        while (!reply.empty() &&
               (reply.back() == '\n' || reply.back() == '\r' || reply.back() == ' ')) {
            reply.pop_back();
        }
        if (reply == "y" || reply == "Y" || reply == "yes" || reply == "예") {
            return MessageAnswer::Yes;
        }
        if (reply == "n" || reply == "N" || reply == "no" || reply == "아니오") {
            return MessageAnswer::No;
        }
        // "c" is accepted only when Cancel is offered; any unrecognised reply prompts again.
        if (buttons == MessageButtons::YesNoCancel &&
            (reply == "c" || reply == "C" || reply == "cancel" || reply == "취소")) {
            return MessageAnswer::Cancel;
        }
    }
}

void TerminalUi::SetOverallRange(int total) {
    // Setting a range also resets that bar's position to 0.
    overall_ = Bar{total, 0};
    Redraw();
}
void TerminalUi::SetOverallPos(int done) {
    overall_.done = done;
    Redraw();
}
void TerminalUi::SetItemRange(int total) {
    item_ = Bar{total, 0};
    Redraw();
}
void TerminalUi::SetItemPos(int done) {
    item_.done = done;
    Redraw();
}
void TerminalUi::SetAddressRange(int total) {
    address_ = Bar{total, 0};
    Redraw();
}
void TerminalUi::SetAddressPos(int done) {
    address_.done = done;
    Redraw();
}

void TerminalUi::ShowProgress() {
    progressShown_ = true;
    Redraw();
}

void TerminalUi::HideProgress() {
    // lastPlainLine_ is cleared only when the wait is hidden too, so the next plain-output status
    // prints even if it is unchanged.
    if (progressShown_) {
        progressShown_ = false;
        ClearStatus();
        Redraw();
        if (!waitShown_) {
            lastPlainLine_.clear();
        }
    }
}

void TerminalUi::SetWaitText(const std::string& text) {
    waitText_ = text;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    if (ReadByteCounter(text, done, total)) {
        // A new read starts the clock again.
        if (!counting_ || done < countDone_ || total != countTotal_) {
            countStart_ = options_.clock();
        }
        counting_ = true;
        countDone_ = done;
        countTotal_ = total;
    } else {
        // A wait text without the counter stops byte counting, so StatusText shows the text
        // itself.
        counting_ = false;
    }
    Redraw();
}

void TerminalUi::ShowWait() {
    waitShown_ = true;
    Redraw();
}

void TerminalUi::HideWait() {
    if (waitShown_) {
        waitShown_ = false;
        ClearStatus();
        Redraw();
        if (!progressShown_) {
            lastPlainLine_.clear();
        }
    }
}

void TerminalUi::ShowLogFileListFromHistories(const std::vector<TrackHistory>& histories) {
    if (onHistoryList) {
        onHistoryList(histories);
    }
}

void TerminalUi::ShowLogFileListFromDriveFiles(const std::vector<LogFileEntry>& files) {
    if (onDriveFileList) {
        onDriveFileList(files);
    }
}

void TerminalUi::SetCaption(const std::string&) {
    // The caption names the port being tried; the trace (--trace) shows the
    // search in full, the terminal stays quiet.
}

std::string TerminalUi::StatusText() const {
    std::string status;
    if (progressShown_) {
        char buffer[256];
        std::string bar;
        constexpr int kWidth = 20;
        // Integer cells out of 20: 3 of 4 fills 15. The min and max keep a position outside
        // 0..total within the bar.
        const int filled =
            overall_.total > 0 ? std::min(kWidth, overall_.done * kWidth / overall_.total) : 0;
        bar.assign(static_cast<std::size_t>(std::max(0, filled)), '#');
        bar.append(static_cast<std::size_t>(kWidth - std::max(0, filled)), '.');
        std::snprintf(buffer, sizeof buffer,
                      "전체 진행률 [%s] %d/%d  건별 진행률 %d/%d  주소변환 진행률 %d/%d",
                      bar.c_str(), overall_.done, overall_.total, item_.done, item_.total,
                      address_.done, address_.total);
        status = buffer;
    }
    if (waitShown_) {
        if (!status.empty()) {
            status += "  ";
        }
        // The byte bar appears only on a terminal; redirected output gets the wait text flattened
        // to one line.
        if (counting_ && options_.outIsTerminal) {
            status += FirstLine(waitText_) + " " +
                      TransferBarText(countDone_, countTotal_, options_.clock() - countStart_);
        } else {
            status += OneLine(waitText_);
        }
    }
    return status;
}

void TerminalUi::Redraw() {
    // Nothing is drawn until ShowProgress or ShowWait has been called.
    if (!progressShown_ && !waitShown_) {
        return;
    }
    if (!options_.outIsTerminal) {
        PlainLineIfChanged();
        return;
    }
    // "\r\033[K" returns to the start of the line and erases it, so each redraw replaces the
    // previous status in place.
    std::fprintf(options_.out, "\r\033[K%s", StatusText().c_str());
    std::fflush(options_.out);
    statusOnScreen_ = true;
}

void TerminalUi::ClearStatus() {
    if (statusOnScreen_) {
        std::fprintf(options_.out, "\r\033[K");
        std::fflush(options_.out);
        statusOnScreen_ = false;
    }
}

// Without a terminal a line per change would be one per package or memory
// chunk; a line is written when a step that matters moves: the overall or the
// address count, or the first line of the wait text.
void TerminalUi::PlainLineIfChanged() {
    std::string key;
    if (progressShown_) {
        key += std::to_string(overall_.done) + "/" + std::to_string(overall_.total) + " " +
               std::to_string(address_.done) + "/" + std::to_string(address_.total);
    }
    if (waitShown_) {
        key += "|" + FirstLine(waitText_);
    }
    // An unchanged key prints nothing. A printed line is the full StatusText, which also carries
    // counts that are not part of the key.
    if (key == lastPlainLine_) {
        return;
    }
    lastPlainLine_ = key;
    std::fprintf(options_.out, "%s\n", StatusText().c_str());
    std::fflush(options_.out);
}

}  // namespace movra::cli
