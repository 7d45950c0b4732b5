// m6809_sequences: writes random 6809 instruction sequences as one listing,
// and a header that names them, for the check that runs their translation
// with the fast paths on and off.
//   m6809_sequences --seed N --count N --files N --listing PREFIX --header FILE
// writes PREFIX_0.lst to PREFIX_<files-1>.lst, the sequences shared out in
// order (so that their translations compile side by side).
// Each sequence has a slot of 256 bytes from 0x6400 up and ends at the
// sentinel 0xFF00 unless it faults or waits longer than its run may. It holds
// every addressing form and indexed mode, TFR/EXG pairs, stack masks, short
// and long branches (never-taken ones too, often as a routine's last
// instruction), computed jumps and calls, calls nested past the native bound,
// RTS, PULS PC and RTI, counted loops and idle waits; its routines end in every
// way a routine can. The same seed writes the same listing.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/splitmix.h"

namespace {

constexpr uint16_t FIRST_SLOT = 0x6400;
constexpr uint16_t SLOT = 0x100;
constexpr int MAX_COUNT = 150;  // up to 0xFA00; 0xFA00-0xFDFF stays clear
constexpr uint16_t IRQ_HANDLER = 0xFE00;
// RAM the sequences' own bookkeeping uses (random accesses may hit it too).
constexpr uint16_t IRQ_COUNT = 0x1DFF;
constexpr uint16_t LOOP_COUNTS = 0x1DF0;
constexpr uint16_t DEPTH = 0x1DEF;
// The native calls' nesting bound, which the nested calls go past.
constexpr int CALL_BOUND = 48;

struct Random {
  uint64_t s;
  uint64_t next() { return splitmix_next(&s); }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T, size_t N>
  const T& pick(const T (&a)[N]) {
    return a[below(static_cast<int>(N))];
  }
};

std::string hex(unsigned v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "$%0*X", digits, v);
  return b;
}

struct Line {
  std::string op, operand;  // operand may hold @T: the target's label
  int size = 5;             // bytes, at most
  int target = -1;          // a branch or a reference: the line it names
  bool short_branch = false;
  bool directive = false;   // ROUTINE or IDLE: no bytes, no label
  bool entry = false;       // where a branch or jump may land
  bool self = false;        // the operand names this line's own label (@S)
  std::string label;        // a subroutine's own label
};

struct Sub {
  std::string name;
  std::vector<Line> lines;
};

class Sequence {
 public:
  Sequence(Random& r, int n) : r_(r), n_(n) {}
  std::string write();

 private:
  Random& r_;
  int n_;
  std::vector<Line> lines_;
  std::vector<Sub> subs_;                   // routines after the main part
  std::vector<std::pair<int, int>> table_;  // FDB words: (sub or -1, line)
  std::vector<int> pending_;               // forward references to lines not yet made
  int budget_ = 0;

  std::string name(int line) const { return "s" + std::to_string(n_) + "_" + std::to_string(line); }
  std::string sub_name(int sub) const { return "s" + std::to_string(n_) + "_sub" + std::to_string(sub); }
  static std::string word(size_t w) { return "@W" + std::to_string(w) + "@"; }
  Line& add(std::string op, std::string operand = "", bool entry = false) {
    Line l;
    l.op = std::move(op);
    l.operand = std::move(operand);
    l.entry = entry;
    lines_.push_back(l);
    budget_ += l.size;
    return lines_.back();
  }
  uint16_t address();
  std::string indexed(bool s_moves, bool indirect_ok);
  std::string memory(bool s_moves);
  void plain(bool s_moves);
  void branch();
  void loop();
  void idle();
  void computed_jump();
  void call();
  void end_routine();
  std::vector<Line> sub_body(const char* how);
};

// A data address: RAM mostly, and the other pages the bus has, with their edges.
uint16_t Sequence::address() {
  switch (r_.below(20)) {
    case 0: case 1: return static_cast<uint16_t>(0x1E00 + r_.below(0x200));  // sprite RAM
    case 2: case 3: case 4: return static_cast<uint16_t>(0x2000 + r_.below(0x1000));  // video RAM
    case 5: case 6: return static_cast<uint16_t>(0x3800 + r_.below(0x200));  // palette
    case 7: return static_cast<uint16_t>(0x6000 + r_.below(0xA000));       // ROM
    case 8: case 9: return static_cast<uint16_t>(0x800 * (1 + r_.below(7)) - 1);  // a page's last byte
    default: return static_cast<uint16_t>(r_.below(0x1E00));
  }
}

std::string Sequence::indexed(bool s_moves, bool indirect_ok) {
  static const char* const regs[] = {"X", "Y", "U", "S"};
  const std::string R = regs[r_.below(s_moves ? 4 : 3)];
  const bool ind = indirect_ok && r_.chance(25);
  std::string body;
  switch (r_.below(ind ? 10 : 12)) {
    case 0: body = "," + R; break;
    case 1: body = "A," + R; break;
    case 2: body = "B," + R; break;
    case 3: body = "D," + R; break;
    case 4: body = std::to_string(r_.below(32) - 16) + "," + R; break;
    case 5: body = "<" + std::to_string(r_.below(256) - 128) + "," + R; break;
    case 6: body = ">" + std::to_string(r_.below(65536) - 32768) + "," + R; break;
    case 7: body = (r_.chance(50) ? "<@S" : "@S") + std::string(",PCR"); break;
    case 8: body = r_.chance(50) ? ",--" + R : "," + R + "++"; break;
    case 9: body = ind ? hex(address(), 4) : (r_.chance(50) ? ",-" + R : "," + R + "+"); break;
    case 10: body = ",-" + R; break;
    default: body = "," + R + "+"; break;
  }
  return ind ? "[" + body + "]" : body;
}

std::string Sequence::memory(bool s_moves) {
  switch (r_.below(3)) {
    case 0: return "<" + hex(static_cast<unsigned>(r_.below(256)), 2);
    case 1: return ">" + hex(address(), 4);
    default: return indexed(s_moves, true);
  }
}

// One instruction that neither branches nor leaves; `s_moves`: it may move S.
void Sequence::plain(bool s_moves) {
  static const char* const ops8[] = {"LD", "ADD", "ADC", "SUB", "SBC", "CMP", "AND", "BIT", "OR", "EOR", "ST"};
  static const char* const unary[] = {"NEG", "COM", "LSR", "ROR", "ASR", "ASL", "ROL", "DEC", "INC", "TST", "CLR"};
  static const char* const inherent[] = {"NOP", "DAA", "SEX", "MUL", "ABX"};
  static const char* const regs16[] = {"D", "X", "Y", "U", "S"};
  static const char* const regs8[] = {"A", "B", "DP"};
  static const char* const stack_regs[] = {"CC", "A", "B", "DP", "X", "Y", "@", "PC"};
  auto operand = [&](bool immediate, int bytes) {
    if (immediate && r_.chance(25)) return "#" + hex(static_cast<unsigned>(r_.below(bytes == 1 ? 256 : 65536)), bytes * 2);
    return memory(s_moves);
  };
  std::string self;
  Line* l = nullptr;
  switch (r_.below(s_moves ? 12 : 10)) {
    case 0: case 1: case 2: {
      const std::string op = r_.pick(ops8);
      l = &add(op + (r_.chance(50) ? "A" : "B"), operand(op != "ST", 1));
      break;
    }
    case 3: {
      static const char* const ops16[] = {"LDD", "STD", "ADDD", "SUBD", "CMPD", "LDX", "STX", "CMPX", "LDY", "STY",
                                          "CMPY", "LDU", "STU", "CMPU", "CMPS", "STS"};
      const std::string op = r_.pick(ops16);
      l = &add(op, operand(op.rfind("ST", 0) != 0, 2));
      break;
    }
    case 4: case 5: {
      const std::string op = r_.pick(unary);
      if (r_.chance(35)) l = &add(op + (r_.chance(50) ? "A" : "B"));
      else l = &add(op, memory(s_moves));
      break;
    }
    case 6: {
      static const char* const lea[] = {"LEAX", "LEAY", "LEAU"};
      l = &add(r_.pick(lea), indexed(s_moves, true));
      break;
    }
    case 7: l = &add(r_.pick(inherent)); break;
    case 8: {
      const bool wide = r_.chance(60);
      const char* a = wide ? regs16[r_.below(s_moves ? 5 : 4)] : r_.pick(regs8);
      const char* b = wide ? regs16[r_.below(s_moves ? 5 : 4)] : r_.pick(regs8);
      l = &add(r_.chance(50) ? "TFR" : "EXG", std::string(a) + "," + b);
      break;
    }
    case 9: {
      // A push and its pull with the same mask (S or U), or ANDCC/ORCC.
      if (r_.chance(20)) {
        l = &add(r_.chance(50) ? "ANDCC" : "ORCC", "#" + hex(static_cast<unsigned>(r_.below(256)), 2));
        break;
      }
      const bool on_u = r_.chance(30);
      std::string mask;
      for (int k = 0; k < 7; ++k)
        if (r_.chance(40)) mask += std::string(mask.empty() ? "" : ",") + (k == 6 ? (on_u ? "S" : "U") : stack_regs[k]);
      if (mask.empty()) mask = "A";
      add(on_u ? "PSHU" : "PSHS", mask);
      plain(false);
      l = &add(on_u ? "PULU" : "PULS", mask);
      break;
    }
    case 10: {
      // A push or pull on its own: S (or U) moves.
      const bool on_u = r_.chance(40);
      std::string mask;
      for (int k = 0; k < 8; ++k) {
        if (k == 7 && (on_u || r_.chance(50))) continue;  // PC only pushed: a pull of it is a jump
        if (r_.chance(35)) mask += std::string(mask.empty() ? "" : ",") + (k == 6 ? (on_u ? "S" : "U") : stack_regs[k]);
      }
      if (mask.empty()) mask = "B";
      if (mask.find("PC") != std::string::npos || r_.chance(50)) l = &add(on_u ? "PSHU" : "PSHS", mask);
      else l = &add(on_u ? "PULU" : "PULS", mask);
      break;
    }
    default: {
      static const char* const s_ops[] = {"LEAS", "LDS"};
      const std::string op = r_.pick(s_ops);
      if (op == "LEAS") l = &add(op, indexed(true, true));
      else l = &add(op, r_.chance(70) ? "#" + hex(static_cast<unsigned>(0x100 + r_.below(0x1C00)), 4) : memory(true));
      break;
    }
  }
  if (l->operand.find("@S") != std::string::npos) l->self = true;
}

// A forward branch, short or long, of any condition (BRA and BRN too).
void Sequence::branch() {
  static const char* const conds[] = {"RA", "RN", "HI", "LS", "CC", "CS", "NE", "EQ",
                                      "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE"};
  const std::string c = r_.pick(conds);
  Line& l = add("B" + c);
  l.short_branch = r_.chance(60);
  if (!l.short_branch) l.op = "L" + l.op;
  l.size = 4;
  l.target = -2 - r_.below(12);  // resolved to a later line when it exists
  pending_.push_back(static_cast<int>(lines_.size()) - 1);
}

// A counted loop on a RAM counter, its body a few instructions.
void Sequence::loop() {
  const std::string counter = ">" + hex(LOOP_COUNTS + static_cast<unsigned>(r_.below(15)), 4);
  add("LDA", "#" + std::to_string(1 + r_.below(4)), true);
  add("STA", counter);
  const int start = static_cast<int>(lines_.size());
  for (int k = 1 + r_.below(3); k > 0; --k) plain(false);
  add("DEC", counter);
  Line& l = add(r_.chance(70) ? "BNE" : "LBNE");
  l.size = 4;
  l.target = start;
  l.short_branch = l.op == "BNE";
}

// An idle wait for the next interrupt: the loop polls what the handler counts.
void Sequence::idle() {
  const std::string count = ">" + hex(IRQ_COUNT, 4);
  add("ANDCC", "#$EF", true);
  add("CLR", count);
  const int start = static_cast<int>(lines_.size());
  add("TST", count);
  Line& out = add(r_.chance(50) ? "BNE" : "LBNE");
  out.size = 4;
  out.short_branch = out.op == "BNE";
  out.target = start + 4;
  Line& mark = add("IDLE");
  mark.directive = true;
  mark.size = 0;
  Line& back = add(r_.chance(50) ? "BRA" : "JMP");
  back.target = start;
  back.short_branch = back.op == "BRA";
  back.size = 4;
  if (back.op == "JMP") back.operand = "@T";
}

// A jump to a later line through a register, a table or a transfer.
void Sequence::computed_jump() {
  const int target = -2 - r_.below(10);
  static const char* const regs[] = {"X", "Y", "U"};
  const std::string R = r_.pick(regs);
  const int first = static_cast<int>(lines_.size());
  switch (r_.below(6)) {
    case 0: add("LD" + R, "#@T", true); add("JMP", "," + R); break;
    case 1: add("LEA" + R, "@T,PCR", true); add("JMP", "," + R); break;
    case 2: add("LDD", "#@T", true); add("TFR", "D,PC"); break;
    case 3: add("LD" + R, "#@T", true); add("EXG", R + ",PC"); break;
    case 4:
      table_.push_back({-1, target});
      add("LD" + R, "#" + word(table_.size() - 1), true);
      add("JMP", r_.chance(50) ? "[," + R + "++]" : "[," + R + "]");
      break;
    default:
      table_.push_back({-1, target});
      add("JMP", "[" + word(table_.size() - 1) + "]", true);
      break;
  }
  if (lines_[first].operand.find("@T") != std::string::npos) {
    lines_[first].target = target;
    pending_.push_back(first);
  } else {
    pending_.push_back(-100 - static_cast<int>(table_.size() - 1));
  }
}

// A subroutine's body: a few instructions, then its way back.
std::vector<Line> Sequence::sub_body(const char* how) {
  std::vector<Line> saved;
  saved.swap(lines_);
  const int saved_budget = budget_;
  const bool pushes = !std::strcmp(how, "PULS");
  if (pushes) add("PSHS", "A,X");
  for (int k = r_.below(4); k > 0; --k) plain(false);
  if (!std::strcmp(how, "RTI")) {
    add("ORCC", "#$80");
    add("PSHS", "U,Y,X,DP,B,A,CC");
    if (r_.chance(50)) plain(false);
    add("RTI");
  } else if (pushes) {
    add("PULS", "A,X,PC");
  } else {
    add(how);
  }
  std::vector<Line> body;
  body.swap(lines_);
  lines_.swap(saved);
  budget_ = saved_budget;
  for (const Line& l : body) budget_ += l.size;
  return body;
}

// A call of a subroutine: by JSR, BSR, LBSR or through a pointer; or calls
// nested deeper than the native bound.
void Sequence::call() {
  const int sub = static_cast<int>(subs_.size());
  const std::string callee = sub_name(sub);
  if (r_.chance(15)) {
    // Two routines calling each other until a RAM count runs out.
    const std::string depth = ">" + hex(DEPTH, 4);
    add("LDA", "#" + std::to_string(1 + r_.below(CALL_BOUND + 12)), true);
    add("STA", depth);
    add("JSR", callee);
    auto line = [](const char* label, const std::string& op, const std::string& operand) {
      Line l;
      l.label = label;
      l.op = op;
      l.operand = operand;
      return l;
    };
    subs_.push_back({callee, {line("", "DEC", depth), line("", "BEQ", callee + "_done"), line("", "JSR", sub_name(sub + 1)),
                              line("", r_.chance(50) ? "INCA" : "INCB", ""), line("", "RTS", "")}});
    subs_.back().lines.back().label = callee + "_done";
    subs_.push_back({sub_name(sub + 1), {line("", "JSR", callee), line("", "RTS", "")}});
    budget_ += 30;
    return;
  }
  static const char* const ways[] = {"RTS", "RTS", "PULS", "RTI"};
  subs_.push_back({callee, sub_body(r_.pick(ways))});
  static const char* const regs[] = {"X", "Y", "U"};
  const std::string R = r_.pick(regs);
  switch (r_.below(7)) {
    case 0: case 1: add("JSR", callee, true); break;
    case 2: add("LBSR", callee, true); break;
    case 3: add("LD" + R, "#" + callee, true); add("JSR", "," + R); break;
    case 4:
      table_.push_back({sub, -1});
      add("LD" + R, "#" + word(table_.size() - 1), true);
      add("JSR", r_.chance(50) ? "[," + R + "++]" : "[," + R + "]");
      break;
    case 5:
      table_.push_back({sub, -1});
      add("JSR", "[" + word(table_.size() - 1) + "]", true);
      break;
    default:
      table_.push_back({sub, -1});
      add("JSR", "[" + word(table_.size() - 1) + ",PCR]", true);
      break;
  }
}

// A routine ends here: what came last is its last instruction.
void Sequence::end_routine() {
  if (lines_.back().op == "ROUTINE") return;
  Line& l = add("ROUTINE", "TRANSCRIBED");
  l.directive = true;
  l.size = 0;
}

std::string Sequence::write() {
  const std::string prefix = "s" + std::to_string(n_);
  add("ROUTINE", "TRANSCRIBED").directive = true;
  lines_.back().size = 0;
  while (budget_ < 130) {
    const int what = r_.below(100);
    const size_t before = lines_.size();
    if (what < 48) plain(r_.chance(10));
    else if (what < 62) branch();
    else if (what < 68) loop();
    else if (what < 71) idle();
    else if (what < 78) computed_jump();
    else if (what < 86) call();
    else {
      // A routine's end, often right after a branch that never branches.
      if (r_.chance(50)) {
        Line& l = add(r_.chance(50) ? "BRN" : "LBRN");
        l.size = 4;
        l.target = -2 - r_.below(6);
        l.short_branch = l.op == "BRN";
        pending_.push_back(static_cast<int>(lines_.size()) - 1);
      } else if (r_.chance(50)) {
        branch();
      }
      end_routine();
    }
    if (lines_.size() > before && !lines_[before].directive && lines_[before].op != "BRN" && lines_[before].op != "LBRN")
      lines_[before].entry = true;
  }
  add("JMP", ">$FF00", true);
  const int last = static_cast<int>(lines_.size()) - 1;
  // Forward targets: the entry that many lines on, or the final JMP.
  std::vector<int> entries;
  for (int i = 0; i <= last; ++i)
    if (lines_[i].entry) entries.push_back(i);
  auto resolve = [&](int from, int code) {
    int k = 0;
    while (k < static_cast<int>(entries.size()) && entries[k] <= from) ++k;
    k += -2 - code;
    return k < static_cast<int>(entries.size()) ? entries[k] : last;
  };
  for (int p : pending_) {
    if (p <= -100) {
      std::pair<int, int>& t = table_[-100 - p];
      int from = 0;
      for (int i = last; i >= 0; --i)
        if (lines_[i].operand.find(word(-100 - p)) != std::string::npos) from = i;
      t.second = resolve(from, t.second);
    } else if (lines_[p].target < -1) {
      lines_[p].target = resolve(p, lines_[p].target);
    }
  }
  // Short branches whose target may lie too far become long.
  for (int i = 0; i <= last; ++i) {
    Line& l = lines_[i];
    if (!l.short_branch || l.target < 0) continue;
    int distance = 0;
    if (l.target > i)
      for (int k = i + 1; k < l.target; ++k) distance += lines_[k].size;
    else
      for (int k = l.target; k <= i; ++k) distance += lines_[k].size;
    if (distance > 120) {
      l.short_branch = false;
      l.op = l.op == "BRA" ? "LBRA" : "L" + l.op;
    }
  }
  std::vector<bool> named(lines_.size(), false);
  for (const Line& l : lines_)
    if (l.target >= 0) named[l.target] = true;
  for (const auto& t : table_)
    if (t.first < 0 && t.second >= 0) named[t.second] = true;
  for (int i = 0; i <= last; ++i)
    if (lines_[i].self) named[i] = true;

  char org[32];
  std::snprintf(org, sizeof org, "        ORG     $%04X\n", FIRST_SLOT + n_ * SLOT);
  std::string out = org;
  int routines = 0;
  std::string carried;  // a label for the next line that takes one
  auto put_line = [&](std::string label, const Line& l, std::string text) {
    if (!carried.empty()) label = carried + ": " + label;
    carried.clear();
    out += label + "        " + l.op + (text.empty() ? "" : "    " + text) + "\n";
  };
  auto words = [&](std::string text) {
    for (size_t w = 0; w < table_.size(); ++w)
      for (size_t at = text.find(word(w)); at != std::string::npos; at = text.find(word(w)))
        text.replace(at, word(w).size(), prefix + "_w" + std::to_string(w));
    return text;
  };
  for (int i = 0; i <= last; ++i) {
    const Line& l = lines_[i];
    std::string text = l.operand;
    auto put = [&](const std::string& key, const std::string& value) {
      for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) text.replace(at, key.size(), value);
    };
    if (l.target >= 0) {
      if (text.empty()) text = name(l.target);
      put("@T", name(l.target));
    }
    put("@S", name(i));
    text = words(text);
    if (l.op == "ROUTINE") {
      if (named[i]) carried = name(i);
      out += "        ROUTINE " + prefix + (routines ? "_r" + std::to_string(routines) : "") + " TRANSCRIBED\n";
      ++routines;
      continue;
    }
    if (l.op == "IDLE") {
      out += "        IDLE\n";
      continue;
    }
    put_line(named[i] ? name(i) + ": " : "", l, text);
  }
  for (const Sub& sub : subs_) {
    out += "        ROUTINE " + sub.name + " TRANSCRIBED\n";
    for (size_t k = 0; k < sub.lines.size(); ++k) {
      const Line& l = sub.lines[k];
      std::string label;  // the ROUTINE line names the first
      if (!l.label.empty()) label += l.label + ": ";
      std::string text = words(l.operand);
      if (const size_t at = text.find("@S"); at != std::string::npos) {
        const std::string own = sub.name + "_" + std::to_string(k);
        label += own + ": ";
        text.replace(at, 2, own);
      }
      put_line(label, l, text);
    }
  }
  for (size_t w = 0; w < table_.size(); ++w) {
    const auto [sub, line] = table_[w];
    out += prefix + "_w" + std::to_string(w) + ": FDB     " + (sub >= 0 ? sub_name(sub) : name(line)) + "\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 0;
  int count = 0, files = 1;
  std::string listing, header;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--seed")) seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--count")) count = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--files")) files = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--listing")) listing = argv[i + 1];
    else if (!std::strcmp(argv[i], "--header")) header = argv[i + 1];
  }
  if (listing.empty() || header.empty() || count < 1 || count > MAX_COUNT || files < 1) {
    std::fprintf(stderr, "usage: m6809_sequences --seed N --count 1-%d --files N --listing PREFIX --header FILE\n", MAX_COUNT);
    return 2;
  }
  Random r{seed};
  char text[256];
  // Files beyond the count stay without a sequence (their names are fixed).
  std::snprintf(text, sizeof text,
                "; Random instruction sequences written by m6809_sequences from seed %" PRIu64 "; do not edit.\n"
                "        ORG     $%04X\n"
                "        ROUTINE sequences_irq TRANSCRIBED\n"
                "        INC     >$%04X\n"
                "        RTI\n",
                seed, IRQ_HANDLER, IRQ_COUNT);
  std::vector<std::string> out(static_cast<size_t>(files));
  out[0] = text;
  std::string entries;
  for (int n = 0; n < count; ++n) {
    Sequence s(r, n);
    out[static_cast<size_t>(n * files / count)] += s.write();
    std::snprintf(text, sizeof text, "%s0x%04X", n ? ", " : "", FIRST_SLOT + n * SLOT);
    entries += text;
  }
  std::snprintf(text, sizeof text,
                "// Written by m6809_sequences; do not edit.\n#pragma once\n#include <cstdint>\n\n"
                "constexpr uint64_t SEQUENCE_SEED = %" PRIu64 "u;\nconstexpr uint16_t SEQUENCE_IRQ_HANDLER = 0x%04X;\n"
                "constexpr uint16_t SEQUENCE_IRQ_COUNT = 0x%04X;\n",
                seed, IRQ_HANDLER, IRQ_COUNT);
  std::string h = text;
  h += "constexpr uint16_t SEQUENCE_ENTRIES[] = {" + entries + "};\n";
  for (int f = 0; f < files; ++f) {
    std::ofstream file(listing + "_" + std::to_string(f) + ".lst", std::ios::binary);
    if (f) file << "; Random instruction sequences written by m6809_sequences; do not edit.\n";
    file << out[static_cast<size_t>(f)];
    if (!file) return 1;
  }
  std::ofstream file(header, std::ios::binary);
  file << h;
  return file ? 0 : 1;
}
