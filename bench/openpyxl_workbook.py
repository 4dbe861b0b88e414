#!/usr/bin/python3
"""openpyxl doing what bench_workbook does, one operation per process: write a workbook shaped
like the Bridge workbook (project name row, 28 headings, 10,000 records by default, Chat# a
whole number), or load one and read every value. Prints "name value" lines for bench/run.
  openpyxl_workbook.py --write FILE [--rows N]
  openpyxl_workbook.py --read FILE [--read-only]   (read_only: openpyxl's fastest way to read)"""

import argparse
import sys
import time

import openpyxl

WORDS = ["please", "summarise", "the", "attached", "report", "and", "list", "three",
         "risks", "for", "our", "next", "release", "explain", "why", "this",
         "function", "fails", "when", "input", "is", "empty", "translate", "into",
         "español", "compare", "options", "with", "coûts", "draft", "a", "日本語で"]
PROVIDERS = ["ChatGPT", "Claude", "Gemini", "Perplexity", "Copilot", "DeepSeek"]
COLUMNS = 28
MASK = (1 << 64) - 1


class Lcg:
    """The generator bench_workbook uses, so that both sides write the same cells."""

    def __init__(self):
        self.state = 12345

    def next(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & MASK
        return self.state >> 33


def bridge_rows(rows):
    heading = ["Chat#", "DateTime", "ChatTag", "AI", "Prompt", "Attachment", "URL", "Note"]
    heading += ["Future%02d" % i for i in range(1, COLUMNS - len(heading) + 1)]
    table = [["Project Name", "Bench"], heading]
    random = Lcg()
    for r in range(rows):
        # None where bench_workbook writes empty text: neither side writes a cell there.
        row = [None] * COLUMNS
        note = r % 7 == 0
        row[0] = r // 2 + 1
        row[1] = "2025-01-%02dT%02d:%02d:%02d.%03d" % (r % 28 + 1, r // 60 % 24, r % 60, r * 7 % 60,
                                                       r * 37 % 1000)
        row[2] = "Thread %d" % (random.next() % 500)
        row[3] = None if note else PROVIDERS[random.next() % 6]
        length = 100 + random.next() % 301
        prompt = ""
        while len(prompt) < length:
            if prompt:
                prompt += " "
            prompt += WORDS[random.next() % 32]
        row[4] = prompt[:length]
        if r % 10 == 0:
            row[5] = "/home/user/Documents/notes-%d.txt\n/home/user/Documents/data-%d.csv" % (r, r)
        row[7] = row[4] if note else None
        row[8] = "%08x-%04x-4%03x-a%03x-%012x" % (random.next() % 0xffffffff, random.next() % 0xffff,
                                                  random.next() % 0xfff, random.next() % 0xfff,
                                                  random.next() % 0xffffffffffff)
        row[9] = "Note" if note else "AI Chat"
        row[10] = "VexaAI \\Note Command" if note else "VexaAI Send to AI"
        if r % 3 == 0:
            row[11] = "Session_%d.docx" % (r // 3)
            row[12] = "/home/user/VexaAI/Sessions/Session_%d.docx" % (r // 3)
        table.append(row)
    return table


def write_once(path, rows):
    table = bridge_rows(rows)
    start = time.perf_counter()
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    ws = wb.create_sheet("Bridge")
    for row in table:
        ws.append(row)
    wb.save(path)
    print("write_ms %.1f" % ((time.perf_counter() - start) * 1000))


def read_once(path, read_only):
    start = time.perf_counter()
    wb = openpyxl.load_workbook(path, read_only=read_only)
    cells = characters = numbers = 0
    for row in wb["Bridge"].iter_rows(values_only=True):
        for value in row:
            if value is not None and value != "":
                cells += 1
                characters += len(str(value))
                numbers += isinstance(value, (int, float))
    if read_only:
        wb.close()
    print("read_ms %.1f" % ((time.perf_counter() - start) * 1000))
    print("cells", cells)
    print("characters", characters)
    print("numbers", numbers)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=10000)
    parser.add_argument("--write", help="build the workbook and save it here")
    parser.add_argument("--read", help="load this workbook and read every value")
    parser.add_argument("--read-only", action="store_true", help="load it with read_only=True")
    args = parser.parse_args()
    if bool(args.write) == bool(args.read):
        sys.exit("openpyxl_workbook.py: give either --write FILE or --read FILE")
    if args.write:
        write_once(args.write, args.rows)
    else:
        read_once(args.read, args.read_only)


if __name__ == "__main__":
    main()
