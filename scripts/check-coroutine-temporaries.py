#!/usr/bin/env python3
"""Finds the temporaries that GCC 12 destroys twice around a co_await.

GCC 12 mishandles some temporaries made in a full expression that suspends: it runs their
destructors twice, or destroys them while the awaited call still reads them. Found with the small
programs in scripts/coroutine-temporaries/ (run `scripts/coroutine-temporaries/probe.sh`), the forms
it gets wrong are:
  - an aggregate initialised in the statement (`Deps{a, b}`, `Deps{.a = a}`, `Deps{}`, or a named
    `Deps d{a, co_await f()}`), as an argument, a member of one, or anywhere else in it;
  - a lambda that captures by value (its closure is an aggregate of the captures), converted to
    std::function or not;
  - a conditional expression whose result is a class (`ok ? QString() : name`).
Constructor calls (`QString(x)`, `QPointer<T>(p)`, `ApiQuery{}` on a QList), implicit conversions,
default arguments and function results (`a + b`, `QString::number(n)`) come out right.

A statement that holds co_await must therefore make each of these as a named local in a statement
of its own. Text alone cannot tell an aggregate from a class with constructors, so every braced
initialiser in such a statement is reported, as is every capturing lambda and every `?`.

  scripts/check-coroutine-temporaries.py [PATH…]   check files or folders (default: src libs tools
                                                   tests bench, less the planted examples)
  scripts/check-coroutine-temporaries.py --self-test
Exit status 1 with "file:line: …" for each finding; 0 when none.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")

BLOCK_KEYWORDS = {"else", "try", "do", "namespace"}
CONTROL_KEYWORDS = {"if", "for", "while", "switch", "catch"}
TYPE_KEYWORDS = {"struct", "class", "union", "enum"}
SPECIFIERS = {"const", "override", "final", "noexcept", "mutable", "volatile"}
PUNCTUATORS = sorted(
    ["::", "->", "...", "<<=", ">>=", "<=>", "<=", ">=", "==", "!=", "&&", "||", "++", "--", "+=", "-=",
     "*=", "/=", "%=", "&=", "|=", "^=", ".*", "->*"],
    key=len, reverse=True)


class Token:
    __slots__ = ("text", "line")

    def __init__(self, text, line):
        self.text = text
        self.line = line


def blank_out(source):
    """Comments, strings, character literals and preprocessor lines become spaces; lines stay."""
    out = []
    i, n = 0, len(source)
    line_start = True
    while i < n:
        c = source[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A directive, with its continuation lines.
            while i < n and source[i] != "\n":
                if source[i] == "\\" and i + 1 < n and source[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        line_start = False
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
        elif source.startswith("//", i):
            while i < n and source[i] != "\n":
                out.append(" ")
                i += 1
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", source[i:end]))
            i = end
        elif c == '"' or (c == "R" and source.startswith('R"', i)):
            raw = re.match(r'R"([^()\\ ]{0,16})\(', source[i:])
            if raw:
                end = source.find(")" + raw.group(1) + '"', i)
                end = n if end < 0 else end + len(raw.group(1)) + 2
            else:
                end = i + 1
                while end < n and source[end] != '"':
                    end += 2 if source[end] == "\\" else 1
                end += 1
            out.append('"' + re.sub(r"[^\n]", " ", source[i + 1:end - 1]) + '"')
            i = end
        elif c == "'" and not re.search(r"(?<![A-Za-z_])[0-9][0-9A-Za-z_.']*$", source[max(0, i - 40):i]):
            # A character literal (u'&' included); a quote inside a number is a digit separator.
            end = i + 1
            while end < n and source[end] != "'":
                end += 2 if source[end] == "\\" else 1
            out.append("' '")
            out.append(" " * max(0, end + 1 - i - 3))
            i = end + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def tokenize(source):
    text = blank_out(source)
    tokens = []
    line = 1
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c.isspace():
            i += 1
        elif c.isalpha() or c == "_":
            m = re.match(r"[A-Za-z_][A-Za-z0-9_]*", text[i:])
            tokens.append(Token(m.group(0), line))
            i += len(m.group(0))
        elif c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            m = re.match(r"[0-9.][0-9A-Za-z_.']*", text[i:])
            tokens.append(Token("0", line))
            i += len(m.group(0))
        elif c == '"':
            end = text.index('"', i + 1) + 1
            tokens.append(Token('""', line))
            line += text.count("\n", i, end)
            i = end
        elif c == "'":
            tokens.append(Token("''", line))
            i += 3
        else:
            for p in PUNCTUATORS:
                if text.startswith(p, i):
                    tokens.append(Token(p, line))
                    i += len(p)
                    break
            else:
                tokens.append(Token(c, line))
                i += 1
    return tokens


class Structure:
    """Matching brackets and what each brace opens."""

    def __init__(self, tokens):
        self.t = tokens
        self.match = {}
        stack = []
        for i, tok in enumerate(tokens):
            if tok.text in "([{" and len(tok.text) == 1:
                stack.append(i)
            elif tok.text in ")]}" and len(tok.text) == 1:
                # Unbalanced text (a macro, a bad guess about a literal) must not stop the check.
                while stack and "([{".index(tokens[stack[-1]].text) != ")]}".index(tok.text):
                    stack.pop()
                if stack:
                    j = stack.pop()
                    self.match[i] = j
                    self.match[j] = i
        self.kinds = {}

    def text(self, i):
        return self.t[i].text if 0 <= i < len(self.t) else ""

    def lambda_introducer(self, close_paren):
        """The `[` of a lambda whose parameter list ends at `close_paren`, or None."""
        open_paren = self.match.get(close_paren)
        if open_paren is None:
            return None
        j = open_paren - 1
        if self.text(j) == ">":  # template lambda: []<typename T>(…)
            depth = 0
            while j >= 0:
                if self.text(j) == ">":
                    depth += 1
                elif self.text(j) == "<":
                    depth -= 1
                    if depth == 0:
                        j -= 1
                        break
                j -= 1
        if self.text(j) == "]":
            return self.match.get(j)
        return None

    def before_trailing_return(self, j):
        """Given the token before a `{`, steps back over `-> Type` and specifiers; returns the index
        of the token before them (a `)` for a function or lambda), or j itself."""
        k = j
        angle = 0
        while k >= 0:
            s = self.text(k)
            if s == ">":
                angle += 1
            elif s == "<":
                angle -= 1
            elif s == "->" and angle == 0:
                k -= 1
                while self.text(k) in SPECIFIERS:
                    k -= 1
                return k
            elif not (re.match(r"[A-Za-z_0-9]", s) or s in ("::", "*", "&", "&&", ",", "<", ">")) or (
                    angle == 0 and s == ","):
                break
            k -= 1
        k = j
        while self.text(k) in SPECIFIERS:
            k -= 1
        return k

    def kind(self, brace):
        """'block', 'lambda' (a lambda's body) or 'init' (a braced initialiser)."""
        if brace in self.kinds:
            return self.kinds[brace]
        result = self._kind(brace)
        self.kinds[brace] = result
        return result

    def _kind(self, brace):
        j = brace - 1
        prev = self.text(j)
        if j < 0 or prev in (";", "}", ":") or prev in BLOCK_KEYWORDS or prev == '""':
            return "block"
        if prev == "{":
            return "init" if self.kind(j) == "init" else "block"
        if prev == "]":
            return "lambda"
        k = self.before_trailing_return(j)
        if self.text(k) == ")":
            if self.lambda_introducer(k) is not None:
                return "lambda"
            return "block"  # a function body or a control statement's
        if k != j and self.text(k) == "]":
            return "lambda"
        if re.match(r"[A-Za-z_]", prev):
            # `struct Name {`, `struct Name : Base {`, `enum class Name : int {`
            k = j
            while k >= 0 and (re.match(r"[A-Za-z_0-9]", self.text(k)) or self.text(k) in ("::", ":", ",", "<", ">")):
                if self.text(k) in TYPE_KEYWORDS:
                    return "block"
                k -= 1
        return "init"


def is_value_capture(capture_tokens):
    """True when a capture list captures anything by value other than `this`."""
    if not capture_tokens:
        return False
    parts, current, depth = [], [], 0
    for s in capture_tokens:
        if s in "([{<":
            depth += 1
        elif s in ")]}>":
            depth -= 1
        if s == "," and depth == 0:
            parts.append(current)
            current = []
        else:
            current.append(s)
    parts.append(current)
    for part in parts:
        if not part:
            continue
        if part[0] == "&" or part == ["this"] or part == ["*", "this"] and False:
            continue
        return True
    return False


def statement_bounds(st, at):
    """The tokens [start, end) of the full expression that holds the co_await at `at`."""
    t = st.t
    start = at
    i = at - 1
    while i >= 0:
        s = t[i].text
        if s in (")", "]") or (s == "}" and st.kind(st.match.get(i, i)) != "block"):
            j = st.match.get(i)
            if j is None:
                break
            i = j - 1
            continue
        if s == "}" or s == ";":
            break
        if s == "{":
            if st.kind(i) != "init":
                break
            i -= 1
            continue
        if s == "(":
            if st.text(i - 1) in CONTROL_KEYWORDS:
                break
            i -= 1
            continue
        if s == "[":
            i -= 1
            continue
        if s in ("co_return", "return"):
            break
        i -= 1
    start = i + 1
    end = at
    i = at + 1
    while i < len(t):
        s = t[i].text
        if s in ("(", "[") or (s == "{" and st.kind(i) != "block"):
            j = st.match.get(i)
            if j is None:
                break
            i = j + 1
            continue
        if s in (";", "}", "{"):
            break
        if s == ")":
            break  # a control statement's header ends
        i += 1
    end = i
    return start, end


def findings_in(path, source):
    tokens = tokenize(source)
    st = Structure(tokens)
    seen = set()
    found = []
    for at, tok in enumerate(tokens):
        if tok.text not in ("co_await", "co_yield"):
            continue
        start, end = statement_bounds(st, at)
        if (start, end) in seen:
            continue
        seen.add((start, end))
        i = start
        while i < end:
            s = tokens[i].text
            if s == "{" and st.kind(i) == "init":
                found.append((tokens[i].line, "a braced initialiser in a statement with co_await"))
                i += 1
                continue
            if s == "[" and i in st.match:
                close = st.match[i]
                nxt = st.text(close + 1)
                is_lambda = nxt in ("(", "{", "<", "mutable", "->") and not (
                    i > start and re.match(r"[A-Za-z_0-9)\]]", st.text(i - 1)))
                if is_lambda:
                    if is_value_capture([x.text for x in tokens[i + 1:close]]):
                        found.append((tokens[i].line, "a lambda capturing by value in a statement with co_await"))
                    # Skip the lambda's parameters and body: its own statements are checked apart.
                    k = close + 1
                    while k < end and tokens[k].text != "{":
                        if tokens[k].text in ("(", "[") and k in st.match:
                            k = st.match[k]
                        k += 1
                    if k < end and k in st.match:
                        i = st.match[k] + 1
                        continue
            if s == "?":
                found.append((tokens[i].line, "a conditional expression in a statement with co_await"))
            i += 1
    return [(path, line, why) for line, why in sorted(set(found))]


def source_files(paths):
    for p in paths:
        if os.path.isfile(p):
            yield p
            continue
        for folder, dirs, files in os.walk(p):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(folder, name)


def check(paths):
    results = []
    for path in source_files(paths):
        with open(path, encoding="utf-8", errors="replace") as f:
            source = f.read()
        if "co_await" not in source and "co_yield" not in source:
            continue
        results.extend(findings_in(path, source))
    return results


def self_test():
    """The planted examples: every line marked `// unsafe` is found, and nothing else."""
    folder = os.path.join(ROOT, "tests", "scripts", "coroutine_temporaries")
    ok = True
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".cpp"):
            continue
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            source = f.read()
        expected = {i + 1 for i, line in enumerate(source.split("\n")) if "// unsafe" in line}
        got = {line for _, line, _ in findings_in(path, source)}
        for line in sorted(expected - got):
            print(f"{path}:{line}: a planted unsafe form was not found")
            ok = False
        for line in sorted(got - expected):
            print(f"{path}:{line}: reported, though the line is safe")
            ok = False
    print("self-test: " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    paths = argv[1:] or [os.path.join(ROOT, d) for d in ("src", "libs", "tools", "tests", "bench")]
    planted = os.path.join(ROOT, "tests", "scripts")
    results = [r for r in check(paths) if argv[1:] or not r[0].startswith(planted + os.sep)]
    for path, line, why in results:
        print(f"{os.path.relpath(path, ROOT)}:{line}: {why}: make it a named local in a statement of its own")
    if results:
        print(f"{len(results)} unsafe temporaries around co_await (GCC 12 destroys them twice)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
