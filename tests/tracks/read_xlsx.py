"""Prints what a reader sees in an .xlsx workbook, for the tests: one line per
non-empty cell of the first sheet, "A1<TAB>s|n<TAB>value" (s: text, n: number),
then "#name<TAB>value" lines for the sheet's print settings and column widths.
Tabs, line breaks and backslashes in texts are written as \\t, \\n and \\\\."""

import sys

import openpyxl


def text(value):
    return str(value).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main(path):
    sheet = openpyxl.load_workbook(path).worksheets[0]
    out = sys.stdout
    out.write("#title\t%s\n" % text(sheet.title))
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            kind = "n" if isinstance(cell.value, (int, float)) else "s"
            value = repr(float(cell.value)) if kind == "n" else text(cell.value)
            out.write("%s\t%s\t%s\n" % (cell.coordinate, kind, value))
            if kind == "n":
                out.write("#format %s\t%s\n" % (cell.coordinate, cell.number_format))
    setup = sheet.page_setup
    out.write("#print_title_rows\t%s\n" % sheet.print_title_rows)
    out.write("#orientation\t%s\n" % setup.orientation)
    out.write("#paper\t%s\n" % setup.paperSize)
    fit = sheet.sheet_properties.pageSetUpPr
    out.write("#fit_to_page\t%s\n" % (fit is not None and bool(fit.fitToPage)))
    # A fit width of 1 is the default and need not be written (None).
    out.write("#fit_width\t%s\n" % (setup.fitToWidth or 1))
    out.write("#fit_height\t%s\n" % setup.fitToHeight)
    for letter, dimension in sorted(sheet.column_dimensions.items()):
        out.write("#width %s\t%s\n" % (letter, dimension.width))
    for merged in sorted(str(r) for r in sheet.merged_cells.ranges):
        out.write("#merged %s\tyes\n" % merged)


if __name__ == "__main__":
    main(sys.argv[1])
