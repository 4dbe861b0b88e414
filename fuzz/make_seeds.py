#!/usr/bin/python3
"""Writes the seed workbooks that openpyxl makes into fuzz/corpus/ (run by hand, then commit).

    /usr/bin/python3 fuzz/make_seeds.py fuzz/corpus   (Debian python3-openpyxl)
"""
import datetime
import os
import sys

import openpyxl


def main(root):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Bridge"
    ws.append(["Project"])
    ws.append(["Thread", "Prompt", "Done", "When"])
    ws.append([1, "Héllo 世界 <&>", True, datetime.datetime(2025, 3, 1, 10, 15)])
    ws.append([2.5, None, "yes", "=A3*2"])
    ws.merge_cells("E1:F1")
    other = wb.create_sheet("Notes")
    other["C5"] = "far cell"
    for folder in ("xlsx_workbook", "zip_package"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        wb.save(os.path.join(root, folder, "openpyxl_two_sheets.xlsx"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus"))
