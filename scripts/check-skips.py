#!/usr/bin/env python3
"""Fails on a skipped test that no one expected: a test that skips proves nothing, so a skip is allowed
only where scripts/expected-skips.txt names the test with the reason it may skip.

usage: check-skips.py <expected skips> <report>...

A report is what `ctest --output-junit` wrote (a skipped GoogleTest test is one whose output matched
"[  SKIPPED ]", a skipped script one that ended with 77) or what a GoogleTest program wrote with
--gtest_output=xml (a test of result "skipped", named "<suite>.<test>" as CTest names it). Each line of the
expected skips is "<test name pattern> | <why it may skip>", the pattern a shell-style one (fnmatch) of
CTest's test name; '#' starts a comment. Prints every skip with its reason or its message; exits 1 when
one was not expected.
"""
import fnmatch
import sys
import xml.etree.ElementTree as ElementTree


def expected_skips(path):
    allowed = []
    with open(path, encoding="utf-8") as listing:
        for number, line in enumerate(listing, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            pattern, _, reason = (part.strip() for part in line.partition("|"))
            if not pattern or not reason:
                sys.exit(f"{path}:{number}: a skip needs a test name pattern and a reason: {line}")
            allowed.append((pattern, reason))
    return allowed


def ctest_skip_message(testcase):
    """The test's own word for its skip: GoogleTest's line after "Skipped", else CTest's."""
    lines = (testcase.findtext("system-out") or "").splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped") and i + 1 < len(lines):
            return lines[i + 1].strip()
    skipped = testcase.find("skipped")
    return skipped.get("message", "") if skipped is not None else ""


def skipped_tests(report):
    """(name, message) of each test the report says skipped."""
    # GoogleTest writes a parameter's bytes as they are, not always UTF-8.
    with open(report, "rb") as data:
        root = ElementTree.fromstring(data.read().decode("utf-8", errors="replace"))
    # GoogleTest's own report: <testsuites><testsuite><testcase classname= name= result=>.
    if root.tag == "testsuites":
        for testcase in root.iter("testcase"):
            if testcase.get("result") == "skipped":
                skipped = testcase.find("skipped")
                # "<file>:<line>", the test's own words, then any trace.
                lines = (skipped.get("message", "") if skipped is not None else "").strip().splitlines()
                yield f"{testcase.get('classname', '')}.{testcase.get('name', '')}", " ".join(lines[1:2] or lines)
        return
    for testcase in root.iter("testcase"):
        if testcase.get("status") == "notrun":
            yield testcase.get("name", ""), ctest_skip_message(testcase)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    allowed = expected_skips(sys.argv[1])
    unexpected = 0
    skipped = 0
    for report in sys.argv[2:]:
        for name, message in skipped_tests(report):
            skipped += 1
            reason = next((why for pattern, why in allowed if fnmatch.fnmatchcase(name, pattern)), None)
            if reason is None:
                unexpected += 1
                print(f"skipped, not expected: {name}: {message}")
            else:
                print(f"skipped as expected: {name}: {message} ({reason})")
    print(f"skips: {skipped}, of which {unexpected} not expected (scripts/expected-skips.txt)")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
