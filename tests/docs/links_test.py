#!/usr/bin/env python3
"""Every relative link of the documents leads somewhere: to a file or folder
of the source tree, and, where it names an anchor (#part), to a heading of
that document. Links to the web are not followed. And the file names of the
packages that the documents' commands make are of the version being built.

    links_test.py SOURCE_DIR VERSION

The documents are README.md, CHANGELOG.md, docs/*.md, bench/PERFORMANCE.md
and fuzz/RELIABILITY.md. Links inside code (fenced blocks, `spans`) are not
links. An anchor is a heading as the Markdown renderers of code hosts make
it: in lower case, without punctuation, blanks as hyphens, and -1, -2 after
a heading's second and later occurrences.
"""
import pathlib
import re
import sys

INLINE = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HEADING = re.compile(r"^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$")


def prose_lines(text):
    """The lines outside fenced code blocks, with inline code spans blanked."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        opening = re.match(r"^ {0,3}(`{3,}|~{3,})", line)
        if fence:
            if opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence):
                fence = None
            continue
        if opening:
            fence = opening.group(1)
            continue
        yield number, re.sub(r"(`+)(?:(?!\1).)+?\1", "", line)


def anchors(path):
    seen = {}
    result = set()
    for _, line in prose_lines(path.read_text(encoding="utf-8")):
        match = HEADING.match(line)
        if not match:
            continue
        title = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", match.group(1))
        slug = re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def faults(source, document):
    for number, line in prose_lines(document.read_text(encoding="utf-8")):
        targets = [m.group(1) for m in INLINE.finditer(line)]
        reference = REFERENCE.match(line)
        if reference:
            targets.append(reference.group(1))
        for target in targets:
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                continue  # a web address, mailto: and the like
            path_part, _, anchor = target.partition("#")
            place = f"{document.relative_to(source)}:{number}: {target}"
            linked = (document.parent / path_part).resolve() if path_part else document.resolve()
            if not linked.exists():
                yield f"{place}: no such file"
            elif source.resolve() not in (linked, *linked.parents):
                yield f"{place}: outside the source tree"
            elif anchor and (linked.is_dir() or anchor not in anchors(linked)):
                yield f"{place}: no heading with the anchor #{anchor}"


def stale_versions(source, document, version):
    """Package names (kedra_2.2.0_amd64.deb, kedra-2.2.0-windows-x86_64.zip)
    of another version than the one built."""
    for number, line in enumerate(document.read_text(encoding="utf-8").splitlines(), 1):
        for named in re.findall(r"\bkedra[_-](\d+\.\d+\.\d+)[_-]", line):
            if named != version:
                yield f"{document.relative_to(source)}:{number}: kedra {named}, not {version}"


def main():
    source = pathlib.Path(sys.argv[1])
    version = sys.argv[2]
    documents = [source / "README.md", source / "CHANGELOG.md",
                 *sorted((source / "docs").glob("*.md")),
                 source / "bench" / "PERFORMANCE.md", source / "fuzz" / "RELIABILITY.md"]
    found = [f"{d.relative_to(source)}: missing" for d in documents if not d.exists()]
    for document in documents:
        if document.exists():
            found.extend(faults(source, document))
            if document.name != "CHANGELOG.md":
                found.extend(stale_versions(source, document, version))
    for fault in found:
        print(fault, file=sys.stderr)
    print(f"{len(documents)} documents, {len(found)} faults")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
