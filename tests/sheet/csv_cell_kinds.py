"""Prints how a spreadsheet program imports each cell of a CSV file.

Usage: /usr/bin/python3 csv_cell_kinds.py soffice|ssconvert FILE.csv
The program converts the CSV (UTF-8, comma separated) to .xlsx and openpyxl
reads that back: one line per cell, as JSON [row, column, kind, value], where
kind is openpyxl's data type ("s" text, "n" number, "f" formula, ...).
"""
import json
import os
import subprocess
import sys
import tempfile
import warnings

import openpyxl


def convert(program, path, folder):
    target = os.path.join(folder, "imported.xlsx")
    if program == "soffice":
        subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{folder}/profile",
                        "--infilter=CSV:44,34,76,1", "--convert-to", "xlsx", "--outdir", folder, path],
                       check=True, capture_output=True)
        os.rename(os.path.join(folder, os.path.splitext(os.path.basename(path))[0] + ".xlsx"), target)
    else:
        subprocess.run(["ssconvert", path, target], check=True, capture_output=True)
    return target


def main():
    warnings.simplefilter("ignore")  # openpyxl on a workbook without styles
    program, path = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        book = openpyxl.load_workbook(convert(program, path, folder))
        for row in book.active.iter_rows():
            for cell in row:
                if cell.value is not None:
                    print(json.dumps([cell.row, cell.column, cell.data_type, str(cell.value)], ensure_ascii=False))


if __name__ == "__main__":
    main()
