"""Turns decoded Z80 instructions into C++ text under the sound-program rules.

The T states and access points come from z80_isa.FORMS; the functions here only
say what an instruction does and in which order it touches the bus. The cycle
counter is advanced to each access point before the access (render_accesses).
"""

import re

from z80_isa import FORMS

GET8 = {"a": "z80.a", "b": "(z80.bc >> 8)", "c": "(z80.bc & 0xFF)", "d": "(z80.de >> 8)",
        "e": "(z80.de & 0xFF)", "h": "(z80.hl >> 8)", "l": "(z80.hl & 0xFF)"}
PAIR = {"b": "bc", "c": "bc", "d": "de", "e": "de", "h": "hl", "l": "hl"}
COND = {"nz": "!z80.z", "z": "z80.z", "nc": "!z80.c", "c": "z80.c",
        "po": "!z80.pv", "pe": "z80.pv", "p": "!z80.s", "m": "z80.s"}
ALU_EXPR = {"add": "z80_add8(z80, z80.a, %s, 0)", "adc": "z80_add8(z80, z80.a, %s, z80.c)",
            "sub": "z80_sub8(z80, z80.a, %s, 0)", "sbc": "z80_sub8(z80, z80.a, %s, z80.c)",
            "and": "z80_and8(z80, z80.a, %s)", "xor": "z80_xor8(z80, z80.a, %s)", "or": "z80_or8(z80, z80.a, %s)"}


def set8(r, value):
    if r == "a":
        return "z80.a = %s;" % value
    half = "high" if r in "bdh" else "low"
    return "z80_set_%s(z80.%s, %s);" % (half, PAIR[r], value)


def alu(op, operand):
    if op == "cp":
        return "z80_sub8(z80, z80.a, %s, 0);" % operand
    return "z80.a = %s;" % (ALU_EXPR[op] % operand)


def r16(name):
    return "z80." + name


def hexw(x):
    return "0x%04X" % (x & 0xFFFF)


def idx(f):
    return "z80_index(z80.%s, %d)" % (f["xy"], f["dv"])


def cb_value(f, operand):
    """The new value of a rotate, shift, SET or RES applied to operand."""
    if "rot" in f:
        return "z80_%s(z80, %s)" % (f["rot"], operand)
    mask = 1 << f["bit"]
    if f["bitop"] == "set":
        return "(%s | 0x%02X)" % (operand, mask)
    return "(%s & 0x%02X)" % (operand, ~mask & 0xFF)


def R(var, addr):
    return ("r", var, addr)


def W(addr, value):
    return ("w", addr, value)


def body(insn):
    """Straight-line semantics of a falling-through form: code strings and accesses."""
    f = insn.f
    form = insn.form
    if form == "NOP":
        return []
    if form == "DI":
        return ["z80_di();"]
    if form == "EI":
        return ["z80_ei();"]
    if form == "EXX":
        return ["z80_exx(z80);"]
    if form == "EX DE,HL":
        return ["z80_ex_de_hl(z80);"]
    if form == "EX AF,AF'":
        return ["z80_ex_af(z80);"]
    if form in ("RLCA", "RRCA", "RLA", "RRA"):
        return ["z80_%s(z80);" % form.lower()]
    if form == "LD r,r":
        return [set8(f["dst"], GET8[f["src"]])]
    if form == "LD r,n":
        return [set8(f["dst"], "0x%02X" % f["nv"])]
    if form == "LD rr,nn":
        return ["%s = %s;" % (r16(f["rr"]), hexw(f["nv"]))]
    if form == "LD xy,nn":
        return ["%s = %s;" % (r16(f["xy"]), hexw(f["nv"]))]
    if form == "ALU r":
        return [alu(f["alu"], GET8[f["src"]])]
    if form == "ALU n":
        return [alu(f["alu"], "0x%02X" % f["nv"])]
    if form in ("INC r", "DEC r"):
        fn = "z80_inc8" if form == "INC r" else "z80_dec8"
        return [set8(f["dst"], "%s(z80, %s)" % (fn, GET8[f["dst"]]))]
    if form in ("INC rr", "DEC rr", "INC xy", "DEC xy"):
        reg = r16(f.get("rr") or f.get("xy"))
        return ["%s = (%s %s 1) & 0xFFFF;" % (reg, reg, "+" if form.startswith("INC") else "-")]
    if form == "ADD HL,rr":
        return ["z80.hl = z80_add16(z80, z80.hl, %s);" % r16(f["rr"])]
    if form == "ADD xy,rr":
        return ["%s = z80_add16(z80, %s, %s);" % (r16(f["xy"]), r16(f["xy"]), r16(f["rr"]))]
    if form == "SBC HL,rr":
        return ["z80.hl = z80_sbc16(z80, z80.hl, %s);" % r16(f["rr"])]
    if form == "IM n":
        return ["z80.im = %d;" % f["im"]]
    if form == "CB r":
        return [set8(f["dst"], cb_value(f, GET8[f["dst"]]))]
    if form == "BIT b,r":
        return ["z80_bit(z80, %d, %s);" % (f["bit"], GET8[f["dst"]])]
    if form == "LD r,(HL)":
        return [R("v", "z80.hl"), set8(f["dst"], "v")]
    if form == "LD A,(rr)":
        return [R("v", r16(f["rr"])), "z80.a = v;"]
    if form == "ALU (HL)":
        return [R("v", "z80.hl"), alu(f["alu"], "v")]
    if form == "LD (HL),r":
        return [W("z80.hl", GET8[f["src"]])]
    if form == "LD (rr),A":
        return [W(r16(f["rr"]), "z80.a")]
    if form == "LD (HL),n":
        return [W("z80.hl", "0x%02X" % f["nv"])]
    if form == "LD A,(nn)":
        return [R("v", hexw(f["nv"])), "z80.a = v;"]
    if form == "LD (nn),A":
        return [W(hexw(f["nv"]), "z80.a")]
    if form in ("INC (HL)", "DEC (HL)"):
        fn = "z80_inc8" if form.startswith("INC") else "z80_dec8"
        return [R("v", "z80.hl"), W("z80.hl", "%s(z80, v)" % fn)]
    if form == "CB (HL)":
        return [R("v", "z80.hl"), W("z80.hl", cb_value(f, "v"))]
    if form == "BIT b,(HL)":
        return [R("v", "z80.hl"), "z80_bit(z80, %d, v);" % f["bit"]]
    if form == "LD r,(xy+d)":
        return [R("v", idx(f)), set8(f["dst"], "v")]
    if form == "ALU (xy+d)":
        return [R("v", idx(f)), alu(f["alu"], "v")]
    if form == "LD (xy+d),r":
        return [W(idx(f), GET8[f["src"]])]
    if form == "LD (xy+d),n":
        return [W(idx(f), "0x%02X" % f["nv"])]
    if form in ("INC (xy+d)", "DEC (xy+d)"):
        fn = "z80_inc8" if form.startswith("INC") else "z80_dec8"
        return [R("v", idx(f)), W(idx(f), "%s(z80, v)" % fn)]
    if form == "CB (xy+d)":
        return [R("v", idx(f)), W(idx(f), cb_value(f, "v"))]
    if form == "BIT b,(xy+d)":
        return [R("v", idx(f)), "z80_bit(z80, %d, v);" % f["bit"]]
    if form in ("PUSH rr", "PUSH xy"):
        reg = r16(f.get("rr") or f.get("xy"))
        return push(reg + " >> 8", reg + " & 0xFF")
    if form in ("POP rr", "POP xy"):
        reg = r16(f.get("rr") or f.get("xy"))
        return pop("lo", "hi") + ["%s = hi << 8 | lo;" % reg]
    raise AssertionError("no body for " + form)


def push(high, low):
    return [W("z80.sp - 1", high), W("z80.sp - 2", low), "z80.sp = (z80.sp - 2) & 0xFFFF;"]


def pop(low, high):
    return [R(low, "z80.sp"), R(high, "z80.sp + 1"), "z80.sp = (z80.sp + 2) & 0xFFFF;"]


def render_accesses(items, points, total, indent, quick=False):
    """Code lines with the cycle counter advanced to each access point in turn.

    In quick form the counter is the local `c` and the accesses are the quick
    ones (z80_render.h), which reach the sound RAM and ROM inline. The bus
    reads and writes no CPU register and does not move the clock, so a quick
    run's local registers and clock stay where they are across an access."""
    clock = "c" if quick else "z80.cycles"
    read = "z80_quick_read(c, %s)" if quick else "z80_read(%s)"
    write = "z80_quick_write(c, %s, %s);" if quick else "z80_write(%s, %s);"
    lines = []
    counted = 0
    n = 0
    for item in items:
        if isinstance(item, str):
            lines.append(indent + item)
            continue
        kind, point = points[n]
        n += 1
        if kind != item[0]:
            raise AssertionError("access order differs from the form table")
        if point > counted:
            lines.append(indent + "%s += %d;" % (clock, point - counted))
            counted = point
        if kind == "r":
            lines.append(indent + "uint32_t %s = %s;" % (item[1], read % item[2]))
        else:
            lines.append(indent + write % (item[1], item[2]))
    if n != len(points):
        raise AssertionError("form table lists %d accesses, the body makes %d" % (len(points), n))
    if total > counted:
        lines.append(indent + "%s += %d;" % (clock, total - counted))
    return lines


FLAGS = ("s", "z", "h", "pv", "n", "c")
# The record fields a helper reads or writes beyond its arguments.
HELPER_FIELDS = {
    "add8": FLAGS, "sub8": FLAGS, "and8": FLAGS, "xor8": FLAGS, "or8": FLAGS, "sbc16": FLAGS,
    "inc8": FLAGS[:5], "dec8": FLAGS[:5], "bit": FLAGS[:5], "add16": ("h", "n", "c"),
    "rlc": FLAGS, "rrc": FLAGS, "rl": FLAGS, "rr": FLAGS, "sla": FLAGS, "sra": FLAGS, "srl": FLAGS,
    "rlca": ("a", "h", "n", "c"), "rrca": ("a", "h", "n", "c"), "rla": ("a", "h", "n", "c"),
    "rra": ("a", "h", "n", "c"), "ex_de_hl": ("de", "hl"),
    "exx": ("bc", "de", "hl", "bc_alt", "de_alt", "hl_alt"),
    "ex_af": ("a",) + FLAGS + ("a_alt",) + tuple(x + "_alt" for x in FLAGS),
}


def local(text):
    """Code on the register record `z80` made to work on the local copy `q`."""
    return re.sub(r"\bz80\b", "q", text)


def item_text(items):
    """The code strings of body items, accesses included."""
    return [x for item in items for x in ([item] if isinstance(item, str) else item[1:])]


def local_text(insns):
    """The code of instructions' bodies made to work on `q`."""
    return [x for insn in insns for x in quick_text(insn)]


def local_fields(lines):
    """The fields of `q` that code touches, and those it may change."""
    text = "\n".join(lines)
    touched, changed = set(), set()
    for m in re.finditer(r"\bq\.(\w+)(\s*=(?!=))?", text):
        touched.add(m.group(1))
        if m.group(2):
            changed.add(m.group(1))
    for m in re.finditer(r"\bz80_set_(?:high|low)\(q\.(\w+)", text):
        changed.add(m.group(1))
    for m in re.finditer(r"\bz80_(\w+)\(q[,)]", text):
        fields = HELPER_FIELDS.get(m.group(1))
        if fields is None:
            raise AssertionError("no record fields listed for z80_" + m.group(1))
        touched.update(fields)
        changed.update(fields)
    unknown = touched - set(Z80_FIELDS)
    if unknown:
        raise AssertionError("no local copy of z80." + ", z80.".join(sorted(unknown)))
    return [x for x in Z80_FIELDS if x in touched], [x for x in Z80_FIELDS if x in changed]


# The Z80State fields a quick run may hold, in its order.
Z80_FIELDS = ("bc", "de", "hl", "ix", "iy", "sp", "a", "bc_alt", "de_alt", "hl_alt", "a_alt") + FLAGS + tuple(
    x + "_alt" for x in FLAGS) + ("im",)


# Stands for a quick run's T states in its closing jump until they are known.
RUN_BOUND = "RUN_BOUND"
DJNZ_STEP = "z80_set_high(z80.bc, ((z80.bc >> 8) - 1) & 0xFF);"


def local_items(items):
    """Body items made to work on `q`."""
    return [local(x) if isinstance(x, str) else (x[0], local(x[1]), local(x[2])) for x in items]


def quick_text(insn):
    """The code on `q` an instruction of a quick run holds (for its fields):
    a CALL or RET counts as changing SP on its taken side."""
    flow = insn.flow()
    if flow == "next":
        return [local(x) for x in item_text(body(insn))]
    if flow == "djnz":
        return [local(DJNZ_STEP)]
    sp = [local(push("0", "0")[-1])] if flow in ("call", "cond_call", "ret", "cond_ret") else []
    if flow in ("call", "ret"):
        return sp
    return [local(COND[insn.f["cc"]])] + sp


def event_test(next_expr, indent):
    return indent + "if (z80.cycles >= z80.check_limit && z80_leave(%s, &r)) return r;" % next_expr


class Emitter:
    """Renders the instructions of one routine; `owned` is the set of its PCs,
    `callees` maps every PC of the program to the function that holds it."""

    def __init__(self, owned, callees=None):
        self.owned = owned
        self.callees = callees or {}

    def call_to(self, target, back, indent, tested=True):
        """After a CALL or RST has pushed `back`: its event test, then the
        routine holding the target called natively; when it comes back to
        `back` with nothing pending, this routine goes on there (where the
        dispatcher would have sent it), else it returns the PC it got."""
        lines = [event_test(hexw(target), indent)] if tested else []
        callee = self.callees.get(target)
        if callee is None or back not in self.owned:
            return lines + [indent + "return %s;" % hexw(target)]
        return lines + [indent + "if (z80_call(%s, %s, %s, &r)) goto l_%04X;" % (callee, hexw(target), hexw(back), back),
                        indent + "return r;"]

    def transfer(self, target, next_emitted, indent):
        if target in self.owned:
            if target == next_emitted:
                return []
            return [indent + "goto l_%04X;" % target]
        return [indent + "return %s;" % hexw(target)]

    def leave_to(self, target, next_emitted, indent):
        return [event_test(hexw(target), indent)] + self.transfer(target, next_emitted, indent)

    def instruction(self, insn, next_emitted):
        f = insn.f
        flow = insn.flow()
        t, points = FORMS[insn.form]
        fall = (insn.pc + insn.size) & 0xFFFF
        i1, i2 = "  ", "    "
        if flow == "next":
            lines = render_accesses(body(insn), points, t, i1)
            return lines + self.leave_to(fall, next_emitted, i1)
        if flow == "jump":
            if insn.idle_cycles:
                # The pass that ends here is skipped up to the next event.
                return ([i1 + "z80.cycles += %d;" % t, event_test(hexw(f["t"]), i1),
                         i1 + "z80_idle_pass(%d);" % insn.idle_cycles] +
                        self.transfer(f["t"], next_emitted, i1))
            return [i1 + "z80.cycles += %d;" % t] + self.leave_to(f["t"], next_emitted, i1)
        if flow == "cond_jump":
            lines = [i1 + "if (%s) {" % COND[f["cc"]], i2 + "z80.cycles += %d;" % t[0]]
            lines += self.leave_to(f["t"], None, i2) + [i1 + "}", i1 + "z80.cycles += %d;" % t[1]]
            return lines + self.leave_to(fall, next_emitted, i1)
        if flow == "djnz":
            lines = [i1 + DJNZ_STEP, i1 + "if (z80.bc >> 8) {", i2 + "z80.cycles += %d;" % t[0]]
            lines += self.leave_to(f["t"], None, i2) + [i1 + "}", i1 + "z80.cycles += %d;" % t[1]]
            return lines + self.leave_to(fall, next_emitted, i1)
        if flow == "call":
            lines = render_accesses(push("0x%02X" % (fall >> 8), "0x%02X" % (fall & 0xFF)), points, t, i1)
            if insn.noreturn:
                return lines + self.leave_to(f["t"], next_emitted, i1)
            return lines + self.call_to(f["t"], fall, i1)
        if flow == "cond_call":
            lines = [i1 + "if (%s) {" % COND[f["cc"]]]
            lines += render_accesses(push("0x%02X" % (fall >> 8), "0x%02X" % (fall & 0xFF)), points, t[0], i2)
            lines += self.call_to(f["t"], fall, i2) + [i1 + "}", i1 + "z80.cycles += %d;" % t[1]]
            return lines + self.leave_to(fall, next_emitted, i1)
        if flow == "ret":
            lines = render_accesses(pop("lo", "hi"), points, t, i1)
            return lines + self.leave_dynamic("hi << 8 | lo", i1)
        if flow == "cond_ret":
            lines = [i1 + "if (%s) {" % COND[f["cc"]]]
            lines += render_accesses(pop("lo", "hi"), points, t[0], i2)
            lines += self.leave_dynamic("hi << 8 | lo", i2) + [i1 + "}", i1 + "z80.cycles += %d;" % t[1]]
            return lines + self.leave_to(fall, next_emitted, i1)
        if flow == "jp_hl":
            return [i1 + "z80.cycles += %d;" % t] + self.leave_dynamic("z80.hl", i1)
        if flow == "halt":
            # The runtime steps a halted CPU; an accepted interrupt returns past the HALT.
            return [i1 + "z80.cycles += %d;" % t, i1 + "z80.halted = 1;", i1 + "return %s;" % hexw(insn.pc)]
        if flow == "ldir":
            items = [R("v", "z80.hl"), W("z80.de", "v")]
            lines = render_accesses(items, points, points[-1][1], i1)
            lines += [i1 + "z80_ldir_step(z80);", i1 + "if (z80.bc != 0) {",
                      i2 + "z80.cycles += %d;" % (t[0] - points[-1][1])]
            lines += self.leave_to(insn.pc, None, i2) + [i1 + "}", i1 + "z80.cycles += %d;" % (t[1] - points[-1][1])]
            return lines + self.leave_to(fall, next_emitted, i1)
        raise AssertionError("no rendering for " + insn.form)

    def quick(self, insn):
        """The quick form of a falling-through instruction inside a run that
        one test proved to end before check_limit: no test after it. The
        registers are the run's local record `q`."""
        t, points = FORMS[insn.form]
        return render_accesses(local_items(body(insn)), points, t, "  ", quick=True), t

    def quick_branch(self, insn, spill, start=None):
        """A conditional jump, DJNZ, conditional return or conditional call
        inside a quick run: when it goes, the registers are written back and
        it leaves the run (a return or call through quick_leave); else the run
        goes on. The run's test counts its time not taken, and its time taken
        up to where it leaves, so no event test follows. `spill` is the
        write-back line for the fields changed before the condition (DJNZ's
        B and the taken side's SP included). A jump back to the run's first
        instruction (`start`) stays in the run as quick_end's does."""
        flow = insn.flow()
        f = insn.f
        t = FORMS[insn.form][0]
        i2 = "    "
        lines = []
        if flow == "djnz":
            lines.append("  " + local(DJNZ_STEP))
            cond = "q.bc >> 8"
        else:
            cond = local(COND[f["cc"]])
        if flow in ("cond_ret", "cond_call"):
            taken = self.quick_leave(insn, spill, t[0], i2)
        else:
            taken = [i2 + spill, i2 + "z80.cycles = c;"]
        if flow in ("cond_jump", "djnz"):
            # The run's test covers the jump's time taken too: no event test.
            again = ([i2 + "if (c + %s < z80.check_limit) goto q_%04X;" % (RUN_BOUND, start)]
                     if f["t"] == start else [])
            taken = [i2 + "c += %d;" % t[0]] + again + taken + (
                [i2 + "goto l_%04X;" % f["t"]] if f["t"] in self.owned else [i2 + "return %s;" % hexw(f["t"])])
        return lines + ["  if (%s) {" % cond] + taken + ["  }", "  c += %d;" % t[1]], t[1], t[0]

    def quick_end(self, insn, spill, start=None):
        """A jump, conditional jump, DJNZ, CALL, RST or RET that closes a quick
        run: the run's test covered its longest time, so no event test follows
        it (see quick_leave for the calls and returns). A jump
        back to the run's first instruction (`start`) runs it again in quick
        form while the test passes again (RUN_BOUND: the run's T states),
        its registers where they are."""
        flow = insn.flow()
        if flow in ("call", "ret"):
            t = FORMS[insn.form][0]
            return self.quick_leave(insn, spill, t, "  "), t, "\n".join(quick_text(insn))
        if flow not in ("jump", "cond_jump", "djnz") or insn.idle_cycles:
            return None
        t = FORMS[insn.form][0]
        fall = (insn.pc + insn.size) & 0xFFFF
        target = insn.f["t"]

        def go(cycles, to, indent):
            again = ([indent + "if (c + %s < z80.check_limit) goto q_%04X;" % (RUN_BOUND, to)]
                     if to == start else [])
            return [indent + "c += %d;" % cycles] + again + [indent + spill, indent + "z80.cycles = c;"] + (
                [indent + "goto l_%04X;" % to] if to in self.owned else [indent + "return %s;" % hexw(to)])
        if flow == "jump":
            return go(t, target, "  "), t, ""
        if flow == "cond_jump":
            cond, lines = local(COND[insn.f["cc"]]), []
        else:
            lines = ["  " + local(DJNZ_STEP)]
            cond = "q.bc >> 8"
        lines += ["  if (%s) {" % cond] + go(t[0], target, "    ") + ["  }"] + go(t[1], fall, "  ")
        return lines, max(t), "\n".join(lines)

    def leave_dynamic(self, expr, indent):
        return [indent + "{", indent + "  uint16_t next = static_cast<uint16_t>(%s);" % expr,
                event_test("next", indent + "  "), indent + "  return next;", indent + "}"]

    def quick_leave(self, insn, spill, taken, indent):
        """The side of a CALL, RST or RET (conditional or not) that leaves a
        quick run whose test covered its time (`taken` T states): its stack
        accesses in quick form, the registers written back, no event test."""
        flow = insn.flow()
        fall = (insn.pc + insn.size) & 0xFFFF
        points = FORMS[insn.form][1]
        if flow in ("call", "cond_call"):
            items = local_items(push("0x%02X" % (fall >> 8), "0x%02X" % (fall & 0xFF)))
        else:
            items = local_items(pop("lo", "hi"))
        lines = render_accesses(items, points, taken, indent, quick=True)
        lines += [indent + spill, indent + "z80.cycles = c;"]
        if flow in ("ret", "cond_ret"):
            return lines + [indent + "return static_cast<uint16_t>(hi << 8 | lo);"]
        target = insn.f["t"]
        if insn.noreturn:
            return lines + self.transfer(target, None, indent)
        return lines + self.call_to(target, fall, indent, tested=False)
