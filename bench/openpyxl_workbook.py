#!/usr/bin/python3
"""openpyxl doing what bench_workbook does: write a workbook shaped like the Bridge
workbook (project name row, 28 headings, 10,000 records by default, Chat# a whole number),
then load it and read every value; the first pass of this fresh process beside the median
of the warm ones. Prints "name value" lines for bench/run."""

import argparse
import statistics
import time

import openpyxl

WORDS = ["please", "summarise", "the", "attached", "report", "and", "list", "three",
         "risks", "for", "our", "next", "release", "explain", "why", "this",
         "function", "fails", "when", "input", "is", "empty", "translate", "into",
         "Spanish", "compare", "options", "with", "costs", "draft", "a", "reply"]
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=10000)
    parser.add_argument("--repeat", type=int, default=3, help="warm passes after the first")
    parser.add_argument("--out", default="openpyxl_workbook.xlsx")
    parser.add_argument("--read", help="read this file instead of the one written (e.g. ours)")
    args = parser.parse_args()
    read_path = args.read or args.out

    table = bridge_rows(args.rows)
    writes, reads, reads_read_only = [], [], []
    cells = characters = numbers = 0
    for _ in range(args.repeat + 1):
        start = time.perf_counter()
        wb = openpyxl.Workbook()
        wb.remove(wb.active)
        ws = wb.create_sheet("Bridge")
        for row in table:
            ws.append(row)
        wb.save(args.out)
        writes.append((time.perf_counter() - start) * 1000)

        start = time.perf_counter()
        wb = openpyxl.load_workbook(read_path)
        cells = characters = numbers = 0
        for row in wb["Bridge"].iter_rows(values_only=True):
            for value in row:
                if value is not None and value != "":
                    cells += 1
                    characters += len(str(value))
                    numbers += isinstance(value, (int, float))
        reads.append((time.perf_counter() - start) * 1000)

        # openpyxl's fastest reading mode, for reference.
        start = time.perf_counter()
        wb = openpyxl.load_workbook(read_path, read_only=True)
        for row in wb["Bridge"].iter_rows(values_only=True):
            for value in row:
                pass
        wb.close()
        reads_read_only.append((time.perf_counter() - start) * 1000)

    print("rows", args.rows)
    print("columns", COLUMNS)
    print("cells", cells)
    print("characters", characters)
    print("numbers", numbers)
    print("first_write_ms %.1f" % writes[0])
    print("first_read_ms %.1f" % reads[0])
    print("write_ms %.1f" % statistics.median(writes[1:]))
    print("read_ms %.1f" % statistics.median(reads[1:]))
    print("read_only_ms %.1f" % statistics.median(reads_read_only[1:]))
    print("warm_runs", args.repeat)


if __name__ == "__main__":
    main()
