#!/usr/bin/env python3
"""Compiles each file of a batched (unity) build on its own, syntax only.

A batch hides a file that leans on what an earlier file of its batch included or declared; the
default build (without batches) then fails on it. This finds such files without a second build:
each file of a batch but its first is checked alone with its batch's own flags and the precompiled
header the batched build already made, so it costs a parse per file and no code generation.

    scripts/check-includes.py BUILD_DIR [--jobs N] [--recent] [FILE_FILTER_REGEX]
    scripts/check-includes.py --self-test

BUILD_DIR must hold a configured and built batched build (its precompiled headers and moc files
are used). A file takes seconds, so --recent checks only what the newest run of commits brought:
the files that the commits since the last pause of more than RECENT_GAP_MINUTES between two
commits added or changed, and the files that include a changed header directly. Exits 1 listing
each file that does not compile alone.
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

INCLUDE = re.compile(r'^#include\s+"([^"]+)"', re.M)


def alone_command(batch_command, batch_file, source):
    args = shlex.split(batch_command)
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD"):
            continue
        if arg == batch_file:
            continue
        out.append(arg)
    return out + ["-fsyntax-only", "-Wno-unused-function", source]


RECENT_GAP_MINUTES = 90


def checked_through(root, git):
    """The commit named in .ci/checked-through, when it is one of HEAD's ancestors: every file
    up to it was checked when it landed, so only what came after it needs checking."""
    try:
        with open(os.path.join(root, ".ci", "checked-through")) as f:
            sha = f.read().split()[0]
        git("-C", root, "merge-base", "--is-ancestor", sha, "HEAD")
        return sha
    except (OSError, IndexError, subprocess.CalledProcessError):
        return None


def recent_files():
    """Paths of the .cpp and .h files added or changed since .ci/checked-through, or without it
    by the newest run of commits (back to the last pause of more than RECENT_GAP_MINUTES)."""
    def git(*args):
        return subprocess.run(["git", *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True, check=True).stdout
    try:
        root = git("rev-parse", "--show-toplevel").strip()
        base = checked_through(root, git)
        if base:
            names = git("-C", root, "diff", "--diff-filter=AMR", "--name-only", base, "HEAD")
            return {os.path.join(root, p) for p in names.split()
                    if p.endswith((".cpp", ".h")) and os.path.exists(os.path.join(root, p))}
        log = git("-C", root, "log", "--date-order", "--format=%H %ct", "-n", "2000")
    except (OSError, subprocess.CalledProcessError):
        return None
    commits = []
    last = None
    for line in log.splitlines():
        sha, stamp = line.split()
        stamp = int(stamp)
        if last is not None and last - stamp > RECENT_GAP_MINUTES * 60:
            break
        commits.append(sha)
        last = stamp
    paths = set()
    for sha in commits:
        names = git("-C", root, "show", "--diff-filter=AMR", "--name-only", "--format=", "-m", sha)
        paths.update(n.strip() for n in names.splitlines() if n.strip())
    return {os.path.join(root, p) for p in paths
            if p.endswith((".cpp", ".h")) and os.path.exists(os.path.join(root, p))}


def self_test():
    """A planted file that compiles only after its batch's first file must be found; that first
    file, and a file that includes what it uses, must not."""
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        files = {
            "first.cpp": "#include <string>\nusing std::string;\nstring first() { return {}; }\n",
            "planted.cpp": "string planted() { return {}; }\n",
            "whole.cpp": "#include <string>\nstd::string whole() { return {}; }\n",
        }
        for name, text in files.items():
            with open(os.path.join(tmp, name), "w") as f:
                f.write(text)
        unity_dir = os.path.join(tmp, "Unity")
        os.makedirs(unity_dir)
        batch = os.path.join(unity_dir, "unity_0_cxx.cxx")
        with open(batch, "w") as f:
            f.write("".join(f'#include "{os.path.join(tmp, n)}"\n' for n in files))
        with open(os.path.join(tmp, "compile_commands.json"), "w") as f:
            json.dump([{"directory": tmp, "file": batch,
                        "command": f"c++ -std=c++20 -o unity.o -c {batch}"}], f)
        done = subprocess.run([sys.executable, __file__, tmp], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        found = re.findall(r"does not compile alone: (\S+)", done.stdout)
        if done.returncode != 1 or [os.path.basename(p) for p in found] != ["planted.cpp"]:
            print(done.stdout)
            print("self-test failed: expected planted.cpp alone to be found")
            return 1
    print("self-test passed")
    return 0


def touched(source, changed):
    """Whether a source file changed, or includes a changed header directly."""
    if source in changed:
        return True
    headers = [c for c in changed if c.endswith(".h")]
    if not headers:
        return False
    try:
        with open(source, errors="replace") as f:
            included = re.findall(r'^\s*#\s*include\s+"([^"]+)"', f.read(), re.M)
    except OSError:
        return False
    return any(h.endswith("/" + inc) or os.path.join(os.path.dirname(source), inc) == h
               for inc in included for h in headers)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("filter", nargs="?", default="")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--recent", action="store_true")
    if "--self-test" in sys.argv[1:]:
        return self_test()
    opts = parser.parse_args()
    changed = None
    if opts.recent:
        changed = recent_files()
        if changed is None:
            print("not a git checkout: nothing to check")
            return 0

    with open(os.path.join(opts.build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    jobs = []
    for entry in entries:
        batch = entry["file"]
        if "/Unity/unity_" not in batch:
            continue
        with open(batch) as f:
            sources = INCLUDE.findall(f.read())
        # The first file of a batch is compiled as it would be alone.
        for source in sources[1:]:
            if opts.filter and not re.search(opts.filter, source):
                continue
            if changed is not None and not touched(source, changed):
                continue
            jobs.append((source, entry["directory"], alone_command(entry["command"], batch, source)))

    def run(job):
        source, directory, command = job
        done = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True)
        return source, done.returncode, done.stdout

    failed = []
    with ThreadPoolExecutor(max_workers=opts.jobs) as pool:
        for source, code, output in pool.map(run, jobs):
            if code != 0:
                failed.append(source)
                errors = [line for line in output.splitlines() if "error" in line][:8]
                print(f"does not compile alone: {source}\n  " + "\n  ".join(errors), file=sys.stderr)
    print(f"{len(jobs)} files checked alone, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
