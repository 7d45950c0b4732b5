"""What the Windows test runner takes for a failure and what it runs again:
a case that skipped itself is no failure, a case that never printed its RUN
line may be run again, and a case that came to its own code stands."""
import importlib.util
import os
import sys
import tempfile

spec = importlib.util.spec_from_file_location("run_tests", sys.argv[1])
runner = importlib.util.module_from_spec(spec)
spec.loader.exec_module(runner)

JUNIT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite>
  <testcase name="A.Passes" status="run"><system-out>[ RUN      ] A.Passes</system-out></testcase>
  <testcase name="A.SkipsItself" status="notrun"><skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[ RUN      ] A.SkipsItself</system-out></testcase>
  <testcase name="A.NoProgram" status="notrun"><skipped message="Unable to find executable"/></testcase>
  <testcase name="A.Asserts" status="fail"><system-out>[ RUN      ] A.Asserts
x.cpp:3: Failure</system-out></testcase>
  <testcase name="A.NeverBegan" status="fail"><system-out>wine: could not load</system-out></testcase>
</testsuite>
"""

problems = []
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "run.xml")
    with open(path, "w") as f:
        f.write(JUNIT)
    failed = runner.failures(path)
if sorted(failed) != ["A.Asserts", "A.NeverBegan", "A.NoProgram"]:
    problems.append(f"failures: {sorted(failed)}")
gtest = ["prog.exe", "--gtest_filter=A.X"]
cases = [
    (gtest, failed.get("A.Asserts", ""), False),
    (gtest, failed.get("A.NeverBegan", ""), True),
    (gtest, "", True),
    (["script.sh"], "", False),
]
for command, output, again in cases:
    if bool(runner.start_failure(command, output)) != again:
        problems.append(f"start_failure({command}, {output!r}) should be {'a start failure' if again else 'standing'}")
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
