#!/usr/bin/python3
"""openpyxl doing what bench_workbook does: write a conversation-log shaped workbook
(10,000 rows x 28 text columns by default), then load it and read every value.
Prints "name value" lines for bench/run."""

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


def conversation_log(rows):
    heading = ["Chat#", "DateTime", "ChatTag", "AI", "Prompt", "Attachment", "URL", "Note"]
    heading += ["Future%02d" % i for i in range(1, COLUMNS - len(heading) + 1)]
    table = [heading]
    random = Lcg()
    for r in range(rows):
        row = [None] * COLUMNS
        row[0] = str(r + 1)
        row[1] = "2025-01-%02dT%02d:%02d:%02d" % (r % 28 + 1, r // 60 % 24, r % 60, r * 7 % 60)
        row[2] = "T%x" % random.next()
        row[3] = PROVIDERS[random.next() % 6]
        length = 100 + random.next() % 301
        prompt = ""
        while len(prompt) < length:
            if prompt:
                prompt += " "
            prompt += WORDS[random.next() % 32]
        row[4] = prompt[:length]
        if r % 10 == 0:
            row[5] = "/home/user/Documents/notes-%d.txt" % r
        row[6] = "https://chat.example.com/c/%x" % random.next()
        if r % 5 == 0:
            row[7] = "follow up"
        table.append(row)
    return table


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=10000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--out", default="openpyxl_workbook.xlsx")
    args = parser.parse_args()

    table = conversation_log(args.rows)
    writes, reads, reads_read_only = [], [], []
    cells = characters = 0
    for _ in range(args.repeat):
        start = time.perf_counter()
        wb = openpyxl.Workbook()
        wb.remove(wb.active)
        ws = wb.create_sheet("Bridge")
        for row in table:
            ws.append(row)
        wb.save(args.out)
        writes.append((time.perf_counter() - start) * 1000)

        start = time.perf_counter()
        wb = openpyxl.load_workbook(args.out)
        cells = characters = 0
        for row in wb["Bridge"].iter_rows(values_only=True):
            for value in row:
                if value is not None:
                    cells += 1
                    characters += len(str(value))
        reads.append((time.perf_counter() - start) * 1000)

        # openpyxl's fastest reading mode, for reference.
        start = time.perf_counter()
        wb = openpyxl.load_workbook(args.out, read_only=True)
        for row in wb["Bridge"].iter_rows(values_only=True):
            for value in row:
                pass
        wb.close()
        reads_read_only.append((time.perf_counter() - start) * 1000)

    print("rows", args.rows)
    print("columns", COLUMNS)
    print("cells", cells)
    print("characters", characters)
    print("write_ms %.1f" % statistics.median(writes))
    print("read_ms %.1f" % statistics.median(reads))
    print("read_only_ms %.1f" % statistics.median(reads_read_only))


if __name__ == "__main__":
    main()
