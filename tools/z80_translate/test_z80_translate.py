#!/usr/bin/env python3
"""Tests of the Z80 translator itself: golden encodings from the Z80 data
sheet, the grouping of instructions into routines, and the build failures that
the listing's assertions produce. Run by ctest."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, HERE)
import z80_isa  # noqa: E402
import z80_translate  # noqa: E402

# (instruction at PC 0x1000, bytes)
GOLDEN = [
    ("nop", "00"), ("di", "F3"), ("ei", "FB"), ("exx", "D9"), ("ex de,hl", "EB"), ("ex af,af'", "08"),
    ("halt", "76"), ("rlca", "07"), ("rrca", "0F"), ("rla", "17"), ("rra", "1F"), ("ret", "C9"),
    ("ld b,c", "41"), ("ld a,h", "7C"), ("ld l,a", "6F"), ("ld e,$5A", "1E 5A"), ("ld a,(hl)", "7E"),
    ("ld (hl),d", "72"), ("ld (hl),$12", "36 12"), ("ld a,(bc)", "0A"), ("ld a,(de)", "1A"),
    ("ld (bc),a", "02"), ("ld (de),a", "12"), ("ld a,($C800)", "3A 00 C8"), ("ld ($E001),a", "32 01 E0"),
    ("ld bc,$1234", "01 34 12"), ("ld sp,$C800", "31 00 C8"), ("ld ix,$C400", "DD 21 00 C4"),
    ("ld iy,$C340", "FD 21 40 C3"), ("ld a,(ix+5)", "DD 7E 05"), ("ld b,(iy-3)", "FD 46 FD"),
    ("ld (ix+127),c", "DD 71 7F"), ("ld (iy-128),$12", "FD 36 80 12"), ("ld (ix),a", "DD 77 00"),
    ("add a,b", "80"), ("adc a,c", "89"), ("sub d", "92"), ("sbc a,e", "9B"), ("and h", "A4"),
    ("xor l", "AD"), ("or a", "B7"), ("cp b", "B8"), ("add a,$7F", "C6 7F"), ("and $0F", "E6 0F"),
    ("cp $40", "FE 40"), ("add a,(hl)", "86"), ("sub (hl)", "96"), ("add a,(ix+5)", "DD 86 05"),
    ("xor (iy+2)", "FD AE 02"), ("inc b", "04"), ("dec c", "0D"), ("inc (hl)", "34"), ("dec (hl)", "35"),
    ("inc (ix+5)", "DD 34 05"), ("dec (iy+1)", "FD 35 01"), ("inc hl", "23"), ("dec bc", "0B"),
    ("inc sp", "33"), ("inc ix", "DD 23"), ("dec iy", "FD 2B"), ("add hl,de", "19"), ("add hl,hl", "29"),
    ("add hl,sp", "39"), ("add ix,bc", "DD 09"), ("add ix,ix", "DD 29"), ("add iy,de", "FD 19"),
    ("sbc hl,de", "ED 52"), ("sbc hl,bc", "ED 42"), ("im 1", "ED 56"), ("rlc b", "CB 00"),
    ("rr e", "CB 1B"), ("sla h", "CB 24"), ("sra l", "CB 2D"), ("srl a", "CB 3F"), ("rl (hl)", "CB 16"),
    ("bit 7,a", "CB 7F"), ("bit 0,b", "CB 40"), ("set 2,c", "CB D1"), ("res 7,a", "CB BF"),
    ("set 5,(hl)", "CB EE"), ("bit 6,(hl)", "CB 76"), ("set 3,(ix+5)", "DD CB 05 DE"),
    ("res 3,(ix+5)", "DD CB 05 9E"), ("bit 7,(ix+5)", "DD CB 05 7E"), ("srl (ix+5)", "DD CB 05 3E"),
    ("push bc", "C5"), ("push hl", "E5"), ("pop de", "D1"), ("push iy", "FD E5"), ("pop iy", "FD E1"),
    ("push ix", "DD E5"), ("jp $1234", "C3 34 12"), ("jp z,$1234", "CA 34 12"), ("jp m,$1234", "FA 34 12"),
    ("jp (hl)", "E9"), ("jr $1000", "18 FE"), ("jr nz,$1010", "20 0E"), ("jr c,$0F82", "38 80"),
    ("djnz $1081", "10 7F"), ("call $0A68", "CD 68 0A"), ("call nc,$1234", "D4 34 12"),
    ("ret z", "C8"), ("ret po", "E0"), ("rst $30", "F7"), ("rst $18", "DF"), ("rst $38", "FF"),
    ("ldir", "ED B0"),
]


def assemble_one(text):
    mnemonic, _, operands = text.partition(" ")
    insn = z80_isa.decode(mnemonic, operands)
    insn.pc = 0x1000
    z80_isa.encode(insn, lambda e: z80_translate.evaluate(e, {}, "test"))
    return insn


def translate(listing_text, extra_args=()):
    """Runs the translator on one listing; returns (exit code, stderr, report text)."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "t.lst")
        with open(path, "w") as f:
            f.write(listing_text)
        out = os.path.join(tmp, "out.cpp")
        report = os.path.join(tmp, "report.txt")
        r = subprocess.run([sys.executable, os.path.join(HERE, "z80_translate.py"), "--cpp", out,
                            "--report", report, *extra_args, path], capture_output=True, text=True)
        text = open(report).read() if os.path.exists(report) else ""
        cpp = open(out).read() if os.path.exists(out) else ""
        return r.returncode, r.stderr, text, cpp


class Encodings(unittest.TestCase):
    def test_golden_bytes(self):
        for text, expected in GOLDEN:
            with self.subTest(text):
                insn = assemble_one(text)
                self.assertEqual(expected, " ".join("%02X" % b for b in insn.bytes))
                self.assertEqual(insn.size, len(insn.bytes))

    def test_refused_forms(self):
        for text in ("push af", "pop af", "out ($00),a", "ld a,i", "neg", "daa", "ld sp,hl", "jp (ix)",
                     "ex (sp),hl", "ld hl,($1234)", "jr pe,$1000", "rst $05", "im 3", "bit 8,a"):
            with self.subTest(text), self.assertRaises(z80_isa.IsaError):
                assemble_one(text)

    def test_range_checks(self):
        for text in ("jr $1082", "djnz $0F81", "ld a,(ix+128)", "ld b,$100"):
            with self.subTest(text), self.assertRaises(z80_isa.IsaError):
                assemble_one(text)


GROUPING = """
ORG $0000
ROUTINE entry_a TRANSCRIBED
    ld a,1
shared:
    jr tail
ORG $0010
ROUTINE entry_b RECONSTRUCTED
    jp shared_tail
ORG $0020
tail:
    nop
shared_tail:
    ret
ORG $0030
ROUTINE entry_c RECONSTRUCTED
    jp below
ORG $0028
below:
    jp tail
"""
NAMED_BELOW = GROUPING.replace("ORG $0028\nbelow:", "ORG $0028\nROUTINE below RECONSTRUCTED")


class Grouping(unittest.TestCase):
    def test_shared_code_goes_to_the_lowest_entry_and_orphans_start_routines(self):
        code, err, report, cpp = translate(NAMED_BELOW)
        self.assertEqual(0, code, err)
        rows = [line.split()[:3] for line in report.splitlines()[:-1]]
        # entry_a holds 0000-0002 and the tail it reaches; entry_b returns into it; `below`
        # is reached only from above itself, so it starts its own routine.
        self.assertEqual([["0000", "entry_a", "4"], ["0010", "entry_b", "1"], ["0028", "below", "1"],
                          ["0030", "entry_c", "1"]], rows)
        self.assertIn("return 0x0021;", cpp)  # entry_b leaves for code entry_a holds

    def test_a_return_into_another_routines_entry_stays_with_that_routine(self):
        # entry_a calls `finish` and comes back where entry_b begins; entry_b stays a
        # routine of its own, while a return that lands on no entry stays with the caller.
        text = ("ORG $0000\nROUTINE entry_a RECONSTRUCTED\n    call finish\n"
                "ROUTINE entry_b RECONSTRUCTED\n    xor a\n    ret\n"
                "ROUTINE finish RECONSTRUCTED\n    ret\n")
        code, err, report, _ = translate(text)
        self.assertEqual(0, code, err)
        rows = [line.split()[:3] for line in report.splitlines()[:-1]]
        self.assertEqual([["0000", "entry_a", "1"], ["0003", "entry_b", "2"], ["0005", "finish", "1"]], rows)

    def test_a_jump_target_no_routine_holds_must_be_named(self):
        code, err, _, _ = translate(GROUPING)
        self.assertEqual(1, code)
        self.assertIn("a routine starts at 0028 (jump target)", err)

    def test_names_and_assertions(self):
        text = ("base = $C000\nORG $0000\nROUTINE r TRANSCRIBED ENTRIES 3\n@0000=reset_entry ld hl,base+1\n"
                "    jr *+2\n@$0005 ret\nREGION $0000-$0004 ENTRIES 2\nREGION ALL ENTRIES 3\nREGION ALL ROUTINES 1\n")
        code, err, report, cpp = translate(text)
        self.assertEqual(0, code, err)
        self.assertIn("z80.hl = 0xC001;", cpp)
        self.assertIn("r, reset_entry", cpp)

    def test_code_text_holds_the_known_bytes_only(self):
        text = "ORG $0000\nROUTINE r TRANSCRIBED\n    ld a,($C800)\n    ret\nDATA 3\nDB $12,$34\nDW $ABCD\n"
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "t.lst")
            with open(path, "w") as f:
                f.write(text)
            out = os.path.join(tmp, "code.txt")
            image = os.path.join(tmp, "code.bin")
            subprocess.run([sys.executable, os.path.join(HERE, "z80_translate.py"), "--cpp", os.path.join(tmp, "o.cpp"),
                            "--code-text", out, "--image", image, path], check=True)
            rows = [line for line in open(out).read().splitlines() if not line.startswith("#")]
            self.assertEqual(["sound 0000: 3A 00 C8 C9", "sound 0007: 12 34 CD AB"], rows)
            data = open(image, "rb").read()
            self.assertEqual(0x8000, len(data))
            self.assertEqual(bytes([0x3A, 0x00, 0xC8, 0xC9, 0, 0, 0, 0x12, 0x34, 0xCD, 0xAB]), data[:11])

    def test_an_idle_loop_skips_its_passes_at_its_jump(self):
        code, err, _, cpp = translate("ORG 0\nROUTINE r TRANSCRIBED\n    di\nwait:\n    nop\n    ei\n"
                                      "    IDLE\n    jr wait\n")
        self.assertEqual(0, code, err)
        # After the jump's event test and before the jump: NOP 4 + EI 4 + JR 12.
        jump = cpp[cpp.index("l_0003:"):]
        self.assertLess(jump.index("z80_leave(0x0001"), jump.index("z80_idle_pass(20);"))
        self.assertLess(jump.index("z80_idle_pass(20);"), jump.index("goto l_0001;"))
        self.assertEqual(1, cpp.count("z80_idle_pass"))

    def test_output_is_deterministic(self):
        self.assertEqual(translate(NAMED_BELOW)[3], translate(NAMED_BELOW)[3])


FAILURES = [
    ("a wrong PC", "ORG 0\nROUTINE r TRANSCRIBED\n    nop\n@2 ret\n",
     "t.lst:4: expected this line at 0002, it is at 0001 (-1 bytes)"),
    ("a wrong routine count", "ORG 0\nROUTINE r TRANSCRIBED ENTRIES 3\n    nop\n    ret\n",
     "t.lst:2: routine r holds 2 entries, expected 3"),
    ("a wrong region count", "ORG 0\nREGION 0-$FF ENTRIES 1\nROUTINE r TRANSCRIBED\n    nop\n    ret\n",
     "t.lst:2: 0000-00FF holds 2 entries, expected 1"),
    ("a wrong program count", "REGION ALL ROUTINES 2\nORG 0\nROUTINE r TRANSCRIBED\n    ret\n",
     "t.lst:1: the program holds 1 routines, expected 2"),
    ("code over data", "ORG 0\nROUTINE r TRANSCRIBED\n    ret\nORG 0\nDATA 2\n",
     "t.lst:5: data at 0000 overlaps code of t.lst:3"),
    ("code no path reaches", "ORG 0\nROUTINE r TRANSCRIBED\n    ret\n    nop\n",
     "t.lst:4: no path reaches the instruction at 0001"),
    ("an unknown instruction", "ORG 0\nROUTINE r TRANSCRIBED\n    neg\n",
     "t.lst:3: not an instruction the translator knows: neg"),
    ("a call target without a name", "ORG 0\nROUTINE r TRANSCRIBED\n    call 4\n    ret\n    ret\n",
     "a routine starts at 0004 (call target)"),
    ("a routine without its source", "ORG 0\nROUTINE r\n    ret\n", "ROUTINE name TRANSCRIBED|RECONSTRUCTED"),
    ("a jump into nothing", "ORG 0\nROUTINE r TRANSCRIBED\n    jp $40\n",
     "t.lst:3: control reaches 0040, where no instruction starts"),
    ("a routine inside another", "ORG 0\nROUTINE r TRANSCRIBED\n    nop\nROUTINE s TRANSCRIBED\n    ret\n",
     "routine s at 0001 lies inside the routine of 0000"),
    ("a return annotation on a jump", "ORG 0\nROUTINE r TRANSCRIBED\nNORETURN TABLE\n    jp 0\n",
     "NORETURN applies to a CALL or RST"),
    ("a name given twice", "ORG 0\nROUTINE r TRANSCRIBED\nr: ret\nORG 2\nr: nop\n", "the name r is given twice"),
    ("an idle loop that writes", "ORG 0\nROUTINE r TRANSCRIBED\nw: ld ($C000),a\n    IDLE\n    jr w\n",
     "t.lst:3: the idle loop holds ld ($C000),a; only EI and NOP may wait there"),
    ("IDLE on a conditional jump", "ORG 0\nROUTINE r TRANSCRIBED\nw: ei\n    IDLE\n    jr nz,w\n    ret\n",
     "t.lst:4: IDLE marks a JR or JP to an address"),
    ("an idle jump forward", "ORG 0\nROUTINE r TRANSCRIBED\n    IDLE\n    jr w\nw: ei\n    jr w\n",
     "t.lst:3: the idle loop's jump does not go back"),
    ("IDLE without its jump", "ORG 0\nROUTINE r TRANSCRIBED\nw: ei\n    jr w\n    IDLE\n",
     "t.lst:5: IDLE belongs right before the jump"),
]


class Failures(unittest.TestCase):
    def test_each_failed_assertion_stops_the_build_with_its_place(self):
        for name, text, message in FAILURES:
            with self.subTest(name):
                code, err, _, _ = translate(text)
                self.assertEqual(1, code)
                self.assertIn(message, err)


if __name__ == "__main__":
    unittest.main()
