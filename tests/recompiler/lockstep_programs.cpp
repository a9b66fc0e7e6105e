// The programs of the lockstep runs: the assembled ones and random
// instruction streams. Random streams keep their address registers in a data
// area, so the code runs for as long as the drive wants, and they reach every
// translated instruction class, the untranslated ones that must stop a block,
// exceptions, interrupts raised from the bus and the cycle-counter port.
#include "lockstep_machine.h"
#include <cstdio>

namespace {

using words = std::vector<uint16_t>;

// An effective address: the 68000 mode and register numbers plus the extension words that must
// follow the opcode. Mode 5 with register 2, d16(A2), gives the field 0x2A.
struct operand {
    int mode, reg;
    words ext;
    int field() const { return mode << 3 | reg; }
};

// Builds one random program from a seed. build() picks instructions, plain() encodes those without
// a flow change, and branches are stored with an empty displacement that build() fills in last,
// when instruction sizes are known. Register numbers are mostly drawn with r(7), which leaves out
// 7: plain() never writes D7, the loop counter of build(), and never names A7, the stack that
// subroutine calls and exceptions depend on.
struct generator {
    std::mt19937 rng;
    std::vector<words> insns;
    // Both at and target are indices into insns, not byte offsets, so a branch can name an
    // instruction that has not been emitted yet.
    struct fixup { size_t at; size_t target; int kind; };  // kind 0: 8-bit, 1: 16-bit word after opcode
    std::vector<fixup> fixups;

    explicit generator(uint32_t seed) : rng(seed) {}
    int r(int n) { return int(rng() % uint32_t(n)); }
    // Brief extension word: index register in the top four bits (8 and up means An), a word-sized
    // index because bit 11 stays 0, and a signed 8-bit displacement. Index 8 + 3 with displacement
    // 0x10 gives 0xB010, that is A3.W plus 16.
    uint16_t brief() { return uint16_t((r(2) ? r(7) : 8 + r(7)) << 12 | (r(256) & 0xFF)); }
    // Even values from -128 to 128; clearing bit 0 rounds down, so -127 becomes -128. An even base
    // therefore stays even, as word and long accesses need.
    uint16_t small_disp() { return uint16_t(int16_t(r(257) - 128) & ~1); }

    // The last two cases are PC-relative, which the 68000 allows for operands that are read but
    // not for ones that are written, so destinations pass false.
    operand memory(bool pc_ok)
    {
        int an = r(7);
        switch (r(pc_ok ? 9 : 7)) {
        case 0: return {2, an, {}};
        case 1: return {3, an, {}};
        case 2: return {4, an, {}};
        case 3: return {5, an, {small_disp()}};
        case 4: return {6, an, {brief()}};
        // Absolute short addresses are sign-extended: 0x8000 to 0xFFFE reach 0xFF8000 to 0xFFFFFE
        // on the 24-bit bus, beyond the code of a stream loaded at 0xFF0000.
        case 5: return {7, 0, {uint16_t(0x8000 | (r(0x8000) & 0x7FFE))}};
        case 6:
            // Half of the absolute long operands hit the counter port; the others are even
            // addresses in 0x310000 to 0x31FFFE, inside the tinted range, so both kinds expose the
            // cycle count.
            if (r(2) == 0) return {7, 1, {uint16_t(LM_COUNTER >> 16), uint16_t(LM_COUNTER)}};
            return {7, 1, {0x0031, uint16_t(r(0x10000) & 0xFFFE)}};
        case 7: return {7, 2, {small_disp()}};
        default: return {7, 3, {brief()}};
        }
    }
    // An address register is no valid byte operand, and some instructions refuse it at any size
    // (an_ok false); a data register takes its place then. A byte immediate still fills a whole
    // extension word.
    operand source(int size, bool an_ok = true)
    {
        switch (r(6)) {
        case 0: case 1: return {0, r(7), {}};
        case 2:
            if (an_ok && size != 1) return {1, r(7), {}};
            return {0, r(7), {}};
        case 3: {
            uint32_t v = rng();
            if (size == 4) return {7, 4, {uint16_t(v >> 16), uint16_t(v)}};
            return {7, 4, {uint16_t(size == 1 ? v & 0xFF : v & 0xFFFF)}};
        }
        default: return memory(true);
        }
    }
    operand destination() { return r(3) == 0 ? operand{0, r(7), {}} : memory(false); }

    static int size_bits(int size) { return size == 1 ? 0 : size == 2 ? 1 : 2; }
    int any_size() { int s = r(3); return s == 0 ? 1 : s == 1 ? 2 : 4; }

    // Adds one entry per instruction, which the fixup indices rely on. The order of a and b is the
    // order in memory: source or immediate words before those of the destination.
    void emit(uint16_t op, const words& a = {}, const words& b = {})
    {
        words w{op};
        w.insert(w.end(), a.begin(), a.end());
        w.insert(w.end(), b.begin(), b.end());
        insns.push_back(w);
    }

    // One plain instruction (no flow change).
    void plain()
    {
        int dn = r(7), an = r(7);
        switch (r(40)) {
        case 0: case 1: case 2: {
            int size = any_size();
            operand s = source(size), d = destination();
            int code = size == 1 ? 1 : size == 2 ? 3 : 2;
            // MOVE has its own size code and swaps mode and register in the destination field:
            // MOVE.W D1,(A2) is 0x3000 | 0x0400 | 0x0080 | 0x0001 = 0x3481.
            emit(uint16_t(code << 12 | d.reg << 9 | d.mode << 6 | s.field()), s.ext, d.ext);
            break;
        }
        case 3: emit(uint16_t(0x7000 | dn << 9 | r(256))); break;
        case 4: case 5: {
            static const uint16_t base[5] = {0xD000, 0x9000, 0xC000, 0x8000, 0xB000};
            int k = r(5), size = any_size();
            operand s = source(size, k != 2 && k != 3 && size != 1);
            emit(uint16_t(base[k] | dn << 9 | size_bits(size) << 6 | s.field()), s.ext);
            break;
        }
        case 6: {
            static const uint16_t base[4] = {0xD000, 0x9000, 0xC000, 0x8000};
            int size = any_size();
            // Memory only: with a register in the mode field these opcodes would mean ADDX, SUBX,
            // ABCD, SBCD or EXG instead.
            operand d = memory(false);
            emit(uint16_t(base[r(4)] | dn << 9 | (4 + size_bits(size)) << 6 | d.field()), d.ext);
            break;
        }
        case 7: {
            int size = any_size();
            operand d = destination();
            emit(uint16_t(0xB100 | dn << 9 | size_bits(size) << 6 | d.field()), d.ext);
            break;
        }
        case 8: case 9: {
            int size = any_size();
            operand d = r(5) == 0 ? operand{1, an, {}} : destination();
            if (d.mode == 1 && size == 1) size = 2;
            emit(uint16_t(0x5000 | r(8) << 9 | r(2) << 8 | size_bits(size) << 6 | d.field()), d.ext);
            break;
        }
        case 10: case 11: {
            static const int kinds[6] = {0, 1, 2, 3, 5, 6};
            int size = any_size();
            operand d = destination();
            uint32_t v = rng();
            words imm = size == 4 ? words{uint16_t(v >> 16), uint16_t(v)} : words{uint16_t(size == 1 ? v & 0xFF : v)};
            emit(uint16_t(kinds[r(6)] << 9 | size_bits(size) << 6 | d.field()), imm, d.ext);
            break;
        }
        case 12: {
            static const uint16_t base[5] = {0x4000, 0x4200, 0x4400, 0x4600, 0x4A00};
            int size = any_size();
            operand d = destination();
            emit(uint16_t(base[r(5)] | size_bits(size) << 6 | d.field()), d.ext);
            break;
        }
        case 13: emit(uint16_t((r(2) ? 0xD0FC : 0x90FC) | an << 9), {small_disp()}); break;
        case 14: {
            bool longs = r(2);
            operand s = source(longs ? 4 : 2);
            emit(uint16_t(0xB0C0 | an << 9 | (longs ? 0x100 : 0) | s.field()), s.ext);
            break;
        }
        // The second form reloads An with an even address in the data area, which brings back a
        // register that other instructions have moved away.
        case 15:
            if (r(2))
                emit(uint16_t(0x41E8 | an << 9 | r(7)), {small_disp()});
            else
                emit(uint16_t(0x41F9 | an << 9), {0x0031, uint16_t(r(0x10000) & 0xFFFE)});
            break;
        case 16: case 17: {
            static const uint16_t base[4] = {0xC0C0, 0xC1C0, 0x80C0, 0x81C0};
            operand s = source(2, false);
            // A zero divisor raises an exception; the default handler's RTE then continues with
            // the next instruction.
            emit(uint16_t(base[r(4)] | dn << 9 | s.field()), s.ext);
            break;
        }
        case 18: case 19:
            emit(uint16_t(0xE000 | r(8) << 9 | r(2) << 8 | r(3) << 6 | r(2) << 5 | r(4) << 3 | dn));
            break;
        case 20: {
            operand d = memory(false);
            emit(uint16_t(0xE0C0 | r(4) << 9 | r(2) << 8 | d.field()), d.ext);
            break;
        }
        case 21: case 22: {
            operand d = destination();
            int op = r(4);
            // The immediate bit number goes up to 39 to test the wrap: 35 means bit 3, both modulo
            // 32 in a register and modulo 8 in memory.
            if (r(2))
                emit(uint16_t(0x0100 | dn << 9 | op << 6 | d.field()), d.ext);
            else
                emit(uint16_t(0x0800 | op << 6 | d.field()), {uint16_t(r(40))}, d.ext);
            break;
        }
        case 23: {
            operand d = destination();
            emit(uint16_t(0x50C0 | r(16) << 8 | d.field()), d.ext);
            break;
        }
        case 24: {
            static const uint16_t ops[4] = {0x4840, 0x4880, 0x48C0, 0x4E71};
            int k = r(4);
            emit(uint16_t(k < 3 ? ops[k] | dn : ops[k]));
            break;
        }
        case 25: emit(uint16_t((r(2) ? 0xC140 : 0xC148) | r(7) << 9 | r(7))); break;
        case 26: {
            operand s = source(2, false);
            emit(uint16_t(0x44C0 | s.field()), s.ext);
            break;
        }
        case 27: emit(0x003C, {uint16_t(r(32))}); break;
        case 28: {
            operand d = destination();
            emit(uint16_t(0x40C0 | d.field()), d.ext);
            break;
        }
        case 29: {
            // S stays set. In user mode the next MOVE to SR would be a privilege violation, and
            // RTE would return to that same instruction forever. The interrupt mask is random, and
            // one value in six turns tracing on.
            uint16_t sr = uint16_t(0x2000 | r(8) << 8 | r(32) | (r(6) == 0 ? 0x8000 : 0));
            emit(0x46FC, {sr});
            break;
        }
        case 30: {
            static const uint16_t base[4] = {0xC100, 0x8100, 0xD100, 0x9100};
            int k = r(4);
            // The decimal instructions exist for bytes only; with other size bits 0xC100 would
            // become EXG.
            int size = k < 2 ? 1 : any_size();
            emit(uint16_t(base[k] | r(7) << 9 | size_bits(size) << 6 | (r(3) == 0 ? 8 : 0) | r(7)));
            break;
        }
        case 31: emit(uint16_t(0xB108 | r(7) << 9 | size_bits(any_size()) << 6 | r(7))); break;
        case 32: {
            bool longs = r(2);
            if (r(2)) {
                operand d = r(2) ? operand{4, an, {}} : memory(false);
                if (d.mode == 3 || (d.mode == 7 && d.reg > 1)) d = {2, an, {}};
                // The list leaves out A7. Predecrement reverses the bit order, so A7 is bit 0
                // there and bit 15 in the other modes.
                uint16_t list = uint16_t(rng() & (d.mode == 4 ? 0xFFFE : 0x7FFF));
                emit(uint16_t(0x4880 | (longs ? 0x40 : 0) | d.field()), {list}, d.ext);
            } else {
                operand s = r(2) ? operand{3, an, {}} : memory(true);
                if (s.mode == 4) s = {2, an, {}};
                // Loads D0 to D6 only, so random memory can't reach the loop counter or the
                // address registers.
                emit(uint16_t(0x4C80 | (longs ? 0x40 : 0) | s.field()), {uint16_t(rng() & 0x7F)}, s.ext);
            }
            break;
        }
        case 33: emit(uint16_t(0x0108 | dn << 9 | (4 + r(4)) << 6 | an), {small_disp()}); break;
        case 34: emit(uint16_t((r(2) ? 0x4AC0 : 0x4800) | dn)); break;
        // CHK traps when Dx is negative or above its bound, which gives another exception that
        // returns through the default handler.
        case 35: emit(uint16_t(0x4180 | dn << 9 | r(7))); break;
        case 36: emit(0x13FC, {uint16_t(r(8))}, {0x00A1, 0x2000}); break;  // raise an interrupt
        case 37: emit(uint16_t((r(2) ? 0x3039 : 0xD079) | dn << 9), {0x00C0, 0x0008}); break;
        case 38: emit(uint16_t(0xC0FC | dn << 9), {uint16_t(rng())}); break;  // MULU #imm
        default: emit(uint16_t(0xD080 | dn << 9 | r(7)));  // ADD.L Dy,Dx
        }
    }
    // Any condition but BSR's: a forward BSR would never return.
    int branch_condition() { int cc = r(15); return cc ? cc + 1 : 0; }

    size_t emit_fixed(uint16_t op, int kind, size_t target)
    {
        insns.push_back(kind ? words{op, 0} : words{op});
        fixups.push_back({insns.size() - 1, target, kind});
        return insns.size() - 1;
    }

    std::vector<uint8_t> build()
    {
        // The subroutine's index isn't known until the body is complete, so calls carry this
        // marker until the fixups are resolved.
        const size_t body = 90, sub_marker = SIZE_MAX;
        size_t loop_label = SIZE_MAX;
        int loop_left = 0;
        while (insns.size() < body) {
            int pick = r(16);
            if (pick == 0 && insns.size() + 4 < body) {
                // The target is at least one instruction past the next, so the 8-bit displacement
                // is never 0, which would announce a 16-bit one. At most three instructions of up
                // to 10 bytes are skipped, so it also fits.
                emit_fixed(uint16_t(0x6000 | branch_condition() << 8), 0, insns.size() + 2 + r(3));
            } else if (pick == 1 && insns.size() + 4 < body) {
                emit_fixed(uint16_t(0x6000 | branch_condition() << 8), 1, insns.size() + 2 + r(3));
            } else if (pick == 2 && loop_label == SIZE_MAX) {
                emit(uint16_t(0x7E00 | r(4)));  // MOVEQ #n,D7
                loop_label = insns.size();
                // The countdown below already runs in this pass, so 2 to 6 here gives a loop body
                // of 1 to 5 instructions. A loop still open when the body is full gets no DBcc.
                loop_left = 2 + r(5);
            } else if (pick == 3) {
                emit_fixed(r(2) ? 0x6100 : 0x4EBA, 1, sub_marker);  // BSR.W / JSR d16(PC)
            } else if (pick == 4 && insns.size() + 4 < body) {
                emit_fixed(0x4EFA, 1, insns.size() + 2 + r(2));  // JMP d16(PC)
            } else {
                plain();
            }
            if (loop_label != SIZE_MAX && --loop_left == 0) {
                emit_fixed(uint16_t(0x50CF | r(16) << 8), 1, loop_label);  // DBcc D7
                loop_label = SIZE_MAX;
            }
        }
        // Makes the stream endless, so the cycle limit ends each run, and keeps the body from
        // falling into the subroutine.
        emit_fixed(0x6000, 1, 0);  // BRA.W to the start
        size_t sub = insns.size();
        for (int i = 0; i < 6; i++) plain();
        emit(0x4E75);  // RTS

        std::vector<uint32_t> at(insns.size() + 1, 0);
        // Running byte offsets; patching a displacement never changes an instruction's length, so
        // one pass is enough.
        for (size_t i = 0; i < insns.size(); i++) at[i + 1] = at[i] + 2 * uint32_t(insns[i].size());
        for (const fixup& f : fixups) {
            size_t target = f.target == sub_marker ? sub : std::min(f.target, insns.size() - 1);
            // Displacements count from the word after the opcode: a branch at offset 10 to offset
            // 16 gets 4, and one at 300 back to 0 gets -302, stored as 0xFED2.
            int32_t disp = int32_t(at[target]) - int32_t(at[f.at] + 2);
            if (f.kind == 0)
                insns[f.at][0] = uint16_t((insns[f.at][0] & 0xFF00) | (disp & 0xFF));
            else
                insns[f.at][1] = uint16_t(disp);
        }
        std::vector<uint8_t> bytes;
        for (const words& w : insns)
            for (uint16_t x : w) {
                bytes.push_back(uint8_t(x >> 8));
                bytes.push_back(uint8_t(x));
            }
        return bytes;
    }
};

// Appends to out; a file that can't be opened or that leaves out empty counts as a failure.
bool read_binary(const std::string& path, std::vector<uint8_t>& out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return !out.empty();
}

}  // namespace

// Assembled programs come first, then the streams in seed order. An unreadable file is reported
// and left out, so callers must check the size of the list.
std::vector<lm_program> lm_programs(const char* bin_folder)
{
    std::vector<lm_program> list;
    struct assembled { const char* name; uint8_t cpu; uint32_t origin; const char* file; uint16_t sr; };
    static const assembled files[] = {
        {"mixed main 001000", 0, 0x001000, "mixed.bin", 0x2700},
        {"system main 001000", 0, 0x001000, "system.bin", 0x2700},
        {"selfmod main ff0000", 0, 0xFF0000, "selfmod.bin", 0x2700},
        {"selfmod sub 010000", 1, 0x010000, "selfmod.bin", 0x2700},
        {"pcrel main 002000", 0, 0x002000, "pcrel.bin", 0x2700},
        {"pcrel main 200400", 0, 0x200400, "pcrel.bin", 0x2700},
        {"pcrel sub 006000", 1, 0x006000, "pcrel.bin", 0x2700},
    };
    for (const assembled& a : files) {
        lm_program p;
        p.name = a.name;
        p.cpu = a.cpu;
        p.origin = a.origin;
        p.sr = a.sr;
        if (!read_binary(std::string(bin_folder) + "/" + a.file, p.code)) {
            fprintf(stderr, "lockstep: can't read %s/%s\n", bin_folder, a.file);
            continue;
        }
        // Spaces the registers 0x2000 apart within the tinted range, from A0 = 0x301000 to A6 =
        // 0x30D000, with room on both sides for displacements and stepping.
        for (int i = 0; i < 7; i++) p.a[i] = 0x300000 + 0x2000 * uint32_t(i) + 0x1000;
        list.push_back(p);
    }
    static const uint32_t random_origins[] = {0x200000, 0xFF0000, 0x001000, 0x020000};
    for (uint32_t seed = 1; seed <= lm_random_streams; seed++) {
        lm_program p;
        // Tied to the origin index: seeds 3, 7, 11 and so on run on CPU 1 at 0x020000, the others
        // on CPU 0.
        p.cpu = seed % 4 == 3 ? 1 : 0;
        p.origin = random_origins[seed % 4];
        p.name = "random " + std::to_string(seed) + (p.cpu ? " sub" : " main");
        // Supervisor mode with interrupt mask 0, so raised levels are taken from the start, unlike
        // under the 0x2700 of the assembled programs.
        p.sr = 0x2000;
        p.code = generator(seed).build();
        for (int i = 0; i < 7; i++) p.a[i] = 0x300000 + 0x2000 * uint32_t(i) + 0x1000;
        p.a[6] = LM_COUNTER;  // (A6) reads the cycle counter until A6 moves
        list.push_back(p);
    }
    return list;
}
