"""A program run through the Wine runner as the first of a new Wine server,
and a program that opens a window (which needs Wine's desktop), leave no
process behind holding their output, and the prefix is made by the
runner's --make-prefix where its folder does not exist yet: Wine's services, which the
first program of a server starts, would otherwise keep that output open for
as long as the server lives, Wine's desktop for as long as programs use it,
and whoever reads it to its end (ctest, a test listing its cases) would wait
for them.

    wine_run_output_test.py WINE_RUN
Exits 77 (a skip) where Wine is not installed."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

wine_run = sys.argv[1]
server = next((s for s in ("/usr/lib/wine/wineserver64", shutil.which("wineserver") or "") if s and os.access(s, os.X_OK)), "")
if not server or not (os.access("/usr/lib/wine/wine64", os.X_OK) or shutil.which("wine64")):
    print("no Wine here")
    sys.exit(77)


def holders(inode):
    """The processes other than this one with a descriptor on the pipe."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) == os.getpid():
            continue
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                if os.readlink(f"/proc/{pid}/fd/{fd}") == f"pipe:[{inode}]":
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
                    found.append(f"{pid} {command}")
                    break
        except OSError:
            continue
    return found


work = tempfile.mkdtemp(prefix="vf-wine-run-")
# A prefix whose folder does not exist yet, as ~/.wine where Wine never ran.
prefix = os.path.join(work, "prefix")
env = dict(os.environ, WINEPREFIX=prefix)
problems = []
try:
    # The prefix is made, then its server stopped: the run below starts a new one.
    made = subprocess.run([wine_run, "--make-prefix"], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True)
    # Whole: with its 32-bit half, which a prefix made under a kept server lacks.
    if made.returncode != 0 or not os.path.isdir(os.path.join(prefix, "drive_c", "windows", "syswow64")):
        problems.append(f"--make-prefix ended with {made.returncode} and made no prefix: {made.stderr.strip()}")
    subprocess.run([server, "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run([server, "-w"], env=env, stderr=subprocess.DEVNULL)
    # A Wine that fails is said so, with its words, and fails the call.
    broken = dict(env, WINEPREFIX=os.path.join(work, "broken"), VF_WINE="/bin/false")
    failed = subprocess.run([wine_run, "--make-prefix"], env=broken, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True)
    subprocess.run([server, "-k"], env=broken, stderr=subprocess.DEVNULL)
    if failed.returncode == 0 or "wineboot ended with" not in failed.stderr:
        problems.append(f"a Wine that fails: --make-prefix ended with {failed.returncode}, said {failed.stderr!r}")
    subprocess.run([server, "-w"], env=env, stderr=subprocess.DEVNULL)
    # The first program of a new server; then, with another program using
    # Wine's desktop meanwhile (as a test run's other programs do), two that
    # ask for its window, as SDL does in every program: a desktop they started
    # would hold their output for as long as it is in use.
    user = None
    for k, (what, command, expected) in enumerate((
            ("the first program", ["cmd", "/c", "echo", "said"], b"said"),
            ("a program that opens a window", ["rundll32.exe", "user32.dll,GetDesktopWindow"], b""),
            ("another program that opens a window", ["rundll32.exe", "user32.dll,GetDesktopWindow"], b""))):
        if k == 1:
            # Past the second that a desktop nobody uses is kept for, which
            # the first program's start may have left.
            time.sleep(3)
            user = subprocess.Popen([wine_run, "cmd.exe"], env=env, stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(2)
        read_end, write_end = os.pipe()
        inode = os.fstat(read_end).st_ino
        run = subprocess.run([wine_run] + command, env=env, stdin=subprocess.DEVNULL,
                             stdout=write_end, stderr=write_end)
        os.close(write_end)
        # Wine's server may hold it a moment as the program ends.
        for _ in range(50):
            left = holders(inode)
            if not left:
                break
            time.sleep(0.1)
        os.set_blocking(read_end, False)
        said = b""
        try:
            while chunk := os.read(read_end, 4096):
                said += chunk
        except BlockingIOError:
            pass
        os.close(read_end)
        if run.returncode != 0:
            problems.append(f"{what} ended with {run.returncode}")
        if expected not in said:
            problems.append(f"{what}: its output was {said!r}")
        if left:
            problems.append(f"{what}: its output is still held open by:\n  " + "\n  ".join(left))
    if user is not None:
        user.stdin.close()
        user.wait(timeout=60)
finally:
    subprocess.run([server, "-k"], env=env, stderr=subprocess.DEVNULL)
    shutil.rmtree(work, ignore_errors=True)
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
