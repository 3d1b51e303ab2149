#!/usr/bin/env python3
"""Sums up the ctest runs of scripts/test.sh from their JUnit reports: lists
every skipped test with the reason it gave (GTEST_SKIP's message), then one
plain summary line, so a run that skipped tests never reads as complete.

    summarise_tests.py [--fuzz-targets N] LABEL=REPORT.xml ...
"""

import collections
import sys
import xml.etree.ElementTree as ElementTree


def skip_reason(output):
    """The message GTEST_SKIP printed: the line after "<file>:<line>: Skipped"."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            for following in lines[i + 1:]:
                if following.startswith("[  SKIPPED ]"):
                    break
                if following.strip():
                    return following.strip()
            break
    return "no reason given"


def main(args):
    fuzz_targets = None
    reports = []
    while args:
        arg = args.pop(0)
        if arg == "--fuzz-targets":
            fuzz_targets = int(args.pop(0))
        else:
            label, _, path = arg.partition("=")
            reports.append((label, path))

    passed = 0
    skipped = []  # (label, test name, reason)
    for label, path in reports:
        for case in ElementTree.parse(path).iter("testcase"):
            if case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
                skipped.append((label, case.get("name"), skip_reason(case.findtext("system-out") or "")))
            elif case.find("failure") is None and case.find("error") is None:
                passed += 1

    if skipped:
        print("== skipped tests")
        for label, name, reason in skipped:
            print("   %s: %s (%s)" % (label, name, reason))
        if any("root" in reason for _, _, reason in skipped):
            print("   run as root (sudo ./scripts/test.sh) to run the tests that need root")
    summary = "%d tests passed" % passed
    if skipped:
        reasons = collections.Counter(reason for _, _, reason in skipped)
        summary += ", %d skipped (%s)" % (
            len(skipped), "; ".join("%s: %d" % (r, n) for r, n in reasons.most_common()))
    else:
        summary += ", none skipped"
    if fuzz_targets is not None:
        summary += ", fuzz targets without findings: %d" % fuzz_targets
    print("== " + summary)


if __name__ == "__main__":
    main(sys.argv[1:])
