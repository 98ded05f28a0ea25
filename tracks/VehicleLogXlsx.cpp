/*
 * Builds the vehicle log workbook with libxlsxwriter. EncodeVehicleLogXlsx makes a private
 * temporary folder and opens a Sheet on a file there. WriteSheet then lays out the title, the
 * header block, the two table header rows, one row per entry, the totals and the note, and
 * Sheet::Close writes the file, whose bytes are read back before the folder is removed. Every cell
 * goes through Sheet, which skips writes after the first libxlsxwriter error and keeps that error
 * as the outcome. Texts are cleaned by CellText before they reach the XML, and each column's
 * widest unmerged text, measured by CellTextWidth, sets its width.
 */
#include "tracks/VehicleLogXlsx.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/SafeFile.h"
#include "base/Trace.h"
#include "tracks/LogFile.h"

namespace movra {
namespace fs = std::filesystem;

namespace {

// Columns kDate through kRemark, nine in all; widths_ and kMinimum hold one entry per column.
constexpr std::size_t kColumns = 9;
// Excel holds at most this many characters in a cell.
constexpr std::size_t kMaxCellCharacters = 32767;
// Wider columns would push the sheet off a landscape page; their texts wrap.
constexpr double kMaxColumnWidth = 60.0;
constexpr const char* kFont = "맑은 고딕";

// The next code point of `text` at `i`, or nothing for bytes that are not
// UTF-8 (one byte is then consumed).
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // Leads 0xC0 and 0xC1 could only start a two-byte form of a value below 0x80, and 0x80 to 0xBF
    // are continuation bytes, so all of these fall to the else branch and are refused.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        ++i;
        return std::nullopt;
    }
    // A sequence cut short by the end of the text is refused without reading past it.
    if (i + length > text.size()) {
        ++i;
        return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) {
            ++i;
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // Three- and four-byte forms of smaller values, values above U+10FFFF (reachable with lead
    // 0xF4) and the surrogate range are refused; only one byte is consumed, so the bytes after it
    // are read again as leads.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += length;
    return code;
}

// Callers pass only values NextCodePoint returned or U+FFFD, so surrogates and values above
// U+10FFFF never reach it.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A cell text the workbook's XML can hold: bytes that are not UTF-8 become
// U+FFFD, characters XML forbids are dropped, and the text is cut to what a
// cell holds. A purpose or an address from a damaged file must not spoil the
// whole workbook.
std::string CellText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t count = 0;
    // The cut counts characters kept, not bytes: 40,000 Hangul syllables keep their first 32,767,
    // at three bytes each.
    for (std::size_t i = 0; i < text.size() && count < kMaxCellCharacters;) {
        const std::optional<char32_t> code = NextCodePoint(text, i);
        // Each byte NextCodePoint refuses becomes its own U+FFFD, so two stray bytes give two
        // replacement characters.
        const char32_t c = code.value_or(0xFFFD);
        // Tab, line feed and carriage return are the only controls kept; U+FFFE and U+FFFF are
        // dropped, and dropped characters do not count towards the limit.
        const bool allowed = c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c < 0xFFFE) ||
                             (c > 0xFFFF && c <= 0x10FFFF);
        if (allowed) {
            AppendUtf8(out, c);
            ++count;
        }
    }
    return out;
}

bool Wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Distances are kept as whole tenths of a kilometre: 12345 becomes 1234.5.
double Km(std::int64_t tenths) {
    return static_cast<double>(tenths) / 10.0;
}

// One workbook being built. Every libxlsxwriter call's error is kept; the
// first one decides the outcome.
class Sheet {
public:
    // A failed workbook_new or workbook_add_worksheet leaves ok() false, so every later write is
    // skipped and error() names the step.
    explicit Sheet(const std::string& path) : workbook_(workbook_new(path.c_str())) {
        if (workbook_ == nullptr) {
            Fail("the workbook cannot be created");
            return;
        }
        sheet_ = workbook_add_worksheet(workbook_, "운행기록부");
        if (sheet_ == nullptr) {
            Fail("the sheet cannot be added");
        }
    }
    ~Sheet() {
        // workbook_close both writes and frees; a workbook not closed yet
        // (a failure on the way) is closed all the same to free it.
        if (workbook_ != nullptr) {
            workbook_close(workbook_);
        }
    }
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    lxw_worksheet* sheet() const { return sheet_; }

    // Every format starts with the same font, 10-point size and vertical centring; it is null when
    // there is no workbook or libxlsxwriter gives none, which MakeFormats checks.
    lxw_format* Format() {
        lxw_format* format = workbook_ != nullptr ? workbook_add_format(workbook_) : nullptr;
        if (format != nullptr) {
            format_set_font_name(format, kFont);
            format_set_font_size(format, 10);
            format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        }
        return format;
    }

    // Fail keeps only the first message, so error() names the step that went wrong first.
    void Check(lxw_error result, const char* what) {
        if (result != LXW_NO_ERROR) {
            Fail(std::string(what) + ": " + lxw_strerror(result));
        }
    }

    void Text(lxw_row_t row, lxw_col_t col, std::string_view text, lxw_format* format) {
        if (!ok()) {
            return;
        }
        // An empty text, also one CellText left empty, becomes a blank cell that still carries the
        // format, as the missing distances and the total row's remark cell need.
        const std::string cell = CellText(text);
        if (cell.empty()) {
            Check(worksheet_write_blank(sheet_, row, col, format), "blank cell");
        } else {
            Check(worksheet_write_string(sheet_, row, col, cell.c_str(), format), "text cell");
        }
        // The cleaned text, not the original, is what sets the column's width.
        Measure(col, cell);
    }

    void Number(lxw_row_t row, lxw_col_t col, std::int64_t tenths, lxw_format* format) {
        if (ok()) {
            // The value is written in kilometres, while the width is measured from TenthsText of
            // the same tenths; unlike Text, the measure is taken even after a failure.
            Check(worksheet_write_number(sheet_, row, col, Km(tenths), format), "number cell");
        }
        Measure(col, TenthsText(tenths));
    }

    void Merge(lxw_row_t row, lxw_col_t first, lxw_col_t last, std::string_view text,
               lxw_format* format, lxw_row_t lastRow = 0) {
        // lastRow defaults to 0, which max turns into row itself, so a call without it stays on
        // one row; header cells spanning both header rows pass the lower row.
        lastRow = std::max(row, lastRow);
        if (first == last && row == lastRow) {
            Text(row, first, text, format);  // Excel merges no single cell
        } else if (ok()) {
            // Merged texts are cleaned but never measured, so a title or label spread over several
            // columns widens none of them.
            Check(worksheet_merge_range(sheet_, row, first, lastRow, last, CellText(text).c_str(),
                                        format),
                  "merged cells");
        }
    }

    // Closes the workbook, which writes the file.
    bool Close() {
        // Null means the workbook was never created (its error is already kept) or Close already
        // ran; clearing workbook_ below keeps the destructor from closing it twice.
        if (workbook_ == nullptr) {
            return false;
        }
        const lxw_error result = workbook_close(workbook_);
        workbook_ = nullptr;
        // An earlier error stays the reason even when the close also fails.
        if (ok()) {
            Check(result, "the workbook cannot be written");
        }
        return ok();
    }

    // The widest text written into a column on its own, in column units.
    double Width(lxw_col_t col) const { return widths_[col]; }

private:
    void Fail(std::string what) {
        if (error_.empty()) {
            error_ = std::move(what);
        }
    }
    void Measure(lxw_col_t col, std::string_view text) {
        // Column indexes past the nine are ignored rather than written beyond widths_.
        if (col < kColumns) {
            widths_[col] = std::max(widths_[col], CellTextWidth(text));
        }
    }

    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    std::string error_;
    // Each entry stays the largest CellTextWidth seen in its column, from zero.
    std::array<double, kColumns> widths_{};
};

struct Formats {
    lxw_format* title;
    lxw_format* label;   // header labels: bold, grey, centred, framed
    lxw_format* value;   // header values: framed, left
    lxw_format* head;    // the table's header rows: bold, grey, centred, wrapped
    lxw_format* text;    // a table text cell
    lxw_format* centre;  // a centred table text cell
    lxw_format* number;  // "0.0"
    lxw_format* totalLabel;
    lxw_format* totalNumber;
    lxw_format* note;
};

// Any missing format makes all ten null, and WriteSheet takes a null title as that sign.
Formats MakeFormats(Sheet& book) {
    Formats f{};
    f.title = book.Format();
    f.label = book.Format();
    f.value = book.Format();
    f.head = book.Format();
    f.text = book.Format();
    f.centre = book.Format();
    f.number = book.Format();
    f.totalLabel = book.Format();
    f.totalNumber = book.Format();
    f.note = book.Format();
    for (lxw_format* format : {f.title, f.label, f.value, f.head, f.text, f.centre, f.number,
                               f.totalLabel, f.totalNumber, f.note}) {
        if (format == nullptr) {
            return Formats{};
        }
    }
    format_set_bold(f.title);
    format_set_font_size(f.title, 16);
    format_set_align(f.title, LXW_ALIGN_CENTER);
    // Labels, header cells and the total label share bold, grey fill, centring and wrapping; the
    // title and note get no border.
    for (lxw_format* format : {f.label, f.head, f.totalLabel}) {
        format_set_bold(format);
        format_set_bg_color(format, 0xD9D9D9);
        format_set_align(format, LXW_ALIGN_CENTER);
        format_set_text_wrap(format);
    }
    for (lxw_format* format :
         {f.label, f.value, f.head, f.text, f.centre, f.number, f.totalLabel, f.totalNumber}) {
        format_set_border(format, LXW_BORDER_THIN);
    }
    format_set_text_wrap(f.text);
    format_set_align(f.centre, LXW_ALIGN_CENTER);
    for (lxw_format* format : {f.number, f.totalNumber}) {
        // One decimal, matching the tenths the distances are kept in.
        format_set_num_format(format, "0.0");
        format_set_align(format, LXW_ALIGN_RIGHT);
    }
    format_set_bold(f.totalNumber);
    format_set_align(f.value, LXW_ALIGN_LEFT);
    format_set_text_wrap(f.note);
    format_set_align(f.note, LXW_ALIGN_LEFT);
    format_set_align(f.note, LXW_ALIGN_VERTICAL_TOP);
    return f;
}

// The sheet's rows, 0-based.
constexpr lxw_row_t kTitleRow = 0;
// Rows 1 and 2 hold the period, names and car details; row 3 stays empty above the header.
constexpr lxw_row_t kFirstInfoRow = 1;
constexpr lxw_row_t kHeadRow = 4;  // and the row under it
constexpr lxw_row_t kFirstDataRow = 6;

// The table's columns and their headers.
enum Column : lxw_col_t {
    // Values run from 0 to 8 in this order, so they index widths_ and kMinimum directly.
    kDate,
    kDepartment,
    kDriver,
    kBefore,
    kAfter,
    kDistance,
    kCommute,
    kBusiness,
    kRemark
};

void WriteSheet(Sheet& book, const VehicleLog& log) {
    const Formats f = MakeFormats(book);
    // MakeFormats gives all formats or none, so the title alone is checked; the error goes through
    // Check so that Close reports it.
    if (f.title == nullptr) {
        book.Check(LXW_ERROR_MEMORY_MALLOC_FAILED, "formats");
        return;
    }
    lxw_worksheet* sheet = book.sheet();

    book.Merge(kTitleRow, kDate, kRemark, "업무용승용차 운행기록부", f.title);
    book.Check(worksheet_set_row(sheet, kTitleRow, 30, nullptr), "title row");

    // Without a start the period cell stays blank; otherwise both ends are shown.
    const std::string period =
        log.periodFrom.empty() ? std::string() : log.periodFrom + " ~ " + log.periodTo;
    // Each info row pairs one-column grey labels with values merged over the next columns; the
    // second row leaves the last three columns empty.
    book.Merge(kFirstInfoRow, kDate, kDate, "기간", f.label);
    book.Merge(kFirstInfoRow, kDepartment, kDriver, period, f.value);
    book.Merge(kFirstInfoRow, kBefore, kBefore, log.nameLabel, f.label);
    book.Merge(kFirstInfoRow, kAfter, kDistance, log.corpName, f.value);
    book.Merge(kFirstInfoRow, kCommute, kCommute, "사업자등록번호", f.label);
    book.Merge(kFirstInfoRow, kBusiness, kRemark, log.bizRegNum, f.value);
    book.Merge(kFirstInfoRow + 1, kDate, kDate, "차종", f.label);
    book.Merge(kFirstInfoRow + 1, kDepartment, kDriver, log.carModel, f.value);
    book.Merge(kFirstInfoRow + 1, kBefore, kBefore, "자동차등록번호", f.label);
    book.Merge(kFirstInfoRow + 1, kAfter, kDistance, log.carNumber, f.value);

    // Two header rows, as the form has them.
    const lxw_row_t sub = kHeadRow + 1;
    // Columns with a single heading merge down over both header rows; the user and business-use
    // headings span two columns in the upper row, with one sub-heading per column below.
    book.Merge(kHeadRow, kDate, kDate, "사용일자(요일)", f.head, sub);
    book.Merge(kHeadRow, kDepartment, kDriver, "사용자", f.head);
    book.Merge(sub, kDepartment, kDepartment, "부서", f.head);
    book.Merge(sub, kDriver, kDriver, "성명", f.head);
    book.Merge(kHeadRow, kBefore, kBefore, "주행 전 계기판의 거리(km)", f.head, sub);
    book.Merge(kHeadRow, kAfter, kAfter, "주행 후 계기판의 거리(km)", f.head, sub);
    book.Merge(kHeadRow, kDistance, kDistance, "주행거리(km)", f.head, sub);
    book.Merge(kHeadRow, kCommute, kBusiness, "업무용 사용거리(km)", f.head);
    book.Merge(sub, kCommute, kCommute, "출·퇴근용(km)", f.head);
    book.Merge(sub, kBusiness, kBusiness, "일반 업무용(km)", f.head);
    book.Merge(kHeadRow, kRemark, kRemark, "비고", f.head, sub);
    book.Check(worksheet_set_row(sheet, kHeadRow, 27, nullptr), "header row");
    book.Check(worksheet_set_row(sheet, sub, 27, nullptr), "header row");

    lxw_row_t row = kFirstDataRow;
    for (const VehicleLogRow& entry : log.rows) {
        book.Text(row, kDate, entry.date, f.centre);
        book.Text(row, kDepartment, entry.department, f.centre);
        book.Text(row, kDriver, entry.driver, f.centre);
        book.Number(row, kBefore, entry.odometerBefore, f.number);
        book.Number(row, kAfter, entry.odometerAfter, f.number);
        book.Number(row, kDistance, entry.distance, f.number);
        // A missing commute or business distance is a blank cell in the number format, not 0.
        if (entry.commute) {
            book.Number(row, kCommute, *entry.commute, f.number);
        } else {
            book.Text(row, kCommute, "", f.number);
        }
        if (entry.business) {
            book.Number(row, kBusiness, *entry.business, f.number);
        } else {
            book.Text(row, kBusiness, "", f.number);
        }
        book.Text(row, kRemark, entry.remark, f.text);
        ++row;
    }

    // The total row sits right under the last entry, or under the headers when there are none; its
    // label spans columns 0 to 4.
    book.Merge(row, kDate, kAfter, "합계", f.totalLabel);
    book.Number(row, kDistance, log.totalDistance, f.totalNumber);
    book.Number(row, kCommute, log.commuteDistance, f.totalNumber);
    book.Number(row, kBusiness, log.businessOnly, f.totalNumber);
    book.Text(row, kRemark, "", f.totalNumber);
    row += 2;

    // Summary labels span the first three columns with values in kBefore; the business line uses
    // log.businessDistance, while the table's total uses log.businessOnly.
    book.Merge(row, kDate, kDriver, log.periodWord + " 총주행거리(km)", f.label);
    book.Number(row, kBefore, log.totalDistance, f.totalNumber);
    ++row;
    book.Merge(row, kDate, kDriver, log.periodWord + " 업무용 사용거리(km)", f.label);
    book.Number(row, kBefore, log.businessDistance, f.totalNumber);
    ++row;
    book.Merge(row, kDate, kDriver, "업무사용비율(%)", f.label);
    if (log.businessRatio) {
        book.Number(row, kBefore, *log.businessRatio, f.totalNumber);
    } else {
        book.Text(row, kBefore, "-", f.totalNumber);
    }
    row += 2;

    // The note spans the full width, wraps from the top, and its row is made taller to show
    // several lines.
    book.Merge(row, kDate, kRemark, log.note, f.note);
    book.Check(worksheet_set_row(sheet, row, 42, nullptr), "note row");

    // Widths that fit what the columns hold; a header wraps rather than
    // widening its column past what it needs for the numbers under it.
    constexpr std::array<double, kColumns> kMinimum = {14, 8, 8, 11, 11, 9, 10, 10, 20};
    // Widest text plus two, held between the column's minimum and kMaxColumnWidth: a 30-syllable
    // Hangul remark measures 60, becomes 62 and is held at 60, so it wraps; an 8-character date
    // becomes 10 and is raised to 14.
    for (lxw_col_t col = 0; col < kColumns; ++col) {
        const double width = std::clamp(book.Width(col) + 2.0, kMinimum[col], kMaxColumnWidth);
        book.Check(worksheet_set_column(sheet, col, col, width, nullptr), "column width");
    }

    worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, 9);  // A4
    worksheet_set_margins(sheet, 0.4, 0.4, 0.6, 0.6);
    worksheet_center_horizontally(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);  // one page wide, as many long as it takes
    // The two header rows print again atop each page; the footer centres page number over page
    // count.
    book.Check(worksheet_repeat_rows(sheet, kHeadRow, sub), "repeated rows");
    book.Check(worksheet_set_footer(sheet, "&C&P / &N"), "footer");
}

}  // namespace

std::string AddXlsxExtension(const std::string& path) {
    return AddExtensionUnlessNamed(path, ".xlsx");
}

// Wide code points count two and others one; each byte that is not UTF-8 counts one, as U+FFFD:
// "12.3" measures 4, two Hangul syllables 4.
double CellTextWidth(std::string_view utf8) {
    double width = 0.0;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, i).value_or(0xFFFD);
        width += Wide(c) ? 2.0 : 1.0;
    }
    return width;
}

std::optional<std::string> EncodeVehicleLogXlsx(const VehicleLog& log, std::string* error) {
    // Every failure is traced and, when the caller asked, stored in *error before nothing is
    // returned.
    const auto fail = [error](std::string what) -> std::optional<std::string> {
        tracef("vehicle log workbook: %s\r\n", what.c_str());
        if (error != nullptr) {
            *error = std::move(what);
        }
        return std::nullopt;
    };
    // libxlsxwriter writes to a file name only; it gets a private folder, and
    // the finished bytes go to the user's file through SafeFile.
    std::error_code ec;
    // Falls back to /tmp when the system names no temporary directory.
    fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        base = "/tmp";
    }
    std::string pattern = (base / "movra-xlsx-XXXXXX").string();
    // mkdtemp replaces the six X's in pattern's own buffer and creates the folder for the owner
    // only, so pattern then names it.
    if (mkdtemp(pattern.data()) == nullptr) {
        return fail("no temporary folder in " + base.string());
    }
    const fs::path folder(pattern);
    const fs::path file = folder / "log.xlsx";
    std::optional<std::string> bytes;
    {
        // Close writes and frees the workbook on both paths, so the Sheet holds nothing when the
        // folder is removed.
        Sheet book(file.string());
        WriteSheet(book, log);
        if (book.Close()) {
            std::ifstream in(file, std::ios::binary);
            std::string read((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            // An empty file counts as a failure, as a read error does.
            if (in.bad() || read.empty()) {
                fs::remove_all(folder, ec);
                return fail("the workbook written cannot be read back");
            }
            bytes = std::move(read);
        } else {
            const std::string reason = book.error();
            fs::remove_all(folder, ec);
            return fail(reason);
        }
    }
    // Errors from removing the folder are ignored; the bytes are returned all the same.
    fs::remove_all(folder, ec);
    return bytes;
}

SaveResult WriteVehicleLogXlsx(const std::string& path, const VehicleLog& log) {
    SaveResult result;
    result.caption = kVehicleLogSaveCaption;
    // No error is asked for here: the reason reaches only the trace, and the message is one of two
    // fixed texts.
    const std::optional<std::string> bytes = EncodeVehicleLogXlsx(log);
    result.ok = bytes && WriteFileAtomically(path, *bytes);
    result.message = result.ok ? kVehicleLogSaved : kVehicleLogSaveFailed;
    return result;
}

}  // namespace movra
