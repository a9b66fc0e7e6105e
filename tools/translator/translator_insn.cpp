// tools/translator/translator_insn.cpp — the body of one per-instruction
// function. Inline forms mirror the interpreter's handler of the instruction
// with its operands folded into constants: cycles are added in the same
// amounts and at the same points relative to the bus accesses. Everything
// else hands the instruction to its generic handler, which reads the
// extension words from the pool.
#include "cpu/m68k_internal.h"
#include "tools/translator/translator.h"
#include <cstdarg>
#include <cstdio>

namespace {

struct emitter {
    const uint16_t* w;
    int n;
    int ext = 1;   // index of the next extension word
    int temp = 0;
    std::string text;

    void line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buffer[512];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text += "    ";
        text += buffer;
        text += '\n';
    }
    std::string fresh(const char* stem) { return std::string(stem) + std::to_string(temp++); }
    uint16_t next_word() { return w[ext++]; }

    void charge(int cycles)
    {
        if (cycles) line("c->cycles += %d;", cycles);
    }

    // The brief extension word's index, folded: base + index + displacement.
    std::string indexed(const std::string& base)
    {
        uint16_t e = next_word();
        int r = e >> 12;
        std::string index = r < 8 ? "c->d[" + std::to_string(r) + "]" : "c->a[" + std::to_string(r - 8) + "]";
        if (!(e & 0x0800)) index = "uint32_t(int32_t(int16_t(" + index + ")))";
        std::string v = fresh("ea");
        line("const uint32_t %s = %s + %s + 0x%08Xu;", v.c_str(), base.c_str(), index.c_str(),
             uint32_t(int32_t(int8_t(e))));
        return v;
    }

    // Mirrors ea_address: side effects on the address register, no bus access.
    std::string address(int mode, int reg, int size)
    {
        std::string v;
        uint32_t step = (size == 1 && reg == 7) ? 2 : uint32_t(size);
        switch (mode) {
        case 2:
            v = fresh("ea");
            line("const uint32_t %s = c->a[%d];", v.c_str(), reg);
            return v;
        case 3:
            v = fresh("ea");
            line("const uint32_t %s = c->a[%d];", v.c_str(), reg);
            line("c->a[%d] += %u;", reg, step);
            return v;
        case 4:
            v = fresh("ea");
            line("c->a[%d] -= %u;", reg, step);
            line("const uint32_t %s = c->a[%d];", v.c_str(), reg);
            return v;
        case 5:
            v = fresh("ea");
            line("const uint32_t %s = c->a[%d] + 0x%08Xu;", v.c_str(), reg, uint32_t(int32_t(int16_t(next_word()))));
            return v;
        case 6: return indexed("c->a[" + std::to_string(reg) + "]");
        }
        switch (reg) {
        case 0: {
            char buffer[32];
            snprintf(buffer, sizeof buffer, "0x%08Xu", uint32_t(int32_t(int16_t(next_word()))));
            return buffer;
        }
        case 1: {
            uint32_t hi = next_word();
            char buffer[32];
            snprintf(buffer, sizeof buffer, "0x%08Xu", hi << 16 | next_word());
            return buffer;
        }
        case 2: {
            uint32_t offset = 2u * uint32_t(ext) + uint32_t(int32_t(int16_t(w[ext])));
            ext++;
            v = fresh("ea");
            line("const uint32_t %s = pc0 + 0x%08Xu;", v.c_str(), offset);
            return v;
        }
        default: {
            char base[32];
            snprintf(base, sizeof base, "(pc0 + %uu)", 2u * uint32_t(ext));
            return indexed(base);
        }
        }
    }

    // Mirrors read_operand: the addressing time just before the read.
    std::string operand(int mode, int reg, int size)
    {
        charge(ea_time(mode, reg, size));
        std::string v = fresh("v");
        uint32_t mask = size_mask(size);
        if (mode == 0 || mode == 1) {
            if (size == 4)
                line("const uint32_t %s = c->%c[%d];", v.c_str(), mode ? 'a' : 'd', reg);
            else
                line("const uint32_t %s = c->%c[%d] & 0x%Xu;", v.c_str(), mode ? 'a' : 'd', reg, mask);
            return v;
        }
        if (mode == 7 && reg == 4) {
            uint32_t value = next_word();
            if (size == 4) value = value << 16 | next_word();
            line("const uint32_t %s = 0x%08Xu;", v.c_str(), value & mask);
            return v;
        }
        std::string a = address(mode, reg, size);
        line("const uint32_t %s = bus_read(c, %s, %d);", v.c_str(), a.c_str(), size);
        return v;
    }
};

const char* condition(int cc)
{
    static const char* const text[16] = {
        "true",
        "false",
        "!(c->sr & (SR_C | SR_Z))",
        "(c->sr & (SR_C | SR_Z))",
        "!(c->sr & SR_C)",
        "(c->sr & SR_C)",
        "!(c->sr & SR_Z)",
        "(c->sr & SR_Z)",
        "!(c->sr & SR_V)",
        "(c->sr & SR_V)",
        "!(c->sr & SR_N)",
        "(c->sr & SR_N)",
        "!((c->sr ^ (c->sr << 2)) & SR_N)",
        "((c->sr ^ (c->sr << 2)) & SR_N)",
        "!((c->sr & SR_Z) || ((c->sr ^ (c->sr << 2)) & SR_N))",
        "((c->sr & SR_Z) || ((c->sr ^ (c->sr << 2)) & SR_N))",
    };
    return text[cc];
}

int size_from(uint16_t op) { return size_from_bits((op >> 6) & 3); }
bool dn_an_or_imm(int mode, int reg) { return mode <= 1 || (mode == 7 && reg == 4); }

// Each returns false when it has no inline form for this opcode.
bool emit_inline(emitter& e, uint16_t op, m68k_handler h)
{
    int mode = (op >> 3) & 7, reg = op & 7, upper = (op >> 9) & 7;

    if (h == m68k_op_moveq) {
        uint32_t v = uint32_t(int32_t(int8_t(op)));
        e.line("c->d[%d] = 0x%08Xu;", upper, v);
        e.line("c->sr = uint16_t((c->sr & ~0x0F) | 0x%X);", nz_flags(v, 4));
        e.charge(4);
        return true;
    }
    if (h == m68k_op_nop) {
        e.charge(4);
        return true;
    }
    if (h == m68k_op_swap) {
        e.line("c->d[%d] = (c->d[%d] >> 16) | (c->d[%d] << 16);", reg, reg, reg);
        e.line("set_nzvc(c, nz_flags(c->d[%d], 4));", reg);
        e.charge(4);
        return true;
    }
    if (h == m68k_op_ext) {
        if (op & 0x40) {
            e.line("c->d[%d] = uint32_t(int32_t(int16_t(c->d[%d])));", reg, reg);
            e.line("set_nzvc(c, nz_flags(c->d[%d], 4));", reg);
        } else {
            e.line("c->d[%d] = (c->d[%d] & 0xFFFF0000u) | (uint32_t(int32_t(int8_t(c->d[%d]))) & 0xFFFF);", reg, reg,
                   reg);
            e.line("set_nzvc(c, nz_flags(c->d[%d], 2));", reg);
        }
        e.charge(4);
        return true;
    }
    if (h == m68k_op_exg) {
        const char* x = "d";
        const char* y = "d";
        if (((op >> 3) & 0x1F) == 0x09) x = y = "a";
        else if (((op >> 3) & 0x1F) == 0x11) y = "a";
        e.line("const uint32_t t = c->%s[%d];", x, upper);
        e.line("c->%s[%d] = c->%s[%d];", x, upper, y, reg);
        e.line("c->%s[%d] = t;", y, reg);
        e.charge(6);
        return true;
    }
    if (h == m68k_op_lea) {
        std::string a = e.address(mode, reg, 4);
        e.line("c->a[%d] = %s;", upper, a.c_str());
        e.charge(lea_time[ea_index(mode, reg)]);
        return true;
    }
    if (h == m68k_op_jmp) {
        std::string a = e.address(mode, reg, 4);
        e.line("c->pc = %s;", a.c_str());
        e.charge(jmp_time[ea_index(mode, reg)]);
        return true;
    }
    if (h == m68k_op_jsr) {
        std::string a = e.address(mode, reg, 4);
        e.line("const uint32_t target = %s;", a.c_str());
        e.charge(jsr_time[ea_index(mode, reg)]);
        e.line("push_long(c, c->pc);");
        e.line("c->pc = target;");
        return true;
    }
    if (h == m68k_op_rts) {
        e.charge(16);
        e.line("c->pc = pop_long(c);");
        return true;
    }
    if (h == m68k_op_rte || h == m68k_op_move_to_sr) {
        e.line("if (!(c->sr & SR_S)) {");
        e.line("    c->pc = pc0;");
        e.line("    m68k_exception(c, 8);");
        e.line("    c->cycles += 34;");
        e.line("    return;");
        e.line("}");
        if (h == m68k_op_move_to_sr) {
            std::string v = e.operand(mode, reg, 2);
            e.charge(12);
            e.line("m68k_set_sr(c, uint16_t(%s));", v.c_str());
            return true;
        }
        e.charge(20);
        e.line("const uint32_t s = c->a[7];");
        e.line("const uint16_t sr = c->read16(s & 0xFFFFFE);");
        e.line("const uint32_t hi = c->read16((s + 2) & 0xFFFFFE);");
        e.line("const uint32_t lo = c->read16((s + 4) & 0xFFFFFE);");
        e.line("c->a[7] = s + 6;");
        e.line("c->pc = (hi << 16) | lo;");
        e.line("m68k_set_sr(c, sr);");
        return true;
    }
    if (h == m68k_op_move_to_ccr) {
        std::string v = e.operand(mode, reg, 2);
        e.charge(12);
        e.line("c->sr = uint16_t((c->sr & 0xFF00) | (%s & 0x1F));", v.c_str());
        return true;
    }
    if (h == m68k_op_logic_ccr_sr) {  // ORI to CCR
        uint16_t imm = e.next_word() & 0xFF;
        e.charge(20);
        e.line("c->sr = uint16_t((c->sr & 0xFF00) | ((c->sr | 0x%X) & 0x1F));", imm);
        return true;
    }
    if (h == m68k_op_move_from_sr) {
        if (mode == 0) {
            e.charge(6);
            e.line("c->d[%d] = (c->d[%d] & 0xFFFF0000u) | c->sr;", reg, reg);
            return true;
        }
        e.charge(8 + ea_time_bw[ea_index(mode, reg)]);
        std::string a = e.address(mode, reg, 2);
        e.line("c->read16(%s & 0xFFFFFE);", a.c_str());
        e.line("c->write16(%s & 0xFFFFFE, c->sr);", a.c_str());
        return true;
    }
    if (h == m68k_op_scc) {
        int cc = (op >> 8) & 15;
        e.line("const bool t = %s;", condition(cc));
        if (mode == 0) {
            e.line("c->cycles += t ? 6 : 4;");
            e.line("c->d[%d] = (c->d[%d] & 0xFFFFFF00u) | (t ? 0xFFu : 0u);", reg, reg);
            return true;
        }
        e.charge(8 + ea_time_bw[ea_index(mode, reg)]);
        std::string a = e.address(mode, reg, 1);
        e.line("c->read8(%s & 0xFFFFFF);", a.c_str());
        e.line("c->write8(%s & 0xFFFFFF, t ? 0xFF : 0x00);", a.c_str());
        return true;
    }
    if (h == m68k_op_tst) {
        int size = size_from(op);
        std::string v = e.operand(mode, reg, size);
        e.line("set_nzvc(c, nz_flags(%s, %d));", v.c_str(), size);
        e.charge(4);
        return true;
    }
    if (h == m68k_op_adda_suba) {
        int size = (op & 0x0100) ? 4 : 2;
        std::string v = e.operand(mode, reg, size);
        e.charge(size == 2 ? 8 : (dn_an_or_imm(mode, reg) ? 8 : 6));
        const char* sign = (op & 0xF000) == 0xD000 ? "+" : "-";
        if (size == 2)
            e.line("c->a[%d] %s= uint32_t(int32_t(int16_t(%s)));", upper, sign, v.c_str());
        else
            e.line("c->a[%d] %s= %s;", upper, sign, v.c_str());
        return true;
    }
    if (h == m68k_op_cmpa) {
        int size = (op & 0x0100) ? 4 : 2;
        std::string v = e.operand(mode, reg, size);
        e.charge(6);
        if (size == 2)
            e.line("sub_flags(c, uint32_t(int32_t(int16_t(%s))), c->a[%d], 4, 0, false, false);", v.c_str(), upper);
        else
            e.line("sub_flags(c, %s, c->a[%d], 4, 0, false, false);", v.c_str(), upper);
        return true;
    }
    if (h == m68k_op_abcd_sbcd) {  // ABCD Dy,Dx
        e.charge(6);
        e.line("const uint8_t r = m68k_abcd_core(c, uint8_t(c->d[%d]), uint8_t(c->d[%d]));", reg, upper);
        e.line("c->d[%d] = (c->d[%d] & 0xFFFFFF00u) | r;", upper, upper);
        return true;
    }
    if (h == m68k_op_mulu) {
        std::string v = e.operand(mode, reg, 2);
        e.line("c->d[%d] = (c->d[%d] & 0xFFFF) * %s;", upper, upper, v.c_str());
        e.line("set_nzvc(c, nz_flags(c->d[%d], 4));", upper);
        if (mode == 7 && reg == 4)
            e.charge(38 + 2 * __builtin_popcount(e.w[1]));
        else
            e.line("c->cycles += 38 + 2 * __builtin_popcount(%s);", v.c_str());
        return true;
    }
    if (h == m68k_op_move) {
        static constexpr int size_of[4] = {0, 1, 4, 2};
        int size = size_of[(op >> 12) & 3];
        int dmode = (op >> 6) & 7, dreg = upper;
        std::string v = e.operand(mode, reg, size);
        int di = ea_index(dmode, dreg);
        e.charge(4 + (size == 4 ? move_dst_time_long[di] : move_dst_time_bw[di]));
        if (dmode == 1) {
            if (size == 2)
                e.line("c->a[%d] = uint32_t(int32_t(int16_t(%s)));", dreg, v.c_str());
            else
                e.line("c->a[%d] = %s;", dreg, v.c_str());
            return true;
        }
        e.line("set_nzvc(c, nz_flags(%s, %d));", v.c_str(), size);
        if (dmode == 0) {
            if (size == 4)
                e.line("c->d[%d] = %s;", dreg, v.c_str());
            else
                e.line("set_dreg(c, %d, %d, %s);", dreg, size, v.c_str());
        } else if (dmode == 4 && size == 4) {
            std::string a = e.address(dmode, dreg, size);
            e.line("bus_write_long_low_first(c, %s, %s);", a.c_str(), v.c_str());
        } else {
            std::string a = e.address(dmode, dreg, size);
            e.line("bus_write(c, %s, %d, %s);", a.c_str(), size, v.c_str());
        }
        return true;
    }
    if (h == m68k_op_bcc) {
        int cc = (op >> 8) & 15;
        uint32_t disp = uint32_t(int32_t(int8_t(op)));
        bool word = disp == 0;
        if (word) disp = uint32_t(int32_t(int16_t(e.next_word())));
        uint32_t offset = 2 + disp;
        if (cc == 1) {
            e.charge(18);
            e.line("push_long(c, c->pc);");
            e.line("c->pc = pc0 + 0x%08Xu;", offset);
        } else if (cc == 0) {
            e.charge(10);
            e.line("c->pc = pc0 + 0x%08Xu;", offset);
        } else {
            e.line("if (%s) {", condition(cc));
            e.line("    c->cycles += 10;");
            e.line("    c->pc = pc0 + 0x%08Xu;", offset);
            e.line("} else {");
            e.line("    c->cycles += %d;", word ? 12 : 8);
            e.line("}");
        }
        return true;
    }
    if (h == m68k_op_dbcc) {
        int cc = (op >> 8) & 15;
        uint32_t offset = 2 + uint32_t(int32_t(int16_t(e.next_word())));
        if (cc != 1) {
            e.line("if (%s) {", condition(cc));
            e.line("    c->cycles += 12;");
            e.line("    return;");
            e.line("}");
        }
        e.line("const uint16_t old = uint16_t(c->d[%d]);", reg);
        e.line("c->d[%d] = (c->d[%d] & 0xFFFF0000u) | uint16_t(old - 1);", reg, reg);
        e.line("if (old != 0) {");
        e.line("    c->cycles += 10;");
        e.line("    c->pc = pc0 + 0x%08Xu;", offset);
        e.line("} else {");
        e.line("    c->cycles += 14;");
        e.line("}");
        return true;
    }
    if (h == m68k_op_addq_subq) {
        uint32_t data = upper ? uint32_t(upper) : 8;
        bool sub = op & 0x0100;
        int size = size_from(op);
        if (mode == 1) {
            e.charge(8);
            e.line("c->a[%d] %s= %u;", reg, sub ? "-" : "+", data);
            return true;
        }
        const char* fn = sub ? "sub_flags(c, %uu, %s, %d, 0, false, true)" : "rc_add_flags(c, %uu, %s, %d, 0, false)";
        char call[160];
        if (mode == 0) {
            e.charge(size == 4 ? 8 : 4);
            std::string dst = "c->d[" + std::to_string(reg) + "]";
            snprintf(call, sizeof call, fn, data, dst.c_str(), size);
            e.line("set_dreg(c, %d, %d, %s);", reg, size, call);
            return true;
        }
        std::string a = e.address(mode, reg, size);
        e.charge((size == 4 ? 12 : 8) + ea_time(mode, reg, size));
        e.line("const uint32_t dst = bus_read(c, %s, %d);", a.c_str(), size);
        snprintf(call, sizeof call, fn, data, "dst", size);
        e.line("bus_write(c, %s, %d, %s);", a.c_str(), size, call);
        return true;
    }
    if (h == m68k_op_add_sub || h == m68k_op_and_or) {
        bool arith = h == m68k_op_add_sub;
        bool first = (op & 0xF000) == 0xD000 || (op & 0xF000) == 0xC000;  // ADD or AND
        int size = size_from(op);
        if (!(op & 0x0100)) {
            std::string v = e.operand(mode, reg, size);
            if (arith)
                e.charge(size == 4 ? (dn_an_or_imm(mode, reg) ? 8 : 6) : 4);
            else
                e.charge(size == 4 ? ((mode == 0 || (mode == 7 && reg == 4)) ? 8 : 6) : 4);
            if (arith) {
                if (first)
                    e.line("set_dreg(c, %d, %d, rc_add_flags(c, %s, c->d[%d], %d, 0, false));", upper, size,
                           v.c_str(), upper, size);
                else
                    e.line("set_dreg(c, %d, %d, sub_flags(c, %s, c->d[%d], %d, 0, false, true));", upper, size,
                           v.c_str(), upper, size);
            } else {
                e.line("const uint32_t r = c->d[%d] %c %s;", upper, first ? '&' : '|', v.c_str());
                e.line("set_nzvc(c, nz_flags(r, %d));", size);
                e.line("set_dreg(c, %d, %d, r);", upper, size);
            }
            return true;
        }
        std::string a = e.address(mode, reg, size);
        e.charge((size == 4 ? 12 : 8) + ea_time(mode, reg, size));
        e.line("const uint32_t dst = bus_read(c, %s, %d);", a.c_str(), size);
        if (arith) {
            if (first)
                e.line("const uint32_t r = rc_add_flags(c, c->d[%d], dst, %d, 0, false);", upper, size);
            else
                e.line("const uint32_t r = sub_flags(c, c->d[%d], dst, %d, 0, false, true);", upper, size);
        } else {
            e.line("const uint32_t r = dst %c c->d[%d];", first ? '&' : '|', upper);
            e.line("set_nzvc(c, nz_flags(r, %d));", size);
        }
        e.line("bus_write(c, %s, %d, r);", a.c_str(), size);
        return true;
    }
    if (h == m68k_op_cmp) {
        int size = size_from(op);
        std::string v = e.operand(mode, reg, size);
        e.charge(size == 4 ? 6 : 4);
        e.line("sub_flags(c, %s, c->d[%d], %d, 0, false, false);", v.c_str(), upper, size);
        return true;
    }
    if (h == m68k_op_eor) {
        int size = size_from(op);
        if (mode == 0) {
            e.charge(size == 4 ? 8 : 4);
            e.line("const uint32_t r = c->d[%d] ^ c->d[%d];", reg, upper);
            e.line("set_nzvc(c, nz_flags(r, %d));", size);
            e.line("set_dreg(c, %d, %d, r);", reg, size);
            return true;
        }
        std::string a = e.address(mode, reg, size);
        e.charge((size == 4 ? 12 : 8) + ea_time(mode, reg, size));
        e.line("const uint32_t r = bus_read(c, %s, %d) ^ c->d[%d];", a.c_str(), size, upper);
        e.line("set_nzvc(c, nz_flags(r, %d));", size);
        e.line("bus_write(c, %s, %d, r);", a.c_str(), size);
        return true;
    }
    if (h == m68k_op_immediate) {
        int kind = (op >> 9) & 7;
        int size = size_from(op);
        uint32_t imm = e.next_word();
        if (size == 4) imm = imm << 16 | e.next_word();
        imm &= size_mask(size);
        if (kind == 6) {  // CMPI
            e.charge(mode == 0 ? (size == 4 ? 14 : 8) : (size == 4 ? 12 : 8));
            std::string v = e.operand(mode, reg, size);
            e.line("sub_flags(c, 0x%Xu, %s, %d, 0, false, false);", imm, v.c_str(), size);
            return true;
        }
        auto result = [&](const std::string& dst) {
            switch (kind) {
            case 2: e.line("const uint32_t r = sub_flags(c, 0x%Xu, %s, %d, 0, false, true);", imm, dst.c_str(), size); break;
            case 3: e.line("const uint32_t r = rc_add_flags(c, 0x%Xu, %s, %d, 0, false);", imm, dst.c_str(), size); break;
            default: {
                char sym = kind == 0 ? '|' : kind == 1 ? '&' : '^';
                e.line("const uint32_t r = (%s %c 0x%Xu) & 0x%Xu;", dst.c_str(), sym, imm, size_mask(size));
                e.line("set_nzvc(c, nz_flags(r, %d));", size);
            }
            }
        };
        if (mode == 0) {
            e.charge(size == 4 ? 16 : 8);
            result("c->d[" + std::to_string(reg) + "]");
            e.line("set_dreg(c, %d, %d, r);", reg, size);
            return true;
        }
        std::string a = e.address(mode, reg, size);
        e.charge((size == 4 ? 20 : 12) + ea_time(mode, reg, size));
        e.line("const uint32_t dst = bus_read(c, %s, %d);", a.c_str(), size);
        result("dst");
        e.line("bus_write(c, %s, %d, r);", a.c_str(), size);
        return true;
    }
    if (h == m68k_op_unary) {
        int kind = (op >> 9) & 3;
        int size = size_from(op);
        auto result = [&](const std::string& v) {
            switch (kind) {
            case 0: e.line("const uint32_t r = sub_flags(c, %s, 0, %d, (c->sr & SR_X) ? 1 : 0, true, true);", v.c_str(), size); break;
            case 1: e.line("set_nzvc(c, SR_Z);"); e.line("const uint32_t r = 0;"); break;
            case 2: e.line("const uint32_t r = sub_flags(c, %s, 0, %d, 0, false, true);", v.c_str(), size); break;
            default:
                e.line("const uint32_t r = ~%s & 0x%Xu;", v.c_str(), size_mask(size));
                e.line("set_nzvc(c, nz_flags(r, %d));", size);
            }
        };
        if (mode == 0) {
            e.charge(size == 4 ? 6 : 4);
            result("c->d[" + std::to_string(reg) + "]");
            e.line("set_dreg(c, %d, %d, r);", reg, size);
            return true;
        }
        std::string a = e.address(mode, reg, size);
        e.charge((size == 4 ? 12 : 8) + ea_time(mode, reg, size));
        if (kind == 1)
            e.line("bus_read(c, %s, %d);  // CLR reads its operand too", a.c_str(), size);
        else
            e.line("const uint32_t v = bus_read(c, %s, %d);", a.c_str(), size);
        result("v");
        e.line("bus_write(c, %s, %d, r);", a.c_str(), size);
        return true;
    }
    if (h == m68k_op_shift_register && !(op & 0x20)) {
        // Immediate counts of LSL, LSR, ASR, ROL and ROR fold to a few
        // operations; ASL (overflow) and ROXL/ROXR (X) keep the handler.
        int type = (op >> 3) & 3, left = (op >> 8) & 1, size = size_from(op);
        int k = upper ? upper : 8, bits = size * 8;
        if (type == 2 || (type == 0 && left)) return false;
        uint32_t mask = size_mask(size);
        e.line("const uint32_t v = c->d[%d] & 0x%Xu;", reg, mask);
        if (type == 1 && left) {
            e.line("const uint32_t r = (v << %d) & 0x%Xu;", k, mask);
            e.line("const bool carry = (v >> %d) & 1;", bits - k);
        } else if (type == 1) {
            e.line("const uint32_t r = v >> %d;", k);
            e.line("const bool carry = (v >> %d) & 1;", k - 1);
        } else if (type == 0) {
            e.line("const uint32_t r = uint32_t((int32_t(v << %d) >> %d) >> %d) & 0x%Xu;", 32 - bits, 32 - bits, k, mask);
            e.line("const bool carry = (v >> %d) & 1;", k - 1);
        } else if (left) {
            e.line("const uint32_t r = ((v << %d) | (v >> %d)) & 0x%Xu;", k % bits, (bits - k) % bits, mask);
            e.line("const bool carry = r & 1;");
        } else {
            e.line("const uint32_t r = ((v >> %d) | (v << %d)) & 0x%Xu;", k % bits, (bits - k) % bits, mask);
            e.line("const bool carry = (r >> %d) & 1;", bits - 1);
        }
        if (type == 3)
            e.line("c->sr = uint16_t((c->sr & 0xFFF0) | nz_flags(r, %d) | (carry ? SR_C : 0));", size);
        else
            e.line("c->sr = uint16_t((c->sr & 0xFFE0) | nz_flags(r, %d) | (carry ? SR_C | SR_X : 0));", size);
        e.line("set_dreg(c, %d, %d, r);", reg, size);
        e.charge((size == 4 ? 8 : 6) + 2 * k);
        return true;
    }
    if (h == m68k_op_bit) {
        int kind = (op >> 6) & 3;
        bool dynamic = op & 0x0100;
        std::string number = dynamic ? "c->d[" + std::to_string(upper) + "]" : std::to_string(e.next_word());
        const char* apply[4] = {"", "value ^ mask", "value & ~mask", "value | mask"};
        if (mode == 0) {
            e.line("const uint32_t number = %s & 31;", number.c_str());
            int base_cost = kind == 0 ? (dynamic ? 6 : 10) : kind == 2 ? (dynamic ? 8 : 12) : (dynamic ? 6 : 10);
            if (kind == 0)
                e.charge(base_cost);
            else
                e.line("c->cycles += %d + (number >= 16 ? 2 : 0);", base_cost);
            e.line("const uint32_t value = c->d[%d], mask = 1u << number;", reg);
            e.line("c->sr = uint16_t((c->sr & ~SR_Z) | ((value & mask) ? 0 : SR_Z));");
            if (kind) e.line("c->d[%d] = %s;", reg, apply[kind]);
            return true;
        }
        e.line("const uint32_t mask = 1u << (%s & 7);", number.c_str());
        if (kind == 0 && mode == 7 && reg == 4) {
            e.charge(10);
            e.line("const uint32_t value = 0x%Xu;", e.next_word() & 0xFFu);
            e.line("c->sr = uint16_t((c->sr & ~SR_Z) | ((value & mask) ? 0 : SR_Z));");
            return true;
        }
        if (kind == 0)
            e.charge((dynamic ? 4 : 8) + ea_time_bw[ea_index(mode, reg)]);
        else
            e.charge((dynamic ? 8 : 12) + ea_time_bw[ea_index(mode, reg)]);
        std::string a = e.address(mode, reg, 1);
        e.line("const uint32_t value = c->read8(%s & 0xFFFFFF);", a.c_str());
        e.line("c->sr = uint16_t((c->sr & ~SR_Z) | ((value & mask) ? 0 : SR_Z));");
        if (kind) e.line("c->write8(%s & 0xFFFFFF, uint8_t(%s));", a.c_str(), apply[kind]);
        return true;
    }
    return false;
}

struct handler_name { m68k_handler h; const char* name; };

// Generic handlers (extension words from the pool) and the interpreter's own
// handlers for the one-word instructions that have no twin.
const char* handler_for(m68k_handler h)
{
    static const handler_name names[] = {
        {m68k_op_move, "rc_op_move"}, {m68k_op_bcc, "rc_op_bcc"}, {m68k_op_jsr, "rc_op_jsr"},
        {m68k_op_immediate, "rc_op_immediate"}, {m68k_op_bit, "rc_op_bit"}, {m68k_op_add_sub, "rc_op_add_sub"},
        {m68k_op_addq_subq, "rc_op_addq_subq"}, {m68k_op_unary, "rc_op_unary"}, {m68k_op_dbcc, "rc_op_dbcc"},
        {m68k_op_cmp, "rc_op_cmp"}, {m68k_op_cmpa, "rc_op_cmpa"}, {m68k_op_movem, "rc_op_movem"},
        {m68k_op_divu, "rc_op_divu"}, {m68k_op_divs, "rc_op_divs"}, {m68k_op_muls, "rc_op_muls"},
        {m68k_op_mulu, "rc_op_mulu"}, {m68k_op_scc, "rc_op_scc"}, {m68k_op_and_or, "rc_op_and_or"},
        {m68k_op_eor, "rc_op_eor"}, {m68k_op_shift_memory, "rc_op_shift_memory"},
        {m68k_op_move_from_sr, "rc_op_move_from_sr"}, {m68k_op_move_to_sr, "rc_op_move_to_sr"},
        {m68k_op_movep, "rc_op_movep"}, {m68k_op_shift_register, "m68k_op_shift_register"},
        {m68k_op_cmpm, "m68k_op_cmpm"}, {m68k_op_addx_subx, "m68k_op_addx_subx"},
    };
    for (const handler_name& n : names)
        if (n.h == h) return n.name;
    return nullptr;
}

}  // namespace

std::string tr_emit_instruction(const uint16_t* words, int length, const std::string& pool_expr,
                                const tr_options& options)
{
    m68k_build_opcode_table();
    uint16_t op = words[0];
    m68k_handler h = m68k_handler_table[op];
    const char* generic = handler_for(h);
    char buffer[160];
    std::string text = "    const uint32_t pc0 = c->pc;\n    c->ppc = pc0;\n";
    snprintf(buffer, sizeof buffer, "    c->ir = 0x%04X;\n", op);
    text += buffer;

    emitter e;
    e.w = words;
    e.n = length;
    bool inline_form = (options.inline_forms || !generic) && emit_inline(e, op, h);
    if (inline_form) {
        if (e.ext != length) {
            fprintf(stderr, "translator: internal error: %04X consumed %d of %d words\n", op, e.ext, length);
            abort();
        }
        // The words are constants: pc and the pool pointer pass them at once.
        snprintf(buffer, sizeof buffer, "    c->pc = pc0 + %d;\n", 2 * length);
        text += buffer;
        if (length > 1) text += "    c->operand_ptr = " + pool_expr + " + " + std::to_string(length - 1) + ";\n";
        return text + e.text;
    }
    if (!generic) {
        fprintf(stderr, "translator: internal error: no form for opcode %04X\n", op);
        abort();
    }
    text += "    c->pc = pc0 + 2;\n";
    if (length > 1) text += "    c->operand_ptr = " + pool_expr + ";\n";
    snprintf(buffer, sizeof buffer, "    %s(c, 0x%04X);\n", generic, op);
    return text + buffer;
}
