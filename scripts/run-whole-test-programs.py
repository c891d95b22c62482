#!/usr/bin/env python3
"""Runs every GoogleTest program of a build once as a whole: all its tests in one process, one after the
other, as a person running the program by hand does. CTest runs each test in a process of its own, which
hides a test that leaves the process changed for the next (a global counter, a thread, an X server); such
a test fails here.

usage: run-whole-test-programs.py <build folder> [--jobs N] [--limit SECONDS] [--repeat N] [-R REGEX]
                                  [--xml-folder FOLDER] [--program PROGRAM]

The programs are the ones CTest lists (their tests carry --gtest_filter); each runs in the build folder
with the environment CTest gives it (QH_BINARY_DIR) and the caller's (the sanitizers' options), bounded by
--limit seconds (the process group is killed after it). --repeat N runs every test N times in the one
process (--gtest_repeat), to find a test that fails by chance beside load. --xml-folder keeps each
program's GoogleTest report there (<program>.xml), for scripts/check-skips.py. --program runs that one
program alone: CTest's test whole.<program> (cmake/QhProject.cmake), which scripts/test.sh runs beside
CTest's other tests. Prints one line per program as it ends, then, for each failed one, the failures of
its failed tests and the end of its output; exits 1 when any program failed or ran out of time.
"""
import argparse
import concurrent.futures
import json
import os
import re
import signal
import subprocess
import sys
import time


def test_programs(build, pattern):
    """The test programs of the build as CTest lists them, with the environment CTest sets for them."""
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True, capture_output=True, text=True)
    programs, tests_of = {}, {}
    for test in json.loads(listing.stdout).get("tests", []):
        command = test.get("command") or []
        if not any(arg.startswith("--gtest_filter=") for arg in command[1:]):
            continue
        program = command[0]
        if pattern and not re.search(pattern, os.path.basename(program)):
            continue
        environment = {}
        for prop in test.get("properties", []):
            if prop.get("name") == "ENVIRONMENT":
                for assignment in prop.get("value", []):
                    name, _, value = assignment.partition("=")
                    environment[name] = value
        programs.setdefault(program, environment)
        tests_of.setdefault(program, []).append(test.get("name", ""))
    return programs, tests_of


def longest_first(programs, tests_of, build):
    """The programs, the longest first, by what they took in CTest's runs (CTest's cost data: the program's
    whole run, else the sum of its tests; by the number of tests without it): the last program to start
    is then a short one."""
    costs = {}
    try:
        with open(os.path.join(build, "Testing", "Temporary", "CTestCostData.txt")) as data:
            for line in data:
                fields = line.split()
                if len(fields) == 3:
                    try:
                        costs[fields[0]] = float(fields[2])
                    except ValueError:
                        pass
    except OSError:
        pass

    def cost(program):
        names = tests_of.get(program, [])
        whole = costs.get(f"whole.{os.path.basename(program)}")
        if whole is not None:
            return whole
        return sum(costs.get(name, 1.0) for name in names) if costs else float(len(names))

    return sorted(programs, key=lambda program: (-cost(program), program))


def run_program(program, environment, build, limit, repeat, xml_folder):
    """Runs one program whole; (program, 'passed' | 'failed' | 'timed out', seconds, output)."""
    started = time.monotonic()
    env = dict(os.environ, **environment)
    command = [program] + ([f"--gtest_repeat={repeat}"] if repeat > 1 else [])
    if xml_folder:
        command.append(f"--gtest_output=xml:{os.path.join(xml_folder, os.path.basename(program))}.xml")
    process = subprocess.Popen(command, cwd=build, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        output, _ = process.communicate(timeout=limit)
        verdict = "passed" if process.returncode == 0 else f"failed (exit {process.returncode})"
    except subprocess.TimeoutExpired:
        # The whole group: helpers a test started hold the output open.
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
        verdict = f"timed out after {limit} s"
    return program, verdict, time.monotonic() - started, output.decode(errors="replace")


def failed_test_lines(block, per_failure=25):
    """A failed test's output: its start, the first lines of each of its failures (a long dump after one,
    such as a window tree, is cut so that it cannot push the failures themselves out), and its end."""
    is_failure = [bool(re.search(r"(^|: )Failure$", line)) for line in block]
    if not any(is_failure):
        return block[-60:]
    kept, budget, cut = [block[0]], 0, False
    for line, failure in zip(block[1:-1], is_failure[1:-1]):
        if failure:
            budget, cut = per_failure, False
        if budget > 0:
            kept.append(line)
            budget -= 1
        elif not cut:
            kept.append("...")
            cut = True
    return kept + block[-1:]


def failure_report(output):
    """The output of the failed tests, the start of a sanitizer's report (leaks are told at the program's
    exit, after every test passed), then the program's last lines (a crash)."""
    lines = output.splitlines()
    report, block = [], []
    for line in lines:
        if line.startswith("[ RUN      ]"):
            block = []
        block.append(line)
        if line.startswith("[  FAILED  ]") and " ms)" in line:
            report += failed_test_lines(block)
    sanitizer = next((i for i, line in enumerate(lines) if re.search(r"ERROR: \w+Sanitizer", line)), None)
    if sanitizer is not None and sanitizer < len(lines) - 30:
        report += ["...", *lines[sanitizer:sanitizer + 60]]
    return "\n".join(report + ["...", *lines[-30:]])


def run_one(args, build):
    """CTest's whole.<program> test: the one program, with the environment CTest gave this script; its
    whole output is kept beside its report (<xml folder>/<program>.log), its failures printed."""
    program, verdict, seconds, output = run_program(os.path.abspath(args.program), {}, build, args.limit,
                                                    args.repeat, args.xml_folder)
    name = os.path.basename(program)
    if args.xml_folder:
        with open(os.path.join(args.xml_folder, f"{name}.log"), "w") as log:
            log.write(output)
    if verdict != "passed":
        print(failure_report(output))
    print(f"whole program {name}: {verdict} ({seconds:.0f} s)", flush=True)
    return 0 if verdict == "passed" else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--limit", type=int, default=1800)
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("-R", dest="pattern", default="")
    parser.add_argument("--xml-folder", default="")
    parser.add_argument("--program", default="")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if args.xml_folder:
        os.makedirs(args.xml_folder, exist_ok=True)
    if args.program:
        return run_one(args, build)
    programs, tests_of = test_programs(build, args.pattern)
    if not programs:
        print("whole test programs: CTest lists no test program", file=sys.stderr)
        return 1
    failed = []  # (program, verdict, report)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        runs = [pool.submit(run_program, program, programs[program], build, args.limit, args.repeat,
                            args.xml_folder)
                for program in longest_first(programs, tests_of, build)]
        for run in concurrent.futures.as_completed(runs):
            program, verdict, seconds, output = run.result()
            print(f"whole program {os.path.basename(program)}: {verdict} ({seconds:.0f} s)", flush=True)
            if verdict != "passed":
                failed.append((os.path.basename(program), verdict, failure_report(output)))
    # The failures come last, beside the verdict: a reader of only the end of a long log sees them.
    for name, verdict, report in failed:
        print(f"== whole program {name}: {verdict}\n{report}", flush=True)
    print(f"whole test programs: {len(programs) - len(failed)} of {len(programs)} passed"
          + (": " + ", ".join(sorted(name for name, _, _ in failed)) + " failed" if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
