#!/usr/bin/env python3
"""Regenerates assets/dict/en_general_30k.tsv from the SCOWL word lists.

Needs Debian's `scowl` package (apt-get install scowl) at tool time only; the
program reads the generated file and never SCOWL itself. See SOURCE.md.

    tools/vocabulary/make_general_vocabulary.py [--scowl DIR] [--out FILE] [--target N]

What it takes: the English word lists common to all spellings plus the American
and the "variant_1" (spellings considered almost equal, mostly American) lists,
words and contractions, of SCOWL sizes 10, 20 and 35 (35 is SCOWL's "small"
size). A word is kept when it is ASCII letters, optionally with one apostrophe
followed by more letters (the shape the personal vocabulary accepts); it is
lower-cased. Possessive "'s" forms are left out, except the "'s" contractions in
KEEP_S_CONTRACTIONS, which SCOWL files among the words.

Score: the smallest SCOWL size a word appears in, mapped monotonically by
    score = 1 - (size - 10) / 100     (10 -> 1.0, 20 -> 0.9, 35 -> 0.75)
SCOWL sizes are coarse frequency bands, so words of one size share one score.

Size: sizes 10 and 20 are taken whole. Of the last size taken (35), words are
taken whole length groups at a time, shortest first, stopping at the length
whose running total comes closest to --target (shorter words are the more
frequent ones on the whole; the cut is by length only, never alphabetical).

Output: one "word<TAB>score<LF>" per line, in ascending UTF-16 code-unit order
(for these ASCII words, byte order), as the general vocabulary requires.
"""

import argparse
import os
import re
import sys

SIZES = (10, 20, 35)
CATEGORIES = ("english-words", "american-words", "variant_1-words",
              "english-contractions", "variant_1-contractions")
WORD = re.compile(r"^[A-Za-z]+(?:'[A-Za-z]+)?$")
KEEP_S_CONTRACTIONS = {
    "he's", "here's", "how's", "it's", "let's", "she's", "that's", "there's",
    "what's", "where's", "who's",
}


def score_of(size):
    return 1.0 - (size - 10) / 100.0


def utf16_key(word):
    return word.encode("utf-16-be")


def read_list(path):
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f]


def collect(scowl_dir):
    """word -> smallest SCOWL size it appears in."""
    level = {}
    for size in SIZES:
        for category in CATEGORIES:
            path = os.path.join(scowl_dir, f"{category}.{size}")
            if not os.path.exists(path):
                continue
            for raw in read_list(path):
                if not WORD.match(raw):
                    continue
                word = raw.lower()
                if word.endswith("'s") and word not in KEEP_S_CONTRACTIONS:
                    continue
                level.setdefault(word, size)
    return level


def select(level, target):
    chosen = {w: s for w, s in level.items() if s != SIZES[-1]}
    last = [w for w, s in level.items() if s == SIZES[-1]]
    lengths = sorted({len(w) for w in last})
    best_cut, best_gap, total = 0, abs(len(chosen) - target), len(chosen)
    for length in lengths:
        total += sum(1 for w in last if len(w) == length)
        if abs(total - target) < best_gap:
            best_cut, best_gap = length, abs(total - target)
    for w in last:
        if len(w) <= best_cut:
            chosen[w] = SIZES[-1]
    return chosen, best_cut


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scowl", default="/usr/share/dict/scowl")
    parser.add_argument("--out", default=os.path.join(root, "assets", "dict", "en_general_30k.tsv"))
    parser.add_argument("--target", type=int, default=30000)
    args = parser.parse_args()

    if not os.path.isdir(args.scowl):
        sys.exit(f"{args.scowl} not found: install Debian's scowl package (apt-get install scowl)")
    chosen, cut = select(collect(args.scowl), args.target)
    words = sorted(chosen, key=utf16_key)
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        for w in words:
            f.write(f"{w}\t{score_of(chosen[w])!r}\n")
    print(f"{args.out}: {len(words)} words (size {SIZES[-1]} up to {cut} characters)")


if __name__ == "__main__":
    main()
