#!/usr/bin/env python3
"""Drives a program's bash completion through bash, as bash calls it.

Usage: completion_test.py PROGRAM COMPLETION-FILE PATH-TO-PROGRAM

The completion file is sourced into a bare bash (no bash-completion package),
and the function that `complete -p PROGRAM` names is called with COMP_WORDS
and COMP_CWORD set as bash sets them for a typed line; its COMPREPLY must be
the expected words. Every program must offer, for "-" and "--", exactly the
options its -help lists, and file names for a bare word; the cases of a
program in CASES come on top.
"""

import os
import re
import subprocess
import sys
import tempfile

FILES = ["a.raw", "ab.raw", "b.pgm", "-x.raw", "sub/"]

# The words bash hands over, the one being completed last, and the replies.
# bash splits "-bpp=1" into "-bpp", "=", "1", and "-bpp=" into "-bpp", "=".
CASES = {
    "gravlin": [
        ("two dashes", ["--b"], ["--bottomfirst", "--bpp", "--bt"]),
        ("a flag's prefix", ["-l"], ["-littleendian"]),
        ("-signed by its prefix", ["--si"], ["--signed"]),
        ("a file after -signed, which takes no value", ["-signed", "a"], ["a.raw", "ab.raw"]),
        ("a library option by its prefix", ["-q"], ["-quiet"]),
        ("-bpp values", ["-bpp", ""], ["1", "2"]),
        ("-bpp values after a unique prefix", ["--bp", ""], ["1", "2"]),
        ("-bpp values after '='", ["-bpp", "="], ["1", "2"]),
        ("-bpp value begun after '='", ["--bpp", "=", "2"], ["2"]),
        ("-bpp= kept whole where '=' splits no word", ["-bpp="], ["-bpp=1", "-bpp=2"]),
        ("no file where a number goes", ["-maxval", ""], []),
        ("an ambiguous prefix takes no value", ["-b", "a"], ["a.raw", "ab.raw"]),
        ("an option after a value", ["-headerskip", "512", "-m"], ["-maxval"]),
        ("files after '--'", ["--", "-"], ["-x.raw"]),
        ("files after dimensions", ["640", "480", "b"], ["b.pgm"]),
    ],
    "gravlin-probe": [
        ("two dashes", ["--b"], ["--bigendian", "--bpp"]),
        ("-bpp values", ["-bpp", ""], ["1", "2"]),
        ("files after -preview", ["-preview", "a"], ["a.raw", "ab.raw"]),
        ("files after -preview=", ["-pre="], ["-pre=a.raw", "-pre=ab.raw", "-pre=b.pgm", "-pre=-x.raw", "-pre=sub"]),
        ("no file where a number goes", ["-width", ""], []),
        ("the file after known facts", ["-top", "1", "a"], ["a.raw", "ab.raw"]),
    ],
}


def complete(completion, program, words, cwd):
    """COMPREPLY for `program words...`, the last word being completed."""
    script = r'''
source "$1" || exit 2
program=$2; shift 2
spec=$(complete -p "$program") || exit 3
[[ $spec =~ -F\ ([^ ]+) ]] || exit 4
COMP_WORDS=("$program" "$@")
COMP_CWORD=$#
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
"${BASH_REMATCH[1]}" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash", completion,
                           program] + words, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        return None, "bash exited %d: %s" % (done.returncode, done.stderr.strip())
    return sorted(w for w in done.stdout.split("\n") if w), done.stderr.strip()


def listed_options(binary):
    """The option names that the program's -help lists under "Options"."""
    usage = subprocess.run([binary, "-help"], capture_output=True, text=True, check=True).stdout
    section = usage.split("\nOptions", 1)[1].split("\n\n", 1)[0].split("\n")[1:]
    return sorted(set(re.findall(r"(?<![\w-])-([a-z][a-z0-9]*)", "\n".join(section))))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    program, completion, binary = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    options = listed_options(binary)
    cases = [
        ("every option, one dash", ["-"], ["-" + o for o in options]),
        ("every option, two dashes", ["--"], ["--" + o for o in options]),
        ("file names", [""], sorted(f.rstrip("/") for f in FILES)),
    ] + CASES.get(program, [])

    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for name in FILES:
            path = os.path.join(scratch, name)
            if name.endswith("/"):
                os.mkdir(path)
            else:
                open(path, "w").close()
        for name, words, expected in cases:
            got, errors = complete(completion, program, words, scratch)
            if got != sorted(expected) or errors:
                failures.append("%s (%s): %s, expected %s%s" % (
                    name, " ".join(words) or "''", got, sorted(expected),
                    "; stderr: " + errors if errors else ""))
    for failure in failures:
        print("FAILED: " + failure)
    print("%d passed, %d failed" % (len(cases) - len(failures), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
