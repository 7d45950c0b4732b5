"""The Z80 instruction forms the translator knows: encoding, size, T states and
the T states counted before each bus access (the access points).

This module holds meaning only; z80_emit.py turns a decoded instruction into
C++ text. Anything not in FORMS is refused with a message.
"""

R8 = {"b": 0, "c": 1, "d": 2, "e": 3, "h": 4, "l": 5, "a": 7}
RR = {"bc": 0, "de": 1, "hl": 2, "sp": 3}
XY = {"ix": 0xDD, "iy": 0xFD}
CC = {"nz": 0, "z": 1, "nc": 2, "c": 3, "po": 4, "pe": 5, "p": 6, "m": 7}
JR_CC = ("nz", "z", "nc", "c")
ALU = {"add": 0, "adc": 1, "sub": 2, "sbc": 3, "and": 4, "xor": 5, "or": 6, "cp": 7}
ROT = {"rlc": 0, "rrc": 1, "rl": 2, "rr": 3, "sla": 4, "sra": 5, "srl": 7}
BITOP = {"bit": 0x40, "res": 0x80, "set": 0xC0}
SIMPLE = {  # mnemonic -> (bytes, form)
    "nop": ([0x00], "NOP"), "di": ([0xF3], "DI"), "ei": ([0xFB], "EI"),
    "exx": ([0xD9], "EXX"), "halt": ([0x76], "HALT"), "ldir": ([0xED, 0xB0], "LDIR"),
    "rlca": ([0x07], "RLCA"), "rrca": ([0x0F], "RRCA"), "rla": ([0x17], "RLA"), "rra": ([0x1F], "RRA"),
    "ret": ([0xC9], "RET"),
}

# form -> (T states, access points); a conditional form gives (taken, not taken)
# and its access points are those of the taken side. "r"/"w" mark read/write.
FORMS = {
    "NOP": (4, ()), "DI": (4, ()), "EI": (4, ()), "EXX": (4, ()), "EX DE,HL": (4, ()),
    "EX AF,AF'": (4, ()), "HALT": (4, ()), "RLCA": (4, ()), "RRCA": (4, ()), "RLA": (4, ()), "RRA": (4, ()),
    "LD r,r": (4, ()), "ALU r": (4, ()), "INC r": (4, ()), "DEC r": (4, ()),
    "LD r,n": (7, ()), "ALU n": (7, ()),
    "LD rr,nn": (10, ()), "JP nn": (10, ()), "JP cc,nn": ((10, 10), ()),
    "LD xy,nn": (14, ()),
    "INC rr": (6, ()), "DEC rr": (6, ()), "INC xy": (10, ()), "DEC xy": (10, ()),
    "ADD HL,rr": (11, ()), "ADD xy,rr": (15, ()), "SBC HL,rr": (15, ()),
    "IM n": (8, ()), "CB r": (8, ()), "BIT b,r": (8, ()),
    "JR e": (12, ()), "JR cc,e": ((12, 7), ()), "DJNZ e": ((13, 8), ()), "JP (HL)": (4, ()),
    "LD r,(HL)": (7, (("r", 4),)), "LD A,(rr)": (7, (("r", 4),)), "ALU (HL)": (7, (("r", 4),)),
    "LD (HL),r": (7, (("w", 4),)), "LD (rr),A": (7, (("w", 4),)),
    "LD (HL),n": (10, (("w", 7),)),
    "LD A,(nn)": (13, (("r", 10),)), "LD (nn),A": (13, (("w", 10),)),
    "INC (HL)": (11, (("r", 4), ("w", 8))), "DEC (HL)": (11, (("r", 4), ("w", 8))),
    "CB (HL)": (15, (("r", 8), ("w", 12))), "BIT b,(HL)": (12, (("r", 8),)),
    "LD r,(xy+d)": (19, (("r", 16),)), "ALU (xy+d)": (19, (("r", 16),)),
    "LD (xy+d),r": (19, (("w", 16),)), "LD (xy+d),n": (19, (("w", 16),)),
    "INC (xy+d)": (23, (("r", 16), ("w", 20))), "DEC (xy+d)": (23, (("r", 16), ("w", 20))),
    "CB (xy+d)": (23, (("r", 16), ("w", 20))), "BIT b,(xy+d)": (20, (("r", 16),)),
    "PUSH rr": (11, (("w", 5), ("w", 8))), "PUSH xy": (15, (("w", 9), ("w", 12))),
    "POP rr": (10, (("r", 4), ("r", 7))), "POP xy": (14, (("r", 8), ("r", 11))),
    "CALL nn": (17, (("w", 11), ("w", 14))), "CALL cc,nn": ((17, 10), (("w", 11), ("w", 14))),
    "RST p": (11, (("w", 5), ("w", 8))),
    "RET": (10, (("r", 4), ("r", 7))), "RET cc": ((11, 5), (("r", 5), ("r", 8))),
    "LDIR": ((21, 16), (("r", 8), ("w", 11))),
}

# How control leaves each form (everything else falls through).
FLOW = {
    "JP nn": "jump", "JR e": "jump", "JP cc,nn": "cond_jump", "JR cc,e": "cond_jump",
    "DJNZ e": "djnz", "CALL nn": "call", "CALL cc,nn": "cond_call", "RST p": "call",
    "RET": "ret", "RET cc": "cond_ret", "JP (HL)": "jp_hl", "HALT": "halt", "LDIR": "ldir",
}


class IsaError(Exception):
    pass


class Insn:
    """One decoded instruction: its form, operands, size and encoder."""

    def __init__(self, form, size, fields):
        self.form = form
        self.size = size
        self.f = fields  # operand fields; "expr" entries are resolved later
        self.pc = None
        self.bytes = None
        self.text = ""
        self.idle = None  # where the IDLE line stands, for the jump that closes an idle loop
        self.idle_cycles = 0  # its pass's T states, once checked

    def times(self):
        t, _ = FORMS[self.form]
        return t

    def accesses(self):
        return FORMS[self.form][1]

    def flow(self):
        return FLOW.get(self.form, "next")


def _split_operands(s):
    out, depth, cur = [], 0, ""
    for ch in s:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            out.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        out.append(cur.strip())
    return out


def _kind(op):
    """Classifies one operand text: (kind, value)."""
    lo = op.lower().replace(" ", "")
    if lo in R8:
        return ("r", lo)
    if lo in RR:
        return ("rr", lo)
    if lo in XY:
        return ("xy", lo)
    if lo in ("af", "af'"):
        return (lo, lo)
    if lo in ("i", "r", "ixh", "ixl", "iyh", "iyl", "f"):
        return ("special", lo)
    if lo in ("(hl)", "(bc)", "(de)", "(sp)"):
        return ("ind", lo[1:3])
    if lo.startswith("(") and lo.endswith(")"):
        inner = op.strip()[1:-1].strip()
        il = inner.lower().replace(" ", "")
        for x in XY:
            if il == x:
                return ("idx", (x, "0"))
            if il.startswith(x + "+") or il.startswith(x + "-"):
                sign = il[2]
                rest = inner.strip()[2:].strip()[1:].strip()
                return ("idx", (x, rest if sign == "+" else "-(" + rest + ")"))
        return ("mem", inner)
    return ("imm", op.strip())


def decode(mnemonic, operand_text):
    """Returns an Insn with encoding left to encode() (operands may be expressions)."""
    m = mnemonic.lower()
    ops = _split_operands(operand_text) if operand_text.strip() else []
    kinds = [_kind(o) for o in ops]
    k = [x[0] for x in kinds]
    v = [x[1] for x in kinds]

    def bad():
        raise IsaError("not an instruction the translator knows: %s %s" % (mnemonic, operand_text))

    if m in SIMPLE and not ops:
        enc, form = SIMPLE[m]
        return Insn(form, len(enc), {"enc": list(enc)})
    if m == "ex":
        if [o.lower().replace(" ", "") for o in ops] == ["de", "hl"]:
            return Insn("EX DE,HL", 1, {"enc": [0xEB]})
        if [o.lower().replace(" ", "") for o in ops] == ["af", "af'"]:
            return Insn("EX AF,AF'", 1, {"enc": [0x08]})
        bad()
    if m == "im" and k == ["imm"]:
        return Insn("IM n", 2, {"mode": v[0]})
    if m == "ld":
        if len(ops) != 2:
            bad()
        if k == ["r", "r"]:
            return Insn("LD r,r", 1, {"enc": [0x40 | R8[v[0]] << 3 | R8[v[1]]], "dst": v[0], "src": v[1]})
        if k == ["r", "imm"]:
            return Insn("LD r,n", 2, {"op": 0x06 | R8[v[0]] << 3, "dst": v[0], "n": v[1]})
        if k == ["r", "ind"] and v[1] == "hl":
            return Insn("LD r,(HL)", 1, {"enc": [0x46 | R8[v[0]] << 3], "dst": v[0]})
        if k == ["r", "ind"] and v[0] == "a" and v[1] in ("bc", "de"):
            return Insn("LD A,(rr)", 1, {"enc": [0x0A | RR[v[1]] << 4], "rr": v[1]})
        if k == ["ind", "r"] and v[0] == "hl":
            return Insn("LD (HL),r", 1, {"enc": [0x70 | R8[v[1]]], "src": v[1]})
        if k == ["ind", "r"] and v[1] == "a" and v[0] in ("bc", "de"):
            return Insn("LD (rr),A", 1, {"enc": [0x02 | RR[v[0]] << 4], "rr": v[0]})
        if k == ["ind", "imm"] and v[0] == "hl":
            return Insn("LD (HL),n", 2, {"op": 0x36, "n": v[1]})
        if k == ["r", "mem"] and v[0] == "a":
            return Insn("LD A,(nn)", 3, {"op": 0x3A, "nn": v[1]})
        if k == ["mem", "r"] and v[1] == "a":
            return Insn("LD (nn),A", 3, {"op": 0x32, "nn": v[0]})
        if k == ["rr", "imm"]:
            return Insn("LD rr,nn", 3, {"op": 0x01 | RR[v[0]] << 4, "rr": v[0], "nn": v[1]})
        if k == ["xy", "imm"]:
            return Insn("LD xy,nn", 4, {"pre": XY[v[0]], "op": 0x21, "xy": v[0], "nn": v[1]})
        if k == ["r", "idx"]:
            return Insn("LD r,(xy+d)", 3, {"pre": XY[v[1][0]], "op": 0x46 | R8[v[0]] << 3, "dst": v[0],
                                           "xy": v[1][0], "d": v[1][1]})
        if k == ["idx", "r"]:
            return Insn("LD (xy+d),r", 3, {"pre": XY[v[0][0]], "op": 0x70 | R8[v[1]], "src": v[1],
                                           "xy": v[0][0], "d": v[0][1]})
        if k == ["idx", "imm"]:
            return Insn("LD (xy+d),n", 4, {"pre": XY[v[0][0]], "op": 0x36, "xy": v[0][0], "d": v[0][1], "n": v[1]})
        bad()
    if m in ALU:
        # "add a,x" / "sub x" / "cp x" all take A as the destination.
        if m in ("add", "adc", "sbc") and len(ops) == 2 and k[0] in ("rr", "xy"):
            if m == "add" and v[0] == "hl" and k[1] == "rr":
                return Insn("ADD HL,rr", 1, {"enc": [0x09 | RR[v[1]] << 4], "rr": v[1]})
            if m == "add" and k[0] == "xy" and (k[1] == "rr" and v[1] != "hl" or v[1] == v[0]):
                code = 2 if v[1] == v[0] else RR[v[1]]
                return Insn("ADD xy,rr", 2, {"enc": [XY[v[0]], 0x09 | code << 4], "xy": v[0], "rr": v[1]})
            if m == "sbc" and v[0] == "hl" and k[1] == "rr":
                return Insn("SBC HL,rr", 2, {"enc": [0xED, 0x42 | RR[v[1]] << 4], "rr": v[1]})
            bad()
        if len(ops) == 2:
            if k[0] != "r" or v[0] != "a":
                bad()
            kinds, k, v = kinds[1:], k[1:], v[1:]
        if len(k) != 1:
            bad()
        op = ALU[m]
        if k[0] == "r":
            return Insn("ALU r", 1, {"enc": [0x80 | op << 3 | R8[v[0]]], "alu": m, "src": v[0]})
        if k[0] == "imm":
            return Insn("ALU n", 2, {"op": 0xC6 | op << 3, "alu": m, "n": v[0]})
        if k[0] == "ind" and v[0] == "hl":
            return Insn("ALU (HL)", 1, {"enc": [0x86 | op << 3], "alu": m})
        if k[0] == "idx":
            return Insn("ALU (xy+d)", 3, {"pre": XY[v[0][0]], "op": 0x86 | op << 3, "alu": m,
                                          "xy": v[0][0], "d": v[0][1]})
        bad()
    if m in ("inc", "dec") and len(ops) == 1:
        dec = m == "dec"
        if k[0] == "r":
            return Insn(m.upper() + " r", 1, {"enc": [(0x05 if dec else 0x04) | R8[v[0]] << 3], "dst": v[0]})
        if k[0] == "rr":
            return Insn(m.upper() + " rr", 1, {"enc": [(0x0B if dec else 0x03) | RR[v[0]] << 4], "rr": v[0]})
        if k[0] == "xy":
            return Insn(m.upper() + " xy", 2, {"enc": [XY[v[0]], 0x2B if dec else 0x23], "xy": v[0]})
        if k[0] == "ind" and v[0] == "hl":
            return Insn(m.upper() + " (HL)", 1, {"enc": [0x35 if dec else 0x34]})
        if k[0] == "idx":
            return Insn(m.upper() + " (xy+d)", 3, {"pre": XY[v[0][0]], "op": 0x35 if dec else 0x34,
                                                   "xy": v[0][0], "d": v[0][1]})
        bad()
    if m in ROT and len(ops) == 1:
        op = ROT[m] << 3
        if k[0] == "r":
            return Insn("CB r", 2, {"enc": [0xCB, op | R8[v[0]]], "rot": m, "dst": v[0]})
        if k[0] == "ind" and v[0] == "hl":
            return Insn("CB (HL)", 2, {"enc": [0xCB, op | 6], "rot": m})
        if k[0] == "idx":
            return Insn("CB (xy+d)", 4, {"pre": XY[v[0][0]], "cbop": op | 6, "rot": m, "xy": v[0][0], "d": v[0][1]})
        bad()
    if m in BITOP and len(ops) == 2 and k[0] == "imm":
        fields = {"bitop": m, "b": v[0], "base": BITOP[m]}
        if k[1] == "r":
            fields.update(dst=v[1], reg=R8[v[1]])
            return Insn("BIT b,r" if m == "bit" else "CB r", 2, fields)
        if k[1] == "ind" and v[1] == "hl":
            fields.update(reg=6)
            return Insn("BIT b,(HL)" if m == "bit" else "CB (HL)", 2, fields)
        if k[1] == "idx":
            fields.update(reg=6, pre=XY[v[1][0]], xy=v[1][0], d=v[1][1])
            return Insn("BIT b,(xy+d)" if m == "bit" else "CB (xy+d)", 4, fields)
        bad()
    if m in ("jp", "jr", "djnz", "call", "rst") and ops and k[-1] != "imm" and not (m == "jp" and k == ["ind"]):
        bad()
    if m == "jp":
        if k == ["ind"] and v[0] == "hl":
            return Insn("JP (HL)", 1, {"enc": [0xE9]})
        if len(ops) == 1:
            return Insn("JP nn", 3, {"op": 0xC3, "target": ops[0]})
        if len(ops) == 2 and ops[0].lower() in CC:
            return Insn("JP cc,nn", 3, {"op": 0xC2 | CC[ops[0].lower()] << 3, "cc": ops[0].lower(), "target": ops[1]})
        bad()
    if m == "jr":
        if len(ops) == 1:
            return Insn("JR e", 2, {"op": 0x18, "target": ops[0], "rel": True})
        if len(ops) == 2 and ops[0].lower() in JR_CC:
            return Insn("JR cc,e", 2, {"op": 0x20 | CC[ops[0].lower()] << 3, "cc": ops[0].lower(),
                                       "target": ops[1], "rel": True})
        bad()
    if m == "djnz" and len(ops) == 1:
        return Insn("DJNZ e", 2, {"op": 0x10, "target": ops[0], "rel": True})
    if m == "call":
        if len(ops) == 1:
            return Insn("CALL nn", 3, {"op": 0xCD, "target": ops[0]})
        if len(ops) == 2 and ops[0].lower() in CC:
            return Insn("CALL cc,nn", 3, {"op": 0xC4 | CC[ops[0].lower()] << 3, "cc": ops[0].lower(),
                                          "target": ops[1]})
        bad()
    if m == "ret" and len(ops) == 1 and ops[0].lower() in CC:
        return Insn("RET cc", 1, {"enc": [0xC0 | CC[ops[0].lower()] << 3], "cc": ops[0].lower()})
    if m == "rst" and len(ops) == 1:
        return Insn("RST p", 1, {"target": ops[0]})
    if m in ("push", "pop") and len(ops) == 1:
        if k[0] == "rr" and v[0] != "sp":
            return Insn(m.upper() + " rr", 1, {"enc": [(0xC5 if m == "push" else 0xC1) | RR[v[0]] << 4], "rr": v[0]})
        if k[0] == "xy":
            return Insn(m.upper() + " xy", 2, {"enc": [XY[v[0]], 0xE5 if m == "push" else 0xE1], "xy": v[0]})
        if k[0] == "af":
            raise IsaError("PUSH/POP AF is not translated: the flags are slots, never a byte")
        bad()
    bad()


def encode(insn, value):
    """Fills insn.bytes; `value` evaluates an operand expression to an int."""
    f = insn.f
    pc = insn.pc

    def byte(x, what):
        if not -128 <= x <= 255:
            raise IsaError("%s out of range for a byte: %d" % (what, x))
        return x & 0xFF

    def word(x):
        if not -32768 <= x <= 0xFFFF:
            raise IsaError("address out of range: %d" % x)
        return [x & 0xFF, (x >> 8) & 0xFF]

    def disp(x):
        if not -128 <= x <= 127:
            raise IsaError("displacement out of range: %d" % x)
        return x & 0xFF

    if insn.form == "IM n":
        mode = value(f["mode"])
        if mode not in (0, 1, 2):
            raise IsaError("IM takes 0, 1 or 2")
        f["im"] = mode
        b = [0xED, (0x46, 0x56, 0x5E)[mode]]
    elif insn.form == "RST p":
        p = value(f["target"])
        if p & ~0x38:
            raise IsaError("RST takes 0x00, 0x08, ... 0x38")
        f["t"] = p
        b = [0xC7 | p]
    elif "target" in f:
        t = value(f["target"]) & 0xFFFF
        f["t"] = t
        if f.get("rel"):
            off = t - (pc + 2)
            if not -128 <= off <= 127:
                raise IsaError("relative jump out of range: target %04X from %04X" % (t, pc))
            b = [f["op"], off & 0xFF]
        else:
            b = [f["op"]] + word(t)
    elif "bitop" in f:
        bit = value(f["b"])
        if not 0 <= bit <= 7:
            raise IsaError("bit number must be 0-7")
        f["bit"] = bit
        op = f["base"] | bit << 3 | f["reg"]
        if "xy" in f:
            f["dv"] = value(f["d"])
            b = [f["pre"], 0xCB, disp(f["dv"]), op]
        else:
            b = [0xCB, op]
    elif "cbop" in f:
        f["dv"] = value(f["d"])
        b = [f["pre"], 0xCB, disp(f["dv"]), f["cbop"]]
    elif "enc" in f:
        b = list(f["enc"])
    else:
        b = [f["pre"]] if "pre" in f else []
        b.append(f["op"])
        if "d" in f:
            f["dv"] = value(f["d"])
            b.append(disp(f["dv"]))
        if "nn" in f:
            f["nv"] = value(f["nn"]) & 0xFFFF
            b += word(value(f["nn"]))
        if "n" in f:
            f["nv"] = byte(value(f["n"]), "immediate")
            b.append(f["nv"])
    if len(b) != insn.size:
        raise IsaError("internal: %s encoded to %d bytes, expected %d" % (insn.form, len(b), insn.size))
    insn.bytes = b
