#!/usr/bin/env python3
"""Finds a write to the backend whose failure is met anywhere but the one runner.

A write (PUT, POST, PATCH or DELETE) that gets no answer may have arrived: what the screen shows
stays, it says "may have been …" and reads the server again once it answers. A refusal says
"Couldn't …" in plain words and takes the change back. `runWrite` and `runBulkWrite`
(src/core/widgets/write_runner.h) do both; no screen or controller meets a write's failure itself.

The rule: a function that sends a write, itself or through helpers in any file, may be awaited only
  (a) inside the client (src/core/api) and the platform (src/platform);
  (b) where the failure is passed on to the caller: no catch, a catch that always throws again, or
      one that only keeps what failed to throw it again (translated) after the try; the caller is
      then held to the same rule, up to the screen;
  (c) as the `send` of runWrite/runBulkWrite: the lambda or function handed to it, directly, through
      a local, a parameter, or a struct's member that a helper puts into the runner's steps;
  (d) in a named way out, with why: WAYS_OUT (the outboxes, the group mirror, the company contacts
      saved locally first, the one-time upload), READS_SENT_AS_POST and DRY_RUNS (POSTs that only
      read).
Everything else is a finding: a catch around it (with or without WriteFailure, which is retired; one
that takes the change back whatever the outcome; a typed one that passes some failures on and calls
the rest "Couldn't"), a write handed to spawn() (which only logs its failure), a write in a lambda
or std::function handed to a runner of a screen's own that words its failure itself, a write never
awaited. Any WriteFailure outside src/core/api is a finding too, and so is the tests' ticket
(WriteTicketForTests, testTicket) named anywhere in src/.

The compiler holds the rest of the rule: the client's changes and every function that passes one on
take a WriteTicket (src/core/api/write_ticket.h), which only the runner hands out (to its `send`)
and the ways out below mint, each as a friend of the ticket; a POST that only reads goes through the
client's …ToRead calls, which take none. tests/core/write_ticket checks the compiler refuses a change
sent any other way.

How it reads the code (no compiler; comments, strings and preprocessor lines are lexed properly):
  - bodies of functions and lambdas are found by matching brackets, with the class each belongs to
    and the classes it derives from;
  - a write is sent where a PUT/POST/PATCH/DELETE string reaches a call (as it is, through a local,
    through a constant of the file or of a header it includes, or through a function that gives it
    back), or where the client's put, post, del, postBytes, sendJsonText, write or writeJsonText
    (or any put…/post…/write…/send… of it) is called, or a platform write of PLATFORM_WRITES;
  - a function that passes such a call on is a write too, by name and class (the declaration of
    the object it is called on, in the function, its file, its header and the headers they
    include), until nothing more is found; a lambda that passes one on is followed to where it
    goes (the runner's `send`, a local, a struct's member, a parameter of another function, which
    is read in turn, told apart from its overloads by the number of arguments);
  - each function that sends a write has its rows (no answer, refused) in the table TABLE;
  - a way out, a read or an exemption that no longer names a function that sends is a finding.

  scripts/check-write-failures.py            check src/
  scripts/check-write-failures.py --summary  the writes found, how many go through the runner and
                                             how many through each named way out (with why)
  scripts/check-write-failures.py --list     every function that sends or passes on a write
  scripts/check-write-failures.py --root DIR check DIR/src (another tree) in place of this one
  scripts/check-write-failures.py --self-test
Exit status 1 with "file:line: …" for each finding; 0 when none.
"""

import bisect
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The client itself and the platform's own clients: their sends are not a screen's writes.
SKIPPED_DIRS = ("src/core/api/", "src/platform/")
# The runner: the one place a screen's write is awaited inside a catch.
RUNNER_FILES = ("src/core/widgets/write_runner.h", "src/core/widgets/write_runner.cpp")
RUNNERS = {"runWrite", "runBulkWrite"}
# The steps handed to a runner, and the place of `send` among them when given in order.
STEPS_TYPES = {"WriteSteps", "BulkWriteSteps"}
SEND_MEMBER = "send"
SEND_INDEX = 1

WRITE_METHODS = {"PUT", "POST", "PATCH", "DELETE"}
# The client's calls that send a write: put, post, del, postBytes, sendJsonText, write, writeJsonText
# (and any later putBytes, patch… of the same kind).
CLIENT_WRITE_CALL = re.compile(r"^(put|post|patch|del|delete|write|send)([A-Z]\w*)?$")
# The client's POSTs that only read (postToRead, postBytesToRead, postJsonTextToRead, and a request
# made with strict::Read::postToRead): they take no WriteTicket, so the compiler holds them apart.
CLIENT_READ_SUFFIX = "ToRead"
# Calls that hand on the value they are given: a callable wrapped, a method string made a QByteArray.
CALLABLE_WRAPPERS = {"move", "bind", "bind_front", "forward", "function"}
VALUE_WRAPPERS = {"QByteArray", "QByteArrayLiteral", "QByteArrayView", "move"}
# A method string made text (QStringLiteral, u"…"_s) is a label for a log or a reader, never sent.
TEXT_WRAPPERS = {"QStringLiteral", "QString", "QLatin1String", "QLatin1StringView", "QStringView", "tr",
                 "fromLatin1", "fromUtf8"}
# Names that tell a catch which outcome it met: used to word a finding, never to pass one.
OUTCOME_TESTS = {"isOutcomeUnknown", "mayHaveArrived", "OutcomeUnknown", "isUnanswered", "unanswered"}
TAKE_BACK_CALLS = re.compile(r"^(restore|revert|takeBack|undo|rollback|putBack|setChecked|setCurrentIndex|"
                             r"setText|setPlainText|removeOne|removeAt|insert|append|prepend|setValue)")

# Named ways out: functions whose writes do not go through the runner, and why. A key is
# "Class::function", or "path:function" for a free function.
WAY_WHY = {
    "import outbox":
        "every change of an import is recorded on this device first and sent by the outbox's drain; "
        "unanswered it waits and goes again, refused it is kept and sent when the import resumes",
    "watch-list outbox":
        "a watch-list change is kept on this device and sent by the outbox's drain until it is taken",
    "group mirror":
        "the groups live in the cloud store first; the backend's copy is kept in the mirror outbox and "
        "sent again when it goes unanswered or cannot be sent, so its failure never reaches a screen",
    "company contacts saved locally":
        "a company's contacts are stored on this device first, marked unsent, and sent again before "
        "the next refresh",
    "one-time migration upload":
        "a step of the one-time upload of this device's data: it stops, says what is left, and the "
        "next run sends only what the server does not hold yet",
}
WAYS_OUT = {
    "BackendOracleImportRepository::saveJob": "import outbox",
    "BackendOracleImportRepository::saveRow": "import outbox",
    "BackendOracleImportRepository::appendRows": "import outbox",
    "BackendOracleImportRepository::removeRows": "import outbox",
    "BackendOracleImportRepository::startJob": "import outbox",
    "BackendOracleImportRepository::clear": "import outbox",
    "BackendOracleImportRepository::send": "import outbox",
    "BackendOracleImportRepository::drain": "import outbox",
    "BackendOracleImportRepository::uploadRows": "import outbox",
    "BackendOracleWatchlistRepository::send": "watch-list outbox",
    "OracleMirroredGroupRepository::createGroup": "group mirror",
    "OracleMirroredGroupRepository::deleteGroup": "group mirror",
    "OracleMirroredGroupRepository::addCompany": "group mirror",
    "OracleMirroredGroupRepository::removeCompany": "group mirror",
    "OracleMirroredGroupRepository::send": "group mirror",
    "OracleMirroredGroupRepository::upsert": "group mirror",
    "OracleMirroredGroupRepository::replaceMembers": "group mirror",
    "OracleMirroredGroupRepository::finishCopyOrMove": "group mirror",
    "OracleMirroredGroupRepository::resendGroup": "group mirror",
    "OracleMirroredGroupRepository::resendPending": "group mirror",
    "BackendCompanyRepository::sendContacts": "company contacts saved locally",
    "src/features/migration/data/local_to_oracle_migration.cpp:uploadContacts": "one-time migration upload",
    "src/features/migration/data/local_to_oracle_migration.cpp:uploadWatchlist": "one-time migration upload",
}

# Writes of the platform's own clients (which the check does not read) that a screen sends all the
# same, with why they count.
PLATFORM_WRITES = {
    "FirebaseAuth::updatePassword": "the password change: a change the user makes, refused or left unanswered "
                                    "like any other write",
}

# POSTs that only read: their failure is a read's ("Couldn't load …"), not a write's. Each sends
# through a read of the client (a …ToRead call, or strict::Read::postToRead), which needs no ticket.
READS_SENT_AS_POST = {
    "preview": "a segment's or a lead-qualification rule's count, worked out and not kept",
    "previewMerge": "a company merge's dry run changes nothing: what it would move, for the question",
    "previewApply": "the qualification rule's dry run changes nothing: what it would change, for the question",
    "previewMergeDeal": "a merge's dry run changes nothing",
    "previewMergeLead": "a merge's dry run changes nothing",
    "checkMailshotLeads": "the tidy-up's dry run changes nothing",
    "aggregate": "the staged people's counts for the chosen ids, worked out and not kept",
    "checkDomain": "whether a domain answers for mail, looked up and not kept",
}

# Writes with a dry run: the call with `true` at that argument only reads (what the write would do,
# for the question before it). "Class::function": (the argument's place, why).
DRY_RUNS = {
    "CompanyMergeRepository::merge": (2, "a merge's dry run changes nothing: what it would move, for the question"),
    "QualificationRepository::apply": (0, "the rule's dry run changes nothing: what it would change, for the question"),
}

# The table of every write sent without an answer and refused: each function that sends a write
# has a row there named "Class::function".
TABLE = "tests/features/create_writes/tst_unanswered_every_write.cpp"
# Writes the table need not hold, with why (besides the ways out above).
TABLE_EXEMPT = {
}

KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "co_return", "sizeof", "decltype", "alignof",
            "static_assert", "new", "delete", "throw", "co_await", "co_yield", "else", "do", "try", "case",
            "default", "const", "constexpr", "auto", "static", "inline", "virtual", "explicit", "template",
            "typename", "operator", "noexcept", "override", "final", "mutable", "this", "nullptr", "true",
            "false", "goto", "break", "continue", "using", "namespace", "public", "private", "protected"}
LAMBDA_AFTER_KEYWORDS = {"return", "co_return", "co_await", "co_yield", "throw", "case", "else", "do"}
SPECIFIERS = {"const", "override", "final", "noexcept", "mutable", "volatile", "&", "&&", "constexpr",
              "consteval", "static", "requires"}
ACCESS = {"public", "private", "protected", "signals", "slots", "Q_SIGNALS", "Q_SLOTS"}
# --------------------------------------------------------------------------------------------
# Reading the text

# One token after any space and comments: a preprocessor line, a raw string, a string, a character,
# a number, a name, or punctuation.
TOKEN_RE = re.compile(r"""(?:\s+|//[^\n]*|/\*.*?(?:\*/|\Z))*(
    \#(?:[^\n\\]|\\.)*
  | (?:u8|[uUL])?R"([^()\\\s]{0,16})\(.*?\)\2"
  | (?:u8|[uUL])?"(?:\\.|[^"\\\n])*"
  | (?:u8|[uUL])?'(?:\\.|[^'\\\n])+'
  | \.?[0-9](?:[0-9A-Za-z_.]|'(?=[0-9A-Za-z]))*
  | [A-Za-z_][A-Za-z0-9_]*
  | ::|->|\.\.\.|&&|\|\||<<=|>>=|[-+*/%&|^!=<>]=|\+\+|--|[^\s]
)""", re.S | re.X)
INCLUDE_RE = re.compile(r'#\s*include\s*"([^"]+)"')
DEFINE_RE = re.compile(r'#\s*define\s+([A-Za-z_]\w*)\s+(?:QByteArrayLiteral\(\s*)?"(PUT|POST|PATCH|DELETE)"')


BRACKETS = set("([{)]}")
OPENERS = set("([{")
CLOSES = {")": "(", "]": "[", "}": "{"}
# A token's kind from its first character where that alone tells it ("s" string, "c" character,
# "n" number, "i" name, "p" punctuation); the rest (a prefixed string, ".5") are looked at whole.
FIRST_KIND = {c: "i" for c in "abcdefghijklmnopqrstvwxyzABCDEFGHIJKMNOPQSTVWXYZ_"}
FIRST_KIND.update({c: "n" for c in "0123456789"})
FIRST_KIND.update({'"': "s", "'": "c"})
FIRST_KIND.update({c: "p" for c in "()[]{};,:<>=+-*/%&|^!~?#@$\\"})


def kind_of(tok):
    c = tok[0]
    if tok[-1] == '"' and len(tok) > 1 and '"' in tok[:4]:
        return "s"
    if tok[-1] == "'" and len(tok) > 2 and "'" in tok[:3]:
        return "c"
    if c == "." and len(tok) > 1 and tok[1].isdigit():
        return "n"
    if c.isalpha() or c == "_":
        return "i"
    return "p"


def literal_text(tok):
    """The characters of a string literal, without its prefix and quotes."""
    a = tok.find('"')
    return tok[a + 1:tok.rfind('"')]


class Unit:
    """One file: its tokens (text, kind, offset), matched brackets, the bodies in it."""

    def __init__(self, rel, text):
        self.rel, self.text = rel, text
        self.includes, self.defines = [], set()
        T, O = [], []
        t_append, o_append = T.append, O.append
        for m in TOKEN_RE.finditer(text):
            t_append(m.group(1))
            o_append(m.start(1))
        if "#" in text:
            keep = []
            for i, tok in enumerate(T):
                if tok[0] == "#":
                    inc = INCLUDE_RE.match(tok)
                    if inc:
                        self.includes.append(inc.group(1))
                    d = DEFINE_RE.match(tok)
                    if d:
                        self.defines.add(d.group(1))
                else:
                    keep.append(i)
            if len(keep) != len(T):
                T = [T[i] for i in keep]
                O = [O[i] for i in keep]
        K = [FIRST_KIND.get(tok[0]) or kind_of(tok) for tok in T]
        # Sentinels, so that looking a few tokens ahead or back never leaves the list.
        T += [""] * 4
        K += [""] * 4
        O += [len(text)] * 4
        self.T, self.K, self.O = T, K, O
        match = self.match = {}
        stack = []
        for i in [i for i, t in enumerate(T) if t in BRACKETS]:
            t = T[i]
            if t in OPENERS:
                stack.append(i)
            else:
                want = CLOSES[t]
                while stack and T[stack[-1]] != want:
                    stack.pop()
                if stack:
                    j = stack.pop()
                    match[i], match[j] = j, i
        self.ctxs = []
        self.ctx_of = [None] * len(T)
        self.consts = set()      # write-method constants declared here outside any function
        self.namespaces, self.classes = set(), set()
        self.bases = {}          # class -> the classes it derives from
        self.fields = {}         # class -> its data members, in order
        self.decls = {}          # name -> the class it is declared with here, once looked for
        self.tries = {}          # a body's opening brace -> its try blocks, once looked for
        self._lines = None

    def line(self, i):
        if self._lines is None:
            self._lines = [m.start() for m in re.finditer("\n", self.text)]
        return bisect.bisect_right(self._lines, self.O[i] - 1) + 1 if i < len(self.O) else 0


class Ctx:
    """A function's or a lambda's body."""

    def __init__(self, unit, kind, open_, close, start, params, parent):
        self.unit, self.kind, self.open, self.close = unit, kind, open_, close
        self.start, self.params, self.parent = start, params, parent
        self.name, self.short, self.owner, self.is_task = "", "", "", False
        self.func = None if kind == "lambda" else self     # the named function around it
        if parent is not None and kind == "lambda":
            self.func = parent.func
        self.internal = False  # a free function of its file only (an unnamed namespace, static)
        self.direct = []     # (token, what): where this body itself sends a write
        self.calls = []      # tokens of calls (`name(`) in this body itself

    def label(self):
        if self.kind == "func":
            return self.name
        f = self.func
        where = "a lambda at line %d" % self.unit.line(self.start)
        return "%s (%s)" % (f.name, where) if f else where

    def owner_class(self):
        return self.func.owner if self.func else ""


# --------------------------------------------------------------------------------------------
# Finding the bodies

def lambda_at(u, j, end):
    """(intro '[', params '(' or None, body '{') when token j opens a lambda, else None."""
    T, K, match = u.T, u.K, u.match
    if T[j + 1] == "[":
        return None
    prev = T[j - 1]
    if (K[j - 1] == "i" and prev not in LAMBDA_AFTER_KEYWORDS) or prev in (")", "]") or K[j - 1] in ("s", "n"):
        return None
    close = match.get(j)
    if close is None:
        return None
    k = close + 1
    params = None
    if T[k] == "<":  # template parameters
        depth = 0
        while k < end:
            if T[k] == "<":
                depth += 1
            elif T[k] == ">":
                depth -= 1
                if depth == 0:
                    break
            k += 1
        k += 1
    if T[k] == "(":
        params = k
        k = match.get(k, k) + 1
    limit = k + 60
    while k < end and k < limit:
        t = T[k]
        if t == "{":
            return (j, params, k) if k in match else None
        if t in ("(", "["):
            k = match.get(k, k) + 1
            continue
        if t in (";", ")", ",", "}", "]", "=") or K[k] == "s":
            return None
        k += 1
    return None


def scan_scope(u, a, b, klass, internal=False):
    """A namespace's or a class's declarations between tokens a and b."""
    T, K, match = u.T, u.K, u.match
    head = a
    i = a
    while i < b:
        t = T[i]
        if K[i] == "p":
            if t == ";":
                note_constant(u, head, i)
                head = i + 1
            elif t == ":" and T[i - 1] in ACCESS:
                head = i + 1
            elif t == "(":
                i = match.get(i, i) + 1
                continue
            elif t == "[" and T[i + 1] != "[":
                lam = lambda_at(u, i, b)
                if lam:
                    add_lambda(u, lam, None, head)
                    i = match[lam[2]] + 1
                    continue
            elif t == "{":
                close = match.get(i)
                if close is None:
                    i += 1
                    continue
                kind, name, extra = classify_head(u, head, i)
                if kind == "ns":
                    if name:
                        u.namespaces.update(name.split("::"))
                    scan_scope(u, i + 1, close, klass, internal or (not name and T[i - 1] == "namespace"))
                elif kind == "class":
                    if name:
                        u.classes.add(name)
                        u.bases.setdefault(name, []).extend(extra or [])
                        u.fields.setdefault(name, class_fields(u, i + 1, close))
                    scan_scope(u, i + 1, close, name)
                elif kind == "func":
                    add_function(u, head, i, close, name, extra, klass)
                    u.ctxs[-1].internal = internal or "static" in T[head:i] and not klass
                elif kind == "member-init":
                    i = close + 1
                    continue
                i = close + 1
                if kind in ("ns", "class", "func") or T[i] != ";" and kind != "init":
                    head = i
                continue
        i += 1


def note_constant(u, head, end):
    """`NAME = "DELETE"`, `NAME("DELETE")`, `NAME{"DELETE"}` outside a function: a method constant."""
    T, K = u.T, u.K
    lits = [k for k in range(head, end) if K[k] == "s" and literal_text(T[k]) in WRITE_METHODS
            and not text_literal(u, k)]
    if len(lits) != 1:
        return
    k = head
    while k < lits[0]:
        if K[k] == "i" and T[k + 1] in ("=", "(", "{", "[") and T[k] not in VALUE_WRAPPERS and T[k] not in KEYWORDS:
            u.consts.add(T[k])
            return
        k += 1


def class_fields(u, a, b):
    """The data members of the class whose body is between tokens a and b, in order (what a
    brace initialiser's items fill)."""
    T, K, match = u.T, u.K, u.match
    fields, stmt, k = [], [], a
    while k < b:
        t = T[k]
        if t == "{" and k in match:
            if is_function_head(u, stmt):
                stmt = []
            else:
                stmt.append(k)
            k = match[k] + 1
            continue
        if t in ("(", "[") and k in match:
            stmt.append(k)
            k = match[k] + 1
            continue
        if t == ";" or (t == ":" and T[k - 1] in ACCESS):
            if stmt and T[stmt[0]] not in ("using", "friend", "typedef", "static", "enum", "class", "struct",
                                           "template") and not is_function_head(u, stmt):
                names = [T[m] for m in stmt if K[m] == "i" and T[m] not in KEYWORDS]
                cut = [m for m in stmt if T[m] in ("=", "{")]
                if cut:
                    names = [T[m] for m in stmt if m < cut[0] and K[m] == "i" and T[m] not in KEYWORDS]
                if names:
                    fields.append(names[-1])
            stmt = []
        else:
            stmt.append(k)
        k += 1
    return fields


def is_function_head(u, stmt):
    """Whether the tokens of a declaration in a class hold a parameter list (outside <…>)."""
    T = u.T
    angle = 0
    for m in stmt:
        t = T[m]
        if t == "<":
            angle += 1
        elif t == ">":
            angle = max(0, angle - 1)
        elif t == "(" and angle == 0:
            return True
        elif t in ("=", "{") and angle == 0:
            return False
    return False


def classify_head(u, h, b):
    """What the braces at b open, from the declaration head h..b: ("ns"|"class"|"func"|"init"|
    "member-init", name, (params '(', is_task))."""
    T, K, match = u.T, u.K, u.match
    toks = []
    k = h
    while k < b:
        t = T[k]
        if t == "template" and T[k + 1] == "<":
            depth, k = 0, k + 1
            while k < b:
                if T[k] == "<":
                    depth += 1
                elif T[k] == ">":
                    depth -= 1
                    if depth == 0:
                        break
                k += 1
            k += 1
            continue
        toks.append(k)
        if t in ("(", "[", "{") and k in match and match[k] < b:
            toks.append(match[k])
            k = match[k] + 1
            continue
        k += 1
    words = [T[k] for k in toks]
    if "namespace" in words:
        n = words.index("namespace")
        # `namespace a::b {` names both.
        names = [w for m, w in enumerate(words[n + 1:], n + 1) if K[toks[m]] == "i"]
        return ("ns", "::".join(names), None)
    if "extern" in words and any(K[k] == "s" for k in toks):
        return ("ns", "", None)
    if "enum" in words:
        return ("init", "", None)
    for n, w in enumerate(words):
        if w in ("class", "struct", "union") and "(" not in words[:n]:
            name, bases, after = "", [], False
            for m in range(n + 1, len(words)):
                if words[m] == ":":
                    after = True
                elif after and K[toks[m]] == "i" and words[m] not in ACCESS and words[m] != "virtual" \
                        and words[m + 1:m + 2] != ["::"]:
                    bases.append(words[m])
                elif not after and words[m] != "final" and K[toks[m]] == "i":
                    name = words[m]
            return ("class", name, bases)
    # A constructor's member initialisers: `Foo::Foo() : m_a{1} {` (the first braces are m_a's).
    colon = None
    for n, w in enumerate(words):
        if w == ":" and n > 0 and (words[n - 1] == ")" or words[n - 1] in SPECIFIERS):
            colon = n
            break
        if w == "->":
            break
    if colon is not None and (K[b - 1] == "i" or T[b - 1] == ">") and T[b - 1] not in SPECIFIERS:
        return ("member-init", "", None)
    cut = len(words)
    for n, w in enumerate(words):
        if w == "->" or (w == ":" and n == colon):
            cut = n
            break
    for n in range(cut):
        if words[n] == "=" and not (n > 0 and words[n - 1] == "operator"):
            return ("init", "", None)
    parens = [n for n in range(cut) if words[n] == "("]
    if not parens:
        return ("init", "", None)
    p = parens[-1]
    # After the parameters only specifiers (and a trailing return or initialisers, cut above).
    for n in range(p + 2, cut):
        if words[n] not in SPECIFIERS and words[n] not in ("(", ")", "throw"):
            return ("init", "", None)
    n = p - 1
    if n < 0:
        return ("init", "", None)
    if words[n] == ")" and n >= 2 and words[n - 2] == "operator":
        name, first = "operator()", n - 2
    elif K[toks[n]] == "p" and n >= 1 and words[n - 1] == "operator":
        name, first = "operator" + words[n], n - 1
    elif K[toks[n]] == "i" and words[n] not in KEYWORDS:
        name, first = words[n], n
        if n >= 1 and words[n - 1] == "~":
            name, first = "~" + name, n - 1
    else:
        return ("init", "", None)
    while first >= 2 and words[first - 1] == "::" and K[toks[first - 2]] == "i":
        name = words[first - 2] + "::" + name
        first -= 2
    is_task = "Task" in words[:first] or "Task" in words[cut:]
    return ("func", name, (toks[p], is_task))


def add_function(u, head, open_, close, name, extra, klass):
    params, is_task = extra
    c = Ctx(u, "func", open_, close, head, params, None)
    parts = name.split("::")
    c.name = name if "::" in name or not klass else klass + "::" + name
    c.short = parts[-1]
    owner = parts[-2] if len(parts) > 1 else klass
    c.qualifier = parts[-2] if len(parts) > 1 else ""
    c.owner = owner
    c.is_task = is_task
    u.ctxs.append(c)
    for k in range(head, open_):
        u.ctx_of[k] = c
    scan_body(u, c)


def add_lambda(u, lam, parent, head):
    start, params, open_ = lam
    c = Ctx(u, "lambda", open_, u.match[open_], start, params, parent)
    c.is_task = True
    u.ctxs.append(c)
    scan_body(u, c)


def scan_body(u, c):
    T, ctx_of = u.T, u.ctx_of
    i, end = c.open, c.close
    ctx_of[i] = c
    i += 1
    while i < end:
        ctx_of[i] = c
        if T[i] == "[" and u.K[i] == "p":
            lam = lambda_at(u, i, end)
            if lam:
                for k in range(i, lam[2]):
                    ctx_of[k] = c
                add_lambda(u, lam, c, i)
                i = u.match[lam[2]] + 1
                continue
        i += 1
    ctx_of[end] = c


# --------------------------------------------------------------------------------------------
# Statements

def is_block_open(u, j):
    """Whether the brace at j opens a block (a statement), not a lambda's body or an initialiser."""
    T, K = u.T, u.K
    c = u.ctx_of[j]
    if c is not None and c.open == j:
        return c.kind == "func"
    p = T[j - 1]
    if p in (")", ";", "{", "}", ":", "else", "do", "try") or p == "":
        return True
    return False


def statement_bounds(u, i, c):
    """The statement of body c that holds token i: (first, last) tokens, last excluded."""
    T, match = u.T, u.match
    j = i - 1
    while j > c.open:
        t = T[j]
        if t in (")", "]") and j in match:
            j = match[j] - 1
            continue
        if t == "}" and j in match:
            if is_block_open(u, match[j]):
                break
            j = match[j] - 1
            continue
        if t == ";" or (t == "{" and is_block_open(u, j)):
            break
        if t == ":" and T[j - 2] in ("case", "default", "public", "private") :
            break
        j -= 1
    first = j + 1
    k = i
    while k < c.close:
        t = T[k]
        if t in ("(", "[") and k in match:
            k = match[k] + 1
            continue
        if t == "{" and k in match:
            if is_block_open(u, k):
                break
            k = match[k] + 1
            continue
        if t in (";", "}", ")", "]"):
            break
        k += 1
    return first, k


def enclosing_opener(u, i, lower):
    """The innermost unclosed bracket before token i (not before `lower`), and i's place among
    the items inside it (depth-0 commas)."""
    T, match = u.T, u.match
    j, index = i - 1, 0
    while j > lower:
        t = T[j]
        if t in (")", "]", "}") and j in match:
            j = match[j] - 1
            continue
        if t in ("(", "[", "{"):
            return j, index
        if t == ",":
            index += 1
        if t == ";":
            return None, 0
        j -= 1
    return None, 0


def call_start(u, name_tok):
    """The first token of a call's name, qualifiers and object included (`a->b.c(` -> a)."""
    T, K, match = u.T, u.K, u.match
    j = name_tok
    while True:
        p = T[j - 1]
        if p in ("::", ".", "->"):
            q = j - 2
            if T[q] in (")", "]", ">") and q in match:
                j = match[q] - 1 if K[match[q] - 1] == "i" else match[q]
                continue
            if K[q] == "i":
                j = q
                continue
        return j


# --------------------------------------------------------------------------------------------
# Try blocks

class Try:
    def __init__(self, try_tok, open_, close, handlers):
        self.tok, self.open, self.close, self.handlers = try_tok, open_, close, handlers


def tries_of(u, c):
    """The try blocks of body c itself, with their handlers."""
    cache = u.tries
    key = c.open
    if key in cache:
        return cache[key]
    T, match = u.T, u.match
    out = []
    for i in range(c.open + 1, c.close):
        if T[i] != "try" or u.ctx_of[i] is not c or T[i + 1] != "{" or (i + 1) not in match:
            continue
        body_close = match[i + 1]
        handlers = []
        k = body_close + 1
        while T[k] == "catch" and T[k + 1] == "(" and (k + 1) in match:
            pc = match[k + 1]
            if T[pc + 1] != "{" or (pc + 1) not in match:
                break
            handlers.append((k, k + 1, pc, pc + 1, match[pc + 1]))
            k = match[pc + 1] + 1
        out.append(Try(i, i + 1, body_close, handlers))
    cache[key] = out
    return out


def handler_passes_on(u, h):
    """Whether a handler always throws again: a throw among its own statements, none before it
    that could leave first."""
    T, match = u.T, u.match
    _, _, _, o, c = h
    k, stmt_start = o + 1, True
    while k < c:
        t = T[k]
        if t in ("return", "co_return", "break", "continue", "goto"):
            return False
        if stmt_start and (t == "throw" or t == "rethrow_exception" or
                           (t == "std" and T[k + 2] == "rethrow_exception")):
            return True
        if t in ("(", "[", "{") and k in match:
            inner = match[k]
            if any(T[m] in ("return", "co_return") for m in range(k, inner)):
                return False
            stmt_start = t == "{"
            k = inner + 1
            if t == "{":
                stmt_start = True
            continue
        stmt_start = t == ";"
        k += 1
    return False


def kept_for_throw(u, t, h):
    """Whether a handler only keeps what failed (`refused = e;`, `unanswered = true;`), to throw
    it again (translated) after the try: each local it sets is tested by an `if (…) throw …;`
    in the rest of the block. A service passes the failure on that way."""
    T, K = u.T, u.K
    _, _, _, o, c = h
    kept = set()
    for k in range(o + 1, c):
        if T[k] in ("return", "co_return", "co_await", "break", "continue") or K[k] == "s":
            return False
        if T[k] == "=" and K[k - 1] == "i" and T[k - 2] not in (".", "->") and T[k + 1] != "=":
            kept.add(T[k - 1])
        elif K[k] == "i" and T[k + 1] == "(" and T[k - 1] not in (".", "->", "::") and T[k] not in KEYWORDS \
                and T[k] not in ("current_exception", "QString", "QStringLiteral"):
            return False      # a call of its own: it may say something
    if not kept:
        return False
    end = block_end(u, t.close)
    thrown = set()
    k = t.close + 1
    while k < end:
        if T[k] == "if" and T[k + 1] == "(" and (k + 1) in u.match:
            close = u.match[k + 1]
            body = close + 1
            if T[body] == "{":
                body += 1
            if T[body] == "throw" or T[body] == "rethrow_exception" or (T[body] == "std" and T[body + 2] == "rethrow_exception"):
                thrown |= {T[m] for m in range(k + 2, close)} & kept
            k = close + 1
            continue
        k += 1
    return kept <= thrown


def handler_throws_sometimes(u, h):
    T = u.T
    _, _, _, o, c = h
    return any(T[k] in ("throw", "rethrow_exception") for k in range(o + 1, c))


def handler_type(u, h):
    T = u.T
    _, po, pc, _, _ = h
    return " ".join(T[po + 1:pc])


# --------------------------------------------------------------------------------------------
# The analysis

# How many steps a write handed on as a value (a lambda, a struct holding one) is followed.
MAX_DEPTH = 40


class Outcome:
    """What became of a write's failure: "pass" (handed to the caller of `ctx`), "met" (a catch
    in `ctx`), "spawn", "lost" (never awaited), "runner" (a runner's send), "handed" (given to a
    function that meets it itself)."""
    __slots__ = ("kind", "ctx", "tok", "detail")

    def __init__(self, kind, ctx, tok, detail=None):
        self.kind, self.ctx, self.tok, self.detail = kind, ctx, tok, detail


class PlatformWrite:
    """A write of the platform's clients named in PLATFORM_WRITES."""

    def __init__(self, owner, short):
        self.owner, self.short, self.name, self.is_task, self.unit = owner, short, owner + "::" + short, True, None


class Analysis:
    def __init__(self, files):
        self.units = []
        for rel, text in files:
            u = Unit(rel, text)
            scan_scope(u, 0, len(u.T) - 4, "")
            self.units.append(u)
        self.by_rel = {u.rel: u for u in self.units}
        self.namespaces = set().union(*[u.namespaces for u in self.units]) if self.units else set()
        self.classes = set().union(*[u.classes for u in self.units]) if self.units else set()
        self.class_bodies = set(self.classes)
        self.bases = {}
        for u in self.units:
            for k, v in u.bases.items():
                self.bases.setdefault(k, []).extend(v)
        self.fields = {}
        for u in self.units:
            for k, v in u.fields.items():
                self.fields.setdefault(k, v)
        self.defs = {}       # short name -> [function ctx]
        for u in self.units:
            for c in u.ctxs:
                if c.kind == "func":
                    if c.qualifier in self.namespaces:
                        c.owner = ""
                    self.defs.setdefault(c.short, []).append(c)
                    if c.owner:
                        self.classes.add(c.owner)
        self.defined = {(c.owner, c.short) for cs in self.defs.values() for c in cs}
        self._closure = {}
        self._flows = {}
        self._decl = {}
        self.calls_by_name = {}
        self.refs_by_name = {}   # `&Class::name`
        self.verbs = self.find_verb_functions()
        for u in self.units:
            self.index(u)
        self.writes = {}         # short name -> {owner class ("" for a free function): [function]}
        self.marked = set()
        self.way_uses = {}       # way -> set of function names
        self.read_uses = {}      # read name -> set of function names
        self.dry_uses = set()    # (write, file, line) of each dry run
        self._reach = {}
        self._sources = {}
        self.runner_reach, self.way_reach, self.finding_reach, self.read_reach = set(), {}, set(), set()
        self.fixpoint()

    # ---- files and names

    def closure(self, u):
        """The files u includes, itself and transitively."""
        if u.rel in self._closure:
            return self._closure[u.rel]
        seen, todo = {u.rel}, [u]
        while todo:
            v = todo.pop()
            base = os.path.dirname(v.rel)
            for inc in v.includes:
                for cand in ("src/" + inc, os.path.normpath(os.path.join(base, inc)), inc):
                    w = self.by_rel.get(cand)
                    if w is not None:
                        if w.rel not in seen:
                            seen.add(w.rel)
                            todo.append(w)
                        break
        self._closure[u.rel] = seen
        return seen

    def constants_seen(self, u):
        out = {}
        for rel in self.closure(u):
            v = self.by_rel[rel]
            for name in v.consts | v.defines:
                out[name] = v.rel
        return out

    def find_verb_functions(self):
        """Functions that give a method string back (`return "DELETE";`): a call is a method."""
        out = set()
        for u in self.units:
            if skipped(u.rel):
                continue
            T, K = u.T, u.K
            for i, t in enumerate(T):
                if K[i] == "s" and t.endswith('"') and literal_text(t) in WRITE_METHODS and T[i - 1] in ("return",) \
                        and not text_literal(u, i):
                    c = u.ctx_of[i]
                    if c is not None and c.kind == "func" and not c.is_task:
                        out.add(c.short)
        return out

    def index(self, u):
        """Calls, references and direct sends of every body in u."""
        if skipped(u.rel):
            return
        T, K, ctx_of = u.T, u.K, u.ctx_of
        consts = self.constants_seen(u)
        n = len(T) - 4
        for i in range(n):
            c = ctx_of[i]
            if c is None:
                continue
            k = K[i]
            if k == "i":
                t = T[i]
                if T[i + 1] == "(":
                    if c.open < i:
                        c.calls.append(i)
                        self.calls_by_name.setdefault(t, []).append((u, i))
                    if t in self.verbs and not is_definition_name(u, i, c):
                        c.direct.append((i, "a method given by %s()" % t))
                    elif CLIENT_WRITE_CALL.match(t) and not t.endswith(CLIENT_READ_SUFFIX) and self.is_client(u, c, i):
                        c.direct.append((i, "the client's %s()" % t))
                elif t in consts and c.open < i and T[i - 1] not in (".", "->"):
                    if T[i + 1] not in ("=",) or T[i + 2] == "=":
                        c.direct.append((i, '"%s" through the constant %s (%s)' % (
                            self.constant_value(consts[t], t), t, consts[t])))
                elif T[i - 1] == "::" and T[i - 3] == "&" and T[i + 1] not in ("(", "<"):
                    self.refs_by_name.setdefault(t, []).append((u, i))
            elif k == "s" and c.open < i:
                t = T[i]
                if t.endswith('"') and literal_text(t) in WRITE_METHODS and not text_literal(u, i) \
                        and T[i - 1] not in ("==", "!=") and T[i + 1] not in ("==", "!="):
                    c.direct.append((i, '"%s"' % literal_text(t)))

    def constant_value(self, rel, name):
        u = self.by_rel[rel]
        for i, t in enumerate(u.T):
            if t == name:
                for k in range(i, min(i + 8, len(u.T))):
                    if u.K[k] == "s" and literal_text(u.T[k]) in WRITE_METHODS:
                        return literal_text(u.T[k])
        m = re.search(r"define\s+%s\s+\S*?\"(\w+)\"" % re.escape(name), u.text)
        return m.group(1) if m else "?"

    def is_client(self, u, c, i):
        T = u.T
        if T[i - 1] not in (".", "->"):
            return False
        o = i - 2
        name = T[o]
        if name == ")" and o in u.match:
            name = T[u.match[o] - 1]
        if re.search(r"api|client", name, re.I):
            return True
        decl = self.declared(u, c, name)
        return bool(decl) and "ApiClient" in decl

    def declared(self, u, c, name):
        """The class `name` is declared with (a local or parameter of the function around c, then
        a member or a function in the file, its header and the files they include), or None."""
        f = c.func or c
        key = (u.rel, f.open, name)
        if key in self._decl:
            return self._decl[key]
        found = declared_in(u.text[u.O[max(0, f.start - 1)]:u.O[f.close]], name)
        if found is None:
            base = os.path.splitext(u.rel)[0]
            order = [base + ".h", u.rel] + sorted(self.closure(u))
            for rel in order:
                v = self.by_rel.get(rel)
                if v is None:
                    continue
                if name not in v.decls:
                    v.decls[name] = declared_in(v.text, name)
                found = v.decls[name]
                if found is not None:
                    break
        result = [found] if found and found != "auto" else None
        self._decl[key] = result
        return result

    # ---- which calls are writes

    def chain(self, cls):
        """A class and the classes it derives from, nearest first."""
        out, todo = [], [cls]
        while todo and len(out) < 12:
            k = todo.pop(0)
            if k not in out:
                out.append(k)
                todo += self.bases.get(k, [])
        return out

    def call_is_write(self, u, c, i):
        """(owner class of the write a call reaches, "" for a free one; whether the text tells it
        for sure), or None. Called on an object whose declaration is not found, a name some class
        writes with is taken for that write only where the call is awaited or spawned."""
        T = u.T
        name = T[i]
        owners = dict(self.writes.get(name, {}))
        if "" in owners and not any(self.sees(u, f) for f in owners[""]):
            del owners[""]
        if not owners:
            return None
        if is_definition_name(u, i, c):
            return None
        prev = T[i - 1]
        if prev in (".", "->"):
            o = i - 2
            if T[o] == "this":
                return self.plain_owner(c, owners, name)
            if T[o] == ")" and o in u.match:
                obj, is_call = T[u.match[o] - 1], True
            else:
                obj, is_call = T[o], False
            decl = self.declared(u, c, obj) if u.K[o] == "i" or is_call else None
            classed = [w for w in owners if w]
            if decl is None:
                return (classed[0], False) if classed else None
            known = [w for w in decl if w in self.classes]
            if not known:
                return None
            for w in known:
                for k in self.chain(w):
                    if k in owners:
                        return (k, True)
            if any((k, name) in self.defined for w in known for k in self.chain(w)):
                return None
            # An interface (its functions declared, defined by a class that derives from it).
            return (classed[0], True) if classed else None
        if prev == "::" and u.K[i - 2] == "i":
            q = T[i - 2]
            for k in self.chain(q):
                if k in owners:
                    return (k, True)
            if (q in self.namespaces or q == "std") and "" in owners:
                return ("", True)
            return None
        return self.plain_owner(c, owners, name)

    def sees(self, u, f):
        """Whether a free function f can be called from file u: its own, or one declared in a
        header u includes."""
        if f.unit is u:
            return True
        if f.internal:
            return False
        seen = self.closure(u)
        return f.unit.rel in seen or os.path.splitext(f.unit.rel)[0] + ".h" in seen

    def plain_owner(self, c, owners, name):
        """A call by plain name: the class's own function (or a base's) before a free one."""
        for k in self.chain(c.owner_class()) if c.owner_class() else []:
            if k in owners:
                return (k, True)
            if (k, name) in self.defined:
                return None
        if "" in owners:
            return ("", True)
        return None

    def sites(self, c):
        """(token, what, is_task, sure) of every write body c sends or passes on itself: calls
        first, so that a call and the method string in it are told as the call."""
        u = c.unit
        out = []
        for i in c.calls:
            found = self.call_is_write(u, c, i)
            if found is not None:
                owner, sure = found
                w = self.writes[u.T[i]][owner][0]
                dry = DRY_RUNS.get("%s::%s" % (owner, w.short))
                if dry and [u.T[k] for k in argument(u, i + 1, dry[0])] == ["true"]:
                    self.dry_uses.add(("%s::%s" % (owner, w.short), u.rel, u.line(i)))
                    continue
                out.append((i, "the write %s" % (w.name if owner else w.short), w.is_task, sure,
                            tuple(self.writes[u.T[i]][owner])))
        out += [(i, what, what.startswith("the client"), True, None) for i, what in c.direct]
        return out

    def reach(self, c, memo=None):
        """The functions that send a write (themselves) which body c reaches, through the writes
        it calls: what its sites finally send."""
        memo = self._reach
        if id(c) in memo:
            return memo[id(c)]
        memo[id(c)] = set()
        out = set()
        for site in self.sites(c):
            out |= self.site_reach(c, site)
        for lam in self._sources.get(id(c), []):
            out |= self.reach(lam)
        memo[id(c)] = out
        return out

    def site_reach(self, c, site):
        targets = site[4]
        if targets is None:
            return {c.func.name if c.func is not None else c.label()}
        out = set()
        for f in targets:
            out |= {f.name} if isinstance(f, PlatformWrite) else self.reach(f)
        return out

    def outcomes(self, c, site):
        """What becomes of the failure of a write sent at a site of body c. A call the text does
        not tell for sure is a write only where it is used as one (awaited, spawned, handed back
        by a coroutine)."""
        i, what, is_task, sure, _ = site
        out = self.site_outcomes(c.unit, c, i, is_task)
        if not sure:
            out = [o for o in out if o.kind not in ("lost",) and not (
                o.kind == "pass" and o.ctx is not None and o.ctx.kind == "func" and not o.ctx.is_task)]
        return out

    def way_out(self, c):
        f = c.func
        if f is None:
            return None
        return WAYS_OUT.get("%s::%s" % (f.owner, f.short)) or WAYS_OUT.get("%s:%s" % (f.unit.rel, f.short))

    def read_post(self, c):
        f = c.func
        return f.short if f is not None and f.short in READS_SENT_AS_POST else None

    # ---- where a write's failure goes

    def site_outcomes(self, u, c, i, is_task, depth=0):
        """What becomes of the failure of the write sent at token i of body c."""
        T = u.T
        if T[i - 1] in ("co_await",) or (T[i - 1] in ("::", ".", "->") and T[call_start(u, i) - 1] == "co_await"):
            return [self.awaited(u, c, i)]
        first, last = statement_bounds(u, i, c)
        # Handed to spawn(): only logged.
        j = i
        while True:
            op, _ = enclosing_opener(u, j, first - 1)
            if op is None or op < first:
                break
            if T[op] == "(" and T[op - 1] == "spawn":
                return [Outcome("spawn", c, i)]
            if T[op] == "(" and T[op - 1] == "connect" and T[op - 2] == "::" and T[op - 3] == "QCoro":
                return [Outcome("lost", c, i, "handed to QCoro::connect, which only logs its failure")]
            j = op
        body = [k for k in range(first, last) if u.ctx_of[k] is c]
        words = {T[k] for k in body}
        if "co_await" in words:
            return [self.awaited(u, c, i)]
        if "return" in words or "co_return" in words:
            return [Outcome("pass", c, i)]
        # Kept in a local (`auto task = repo->save(…);`, `const QByteArray method("PUT");`).
        var = declared_var(u, c, i, first)
        if var:
            if depth > 3:
                return [Outcome("pass", c, i)]
            out = []
            for use in uses(u, c.func or c, var, i + 1):
                q = u.ctx_of[use]
                if q is None:
                    continue
                if is_task:
                    out += self.task_var_use(u, q, use, depth)
                else:
                    op, _ = enclosing_opener(u, use, q.open)
                    if op is not None and T[op] == "(" and u.K[op - 1] == "i":
                        out += self.site_outcomes(u, q, op - 1, False, depth + 1)
            if out:
                return out
            return [Outcome("lost" if is_task else "pass", c, i, "kept in %s and never awaited" % var)]
        if not is_task:
            # A method string: the call it is given to sends it.
            op, _ = enclosing_opener(u, i, first - 1)
            while op is not None and op >= first and T[op] == "(" and T[op - 1] in VALUE_WRAPPERS:
                op, _ = enclosing_opener(u, op - 1, first - 1)
            if op is not None and op >= first and T[op] == "(" and u.K[op - 1] == "i" and op - 1 != i:
                callee = op - 1
                defs = [d for d in self.defs.get(T[callee], []) if d.is_task]
                return self.site_outcomes(u, c, callee, bool(defs) or self.is_client(u, c, callee), depth + 1)
            # Put into a description another function sends (`w.method = "PUT"`): passed on.
            return [Outcome("pass", c, i)]
        return [Outcome("lost", c, i, "never awaited")]

    def task_var_use(self, u, q, use, depth):
        T = u.T
        first, last = statement_bounds(u, use, q)
        words = {T[k] for k in range(first, last) if u.ctx_of[k] is q}
        j = use
        while True:
            op, _ = enclosing_opener(u, j, first - 1)
            if op is None or op < first:
                break
            if T[op] == "(" and T[op - 1] == "spawn":
                return [Outcome("spawn", q, use)]
            if T[op] == "(" and T[op - 1] in ("append", "push_back", "emplace_back") and T[op - 2] in (".", "->"):
                holder = T[op - 3]
                out = []
                for more in uses(u, q.func or q, holder, use + 1):
                    r = u.ctx_of[more]
                    if r is not None:
                        out += self.task_var_use(u, r, more, depth + 1)
                return out or [Outcome("lost", q, use, "kept in %s and never awaited" % holder)]
            j = op
        if "co_await" in words:
            return [self.awaited(u, q, use)]
        if "return" in words or "co_return" in words:
            return [Outcome("pass", q, use)]
        return []

    def awaited(self, u, c, i):
        """A write awaited at token i of body c: met by the innermost catch that does not always
        throw again, or passed on."""
        for t in sorted((t for t in tries_of(u, c) if t.open < i < t.close), key=lambda t: -t.open):
            if t.handlers and not all(handler_passes_on(u, h) or kept_for_throw(u, t, h) for h in t.handlers):
                return Outcome("met", c, i, t)
        return Outcome("pass", c, i)

    # ---- lambdas and callables

    def value_outcomes(self, u, a, b, depth=0, member=None):
        """Where a callable that sends a write goes: the expression from token a to b (a lambda, a
        reference `&Class::f`, a local holding one). With `member`, the expression is a struct
        whose member of that name holds the write."""
        T, K = u.T, u.K
        c = u.ctx_of[a - 1] if a > 0 else None
        if depth > MAX_DEPTH:
            return [Outcome("lost", c, a, "followed further than the check goes")]
        prev = T[a - 1]
        if prev == "=" and T[a - 2] != "=":
            lhs = a - 2
            if K[lhs] == "i" and T[lhs - 1] in (".", "->"):
                if member is not None:
                    return [Outcome("lost", c, a, "kept in %s where the check cannot follow it" % T[lhs])]
                field = T[lhs]
                if T[lhs - 1] == "." and T[lhs - 2] in ("{", ","):
                    # `{.send = …}`
                    op = enclosing_opener(u, lhs - 1, 0)[0]
                    return self.brace_outcomes(u, op, c, a, field, depth)
                holder = T[lhs - 2]
                decl = self.declared(u, c, holder) if c is not None and K[lhs - 2] == "i" else None
                if decl is None or decl[0] in STEPS_TYPES or decl[0] not in self.class_bodies:
                    return self.steps_field(c, a, field)
                # A struct of the screen's own holding the write: followed.
                return self.callable_var(u, c, holder, b + 1, depth + 1, field)
            if K[lhs] == "i":
                return self.callable_var(u, c, T[lhs], b + 1, depth + 1, member)
            return [Outcome("lost", c, a, "kept where the check cannot follow it")]
        if prev in ("return", "co_return"):
            return self.returned(u, c, a, depth, member)
        if prev in ("!", "&&", "||", "==", "!=", "?", ":", "<<", "+"):
            return []       # tested or printed, not handed on
        op, index = enclosing_opener(u, a, 0)
        if op is None:
            return []
        if T[op] == "(":
            callee = op - 1
            name = T[callee]
            if name in KEYWORDS:
                return []   # `if (send)`
            if K[callee] != "i" and T[callee] == ">" and T[op - 2]:
                # `std::function<…>(lambda)`
                return self.value_outcomes(u, generic_start(u, callee), u.match[op], depth + 1, member)
            if name in CALLABLE_WRAPPERS:
                return self.value_outcomes(u, call_start(u, callee), u.match[op], depth + 1, member)
            if name in RUNNERS and member is None:
                return [Outcome("runner", c, a)]
            if K[callee] == "i" and (K[callee - 1] == "i" and T[callee - 1] not in KEYWORDS or T[callee - 1] in (">", "&", "*")) \
                    and T[callee - 2] not in (".", "->"):
                # `std::function<…> name(lambda)`: a local.
                return self.callable_var(u, c, name, u.match[op] + 1, depth + 1, member)
            if K[callee] == "i" and T[callee - 1] in (":", ",") and c is not None and c.kind == "func" \
                    and callee < c.open:
                # A constructor's `m_in(std::move(input))`: the member holds it.
                return self.callable_var(u, c, name, 0, depth + 1, member)
            return self.handed(u, c, callee, index, a, depth, member)
        if T[op] == "{":
            if member is not None:
                return [Outcome("lost", c, a, "put in braces where the check cannot follow it")]
            return self.brace_outcomes(u, op, c, a, "#%d" % index, depth)
        return [Outcome("lost", c, a, "kept where the check cannot follow it")]

    def steps_field(self, c, a, field):
        """A write given as a field of the runner's steps."""
        if field in (SEND_MEMBER, "#%d" % SEND_INDEX):
            return [Outcome("runner", c, a)]
        return [Outcome("lost", c, a, "given as the %s of the runner's steps, which the runner does not meet "
                                      "as a write" % field.lstrip("#"))]

    def brace_outcomes(self, u, op, c, a, field, depth):
        """A write put in the braces at op as `field` (a name, or "#k" for the k-th item)."""
        T, K = u.T, u.K
        if op is None:
            return [Outcome("lost", c, a, "put in braces where the check cannot follow it")]
        close = u.match.get(op, op)
        before = T[op - 1]
        kind = None
        if K[op - 1] == "i" and (K[op - 2] == "i" and T[op - 2] not in KEYWORDS or T[op - 2] in (">", "::")):
            if T[op - 2] != "::":
                kind, var = T[op - 2], before          # `Type name{…}`
            else:
                kind, var = before, None               # `ns::Type{…}`
        elif K[op - 1] == "i":
            kind, var = before, None                   # `Type{…}`
        elif before == "=" and K[op - 2] == "i":
            var = T[op - 2]                            # `name = {…}`
            decl = self.declared(u, c, var) if c is not None else None
            kind = decl[0] if decl else None
        elif before in ("(", ","):
            outer, _ = enclosing_opener(u, op, 0)
            if outer is not None and T[outer] == "(" and T[outer - 1] in RUNNERS:
                return self.steps_field(c, a, field)
            var = None
        else:
            var = None
        if kind in STEPS_TYPES:
            return self.steps_field(c, a, field)
        if field.startswith("#"):
            fields = self.fields.get(kind) if kind else None
            k = int(field[1:])
            if not fields or k >= len(fields):
                return [Outcome("lost", c, a, "put in %s{…}, which is not the runner's steps" % (kind or before))]
            field = fields[k]
        if var is not None:
            return self.callable_var(u, c, var, close + 1, depth + 1, field)
        if kind is not None:
            start = call_start(u, op - 1)
            return self.value_outcomes(u, start, close, depth + 1, field)
        if before in ("(", ","):
            return self.value_outcomes(u, op, close, depth + 1, field)
        return [Outcome("lost", c, a, "put in braces where the check cannot follow it")]

    def returned(self, u, c, a, depth, member):
        """A write handed back by the function around token a: followed to each call of it."""
        f = c.func if c is not None else None
        if f is None or c.kind != "func":
            return [Outcome("lost", c, a, "handed back where the check cannot follow it")]
        out = []
        for v, i in self.calls_by_name.get(f.short, []):
            q = v.ctx_of[i]
            if q is None or f not in self.call_targets(v, q, i):
                continue
            out += self.value_outcomes(v, call_start(v, i), v.match.get(i + 1, i + 1), depth + 1, member)
        return out

    def callable_var(self, u, c, var, after, depth, member=None):
        """Where a local (or member) holding a callable write goes, or, with `member`, a struct
        whose member of that name holds one."""
        T = u.T
        scope = (c.func or c) if c is not None else None
        if scope is None or var.startswith("m_"):
            a0, b0 = 0, len(T) - 4
        else:
            a0, b0 = after, scope.close
        key = ("var", id(u), a0, b0, var, member)
        if key in self._flows:
            return self._flows[key]
        self._flows[key] = []     # a value that flows back into itself goes nowhere new
        out = []
        for use in uses_between(u, var, a0, b0):
            q = u.ctx_of[use]
            if q is None or in_capture(u, q, use):
                continue
            if T[use + 1] == "=" or (T[use + 1] in ("(", "{") and T[use - 1] in (":", ",") and q.kind == "func"
                                     and use < q.open):
                continue          # assigned (a member initialised), not read
            if member is not None:
                if T[use + 1] in (".", "->"):
                    if T[use + 2] == member and T[use + 3] == "(":
                        for o in self.site_outcomes(u, q, use + 2, True, depth):
                            out += self.lift(o, depth)
                    elif T[use + 2] == member:
                        out += self.value_outcomes(u, use, use + 2, depth + 1)
                elif T[use - 1] in ("=", "(", ",", "{", "return", "co_return"):
                    out += self.value_outcomes(u, use, use, depth + 1, member)
            elif T[use + 1] == "(":
                for o in self.site_outcomes(u, q, use, True, depth):
                    out += self.lift(o, depth)
            elif T[use - 1] in ("=", "(", ",", "{", "return", "co_return"):
                out += self.value_outcomes(u, use, use, depth + 1)
        self._flows[key] = out
        return out

    def lift(self, o, depth):
        """A write's outcome in a body: a lambda that passes it on is followed to where it goes."""
        if o.kind == "pass" and o.ctx is not None and o.ctx.kind == "lambda" and depth < MAX_DEPTH:
            return self.lambda_outcomes(o.ctx, depth + 1)
        return [o]

    def lambda_outcomes(self, lam, depth=0):
        key = (id(lam.unit), lam.open)
        if key in self._flows:
            return self._flows[key]
        self._flows[key] = []     # a lambda handed to itself goes nowhere new
        out = self.value_outcomes(lam.unit, lam.start, lam.close, depth)
        self._flows[key] = out
        return out

    def call_targets(self, u, c, i):
        """The functions of src/ the call at token i may reach: by the class of the object it is
        called on (or this class and its bases, then free functions), and by its number of
        arguments."""
        T = u.T
        name = T[i]
        defs = [d for d in self.defs.get(name, []) if not skipped(d.unit.rel) and d.params is not None]
        if not defs:
            return []
        n = argument_count(u, i + 1)
        if name in self.class_bodies and T[i - 1] not in (".", "->"):
            # A constructor: `new Card(…)`, `Card card(…)`.
            defs = [d for d in defs if d.owner == name]
            return [d for d in defs if fits(d, n, True)] or [d for d in defs if fits(d, n, False)]
        if T[i - 1] in (".", "->") and T[i - 2] != "this":
            obj = T[i - 2]
            if obj == ")" and (i - 2) in u.match:
                obj = T[u.match[i - 2] - 1]
            decl = self.declared(u, c, obj) if c is not None else None
            classes = self.chain(decl[0]) if decl else None
        elif T[i - 1] == "::":
            classes = self.chain(T[i - 2])
            if T[i - 2] in self.namespaces:
                classes = classes + [""]
        else:
            own = c.owner_class() if c is not None else ""
            classes = (self.chain(own) if own else []) + [""]
        if classes is not None:
            near = [d for d in defs if d.owner in classes and (d.owner or self.sees(u, d))]
            if near or decl_is_known(self, classes):
                defs = near
        # By the number of arguments; a definition rarely repeats its header's defaults, so one
        # that takes more arguments than given is the fallback.
        exact = [d for d in defs if fits(d, n, True)]
        return exact or [d for d in defs if fits(d, n, False)]

    def handed(self, u, c, callee, index, a, depth, member=None):
        """A callable write (or a struct holding one as `member`) given as argument `index` to the
        call at `callee`."""
        name = u.T[callee]
        defs = self.call_targets(u, c, callee)
        if not defs:
            if member is not None:
                return [Outcome("lost", c, a, "handed to %s, where the check cannot follow it" % name)]
            # A function outside (the client's helpers, Qt): the call itself carries the write.
            out = []
            for o in self.site_outcomes(u, c, callee, True, depth + 1):
                if o.kind == "lost":
                    o = Outcome("lost", o.ctx, o.tok, "handed to %s, which never awaits it" % name)
                out += self.lift(o, depth)
            return out
        out = []
        for d in defs:
            pname = param_name(d, index)
            if pname is None:
                continue
            for o in self.param_outcomes(d, pname, depth, member):
                if o.kind == "pass" and o.ctx is d:
                    for o2 in self.site_outcomes(u, c, callee, True, depth + 1):
                        out += self.lift(o2, depth)
                elif o.kind == "runner":
                    out.append(o)
                else:
                    out.append(Outcome("handed", c, a, (d, o)))
        return out

    def param_outcomes(self, d, pname, depth, member=None):
        key = ("param", id(d.unit), d.open, pname, member)
        if key in self._flows:
            return self._flows[key]
        kind = param_type(d, pname)
        if kind is not None and (kind in VALUE_TYPES or re.match(r"Q[A-Z]", kind) or (
                member is None and kind in self.class_bodies) or (
                member is not None and kind in self.fields and member not in self.fields[kind])):
            # A parameter that cannot hold the write (text, a number, a struct without that member).
            return [Outcome("lost", d, d.params, "taken as a %s" % kind)]
        self._flows[key] = []
        out = self.callable_var(d.unit, d, pname, d.unit.match.get(d.params, d.open) + 1, depth + 1, member)
        self._flows[key] = out
        return out

    # ---- the writes, until nothing more is found

    def fixpoint(self):
        for key in PLATFORM_WRITES:
            owner, short = key.split("::")
            self.writes.setdefault(short, {}).setdefault(owner, []).append(PlatformWrite(owner, short))
            self.classes.add(owner)
        todo = [c for u in self.units for c in u.ctxs if c.direct]
        todo += [u.ctx_of[i] for key in PLATFORM_WRITES for u, i in self.calls_by_name.get(key.split("::")[1], [])]
        seen_todo = set(id(c) for c in todo)
        while todo:
            c = todo.pop()
            seen_todo.discard(id(c))
            if self.way_out(c) or self.read_post(c):
                continue
            for site in self.sites(c):
                for o in self.outcomes(c, site):
                    if o.kind == "pass":
                        for more in self.mark(o.ctx):
                            if id(more) not in seen_todo:
                                seen_todo.add(id(more))
                                todo.append(more)

    def mark(self, c):
        """Body c passes a write's failure on: it is a write. Gives the bodies to look at again."""
        if c is None or id(c) in self.marked or self.way_out(c) or self.read_post(c):
            return []
        self.marked.add(id(c))
        if c.kind == "func":
            self.writes.setdefault(c.short, {}).setdefault(c.owner, []).append(c)
            more = [u.ctx_of[i] for u, i in self.calls_by_name.get(c.short, [])]
            for u, i in self.refs_by_name.get(c.short, []):
                if u.T[i - 2] == c.owner or not c.owner:
                    for o in self.value_outcomes(u, i - 3, i):
                        if o.kind == "pass":
                            more += self.mark(o.ctx)
            return [m for m in more if m is not None]
        more = []
        for o in self.lambda_outcomes(c):
            if o.kind == "pass":
                more += self.mark(o.ctx)
        return more

    # ---- findings

    def findings(self):
        out = {}
        self.runner_sends = set()
        # The lambdas whose writes a body passes on (called, or handed to a helper it awaits).
        self._sources = {}
        for u in self.units:
            for c in u.ctxs:
                if c.kind == "lambda" and id(c) in self.marked:
                    for o in self.lambda_outcomes(c):
                        if o.kind == "pass" and o.ctx is not None:
                            self._sources.setdefault(id(o.ctx), []).append(c)
        for u in self.units:
            if skipped(u.rel) or u.rel in RUNNER_FILES:
                continue
            for c in u.ctxs:
                way, read = self.way_out(c), self.read_post(c)
                sites = self.sites(c)
                if sites and way:
                    self.way_uses.setdefault(way, set()).add(c.func.name)
                    self.way_reach.setdefault(way, set()).update(self.reach(c))
                    continue
                if sites and read:
                    self.read_uses.setdefault(read, set()).add(c.func.name)
                    self.read_reach |= self.reach(c)
                    continue
                if way or read:
                    continue
                for site in sites:
                    for o in self.outcomes(c, site):
                        if self.report(out, o, site[1]):
                            self.finding_reach |= self.site_reach(c, site)
                if c.kind == "lambda" and id(c) in self.marked:
                    for o in self.lambda_outcomes(c):
                        if o.kind == "runner":
                            self.runner_reach |= self.reach(c)
                        if self.report(out, o, "the write in %s" % lambda_what(c)):
                            self.finding_reach |= self.reach(c)
            self.write_failure_uses(u, out)
            self.test_ticket_uses(u, out)
        # A write handed on by name (`&Repo::save`, bound or not).
        for name, refs in self.refs_by_name.items():
            for u, i in refs:
                owners = self.writes.get(name, {})
                if u.T[i - 2] not in owners or skipped(u.rel) or u.rel in RUNNER_FILES:
                    continue
                c = u.ctx_of[i]
                if c is None or self.way_out(c) or self.read_post(c):
                    continue
                what = "the write %s::%s" % (u.T[i - 2], name)
                for o in self.value_outcomes(u, i - 3, i):
                    if o.kind == "runner":
                        for f in owners[u.T[i - 2]]:
                            self.runner_reach |= {f.name} if isinstance(f, PlatformWrite) else self.reach(f)
                    self.report(out, o, what)
        return [v for _, v in sorted(out.items())]

    def stale_findings(self):
        """A way out, a read or an exemption from the table that names no function, or one that
        sends no write, would let a new one of that name through unseen: each must still be needed."""
        out = []
        for key, way in WAYS_OUT.items():
            fs = self.functions_named(key)
            if not fs:
                out.append("%s: the way out %s (%s) names no function in src/: take it out of WAYS_OUT" % (
                    SELF, key, way))
            elif not any(self.sends(f) for f in fs):
                out.append("%s: the way out %s (%s) sends no write: take it out of WAYS_OUT" % (SELF, key, way))
        for name in READS_SENT_AS_POST:
            if not any(self.reads_by_post(f) for f in self.defs.get(name, [])):
                out.append("%s: %s sends no POST: take it out of READS_SENT_AS_POST" % (SELF, name))
        for key in TABLE_EXEMPT:
            fs = self.functions_named(key)
            if not any(self.tabled(f, exempting=False) for f in fs):
                out.append("%s: %s %s: take it out of TABLE_EXEMPT" % (
                    SELF, key, "names no function in src/" if not fs else "is no write the table would hold"))
        return out

    def functions_named(self, key):
        """The functions a key of WAYS_OUT or TABLE_EXEMPT names."""
        if key.startswith("src/"):
            rel, short = key.rsplit(":", 1)
            return [d for d in self.defs.get(short, []) if d.unit.rel == rel]
        owner, short = key.split("::")
        return [d for d in self.defs.get(short, []) if d.owner == owner]

    def sends(self, f):
        """Whether function f (or a lambda in it) sends a write or awaits one, way out or not."""
        return any(self.sites(c) for c in f.unit.ctxs if c is f or c.func is f)

    def report(self, out, o, what):
        """Records a finding for outcome o (true when it is one)."""
        c = o.ctx
        if c is None or o.kind == "pass":
            return False
        if o.kind == "runner":
            self.runner_sends.add((c.unit.rel, o.tok))
            return False
        if self.way_out(c) or self.read_post(c) or skipped(c.unit.rel) or c.unit.rel in RUNNER_FILES:
            return False
        u = c.unit
        line = u.line(o.tok)
        who = c.label()
        if o.kind == "met":
            text = self.met_text(u, c, o, what)
            line = u.line(o.tok)
        elif o.kind == "spawn":
            text = ("%s hands %s to spawn(), which only logs its failure: neither refused nor unanswered is "
                    "said, and nothing is taken back or read again; send it through runWrite" % (who, what))
        elif o.kind == "handed":
            d, inner = o.detail
            where = "%s:%d" % (inner.ctx.unit.rel, inner.ctx.unit.line(inner.tok)) if inner.ctx else d.unit.rel
            how = {"met": "meets its failure itself", "spawn": "hands it to spawn(), which only logs its failure",
                   "lost": "never awaits it", "handed": "hands it on to one that meets its failure itself"}.get(
                       inner.kind, "meets its failure itself")
            text = ("%s hands %s to %s, a runner of its own that %s (%s): give it to runWrite or runBulkWrite as "
                    "their send" % (who, what, d.name, how, where))
        else:
            text = "%s sends %s and its failure is lost (%s): send it through runWrite" % (who, what, o.detail)
        out.setdefault((u.rel, line, who), "%s:%d: %s" % (u.rel, line, text))
        return True

    def met_text(self, u, c, o, what):
        t = o.detail
        T = u.T
        met = [h for h in t.handlers if not handler_passes_on(u, h)]
        passing = [h for h in t.handlers if handler_passes_on(u, h) or handler_throws_sometimes(u, h)]
        catch_line = u.line(met[0][0])
        region = set()
        for h in met:
            region |= set(range(h[3], h[4]))
        kept = captured(u, met[0])
        if kept:
            end = block_end(u, t.close)
            region |= set(range(t.close, end))
        words = {T[k] for k in region}
        who = c.label()
        head = "%s awaits %s and meets its failure itself (catch at line %d)" % (who, what, catch_line)
        unused = unused_write_failure(u, sorted(region), c.func or c)
        if unused:
            why = "and builds a WriteFailure (%s) it never uses, so the failure is neither worded nor met" % unused
        elif "WriteFailure" in words:
            why = "with WriteFailure, which is retired"
        elif passing and any(handler_type(u, h) != "..." for h in passing):
            why = ("its typed catch passes some failures on and calls the rest \"Couldn't\", unanswered ones "
                   "included")
        elif not words & OUTCOME_TESTS and takes_back(u, region):
            why = "and takes the change back whatever the outcome, though an unanswered write may have been done"
        elif not words & OUTCOME_TESTS:
            why = "and words it the same whether the server refused it or never answered"
        else:
            why = "by hand"
        return ("%s, %s: a write's failure is met only by runWrite/runBulkWrite (hand the write to it as its "
                "send)" % (head, why))

    def write_failure_uses(self, u, out):
        """WriteFailure is retired: any use outside the client's own files is a finding."""
        T = u.T
        for i, t in enumerate(T):
            if t != "WriteFailure" or u.K[i] != "i":
                continue
            c = u.ctx_of[i]
            if c is None or self.way_out(c):
                continue
            line = u.line(i)
            if any(k[0] == u.rel and k[2] == c.label() for k in out):
                continue
            f = c.func or c
            named = unused_write_failure(u, [i], f)
            if named:
                text = ("%s builds a WriteFailure (%s) it never uses: the write's failure is neither worded nor met; "
                        "hand the write to runWrite" % (c.label(), named))
            else:
                text = ("%s meets a write's failure with WriteFailure, which is retired: runWrite/runBulkWrite "
                        "meet it" % c.label())
            key = (u.rel, line, "WriteFailure")
            out[key] = "%s:%d: %s" % (u.rel, line, text)

    def test_ticket_uses(self, u, out):
        """The tests' ticket (tests/support/write_ticket_for_tests.h) lets a change past the runner:
        the program never names it."""
        for i, t in enumerate(u.T):
            if t not in ("WriteTicketForTests", "testTicket") or u.K[i] != "i":
                continue
            line = u.line(i)
            c = u.ctx_of[i]
            who = c.label() if c is not None else u.rel
            out[(u.rel, line, "testTicket")] = (
                "%s:%d: %s takes the tests' WriteTicket: a change of the program gets its ticket from "
                "runWrite/runBulkWrite" % (u.rel, line, who))

    # ---- the table and the summary

    def reads_by_post(self, f, depth=0):
        """Whether function f sends a POST that only reads (through a read of the client)."""
        body = f.unit.T[f.open:f.close + 1]
        if any(t.endswith(CLIENT_READ_SUFFIX) and t.startswith("post") for t in body):
            return True
        # Through a helper of its own file that does (a segment's preview).
        return depth < 2 and any(g is not f and g.unit is f.unit and self.reads_by_post(g, depth + 1)
                                 for t in set(body) for g in self.defs.get(t, []))

    def sends_directly(self, f):
        """Whether function f sends a write in its own body or a lambda of it."""
        return any(c.direct and (c is f or c.func is f) for c in f.unit.ctxs if f.open <= c.open <= f.close)

    def table_findings(self, root):
        try:
            with open(os.path.join(root, TABLE), encoding="utf-8") as fh:
                table = fh.read()
        except OSError:
            table = ""
        rows = set(re.findall(r'"([A-Za-z_][\w:]*)"', table))
        out = []
        for u in self.units:
            if skipped(u.rel) or u.rel in RUNNER_FILES:
                continue
            for f in u.ctxs:
                if not self.tabled(f):
                    continue
                name = f.owner + "::" + f.short
                if name not in rows:
                    out.append("%s:%d: the write %s has no row in %s" % (u.rel, u.line(f.open), name, TABLE))
        return out

    def tabled(self, f, exempting=True):
        if f.kind != "func" or not f.owner or self.way_out(f) or self.read_post(f) or f.short.startswith("~"):
            return False
        if exempting and f.owner + "::" + f.short in TABLE_EXEMPT:
            return False
        if id(f) in self.marked and f.owner.endswith("Repository"):
            return True
        return self.sends_directly(f) and any(
            self.sites(c) for c in f.unit.ctxs if c is f or c.func is f)

    def summary(self, findings):
        """The numbers for a closing note: the writes, how they are sent, and the ways out."""
        leaves = {c.func.name for u in self.units for c in u.ctxs
                  if c.func is not None and c.direct and not self.read_post(c)
                  and not skipped(u.rel) and u.rel not in RUNNER_FILES}
        passing = {c.name for u in self.units for c in u.ctxs if c.kind == "func" and id(c) in self.marked} - leaves
        ways = set().union(*self.way_reach.values()) if self.way_reach else set()
        leaves -= self.read_reach - self.runner_reach - ways - self.finding_reach   # helpers of reads only
        lines = [
            "%d writes: functions that send a PUT, POST, PATCH or DELETE to the backend (%d more pass one on)"
            % (len(leaves), len(passing)),
            "  %d reached through the runner, from %d sends of runWrite/runBulkWrite"
            % (len(leaves & self.runner_reach), len(self.runner_sends)),
            "  %d reached through a named way out:" % len(leaves & ways),
        ]
        for way, why in WAY_WHY.items():
            names = sorted(self.way_uses.get(way, set()))
            lines.append("    %s, %d (%s): %s" % (way, len(names), ", ".join(names) or "none", why))
        lines.append("  %d reached from the findings below" % len(leaves & self.finding_reach))
        idle = sorted(leaves - self.runner_reach - ways - self.finding_reach)
        lines.append("  %d not reached from src/ (sent by tests only): %s" % (len(idle), ", ".join(idle) or "none"))
        read_uses = {name: set(names) for name, names in self.read_uses.items()}
        for name in READS_SENT_AS_POST:
            for f in self.defs.get(name, []):
                if self.reads_by_post(f):
                    read_uses.setdefault(name, set()).add("%s::%s" % (f.owner, f.short) if f.owner else f.short)
        reads = sorted(n for names in read_uses.values() for n in names)
        lines.append("%d POSTs that only read (no ticket: the compiler keeps them apart), their failure a read's:"
                     % len(reads))
        for name in sorted(read_uses):
            lines.append("    %s (%s): %s" % (name, ", ".join(sorted(read_uses[name])), READS_SENT_AS_POST[name]))
        for name, (_, why) in sorted(DRY_RUNS.items()):
            places = sorted("%s:%d" % (rel, line) for n, rel, line in self.dry_uses if n == name)
            if places:
                lines.append("%d dry runs of %s, which only read (%s): %s" % (len(places), name, why,
                                                                             ", ".join(places)))
        lines.append("%d findings" % len(findings))
        return lines


SELF = "scripts/check-write-failures.py"


def skipped(rel):
    return rel.startswith(SKIPPED_DIRS)


def decl_is_known(a, classes):
    """Whether any of the classes has its body in src/ (so its bases are known, and a function not
    found on them is not one of theirs)."""
    return any(k and k in a.class_bodies for k in classes)


def text_literal(u, i):
    """Whether the string at token i is text (a QString), not a method the client sends."""
    T = u.T
    t = T[i]
    if t[0] in "uUL" or T[i + 1] in ("_s", "_L1", "_qs"):
        return True
    return T[i - 1] == "(" and T[i - 2] in TEXT_WRAPPERS


def is_definition_name(u, i, c):
    """Whether the call-shaped token i is the name of the function c's own definition head."""
    return c.kind == "func" and i < c.open


def declared_var(u, c, i, first):
    """The local the statement from `first` declares or assigns with token i in its value."""
    T, K = u.T, u.K
    k = first
    while k < i:
        t = T[k]
        if t in ("(", "[", "{") and k in u.match and u.match[k] < i:
            k = u.match[k] + 1
            continue
        if t == "=" and K[k - 1] == "i" and T[k - 2] not in (".", "->"):
            return T[k - 1]
        if t in ("(", "{") and K[k - 1] == "i" and (K[k - 2] == "i" and T[k - 2] not in KEYWORDS or T[k - 2] in (">", "&", "*")) \
                and u.match.get(k, 0) > i and T[k - 2] not in (".", "->"):
            return T[k - 1]
        k += 1
    return None


# The type before a declared name: `QPointer<Repo> `, `const std::shared_ptr<AdminRepository>& `.
TYPE_BEFORE_RE = re.compile(r"""
    ((?:[A-Za-z_]\w*\s*::\s*)*[A-Za-z_]\w*                       # a type, qualified
     (?:\s*<(?:[^<>;{}]|<(?:[^<>;{}]|<[^<>;{}]*>)*>)*>)?)           # and its template arguments
    (?:\s*(?:const\b|[*&]))*\s*[*&\s]\s*\Z
""", re.X)
_name_res = {}
SMART = {"QPointer", "shared_ptr", "unique_ptr", "weak_ptr", "QSharedPointer", "QScopedPointer", "optional",
         "reference_wrapper", "QWeakPointer", "not_null"}
NOT_TYPES = KEYWORDS | {"emit", "co_await", "return", "else", "new", "delete", "goto", "case", "using", "typedef",
                        "public", "private", "protected", "friend", "struct", "class", "enum"}


def declared_in(text, name):
    """The class `name` is first declared with in the text (a smart pointer gives what it points
    to; "auto" where the text does not say), or None."""
    if name not in text:
        return None
    rx = _name_res.get(name)
    if rx is None:
        rx = _name_res[name] = re.compile(r"(?<![\w.>:])%s\s*(?=[=;{(,)\[:])" % re.escape(name))
    for m in rx.finditer(text):
        before = TYPE_BEFORE_RE.search(text, max(0, m.start() - 160), m.start())
        if before is None:
            continue
        cls = type_class(before.group(1))
        if cls is not None:
            return cls
    return None


def type_class(text):
    """The class a declared type names: `QList<X>` is a QList, `QPointer<X>` an X."""
    words = re.findall(r"[A-Za-z_]\w*|[<>,]", text)
    while words and words[0] in ("const", "static", "mutable", "inline", "constexpr", "volatile", "typename"):
        words = words[1:]
    if not words or words[0] in NOT_TYPES - {"auto"}:
        return None
    name, k = None, 0
    while k < len(words) and words[k] not in ("<", ">", ","):
        name = words[k]
        k += 1
    if name is None:
        return None
    if k < len(words) and words[k] == "<" and name in SMART:
        return type_class(" ".join(words[k + 1:]))
    return name


def uses(u, scope, name, after):
    return uses_between(u, name, after, scope.close)


def uses_between(u, name, a, b):
    T = u.T
    return [k for k in range(a, b) if T[k] == name and T[k - 1] not in (".", "->", "::") and u.K[k] == "i"]


def in_capture(u, q, use):
    """Whether token `use` is a lambda's plain capture (`[send]`, `[&send]`), which hands nothing
    on by itself; `[send = change.send]` does, and is followed."""
    T = u.T
    if T[use + 1] not in (",", "]") or T[use - 1] not in ("[", ",", "&"):
        return False
    for c in u.ctxs:
        if c.kind == "lambda" and c.start < use < u.match.get(c.start, -1):
            return True
    return False


def argument_count(u, op):
    """The number of arguments of the call whose '(' is at op."""
    T = u.T
    close = u.match.get(op)
    if close is None or close == op + 1:
        return 0
    n, k = 1, op + 1
    while k < close:
        if T[k] in ("(", "[", "{") and k in u.match:
            k = u.match[k] + 1
            continue
        if T[k] == "<" and u.K[k - 1] == "i" and not u.T[k - 1][0].islower():
            # `std::function<void(int, int)>` in a cast: its commas are not the call's.
            depth, j = 0, k
            while j < close:
                if T[j] == "<":
                    depth += 1
                elif T[j] == ">":
                    depth -= 1
                    if depth == 0:
                        break
                elif T[j] in (";", "{", "}"):
                    break
                j += 1
            if depth == 0 and j < close:
                k = j + 1
                continue
        if T[k] == ",":
            n += 1
        k += 1
    return n


def argument(u, op, index):
    """The tokens of argument `index` of the call whose '(' is at op."""
    T = u.T
    close = u.match.get(op)
    if close is None:
        return []
    n, k, start = 0, op + 1, op + 1
    while k <= close:
        if k < close and T[k] in ("(", "[", "{") and k in u.match:
            k = u.match[k] + 1
            continue
        if k == close or T[k] == ",":
            if n == index:
                return list(range(start, k))
            n += 1
            start = k + 1
        k += 1
    return []


def fits(d, n, exactly):
    """Whether function d takes n arguments: exactly (its parameters with defaults may be left
    out), or as a prefix of its parameters."""
    params = parameters(d)
    if params is None:
        return True
    if any(d.unit.T[k] == "..." for p in params for k in p):
        return True
    least = sum(1 for p in params if "=" not in [d.unit.T[k] for k in p]) if exactly else 0
    return least <= n <= len(params)


def parameters(d):
    """The token lists of function d's parameters, or None."""
    u = d.unit
    T = u.T
    a, b = d.params, u.match.get(d.params)
    if b is None:
        return None
    params, cur, k = [], [], a + 1
    while k < b:
        t = T[k]
        if t in ("(", "[", "{") and k in u.match:
            cur += list(range(k, u.match[k] + 1))
            k = u.match[k] + 1
            continue
        if t == "<":
            depth = 0
            while k < b:
                cur.append(k)
                if T[k] == "<":
                    depth += 1
                elif T[k] == ">":
                    depth -= 1
                    if depth == 0:
                        break
                k += 1
            k += 1
            continue
        if t == ",":
            params.append(cur)
            cur = []
        else:
            cur.append(k)
        k += 1
    if cur:
        params.append(cur)
    if len(params) == 1 and [T[k] for k in params[0]] == ["void"]:
        return []
    return params


VALUE_TYPES = {"int", "bool", "double", "float", "char", "long", "short", "unsigned", "qint64", "quint64", "qint32",
               "quint32", "size_t", "qsizetype", "uint"}


def param_type(d, pname):
    """The class (or built-in type) of d's parameter `pname`, or None."""
    for p in parameters(d) or []:
        words = [d.unit.T[k] for k in p]
        if pname in words:
            return type_class(" ".join(words[:words.index(pname)]))
    return None


def param_name(d, index):
    """The name of parameter `index` of function d, or None."""
    params = parameters(d)
    if params is None or index >= len(params):
        return None
    T = d.unit.T
    p = params[index]
    words = [T[k] for k in p]
    if "=" in words:
        p = p[:words.index("=")]
    ids = [T[k] for k in p if d.unit.K[k] == "i" and not any(o < k < d.unit.match.get(o, -1)
                                                                for o in p if T[o] in ("(", "["))]
    return ids[-1] if len(ids) >= 2 else None


def generic_start(u, gt):
    """The first token of `ns::name<…>` ending at the '>' gt."""
    T = u.T
    depth, k = 0, gt
    while k > 0:
        if T[k] == ">":
            depth += 1
        elif T[k] == "<":
            depth -= 1
            if depth == 0:
                break
        k -= 1
    return call_start(u, k - 1)


def captured(u, h):
    """Whether a handler only keeps the failure (`error = std::current_exception();`)."""
    T = u.T
    _, _, _, o, c = h
    words = T[o + 1:c]
    return len(words) == 8 and words[1:] == ["=", "std", "::", "current_exception", "(", ")", ";"]


def block_end(u, k):
    """The end of the block holding token k."""
    T, match = u.T, u.match
    j = k + 1
    while j < len(T) - 4:
        if T[j] in ("(", "[", "{") and j in match:
            j = match[j] + 1
            continue
        if T[j] == "}":
            return j
        j += 1
    return j


def unused_write_failure(u, region, f):
    """The name of a WriteFailure built in the region (`WriteFailure failure(…)`) and never used
    after in function f, or None."""
    T = u.T
    for i in region:
        if T[i] == "WriteFailure" and u.K[i + 1] == "i" and T[i + 2] in ("(", "{"):
            name, end = T[i + 1], u.match.get(i + 2, i + 2)
            if not any(T[k] == name for k in range(end + 1, f.close)):
                return name
    return None


def takes_back(u, region):
    T = u.T
    for k in region:
        t = T[k]
        if t.startswith("m_") and T[k + 1] == "=" and T[k + 2] != "=":
            return True
        if T[k + 1] == "(" and TAKE_BACK_CALLS.match(t):
            return True
    return False


def lambda_what(c):
    return "the lambda at line %d" % c.unit.line(c.start)


def source_files(root):
    for folder, _, names in os.walk(os.path.join(root, "src")):
        for name in sorted(names):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                if not skipped(rel):
                    yield rel, path


def check(root):
    files = []
    for rel, path in sorted(source_files(root)):
        with open(path, encoding="utf-8") as fh:
            files.append((rel, fh.read()))
    return Analysis(files)


# --------------------------------------------------------------------------------------------
# The self-test: a small probe of each kind the check must find, and of what it must let pass.

PROBE_REPO = [
    ("src/features/x/data/repo.h", '''
#pragma once
#include "core/api/strict_requests.h"
namespace kelvanto {
class Repo {
public:
    QCoro::Task<void> save(int id);
    QCoro::Task<Thing> read(int id);
    QCoro::Task<int> preview(Rule rule);
    // Not a write: a method named in a comment, "PUT", is no send.
    QCoro::Task<void> remove(int id) { co_await strict::sendOnly(m_api, "DELETE", pathOf(id)); }
private:
    QPointer<ApiClient> m_api;
};
}  // namespace kelvanto
'''),
    ("src/features/x/data/repo.cpp", r'''
#include "features/x/data/repo.h"
namespace kelvanto {
QCoro::Task<void> Repo::save(int id) {
    const QString path = u"/things/%1"_s.arg(id);   // "DELETE" in a comment is nothing
    co_await strict::sendOnly(m_api, QByteArray("PUT"), path);
    logSent(u"POST"_s, path);
}
QCoro::Task<Thing> Repo::read(int id) {
    const QByteArray method = "GET";
    if (method == "POST") co_return Thing();
    co_return co_await strict::fetchAndRead(m_api, method, pathOf(id), {}, QJsonValue(), &Thing::fromJson);
}
QCoro::Task<int> Repo::preview(Rule rule) {
    co_return co_await strict::fetchAndRead(m_api, "POST", u"/preview"_s, {}, rule.toJson(), strict::countAt(u"n"_s));
}
}  // namespace kelvanto
'''),
]

# kind -> (the function the finding names, what it must say, files)
PROBES = {
    "a: a write sent with the client's write()": ("Inbox::markUnread", "the client's write()", [("src/features/x/inbox.cpp", r'''
QCoro::Task<void> Inbox::markUnread(QByteArray verb, QString id) {
    QPointer<Inbox> self(this);
    try {
        co_await m_api->write(verb, pathOf(id));
    } catch (...) {
        if (self) showSnack(this, u"Couldn’t mark it unread: "_s + failureDetail(std::current_exception()));
    }
}
''')]),
    "a: a write sent with the client's writeJsonText()": ("Inbox::sendText", "the client's writeJsonText()", [("src/features/x/inbox.cpp", r'''
QCoro::Task<void> Inbox::sendText(QByteArray verb, QByteArray text) {
    std::exception_ptr error;
    try {
        const QByteArray body = text;
        co_await services().client->writeJsonText(verb, u"/inbox"_s, body);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) say(u"Couldn’t send"_s);
}
''')]),
    "b: a write inside a lambda": ("Lists::rename", "the write in the lambda", [("src/features/x/lists.cpp", r'''
QCoro::Task<void> Lists::rename(QString name) {
    const QPointer<Repo> repo = m_repo;
    const auto send = [repo, name]() { return repo->save(1); };
    try {
        co_await send();
    } catch (...) {
        showSnack(this, u"Couldn’t rename the list"_s);
    }
}
''')]),
    "b: a write in a lambda connected to a signal": ("Lists::wire", "handed to connect", [("src/features/x/lists.cpp", r'''
void Lists::wire() {
    connect(m_button, &QPushButton::clicked, this, [this]() -> QCoro::Task<void> {
        co_await m_repo->save(2);
    });
}
''')]),
    "c: a write handed as a change to a runner of a screen's own": ("Admins::authorise", "to Page::runAction, a runner of its own", [
        ("src/features/x/widgets/page.h", r'''
class Page : public QWidget {
public:
    using Change = std::function<QCoro::Task<void>(Repo&)>;
    QCoro::Task<void> runChange(Change change, QString failurePrefix);
    QCoro::Task<void> runAction(Change change, QString failurePrefix) { co_await runChange(change, failurePrefix); }
};
'''),
        ("src/features/x/widgets/page.cpp", r'''
QCoro::Task<void> Page::runChange(Change change, QString failurePrefix) {
    QPointer<Page> self(this);
    std::optional<QString> failure;
    try {
        co_await change(*m_repo);
    } catch (...) {
        failure = failureDetail(std::current_exception());
    }
    if (!self) co_return;
    if (failure) showSnack(this, failurePrefix + *failure);
}
'''),
        ("src/features/x/admins.cpp", r'''
QCoro::Task<void> Admins::authorise(QString email) {
    const Change change = [email](Repo& repo) { return repo.save(3); };
    co_await runAction(change, u"Couldn’t authorise: "_s);
}
''')]),
    "d: a WriteFailure built but not used": ("Notes::quietly", "builds a WriteFailure (failure) it never uses", [("src/features/x/notes.cpp", r'''
QCoro::Task<void> Notes::quietly() {
    std::exception_ptr error;
    try {
        co_await m_repo->save(4);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const WriteFailure failure(error, u"Couldn’t save the note"_s, u"the note"_s, u"saved"_s);
    }
}
''')]),
    "d: a WriteFailure meeting a write's failure": ("Notes::worded", "with WriteFailure, which is retired", [("src/features/x/notes.cpp", r'''
QCoro::Task<void> Notes::worded() {
    try {
        co_await m_repo->save(4);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        showSnack(this, WriteFailure(thrown, u"Couldn’t save"_s, u"the note"_s, u"saved"_s).text());
    }
}
''')]),
    "e: a change taken back whatever the outcome": ("DealPage::moveStage", "takes the change back whatever the outcome", [("src/features/x/deal_page.cpp", r'''
QCoro::Task<void> DealPage::moveStage(int stage) {
    const Deal remembered = m_deal;
    m_deal.stage = stage;
    render();
    try {
        co_await m_repo->save(stage);
    } catch (...) {
        m_deal = remembered;
        render();
        showSnack(this, u"No answer from the server in time: the deal may have been moved."_s);
    }
}
''')]),
    "f: a typed catch passing some failures on": ("Stages::remove", "typed catch passes some failures on", [("src/features/x/stages.cpp", r'''
QCoro::Task<void> Stages::remove(int id) {
    try {
        co_await m_repo->save(id);
    } catch (const OutcomeUnknown&) {
        throw;
    } catch (const ApiException& e) {
        showSnack(this, u"Couldn’t delete the stage: "_s + e.message());
    }
}
''')]),
    "f: a catch that throws some failures again": ("Stages::rename", "typed catch passes some failures on", [("src/features/x/stages.cpp", r'''
QCoro::Task<void> Stages::rename(int id) {
    try {
        co_await m_repo->save(id);
    } catch (const ApiException& e) {
        if (e.statusCode() == 0) throw;
        showSnack(this, u"Couldn’t rename the stage"_s);
    }
}
''')]),
    "g: a write handed to spawn()": ("Board::wire", "to spawn(), which only logs", [("src/features/x/board.cpp", r'''
QCoro::Task<void> Board::saveNow() {
    const QPointer<Repo> repo = m_repo;
    co_await repo->save(6);
}
void Board::wire() {
    connect(m_button, &QPushButton::clicked, this, [this] { spawn(saveNow(), u"Board.saveNow"_s); });
}
''')]),
    "g: a write's task handed to spawn() from a local": ("Board::later", "to spawn(), which only logs", [("src/features/x/board.cpp", r'''
void Board::later() {
    auto task = m_repo->save(7);
    spawn(std::move(task), u"Board.later"_s);
}
''')]),
    "h: a helper in another file whose verb is a constant in its header": ("Cleanup::removeOne", "Remover::removeAt", [
        ("src/features/y/data/remover.h", r'''
#pragma once
namespace kelvanto {
class Remover {
public:
    QCoro::Task<void> removeAt(int id);
private:
    static constexpr auto kMethod = "DELETE";
    QPointer<ApiClient> m_api;
};
}
'''),
        ("src/features/y/data/remover.cpp", r'''
#include "features/y/data/remover.h"
namespace kelvanto {
QCoro::Task<void> Remover::removeAt(int id) {
    co_await strict::sendOnly(m_api, kMethod, pathOf(id));
}
}
'''),
        ("src/features/y/cleanup.cpp", r'''
#include "features/y/cleanup.h"
QCoro::Task<void> Cleanup::removeOne(int id) {
    QPointer<Cleanup> self(this);
    try {
        co_await m_remover->removeAt(id);
    } catch (...) {
        if (self) showSnack(this, u"Couldn’t remove it"_s);
    }
}
''')]),
    "i: the tests' ticket taken by the program": ("Lists::sneak", "takes the tests' WriteTicket", [("src/features/x/lists.cpp", r'''
QCoro::Task<void> Lists::sneak(QString name) {
    co_await m_repo->rename(testTicket(), 3, name);
}
''')]),
}

PASSING = [
    ("src/features/x/good_screen.cpp", r'''
QCoro::Task<void> GoodScreen::renameViaRunner(QString name) {
    const QPointer<Repo> repo = m_repo;
    co_await runWrite(this, sayOn(this), WriteSteps{
        .show = [this, name] { m_title->setText(name); },
        .send = [repo, name]() { return repo->save(8); },
        .takeBack = [this] { m_title->setText(m_name); },
        .reread = [this]() { return reread(); },
        .words = {u"Couldn’t rename the list"_s, u"the list"_s, u"renamed"_s}});
}
QCoro::Task<void> GoodScreen::bulk(QList<int> ids) {
    const QPointer<Repo> repo = m_repo;
    BulkWriteSteps steps;
    steps.count = int(ids.size());
    auto send = [repo, ids](int i) { return repo->remove(ids[i]); };
    steps.send = send;
    co_await runBulkWrite(this, sayOn(this), std::move(steps));
}
QCoro::Task<void> GoodScreen::createOnce(QString name) {
    const QPointer<Repo> repo = m_repo;
    std::function<QCoro::Task<void>()> write = [repo]() { return repo->save(9); };
    std::function<QCoro::Task<bool>()> find = [repo]() { return repo->has(9); };
    WriteSteps steps;
    steps.send = [write, find]() { return sendCreate(find, write); };
    co_await runWrite(this, sayOn(this), std::move(steps));
}
QCoro::Task<void> GoodScreen::sendCreate(std::function<QCoro::Task<bool>()> find,
                                         std::function<QCoro::Task<void>()> write) {
    (void)co_await createUnlessArrived(true, std::move(find), std::move(write));
}
QCoro::Task<void> GoodScreen::viaHelper() {
    co_await runWrite(this, sayOn(this), WriteSteps{nullptr, [this]() { return saveBoth(); }});
}
QCoro::Task<void> GoodScreen::saveBoth() {
    co_await m_repo->save(10);
    co_await m_service->saveLogged(11);
}
QCoro::Task<void> GoodScreen::load() {
    try {
        const Thing t = co_await m_repo->read(1);
        const int n = co_await m_repo->preview(Rule());
    } catch (...) {
        showSnack(this, u"Couldn’t load: co_await m_repo->save(1) in a string is nothing"_s);
    }
}
void GoodScreen::wire() {
    // spawn(m_repo->save(1), "a comment is nothing");
    connect(m_button, &QPushButton::clicked, this, [this] { spawn(renameViaRunner(u"x"_s), u"Good"_s); });
    QTimer::singleShot(0, this, &GoodScreen::load);
}
'''),
    ("src/features/x/data/merges.cpp", r'''
QCoro::Task<MergeResult> CompanyMergeRepository::merge(QString loser, QString winner, bool dryRun) {
    const QJsonObject body{{u"dryRun"_s, dryRun}};
    co_return co_await strict::fetchAndRead(m_api, "POST", u"/merge"_s, {}, body, &MergeResult::fromJson);
}
'''),
    ("src/features/x/merge_screen.cpp", r'''
QCoro::Task<void> MergeScreen::ask(QString loser, QString winner) {
    try {
        const MergeResult dryRun = co_await m_merges->merge(loser, winner, true);
    } catch (...) {
        showSnack(this, u"Couldn’t check that merge"_s);
        co_return;
    }
    const QPointer<CompanyMergeRepository> merges = m_merges;
    WriteSteps steps;
    steps.send = [merges, loser, winner]() { return mergeNow(merges, loser, winner); };
    co_await runWrite(this, sayOn(this), std::move(steps));
}
QCoro::Task<void> mergeNow(QPointer<CompanyMergeRepository> merges, QString loser, QString winner) {
    (void)co_await merges->merge(loser, winner, false);
}
'''),
    ("src/features/x/widgets/accounts_page.h", r'''
class AccountsPage : public QWidget {
public:
    using Change = std::function<QCoro::Task<void>(Repo&)>;
    struct AccountChange {
        Change send;
        std::function<void()> show;
        WriteWords words;
    };
    QCoro::Task<void> runAccountChange(AccountChange change);
};
class Users : public AccountsPage {
    QCoro::Task<void> disable(QString email);
};
'''),
    ("src/features/x/widgets/accounts_page.cpp", r'''
namespace {
QCoro::Task<void> sendChange(QPointer<Repo> repo, AccountsPage::Change change) {
    co_await change(*repo);
}
}  // namespace
QCoro::Task<void> AccountsPage::runAccountChange(AccountChange change) {
    WriteSteps steps;
    steps.show = change.show;
    steps.send = [repo = m_repo, send = change.send] { return sendChange(repo, send); };
    steps.words = change.words;
    co_await runWrite(this, sayOn(this), std::move(steps));
}
QCoro::Task<void> Users::disable(QString email) {
    AccountChange change;
    change.send = [email](Repo& repo) { return repo.save(13); };
    co_await runAccountChange(std::move(change));
}
'''),
    ("src/core/auth/auth_like.cpp", r'''
QCoro::Task<void> AuthLike::change(QString password) {
    bool unanswered = false;
    std::optional<ApiException> refused;
    try {
        co_await m_repo->save(12);
    } catch (const ApiException& e) {
        if (e.statusCode() == 0)
            unanswered = true;
        else
            refused = e;
    }
    if (unanswered) throw OutcomeUnknown(0, u"No answer from the server in time."_s);
    if (refused) throw *refused;
}
QCoro::Task<void> Settings::changePassword(QString password) {
    WriteSteps steps;
    steps.send = [auth = m_auth, password]() { return auth->change(password); };
    co_await runWrite(this, sayOn(this), std::move(steps));
}
'''),
    ("src/features/x/data/service.cpp", r'''
QCoro::Task<void> Service::saveLogged(int id) {
    try {
        co_await m_repo->save(id);
    } catch (const ApiException& e) {
        logFailure(e);
        throw;
    }
}
'''),
    ("src/features/watchlist/data/backend_oracle_watchlist_repository.cpp", r'''
QCoro::Task<bool> BackendOracleWatchlistRepository::send(WatchlistChange change) {
    try {
        co_await m_api.write(change.method, change.path, change.body);
    } catch (...) {
        m_stalled = true;
        co_return false;
    }
    co_return true;
}
'''),
]


def self_test():
    ok = True
    for kind, (who, says, files) in PROBES.items():
        got = Analysis(PROBE_REPO + files).findings()
        if not any(who in line and says in line for line in got):
            ok = False
            print("self-test: missed %s (%s, \"%s\"); found:\n  %s" % (kind, who, says, "\n  ".join(got) or "nothing"))
    a = Analysis(PROBE_REPO + PASSING)
    got = a.findings()
    if got:
        ok = False
        print("self-test: flagged what passes:\n  %s" % "\n  ".join(got))
    if len(a.runner_sends) != 7:
        ok = False
        print("self-test: expected 7 sends through the runner, counted %d" % len(a.runner_sends))
    if len(a.dry_uses) != 1:
        ok = False
        print("self-test: expected 1 dry run, counted %d" % len(a.dry_uses))
    if a.way_uses.get("watch-list outbox") != {"BackendOracleWatchlistRepository::send"}:
        ok = False
        print("self-test: the watch-list outbox was not counted as a way out: %s" % a.way_uses)
    if "Repo::remove" not in {c.name for u in a.units for c in u.ctxs if id(c) in a.marked}:
        ok = False
        print("self-test: the write defined in a class body (Repo::remove) was not found")
    print("self-test passed" if ok else "self-test FAILED")
    return 0 if ok else 1


def main(argv):
    if "--self-test" in argv:
        return self_test()
    root = argv[argv.index("--root") + 1] if "--root" in argv else ROOT
    analysis = check(root)
    if "--list" in argv:
        for u in analysis.units:
            for c in u.ctxs:
                if c.kind == "func" and id(c) in analysis.marked:
                    print("%s\t%s:%d" % (c.name, u.rel, u.line(c.open)))
        return 0
    found = analysis.findings() + analysis.table_findings(root) + analysis.stale_findings()
    if "--summary" in argv:
        for line in analysis.summary(found):
            print(line)
        return 1 if found else 0
    for line in found:
        print(line)
    if found:
        print("%d findings: writes whose failure is met outside runWrite/runBulkWrite, or writes without a row in "
              "the table (see scripts/check-write-failures.py)" % len(found))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
