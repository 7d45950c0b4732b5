#!/usr/bin/env python3
"""Runs a build's tests with ctest and survives what a loaded machine does to
Wine now and then: a program that fails at its start (its loader, its process
start) before it printed anything.

First, when the build runs its programs through tools/windows/wine-run, the
Wine prefix is made and Wine's services started, once, before any program
runs; a prefix that cannot be made ends the run at once with Wine's words.

Then every test program lists its cases (ctest does that when it reads the
build's tests, one program after another, and stops at the first that fails).
A listing that failed before the program printed anything is run once more;
any other failed listing, or one that fails again, ends the run naming the
program and showing what ctest and the program said.

Then the cases run. A GoogleTest case has come to its own code once its
program has printed its "[ RUN      ]" line (GoogleTest flushes it before the
case begins); a case that failed before that is run once more, and any other
failure, and every failure of a program that is not a GoogleTest case, stands
at once. Every listing and case run again is named at the end with what it
printed the first time, and every case that failed for good with the end of
what it printed: a log cut to its last lines still says why.

    run-tests.py BUILD_DIR JOBS [ctest options...]
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

RUN_LINE = "[ RUN      ] "
# A new prefix takes Wine some 40 s on a quiet machine and up to two minutes
# beside busy cores; past ten minutes it is not coming.
PREFIX_SECONDS = 600
# What CMake's GoogleTest discovery writes when a program's listing fails:
# the program's standard output follows "Output:", and the call stack names
# the program's own include file, "NAME[1]_include.cmake".
LISTING_FAILED = re.compile(r"Error running test executable\.(?P<said>.*?)\n\s*Output:\n(?P<output>.*?)\nCall Stack",
                            re.S)
LISTING_PROGRAM = re.compile(r"([^/\\\s]+)\[\d+\]_include\.cmake")


def say(text):
    print(f"run-tests: {text}", flush=True)


def run_bounded(command, seconds):
    """Runs COMMAND with its output in a file (what it starts may hold a pipe
    open past its end). Returns (exit code or None when it ran past SECONDS, output)."""
    with tempfile.TemporaryFile(mode="w+") as out:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        try:
            code = process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            code = None
        out.seek(0)
        return code, out.read()


def emulator(build):
    """The program the build runs its programs through (CMAKE_CROSSCOMPILING_EMULATOR), or ""."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as cache:
            for line in cache:
                if line.startswith("CMAKE_CROSSCOMPILING_EMULATOR:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return ""


def make_wine_prefix(build):
    """Makes the Wine prefix and starts Wine's services when the build runs
    through wine-run. False (having said why) when it cannot be made."""
    runner = emulator(build)
    if os.path.basename(runner) != "wine-run":
        return True
    prefix = os.environ.get("WINEPREFIX") or os.path.join(os.path.expanduser("~"), ".wine")
    made = os.path.isdir(os.path.join(prefix, "drive_c"))
    say(f"{'starting Wine in' if made else 'making the Wine prefix'} {prefix} before any program runs")
    began = time.monotonic()
    code, output = run_bounded([runner, "--make-prefix"], PREFIX_SECONDS)
    if code != 0:
        why = f"was not ready after {PREFIX_SECONDS} s" if code is None else f"could not be made (exit code {code})"
        say(f"the Wine prefix {prefix} {why}; Wine said:")
        print(output.rstrip() or "(nothing)", flush=True)
        return False
    say(f"Wine is ready ({time.monotonic() - began:.0f} s)")
    return True


def listing_failure(said):
    """(program, its standard output, the whole of ctest's words) of the
    listing that failed in what ctest said, or None when no listing failed."""
    found = LISTING_FAILED.search(said)
    if not found:
        return None
    program = LISTING_PROGRAM.search(said, found.end())
    output = "\n".join(line.strip() for line in found.group("output").splitlines()).strip()
    return (program.group(1) if program else "?"), output, said


def list_tests(build, again):
    """Every test's command, name -> command, as ctest lists them; each
    listing that failed at its start and was run again goes into AGAIN
    (program -> why). None (having said why) when a listing failed for good."""
    while True:
        listed = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True)
        if listed.returncode == 0:
            try:
                return {test["name"]: test.get("command", []) for test in json.loads(listed.stdout)["tests"]}
            except (ValueError, KeyError, TypeError) as error:
                say(f"ctest's list of the tests could not be read ({error}); it said:")
                print(listed.stdout[:2000] + listed.stderr, flush=True)
                return None
        failure = listing_failure(listed.stderr)
        if failure is None:
            say(f"ctest could not list the tests (exit code {listed.returncode}); it said:")
            print((listed.stdout + listed.stderr).rstrip(), flush=True)
            return None
        program, output, said = failure
        if output or program in again:
            first = f" (its first listing: {again[program]})" if program in again else ""
            why = "failed again" if program in again else "failed after it printed its output"
            say(f"the listing of {program} {why}{first}; ctest and the program said:")
            print(said.rstrip(), flush=True)
            return None
        before = said[:said.find("CMake Error")] if "CMake Error" in said else ""
        words = [line.strip() for line in before.splitlines() if line.strip()][:3]
        result = re.search(r"Result: ([^\n]*)", said)
        again[program] = "it never began: " + (" / ".join(words) if words else "the program printed nothing") + \
            (f" (result: {result.group(1).strip()})" if result else "")
        say(f"the listing of {program} failed before the program printed anything; listing it once more")


def ctest(build, jobs, extra, junit, select=None):
    command = ["ctest", "--test-dir", build, "-j", str(jobs), "--output-on-failure", "--output-junit", junit]
    command += extra + (["-R", select] if select else [])
    return subprocess.run(command, stdin=subprocess.DEVNULL).returncode


def failures(junit):
    """The cases of a JUnit file that failed or could not be run: name -> what they printed.
    A case that skipped itself (ctest writes it "notrun" with a SKIP_ reason) is neither."""
    failed = {}
    try:
        cases = ET.parse(junit).getroot().iter("testcase")
    except (OSError, ET.ParseError):
        return failed
    for case in cases:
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


# How much of a failed case's output the summary repeats: its end, where
# GoogleTest names the failure, so that the log's last lines say why.
SHOWN_LINES = 25


def summary(listed_again, retry, standing, printed=None):
    if listed_again:
        say("listings run again:")
        for name, reason in sorted(listed_again.items()):
            print(f"  {name}: {reason}")
    print("run-tests: cases run again:" if retry else "run-tests: no case was run again", flush=True)
    for name, reason in sorted(retry.items()):
        print(f"  {name}: {reason}")
    if standing:
        say("failed: " + " ".join(sorted(standing)))
        for name in sorted(standing):
            lines = (printed or {}).get(name, "").rstrip().splitlines()
            shown = f"its last {SHOWN_LINES} lines" if len(lines) > SHOWN_LINES else "all of it"
            say(f"what {name} printed ({shown}):" if lines else f"{name} printed nothing")
            for line in lines[-SHOWN_LINES:]:
                print("  " + line)
        sys.stdout.flush()


def main():
    build, jobs, extra = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not make_wine_prefix(build):
        return 1
    listed_again = {}
    commands = list_tests(build, listed_again)
    if commands is None:
        summary(listed_again, {}, set())
        return 1
    junit = os.path.abspath(os.path.join(build, "ctest-run.xml"))
    if os.path.exists(junit):
        os.remove(junit)
    if ctest(build, jobs, extra, junit) == 0:
        summary(listed_again, {}, set())
        return 0
    failed = failures(junit)
    if not failed:
        say("ctest failed without a failed case")
        return 1
    why = {name: start_failure(commands.get(name, []), output) for name, output in failed.items()}
    standing = {name for name, reason in why.items() if not reason}
    retry = {name: reason for name, reason in why.items() if reason}
    if retry:
        say(f"{len(retry)} case(s) failed before their own code ran; running them once more")
        names = "|".join(re.sub(r"([][().*+?^$\\|{}-])", r"\\\1", name) for name in sorted(retry))
        again = os.path.abspath(os.path.join(build, "ctest-retry.xml"))
        if os.path.exists(again):
            os.remove(again)
        code = ctest(build, jobs, extra, again, f"^({names})$")
        still = failures(again)
        standing |= set(still) if still or code == 0 else set(retry)
        failed.update(still)
    summary(listed_again, retry, standing, failed)
    return 1 if standing else 0


if __name__ == "__main__":
    sys.exit(main())
