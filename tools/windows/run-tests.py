#!/usr/bin/env python3
"""Runs a build's tests with ctest and runs again only the cases that failed
before their own code ran: under a loaded machine Wine now and then fails a
program at its start (its loader, its process start). A GoogleTest case has
come to its own code once the test program has printed its "[ RUN      ]"
line (GoogleTest flushes it before the case begins); any other failure, and
every failure of a program that is not a GoogleTest case, stands at once.
Every case run again is named at the end with what it printed instead.

    run-tests.py BUILD_DIR JOBS [ctest options...]
"""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

RUN_LINE = "[ RUN      ] "


def ctest(build, jobs, extra, junit, select=None):
    command = ["ctest", "--test-dir", build, "-j", str(jobs), "--output-on-failure", "--output-junit", junit]
    command += extra + (["-R", select] if select else [])
    return subprocess.run(command).returncode


def failures(junit):
    """The cases of a JUnit file that failed or could not be run: name -> what they printed.
    A case that skipped itself (ctest writes it "notrun" with a SKIP_ reason) is neither."""
    failed = {}
    for case in ET.parse(junit).getroot().iter("testcase"):
        skipped = case.find("skipped")
        if skipped is not None and (skipped.get("message") or "").startswith("SKIP_"):
            continue
        if case.get("status") in ("fail", "notrun"):
            failed[case.get("name")] = case.findtext("system-out") or ""
    return failed


def start_failure(command, output):
    """Why the case failed before its own code ran ("" when it came to it)."""
    if not any(arg.startswith("--gtest_filter=") for arg in command) or RUN_LINE in output:
        return ""
    said = [line for line in output.splitlines() if line.strip()][:3]
    return "the case never began: " + (" / ".join(said) if said else "the program printed nothing")


def main():
    build, jobs, extra = sys.argv[1], sys.argv[2], sys.argv[3:]
    listed = json.loads(subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                                       capture_output=True, text=True).stdout)
    commands = {test["name"]: test.get("command", []) for test in listed["tests"]}
    junit = os.path.abspath(os.path.join(build, "ctest-run.xml"))
    if ctest(build, jobs, extra, junit) == 0:
        return 0
    failed = failures(junit)
    if not failed:
        print("run-tests: ctest failed without a failed case", flush=True)
        return 1
    why = {name: start_failure(commands.get(name, []), output) for name, output in failed.items()}
    standing = {name for name, reason in why.items() if not reason}
    retry = {name: reason for name, reason in why.items() if reason}
    if retry:
        print(f"run-tests: {len(retry)} case(s) failed before their own code ran; running them once more", flush=True)
        names = "|".join(re.sub(r"([][().*+?^$\\|{}-])", r"\\\1", name) for name in sorted(retry))
        again = os.path.abspath(os.path.join(build, "ctest-retry.xml"))
        code = ctest(build, jobs, extra, again, f"^({names})$")
        still = failures(again)
        standing |= set(still) if still or code == 0 else set(retry)
    print("run-tests: cases run again:" if retry else "run-tests: no case was run again")
    for name, reason in sorted(retry.items()):
        print(f"  {name}: {reason}")
    if standing:
        print("run-tests: failed: " + " ".join(sorted(standing)))
    return 1 if standing else 0


if __name__ == "__main__":
    sys.exit(main())
