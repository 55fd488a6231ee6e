#!/usr/bin/env python3
"""The table that ends ./run-tests: each stage with its cases, passed,
skipped (and why), failed and its time.

    tools/test-summary.py STAGES

STAGES holds a line a stage, tab-separated: its name, its seconds, its exit
status, the kind of its report and the report's file. Kinds: "junit" (CTest's
or node's JUnit XML), "fuzz" (tools/run-fuzz.sh's output, a line a target),
"script" (a script's output: one case, skipped when it exits 77, for the
reason it printed), "none" (the stage counts as one case). A stage that left files in its
temporary folder has a sixth field naming them; it counts as failed.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path


def skip_reason(case):
    """Why a case was skipped: node's message, or the line the test printed."""
    skipped = case.find("skipped")
    message = skipped.get("message", "") if skipped is not None else ""
    if message and message != "SKIP_REGULAR_EXPRESSION_MATCHED":
        return message
    output = case.findtext("system-out") or ""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if re.search(r": Skipped$", line) and i + 1 < len(lines):  # GoogleTest: the reason follows
            return lines[i + 1].strip()
        if "skipped" in line.lower() and "[  SKIPPED" not in line:  # a script's own line (exit 77)
            return line.strip()
    return "no reason given"


def script_skip_reason(path):
    lines = Path(path).read_text(errors="replace").splitlines() if Path(path).is_file() else []
    return next((line.strip() for line in lines if "skip" in line.lower()), "no reason given")


def from_junit(path):
    cases = passed = 0
    skipped, failed = [], []
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        if case.find("testcase") is not None:  # node lists a group that ran as a case too
            continue
        cases += 1
        name = case.get("name", "?")
        if case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
            skipped.append((name, skip_reason(case)))
        elif case.find("failure") is not None or case.find("error") is not None or case.get("status") == "fail":
            failed.append(name)
        else:
            passed += 1
    return cases, passed, skipped, failed


def from_fuzz_log(path):
    cases = passed = 0
    failed = []
    for line in Path(path).read_text(errors="replace").splitlines():
        found = re.match(r"fuzz (\S+): (.*)", line)
        if not found:
            continue
        cases += 1
        if "nothing found" in found.group(2):
            passed += 1
        else:
            failed.append(found.group(1))
    return cases, passed, [], failed


def clock(seconds):
    seconds = int(seconds)
    return f"{seconds // 60}:{seconds % 60:02d}"


def main():
    rows, skips, problems = [], [], []
    any_failed = False
    for record in Path(sys.argv[1]).read_text().splitlines():
        name, seconds, status, kind, report, *left = record.split("\t")
        cases, passed, skipped, failed = 1, 0, [], []
        try:
            if kind == "junit" and Path(report).is_file():
                cases, passed, skipped, failed = from_junit(report)
            elif kind == "fuzz" and Path(report).is_file():
                cases, passed, skipped, failed = from_fuzz_log(report)
            elif kind == "script" and status == "77":
                skipped = [("the whole stage", script_skip_reason(report))]
            elif status == "0":
                passed = 1
        except ElementTree.ParseError as error:
            problems.append(f"{name}: its report cannot be read ({error})")
        stage_skipped = kind == "script" and status == "77"
        if status != "0" and not stage_skipped and not failed:
            failed = ["the stage itself (exit status " + status + ")"]
            cases = max(cases, passed + len(skipped) + 1)
        if left and left[0]:  # one more case, failed: a stage of no cases of its own fails as that one
            if kind == "none":
                passed = 0
            else:
                cases += 1
            failed.append("left in the temporary folder: " + left[0])
            problems.append(f"{name}: left in the temporary folder: {left[0]}")
        any_failed = any_failed or bool(failed)
        rows.append((name, cases, passed, len(skipped), len(failed), clock(float(seconds))))
        skips += [(name, case, why) for case, why in skipped]
        problems += [f"{name}: failed: {case}" for case in failed if not case.startswith("left in")]
    width = max(len("stage"), *(len(row[0]) for row in rows))
    print("== summary")
    print(f"{'stage':<{width}}  {'cases':>6}  {'passed':>6}  {'skipped':>7}  {'failed':>6}  {'time':>6}")
    for name, cases, passed, skipped, failed, time in rows:
        print(f"{name:<{width}}  {cases:>6}  {passed:>6}  {skipped:>7}  {failed:>6}  {time:>6}")
    if skips:
        print("skipped:")
        for stage, case, why in skips:
            print(f"  {stage}: {case}: {why}")
    for problem in problems:
        print(problem)
    print("all stages passed" if not any_failed else "SOME STAGES FAILED")
    return 1 if any_failed else 0


if __name__ == "__main__":
    sys.exit(main())
