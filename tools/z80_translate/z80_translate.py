#!/usr/bin/env python3
"""Z80 translator: assembles the sound program's listings and renders every
routine as native C++ for the sound-CPU runtime (board/z80.h).

  z80_translate.py --cpp OUT.cpp [--image OUT.bin] [--image-cpp OUT.cpp --image-symbol NAME]
                   [--report OUT.txt] LISTING...

All listings of the program are read together (code in one may jump into
another). The listing format is described in docs/z80-listings.md. Any failed
assertion or unknown instruction stops the build with file:line and the reason.
"""

import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import z80_isa  # noqa: E402
import z80_emit  # noqa: E402
from z80_emit import Emitter  # noqa: E402

IMAGE_SIZE = 0x8000
FIXED_ENTRIES = (0x0000, 0x0038)  # reset and the mode-1 interrupt


class ListingError(Exception):
    pass


class Routine:
    def __init__(self, name, pc, where, reason=None):
        self.name = name
        self.pc = pc
        self.where = where
        self.reason = reason
        self.source = None
        self.expected_entries = None
        self.pcs = []


class Program:
    def __init__(self):
        self.insns = {}        # pc -> Insn
        self.data = []         # (start, length, where)
        self.labels = {}       # name -> pc
        self.names = {}        # pc -> [names]
        self.routines = {}     # pc -> Routine (declared)
        self.pending = []      # (insn, expr_text, where, kind) resolved in pass 2
        self.checks = []       # ("entries"|"routines", where, (lo, hi), expected)
        self.external = set()  # PCs outside the listings that control may reach (tests)
        self.known_data = []   # (pc, size, [expr], where): data whose bytes the listing gives
        self.known = {}        # address -> byte of everything assembled


NUM = re.compile(r"^(\$[0-9a-fA-F]+|0x[0-9a-fA-F]+|%[01]+|[0-9][0-9a-fA-F]*h|[0-9]+)$", re.I)


def parse_number(tok):
    t = tok.lower()
    if t.startswith("$"):
        return int(t[1:], 16)
    if t.startswith("%"):
        return int(t[1:], 2)
    if t.startswith("0x"):
        return int(t, 16)
    if t.endswith("h"):
        return int(t[:-1], 16)
    return int(t, 10)


def evaluate(expr, labels, where, here=None):
    """Sums and differences of numbers and labels, with parentheses and unary minus."""
    tokens = re.findall(r"\$[0-9a-fA-F]+|0x[0-9a-fA-F]+|%[01]+|[A-Za-z_.][A-Za-z0-9_.]*|[0-9][0-9a-fA-F]*h?|[-+()*]",
                        expr)
    if "".join(tokens).replace(" ", "") != expr.replace(" ", ""):
        raise ListingError("%s: cannot read the expression '%s'" % (where, expr))
    pos = [0]

    def atom():
        tok = tokens[pos[0]] if pos[0] < len(tokens) else None
        pos[0] += 1
        if tok == "-":
            return -atom()
        if tok == "+":
            return atom()
        if tok == "(":
            v = total()
            if pos[0] >= len(tokens) or tokens[pos[0]] != ")":
                raise ListingError("%s: missing ) in '%s'" % (where, expr))
            pos[0] += 1
            return v
        if tok is None:
            raise ListingError("%s: incomplete expression '%s'" % (where, expr))
        if tok == "*" and here is not None:
            return here
        if NUM.match(tok):
            return parse_number(tok)
        if tok in labels:
            return labels[tok]
        raise ListingError("%s: unknown name '%s'" % (where, tok))

    def total():
        v = atom()
        while pos[0] < len(tokens) and tokens[pos[0]] in "+-":
            op = tokens[pos[0]]
            pos[0] += 1
            v = v + atom() if op == "+" else v - atom()
        return v

    v = total()
    if pos[0] != len(tokens):
        raise ListingError("%s: cannot read the expression '%s'" % (where, expr))
    return v


KEYWORDS = ("org", "routine", "data", "db", "dw", "noreturn", "region", "external", "equ", "idle")

# What an idle loop's pass may hold besides the jump that closes it: after such
# a pass nothing but the interrupt enable has changed, so every pass is like
# the one before and the runtime may skip passes up to the next event.
IDLE_FORMS = ("EI", "NOP")


def read_listing(path, prog):
    """Pass 1: sizes and addresses; operand values wait for every name."""
    pc = None
    noreturn = None
    idle = None
    for number, raw in enumerate(open(path, encoding="utf-8"), 1):
        where = "%s:%d" % (os.path.basename(path), number)
        line = raw.split(";", 1)[0].strip()
        if not line:
            continue
        at = None
        m = re.match(r"^@([$0-9A-Fa-fx]+)(?:=([A-Za-z_][A-Za-z0-9_]*))?\s*(.*)$", line)
        if m:
            at = (parse_number(m.group(1) if m.group(1).startswith(("$", "0x")) else "$" + m.group(1)),
                  m.group(2))
            line = m.group(3)
        m = re.match(r"^([A-Za-z_][A-Za-z0-9_]*)\s*(?:=|\s[Ee][Qq][Uu]\s)\s*(.+)$", line)
        if m and m.group(1).lower() not in KEYWORDS:
            define(prog, m.group(1), evaluate(m.group(2), prog.labels, where, pc), where)
            continue
        m = re.match(r"^([A-Za-z_][A-Za-z0-9_]*):\s*(.*)$", line)
        label = None
        if m:
            label, line = m.group(1), m.group(2)
        if at is not None or label:
            if pc is None:
                raise ListingError("%s: a PC or label before ORG" % where)
            if at is not None:
                if at[0] != pc:
                    raise ListingError("%s: expected this line at %04X, it is at %04X (%+d bytes)"
                                       % (where, at[0], pc, pc - at[0]))
                if at[1]:
                    prog.names.setdefault(pc, []).append(at[1])
            if label:
                define(prog, label, pc, where)
                prog.names.setdefault(pc, []).append(label)
        if not line:
            continue
        words = line.split(None, 1)
        op = words[0].lower()
        arg = words[1].strip() if len(words) > 1 else ""
        if idle and op in KEYWORDS:
            raise ListingError("%s: IDLE belongs right before the jump that closes an idle loop" % idle)
        if op == "idle":
            if arg:
                raise ListingError("%s: IDLE takes nothing" % where)
            idle = where
            continue
        if op in KEYWORDS:
            pc, noreturn = directive(prog, op, arg, pc, noreturn, path, where)
            continue
        if pc is None:
            raise ListingError("%s: instruction before ORG" % where)
        try:
            insn = z80_isa.decode(words[0], arg)
        except z80_isa.IsaError as e:
            raise ListingError("%s: %s" % (where, e))
        insn.pc = pc
        insn.text = (words[0].lower() + " " + arg).strip()
        insn.where = where
        insn.noreturn = noreturn
        insn.idle = idle
        idle = None
        if noreturn and insn.flow() != "call":
            raise ListingError("%s: NORETURN applies to a CALL or RST" % where)
        noreturn = None
        if pc in prog.insns:
            raise ListingError("%s: two instructions start at %04X" % (where, pc))
        prog.insns[pc] = insn
        pc += insn.size
        if pc > 0x10000:
            raise ListingError("%s: code runs past 0xFFFF" % where)
    if noreturn:
        raise ListingError("%s: NORETURN at the end of the listing" % path)
    if idle:
        raise ListingError("%s: IDLE belongs right before the jump that closes an idle loop" % idle)


def define(prog, name, value, where):
    if name in prog.labels and prog.labels[name] != value:
        raise ListingError("%s: the name %s is given twice" % (where, name))
    prog.labels[name] = value


def directive(prog, op, arg, pc, noreturn, path, where):
    """One directive line; returns the PC and the pending NORETURN after it."""
    words = arg.split()
    if op == "org":
        return evaluate(arg, prog.labels, where, pc), noreturn
    if op == "external":
        if len(words) < 2:
            raise ListingError("%s: EXTERNAL name PC" % where)
        value = evaluate(" ".join(words[1:]), prog.labels, where, pc)
        define(prog, words[0], value, where)
        prog.external.add(value)
        return pc, noreturn
    if op == "region":
        m = re.match(r"^(ALL|\S+\s*-\s*\S+)\s+(ENTRIES|ROUTINES)\s+(\d+)$", arg, re.I)
        if not m or (m.group(2).upper() == "ROUTINES" and m.group(1).upper() != "ALL"):
            raise ListingError("%s: REGION lo-hi ENTRIES n, REGION ALL ENTRIES n or REGION ALL ROUTINES n" % where)
        if m.group(1).upper() == "ALL":
            span = (0, 0xFFFF)
        else:
            lo, hi = m.group(1).split("-")
            span = (evaluate(lo, prog.labels, where, pc), evaluate(hi, prog.labels, where, pc))
        prog.checks.append((m.group(2).lower(), where, span, int(m.group(3))))
        return pc, noreturn
    if pc is None:
        raise ListingError("%s: %s before ORG" % (where, op.upper()))
    if op == "routine":
        if len(words) < 2 or words[1].upper() not in ("TRANSCRIBED", "RECONSTRUCTED"):
            raise ListingError("%s: ROUTINE name TRANSCRIBED|RECONSTRUCTED [ENTRIES n] [note]" % where)
        if pc in prog.routines:
            raise ListingError("%s: a routine already starts at %04X" % (where, pc))
        rest = words[2:]
        expected = None
        if len(rest) >= 2 and rest[0].upper() == "ENTRIES":
            expected = (int(rest[1], 0), where)
            rest = rest[2:]
        r = Routine(words[0], pc, where, " ".join(rest) or None)
        r.source = words[1].lower()
        r.expected_entries = expected
        prog.routines[pc] = r
        define(prog, words[0], pc, where)
        prog.names.setdefault(pc, []).append(words[0])
        return pc, noreturn
    if op == "data":
        length = evaluate(arg, prog.labels, where, pc)
        if length <= 0:
            raise ListingError("%s: a data stretch needs a length" % where)
        prog.data.append((pc, length, where))
        return pc + length, noreturn
    if op in ("db", "dw"):
        values = [x.strip() for x in arg.split(",") if x.strip()]
        size = 1 if op == "db" else 2
        if not values:
            raise ListingError("%s: %s needs values" % (where, op.upper()))
        prog.data.append((pc, size * len(values), where))
        prog.known_data.append((pc, size, values, where))
        return pc + size * len(values), noreturn
    if op == "noreturn":
        if arg.upper() not in ("TABLE", "DISCARDED"):
            raise ListingError("%s: NORETURN TABLE|DISCARDED" % where)
        return pc, arg.lower()
    raise ListingError("%s: %s is not a directive here" % (where, op.upper()))


def assemble(prog):
    """Pass 2: operand values, encodings, assertions and the byte image."""
    for insn in prog.insns.values():
        try:
            z80_isa.encode(insn, lambda e, w=insn.where, h=insn.pc: evaluate(e, prog.labels, w, h))
        except z80_isa.IsaError as e:
            raise ListingError("%s: %s" % (insn.where, e))
    owner = {}
    for pc, insn in prog.insns.items():
        for a in range(pc, pc + insn.size):
            if a in owner:
                raise ListingError("%s: instruction at %04X overlaps %s" % (insn.where, pc, owner[a]))
            owner[a] = insn.where
    for start, length, where in prog.data:
        for a in range(start, start + length):
            if a in owner:
                raise ListingError("%s: data at %04X overlaps code of %s" % (where, a, owner[a]))
            owner[a] = where
    known = {}  # address -> byte, for every byte the listings give
    for pc, insn in prog.insns.items():
        for i, b in enumerate(insn.bytes):
            known[pc + i] = b
    for pc, size, values, where in prog.known_data:
        for v in values:
            x = evaluate(v, prog.labels, where, pc) & (0xFF if size == 1 else 0xFFFF)
            for i in range(size):
                known[pc + i] = (x >> (8 * i)) & 0xFF
            pc += size
    prog.known = known
    image = bytearray(IMAGE_SIZE)
    for a, b in known.items():
        if a < IMAGE_SIZE:
            image[a] = b
    return image


def code_text(known):
    """The known bytes as runs, in the fixture ROM-set writer's code-image format."""
    rows = ["# Sound-CPU code image written by tools/z80_translate: known bytes only."]
    addresses = sorted(a for a in known if a < IMAGE_SIZE)
    run = []
    for a in addresses:
        if run and (a != run[-1] + 1 or len(run) == 32):
            rows.append("sound %04X: %s" % (run[0], " ".join("%02X" % known[x] for x in run)))
            run = []
        run.append(a)
    if run:
        rows.append("sound %04X: %s" % (run[0], " ".join("%02X" % known[x] for x in run)))
    return "\n".join(rows) + "\n"


def successors(insn):
    """PCs reached from insn inside a routine: fall-through, jump targets, return points."""
    flow = insn.flow()
    fall = insn.pc + insn.size
    if flow in ("jump",):
        return [insn.f["t"]]
    if flow in ("cond_jump", "djnz"):
        return [insn.f["t"], fall]
    if flow in ("call", "cond_call"):
        if insn.noreturn and flow == "call":
            return []
        return [fall]
    if flow in ("ret", "jp_hl"):
        return []
    if flow == "ldir":
        return [fall]
    return [fall]


def group(prog):
    """Splits the program into routines: each entry holds what it reaches at or
    above itself by falls and jumps; shared code goes to the lowest entry."""
    entries = dict(prog.routines)
    for pc in FIXED_ENTRIES:
        if pc in prog.insns and pc not in entries:
            entries[pc] = Routine(None, pc, prog.insns[pc].where, "fixed")
    for insn in prog.insns.values():
        if insn.flow() in ("call", "cond_call"):
            t = insn.f["t"]
            if t not in entries and t not in prog.external:
                entries[t] = Routine(None, t, insn.where, "call target")
    for pc, r in entries.items():
        if pc not in prog.insns:
            raise ListingError("%s: routine entry %04X is not an instruction" % (r.where, pc))

    def reach(start):
        seen, todo = set(), [(start, None)]
        while todo:
            pc, source = todo.pop()
            if pc in seen or pc < start or pc in prog.external:
                continue
            if pc not in prog.insns:
                raise ListingError("%s: control reaches %04X, where no instruction starts"
                                   % (source.where if source else "?", pc))
            seen.add(pc)
            insn = prog.insns[pc]
            for t in successors(insn):
                # A return address where another routine begins is that routine's
                # entry: the caller comes back to it through the dispatcher.
                if insn.flow() in ("call", "cond_call") and t in entries and t != start:
                    continue
                todo.append((t, insn))
        return seen

    owner = {}
    while True:
        reached = {pc: reach(pc) for pc in sorted(entries)}
        owner = {}
        for pc in sorted(entries):
            for p in reached[pc]:
                owner.setdefault(p, pc)
        # A jump target that only higher routines reach (below their entries) starts its own routine.
        extra = []
        for pc in sorted(owner):
            insn = prog.insns[pc]
            for t in successors(insn):
                if t not in owner and t not in entries and t in prog.insns and t not in prog.external:
                    extra.append(t)
        if not extra:
            break
        for t in extra:
            entries[t] = Routine(None, t, prog.insns[t].where, "jump target")
    for pc, insn in prog.insns.items():
        if pc not in owner:
            raise ListingError("%s: no path reaches the instruction at %04X (make it data)" % (insn.where, pc))
    routines = []
    for pc in sorted(entries):
        r = entries[pc]
        r.pcs = sorted(p for p, o in owner.items() if o == pc)
        if not r.pcs:
            if pc in prog.routines:
                raise ListingError("%s: routine %s at %04X lies inside the routine of %04X (name it with a label)"
                                   % (r.where, r.name, pc, owner[pc]))
            continue
        if pc not in prog.routines:
            raise ListingError("%s: a routine starts at %04X (%s): name it with ROUTINE"
                               % (r.where, pc, r.reason))
        routines.append(r)
    return routines


def check_idle_loops(prog, routines):
    """Each IDLE jump goes back to an instruction of its routine from which
    only IDLE_FORMS run straight to it; the jump learns its pass's T states."""
    owner = {p: r.pc for r in routines for p in r.pcs}
    for insn in prog.insns.values():
        if not insn.idle:
            continue
        if insn.flow() != "jump":
            raise ListingError("%s: IDLE marks a JR or JP to an address" % insn.idle)
        pc, cycles = insn.f["t"], insn.times()
        while pc != insn.pc:
            step = prog.insns.get(pc)
            if step is None or owner.get(pc) != owner[insn.pc] or pc > insn.pc:
                raise ListingError("%s: the idle loop's jump does not go back to an instruction of its routine"
                                   " that runs straight to it" % insn.idle)
            if step.form not in IDLE_FORMS:
                raise ListingError("%s: the idle loop holds %s; only EI and NOP may wait there"
                                   % (step.where, step.text))
            cycles += step.times()
            pc += step.size
        insn.idle_cycles = cycles


def check_counts(prog, routines):
    for r in routines:
        if r.expected_entries:
            n, where = r.expected_entries
            if n != len(r.pcs):
                raise ListingError("%s: routine %s holds %d entries, expected %d" % (where, r.name, len(r.pcs), n))
    for check in prog.checks:
        kind, where, (lo, hi), expected = check
        if kind == "entries":
            n = sum(1 for pc in prog.insns if lo <= pc <= hi)
        else:
            n = len(routines)
        if n != expected:
            what = "the program" if (lo, hi) == (0, 0xFFFF) else "%04X-%04X" % (lo, hi)
            raise ListingError("%s: %s holds %d %s, expected %d" % (where, what, n, kind, expected))


def c_names(routines):
    """Unique C++ names: the board name, with the PC added where a name repeats."""
    count = {}
    for r in routines:
        count[r.name] = count.get(r.name, 0) + 1
    out = {}
    for r in routines:
        base = "z80_" + re.sub(r"[^A-Za-z0-9_]", "_", r.name)
        out[r.pc] = base if count[r.name] == 1 else "%s_%04x" % (base, r.pc)
    return out


# Branches a quick run goes on past when they do not go (their side taken
# leaves the run with the registers written back).
BRANCHES = ("cond_jump", "djnz", "cond_ret", "cond_call")


def quick_runs(prog, pcs, em, bodies):
    """Runs of two or more instructions in address order that touch nothing
    but registers and the bus (no EI or DI, which move the limit) and are no
    jump's target but the first: instructions that fall through to the next
    and branches that go on to it when they do not go (BRANCHES), closed by
    the jump, conditional jump or DJNZ that follows when there is one. Each
    starts with one test of the run's T states (its branches not taken)
    against the limit, and when it passes runs in quick form while the bus
    is plain (z80_quick_bus: not with board_fast_paths off, which asks for
    the plain paths, nor under a test's bus observer), its registers held in
    a local copy of the record.
    Returns the code to put before each run's first instruction."""
    targets = set()
    for lines in bodies:
        for line in lines:
            for m in re.finditer(r"goto l_([0-9A-F]{4});", line):
                targets.add(int(m.group(1), 16))

    def quick(i):
        insn = prog.insns[pcs[i]]
        flow = insn.flow()
        return (i + 1 < len(pcs) and pcs[i + 1] == (insn.pc + insn.size) & 0xFFFF and
                ((flow == "next" and insn.form not in ("DI", "EI")) or flow in BRANCHES))

    runs = {}
    i = 0
    while i < len(pcs):
        end = i
        while end < len(pcs) and quick(end) and (end == i or pcs[end] not in targets):
            end += 1
        # A jump, conditional jump or DJNZ right after the run closes it
        # (quick_end tells which it can render).
        last = end < len(pcs) and (end == i or pcs[end] not in targets) and prog.insns[pcs[end]]
        ending = last and em.quick_end(last, "")
        closing = bool(ending)
        if end - i + closing < 2:
            i = max(end, i + 1)
            continue
        # The registers live in the local copy `q` through the run: what the
        # run changed so far is written back wherever anything else can see
        # the record.
        insns = [prog.insns[pcs[k]] for k in range(i, end)]
        ending_text = ending[2].split("\n") if closing else []
        touched, changed = z80_emit.local_fields(z80_emit.local_text(insns) + ending_text)
        load = " ".join("q.%s = z80.%s;" % (x, x) for x in touched)

        def store(fields):
            return " ".join("z80.%s = q.%s;" % (x, x) for x in fields) or "// nothing changed"
        code, total, bound = [], 0, 0
        for k, insn in enumerate(insns):
            before = z80_emit.local_text(insns[:k])
            if insn.flow() in BRANCHES:
                lines, t, taken = em.quick_branch(insn, store(z80_emit.local_fields(
                    before + z80_emit.quick_text(insn))[1]), pcs[i])
                bound = max(bound, total + taken)
            else:
                lines, t = em.quick(insn)
            code += ["    {  // " + insn.text] + ["    " + line for line in lines] + ["    }"]
            total += t
        if closing:
            lines, t, _ = em.quick_end(last, store(changed), pcs[i])
            code += ["    {  // " + last.text] + ["    " + line for line in lines] + ["    }"]
            total += t
        else:
            code += ["    " + store(changed), "    z80.cycles = c;", "    goto l_%04X;" % pcs[end]]
        bound = "%d" % max(total, bound)
        code = [x.replace(z80_emit.RUN_BOUND, bound) for x in code]
        again = any("goto q_%04X;" % pcs[i] in x for x in code)
        runs[i] = (["  if (z80.cycles + %s < z80.check_limit && z80_quick_bus()) [[likely]] {" % bound,
                    "    uint64_t c = z80.cycles;",
                    "    [[maybe_unused]] Z80State q;", "    " + load] +
                   (["  q_%04X:" % pcs[i]] if again else []) + code + ["  }"])
        i = end + closing
    return runs


def render(prog, routines, sources):
    names = c_names(routines)
    out = ["// Generated by tools/z80_translate from " + ", ".join(os.path.basename(s) for s in sources) + ".",
           "// Do not edit: change the listing and rebuild.", "#include \"board/z80_render.h\"", ""]
    for r in routines:
        out.append("static uint16_t %s(uint16_t pc);" % names[r.pc])
    out.append("")
    callees = {p: names[r.pc] for r in routines for p in r.pcs}
    for r in routines:
        owned = set(r.pcs)
        note = r.source
        extra = " (%s)" % r.reason if r.reason else ""
        labels = ", ".join(prog.names.get(r.pc, []))
        out.append("// %s at %04X%s: %d entries; %s; %s." % (r.name, r.pc, extra, len(r.pcs),
                                                            labels or "no name", note))
        out.append("static uint16_t %s(uint16_t pc) {" % names[r.pc])
        out.append("  [[maybe_unused]] uint16_t r;")
        # Calls come in at the entry: a compare the branch predictor learns
        # per call site, before the switch's shared indirect jump.
        out.append("  if (pc == 0x%04X) goto l_%04X;" % (r.pc, r.pc))
        out.append("  switch (pc) {")
        for p in r.pcs:
            out.append("    case 0x%04X: goto l_%04X;" % (p, p))
        out.append("    default: z80_bad_entry(pc);")
        out.append("  }")
        em = Emitter(owned, callees)
        bodies = []
        for i, p in enumerate(r.pcs):
            nxt = r.pcs[i + 1] if i + 1 < len(r.pcs) else None
            bodies.append(em.instruction(prog.insns[p], nxt))
        runs = quick_runs(prog, r.pcs, em, bodies)
        for i, p in enumerate(r.pcs):
            insn = prog.insns[p]
            t = insn.times()
            tt = "%d" % t if isinstance(t, int) else "%d/%d" % t
            names_here = prog.names.get(p)
            if names_here and p != r.pc:
                out.append("  // %s" % ", ".join(names_here))
            out.append("l_%04X:  // %04X  %-20s (%s)" % (p, p, insn.text, tt))
            out += runs.get(i, [])
            out.append("  {")
            out += ["  " + line for line in bodies[i]]
            out.append("  }")
        out.append("}")
        out.append("")
    out.append("const Z80Entry z80_entry_table[] = {")
    owner = {p: r.pc for r in routines for p in r.pcs}
    for p in sorted(owner):
        out.append("    {0x%04X, %s}," % (p, names[owner[p]]))
    if not owner:
        out.append("    {0, nullptr},")
    out.append("};")
    out.append("const uint32_t z80_entry_count = %d;" % len(owner))
    return "\n".join(out) + "\n"


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cpp", required=True)
    ap.add_argument("--image")
    ap.add_argument("--code-text", help="the known bytes in the fixture writer's code-image format")
    ap.add_argument("--image-cpp")
    ap.add_argument("--image-symbol", default="z80_code_image")
    ap.add_argument("--report")
    ap.add_argument("--symbols", help="a C++ header with every label as a constexpr PC")
    ap.add_argument("listings", nargs="*")
    args = ap.parse_args(argv)
    prog = Program()
    try:
        for path in args.listings:
            read_listing(path, prog)
        image = assemble(prog)
        routines = group(prog) if prog.insns else []
        check_counts(prog, routines)
        check_idle_loops(prog, routines)
    except ListingError as e:
        sys.stderr.write("z80_translate: %s\n" % e)
        return 1
    write_if_changed(args.cpp, render(prog, routines, args.listings))
    if args.image:
        with open(args.image, "wb") as f:
            f.write(image)
    if args.code_text:
        write_if_changed(args.code_text, code_text(prog.known))
    if args.image_cpp:
        rows = ["// Generated by tools/z80_translate: the assembled code image.", "#include <cstdint>",
                "extern const uint8_t %s[%d];" % (args.image_symbol, IMAGE_SIZE),
                "const uint8_t %s[%d] = {" % (args.image_symbol, IMAGE_SIZE)]
        for i in range(0, IMAGE_SIZE, 32):
            rows.append("    " + ",".join("%d" % b for b in image[i:i + 32]) + ",")
        rows.append("};")
        write_if_changed(args.image_cpp, "\n".join(rows) + "\n")
    if args.symbols:
        rows = ["// Generated by tools/z80_translate: the listings' names and their PCs.", "#pragma once",
                "#include <cstdint>"]
        rows += ["constexpr uint16_t z80_label_%s = 0x%04X;" % (n, pc) for n, pc in sorted(prog.labels.items())]
        write_if_changed(args.symbols, "\n".join(rows) + "\n")
    if args.report:
        lines = ["%04X %-32s %4d entries  %s" % (r.pc, r.name, len(r.pcs), r.reason or r.source or "")
                 for r in routines]
        lines.append("%d routines, %d entries" % (len(routines), len(prog.insns)))
        write_if_changed(args.report, "\n".join(lines) + "\n")
    return 0


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
