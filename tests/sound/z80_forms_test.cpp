// Each instruction form of the translated test program runs once from a known
// state; its T states and the cycle of every bus access must be the Z80 data
// sheet's. Every form ends with `jp sentinel` (10 T states, no access) unless it
// leaves by itself (RET, JP (HL)).
#include <gtest/gtest.h>

#include "tests/sound/sound_test_support.h"

namespace {

// Every run begins at this clock value, and it is subtracted before times are compared, so the
// table can count from 0.
constexpr uint64_t START = 1000;

struct Access {
  uint32_t at;  // T states into the form
  uint16_t address;
  // 1 for a write, 0 for a read, compared directly with the trace's own field.
  int write;
};

struct FormCase {
  const char* name;
  uint16_t pc;
  uint32_t flags;  // bit 0 Z, bit 1 C, bit 2 P/V, bit 3 S
  uint32_t bc;
  uint32_t total;  // T states to the sentinel
  // In the order they happen. Opcode and operand fetches are not listed: LD A,(nn) has just its
  // read at 10, and NOP has none.
  std::vector<Access> accesses;
};

// Masks for FormCase::flags; the test turns Z into z80.z and C into z80.c.
constexpr uint32_t Z = 1, C = 2;
constexpr uint32_t JP = 10;  // the closing jump
constexpr uint32_t BC = 0xC300;

// An access time is the sum of the machine cycles before it. LD r,(HL) reads at 4, after the
// opcode fetch. PUSH rr has a fetch of 5, so its writes start at 5 and 8 and it ends at 11. INC
// (HL) reads at 4, spends 4 there and writes at 8. A repeating LDIR pass takes 21, so the second
// pass accesses memory at 21 + 8 = 29 and 21 + 11 = 32, and the last pass costs 16. Conditional
// forms appear once per outcome, with the flags or B choosing which.
const FormCase FORMS[] = {
    {"LD r,r'", z80_label_f_ld_b_c, 0, BC, 4 + JP, {}},
    {"ALU A,r", z80_label_f_add_a_b, 0, BC, 4 + JP, {}},
    {"INC r", z80_label_f_inc_b, 0, BC, 4 + JP, {}},
    {"DEC r", z80_label_f_dec_c, 0, BC, 4 + JP, {}},
    {"NOP", z80_label_f_nop, 0, BC, 4 + JP, {}},
    {"EX DE,HL", z80_label_f_ex_de_hl, 0, BC, 4 + JP, {}},
    {"EX AF,AF'", z80_label_f_ex_af, 0, BC, 4 + JP, {}},
    {"EXX", z80_label_f_exx, 0, BC, 4 + JP, {}},
    {"RLCA", z80_label_f_rlca, 0, BC, 4 + JP, {}},
    {"RRCA", z80_label_f_rrca, 0, BC, 4 + JP, {}},
    {"DI", z80_label_f_di, 0, BC, 4 + JP, {}},
    {"EI", z80_label_f_ei, 0, BC, 4 + JP, {}},
    {"LD r,n", z80_label_f_ld_d_n, 0, BC, 7 + JP, {}},
    {"ALU A,n", z80_label_f_cp_n, 0, BC, 7 + JP, {}},
    {"LD rr,nn", z80_label_f_ld_hl_nn, 0, BC, 10 + JP, {}},
    {"JP nn", z80_label_f_jp_nn, 0, BC, 10 + JP, {}},
    {"JP cc,nn taken", z80_label_f_jp_z, Z, BC, 10 + JP, {}},
    {"JP cc,nn not taken", z80_label_f_jp_z, 0, BC, 10 + JP, {}},
    {"LD IX,nn", z80_label_f_ld_ix_nn, 0, BC, 14 + JP, {}},
    {"LD IY,nn", z80_label_f_ld_iy_nn, 0, BC, 14 + JP, {}},
    {"INC rr", z80_label_f_inc_hl, 0, BC, 6 + JP, {}},
    {"DEC rr", z80_label_f_dec_bc, 0, BC, 6 + JP, {}},
    {"ADD HL,rr", z80_label_f_add_hl_de, 0, BC, 11 + JP, {}},
    {"ADD IX,rr", z80_label_f_add_ix_bc, 0, BC, 15 + JP, {}},
    {"ADD IY,rr", z80_label_f_add_iy_de, 0, BC, 15 + JP, {}},
    {"SBC HL,rr", z80_label_f_sbc_hl_de, 0, BC, 15 + JP, {}},
    {"IM 1", z80_label_f_im_1, 0, BC, 8 + JP, {}},
    {"CB shift on a register", z80_label_f_srl_a, 0, BC, 8 + JP, {}},
    {"BIT 7,r", z80_label_f_bit_7_a, 0, BC, 8 + JP, {}},
    {"JR e", z80_label_f_jr, 0, BC, 12 + JP, {}},
    {"JR cc,e taken", z80_label_f_jr_nz, 0, BC, 12 + JP, {}},
    {"JR cc,e not taken", z80_label_f_jr_nz, Z, BC, 7 + JP, {}},
    {"DJNZ taken", z80_label_f_djnz, 0, 0x0200, 13 + JP, {}},
    {"DJNZ not taken", z80_label_f_djnz, 0, 0x0100, 8 + JP, {}},
    {"JP (HL)", z80_label_f_jp_hl, 0, BC, 4, {}},
    {"LD r,(HL)", z80_label_f_ld_a_hl, 0, BC, 7 + JP, {{4, 0xC100, 0}}},
    {"LD A,(DE)", z80_label_f_ld_a_de, 0, BC, 7 + JP, {{4, 0xC200, 0}}},
    {"ALU A,(HL)", z80_label_f_add_hl_m, 0, BC, 7 + JP, {{4, 0xC100, 0}}},
    {"LD (BC),A", z80_label_f_ld_bc_a, 0, BC, 7 + JP, {{4, 0xC300, 1}}},
    {"LD (DE),A", z80_label_f_ld_de_a, 0, BC, 7 + JP, {{4, 0xC200, 1}}},
    {"LD (HL),n", z80_label_f_ld_hl_n, 0, BC, 10 + JP, {{7, 0xC100, 1}}},
    {"LD A,(nn)", z80_label_f_ld_a_nn, 0, BC, 13 + JP, {{10, 0xC123, 0}}},
    {"LD (nn),A", z80_label_f_ld_nn_a, 0, BC, 13 + JP, {{10, 0xC123, 1}}},
    {"INC (HL)", z80_label_f_inc_hl_m, 0, BC, 11 + JP, {{4, 0xC100, 0}, {8, 0xC100, 1}}},
    {"CB rotate on (HL)", z80_label_f_rl_hl_m, 0, BC, 15 + JP, {{8, 0xC100, 0}, {12, 0xC100, 1}}},
    {"BIT b,(HL)", z80_label_f_bit_hl_m, 0, BC, 12 + JP, {{8, 0xC100, 0}}},
    {"LD r,(IX+d)", z80_label_f_ld_a_ix, 0, BC, 19 + JP, {{16, 0xC405, 0}}},
    {"LD r,(IY-d)", z80_label_f_ld_b_iy, 0, BC, 19 + JP, {{16, 0xC43D, 0}}},
    {"LD (IX+d),r", z80_label_f_ld_ix_a, 0, BC, 19 + JP, {{16, 0xC405, 1}}},
    {"LD (IX+d),n", z80_label_f_ld_ix_n, 0, BC, 19 + JP, {{16, 0xC380, 1}}},
    {"INC (IX+d)", z80_label_f_inc_ix_m, 0, BC, 23 + JP, {{16, 0xC405, 0}, {20, 0xC405, 1}}},
    {"DEC (IY+d)", z80_label_f_dec_iy_m, 0, BC, 23 + JP, {{16, 0xC441, 0}, {20, 0xC441, 1}}},
    {"SET b,(IX+d)", z80_label_f_set_ix_m, 0, BC, 23 + JP, {{16, 0xC405, 0}, {20, 0xC405, 1}}},
    {"RES b,(IX+d)", z80_label_f_res_ix_m, 0, BC, 23 + JP, {{16, 0xC405, 0}, {20, 0xC405, 1}}},
    {"BIT b,(IX+d)", z80_label_f_bit_ix_m, 0, BC, 20 + JP, {{16, 0xC405, 0}}},
    {"PUSH rr", z80_label_f_push_bc, 0, BC, 11 + JP, {{5, 0xC7EF, 1}, {8, 0xC7EE, 1}}},
    {"PUSH IY", z80_label_f_push_iy, 0, BC, 15 + JP, {{9, 0xC7EF, 1}, {12, 0xC7EE, 1}}},
    {"POP rr", z80_label_f_pop_de, 0, BC, 10 + JP, {{4, 0xC7F0, 0}, {7, 0xC7F1, 0}}},
    {"POP IY", z80_label_f_pop_iy, 0, BC, 14 + JP, {{8, 0xC7F0, 0}, {11, 0xC7F1, 0}}},
    {"CALL nn", z80_label_f_call, 0, BC, 17 + JP, {{11, 0xC7EF, 1}, {14, 0xC7EE, 1}}},
    {"CALL cc,nn taken", z80_label_f_call_nc, 0, BC, 17 + JP, {{11, 0xC7EF, 1}, {14, 0xC7EE, 1}}},
    {"CALL cc,nn not taken", z80_label_f_call_nc, C, BC, 10 + JP, {}},
    {"RST p", z80_label_f_rst_08, 0, BC, 11 + JP, {{5, 0xC7EF, 1}, {8, 0xC7EE, 1}}},
    {"RET", z80_label_f_ret, 0, BC, 10, {{4, 0xC7F0, 0}, {7, 0xC7F1, 0}}},
    {"RET cc taken", z80_label_f_ret_z, Z, BC, 11, {{5, 0xC7F0, 0}, {8, 0xC7F1, 0}}},
    {"RET cc not taken", z80_label_f_ret_z, 0, BC, 5 + JP, {}},
    {"LDIR, one pass", z80_label_f_ldir, 0, 1, 16 + JP, {{8, 0xC100, 0}, {11, 0xC200, 1}}},
    {"LDIR, two passes", z80_label_f_ldir, 0, 2, 21 + 16 + JP,
     {{8, 0xC100, 0}, {11, 0xC200, 1}, {29, 0xC101, 0}, {32, 0xC201, 1}}},
};

// googletest finds this overload by the parameter's type and prints the form's name in failures
// instead of the struct's raw bytes.
void PrintTo(const FormCase& f, std::ostream* os) { *os << f.name; }

// The parameterised cases register as Table/Forms, so the plain TEST(Forms, ...) cases below form
// a separate suite and do not use this fixture.
class Forms : public testing::TestWithParam<FormCase> {};

TEST_P(Forms, CountsTStatesAndAccessesAtTheirMachineCycles) {
  const FormCase& f = GetParam();
  sound_test_reset(0);
  sound_test_start_at(f.pc, START);
  // Each pointer register gets an address of its own, so a wrong address in the trace shows which
  // register was used: HL 0xC100, DE 0xC200, BC 0xC300, IX 0xC400, IY 0xC440. With displacements,
  // 0xC405 is IX + 5 and 0xC43D is IY - 3.
  z80.a = 0x12;
  z80.bc = f.bc;
  z80.de = 0xC200;
  // JP (HL) leaves through HL and has no closing jump, so HL itself must hold the sentinel; its
  // total is therefore 4 without JP.
  z80.hl = f.pc == z80_label_f_jp_hl ? SENTINEL_PC : 0xC100;
  z80.ix = 0xC400;
  z80.iy = 0xC440;
  z80.sp = 0xC7F0;
  z80.z = f.flags & 1;
  // The shift binds tighter than the mask: C = 2 gives 2 >> 1 & 1 = 1.
  z80.c = f.flags >> 1 & 1;
  // The stack's top holds the sentinel for the returns.
  sound_board.ram[0x7F0] = SENTINEL_PC & 0xFF;
  // Low byte first, as the returns and pops read it. RAM index 0 is address 0xC000, so SP = 0xC7F0
  // is index 0x7F0.
  sound_board.ram[0x7F1] = SENTINEL_PC >> 8;
  // The limit is far beyond the longest form (21 + 16 + 10 = 47 T states). The clock is expected
  // to stand where the sentinel was reached, not at the limit, which lets it be compared with the
  // total.
  ASSERT_EQ(0, z80_run_until(START + 10000));
  EXPECT_EQ(SENTINEL_PC, z80.pc);
  EXPECT_EQ(f.total, z80.cycles - START);
  std::vector<Access> seen;
  for (const SoundBusAccess& a : bus_trace) seen.push_back({static_cast<uint32_t>(a.cycle - START), a.address, a.write});
  // Fatal on purpose: the loop below indexes both lists by the same i.
  ASSERT_EQ(f.accesses.size(), seen.size());
  for (size_t i = 0; i < seen.size(); i++) {
    EXPECT_EQ(f.accesses[i].at, seen[i].at) << "access " << i;
    EXPECT_EQ(f.accesses[i].address, seen[i].address) << "access " << i;
    EXPECT_EQ(f.accesses[i].write, seen[i].write) << "access " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Forms, testing::ValuesIn(FORMS), [](const testing::TestParamInfo<FormCase>& param) {
  std::string name;
  // googletest takes only letters, digits and underscores here, so "LD r,r'" at index 0 becomes
  // LD_r_r__0. The index keeps names unique when they differ only in punctuation. The cast matters
  // because isalnum is undefined for negative char values.
  for (const char* p = param.param.name; *p; p++) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name + "_" + std::to_string(param.index);
});

// Pushes write the high byte first at SP-1; the return address is the next instruction.
TEST(Forms, CallPushesTheReturnAddressHighByteFirst) {
  sound_test_reset(0);
  sound_test_start_at(z80_label_f_call, START);
  z80.sp = 0xC7F0;
  ASSERT_EQ(0, z80_run_until(START + 1000));
  // CALL nn is three bytes long: the opcode and a two-byte address.
  uint16_t ret = z80_label_f_call + 3;
  ASSERT_EQ(2u, bus_trace.size());
  EXPECT_EQ(ret >> 8, bus_trace[0].value);
  EXPECT_EQ(ret & 0xFF, bus_trace[1].value);
  EXPECT_EQ(0xC7EEu, z80.sp);
}

// B = 0 at the start of a DJNZ to itself runs 256 passes: 255 taken, one not.
TEST(Forms, DjnzFromZeroRunsTwoHundredFiftySixPasses) {
  sound_test_reset(0);
  sound_test_start_at(z80_label_djnz_self, START);
  // B is the high half, so this is B = 0 and C = 0x34. The first decrement wraps B to 255, and B
  // is back at 0 when the loop ends, so BC must come out unchanged.
  z80.bc = 0x0034;
  ASSERT_EQ(0, z80_run_until(START + 100000));
  // 255 * 13 + 8 + 10 = 3333 T states.
  EXPECT_EQ(255u * 13 + 8 + JP, z80.cycles - START);
  EXPECT_EQ(0x0034u, z80.bc);
}

// LDIR with BC = 0x07FF copies 0x07FF bytes; P/V ends at 0; a write to one half of a pair keeps the other.
TEST(Forms, LdirCopiesBcBytesAndLoadingAHalfKeepsTheOther) {
  sound_test_reset(0);
  for (int i = 0; i < 0x800; i++) sound_board.ram[i] = static_cast<uint8_t>(i * 7);
  sound_test_start_at(z80_label_f_ldir, START);
  z80.hl = 0x0000;  // from ROM
  z80.de = 0xC000;
  z80.bc = 0x07FF;
  // Set beforehand so that the 0 expected afterwards can only come from LDIR.
  z80.pv = 1;
  ASSERT_EQ(0, z80_run_until(START + 100000));
  // 0x07FE = 2046 repeating passes and a last one: 2046 * 21 + 16 + 10 = 42992, well under the
  // limit of the run.
  EXPECT_EQ(0x07FEu * 21 + 16 + JP, z80.cycles - START);
  EXPECT_EQ(0u, z80.bc);
  EXPECT_EQ(0u, z80.pv);
  for (int i = 0; i < 0x7FF; i++) ASSERT_EQ(test_rom[i], sound_board.ram[i]) << i;

  sound_test_reset(0);
  sound_test_start_at(z80_label_f_ld_d_n, START);
  z80.de = 0x1234;
  ASSERT_EQ(0, z80_run_until(START + 1000));
  // D takes the operand 0x5A while E keeps 0x34.
  EXPECT_EQ(0x5A34u, z80.de);
}

}  // namespace
