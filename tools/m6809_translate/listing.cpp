/*
 * Assembles 6809 listing files into a Program: a byte image, its routines and their decoded
 * instructions. The passes run in a fixed order, and each starts only when the ones before it
 * reported no error. Reading splits every file into lines and collects constants; layout walks the
 * lines once and settles each address and size while labels are still unknown; encoding then
 * evaluates operands and writes bytes; checking compares the result with the counts and names the
 * listings state. The passes share the line list and several vectors that run parallel to the
 * program's instructions, so an index made in one pass is used in the next. Image bytes are
 * addressed by a key that joins bank and address, not by the PC alone.
 */
#include "listing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// ---------------------------------------------------------------------------
// Source lines

struct PcAssert {
  uint32_t pc;
  std::string name;  // the name a text gives this PC, when noted
};

struct Line {
  int file = 0, line = 0;
  std::vector<std::string> labels;
  std::vector<PcAssert> asserts;
  std::string op;       // mnemonic or directive, upper case
  std::string args;     // the rest, as written
  std::string operand;  // the rest without blanks (instructions)
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Carriage returns count as blanks here, so a listing with CRLF line ends reads the same. A string
// of blanks only makes both searches fail, which is why the result is tested before the substring
// is taken.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool is_ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Dots are allowed anywhere, since a leading dot marks a local label. A name that becomes a C++
// function is tested again in check(), where a dot is refused.
bool valid_name(const std::string& s) {
  if (s.empty() || !is_ident_start(s[0])) return false;
  for (char c : s)
    if (!is_ident_char(c)) return false;
  return true;
}

// An owner is a subsystem's number or a name.
bool valid_name_or_number(const std::string& s) {
  if (valid_name(s)) return true;
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Strips a comment that starts with ';' outside a character constant.
std::string strip_comment(const std::string& s) {
  // Every apostrophe flips the state, so in LDA #';' ; load the first semicolon lies inside the
  // quotes and stays, and the second one cuts the line.
  bool quote = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\'') quote = !quote;
    if (s[i] == ';' && !quote) return s.substr(0, i);
  }
  return s;
}

// ---------------------------------------------------------------------------
// The assembler's state

enum class Place : uint8_t { NONE, CODE, DATA, BYTES };

// Bytes that follow one another both at run time (from org) and in the image (from key_base). The
// image key of a PC in the stretch is key_base + (pc - org). With ORG $0100 LOAD $C000, the byte
// at PC $0105 is kept under the key of $C005.
struct Stretch {  // from one ORG to the next
  int file, line;
  int bank;
  uint16_t org;
  uint32_t key_base;  // image key of org (the ROM copy for RAM code)
  bool overlap;
  // Bytes from org to the furthest PC laid out so far, kept up to date after each instruction,
  // DATA, FCB and FDB.
  uint32_t length = 0;
  std::vector<uint8_t> expect;
  // An index into lines_ of the first EXPECT line, unlike the line member above, which is a source
  // line number.
  int expect_line = 0;
};

// What a label or ROUTINE name stands for. A local label is stored under its routine's name plus
// its own, so .loop in DRAW is found as DRAW.loop and another routine may have its own .loop. When
// two routines share a name, the first one's value stays here and ambiguous is set, which makes
// eval refuse the name instead of picking one.
struct Symbol {
  int64_t value;
  int bank;
  int file, line;
  bool routine;
  bool ambiguous;
};

// A constant keeps its text and is evaluated on first use, so it may refer to constants defined
// further down or in a later file. busy is set while its own text is being evaluated and exposes a
// definition that leads back to itself.
struct Constant {
  std::string expr;
  int file, line;
  bool busy = false, done = false;
  int64_t value = 0;
};

// A REGION line's claim about how many instructions start in lo..hi, both ends included, of one
// bank. With all set, bank and range are ignored and every instruction counts.
struct RegionCheck {
  int file, line;
  bool all;
  int bank;
  uint32_t lo, hi;
  int entries;
};

// Counts the instructions of the routines with this owner, so code that a routine continues in
// another region still counts for its owner.
struct OwnerCheck {
  int file, line;
  std::string owner;
  int entries;
};

struct Data {  // FCB / FDB items, evaluated once every label is known
  int file, line;
  uint32_t key;
  int width;
  std::vector<std::string> items;
  std::string scope;
  uint16_t pc;
  int stretch;
};

// A RESET or IRQ vector, held back until encoding because its routine may be listed after the
// VECTOR line.
struct Vector {
  int file, line;
  uint16_t address;
  std::string target;
};

// How an instruction's operand was written (decided in the layout pass, encoded later).
struct Operand {
  Mode mode = Mode::INH;
  const OpInfo* op = nullptr;
  std::string expr;       // the value, address, target or offset
  IdxForm form = IdxForm::ZERO;
  Reg reg = Reg::NONE;    // index register
  bool indirect = false;
  bool pc_literal = false;  // n,PC (an offset) rather than n,PCR (an address)
  uint8_t fixed = 0;      // stack mask or TFR post-byte
  // Bytes of the whole instruction once parse_operand returns. While parse_indexed runs it covers
  // just the post-byte and its offset.
  int size = 0;
};

// Holds the state of one assembly; run() is called once on a fresh object, since nothing clears
// the collected lines, symbols and stretches.
class Assembler {
 public:
  Assembler(Program* p, std::string* errors) : prog_(p), errors_(errors) {}
  int run(const std::vector<std::string>& paths);

 private:
  Program* prog_;
  std::string* errors_;
  int error_count_ = 0;
  // Source lines that hold something other than a constant, over all files in order. An index into
  // this vector is therefore not a line number; place() and where() take the index.
  std::vector<Line> lines_;
  std::map<std::string, Constant> constants_;
  std::vector<std::string> constant_order_;  // names in the order they are defined
  std::map<std::string, Symbol> symbols_;
  std::vector<Stretch> stretches_;
  // This vector and the two after it grow together with prog_->instructions in layout(), so one
  // index serves all four. Adding an instruction without adding to each of them would encode later
  // ones with the wrong operand.
  std::vector<Operand> operands_;          // one per instruction
  std::vector<std::string> scopes_;        // routine scope of each instruction
  std::vector<int> insn_stretch_;
  std::vector<RegionCheck> regions_;
  std::vector<OwnerCheck> owners_;
  std::vector<Data> data_;
  std::vector<Vector> vectors_;
  // What holds each image key. A key can be held while its image value is still -1: DATA reserves
  // room without saying what the bytes are.
  std::vector<Place> place_;
  std::vector<int32_t> owner_line_;  // index into lines_ of what placed each image byte
  std::vector<int32_t> owner_stretch_;

  void error(int file, int line, const std::string& text);
  void error(const Line& l, const std::string& text) { error(l.file, l.line, text); }
  bool read_file(int file, const std::string& path);
  void layout();
  void encode();
  void check();

  // Expressions: numbers, names, '*' (this instruction's PC), + and -.
  bool eval(const std::string& expr, const std::string& scope, int64_t pc, bool constants_only, int64_t* value,
            std::string* why);
  bool eval_constant(const std::string& name, int64_t* value, std::string* why);
  bool parse_number(const std::string& s, int64_t* value);
  bool parse_address(const std::string& s, int* bank, uint32_t* address);

  bool parse_operand(const Line& l, const std::string& scope, Operand* out);
  bool parse_indexed(const Line& l, const std::string& scope, std::string text, Operand* out);
  bool encode_instruction(int index);
  void place(const Line& l, int line_index, int stretch, uint32_t key, int value, Place what);
  std::string where(int line_index) const;
};

void Assembler::error(int file, int line, const std::string& text) {
  // Past this many the rest are mostly consequences of the first.
  constexpr int SHOWN = 50;
  // The count goes on past the limit because run() decides by it whether to continue and returns
  // it. The 51st error adds a single notice and later ones add no text.
  if (++error_count_ <= SHOWN) *errors_ += prog_->files[file] + ":" + std::to_string(line) + ": error: " + text + "\n";
  else if (error_count_ == SHOWN + 1) *errors_ += "(further errors not shown)\n";
}

// Masks to 16 bits, so the text is four digits. For a byte the callers drop the first two: 0x3F
// gives 003F, shown as 3F.
std::string hex4(uint32_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

// A bank below zero means an address outside the window and is left out: bank 2 and 0x4100 give
// 2:4100, no bank gives 4100.
std::string where_pc(int bank, uint32_t pc) { return (bank >= 0 ? std::to_string(bank) + ":" : std::string()) + hex4(pc); }

std::string Assembler::where(int line_index) const {
  const Line& l = lines_[line_index];
  return prog_->files[l.file] + ":" + std::to_string(l.line);
}

// Splits one file into Line records and constants without interpreting any operand. A bad line is
// reported and reading goes on, so one run shows the errors of all files; run() stops before
// layout when there were any.
bool Assembler::read_file(int file, const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    *errors_ += path + ": error: cannot read the listing\n";
    ++error_count_;
    return false;
  }
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    std::string s = trim(strip_comment(text));
    if (s.empty()) continue;
    Line l;
    l.file = file;
    l.line = number;
    // Constants: "name = expr" or "name EQU expr".
    auto w = words(s);
    // The sign must stand as a word of its own: "SIZE = 4" is a constant, while in "SIZE =4" the
    // second word is "=4" and the line is read as an instruction.
    if (w.size() >= 2 && valid_name(w[0]) && (w[1] == "=" || upper(w[1]) == "EQU")) {
      // The search starts behind the name so that a name containing the same letters is not taken
      // for the operator, as in "EQU1 EQU 5".
      const size_t at = s.find(w[1], w[0].size());
      const std::string expr = trim(s.substr(at + w[1].size()));
      if (w[0][0] == '.') error(file, number, "a constant cannot be local: " + w[0]);
      else if (constants_.count(w[0]) || symbols_.count(w[0]))
        error(file, number, "'" + w[0] + "' is defined twice");
      else {
        constants_[w[0]] = Constant{expr, file, number};
        constant_order_.push_back(w[0]);
      }
      // A constant takes no room and gets no Line, so it may stand before the first ORG.
      continue;
    }
    // Leading PC assertions and labels.
    size_t pos = 0;
    // Takes any number of @ and label: words in any order. The first word of another shape ends
    // the loop and becomes the mnemonic or directive. "@C010 start: LDA #1" yields one assertion,
    // one label and the operation LDA.
    while (pos < s.size()) {
      size_t end = s.find_first_of(" \t", pos);
      if (end == std::string::npos) end = s.size();
      std::string tok = s.substr(pos, end - pos);
      if (tok[0] == '@') {
        PcAssert a{};
        std::string pc_text = tok.substr(1);
        const size_t eq = pc_text.find('=');
        if (eq != std::string::npos) {
          a.name = pc_text.substr(eq + 1);
          pc_text = pc_text.substr(0, eq);
          if (!valid_name(a.name)) error(file, number, "not a name: " + a.name);
        }
        if (!pc_text.empty() && pc_text[0] == '$') pc_text = pc_text.substr(1);
        // strtoul leaves stop at the first character it cannot use, so text after the hex digits
        // is found by *stop not being the terminator.
        char* stop = nullptr;
        a.pc = static_cast<uint32_t>(std::strtoul(pc_text.c_str(), &stop, 16));
        if (pc_text.empty() || *stop || a.pc > 0xFFFF) error(file, number, "a PC assertion is @ and four hex digits: " + tok);
        l.asserts.push_back(a);
      } else if (tok.back() == ':') {
        tok.pop_back();
        if (!valid_name(tok)) error(file, number, "not a label: " + tok);
        l.labels.push_back(tok);
      } else {
        break;
      }
      pos = s.find_first_not_of(" \t", end);
      if (pos == std::string::npos) pos = s.size();
    }
    if (pos < s.size()) {
      size_t end = s.find_first_of(" \t", pos);
      if (end == std::string::npos) end = s.size();
      l.op = upper(s.substr(pos, end - pos));
      l.args = trim(s.substr(end));
      // Instructions are parsed from this form, so "5 , X" and "5,X" read alike. Directives split
      // args into words and need the blanks.
      for (char c : l.args)
        if (c != ' ' && c != '\t') l.operand += c;
    }
    lines_.push_back(std::move(l));
  }
  return true;
}

// Reads one unsigned number: $ or 0x for hexadecimal, % for binary, otherwise decimal. $1F goes 0,
// 1, 31. A prefix without digits fails, and value is left alone on failure.
bool Assembler::parse_number(const std::string& s, int64_t* value) {
  if (s.empty()) return false;
  int base = 10;
  size_t at = 0;
  if (s[0] == '$') base = 16, at = 1;
  else if (s[0] == '%') base = 2, at = 1;
  else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, at = 2;
  if (at >= s.size()) return false;
  int64_t v = 0;
  for (size_t i = at; i < s.size(); ++i) {
    const int c = std::tolower(static_cast<unsigned char>(s[i]));
    // A character that is no hex digit becomes 99, above every base, so the one comparison below
    // also rejects an 8 in a binary number and an F in a decimal one.
    int d = std::isdigit(c) ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99);
    if (d >= base) return false;
    v = v * base + d;
    // Tested after every digit, so v cannot overflow however long the text is: the largest value
    // before the test is 0xFFFFFF * 16 + 15.
    if (v > 0xFFFFFF) return false;
  }
  *value = v;
  return true;
}

// Evaluates a constant once and remembers the result. The name must be in constants_, since at()
// throws otherwise. With A = B+1 and B = A, evaluating A sets its busy flag, B asks for A again
// and the flag turns endless recursion into an error. A failed constant is not marked done, so a
// later use reports it again.
bool Assembler::eval_constant(const std::string& name, int64_t* value, std::string* why) {
  Constant& c = constants_.at(name);
  if (c.done) {
    *value = c.value;
    return true;
  }
  if (c.busy) {
    *why = "'" + name + "' is defined through itself";
    return false;
  }
  c.busy = true;
  // No scope and no PC: a constant may use only numbers, characters and other constants, so its
  // value is the same wherever it is used.
  const bool ok = eval(c.expr, "", 0, true, &c.value, why);
  c.busy = false;
  c.done = ok;
  *value = c.value;
  return ok;
}

// Adds up signed terms from left to right, so there is no precedence and no bracket; * is the PC
// and never a product. With pc $C000, "*+$10-1" gives $C00F. In layout() constants_only is true,
// because a label further down has no address yet; encoding passes false. The first problem stops
// the evaluation with a message in why, and value is then not written.
bool Assembler::eval(const std::string& expr, const std::string& scope, int64_t pc, bool constants_only,
                     int64_t* value, std::string* why) {
  size_t i = 0;
  int64_t total = 0;
  bool any = false;
  while (i < expr.size()) {
    int sign = 1;
    // The first term may do without a sign, later ones may not. This is what rejects "2*3": after
    // the 2 comes neither + nor -.
    if (any) {
      if (expr[i] != '+' && expr[i] != '-') {
        *why = "cannot read '" + expr + "'";
        return false;
      }
      sign = expr[i] == '-' ? -1 : 1;
      ++i;
    } else if (expr[i] == '-' || expr[i] == '+') {
      sign = expr[i] == '-' ? -1 : 1;
      ++i;
    }
    if (i >= expr.size()) {
      *why = "cannot read '" + expr + "'";
      return false;
    }
    int64_t term = 0;
    if (expr[i] == '*') {
      if (constants_only) {
        *why = "'*' is not known here";
        return false;
      }
      term = pc;
      ++i;
    } else if (expr[i] == '\'') {
      // Both the character and the closing quote must exist before they are read. The character is
      // taken as it is, so '+' is a value here and not an operator.
      if (i + 2 >= expr.size() || expr[i + 2] != '\'') {
        *why = "a character constant is one character in quotes";
        return false;
      }
      term = static_cast<unsigned char>(expr[i + 1]);
      i += 3;
    } else if (is_ident_start(expr[i])) {
      size_t j = i;
      while (j < expr.size() && is_ident_char(expr[j])) ++j;
      std::string name = expr.substr(i, j - i);
      i = j;
      // Constants are looked up before labels; layout() refuses a label or routine with a
      // constant's name, so the order does not hide one behind the other.
      if (constants_.count(name)) {
        if (!eval_constant(name, &term, why)) return false;
      } else {
        if (constants_only) {
          *why = "'" + name + "' is not a constant (force the size with < or >)";
          return false;
        }
        // A local name is completed with the routine the instruction stands in, which is why each
        // instruction keeps its scope until encoding.
        const std::string key = name[0] == '.' ? scope + name : name;
        auto it = symbols_.find(key);
        if (it == symbols_.end()) {
          *why = "'" + name + "' is not defined";
          return false;
        }
        if (it->second.ambiguous) {
          *why = "'" + name + "' names several routines";
          return false;
        }
        term = it->second.value;
      }
    } else {
      // The first character is taken without a test because it may be the $ or % of a number;
      // parse_number rejects anything else that does not fit.
      size_t j = i + 1;
      while (j < expr.size() && std::isalnum(static_cast<unsigned char>(expr[j]))) ++j;
      if (!parse_number(expr.substr(i, j - i), &term)) {
        *why = "cannot read the number in '" + expr + "'";
        return false;
      }
      i = j;
    }
    total += sign * term;
    any = true;
  }
  if (!any) {
    *why = "an operand is missing";
    return false;
  }
  *value = total;
  return true;
}

// Reads "address" or "bank:address", with banks 0 to 4. "3:$4100" gives bank 3 and 0x4100. Whether
// a bank is needed for the address is left to the caller.
bool Assembler::parse_address(const std::string& s, int* bank, uint32_t* address) {
  std::string a = s;
  *bank = NO_BANK;
  const size_t colon = a.find(':');
  if (colon != std::string::npos) {
    int64_t b = 0;
    if (!parse_number(a.substr(0, colon), &b) || b >= 5) return false;
    *bank = static_cast<int>(b);
    a = a.substr(colon + 1);
  }
  int64_t v = 0;
  if (!parse_number(a, &v) || v > 0xFFFF) return false;
  *address = static_cast<uint32_t>(v);
  return true;
}

// ---------------------------------------------------------------------------
// Operands

bool Assembler::parse_indexed(const Line& l, const std::string& scope, std::string text, Operand* out) {
  out->mode = Mode::IDX;
  if (text.front() == '[') {
    if (text.back() != ']') {
      error(l, "an indirect operand ends with ]");
      return false;
    }
    out->indirect = true;
    text = text.substr(1, text.size() - 2);
    if (text.find(',') == std::string::npos) {
      out->form = IdxForm::EXT_IND;
      out->expr = text;
      // The post-byte and a two-byte address.
      out->size = 3;
      return true;
    }
  }
  const size_t comma = text.rfind(',');
  std::string left = text.substr(0, comma), right = upper(text.substr(comma + 1));
  // The signs are peeled off the register's side: "X++" leaves X with inc 2, and "--Y" leaves Y
  // with dec 2. Larger counts are refused below.
  int inc = 0, dec = 0;
  while (!right.empty() && right.back() == '+') right.pop_back(), ++inc;
  while (!right.empty() && right.front() == '-') right.erase(0, 1), ++dec;
  static const std::map<std::string, Reg> index_regs = {{"X", Reg::X}, {"Y", Reg::Y}, {"U", Reg::U}, {"S", Reg::S}};
  const bool pcr = right == "PCR" || right == "PC";
  if (pcr) {
    out->reg = Reg::PC;
    // "5,PC" gives the offset itself, while "label,PCR" gives an address from which encoding
    // subtracts the PC of the next instruction.
    out->pc_literal = right == "PC";
  } else if (index_regs.count(right)) {
    out->reg = index_regs.at(right);
  } else {
    error(l, "not an index register: " + right);
    return false;
  }
  if (inc || dec) {
    if (!left.empty() || pcr || inc > 2 || dec > 2 || (inc && dec)) {
      error(l, "auto increment and decrement are ,R+ ,R++ ,-R and ,--R");
      return false;
    }
    out->form = inc == 1 ? IdxForm::INC1 : inc == 2 ? IdxForm::INC2 : dec == 1 ? IdxForm::DEC1 : IdxForm::DEC2;
    if (out->indirect && (out->form == IdxForm::INC1 || out->form == IdxForm::DEC1)) {
      error(l, "the 6809 has no indirect ,R+ or ,-R");
      return false;
    }
    out->size = 1;
    return true;
  }
  // A lone A, B or D before an index register is the accumulator, even if a constant has that
  // name. With PCR there is no accumulator form, so the same text is an ordinary expression.
  const std::string acc = upper(left);
  if (!pcr && (acc == "A" || acc == "B" || acc == "D")) {
    out->form = acc == "A" ? IdxForm::ACC_A : acc == "B" ? IdxForm::ACC_B : IdxForm::ACC_D;
    out->size = 1;
    return true;
  }
  if (left.empty()) {
    if (pcr) {
      error(l, "a PC-relative operand needs an offset or an address");
      return false;
    }
    out->form = IdxForm::ZERO;
    out->size = 1;
    return true;
  }
  // Offsets: <<n 5 bits, <n 8 bits, >n 16 bits; otherwise the shortest that holds a constant.
  int force = 0;
  // << must be tried before <, or a forced 5-bit offset would be read as an 8-bit one with a stray
  // < in its expression.
  if (left.rfind("<<", 0) == 0) force = 5, left = left.substr(2);
  else if (left[0] == '<') force = 8, left = left.substr(1);
  else if (left[0] == '>') force = 16, left = left.substr(1);
  out->expr = left;
  if (pcr) {
    if (force == 5) {
      error(l, "a PC-relative offset is 8 or 16 bits");
      return false;
    }
    // Without a < the 16-bit form is taken, because the distance to a label is not known yet and a
    // form chosen later would move all code behind it.
    out->form = force == 8 ? IdxForm::PCR8 : IdxForm::PCR16;
    out->size = force == 8 ? 2 : 3;
    return true;
  }
  if (!force) {
    int64_t v = 0;
    std::string why;
    // An offset without a forced size must be a constant, since its value picks the size. A label
    // as offset needs <<, < or >.
    if (!eval(left, scope, 0, true, &v, &why)) {
      error(l, why);
      return false;
    }
    // The shortest form wins: 0 takes none, 15 takes 5 bits, 16 takes 8 bits and 200 takes 16
    // bits. With brackets 5 bits do not exist, so [5,X] takes 8. A forced size skips this, so >0,X
    // stays a 16-bit offset.
    if (v == 0) force = 0;
    else if (v >= -16 && v <= 15 && !out->indirect) force = 5;
    else if (v >= -128 && v <= 127) force = 8;
    else force = 16;
    if (v == 0) {
      out->form = IdxForm::ZERO;
      out->expr.clear();
      out->size = 1;
      return true;
    }
  }
  if (force == 5 && out->indirect) {
    error(l, "the 6809 has no indirect 5-bit offset");
    return false;
  }
  out->form = force == 5 ? IdxForm::OFF5 : force == 8 ? IdxForm::OFF8 : IdxForm::OFF16;
  // A 5-bit offset sits inside the post-byte and adds no byte.
  out->size = force == 5 ? 1 : force == 8 ? 2 : 3;
  return true;
}

// Finds the addressing mode from the mnemonic and the operand's look, then the opcode and the full
// size. Register lists, register pairs and branches are decided by the mnemonic first, because
// their operands would otherwise be misread: the comma in "PSHS A,X" looks like indexing, and a
// branch target looks like an extended address.
bool Assembler::parse_operand(const Line& l, const std::string& scope, Operand* out) {
  const std::string& m = l.op;
  const std::string& text = l.operand;
  Mode mode;
  if (isa_find(m, Mode::STACK)) {
    mode = Mode::STACK;
    // Bit 0x40 means the other stack pointer: U for PSHS and PULS, S for PSHU and PULU. Naming the
    // stack's own pointer leaves bit at 0 and is refused.
    const bool user = m.back() == 'U';
    uint8_t mask = 0;
    std::stringstream list(upper(text));
    for (std::string r; std::getline(list, r, ',');) {
      // D is A and B together, so its bits are 0x06. "A,X" gives 0x12, and "A,D" is refused as a
      // repeat because both contain 0x02.
      static const std::map<std::string, uint8_t> bits = {{"CC", 0x01}, {"A", 0x02}, {"B", 0x04}, {"D", 0x06},
                                                          {"DP", 0x08}, {"X", 0x10}, {"Y", 0x20}, {"PC", 0x80}};
      uint8_t bit = 0;
      if (bits.count(r)) bit = bits.at(r);
      else if ((r == "U" && !user) || (r == "S" && user)) bit = 0x40;
      if (!bit) {
        error(l, m + " cannot name the register '" + r + "'");
        return false;
      }
      if (mask & bit) {
        error(l, "'" + r + "' is named twice");
        return false;
      }
      mask |= bit;
    }
    if (!mask) {
      error(l, m + " needs a register list");
      return false;
    }
    out->fixed = mask;
  } else if (isa_find(m, Mode::REGS)) {
    mode = Mode::REGS;
    const size_t comma = text.find(',');
    static const std::map<std::string, Reg> regs = {{"D", Reg::D}, {"X", Reg::X}, {"Y", Reg::Y}, {"U", Reg::U},
                                                    {"S", Reg::S}, {"PC", Reg::PC}, {"A", Reg::A}, {"B", Reg::B},
                                                    {"CC", Reg::CC}, {"DP", Reg::DP}};
    const std::string r1 = upper(text.substr(0, comma)), r2 = comma == std::string::npos ? "" : upper(text.substr(comma + 1));
    if (!regs.count(r1) || !regs.count(r2)) {
      error(l, m + " takes two registers");
      return false;
    }
    const Reg a = regs.at(r1), b = regs.at(r2);
    if (a == Reg::CC || b == Reg::CC) {
      error(l, m + " with CC: the board program never moves CC that way, and the translation does not render it");
      return false;
    }
    if (isa_reg_is_16(a) != isa_reg_is_16(b)) {
      error(l, m + " between an 8-bit and a 16-bit register is not rendered");
      return false;
    }
    // The first register's code goes in the high half: X,Y gives 0x12.
    out->fixed = static_cast<uint8_t>(isa_transfer_code(a) << 4 | isa_transfer_code(b));
  } else if (isa_find(m, Mode::REL8) || isa_find(m, Mode::REL16)) {
    mode = isa_find(m, Mode::REL8) ? Mode::REL8 : Mode::REL16;
    out->expr = text;
  } else if (text.empty()) {
    mode = Mode::INH;
  } else if (text[0] == '#') {
    // The mnemonic fixes the width: a 16-bit register's instruction has an IMM16 entry and takes
    // two bytes even for a small value.
    mode = isa_find(m, Mode::IMM16) ? Mode::IMM16 : Mode::IMM8;
    out->expr = text.substr(1);
  } else if (text[0] == '[' || text.find(',') != std::string::npos) {
    if (!isa_find(m, Mode::IDX)) {
      error(l, m + " has no indexed form");
      return false;
    }
    if (!parse_indexed(l, scope, text, out)) return false;
    mode = Mode::IDX;
  } else if (text[0] == '<') {
    mode = Mode::DIR;
    out->expr = text.substr(1);
  } else {
    // A plain address is always extended, even when it would fit the direct page. Only < asks for
    // direct, so LDA $10 takes three bytes and LDA <$10 two, and the listing decides which bytes
    // come out.
    mode = Mode::EXT;
    out->expr = text[0] == '>' ? text.substr(1) : text;
  }
  out->mode = mode;
  out->op = isa_find(m, mode);
  if (!out->op) {
    // In the order of Mode, which indexes it; the two immediate widths share a word. A new Mode
    // needs an entry at the same position.
    static const char* const names[] = {"inherent", "immediate", "immediate", "direct", "extended",
                                        "indexed", "branch", "long branch", "register list", "register pair"};
    error(l, m + " has no " + names[static_cast<int>(mode)] + " form");
    return false;
  }
  if (out->op->kind == Kind::REJECTED) {
    error(l, m + ": the board program has no software interrupts, and the translation does not render them");
    return false;
  }
  // Opcodes of the form 0x10nn and 0x11nn take a prefix byte.
  const int opcode_bytes = out->op->opcode > 0xFF ? 2 : 1;
  switch (mode) {
    case Mode::INH: out->size = opcode_bytes; break;
    case Mode::IMM8: case Mode::DIR: case Mode::REL8: case Mode::STACK: case Mode::REGS: out->size = opcode_bytes + 1; break;
    case Mode::IMM16: case Mode::EXT: case Mode::REL16: out->size = opcode_bytes + 2; break;
    case Mode::IDX: out->size += opcode_bytes; break;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Layout: addresses, sizes, labels, routines

void Assembler::layout() {
  int file = -1;
  bool have_org = false;
  // Wider than an address so that 0x10000, just past the last byte, can be told from 0.
  uint32_t pc = 0;
  int bank = NO_BANK;
  int stretch = -1;
  int routine = -1;
  // Set once a missing place has been reported, so the lines up to the next good ORG do not each
  // repeat the error.
  bool skip = false;
  std::string scope;
  std::string file_owner;  // the owner of the routines a file lists, from its OWNER line
  int idle_line = -1;      // an IDLE line still waiting for its jump
  const auto idle_unmet = [&]() {
    if (idle_line >= 0) error(lines_[idle_line], "IDLE belongs right before the jump that closes an idle loop");
    idle_line = -1;
  };
  for (size_t li = 0; li < lines_.size(); ++li) {
    const Line& l = lines_[li];
    if (l.op == "IDLE") {
      if (!l.labels.empty() || !l.asserts.empty() || !l.args.empty())
        error(l, "IDLE stands alone on its line");
      idle_unmet();
      idle_line = static_cast<int>(li);
      continue;
    }
    // Labels and assertions may stand between IDLE and its jump. A directive or the end of the
    // file may not, and the waiting mark is reported there.
    if (idle_line >= 0 && (lines_[idle_line].file != l.file || (!l.op.empty() && !isa_known_mnemonic(l.op))))
      idle_unmet();
    // Each file starts afresh, so a bank, owner or routine never leaks from one listing into the
    // next and the files' order does not change what a line means. Labels and constants are shared
    // by all files.
    if (l.file != file) {
      file = l.file;
      file_owner.clear();
      have_org = false;
      skip = false;
      bank = NO_BANK;
      routine = -1;
      scope.clear();
    }
    const bool is_directive = l.op == "ORG" || l.op == "BANK" || l.op == "REGION" || l.op == "EXPECT" || l.op == "VECTOR" ||
                              l.op == "HEADER" || l.op == "RESUME" || l.op == "OWNER";
    if ((!l.labels.empty() || !l.asserts.empty()) && is_directive)
      error(l, "a label or PC assertion cannot stand on a " + l.op + " line");
    if (l.op == "ORG") {
      auto w = words(l.args);
      int64_t v = 0;
      std::string why;
      have_org = false;
      skip = true;  // until an ORG holds, the lines after it have no place
      if (w.empty() || !eval(w[0], "", 0, true, &v, &why) || v < 0 || v > 0xFFFF) {
        error(l, w.empty() ? "ORG needs an address" : (why.empty() ? "ORG address out of range" : why));
        continue;
      }
      Stretch s{l.file, l.line, NO_BANK, static_cast<uint16_t>(v), 0, false, 0, {}, 0};
      const bool window = v >= 0x4000 && v <= 0x5FFF;
      if (window && bank == NO_BANK) {
        error(l, "code in the window 0x4000-0x5FFF needs a BANK first");
        continue;
      }
      // Only addresses in the window belong to a bank; elsewhere the current BANK is ignored.
      s.bank = window ? bank : NO_BANK;
      s.key_base = image_key(s.bank, s.org);
      bool bad = false;
      for (size_t i = 1; i < w.size(); ++i) {
        const std::string k = upper(w[i]);
        if (k == "OVERLAP") {
          s.overlap = true;
        } else if (k == "LOAD" && i + 1 < w.size()) {
          int lb = NO_BANK;
          uint32_t la = 0;
          // Both tests must agree: an address in the window needs a bank, and one outside must not
          // have one. "2:$4800" and "$C000" pass, "$4800" and "2:$C000" do not.
          if (!parse_address(w[++i], &lb, &la) || (la >= 0x4000 && la <= 0x5FFF) != (lb != NO_BANK)) {
            error(l, "LOAD takes bank:address in the window, or an address outside it");
            bad = true;
          }
          s.key_base = image_key(lb, static_cast<uint16_t>(la));
        } else {
          error(l, "ORG takes an address, then LOAD [bank:]address and OVERLAP");
          bad = true;
        }
      }
      if (bad) continue;
      stretches_.push_back(s);
      stretch = static_cast<int>(stretches_.size()) - 1;
      pc = s.org;
      have_org = true;
      skip = false;
      // A new ORG ends the routine, so the code behind it needs a ROUTINE or a RESUME.
      routine = -1;
      scope.clear();
      continue;
    }
    if (l.op == "BANK") {
      const std::string a = upper(l.args);
      int64_t v = 0;
      // Applies to the ORGs that follow; a stretch already opened keeps its bank.
      if (a == "NONE") bank = NO_BANK;
      else if (parse_number(a, &v) && v < 5) bank = static_cast<int>(v);
      else error(l, "BANK takes 0-4 or NONE");
      continue;
    }
    if (l.op == "OWNER") {
      // A routine's pieces may stand in other regions: a subsystem's count is
      // of the routines it owns, wherever their instructions lie.
      auto w = words(l.args);
      int64_t n = 0;
      // A single word sets the owner of the routines that follow in this file. The longer form
      // only states a count to be checked and leaves that owner as it was.
      if (w.size() == 1 && valid_name_or_number(w[0])) file_owner = w[0];
      else if (w.size() == 3 && valid_name_or_number(w[0]) && upper(w[1]) == "ENTRIES" && parse_number(w[2], &n))
        owners_.push_back({l.file, l.line, w[0], static_cast<int>(n)});
      else error(l, "OWNER takes an owner, or an owner, ENTRIES and n");
      continue;
    }
    if (l.op == "REGION") {
      auto w = words(l.args);
      RegionCheck r{l.file, l.line, false, NO_BANK, 0, 0xFFFF, -1};
      bool ok = w.size() == 3 && upper(w[1]) == "ENTRIES";
      if (ok && upper(w[0]) == "ALL") {
        r.all = true;
      } else if (ok) {
        const size_t dash = w[0].find('-');
        int b2 = NO_BANK;
        uint32_t hi = 0;
        // The second address may repeat the bank or leave it out, but not name another:
        // "1:$4000-$4FFF" and "1:$4000-1:$4FFF" are the same region.
        ok = dash != std::string::npos && parse_address(w[0].substr(0, dash), &r.bank, &r.lo) &&
             parse_address(w[0].substr(dash + 1), &b2, &hi) && (b2 == NO_BANK || b2 == r.bank) && hi >= r.lo;
        r.hi = hi;
      }
      int64_t n = 0;
      ok = ok && parse_number(w[2], &n);
      r.entries = static_cast<int>(n);
      if (!ok) error(l, "REGION takes [bank:]first-last ENTRIES n, or ALL ENTRIES n");
      else regions_.push_back(r);
      continue;
    }
    if (l.op == "VECTOR") {
      auto w = words(l.args);
      const std::string which = w.empty() ? "" : upper(w[0]);
      if (which == "FIRQ" || which == "SWI" || which == "SWI2" || which == "SWI3" || which == "NMI") {
        error(l, "the board program has no " + which + " handling; only the RESET and IRQ vectors are read");
      } else if (w.size() != 2 || (which != "RESET" && which != "IRQ")) {
        error(l, "VECTOR takes RESET or IRQ and a routine");
      } else {
        // The 6809 fetches its RESET vector at 0xFFFE and its IRQ vector at 0xFFF8.
        vectors_.push_back({l.file, l.line, static_cast<uint16_t>(which == "RESET" ? 0xFFFE : 0xFFF8), w[1]});
      }
      continue;
    }
    if (l.op == "HEADER") {
      auto w = words(l.args);
      bool taken = false;
      // A listing has at most one header and a header file at most one listing. Its list of
      // constants stays empty until run() fills it.
      for (const ConstantHeader& h : prog_->headers) taken = taken || h.listing == l.file || (w.size() == 2 && h.file == w[0]);
      if (w.size() != 2 || w[0].size() < 3 || w[0].substr(w[0].size() - 2) != ".h" || !valid_name(w[1]) || w[1][0] == '.')
        error(l, "HEADER takes a file name ending in .h and a namespace");
      else if (taken) error(l, "a second HEADER for this listing or this file");
      else prog_->headers.push_back({w[0], w[1], l.file, {}});
      continue;
    }
    if (l.op == "RESUME") {
      // Goes on with a routine listed before, after code that another routine holds.
      auto w = words(l.args);
      // The count, not just the match, matters: a name shared by several routines cannot say which
      // one goes on.
      int found = -1, count = 0;
      for (size_t r = 0; r < prog_->routines.size(); ++r)
        if (w.size() == 1 && prog_->routines[r].name == w[0]) found = static_cast<int>(r), ++count;
      if (!have_org) error(l, "RESUME belongs after an ORG");
      else if (count != 1) error(l, "RESUME takes the name of one routine listed before");
      else if (prog_->routines[found].bank != stretches_[stretch].bank) error(l, "RESUME of a routine of another bank");
      else routine = found, scope = w[0];
      continue;
    }
    if (l.op == "EXPECT") {
      if (stretch < 0 || !have_org) {
        error(l, "EXPECT belongs after an ORG");
        continue;
      }
      Stretch& s = stretches_[stretch];
      if (s.expect.empty()) s.expect_line = static_cast<int>(li);
      // Two digits make a byte: "86FF" gives 0x86 and 0xFF. Further EXPECT lines append, so one
      // stretch's bytes may run over many lines.
      for (size_t i = 0; i + 1 < l.operand.size(); i += 2) {
        int64_t v = 0;
        if (!parse_number("$" + l.operand.substr(i, 2), &v)) {
          error(l, "EXPECT takes hex bytes");
          break;
        }
        s.expect.push_back(static_cast<uint8_t>(v));
      }
      if (l.operand.size() % 2) error(l, "EXPECT takes whole bytes (an even number of hex digits)");
      continue;
    }
    // Everything below is placed at the current PC.
    if (!have_org && (!l.op.empty() || !l.labels.empty() || !l.asserts.empty())) {
      if (!skip) error(l, "no ORG before this line");
      continue;
    }
    if (pc > 0xFFFF) {
      if (!skip) error(l, "past the end of the address space");
      skip = true;
      continue;
    }
    if (l.op == "ROUTINE") {
      auto w = words(l.args);
      int64_t n = -1;
      std::string owner = file_owner;
      const std::string source = w.size() >= 2 ? upper(w[1]) : "";
      bool ok = w.size() >= 2 && w.size() % 2 == 0 && (source == "TRANSCRIBED" || source == "RECONSTRUCTED") &&
                valid_name(w[0]) && w[0][0] != '.';
      bool have_entries = false, have_owner = false;
      // Options come in pairs after the first two words. A repeated or unknown key sets ok to
      // false, which also ends the loop.
      for (size_t i = 2; ok && i + 1 < w.size(); i += 2) {
        const std::string key = upper(w[i]);
        if (key == "ENTRIES" && !have_entries) ok = have_entries = parse_number(w[i + 1], &n);
        else if (key == "OWNER" && !have_owner) ok = have_owner = valid_name_or_number(w[i + 1]), owner = w[i + 1];
        else ok = false;
      }
      if (!ok) {
        error(l, "ROUTINE takes a name, TRANSCRIBED or RECONSTRUCTED, and optionally ENTRIES n and OWNER o");
        continue;
      }
      // The second name is the C++ symbol, which check() lengthens when several routines share the
      // name. Without ENTRIES the count stays -1 and is not checked.
      Routine r{w[0], w[0], l.file, l.line, stretches_[stretch].bank, static_cast<uint16_t>(pc),
                source == "TRANSCRIBED", static_cast<int>(n), owner, {}};
      prog_->routines.push_back(r);
      routine = static_cast<int>(prog_->routines.size()) - 1;
      scope = w[0];
      auto it = symbols_.find(w[0]);
      if (it != symbols_.end() && !it->second.routine) {
        error(l, "'" + w[0] + "' is already a label at " + prog_->files[it->second.file] + ":" + std::to_string(it->second.line));
      } else if (constants_.count(w[0])) {
        error(l, "'" + w[0] + "' is already a constant");
      } else if (it != symbols_.end()) {
        // Two routines may have the same name; a label or constant may not share it. Nothing may
        // then jump to the name, since eval cannot tell which is meant.
        it->second.ambiguous = true;
      } else {
        symbols_[w[0]] = Symbol{static_cast<int64_t>(pc), r.bank, l.file, l.line, true, false};
      }
      prog_->names.push_back({w[0], r.bank, static_cast<uint16_t>(pc)});
      continue;
    }
    const int cur_bank = stretches_[stretch].bank;
    for (const std::string& name : l.labels) {
      const std::string key = name[0] == '.' ? scope + name : name;
      if (name[0] == '.' && scope.empty()) error(l, "a local label needs a ROUTINE before it");
      auto it = symbols_.find(key);
      if (it != symbols_.end() || constants_.count(key)) {
        error(l, "'" + name + "' is defined twice");
        continue;
      }
      symbols_[key] = Symbol{static_cast<int64_t>(pc), cur_bank, l.file, l.line, false, false};
      if (name[0] != '.') prog_->names.push_back({name, cur_bank, static_cast<uint16_t>(pc)});
    }
    for (const PcAssert& a : l.asserts) {
      // An assertion only compares: pc stays what the layout made it. With @C010 at PC C012 the
      // message says +2 bytes, the amount by which the code before it is too long.
      if (a.pc != pc)
        error(l, "expected this line at " + where_pc(cur_bank, a.pc) + ", it is at " + where_pc(cur_bank, pc) +
                     " (" + (pc > a.pc ? "+" : "-") + std::to_string(pc > a.pc ? pc - a.pc : a.pc - pc) + " bytes)");
      if (!a.name.empty()) prog_->names.push_back({a.name, cur_bank, static_cast<uint16_t>(a.pc)});
    }
    if (l.op.empty()) continue;
    if (l.op == "DATA") {
      int64_t n = 0;
      std::string why;
      // The length moves pc, so it must be known now and may use constants only.
      if (!eval(l.operand, scope, pc, true, &n, &why) || n <= 0) {
        error(l, why.empty() ? "DATA takes a length of at least 1" : why);
        continue;
      }
      for (int64_t i = 0; i < n; ++i)
        place(l, static_cast<int>(li), stretch, stretches_[stretch].key_base + (pc + i - stretches_[stretch].org), -1,
              Place::DATA);
      pc += static_cast<uint32_t>(n);
      stretches_[stretch].length = pc - stretches_[stretch].org;
      continue;
    }
    if (l.op == "FCB" || l.op == "FDB") {
      // pc is that of the line's first byte, so * in any item means the start of the line and not
      // the item's own address.
      Data d{l.file, l.line, stretches_[stretch].key_base + (pc - stretches_[stretch].org), l.op == "FCB" ? 1 : 2, {}, scope,
             static_cast<uint16_t>(pc), stretch};
      std::stringstream list(l.operand);
      for (std::string item; std::getline(list, item, ',');) d.items.push_back(item);
      if (d.items.empty()) error(l, l.op + " needs values");
      pc += static_cast<uint32_t>(d.items.size() * d.width);
      stretches_[stretch].length = pc - stretches_[stretch].org;
      data_.push_back(d);
      continue;
    }
    if (!isa_known_mnemonic(l.op)) {
      error(l, "unknown instruction or directive: " + l.op);
      continue;
    }
    if (routine < 0) {
      error(l, "an instruction outside a ROUTINE");
      continue;
    }
    Operand o;
    // A line that does not parse adds no size, so assertions behind it may fail as a consequence.
    if (!parse_operand(l, scope, &o)) continue;
    Instruction in{};
    in.file = l.file;
    in.line = static_cast<int>(li);  // the line index until encoding
    in.bank = cur_bank;
    in.pc = static_cast<uint16_t>(pc);
    // Where the bytes lie in the image, which differs from pc and bank when the ORG has a LOAD.
    in.rom = stretches_[stretch].key_base + (pc - stretches_[stretch].org);
    in.text = l.op + (l.args.empty() ? "" : " " + l.args);
    in.routine = routine;
    if (idle_line >= 0) in.idle = Instruction::Idle::JUMP, idle_line = -1;
    prog_->instructions.push_back(in);
    operands_.push_back(o);
    scopes_.push_back(scope);
    insn_stretch_.push_back(stretch);
    pc += static_cast<uint32_t>(o.size);
    // Ending exactly at 0x10000 is allowed: the last byte is then at 0xFFFF.
    if (pc > 0x10000) error(l, "the instruction runs past 0xFFFF");
    stretches_[stretch].length = pc - stretches_[stretch].org;
  }
  idle_unmet();
}

// Claims one image key and stores its byte; a value below zero claims without a byte. A key
// already held is an error unless either stretch is marked OVERLAP, and even then two known bytes
// must agree, so the order of placing never decides what the image holds.
void Assembler::place(const Line& l, int line_index, int stretch, uint32_t key, int value, Place what) {
  if (key >= place_.size()) {
    error(l, "outside the address space");
    return;
  }
  if (place_[key] != Place::NONE) {
    const int other = owner_stretch_[key];
    const bool allowed = stretches_[stretch].overlap || stretches_[other].overlap;
    if (!allowed) {
      static const char* const kinds[] = {"", "code", "data", "bytes"};
      // The key's upper part is the bank plus one, so key 0x24100 is shown as 1:4100 and one below
      // 0x10000 has no bank.
      error(l, std::string(kinds[static_cast<int>(what)]) + " at " + where_pc((int)(key >> 16) - 1, key & 0xFFFF) +
                   " lies over " + kinds[static_cast<int>(place_[key])] + " of " + where(owner_line_[key]) +
                   " (mark the ORG OVERLAP when that is meant)");
      return;
    }
    if (value >= 0 && prog_->image[key] >= 0 && prog_->image[key] != value) {
      error(l, "byte at " + where_pc((int)(key >> 16) - 1, key & 0xFFFF) + " would be " + hex4(value).substr(2) +
                   " here but is " + hex4(prog_->image[key]).substr(2) + " at " + where(owner_line_[key]));
      return;
    }
    // A reservation over something already held changes nothing, so it cannot take the key away
    // from code.
    if (value < 0) return;
  }
  // The first to give the byte owns the key: code over a DATA reservation takes it over, while a
  // second equal byte leaves the owner, and the line later messages point to, unchanged.
  if (place_[key] == Place::NONE || prog_->image[key] < 0) {
    place_[key] = what;
    owner_line_[key] = line_index;
    owner_stretch_[key] = stretch;
  }
  if (value >= 0) prog_->image[key] = static_cast<int16_t>(value);
}

// ---------------------------------------------------------------------------
// Encoding

bool Assembler::encode_instruction(int index) {
  Instruction& in = prog_->instructions[index];
  const Operand& o = operands_[index];
  const Line& l = lines_[in.line];
  const std::string& scope = scopes_[index];
  uint8_t* b = in.bytes;
  int n = 0;
  if (o.op->opcode > 0xFF) b[n++] = static_cast<uint8_t>(o.op->opcode >> 8);
  b[n++] = static_cast<uint8_t>(o.op->opcode);
  // Branches and PC-relative offsets count from the end of the instruction, not from its start.
  const int64_t next = in.pc + o.size;
  int64_t v = 0;
  std::string why;
  auto value = [&](const std::string& e) {
    if (eval(e, scope, in.pc, false, &v, &why)) return true;
    error(l, why);
    return false;
  };
  switch (o.mode) {
    case Mode::INH: break;
    case Mode::STACK: case Mode::REGS: b[n++] = o.fixed; break;
    case Mode::IMM8:
      if (!value(o.expr)) return false;
      // Takes both the signed and the unsigned reading of a byte: #-1 and #$FF both give 0xFF.
      if (v < -128 || v > 255) return error(l, "the value does not fit a byte"), false;
      b[n++] = static_cast<uint8_t>(v);
      break;
    case Mode::DIR:
      if (!value(o.expr)) return false;
      if (v < 0 || v > 255) return error(l, "a direct address is 0-$FF (the DP page)"), false;
      b[n++] = static_cast<uint8_t>(v);
      break;
    case Mode::IMM16: case Mode::EXT:
      if (!value(o.expr)) return false;
      if (v < -32768 || v > 0xFFFF || (o.mode == Mode::EXT && v < 0)) return error(l, "the value does not fit 16 bits"), false;
      b[n++] = static_cast<uint8_t>(v >> 8);
      b[n++] = static_cast<uint8_t>(v);
      break;
    case Mode::REL8: {
      if (!value(o.expr)) return false;
      // A two-byte branch at $C000 to $C010 has next at $C002 and stores 0x0E.
      const int64_t d = v - next;
      if (d < -128 || d > 127)
        return error(l, "branch target " + hex4(static_cast<uint32_t>(v)) + " is " + std::to_string(d) +
                            " bytes away; a short branch reaches -128..127"), false;
      b[n++] = static_cast<uint8_t>(d);
      break;
    }
    case Mode::REL16: {
      if (!value(o.expr)) return false;
      // The distance wraps at 16 bits, as the PC does, so a long branch reaches any address and
      // needs no range test. From next $F003 to $0010 it stores 0x100D, and the sum wraps round to
      // $0010.
      const int64_t d = (v - next) & 0xFFFF;
      b[n++] = static_cast<uint8_t>(d >> 8);
      b[n++] = static_cast<uint8_t>(d);
      break;
    }
    case Mode::IDX: {
      static const std::map<Reg, int> rr = {{Reg::X, 0}, {Reg::Y, 1}, {Reg::U, 2}, {Reg::S, 3}};
      // The register number goes into bits 5 and 6 of the post-byte. PC-relative and [nnnn] forms
      // have no such register and leave them 0.
      const int r = rr.count(o.reg) ? rr.at(o.reg) << 5 : 0;
      const int ind = o.indirect ? 0x10 : 0;
      int64_t off = 0;
      if (!o.expr.empty() && !value(o.expr)) return false;
      off = v;
      switch (o.form) {
        case IdxForm::OFF5:
          if (off < -16 || off > 15) return error(l, "a 5-bit offset is -16..15"), false;
          // Bit 7 stays clear, which marks the 5-bit form. -1,Y gives 0x20 | 0x1F = 0x3F.
          b[n++] = static_cast<uint8_t>(r | (off & 0x1F));
          break;
        // The single-step forms take no indirect bit; parse_indexed has already refused them in
        // brackets.
        case IdxForm::INC1: b[n++] = static_cast<uint8_t>(0x80 | r); break;
        case IdxForm::INC2: b[n++] = static_cast<uint8_t>(0x81 | r | ind); break;
        case IdxForm::DEC1: b[n++] = static_cast<uint8_t>(0x82 | r); break;
        case IdxForm::DEC2: b[n++] = static_cast<uint8_t>(0x83 | r | ind); break;
        case IdxForm::ZERO: b[n++] = static_cast<uint8_t>(0x84 | r | ind); break;
        case IdxForm::ACC_B: b[n++] = static_cast<uint8_t>(0x85 | r | ind); break;
        case IdxForm::ACC_A: b[n++] = static_cast<uint8_t>(0x86 | r | ind); break;
        case IdxForm::ACC_D: b[n++] = static_cast<uint8_t>(0x8B | r | ind); break;
        case IdxForm::OFF8:
          if (off < -128 || off > 127) return error(l, "an 8-bit offset is -128..127"), false;
          b[n++] = static_cast<uint8_t>(0x88 | r | ind);
          b[n++] = static_cast<uint8_t>(off);
          break;
        case IdxForm::OFF16:
          if (off < -32768 || off > 0xFFFF) return error(l, "a 16-bit offset does not fit"), false;
          b[n++] = static_cast<uint8_t>(0x89 | r | ind);
          b[n++] = static_cast<uint8_t>(off >> 8);
          b[n++] = static_cast<uint8_t>(off);
          break;
        case IdxForm::PCR8: case IdxForm::PCR16: {
          // label,PCR with the label at $C010 in a four-byte instruction at $C000 gives $C010 -
          // $C004 = 0x0C.
          const int64_t d = o.pc_literal ? off : off - next;
          if (o.form == IdxForm::PCR8 && (d < -128 || d > 127))
            return error(l, "the PC-relative offset " + std::to_string(d) + " does not fit 8 bits"), false;
          b[n++] = static_cast<uint8_t>((o.form == IdxForm::PCR8 ? 0x8C : 0x8D) | ind);
          if (o.form == IdxForm::PCR16) b[n++] = static_cast<uint8_t>((d & 0xFFFF) >> 8);
          b[n++] = static_cast<uint8_t>(d);
          break;
        }
        case IdxForm::EXT_IND:
          if (off < 0 || off > 0xFFFF) return error(l, "the address does not fit 16 bits"), false;
          b[n++] = 0x9F;
          b[n++] = static_cast<uint8_t>(off >> 8);
          b[n++] = static_cast<uint8_t>(off);
          break;
      }
      break;
    }
  }
  // Every later address was computed from o.size, so one byte more or less here would put the rest
  // of the stretch in the wrong place.
  if (n != o.size) return error(l, "internal: size changed between passes"), false;
  std::string derr;
  // Decoding the fresh bytes fills in.decoded from the table, so what is later read from it
  // describes the stored bytes and not the listing's text.
  if (!isa_decode(b, n, &in.decoded, &derr) || in.decoded.size != n) return error(l, "internal: " + derr), false;
  // Placed by the image key, not the PC, so code that runs in RAM lands in its ROM copy.
  for (int i = 0; i < n; ++i) place(l, in.line, insn_stretch_[index], in.rom + i, b[i], Place::CODE);
  return true;
}

// The order of the steps matters: code and data come first, EXPECT then compares with them and
// fills the bytes they leave open, and the RAM list is read from the finished image. An
// instruction that fails does not stop the loop, so its fellows are still checked.
void Assembler::encode() {
  for (size_t i = 0; i < prog_->instructions.size(); ++i) encode_instruction(static_cast<int>(i));
  for (const Data& d : data_) {
    int li = 0;
    // Data keeps a source line, while place() wants the index into lines_, so the line is searched
    // for again.
    for (size_t k = 0; k < lines_.size(); ++k)
      if (lines_[k].file == d.file && lines_[k].line == d.line) li = static_cast<int>(k);
    const Line& l = lines_[li];
    uint32_t key = d.key;
    for (const std::string& item : d.items) {
      int64_t v = 0;
      std::string why;
      if (!eval(item, d.scope, d.pc, false, &v, &why)) {
        error(l, why);
        // Steps over the failed item so the ones behind it keep their addresses.
        key += d.width;
        continue;
      }
      if (v < (d.width == 1 ? -128 : -32768) || v > (d.width == 1 ? 0xFF : 0xFFFF)) error(l, "the value does not fit");
      // The 6809 stores the high byte first: $1234 becomes 0x12, 0x34.
      if (d.width == 2) place(l, li, d.stretch, key++, static_cast<int>((v >> 8) & 0xFF), Place::BYTES);
      place(l, li, d.stretch, key++, static_cast<int>(v & 0xFF), Place::BYTES);
    }
  }
  // Expected bytes: the code must assemble to them; where no code says a byte they are its value.
  for (size_t si = 0; si < stretches_.size(); ++si) {
    const Stretch& s = stretches_[si];
    if (s.expect.empty()) continue;
    const Line& l = lines_[s.expect_line];
    for (size_t i = 0; i < s.expect.size(); ++i) {
      const uint32_t key = s.key_base + static_cast<uint32_t>(i);
      if (key >= place_.size()) break;
      const int have = prog_->image[key];
      if (have >= 0 && have != s.expect[i]) {
        error(lines_[owner_line_[key]], "assembles to " + hex4(have).substr(2) + " at " +
                                            where_pc(s.bank, s.org + static_cast<uint32_t>(i)) + " where the expected bytes of " +
                                            where(s.expect_line) + " have " + hex4(s.expect[i]).substr(2));
      } else if (have < 0) {
        // The owner is set before the place, because both lines test for NONE and the second one
        // ends that state. A DATA reservation keeps its owner and gets only the byte.
        if (place_[key] == Place::NONE) owner_stretch_[key] = static_cast<int>(si), owner_line_[key] = s.expect_line;
        if (place_[key] == Place::NONE) place_[key] = Place::BYTES;
        prog_->image[key] = s.expect[i];
      }
    }
    // Expected bytes must cover the whole stretch, or its tail would go unchecked. They may be
    // longer, and then describe bytes the listing does not spell out.
    if (s.length > s.expect.size())
      error(l, "the stretch holds " + std::to_string(s.length) + " bytes, the expected bytes only " + std::to_string(s.expect.size()));
  }
  // RAM code: the bytes RAM must hold while it runs.
  for (const Stretch& s : stretches_) {
    if (s.org >= 0x4000) continue;
    // Either may be the longer one: code without EXPECT has only length, and expected bytes may go
    // on past the code.
    const uint32_t length = std::max<uint32_t>(s.length, static_cast<uint32_t>(s.expect.size()));
    for (uint32_t i = 0; i < length; ++i) {
      // Read through key_base, the copy's place, and recorded under the RAM address. Bytes still
      // unknown are left out.
      const int v = prog_->image[s.key_base + i];
      if (v >= 0) prog_->ram_bytes.push_back({static_cast<uint16_t>(s.org + i), static_cast<uint8_t>(v)});
    }
  }
  std::sort(prog_->ram_bytes.begin(), prog_->ram_bytes.end());
  for (const Vector& vec : vectors_) {
    auto it = symbols_.find(vec.target);
    int li = 0;
    for (size_t k = 0; k < lines_.size(); ++k)
      if (lines_[k].file == vec.file && lines_[k].line == vec.line) li = static_cast<int>(k);
    // A label or a name shared by several routines is not enough: the vector must lead to one
    // routine.
    if (it == symbols_.end() || !it->second.routine || it->second.ambiguous) {
      error(vec.file, vec.line, "'" + vec.target + "' is not a routine");
      continue;
    }
    const uint16_t target = static_cast<uint16_t>(it->second.value);
    // A stretch of its own gives place() an overlap flag to consult. As it is false, a listing
    // that also places these two bytes needs OVERLAP on its own ORG, and its bytes must then equal
    // the routine's address.
    Stretch s{vec.file, vec.line, NO_BANK, vec.address, image_key(NO_BANK, vec.address), false, 2, {}, 0};
    stretches_.push_back(s);
    place(lines_[li], li, static_cast<int>(stretches_.size()) - 1, image_key(NO_BANK, vec.address), target >> 8, Place::BYTES);
    place(lines_[li], li, static_cast<int>(stretches_.size()) - 1, image_key(NO_BANK, vec.address + 1), target & 0xFF,
          Place::BYTES);
  }
}

// ---------------------------------------------------------------------------
// Whole-program checks

void Assembler::check() {
  auto& ins = prog_->instructions;
  // Every entry (bank, PC) is one instruction start of one routine.
  std::map<uint32_t, int> starts;
  for (size_t i = 0; i < ins.size(); ++i) {
    // Keyed by the running address, not by the place in the image: two pieces loaded from
    // different ROM places may still not start an instruction at the same bank and PC.
    const uint32_t key = image_key(ins[i].bank, ins[i].pc);
    auto [it, fresh] = starts.emplace(key, static_cast<int>(i));
    if (!fresh)
      error(lines_[ins[i].line], "a second instruction starts at " + where_pc(ins[i].bank, ins[i].pc) + " (the first: " +
                                     where(ins[it->second].line) + ")");
    prog_->routines[ins[i].routine].instructions.push_back(static_cast<int>(i));
  }
  for (Routine& r : prog_->routines) {
    // Sorted by PC because a RESUME can add a piece that lies below the routine's earlier ones.
    std::sort(r.instructions.begin(), r.instructions.end(), [&](int a, int b) { return ins[a].pc < ins[b].pc; });
    const int n = static_cast<int>(r.instructions.size());
    if (n == 0) error(r.file, r.line, "routine " + r.name + " holds no instruction");
    if (r.expected_entries >= 0 && n != r.expected_entries)
      error(r.file, r.line, "routine " + r.name + " holds " + std::to_string(n) + " entries, expected " +
                                std::to_string(r.expected_entries));
    if (symbols_.at(r.name).ambiguous) {
      char buf[16];
      // Two routines called draw at 0x4100 and 0x5200 become draw_4100 and draw_5200. All routines
      // with a shared name get the suffix, the first one too.
      std::snprintf(buf, sizeof buf, "_%04x", r.start);
      r.symbol = r.name + buf;
    }
  }
  std::set<std::string> symbols;
  static const std::set<std::string> reserved = {"and", "or", "not", "xor", "new", "delete", "return", "switch",
                                                 "case", "default", "goto", "int", "char", "short", "long",
                                                 "float", "double", "void", "class", "struct", "union", "this",
                                                 "do", "if", "else", "for", "while", "break", "continue", "main"};
  for (const Routine& r : prog_->routines) {
    // The suffix holds no bank, so same-named routines at equal addresses of two banks still
    // collide and are reported here.
    if (!symbols.insert(r.symbol).second) error(r.file, r.line, "a second routine is called " + r.symbol);
    // Beyond the keywords, C++ reserves names with a double underscore or with an underscore and a
    // capital at the start, and a dot is valid in a listing but not in C++.
    if (reserved.count(r.symbol) || r.symbol.find("__") != std::string::npos || r.symbol.find('.') != std::string::npos ||
        (r.symbol[0] == '_' && r.symbol.size() > 1 && std::isupper(static_cast<unsigned char>(r.symbol[1]))))
      error(r.file, r.line, "'" + r.symbol + "' cannot be a C++ function name");
  }
  for (const RegionCheck& rc : regions_) {
    int n = 0;
    for (const Instruction& in : ins)
      if (rc.all || (in.bank == rc.bank && in.pc >= rc.lo && in.pc <= rc.hi)) ++n;
    if (n != rc.entries)
      error(rc.file, rc.line, "the region holds " + std::to_string(n) + " entries, expected " + std::to_string(rc.entries));
  }
  for (const OwnerCheck& oc : owners_) {
    int n = 0;
    for (const Routine& r : prog_->routines)
      if (r.owner == oc.owner) n += static_cast<int>(r.instructions.size());
    if (n != oc.entries)
      error(oc.file, oc.line, "the routines of " + oc.owner + " hold " + std::to_string(n) + " entries, expected " +
                                  std::to_string(oc.entries));
  }
  for (Routine& r : prog_->routines)
    for (size_t k = 0; k < r.instructions.size(); ++k)
      if (ins[r.instructions[k]].idle == Instruction::Idle::JUMP) {
        // Run after the sort above, since k is a position in the routine's instructions in PC
        // order. An empty text means there is nothing to report.
        const std::string why = idle_loop_mark(prog_, r, k);
        if (!why.empty()) error(lines_[ins[r.instructions[k]].line], why);
      }
  for (const Vector& v : vectors_) {
    auto it = symbols_.find(v.target);
    // Looked up without a bank, so a routine that lies in the window is refused along with one
    // whose start is not an instruction.
    if (it != symbols_.end() && !starts.count(image_key(NO_BANK, static_cast<uint16_t>(it->second.value))))
      error(v.file, v.line, "the vector's target is not an instruction outside the window");
  }
  // Until here line was an index into lines_, which the messages above rely on; from now on it is
  // the source line number. This must stay the last step.
  for (Instruction& in : ins) in.line = lines_[in.line].line;
}

// Runs the passes and returns the number of errors, 0 for success. All files are read before
// layout, so a constant may be used in a file that comes before the one defining it.
int Assembler::run(const std::vector<std::string>& paths) {
  prog_->files = paths;
  for (size_t f = 0; f < paths.size(); ++f) read_file(static_cast<int>(f), paths[f]);
  if (error_count_) return error_count_;
  // Six pages of 64K: one for addresses without a bank and one for each of the five banks. -1
  // marks a byte that is not known, which a byte value can never be.
  prog_->image.assign(6u << 16, -1);
  place_.assign(prog_->image.size(), Place::NONE);
  owner_line_.assign(prog_->image.size(), -1);
  owner_stretch_.assign(prog_->image.size(), -1);
  layout();
  if (error_count_) return error_count_;
  // Done after layout, which collects the HEADER lines. Each header gets its own listing's
  // constants in the order they were defined; evaluating them here also reports a faulty one that
  // no instruction uses.
  for (ConstantHeader& h : prog_->headers)
    for (const std::string& name : constant_order_) {
      const Constant& c = constants_.at(name);
      if (c.file != h.listing) continue;
      int64_t v = 0;
      std::string why;
      if (!eval_constant(name, &v, &why)) error(c.file, c.line, why);
      else h.constants.push_back({name, v});
    }
  if (error_count_) return error_count_;
  encode();
  if (error_count_) return error_count_;
  check();
  return error_count_;
}

}  // namespace

// Returns the error count, with the messages appended to errors. When it is not 0, program may be
// partly filled, because the passes write into it as they go.
int listing_assemble(const std::vector<std::string>& paths, Program* program, std::string* errors) {
  Assembler a(program, errors);
  return a.run(paths);
}
