#!/usr/bin/env python3
"""Finds the failure of a write to the backend handled outside the one shared path.

A write that gets no answer may have arrived: it is never called failed, what the screen shows
stays, and the screen reads the server again once it answers. A refusal says "Couldn't …" and takes
the change back. Every screen meets a write's failure through `WriteFailure`
(src/core/api/write_failure.h), which tells the two apart and gives the words; this check finds a
write's failure caught anywhere without it.

How it reads the code (text only, no compiler):
  - a write is a function whose body sends "PUT", "POST", "PATCH" or "DELETE" (or calls the
    client's put, post, del, postBytes or sendJsonText), outside src/core/api and src/platform;
  - a function that awaits a write with no try around it passes the failure on, so it is a write
    too (by name, until nothing more is found);
  - each try block that awaits a write must meet the failure, in every one of its catch handlers,
    with `WriteFailure` (or `createUnlessArrived`, which meets an unknown outcome of a create
    itself), or pass it on with `throw`; a handler that only keeps the failure
    (`error = std::current_exception();`) is met when the function later hands `error` to
    `WriteFailure`;
  - each function that sends a write has its rows (no answer, refused) in the table TABLE.
A handler the rule does not fit is named in EXCEPTIONS below with why.

  scripts/check-write-failures.py            check src/
  scripts/check-write-failures.py --list     list every write found, with the file it is in
  scripts/check-write-failures.py --self-test
Exit status 1 with "file:line: …" for each finding; 0 when none.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Where the client itself and the platform's own clients live: their sends are not a screen's writes.
SKIPPED_DIRS = ("src/core/api/", "src/platform/")

WRITE_METHODS = {"PUT", "POST", "PATCH", "DELETE"}
CLIENT_WRITE_CALLS = {"put", "post", "del", "postBytes", "sendJsonText"}
# Names that say a handler meets the failure through the shared path.
SHARED_PATH = {"WriteFailure", "createUnlessArrived"}

# Functions whose failures are met outside the shared path on purpose: "file:function" -> why.
EXCEPTIONS = {
    "src/features/groups/data/lifecycle_groups.cpp:moveCompanyToLifecycleGroup":
        "the groups live in the cloud store first and the backend's copy goes through the mirror "
        "outbox, so what fails here is the store, never a write left unanswered",
    "src/features/migration/data/local_to_oracle_migration.cpp:uploadContacts":
        "a step of the one-time upload of this device's data: it stops, says what is left, and "
        "the next run sends only what the server does not hold yet",
    "src/features/migration/data/local_to_oracle_migration.cpp:uploadWatchlist":
        "a step of the one-time upload of this device's data: it stops, says what is left, and "
        "the next run sends only what the server does not hold yet",
}

# The table of every write sent without an answer and refused: each function that sends a write
# has a row there named "Class::function" (or "function" for a free one).
TABLE = "tests/features/create_writes/tst_unanswered_every_write.cpp"

# Writes the table need not hold, with why: a private step of a repository whose public writes
# have rows, or a write that only an outbox sends (it keeps what it could not send).
TABLE_EXEMPT = {
    # The watch list's outbox: a change is kept on this device and sent by drain until it is taken.
    "BackendOracleWatchlistRepository::send": "the watch list outbox's sender; drain resends what it keeps",
    "BackendOracleWatchlistRepository::drain": "the watch list outbox's sender",
    # A screen's own request, with its rows in that screen's table.
    "MasterContactsController::suppressSelected":
        "the Global Contact List's own request; its rows are in tst_unanswered_person_import",
    # A company's contacts are stored here first, marked unsent, and sent again before the next refresh.
    "BackendCompanyRepository::sendContacts": "a step of writeContacts and refreshContacts; unsent contacts are kept and resent",
    # The import outbox: every change of an import is recorded first and sent by drain; unanswered
    # it waits and goes again, refused it is kept and sent when the import resumes.
    "BackendOracleImportRepository::saveJob": "recorded in the import outbox and sent by drain",
    "BackendOracleImportRepository::saveRow": "recorded in the import outbox and sent by drain",
    "BackendOracleImportRepository::appendRows": "recorded in the import outbox and sent by drain",
    "BackendOracleImportRepository::removeRows": "recorded in the import outbox and sent by drain",
    "BackendOracleImportRepository::startJob": "recorded in the import outbox and sent by drain",
    "BackendOracleImportRepository::clear": "recorded in the import outbox and sent by drain",
    "BackendOracleImportRepository::write": "recorded in the import outbox and sent by drain",
    "BackendOracleImportRepository::writeBulk": "recorded in the import outbox and sent by drain",
    "BackendOracleImportRepository::sendRecorded": "the import outbox's sender",
    "BackendOracleImportRepository::resendPending": "the import outbox's resend of what it keeps",
    "BackendOracleImportRepository::send": "the import outbox's sender",
    "BackendOracleImportRepository::drain": "the import outbox's sender",
    "BackendOracleImportRepository::uploadRows": "the import outbox's upload of what it keeps",
    "BackendOracleImportRepository::hydrate": "reads the import, after sending what the outbox keeps",
    "BackendOracleImportRepository::startCarries": "not a write: tells a queued write's method",
    "BackendOracleImportRepository::leavesInBatch": "not a write: tells a queued write's method",
    # The groups live in the cloud store first; the backend gets a copy, kept in the mirror outbox
    # and sent again when it goes unanswered or cannot be sent. Its failure never reaches a screen.
    "OracleMirroredGroupRepository::createGroup": "the backend's copy goes through the group mirror outbox",
    "OracleMirroredGroupRepository::renameGroup": "the backend's copy goes through the group mirror outbox",
    "OracleMirroredGroupRepository::setShared": "the backend's copy goes through the group mirror outbox",
    "OracleMirroredGroupRepository::deleteGroup": "the backend's copy goes through the group mirror outbox",
    "OracleMirroredGroupRepository::addCompany": "the backend's copy goes through the group mirror outbox",
    "OracleMirroredGroupRepository::removeCompany": "the backend's copy goes through the group mirror outbox",
    "OracleMirroredGroupRepository::setCompanies": "the backend's copy goes through the group mirror outbox",
    "OracleMirroredGroupRepository::copyCompanies": "the backend's copy goes through the group mirror outbox",
    "OracleMirroredGroupRepository::moveCompanies": "the backend's copy goes through the group mirror outbox",
    "OracleMirroredGroupRepository::send": "a step of the group mirror outbox",
    "OracleMirroredGroupRepository::mirror": "a step of the group mirror outbox",
    "OracleMirroredGroupRepository::upsert": "a step of the group mirror outbox",
    "OracleMirroredGroupRepository::replaceMembers": "a step of the group mirror outbox",
    "OracleMirroredGroupRepository::finishCopyOrMove": "a step of the group mirror outbox",
    "OracleMirroredGroupRepository::mirrorMembers": "a step of the group mirror outbox",
    "OracleMirroredGroupRepository::resendGroup": "the group mirror outbox's resend of what it keeps",
    "OracleMirroredGroupRepository::resendPending": "the group mirror outbox's resend of what it keeps",
}

# POSTs that only read: their failure is a read's ("Couldn't load …"), not a write's.
READS_SENT_AS_POST = {
    "preview": "a segment's or a lead-qualification rule's count, worked out and not kept",
    "previewMergeDeal": "a merge's dry run changes nothing",
    "previewMergeLead": "a merge's dry run changes nothing",
    "checkMailshotLeads": "the tidy-up's dry run changes nothing",
    "linkPreview": "a web page's title and picture, fetched for the card and not kept",
    "parseDocumentAccounts": "figures read from a filing's document, given back and not kept",
    "aggregate": "the staged people's counts for the chosen ids, worked out and not kept",
    "checkDomain": "whether a domain answers for mail, looked up and not kept",
}

CONTROL = {"if", "for", "while", "switch", "catch", "return", "co_return", "sizeof", "decltype",
           "alignof", "static_assert", "new", "delete", "throw", "co_await", "co_yield"}
SPECIFIERS = {"const", "override", "final", "noexcept", "mutable", "volatile", "&", "&&"}

TOKEN_RE = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>[uUL8]*R"(?P<delim>[^()\\ ]{0,16})\(.*?\)(?P=delim)")
  | (?P<str>[uUL8]*"(?:\\.|[^"\\\n])*")
  | (?P<chr>[uUL8]*'(?:\\.|[^'\\\n])+')
  | (?P<num>\.?[0-9](?:[0-9A-Za-z_.]|'(?=[0-9A-Za-z]))*)
  | (?P<id>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>::|->|\.\.\.|&&|\|\||<<=|>>=|[-+*/%&|^!=<>]=|\+\+|--|.)
""", re.S | re.X)


class Tok:
    __slots__ = ("text", "kind", "line")

    def __init__(self, text, kind, line):
        self.text, self.kind, self.line = text, kind, line


def tokenize(source):
    # Preprocessor lines go (with their continuations); their line breaks stay.
    source = re.sub(r"(?m)^[ \t]*#(?:[^\n\\]|\\.)*", lambda m: "\n" * m.group(0).count("\n"), source)
    toks, line = [], 1
    for m in TOKEN_RE.finditer(source):
        kind = m.lastgroup if m.lastgroup != "delim" else "raw"
        text = m.group(0)
        if kind not in ("ws", "comment"):
            if kind == "raw":
                kind = "str"
            toks.append(Tok(text, kind, line))
        line += text.count("\n")
    return toks


def match_brackets(toks):
    match, stack = {}, []
    for i, t in enumerate(toks):
        if t.kind != "punct":
            continue
        if t.text in "([{":
            stack.append(i)
        elif t.text in ")]}":
            while stack and "([{".index(toks[stack[-1]].text) != ")]}".index(t.text):
                stack.pop()
            if stack:
                j = stack.pop()
                match[i], match[j] = j, i
    return match


class Function:
    def __init__(self, path, name, open_brace, close_brace, line):
        self.path, self.name, self.open, self.close, self.line = path, name, open_brace, close_brace, line


def function_name_before(toks, match, brace):
    """The name of the function whose body opens at `brace`, or None (a lambda, a control block,
    a class, an initialiser)."""
    j = brace - 1
    # Trailing return type: `-> QCoro::Task<void>`.
    k = j
    depth = 0
    while k > 0 and (toks[k].kind == "id" or toks[k].text in ("::", "<", ">", ",", "*", "&") or depth):
        if toks[k].text == ">":
            depth += 1
        elif toks[k].text == "<":
            depth -= 1
        k -= 1
        if toks[k].text == "->" and depth == 0:
            j = k - 1
            break
    while j >= 0 and toks[j].text in SPECIFIERS:
        j -= 1
    if j < 0 or toks[j].text != ")":
        return None
    open_paren = match.get(j)
    if open_paren is None or open_paren == 0:
        return None
    before = toks[open_paren - 1]
    if before.kind != "id" or before.text in CONTROL:
        return None
    # A lambda's parameters follow `]`; a call with a block after it (a macro) is rare enough.
    name = before.text
    if open_paren >= 3 and toks[open_paren - 2].text == "::":
        name = toks[open_paren - 3].text + "::" + name
    return name


def enclosing_class(toks, match, at):
    """The class whose body holds token `at` (a function defined in its class), or ""."""
    for i in range(at - 1, -1, -1):
        if toks[i].text == "{" and match.get(i, -1) > at:
            k = i - 1
            while k > 0 and toks[k].text not in (";", "}", "{"):
                if toks[k].text in ("class", "struct") and toks[k + 1].kind == "id":
                    return toks[k + 1].text
                k -= 1
    return ""


def functions_in(path, toks, match):
    out = []
    for i, t in enumerate(toks):
        if t.text != "{" or t.kind != "punct" or i not in match:
            continue
        name = function_name_before(toks, match, i)
        if name is None:
            continue
        # A function inside another one's body is a local class's member: rare, kept apart anyway.
        fn = Function(path, name, i, match[i], t.line)
        fn.klass = enclosing_class(toks, match, i)
        out.append(fn)
    # Only the outermost: a lambda inside a function was never taken as one, but an inner block
    # that looks like a function (a macro's) is dropped.
    out.sort(key=lambda f: f.open)
    kept, end = [], -1
    for f in out:
        if f.open > end:
            kept.append(f)
            end = f.close
    return kept


def short(name):
    return name.split("::")[-1]


def owner(f):
    """The class a function belongs to ("" for a free one), from its qualified name or, for a
    function defined in a class body, the class around it."""
    if "::" in f.name:
        return f.name.split("::")[-2]
    return getattr(f, "klass", "")


def declaration_of(analysis, rel, toks, f, name):
    """The identifiers of the declaration of `name` (a local, a parameter, a member in the file or
    its header), or None when none is found."""
    pattern = re.compile(r"([A-Za-z_][\w:<>,\s*&]*?)[\s*&>]+\b%s\b\s*(?:[=;{(,)]|$)" % re.escape(name), re.M)
    texts = []
    body = " ".join(t.text for t in toks[max(0, f.open - 200):f.close])
    texts.append(body)
    base = os.path.splitext(rel)[0]
    for other in (base + ".h", rel):
        if other in analysis.sources:
            texts.append(analysis.sources[other])
    for text in texts:
        for m in pattern.finditer(text):
            words = re.findall(r"[A-Za-z_]\w*", m.group(1))
            words = [w for w in words if w not in ("const", "auto", "return", "co_return", "co_await",
                                                   "static", "mutable", "std", "QPointer")]
            if words:
                return words
    return None


def is_client_write(toks, i):
    """Whether token i names a write sent straight through the client (`api->post(`)."""
    return (toks[i].text in CLIENT_WRITE_CALLS and toks[i - 1].text in (".", "->") and toks[i + 1].text == "("
            and re.search(r"api|client", toks[i - 2].text, re.I) is not None)


def sends_directly(toks, f):
    for i in range(f.open, f.close):
        t = toks[i]
        if t.kind == "str" and t.text.strip('"') in WRITE_METHODS:
            return True
        if t.kind == "id" and is_client_write(toks, i):
            return True
    return False


def statement_start(toks, i, lower):
    """The first token of the statement holding token i (not before `lower`)."""
    j = i - 1
    depth = 0
    while j > lower:
        t = toks[j].text
        if t in ")]":
            depth += 1
        elif t in "([":
            if depth == 0:
                pass
            else:
                depth -= 1
        elif depth == 0 and t in (";", "{", "}"):
            return j + 1
        j -= 1
    return lower + 1


def statement_end(toks, i, upper):
    j = i
    depth = 0
    while j < upper:
        t = toks[j].text
        if t in "([{":
            depth += 1
        elif t in ")]}":
            if depth == 0:
                return j
            depth -= 1
        elif depth == 0 and t == ";":
            return j
        j += 1
    return upper


def awaited_calls(toks, f, writes):
    """Indexes of the calls of `writes` that the function awaits: in a statement with co_await, or
    kept in a local that a later statement awaits."""
    found = []
    locals_holding = {}
    for i in range(f.open + 1, f.close):
        t = toks[i]
        if t.kind != "id" or toks[i + 1].text != "(":
            continue
        if t.text not in writes and not is_client_write(toks, i):
            continue
        if toks[i - 1].text == "::" and toks[i - 2].kind == "id" and toks[i - 3].text not in (".", "->"):
            # A qualified name: a definition's or a static call; calls are still calls.
            pass
        start = statement_start(toks, i, f.open)
        end = statement_end(toks, i, f.close)
        words = [toks[k].text for k in range(start, end)]
        if "co_await" in words or (words and words[0] == "return"):
            # Awaited here, or its task handed back to the caller to await.
            found.append(i)
        elif "=" in words:
            # `auto task = repo->save(…);` then `co_await std::move(task);`
            eq = words.index("=")
            if eq > 0 and toks[start + eq - 1].kind == "id":
                locals_holding[toks[start + eq - 1].text] = i
    if locals_holding:
        for k in range(f.open + 1, f.close):
            if toks[k].text == "co_await":
                end = statement_end(toks, k, f.close)
                for m in range(k, end):
                    if toks[m].text in locals_holding:
                        found.append(locals_holding.pop(toks[m].text))
                        break
    return sorted(found)


class TryBlock:
    def __init__(self, body_open, body_close, handlers):
        self.open, self.close, self.handlers = body_open, body_close, handlers  # handlers: (open, close)


def try_blocks(toks, match, f):
    out = []
    for i in range(f.open + 1, f.close):
        if toks[i].text != "try" or toks[i + 1].text != "{":
            continue
        body_close = match.get(i + 1)
        if body_close is None:
            continue
        handlers = []
        k = body_close + 1
        while k < f.close and toks[k].text == "catch" and toks[k + 1].text == "(":
            paren_close = match.get(k + 1)
            if paren_close is None or toks[paren_close + 1].text != "{":
                break
            handler_close = match.get(paren_close + 1)
            handlers.append((paren_close + 1, handler_close))
            k = handler_close + 1
        out.append(TryBlock(i + 1, body_close, handlers))
    return out


def innermost_try(tries, i):
    best = None
    for t in tries:
        if t.open < i < t.close and (best is None or t.open > best.open):
            best = t
    return best


def handler_passes_on(toks, handler):
    o, c = handler
    for k in range(o + 1, c):
        if toks[k].text == "throw" and toks[k + 1].text == ";":
            return True
        if toks[k].text == "rethrow_exception":
            return True
    return False


def handler_uses_shared_path(toks, handler):
    o, c = handler
    return any(toks[k].text in SHARED_PATH for k in range(o + 1, c))


def captured_into(toks, handler):
    """The variable a handler only keeps the failure in (`error = std::current_exception();`), or None."""
    o, c = handler
    words = [toks[k].text for k in range(o + 1, c)]
    if len(words) == 8 and words[1:] == ["=", "std", "::", "current_exception", "(", ")", ";"] and toks[o + 1].kind == "id":
        return words[0]
    return None


def met_later(toks, f, handler, name):
    """Whether, after the handler, the function hands `name` to WriteFailure."""
    for k in range(handler[1] + 1, f.close):
        if toks[k].text != "WriteFailure":
            continue
        if toks[k + 1].kind == "id":  # a named one: `WriteFailure failure(error, …)`
            k += 1
        if toks[k + 1].text in ("(", "{"):
            close = None
            depth = 0
            for m in range(k + 1, f.close):
                if toks[m].text in "({":
                    depth += 1
                elif toks[m].text in ")}":
                    depth -= 1
                    if depth == 0:
                        close = m
                        break
            if close and any(toks[m].text == name for m in range(k + 2, close)):
                return True
    return False


def try_uses_shared_path(toks, t):
    return any(toks[k].text in SHARED_PATH for k in range(t.open + 1, t.close))


def source_files(root):
    for base in ("src",):
        for folder, _, names in os.walk(os.path.join(root, base)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(folder, name)
                    rel = os.path.relpath(path, root)
                    if not rel.startswith(SKIPPED_DIRS):
                        yield rel, path


class Analysis:
    def __init__(self, files):
        """files: (relative path, source text)."""
        self.units = []
        for rel, text in files:
            toks = tokenize(text)
            match = match_brackets(toks)
            self.units.append((rel, toks, match, functions_in(rel, toks, match)))
        self.sources = dict(files)
        self.defined = {(owner(f), short(f.name)) for _, _, _, funcs in self.units for f in funcs}
        self.writes = {}  # short name -> {class ("" for a free function): the function}
        for rel, toks, match, funcs in self.units:
            for f in funcs:
                if sends_directly(toks, f) and short(f.name) not in READS_SENT_AS_POST and not self.excepted(f):
                    self.add_write(f)
        # A function that awaits a write and does not meet its failure passes it on.
        changed = True
        while changed:
            changed = False
            for rel, toks, match, funcs in self.units:
                for f in funcs:
                    if self.is_write(f) or self.excepted(f) or short(f.name) in READS_SENT_AS_POST:
                        continue
                    tries = try_blocks(toks, match, f)
                    for i in self.awaited_writes(rel, toks, f):
                        t = innermost_try(tries, i)
                        if t is None or all(handler_passes_on(toks, h) for h in t.handlers):
                            self.add_write(f)
                            changed = True
                            break

    def excepted(self, f):
        # A named exception, or a step of an outbox: it keeps what it could not send and sends it
        # again, so its failure never means a change that may or may not have arrived.
        return ("%s:%s" % (f.path, short(f.name)) in EXCEPTIONS
                or (owner(f) and owner(f) + "::" + short(f.name) in TABLE_EXEMPT))

    def add_write(self, f):
        self.writes.setdefault(short(f.name), {})[owner(f)] = f

    def is_write(self, f):
        return owner(f) in self.writes.get(short(f.name), {})

    def awaited_writes(self, rel, toks, f):
        """The awaited calls in f that reach a write, as far as the text tells whose function is
        called: a call through an object whose declaration names none of the classes with a write
        of that name is not one."""
        out = []
        for i in awaited_calls(toks, f, self.writes):
            if is_client_write(toks, i):
                out.append(i)
                continue
            classes = self.writes[toks[i].text]
            before = toks[i - 1].text
            if before in (".", "->") and toks[i - 2].kind == "id":
                declared = declaration_of(self, rel, toks, f, toks[i - 2].text)
                # Declared as a class with a write of that name, or as one we cannot see into (an
                # interface): a write. Declared as a class whose function of that name writes
                # nothing: not one.
                if declared is not None and not (set(declared) & set(classes)) and any(
                        (w, toks[i].text) in self.defined for w in declared):
                    continue
            elif before == "::" and toks[i - 2].kind == "id":
                if toks[i - 2].text not in classes:
                    continue
            elif before not in (".", "->"):
                # A plain call: this class's own function, or a free one.
                if owner(f) not in classes and "" not in classes:
                    continue
            out.append(i)
        return out

    def findings(self):
        out = []
        for rel, toks, match, funcs in self.units:
            for f in funcs:
                if self.excepted(f):
                    continue
                tries = try_blocks(toks, match, f)
                seen = set()
                for i in self.awaited_writes(rel, toks, f):
                    t = innermost_try(tries, i)
                    if t is None or id(t) in seen:
                        continue
                    seen.add(id(t))
                    if try_uses_shared_path(toks, t) and all(
                            handler_uses_shared_path(toks, h) or handler_passes_on(toks, h)
                            for h in t.handlers):
                        continue
                    for h in t.handlers:
                        kept = captured_into(toks, h)
                        if kept and met_later(toks, f, h, kept):
                            continue
                        if not (handler_uses_shared_path(toks, h) or handler_passes_on(toks, h)):
                            out.append("%s:%d: %s awaits the write %s and meets its failure without "
                                       "WriteFailure" % (rel, toks[h[0]].line, f.name, toks[i].text))
                            break
        return out


def table_findings(analysis, root):
    """The writes that have no row in the table."""
    try:
        with open(os.path.join(root, TABLE), encoding="utf-8") as fh:
            table = fh.read()
    except OSError:
        table = ""
    rows = set(re.findall(r'"([A-Za-z_][\w:]*)"', table))
    out = []
    for rel, toks, match, funcs in analysis.units:
        for f in funcs:
            if not tabled(analysis, toks, f):
                continue
            name = owner(f) + "::" + short(f.name)
            if name not in rows:
                out.append("%s:%d: the write %s has no row in %s" % (rel, f.line, name, TABLE))
    return out


def tabled(analysis, toks, f):
    """Whether f is a write the table must hold: a repository's (or a service's, or a screen's
    own request) function that sends a write, itself or through a helper of its file."""
    if not owner(f) or not analysis.is_write(f) or analysis.excepted(f):
        return False
    if short(f.name) in READS_SENT_AS_POST or short(f.name).startswith("~"):
        return False
    if owner(f) + "::" + short(f.name) in TABLE_EXEMPT:
        return False
    return owner(f).endswith("Repository") or sends_directly(toks, f)


def check(root):
    files = []
    for rel, path in source_files(root):
        with open(path, encoding="utf-8") as fh:
            files.append((rel, fh.read()))
    return Analysis(files)


SELF_TEST = [
    # (files, expected count of findings)
    ([("src/features/x/data/repo.cpp", '''
QCoro::Task<void> Repo::save(int id) { co_await sendOnly(api, "PUT", path(id)); }
QCoro::Task<Thing> Repo::read(int id) { co_return co_await fetchAndRead(api, "GET", p, q, b, r); }
'''), ("src/features/x/screen.cpp", '''
QCoro::Task<void> Screen::bad() {
    try { co_await m_repo->save(1); } catch (...) { showSnack(this, u"Couldn't save"_s); }
}
QCoro::Task<void> Screen::good() {
    try { co_await m_repo->save(1); } catch (...) {
        const WriteFailure failure(std::current_exception(), words);
    }
}
QCoro::Task<void> Screen::reads() {
    try { co_await m_repo->read(1); } catch (...) { showSnack(this, u"Couldn't load"_s); }
}
QCoro::Task<void> Controller::passesOn() { auto task = m_repo->save(2); co_await std::move(task); }
QCoro::Task<void> Screen::viaController() {
    try { co_await m_controller->passesOn(); } catch (const ApiException& e) { say(e.message()); }
}
QCoro::Task<void> Screen::keepsThenMeets() {
    std::exception_ptr error;
    try { co_await m_repo->save(1); } catch (...) { error = std::current_exception(); }
    if (error) say(WriteFailure(error, couldnt, what, done).text());
}
QCoro::Task<void> Screen::keepsOnly() {
    std::exception_ptr error;
    try { co_await m_repo->save(1); } catch (...) { error = std::current_exception(); }
    if (error) say(u"Couldn't"_s);
}
QCoro::Task<void> Screen::rethrows() {
    try { co_await m_repo->save(1); } catch (...) { throw; }
}
''')], 3),
]


def self_test():
    ok = True
    for files, expected in SELF_TEST:
        got = Analysis(files).findings()
        if len(got) != expected:
            ok = False
            print("self-test: expected %d findings, got %d:\n  %s" % (expected, len(got), "\n  ".join(got)))
    print("self-test passed" if ok else "self-test FAILED")
    return 0 if ok else 1


def main(argv):
    if "--self-test" in argv:
        return self_test()
    analysis = check(ROOT)
    if "--list" in argv:
        for name, by_class in sorted(analysis.writes.items()):
            for klass, f in sorted(by_class.items()):
                print("%s\t%s:%d" % (f.name if "::" in f.name else (klass + "::" if klass else "") + name, f.path, f.line))
        return 0
    found = analysis.findings() + table_findings(analysis, ROOT)
    for line in found:
        print(line)
    if found:
        print("%d findings: write failures met outside WriteFailure, or writes without a row in the "
              "table (see scripts/check-write-failures.py)" % len(found))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
