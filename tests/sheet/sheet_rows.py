"""Lists each worksheet of an .xlsx workbook as a reader sizing it sees it.

Usage: /usr/bin/python3 sheet_rows.py WORKBOOK

One line per sheet, in workbook order, tab-separated: its title, the range
its <dimension> element gives, the number of <row> elements in its XML,
whether they are numbered 1, 2, ... without a gap or repeat, and openpyxl's
read-only max_row and max_column (which come from the dimension).
"""
import re
import sys
import zipfile

import openpyxl

DIMENSION = re.compile(rb'<dimension ref="([^"]*)"')
ROW = re.compile(rb'<row r="(\d+)"')


def main():
    path = sys.argv[1]
    workbook = openpyxl.load_workbook(path, read_only=True)
    with zipfile.ZipFile(path) as archive:
        for index, sheet in enumerate(workbook.worksheets):
            xml = archive.read("xl/worksheets/sheet%d.xml" % (index + 1))
            dimension = DIMENSION.search(xml)
            numbers = [int(number) for number in ROW.findall(xml)]
            in_order = numbers == list(range(1, len(numbers) + 1))
            print("\t".join([sheet.title, dimension.group(1).decode() if dimension else "-", str(len(numbers)),
                             str(in_order), str(sheet.max_row), str(sheet.max_column)]))


if __name__ == "__main__":
    main()
