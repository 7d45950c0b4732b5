"""The Windows test runner's whole decision, run against real ctest and real
GoogleTest discovery with stand-ins for the programs and for Wine: a small
project of three test programs that speak GoogleTest's list and run
protocol, run through a stand-in of tools/windows/wine-run that fails the
starts its plan names, the way Wine fails a program at its start on a
loaded machine (nothing printed), or after the program printed.

    run_tests_runner_test.py RUN_TESTS_PY
"""
import os
import shutil
import subprocess
import sys
import tempfile

runner = os.path.abspath(sys.argv[1])

PROGRAM = r"""
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
/* Lists Passes (and Asserts when FAKE_ASSERTS is set); a case prints its RUN line first. */
int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--gtest_list_tests")) {
      printf("%s.\n  Passes\n%s", SUITE, getenv("FAKE_ASSERTS") ? "  Asserts\n" : "");
      return 0;
    }
    if (!strncmp(argv[i], "--gtest_filter=", 15)) {
      const char *name = strchr(argv[i], '.') + 1;
      printf("[ RUN      ] %s.%s\n", SUITE, name);
      if (!strcmp(name, "Asserts")) { printf("program.c:9: Failure\n[  FAILED  ] %s.%s\n", SUITE, name); return 1; }
      printf("[       OK ] %s.%s\n", SUITE, name);
      return 0;
    }
  }
  return 2;
}
"""

# The stand-in of wine-run. STANDIN_PLAN: "KEY=N[:printed]" items, KEY being
# "PROGRAM:list" or "SUITE.CASE": the first N starts of it fail (after
# printing part of a listing when ":printed"). Every call is logged.
WINE_RUN = r"""#!/usr/bin/env python3
import os, sys
state = os.environ["STANDIN_STATE"]
with open(os.path.join(state, "log"), "a") as log:
    log.write(" ".join(os.path.basename(a) for a in sys.argv[1:]) + "\n")
if sys.argv[1:] == ["--make-prefix"]:
    if os.environ.get("STANDIN_PREFIX") == "fail":
        print("wine: could not create the configuration directory: No space left on device", file=sys.stderr)
        sys.exit(1)
    sys.exit(0)
program, args = sys.argv[1], sys.argv[2:]
name = os.path.basename(program)
key = name + ":list" if "--gtest_list_tests" in args else next(
    (a.split("=", 1)[1] for a in args if a.startswith("--gtest_filter=")), name)
plan = dict(item.split("=", 1) for item in os.environ.get("STANDIN_PLAN", "").split(",") if item)
if key in plan:
    count, _, how = plan[key].partition(":")
    tally = os.path.join(state, "tally-" + key)
    done = int(open(tally).read()) if os.path.exists(tally) else 0
    open(tally, "w").write(str(done + 1))
    if done < int(count):
        if how == "printed":
            print(name + ".", flush=True)
        else:
            print("wine: could not load kernel32.dll, status c0000135", file=sys.stderr, flush=True)
        sys.exit(1)
os.execv(program, [program] + args)
"""

PROJECT = """cmake_minimum_required(VERSION 3.20)
project(standin C)
enable_testing()
include(GoogleTest)
foreach(name alpha beta gamma)
  add_executable(${name} program.c)
  target_compile_definitions(${name} PRIVATE SUITE="${name}")
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endforeach()
"""

# name, environment, exit code, lines the runner must print, and for each
# logged call how many times it must have been made.
CASES = [
    ("nothing fails", {}, 0,
     ["no case was run again"], {"--make-prefix": 1, "alpha --gtest_list_tests": 1, "alpha.Passes": 1}),
    ("the prefix cannot be made", {"STANDIN_PREFIX": "fail"}, 1,
     ["could not be made", "No space left on device"], {"--make-prefix": 1, "alpha --gtest_list_tests": 0}),
    ("a listing fails at its start once", {"STANDIN_PLAN": "beta:list=1"}, 0,
     ["listings run again:", "beta: it never began: wine: could not load kernel32.dll"],
     {"beta --gtest_list_tests": 2, "gamma --gtest_list_tests": 1, "gamma.Passes": 1}),
    ("a listing fails at its start twice", {"STANDIN_PLAN": "beta:list=2"}, 1,
     ["the listing of beta failed again", "Error running test executable"],
     {"beta --gtest_list_tests": 2, "gamma --gtest_list_tests": 0, "alpha.Passes": 0}),
    ("a listing fails after the program printed", {"STANDIN_PLAN": "beta:list=1:printed"}, 1,
     ["the listing of beta failed after it printed its output", "beta."],
     {"beta --gtest_list_tests": 1, "alpha.Passes": 0}),
    ("two listings fail at their start once each", {"STANDIN_PLAN": "alpha:list=1,gamma:list=1"}, 0,
     ["alpha: it never began", "gamma: it never began"],
     {"alpha --gtest_list_tests": 2, "gamma --gtest_list_tests": 2, "gamma.Passes": 1}),
    ("a case fails by its assertion", {"FAKE_ASSERTS": "1"}, 1,
     ["failed: alpha.Asserts beta.Asserts gamma.Asserts", "no case was run again"],
     {"alpha.Asserts": 1, "alpha.Passes": 1}),
    ("a case fails at its start once", {"STANDIN_PLAN": "gamma.Passes=1"}, 0,
     ["cases run again:", "gamma.Passes: the case never began"], {"gamma.Passes": 2, "alpha.Passes": 1}),
    ("a case fails at its start twice", {"STANDIN_PLAN": "gamma.Passes=2"}, 1,
     ["failed: gamma.Passes"], {"gamma.Passes": 2}),
    ("a case fails at its start once and another by its assertion",
     {"STANDIN_PLAN": "beta.Passes=1", "FAKE_ASSERTS": "1"}, 1,
     ["beta.Passes: the case never began", "failed: alpha.Asserts beta.Asserts gamma.Asserts"],
     {"beta.Passes": 2, "beta.Asserts": 1}),
]

# What the summary at the end must show of the cases that failed for good.
SHOWN_AT_THE_END = {
    "a case fails by its assertion": ["what alpha.Asserts printed (all of it):", "  program.c:9: Failure",
                                      "  [  FAILED  ] gamma.Asserts"],
    "a case fails at its start twice": ["what gamma.Passes printed (all of it):",
                                        "  wine: could not load kernel32.dll"],
}


def made_call(line, call):
    """Whether the logged LINE is CALL: the prefix, a listing "PROGRAM --gtest_list_tests", or a case."""
    if call == "--make-prefix" or call.endswith("--gtest_list_tests"):
        return line == call or line.startswith(call + " ")
    return "--gtest_filter=" + call in line.split()


problems = []
work = tempfile.mkdtemp(prefix="vf-run-tests-")
try:
    source, build, state = (os.path.join(work, d) for d in ("source", "build", "state"))
    os.makedirs(source)
    with open(os.path.join(source, "program.c"), "w") as f:
        f.write(PROGRAM)
    with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
        f.write(PROJECT)
    wine_run = os.path.join(work, "wine-run")
    with open(wine_run, "w") as f:
        f.write(WINE_RUN)
    os.chmod(wine_run, 0o755)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    subprocess.run(["cmake", "-S", source, "-B", build, f"-DCMAKE_CROSSCOMPILING_EMULATOR={wine_run}"],
                   check=True, **quiet)
    subprocess.run(["cmake", "--build", build], check=True, **quiet)
    for name, environment, code, lines, calls in CASES:
        for listed in os.listdir(build):
            if listed.endswith("_tests.cmake"):
                os.remove(os.path.join(build, listed))
        shutil.rmtree(state, ignore_errors=True)
        os.makedirs(state)
        env = {k: v for k, v in os.environ.items() if k not in ("STANDIN_PLAN", "STANDIN_PREFIX", "FAKE_ASSERTS")}
        env.update(environment, STANDIN_STATE=state)
        run = subprocess.run([sys.executable, runner, build, "2"], env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=600)
        said = run.stdout + run.stderr
        with open(os.path.join(state, "log")) as f:
            log = [line.strip() for line in f]
        wrong = []
        if run.returncode != code:
            wrong.append(f"exit code {run.returncode}, not {code}")
        if "Traceback" in said:
            wrong.append("a traceback")
        wrong += [f"no line with {line!r}" for line in lines if line not in said]
        # What failed for good is shown again after the summary names it, the log's end.
        end = said[said.rfind("run-tests: failed:"):] if "run-tests: failed:" in said else ""
        wrong += [f"no {line!r} after the summary" for line in SHOWN_AT_THE_END.get(name, []) if line not in end]
        for call, count in calls.items():
            made = sum(1 for line in log if made_call(line, call))
            if made != count:
                wrong.append(f"{call!r} made {made} times, not {count}")
        if log[0] != "--make-prefix":
            wrong.append(f"the first call was {log[0]!r}, not the prefix")
        if wrong:
            problems.append(f"{name}: " + "; ".join(wrong) + "\n  log: " + " | ".join(log) +
                            "\n  runner said:\n    " + said.rstrip().replace("\n", "\n    "))
finally:
    shutil.rmtree(work, ignore_errors=True)
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
