#!/usr/bin/env python3
"""The player's guide as plain text: the README's "## Playing" section with
its markdown taken away, for a player on a fresh Windows, where nothing opens
a .md file and Notepad opens a .txt one. Only the Windows package holds it, so
what the section says of Linux alone, in "(on Linux: ...)", is left out, and
a word of Linux anywhere else refuses the section. Written to stdout with CRLF line
ends, ASCII only (Notepad takes a file without a byte-order mark for the
system's code page).

  how-to-play.py README.md VERSION > HOW-TO-PLAY.txt
"""
import re
import sys
import textwrap

WIDTH = 78


def section(text, heading):
    lines = text.split("\n")
    start = lines.index(heading) + 1
    end = next((k for k in range(start, len(lines)) if lines[k].startswith("## ")), len(lines))
    return "\n".join(lines[start:end])


def cells(row):
    return [c.strip() for c in row.strip().strip("|").split("|")]


def table(rows):
    """Each row as a list entry: a table's columns do not fit Notepad's width
    side by side, so the first cell heads its entry and the others follow it,
    each under its column's name (two columns: after a colon)."""
    header = cells(rows[0])
    out = []
    for row in rows[2:]:
        values = cells(row)
        if len(header) == 2:
            out += textwrap.wrap(f"- {values[0]}: {values[1]}", WIDTH, subsequent_indent="  ")
            continue
        out.append(f"- {values[0]}")
        for name, value in zip(header[1:], values[1:]):
            if value:
                out += textwrap.wrap(f"{name}: {value}", WIDTH, initial_indent="    ", subsequent_indent="      ")
    return out


def plain(markdown, version):
    markdown = re.sub(r"<!--.*?-->\n?", "", markdown, flags=re.S)
    # Within its line: one that goes on past a line end is not taken away, and is refused below.
    markdown = re.sub(r" ?\(on Linux: [^()\n]*\)", "", markdown)
    title = f"Vostrelan Ferrow {version}: how to play"
    out = [title, "=" * len(title), "",
           "The rest (the program's options, and building it from its source) is in",
           "README.md, beside this file.", ""]
    lines = markdown.strip("\n").split("\n")
    k = 0
    while k < len(lines):
        line = lines[k]
        if line.startswith("|"):
            rows = []
            while k < len(lines) and lines[k].startswith("|"):
                rows.append(lines[k])
                k += 1
            out += table(rows)
            continue
        if line.startswith("### "):
            name = line[4:]
            if out and out[-1] != "":
                out.append("")
            out += [name, "-" * len(name)]
        else:
            out.append(line)
        k += 1
    text = "\n".join(out).replace("`", "")
    text = re.sub(r"\n{3,}", "\n\n", text).strip("\n") + "\n"
    if any(ord(c) > 126 or (ord(c) < 32 and c != "\n") for c in text):
        sys.exit("how-to-play.py: the Playing section holds a character beyond ASCII")
    if "linux" in text.lower():
        sys.exit("how-to-play.py: the Playing section speaks of Linux outside \"(on Linux: ...)\"")
    return text.replace("\n", "\r\n")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: how-to-play.py README.md VERSION")
    with open(sys.argv[1], encoding="utf-8") as f:
        readme = f.read()
    if "\n## Playing\n" not in readme:
        sys.exit("how-to-play.py: no \"## Playing\" section in " + sys.argv[1])
    sys.stdout.buffer.write(plain(section(readme, "## Playing"), sys.argv[2]).encode("ascii"))


main()
