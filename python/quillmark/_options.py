"""The options of the long face, taken from its own --help text.

Every option that `quillmark --help` lists becomes a keyword of
`quillmark.analyse` with the same default, so the two never drift apart:
the list is read from the engine when the package is imported. Run as a
script, it reads a help text on standard input and prints one line an
option: keyword, kind and default.
"""

import re
import sys

# "--name TYPE[:constraint][=default]" as CLI11 writes it in the help text;
# a flag has no TYPE.
_LINE = re.compile(r"^  (?:-h,)?--(?P<name>[a-z0-9-]+)(?P<rest>.*)$")
_SPEC = re.compile(
    r"^ (?P<type>[A-Z][A-Z:-]*?)"
    r"(?::(?P<constraint>\{[^}]*\}|in [\[(][^\])]*[\])]|at least \d+|\d+ to \d+))?"
    r"(?:=(?P<default>\S+))?(?=\s|$)")

# Options that only the command line uses.
_NOT_KEYWORDS = {"help", "version"}
# The input options: one of them, or arrays, names the data.
INPUTS = ("vcf", "bfile", "ped", "hap", "geno")


class Option:
    """One long option as a keyword: its name, kind, choices and default."""

    def __init__(self, name, kind, choices, default):
        self.name = name              # the option without "--", e.g. "tag-threshold"
        self.keyword = name.replace("-", "_")
        self.kind = kind              # "flag", "int", "float", "choice" or "text"
        self.choices = choices        # the words a choice takes; () otherwise
        self.default = default        # the face's default; None when it has none

    def __repr__(self):
        return f"Option(--{self.name}, {self.kind}, default={self.default!r})"


def _option(name, form):
    if form is None:
        return Option(name, "flag", (), False)
    kind_word = form.group("type")
    constraint = form.group("constraint") or ""
    text = form.group("default")
    if kind_word == "WORD" and constraint.startswith("{"):
        return Option(name, "choice", tuple(constraint[1:-1].split(",")), text)
    if kind_word == "FLOAT":
        return Option(name, "float", (), float(text) if text is not None else None)
    if kind_word in ("UINT", "N", "INT"):
        return Option(name, "int", (), int(text) if text is not None else None)
    return Option(name, "text", (), text)


def parse_help(text):
    """The options of a --help text, in its order, keyed by keyword."""
    options = {}
    for line in text.splitlines():
        match = _LINE.match(line)
        if not match or match.group("name") in _NOT_KEYWORDS:
            continue
        option = _option(match.group("name"), _SPEC.match(match.group("rest")))
        options[option.keyword] = option
    return options


if __name__ == "__main__":
    for option in parse_help(sys.stdin.read()).values():
        print(option.keyword, option.kind, option.default)
