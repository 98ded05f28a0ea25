#pragma once

// Reads a workbook back with an independent reader (python3-openpyxl, through
// read_xlsx.py beside this file) so the tests see what Excel's users see:
// cell by cell, with its kind, and the sheet's print settings.

#include <cstdio>
#include <map>
#include <string>

namespace movra::testing {

struct XlsxCell {
    char kind = 0;      // 's' text, 'n' number
    std::string value;  // the text, or the number as Python's repr(float) writes it
};

struct XlsxSheet {
    bool read = false;
    std::string output;                       // the reader's whole answer, for messages
    std::map<std::string, XlsxCell> cells;    // "A1" -> cell
    std::map<std::string, std::string> info;  // "#orientation" -> "landscape", ...

    std::string Text(const std::string& cell) const {
        const auto it = cells.find(cell);
        return it != cells.end() && it->second.kind == 's' ? it->second.value : "<none>";
    }
    // The number in a cell, or -1e300 when the cell holds no number.
    double Number(const std::string& cell) const {
        const auto it = cells.find(cell);
        return it != cells.end() && it->second.kind == 'n' ? std::stod(it->second.value) : -1e300;
    }
    bool Empty(const std::string& cell) const { return cells.find(cell) == cells.end(); }
    std::string Info(const std::string& name) const {
        const auto it = info.find(name);
        return it != info.end() ? it->second : "<none>";
    }
};

inline std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

inline XlsxSheet ReadXlsx(const std::string& path) {
    XlsxSheet sheet;
    // Debian's python3, where python3-openpyxl is installed.
    const std::string command =
        "/usr/bin/python3 '" MOVRA_TESTS_DIR "/tracks/read_xlsx.py' '" + path + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return sheet;
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        sheet.output += buffer;
    }
    sheet.read = pclose(pipe) == 0;
    std::size_t start = 0;
    while (start < sheet.output.size()) {
        std::size_t end = sheet.output.find('\n', start);
        if (end == std::string::npos) {
            end = sheet.output.size();
        }
        const std::string line = sheet.output.substr(start, end - start);
        start = end + 1;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        if (line[0] == '#') {
            sheet.info[line.substr(0, tab)] = Unescape(line.substr(tab + 1));
            continue;
        }
        const std::size_t second = line.find('\t', tab + 1);
        if (second == std::string::npos) {
            continue;
        }
        sheet.cells[line.substr(0, tab)] =
            XlsxCell{line[tab + 1], Unescape(line.substr(second + 1))};
    }
    return sheet;
}

}  // namespace movra::testing
