#!/usr/bin/env python3
"""The Windows program is one file: its import table names only libraries
that Windows itself ships. Any other library (SDL2.dll above all) would have
to lie beside the program, and one that the running program has loaded cannot
be replaced by an update. MinGW's objdump reads the table ("DLL Name:" lines);
names are compared as Windows compares them, without regard to case.

  system_libraries_test.py OBJDUMP PROGRAM.exe
"""
import re
import subprocess
import sys

SYSTEM_LIBRARIES = {
    "advapi32.dll", "bcrypt.dll", "cfgmgr32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dinput8.dll",
    "dwmapi.dll", "gdi32.dll", "hid.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll", "msvcrt.dll", "ntdll.dll",
    "ole32.dll", "oleaut32.dll", "rpcrt4.dll", "secur32.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll", "winhttp.dll", "winmm.dll", "ws2_32.dll",
}


def main():
    objdump, program = sys.argv[1], sys.argv[2]
    read = subprocess.run([objdump, "-p", program], capture_output=True, text=True)
    if read.returncode != 0:
        print(f"FAILED: {objdump} could not read {program}: {read.stderr.strip()}")
        return 1
    imported = re.findall(r"^\s*DLL Name:\s*(\S+)\s*$", read.stdout, re.M)
    print(f"{program} imports: {', '.join(imported) or 'nothing'}")
    # Every Windows program calls KERNEL32: without it the table was not read.
    if "kernel32.dll" not in (name.lower() for name in imported):
        print("FAILED: no KERNEL32.dll among the imports: the import table was not read")
        return 1
    foreign = [name for name in imported if name.lower() not in SYSTEM_LIBRARIES]
    for name in foreign:
        print(f"FAILED: {name} is not a library of Windows itself: the program would need it beside it")
    return 1 if foreign else 0


if __name__ == "__main__":
    sys.exit(main())
