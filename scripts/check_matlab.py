#!/usr/bin/env python3
"""The .m files that must run in MATLAB as written use no Octave-only function or syntax.

    scripts/check_matlab.py [ROOT]

Checks build_kernels.m, the kernels' help files (cmake/Kernels.cmake), examples/ and
fits/ (with fits/private/) under ROOT (default: this tree), but not the cluster code,
which is Octave's. Comments (so `%!` test blocks too) and the text of strings are not
code and are not read. Prints FILE:LINE: what, and what MATLAB has instead, for each
use, and fails (status 1) if there is any.

Not listed: what the code reaches only after exist('OCTAVE_VERSION', 'builtin') says
it runs in Octave (OCTAVE_VERSION, mkoctfile, pkg), and functions that MATLAB has too
(numfields, isrow, iscolumn, validatestring, ...).
"""
import glob
import os
import re
import sys

CLUSTER_CODE = ("fits/__clusterWorker__.m", "fits/private/cluster*.m", "fits/private/*OnCluster.m")

# Functions that MATLAB lacks, with what it has instead. A name the file assigns or
# takes as an argument is a variable there, not the function.
FUNCTIONS = {
    "rows": "size(x, 1)",
    "columns": "size(x, 2)",
    "is_function_handle": "isa(x, 'function_handle')",
    "isbool": "islogical",
    "isdigit": "isstrprop(s, 'digit')",
    "isalpha": "isletter or isstrprop(s, 'alpha')",
    "toupper": "upper",
    "tolower": "lower",
    "merge": "an if, or logical indexing",
    "ifelse": "an if, or logical indexing",
    "print_usage": "error with an identifier and the usage",
    "isargout": "nargout",
    "nthargout": "[~, x] = f(...)",
    "printf": "fprintf",
    "puts": "fprintf",
    "fputs": "fprintf",
    "fdisp": "fprintf or disp",
    "fflush": "nothing (MATLAB's output is not buffered)",
    "stdout": "the file id 1",
    "stderr": "the file id 2",
    "postpad": "indexing or padarray",
    "prepad": "indexing or padarray",
    "resize": "indexing",
    "vec": "x(:)",
    "lookup": "discretize or histc",
    "index": "strfind",
    "rindex": "strfind",
    "substr": "indexing",
    "ostrsplit": "strsplit",
    "cstrcat": "[a b] or strcat",
    "sizeof": "whos",
    "unlink": "delete",
    "nproc": "feature('numcores')",
    "getpid": "feature('getpid')",
    "usleep": "pause",
    "sleep": "pause",
    "time": "now or clock",
    "argv": "nothing: MATLAB has no command-line arguments for a script",
    "file_in_loadpath": "which or exist",
    "file_in_path": "which or exist",
    "canonicalize_file_name": "java.io.File or what(folder)",
    "make_absolute_filename": "fullfile(pwd, name)",
    "is_absolute_filename": "a test of the leading / or drive letter",
    "tilde_expand": "getenv('HOME')",
    "do_string_escapes": "sprintf or compose",
    "undo_string_escapes": "regexprep",
}

# Octave-only keywords and operators, on code with comments and strings taken out.
SYNTAX = [
    (re.compile(r"\b(endfunction|endif|endfor|endwhile|endswitch|end_try_catch|endparfor)\b"), "end"),
    (re.compile(r"\b(unwind_protect|unwind_protect_cleanup|end_unwind_protect)\b"), "try/catch or onCleanup"),
    (re.compile(r"(^|[;,])\s*(do|until)\b"), "while"),
    (re.compile(r"!="), "~="),
    (re.compile(r"!(?!=)"), "~"),
    (re.compile(r"\+\+|--"), "x = x + 1"),
    (re.compile(r"(\+|-|\*|/|\^|\|)=(?!=)"), "x = x + y"),
    (re.compile(r"\*\*"), "^"),
    (re.compile(r"#"), "% for a comment"),
    (re.compile(r"\\\s*$"), "... to continue a line"),
    (re.compile(r"[)\]][({]"), "a variable: MATLAB does not index a call's result"),
]


def checked_files(root):
    with open(os.path.join(root, "cmake", "Kernels.cmake"), encoding="utf-8") as f:
        helps = re.search(r"set\(KERNELS_HELP_FILES([^)]*)\)", f.read()).group(1).split()
    found = helps + ["build_kernels.m"]
    for pattern in ("examples/*.m", "fits/*.m", "fits/private/*.m"):
        found += sorted(os.path.relpath(p, root) for p in glob.glob(os.path.join(root, pattern)))
    exempt = {os.path.relpath(p, root) for c in CLUSTER_CODE for p in glob.glob(os.path.join(root, c))}
    return [f for f in found if f not in exempt]


def code_of(line):
    """The line's code, each string emptied to '' and the comment dropped, and whether it
    holds a double-quoted string. A quote right after a name, a closing bracket, a dot or a
    quote transposes; anywhere else it opens a string."""
    out, double_quoted, i = [], False, 0
    while i < len(line):
        c = line[i]
        if c == "%" or line.startswith("...", i):
            break
        if c == '"':
            double_quoted = True
            i += 1
            while i < len(line) and not (line[i] == '"' and not line.startswith('""', i)):
                i += 2 if line[i] in '\\"' else 1
            out.append("''")
        elif c == "'" and not (out and re.match(r"[\w)\]}.']", out[-1][-1])):
            i += 1
            while i < len(line) and not (line[i] == "'" and not line.startswith("''", i)):
                i += 2 if line.startswith("''", i) else 1
            out.append("''")
        else:
            out.append(c)
        i += 1
    return "".join(out), double_quoted


def variables(code_lines):
    """Names a file assigns or takes as arguments or outputs."""
    text = "\n".join(code_lines)
    names = set(re.findall(r"(?:^|[;,\s\[])(\w+)\s*=(?!=)", text, re.M))
    for signature in re.findall(r"^\s*function\b(.*)$", text, re.M):
        outputs, _, call = signature.rpartition("=")
        names |= set(re.findall(r"\w+", outputs + call.partition("(")[2]))
    for outputs in re.findall(r"\[([^\]=]*)\]\s*=(?!=)", text):
        names |= set(re.findall(r"\w+", outputs))
    return names


def anonymous_parameters_closed(code):
    """The code with each @(...) parameter list blanked, so that @(x)(x + 1) is no index."""
    return re.sub(r"@\([^()]*\)", lambda m: "@" + " " * (len(m.group(0)) - 1), code)


def check(root, name):
    with open(os.path.join(root, name), encoding="utf-8") as f:
        lines = f.read().split("\n")
    code, double_quoted, block = [], [], 0
    for line in lines:
        # %{ ... %} alone on their lines: a block comment, nested or not.
        block += re.match(r"^\s*%\{\s*$", line) is not None
        text, quoted = ("", False) if block else code_of(line)
        block -= block > 0 and re.match(r"^\s*%\}\s*$", line) is not None
        code.append(text)
        double_quoted.append(quoted)
    assigned = variables(code)
    problems = []
    for number, (text, quoted) in enumerate(zip(code, double_quoted), 1):
        if quoted:
            problems.append(f"{name}:{number}: a double-quoted string (MATLAB: single quotes)")
        for match in re.finditer(r"(?<![.\w])([A-Za-z_]\w*)\b(?!\s*=(?!=))", text):
            word = match.group(1)
            if word in FUNCTIONS and word not in assigned:
                problems.append(f"{name}:{number}: {word} (MATLAB: {FUNCTIONS[word]})")
        bare = anonymous_parameters_closed(text)
        for pattern, instead in SYNTAX:
            for match in pattern.finditer(bare):
                problems.append(f"{name}:{number}: '{match.group(0).strip(';, ')}' (MATLAB: {instead})")
    return problems


def main():
    if len(sys.argv) > 2 or sys.argv[1:2] in (["-h"], ["--help"]):
        sys.exit(__doc__)
    root = sys.argv[1] if len(sys.argv) == 2 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = [p for name in checked_files(root) for p in check(root, name)]
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
