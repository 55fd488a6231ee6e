#!/usr/bin/env python3
"""Checks the project's Markdown: README.md and docs/*.md.

Fails on a relative link to a file that is not there, on a link to an anchor
that no heading of the target makes (anchors as GitHub makes them from
headings), and on a section heading written twice in one file.

    tools/check-docs.py [ROOT]     # ROOT: the checkout, by default this one
"""
import re
import sys
import unicodedata
from pathlib import Path

FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# [text](target) and ![alt](target), the target up to a space or the closing bracket.
LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")


def prose_lines(text):
    """The lines outside fenced code blocks, with their numbers."""
    fenced = None
    for number, line in enumerate(text.splitlines(), 1):
        fence = FENCE.match(line)
        if fence:
            if fenced is None:
                fenced = fence.group(1)
            elif fence.group(1) == fenced:
                fenced = None
            continue
        if fenced is None and not line.startswith("    "):
            yield number, line


def anchor_of(heading):
    """The anchor GitHub gives a heading: its text without markup, lower case,
    letters, digits, '-', '_' and spaces kept, spaces turned into '-'."""
    text = LINK.sub(lambda m: re.sub(r"^!?\[|\]\(.*$", "", m.group(0)), heading)
    text = CODE_SPAN.sub(lambda m: m.group(2), text)
    text = re.sub(r"<[^>]+>", "", text).lower()
    kept = "".join(c for c in text if c in " -_" or unicodedata.category(c)[0] in "LN")
    return kept.replace(" ", "-")


def headings(text):
    """(line number, heading text) of every heading outside code."""
    for number, line in prose_lines(text):
        match = HEADING.match(line)
        if match:
            yield number, match.group(2)


def anchors(text):
    """Every anchor of a file; a repeated one gets -1, -2, ... as on GitHub."""
    seen = {}
    made = set()
    for _, heading in headings(text):
        base = anchor_of(heading)
        count = seen.get(base, 0)
        seen[base] = count + 1
        made.add(base if count == 0 else f"{base}-{count}")
    return made


def links(text):
    """(line number, target) of every link outside code."""
    for number, line in prose_lines(text):
        line = CODE_SPAN.sub("", line)
        for match in LINK.finditer(line):
            yield number, match.group(1)


def check_file(path, root, anchors_of):
    problems = []
    text = path.read_text(encoding="utf-8")
    name = path.relative_to(root)
    first = {}
    for number, heading in headings(text):
        if heading in first:
            problems.append(f"{name}:{number}: the heading \"{heading}\" again (first on line {first[heading]})")
        else:
            first[heading] = number
    for number, target in links(text):
        if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
            continue  # an address elsewhere: http, https, mailto
        file_part, _, anchor = target.partition("#")
        linked = (path.parent / file_part).resolve() if file_part else path.resolve()
        if not linked.exists():
            problems.append(f"{name}:{number}: {target}: no file {file_part}")
            continue
        if anchor and linked.suffix == ".md" and anchor not in anchors_of(linked):
            problems.append(f"{name}:{number}: {target}: no heading of {linked.name} makes #{anchor}")
    return problems


def main(arguments):
    root = Path(arguments[0] if arguments else Path(__file__).resolve().parent.parent).resolve()
    files = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    cache = {}

    def anchors_of(path):
        if path not in cache:
            cache[path] = anchors(path.read_text(encoding="utf-8"))
        return cache[path]

    problems = []
    for path in files:
        if path.exists():
            problems += check_file(path, root, anchors_of)
    for problem in problems:
        print(problem)
    if problems:
        print(f"docs: {len(problems)} broken links, anchors or repeated headings")
        return 1
    print(f"docs: the links, anchors and headings of {len(files)} files hold")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
