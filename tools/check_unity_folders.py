#!/usr/bin/env python3
"""Checks that each runtime folder's sources can compile as one unit.

With -DKALVIR_UNITY_FOLDERS=ON the sources of a runtime folder (all but
runtime/program's, CMakeLists.txt) compile as one unit, one after the other.
What one source declares for itself alone then reaches the sources after it:
a file-local function of the same name as another file's becomes an
overload that a call may pick, a using-directive at namespace scope widens
every later file's lookup, and a macro left defined rewrites later code.
This prints each of them and exits 1 if there is one:

  - a file-local name (a static function or variable, or anything declared
    in an unnamed namespace: function, type, alias, variable) that two
    sources of one folder declare, whatever its parameters;
  - a file-local function of a name that a runtime header declares too,
    where a later source of the folder calls a function of that name;
  - a using-directive (`using namespace X;`) outside a function's body;
  - a macro that a source #defines and does not #undef.

  python3 tools/check_unity_folders.py [ROOT]     check ROOT/runtime (default: this tree)
  python3 tools/check_unity_folders.py --self-test
"""

import os
import re
import sys
import tempfile

# Compiled apart, each source on its own (CMakeLists.txt).
SEPARATE_FOLDERS = {"program"}

KEYWORDS_TAKING_PARENS = {"alignas", "decltype", "noexcept", "__attribute__", "alignof", "sizeof", "requires",
                          "static_assert"}
TYPE_KEYWORDS = {"class", "struct", "union", "enum"}
# Words that name nothing a declaration declares.
NOT_NAMES = {"auto", "bool", "char", "const", "constexpr", "constinit", "double", "extern", "final", "float",
             "inline", "int", "long", "noexcept", "override", "short", "signed", "static", "thread_local",
             "unsigned", "void", "volatile"}
# What may stand before a call by an unqualified name (a declaration has a
# type there, a qualified name or a member "::", "." or "->").
CALL_AFTER = {"(", ",", "=", "{", "}", ";", "return", "+", "-", "!", "?", ":", "[", "<", "|", "&", "throw", "else",
              "do"}
# Words that begin a declaration and never follow a function's parameters.
DECLARATION_STARTS = {"namespace", "template", "using", "typedef", "struct", "class", "union", "enum", "static",
                      "extern", "inline", "constexpr", "constinit"}


class Token:
    __slots__ = ("text", "line")

    def __init__(self, text, line):
        self.text = text
        self.line = line


def space_end(source, i):
    """The index after the comment or the escaped newline that starts at
    source[i] (a line comment ends before its newline) and the newlines it
    spans; None where neither starts."""
    if source.startswith("\\\n", i):
        return i + 2, 1
    if not source.startswith(("//", "/*"), i):
        return None
    if source.startswith("//", i):
        end = source.find("\n", i)
        return (len(source) if end < 0 else end), 0
    end = source.find("*/", i + 2)
    end = len(source) if end < 0 else end + 2
    return end, source.count("\n", i, end)


def lex(source):
    """Tokens of a C++ source without comments and preprocessor lines (strings
    as one token "\"\""), and its macros: [(name, line)] defined and the set
    of names undefined."""
    tokens, defined, undefined = [], [], set()
    i, n, line = 0, len(source), 1
    at_line_start = True
    while i < n:
        c = source[i]
        if c == "\n":
            line += 1
            i += 1
            at_line_start = True
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if (skipped := space_end(source, i)) is not None:
            i, lines = skipped
            line += lines
            continue
        if c == "#" and at_line_start:
            start_line = line
            text = []
            while i < n and source[i] != "\n":
                if (skipped := space_end(source, i)) is not None:
                    i, lines = skipped
                    line += lines
                    text.append(" ")
                    continue
                text.append(source[i])
                i += 1
            directive = re.match(r"#\s*(define|undef)\s+([A-Za-z_]\w*)", "".join(text))
            if directive:
                if directive.group(1) == "define":
                    defined.append((directive.group(2), start_line))
                else:
                    undefined.add(directive.group(2))
            continue
        at_line_start = False
        raw = re.match(r'(?:u8|u|U|L)?R"([^ ()\\\t\n]*)\(', source[i:i + 24])
        if raw:
            end = source.find(")" + raw.group(1) + '"', i + raw.end())
            end = n if end < 0 else end + len(raw.group(1)) + 2
            tokens.append(Token('""', line))
            line += source.count("\n", i, end)
            i = end
            continue
        if c.isdigit() or (c == "." and i + 1 < n and source[i + 1].isdigit()):
            j = i + 1
            while j < n and (source[j].isalnum() or source[j] in "._'" or
                             (source[j] in "+-" and source[j - 1] in "eEpP")):
                j += 1
            tokens.append(Token("0", line))
            i = j
            continue
        if c.isalpha() or c == "_":
            j = i + 1
            while j < n and (source[j].isalnum() or source[j] == "_"):
                j += 1
            word = source[i:j]
            if j < n and source[j] in "\"'" and word in ("u8", "u", "U", "L"):
                i = j
                continue  # the prefix of a literal
            tokens.append(Token(word, line))
            i = j
            continue
        if c in "\"'":
            j = i + 1
            while j < n and source[j] != c:
                j += 2 if source[j] == "\\" else 1
            tokens.append(Token('""' if c == '"' else "0", line))
            i = j + 1
            continue
        if source.startswith("::", i):
            tokens.append(Token("::", line))
            i += 2
            continue
        tokens.append(Token(c, line))
        i += 1
    return tokens, defined, undefined


CLOSING = {"(": ")", "[": "]", "{": "}"}


def skip_group(tokens, i):
    """Index after the bracket group that opens at tokens[i]."""
    opening = tokens[i].text
    closing = CLOSING[opening]
    depth = 0
    while i < len(tokens):
        t = tokens[i].text
        if t == opening:
            depth += 1
        elif t == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def skip_angles(tokens, i):
    """Index after the template argument list that opens at tokens[i] ("<")."""
    depth = 0
    while i < len(tokens):
        t = tokens[i].text
        if t in "([{":
            i = skip_group(tokens, i)
            continue
        if t == "<":
            depth += 1
        elif t == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        elif t == ";":
            return i
        i += 1
    return i


class Source:
    """What one source declares at namespace scope that matters to the unit,
    and the functions it calls by an unqualified name."""

    def __init__(self, path):
        self.path = path
        self.file_local = {}  # name -> first line
        self.using_directives = []  # (line, namespace)
        self.macros_left = []  # (name, line)
        self.calls = set()


def is_name(text):
    return re.match(r"[A-Za-z_]\w*$", text) is not None and text not in NOT_NAMES


def declared_name(head):
    """The name that a declaration's head (its tokens before its initializer,
    body or end, each bracket group as its opening bracket) declares: a
    function's is the name before its parameters, the last parenthesis not
    taken by a keyword (so that a macro or an attribute before it does not
    count), a variable's the last name; None for a qualified name (a member
    or a routine of a namespace, declared elsewhere)."""
    arrow = next((k for k, h in enumerate(head) if h.text == "->"), len(head))
    params = None
    for k in range(arrow):
        if head[k].text == "(" and not (k > 0 and head[k - 1].text in KEYWORDS_TAKING_PARENS):
            params = k
    end = params if params is not None else arrow
    for k in range(end):
        if head[k].text == "operator":
            return "operator" + "".join(t.text for t in head[k + 1:end])
    k = end - 1 if params is not None else next(
        (k for k in range(end - 1, -1, -1) if is_name(head[k].text)), -1)
    if k < 0 or not is_name(head[k].text) or (k > 0 and head[k - 1].text == "::"):
        return None
    return head[k].text


def type_name(head):
    """The name of the type that a head with class, struct, union or enum
    defines; None for an unnamed one."""
    keyword = next(k for k, h in enumerate(head) if h.text in TYPE_KEYWORDS)
    after = [h for h in head[keyword + 1:] if h.text not in ("class", "struct")]
    if after and is_name(after[0].text) and after[0].text != "final":
        return after[0].text
    return None


def parse_declaration(tokens, i, in_unnamed, source):
    """Reads one declaration at namespace scope from tokens[i]; returns the
    index after it."""
    head = []  # its tokens before an initializer or a body, a bracket group as its bracket
    while i < len(tokens):
        t = tokens[i].text
        if t == ";":
            i += 1
            break
        if t == "=":
            # An initializer: nothing in it is declared here.
            while i < len(tokens) and tokens[i].text != ";":
                i = skip_group(tokens, i) if tokens[i].text in CLOSING else i + 1
            continue
        if t == "<" and head and is_name(head[-1].text):
            i = skip_angles(tokens, i)
            continue
        if t == "[" and i + 1 < len(tokens) and tokens[i + 1].text == "[":
            i = skip_group(tokens, i)  # an attribute
            continue
        if t in ("(", "["):
            head.append(tokens[i])
            i = skip_group(tokens, i)
            continue
        if t == ":" and any(h.text == "(" for h in head):
            # A constructor's initializers: groups up to the body's brace.
            i += 1
            while i < len(tokens) and not (tokens[i].text == "{" and tokens[i - 1].text in (")", "}")):
                i = skip_group(tokens, i) if tokens[i].text in CLOSING and tokens[i].text != "{" or (
                    tokens[i].text == "{" and is_name(tokens[i - 1].text)) else i + 1
            continue
        if t == "{":
            if any(h.text in TYPE_KEYWORDS for h in head) and not any(h.text == "(" for h in head):
                record(source, type_name(head), head, in_unnamed)
                i = skip_group(tokens, i)
                while i < len(tokens) and tokens[i].text != ";":  # declarators after a type's body
                    i = skip_group(tokens, i) if tokens[i].text in CLOSING else i + 1
                return i + 1
            if any(h.text == "(" for h in head):  # a function's body
                record(source, declared_name(head), head, in_unnamed)
                return skip_group(tokens, i)
            # A variable's braced initializer.
            i = skip_group(tokens, i)
            continue
        if t in DECLARATION_STARTS and any(h.text == "(" for h in head):
            # A macro's expansion without a ";" before the next declaration.
            return i
        head.append(tokens[i])
        i += 1
    if not head or head[0].text in ("static_assert", "friend"):
        return i
    if any(h.text in TYPE_KEYWORDS for h in head) and not any(h.text == "(" for h in head):
        return i  # a type's declaration, defined elsewhere
    record(source, declared_name(head), head, in_unnamed)
    return i


def record(source, name, head, in_unnamed):
    """Notes NAME if the declaration of HEAD makes it file-local."""
    if name is None:
        return
    if in_unnamed or any(h.text == "static" for h in head):
        line = next((h.line for h in head if h.text == name), head[0].line)
        source.file_local.setdefault(name, line)


def parse_scope(tokens, i, in_unnamed, source):
    """Reads a namespace scope's declarations from tokens[i] to its closing
    brace; returns the index after it."""
    while i < len(tokens):
        t = tokens[i].text
        if t == "}":
            return i + 1
        if t == ";":
            i += 1
        elif t == "namespace":
            j = i + 1
            names = []
            while j < len(tokens) and tokens[j].text not in ("{", "=", ";"):
                if re.match(r"[A-Za-z_]\w*$", tokens[j].text) and tokens[j].text != "inline":
                    names.append(tokens[j].text)
                j += 1
            if j < len(tokens) and tokens[j].text == "{":
                i = parse_scope(tokens, j + 1, in_unnamed or not names, source)
            else:
                while j < len(tokens) and tokens[j].text != ";":
                    j += 1
                i = j + 1
        elif t == "extern" and i + 2 < len(tokens) and tokens[i + 1].text == '""' and tokens[i + 2].text == "{":
            i = parse_scope(tokens, i + 3, in_unnamed, source)
        elif t == "using" and i + 1 < len(tokens) and tokens[i + 1].text == "namespace":
            j = i + 2
            while j < len(tokens) and tokens[j].text != ";":
                j += 1
            source.using_directives.append((tokens[i].line, "".join(x.text for x in tokens[i + 2:j])))
            i = j + 1
        elif t == "using":
            j = i + 1
            while j < len(tokens) and tokens[j].text != ";":
                j += 1
            if i + 2 < len(tokens) and tokens[i + 2].text == "=":
                record(source, tokens[i + 1].text, tokens[i:j], in_unnamed)
            i = j + 1
        elif t == "template":
            i += 1
            if i < len(tokens) and tokens[i].text == "<":
                i = skip_angles(tokens, i)
        else:
            i = parse_declaration(tokens, i, in_unnamed, source)
    return i


def scan(path, every_name=False):
    """What the source at PATH declares; with EVERY_NAME, every name it
    declares at namespace scope counts as file-local (for a header)."""
    with open(path, encoding="utf-8") as f:
        tokens, defined, undefined = lex(f.read())
    source = Source(path)
    i = 0
    while i < len(tokens):
        i = parse_scope(tokens, i, every_name, source)  # a stray "}" ends a scope early; go on after it
    source.macros_left = [(name, line) for name, line in defined if name not in undefined]
    source.calls = {t.text for k, t in enumerate(tokens[1:-1], 1)
                    if is_name(t.text) and tokens[k + 1].text == "(" and tokens[k - 1].text in CALL_AFTER}
    return source


def header_names(runtime):
    """Each name that a runtime header declares at namespace scope, with the
    first header that does."""
    names = {}
    for directory, _, files in os.walk(runtime):
        for name in sorted(f for f in files if f.endswith(".h")):
            path = os.path.join(directory, name)
            for declared in scan(path, every_name=True).file_local:
                names.setdefault(declared, os.path.relpath(path, os.path.dirname(runtime)))
    return names


def check(root):
    """The findings for ROOT/runtime, one line each."""
    findings = []
    runtime = os.path.join(root, "runtime")
    folders = {}
    for directory, _, files in os.walk(runtime):
        sources = sorted(f for f in files if f.endswith(".cpp"))
        if sources:
            folders[os.path.relpath(directory, runtime)] = [os.path.join(directory, f) for f in sources]
    headers = header_names(runtime)
    for folder in sorted(folders):
        if folder.split(os.sep)[0] in SEPARATE_FOLDERS:
            continue
        declared = {}  # name -> [(source, line)]
        sources = [scan(path) for path in folders[folder]]
        for k, source in enumerate(sources):
            path = source.path
            shown = os.path.relpath(path, root)
            # A file-local function of a name that a header gives something
            # else too: a source after this one that calls the header's by
            # that name may call this one.
            for name, line in source.file_local.items():
                if name not in headers:
                    continue
                users = [os.path.basename(later.path) for later in sources[k + 1:] if name in later.calls]
                if users:
                    findings.append(f"{shown}:{line}: file-local name {name} is also declared in {headers[name]}, "
                                    f"which {', '.join(users)} after it may call by that name: name this one after "
                                    f"what it does")
            for name, line in source.file_local.items():
                declared.setdefault(name, []).append(f"{os.path.basename(path)}:{line}")
            for line, namespace in source.using_directives:
                findings.append(f"{shown}:{line}: 'using namespace {namespace};' outside a function reaches the "
                                f"folder's later sources: put it in the functions that need it, or qualify")
            for name, line in source.macros_left:
                findings.append(f"{shown}:{line}: macro {name} stays defined for the folder's later sources: "
                                f"#undef it where its use ends")
        for name in sorted(declared):
            if len(declared[name]) > 1:
                findings.append(f"runtime/{folder}: file-local name {name} is declared in "
                                f"{' and '.join(declared[name])}: name each after what it does, or share one "
                                f"from a header")
    return findings


SELF_TEST_SOURCES = {
    # Two file-local functions of one name with different parameters, one in
    # an unnamed namespace and one static; a using-directive at file scope
    # and one in a named namespace; a macro left defined; a file-local
    # function of a header's name that a later source calls (and one that
    # only an earlier source calls).
    "runtime/alpha/a.cpp": """
#include <string>
#define KEPT(x) x
#define DROPPED 1
#undef DROPPED
using namespace std;
namespace kalvir::alpha {
using namespace kalvir;
namespace {
double refresh(double x) { return x; }
struct Local { static int shared_member(); int f() { return 1; } };
constexpr int kDigits = 1'000;
const char* kText = R"(namespace { int not_a_name(); })";
}  // namespace
}  // namespace kalvir::alpha
void SOLVE() { using namespace kalvir::alpha; }
TABLE_EXPANSION(ROW)
namespace kalvir::alpha { namespace { int widen(int); } }
namespace kalvir::alpha { namespace { int words(int n) { return shade(n); } } }
""",
    "runtime/alpha/b.cpp": """
// int refresh(); namespace { void kDigits(); } in a comment
namespace kalvir::alpha {
static int refresh(int a, int b) { return a + b; }
template <typename T, int N = 2>
static T scaled(T v) { return v * N; }
int exported(int) { return 0; }
namespace {
using Row = int;
enum class Kind : int { a, b };
void Local();
CLONES("avx2", "default") double widen(double x) { return x; }
void (*callback)(int) = nullptr;
int shade(int n) { return words(n) + 1; }
}  // namespace
}  // namespace kalvir::alpha
""",
    # The functions a later source of the folder may mean by those names.
    "runtime/alpha/names.h": """
namespace kalvir { int words(int node); int shade(int node); }
""",
    # The same names in another folder, and in a folder that compiles apart.
    "runtime/beta/c.cpp": """
namespace { double refresh(double x) { return x; } constexpr int kDigits = 2; }
int Local::shared_member() { return 0; }
""",
    "runtime/program/d.cpp": """
using namespace kalvir;
#define LEFT 1
namespace { double refresh(double x) { return x; } }
""",
}

SELF_TEST_EXPECTED = [
    "runtime/alpha/a.cpp:2: macro KEPT",
    "runtime/alpha/a.cpp:5: 'using namespace std;'",
    "runtime/alpha/a.cpp:7: 'using namespace kalvir;'",
    "runtime/alpha: file-local name Local is declared in a.cpp:10 and b.cpp:10",
    "runtime/alpha: file-local name refresh is declared in a.cpp:9 and b.cpp:3",
    "runtime/alpha: file-local name widen is declared in a.cpp:17 and b.cpp:11",
    "runtime/alpha/a.cpp:18: file-local name words is also declared in runtime/alpha/names.h, which b.cpp after",
]


def self_test():
    """The check on sources with one of each fault and their look-alikes."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in SELF_TEST_SOURCES.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text.lstrip("\n"))
        findings = check(root)
    ok = len(findings) == len(SELF_TEST_EXPECTED) and all(
        any(f.startswith(e) for f in findings) for e in SELF_TEST_EXPECTED)
    if not ok:
        print("the check found:", *findings, "where it should find:", *SELF_TEST_EXPECTED, sep="\n  ")
    return ok


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 0 if self_test() else 1
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    findings = check(os.path.abspath(root))
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
