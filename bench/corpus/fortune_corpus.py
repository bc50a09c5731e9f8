#!/usr/bin/env python3
"""A real text corpus for the mixture fit, from Debian's fortunes package.

Every fortune (the entries between '%' lines of /usr/share/games/fortunes/*) is a document
and its lower-case words are its tokens. Fortunes are split at random, with a fixed seed,
into held-out text and the documents that are fitted. From the held-out text: a background
component (the word frequencies of all of it) and one topic per named file (the word
frequencies of its held-out fortunes), each smoothed by adding a half count to every word of
the vocabulary, so that every token has a likelihood above 0 under every component.

Writes into OUT: tokens.txt (document and word number of every token of the fitted
documents, a line each), components.txt (a line per word type: its likelihood under each
component) and names.txt (the components' names, a line each).
"""
import argparse
import os
import random
import re

FOLDER = "/usr/share/games/fortunes"
TOPICS = ["computers", "politics", "science", "songs-poems", "people"]
WORD = re.compile(r"[a-z]+(?:'[a-z]+)?")


def fortunes(path):
    with open(path, encoding="latin-1") as f:
        text = f.read()
    return [entry for entry in re.split(r"^%\s*$", text, flags=re.M) if entry.strip()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", help="folder to write the tables into")
    parser.add_argument("--held-out", type=float, default=0.5, help="share of fortunes held out")
    args = parser.parse_args()
    files = sorted(name for name in os.listdir(FOLDER)
                   if "." not in name and os.path.isfile(os.path.join(FOLDER, name))
                   and not os.path.islink(os.path.join(FOLDER, name)))
    rng = random.Random(20270104)
    held, fitted = {name: [] for name in TOPICS + ["background"]}, []
    for name in files:
        for entry in fortunes(os.path.join(FOLDER, name)):
            words = WORD.findall(entry.lower())
            if not words:
                continue
            if rng.random() < args.held_out:
                held["background"].extend(words)
                if name in TOPICS:
                    held[name].extend(words)
            else:
                fitted.append(words)
    vocabulary = {}
    for words in fitted + [held["background"]]:
        for w in words:
            vocabulary.setdefault(w, len(vocabulary) + 1)
    names = ["background"] + TOPICS
    counts = [[0.5] * len(vocabulary) for _ in names]
    for k, name in enumerate(names):
        for w in held[name]:
            counts[k][vocabulary[w] - 1] += 1
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "tokens.txt"), "w") as f:
        for d, words in enumerate(fitted, 1):
            f.writelines(f"{d} {vocabulary[w]}\n" for w in words)
    totals = [sum(c) for c in counts]
    with open(os.path.join(args.out, "components.txt"), "w") as f:
        for t in range(len(vocabulary)):
            f.write(" ".join(repr(counts[k][t] / totals[k]) for k in range(len(names))) + "\n")
    with open(os.path.join(args.out, "names.txt"), "w") as f:
        f.writelines(name + "\n" for name in names)
    print(f"{len(fitted)} documents, {sum(map(len, fitted))} tokens, {len(vocabulary)} word types, "
          f"{len(names)} components from {len(held['background'])} held-out words")


if __name__ == "__main__":
    main()
