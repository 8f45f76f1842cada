#!/usr/bin/env python3
"""Checks that Zendrel(1) and README.md tell the same about the INI keys and
the exit codes, so that neither drifts when the other is edited.

From README.md it takes the INI key table (| Key | Values | Default | ...)
and the exit-code table (| Code | Meaning |); from man/Zendrel.1.in the
tagged lists of the sections INI FILE (".It Cm KEY", whose text ends with
"Default: ...") and EXIT STATUS (".It CODE" and the meaning). The keys must
be the same, in the same order, with the same defaults; the codes the same, in
the same order, with the same meanings. Markup (backticks, mdoc macros), case,
runs of white space and a final full stop do not count.

    check_man_readme.py [README.md] [Zendrel.1.in]

Prints each difference and exits 1 when there is one.
"""

import re
import shlex
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# mdoc macros that only mark up the words after them.
MARKUP = {"Ar", "Cm", "Ql", "Li", "Ev", "Pa", "Sx", "Dv", "Fl", "Va", "Em",
          "Sy", "No", "Nm", "Er", "Ic", "Ms", "Dl"}
CLOSING = {".", ",", ";", ":", ")", "]", "?", "!"}


def normalize(text):
    text = text.replace("`", "")
    text = " ".join(text.split()).casefold()
    return text[:-1] if text.endswith(".") else text


def unescape(text):
    return (text.replace("\\&", "").replace("\\e", "\\").replace("\\-", "-")
            .replace("\\ ", " "))


def mdoc_line_text(line):
    """The words a line of mdoc shows, in the plain form the README uses."""
    if not line.startswith("."):
        return unescape(line)
    try:
        tokens = shlex.split(line[1:], posix=True)
    except ValueError:
        tokens = line[1:].split()
    if not tokens:
        return ""
    macro, args = tokens[0], tokens[1:]
    if macro == "Xr" and len(args) >= 2:
        args = [f"{args[0]}({args[1]})"] + args[2:]
    elif macro in ("Pq", "Dq", "Sq", "Qq"):
        left, right = {"Pq": "()", "Dq": '""', "Sq": "''", "Qq": '""'}[macro]
        args = [left + " ".join(a for a in args if a not in MARKUP) + right]
    elif macro not in MARKUP:
        args = [a for a in args if a not in MARKUP]
    out = ""
    glue = False
    for arg in args:
        if arg in MARKUP:
            continue
        if arg == "Ns":
            glue = True
            continue
        if out and not glue and arg not in CLOSING and not out.endswith("("):
            out += " "
        out += unescape(arg)
        glue = False
    return out


def readme_table(lines, header):
    """Rows (lists of cells) of the Markdown table whose header starts so."""
    for i, line in enumerate(lines):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if cells[: len(header)] == header:
            rows = []
            for row in lines[i + 2:]:
                if not row.startswith("|"):
                    break
                rows.append([c.strip() for c in row.strip().strip("|").split("|")])
            return rows
    return []


def man_section_items(lines, section):
    """(tag line, body text) of each .It of the section's first .Bl list."""
    items, inside, depth, tag, body = [], False, 0, None, []
    for line in lines:
        if line.startswith(".Sh "):
            if inside:
                break
            inside = line[4:].strip().strip('"') == section
            continue
        if not inside or line.startswith('.\\"'):
            continue
        if line.startswith(".Bl"):
            depth += 1
            if depth == 1:
                continue
        if line.startswith(".El"):
            depth -= 1
            if depth == 0:
                if tag is not None:
                    items.append((tag, " ".join(body)))
                break
        if depth == 1 and line.startswith(".It"):
            if tag is not None:
                items.append((tag, " ".join(body)))
            tag, body = line, []
        elif depth >= 1 and tag is not None:
            text = mdoc_line_text(line)
            if text:
                body.append(text)
    return items


def main(argv):
    readme = Path(argv[1]) if len(argv) > 1 else ROOT / "README.md"
    man = Path(argv[2]) if len(argv) > 2 else ROOT / "man" / "Zendrel.1.in"
    readme_lines = readme.read_text().splitlines()
    man_lines = man.read_text().splitlines()
    problems = []

    def compare(what, readme_pairs, man_pairs):
        if not readme_pairs:
            problems.append(f"no {what} table found in {readme}")
        if not man_pairs:
            problems.append(f"no {what} list found in {man}")
        r_names = [n for n, _ in readme_pairs]
        m_names = [n for n, _ in man_pairs]
        if r_names != m_names:
            problems.append(f"{what}: README has {r_names}, the manual page {m_names}")
        m_text = dict(man_pairs)
        for name, text in readme_pairs:
            if name in m_text and normalize(text) != normalize(m_text[name]):
                problems.append(f"{what} {name}: README says {text!r}, "
                                f"the manual page {m_text[name]!r}")

    keys = [(normalize(row[0]).upper(), row[2])
            for row in readme_table(readme_lines, ["Key", "Values", "Default"])]
    man_keys = []
    for tag, body in man_section_items(man_lines, "INI FILE"):
        name = mdoc_line_text(tag).strip().upper()
        found = re.search(r"Default: (.*)$", body)
        man_keys.append((name, found.group(1) if found else "(no Default: sentence)"))
    compare("INI key default", keys, man_keys)

    codes = [(normalize(row[0]), row[1])
             for row in readme_table(readme_lines, ["Code", "Meaning"])]
    man_codes = [(normalize(mdoc_line_text(tag)), body)
                 for tag, body in man_section_items(man_lines, "EXIT STATUS")]
    compare("exit code", codes, man_codes)

    for problem in problems:
        print(problem)
    if not problems:
        print(f"{len(keys)} INI keys and {len(codes)} exit codes agree")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
