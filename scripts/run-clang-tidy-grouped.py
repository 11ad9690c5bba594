#!/usr/bin/env python3
"""clang-tidy over the programs' own units, a folder at a time.

clang-tidy spends most of its time matching its checks against the Qt,
standard library and JSON headers a unit includes, not against the unit
itself. The units of one folder share those headers and their compile flags,
so each folder is checked as one translation unit that includes its units:
the headers are read and matched once per folder instead of once per unit.
The units' own diagnostics are reported as before (the header filter of
.clang-tidy covers src/). A folder whose units do not compile together (two
units defining the same internal name) is checked unit by unit instead, so
the result never depends on the grouping.

Usage: run-clang-tidy-grouped.py BUILD_DIR SOURCE_REGEX [JOBS]
Exits 1 when any unit has a finding or does not compile.
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
from collections import OrderedDict

# A group file includes .cpp files by design; the check that flags such
# includes runs on the units themselves below (no unit of src/ may include a .cpp).
GROUP_ONLY_CHECKS = "-bugprone-suspicious-include"


def load_commands(build_dir, pattern):
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    picked = [e for e in entries if pattern.search(os.path.realpath(e["file"]))]
    picked.sort(key=lambda e: e["file"])
    return picked


def arguments_of(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def flags_without_file(entry):
    """The compile flags of an entry, without its source file, its output and
    what only the compiler of the build reads: its precompiled header (GCC's
    image is no header clang can read) and its own warning options."""
    args = arguments_of(entry)
    flags, skip = [], False
    for index, arg in enumerate(args[1:], 1):
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg == "-include" and index + 1 < len(args) and args[index + 1].endswith("cmake_pch.hxx"):
            skip = True
            continue
        if arg == "-Winvalid-pch" or arg.startswith("-Wno-stringop-"):
            continue
        if arg in ("-c", "-MD", "-MMD") or arg == entry["file"] or os.path.realpath(arg) == os.path.realpath(entry["file"]):
            continue
        flags.append(arg)
    return args[0], flags


def groups_of(entries):
    """Units keyed by folder and flags: the units of one group compile alike."""
    groups = OrderedDict()
    for entry in entries:
        compiler, flags = flags_without_file(entry)
        key = (os.path.dirname(os.path.realpath(entry["file"])), compiler, tuple(flags))
        groups.setdefault(key, []).append(entry)
    return groups


def single_command(entry):
    """An entry's command as clang-tidy reads it (flags_without_file)."""
    compiler, flags = flags_without_file(entry)
    return {
        "directory": entry["directory"],
        "file": entry["file"],
        "arguments": [compiler] + flags + ["-c", entry["file"], "-o", "/dev/null"],
    }


def write_group(out_dir, index, key, members):
    folder, compiler, flags = key
    name = os.path.join(out_dir, "group_%02d_%s.cpp" % (index, re.sub(r"[^A-Za-z0-9]+", "_", folder)[-60:]))
    with open(name, "w", encoding="utf-8") as f:
        for entry in members:
            f.write('#include "%s"\n' % os.path.realpath(entry["file"]))
    return {
        "directory": members[0]["directory"],
        "file": name,
        "arguments": [compiler] + list(flags) + ["-c", name, "-o", name + ".o"],
    }


def tidy(build_dir, source, extra):
    result = subprocess.run(
        ["clang-tidy", "-p", build_dir, "-quiet"] + extra + [source],
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        text=True,
        errors="replace",
    )
    return result.returncode, result.stdout


def compile_failed(output):
    return "clang-diagnostic-error" in output or "error: redefinition" in output or "Error while processing" in output


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    build_dir = os.path.abspath(sys.argv[1])
    pattern = re.compile(sys.argv[2])
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    entries = load_commands(build_dir, pattern)
    if not entries:
        print("no unit matches %s in %s" % (sys.argv[2], build_dir), file=sys.stderr)
        return 1

    out_dir = os.path.join(build_dir, "tidy-groups")
    os.makedirs(out_dir, exist_ok=True)
    groups = list(groups_of(entries).items())
    database = [write_group(out_dir, i, key, members) for i, (key, members) in enumerate(groups)]
    with open(os.path.join(out_dir, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(database, f, indent=1)
    singles_dir = os.path.join(out_dir, "units")
    os.makedirs(singles_dir, exist_ok=True)
    with open(os.path.join(singles_dir, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump([single_command(e) for e in entries], f, indent=1)

    failed, alone = [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = {
            pool.submit(tidy, out_dir, command["file"], ["--checks=" + GROUP_ONLY_CHECKS]): members
            for command, (_, members) in zip(database, groups)
        }
        singles = []
        for run in concurrent.futures.as_completed(runs):
            members = runs[run]
            status, output = run.result()
            if status == 0:
                continue
            if len(members) > 1 and compile_failed(output):
                singles.extend(members)
                alone.append(os.path.relpath(os.path.dirname(members[0]["file"])))
                continue
            failed.append(output)
        # The units of a folder that did not compile together, and the include check, one by one.
        checks = {pool.submit(tidy, singles_dir, e["file"], []): e for e in singles}
        for run in concurrent.futures.as_completed(checks):
            status, output = run.result()
            if status != 0:
                failed.append(output)

    own_cpp_includes = []
    for entry in entries:
        with open(entry["file"], encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                if re.match(r'\s*#\s*include\s*[<"][^>"]+\.(c|cc|cpp|cxx)[>"]', line):
                    own_cpp_includes.append("%s:%d: includes a source file: %s" % (entry["file"], number, line.strip()))

    for output in failed:
        print(output)
    for line in own_cpp_includes:
        print(line)
    regrouped = len(singles)
    print(
        "clang-tidy: %d units in %d groups%s; %s"
        % (
            len(entries),
            len(groups),
            ", %d units checked alone (%s)" % (regrouped, ", ".join(sorted(alone))) if regrouped else "",
            "problems found" if failed or own_cpp_includes else "clean",
        )
    )
    return 1 if failed or own_cpp_includes else 0


if __name__ == "__main__":
    sys.exit(main())
