"""A program run through the Wine runner as the first of a new Wine server
leaves no process behind holding its output: Wine's services, which the
first program of a server starts, would otherwise keep that output open for
as long as the server lives, and whoever reads it to its end (ctest, a test
listing its cases) would wait for them.

    wine_run_output_test.py WINE_RUN
Exits 77 (a skip) where Wine is not installed."""
import os
import shutil
import subprocess
import sys
import tempfile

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


prefix = tempfile.mkdtemp(prefix="vf-wine-run-")
env = dict(os.environ, WINEPREFIX=prefix)
try:
    # The prefix is made, then its server stopped: the run below starts a new one.
    subprocess.run([wine_run, "cmd", "/c", "exit", "0"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    subprocess.run([server, "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run([server, "-w"], env=env, stderr=subprocess.DEVNULL)
    read_end, write_end = os.pipe()
    inode = os.fstat(read_end).st_ino
    run = subprocess.run([wine_run, "cmd", "/c", "echo", "said"], env=env, stdin=subprocess.DEVNULL,
                         stdout=write_end, stderr=write_end)
    os.close(write_end)
    left = holders(inode)
    os.set_blocking(read_end, False)
    said = b""
    try:
        while chunk := os.read(read_end, 4096):
            said += chunk
    except BlockingIOError:
        pass
    problems = []
    if run.returncode != 0:
        problems.append(f"the program ended with {run.returncode}")
    if b"said" not in said:
        problems.append(f"its output was {said!r}")
    if left:
        problems.append("its output is still held open by:\n  " + "\n  ".join(left))
finally:
    subprocess.run([server, "-k"], env=env, stderr=subprocess.DEVNULL)
    shutil.rmtree(prefix, ignore_errors=True)
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
