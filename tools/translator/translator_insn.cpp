// tools/translator/translator_insn.cpp — the body of one per-instruction
// function. The instruction's behaviour is not spelled here: the body calls
// the interpreter's own handler template with the opcode as a constant (the
// compiler folds the decode and, where no bus call comes between, the
// extension words), or, with inline forms off, the out-of-line handler.
// Either takes its extension words from the pool.
#include "cpu/m68k_internal.h"
#include "tools/translator/translator.h"
#include <cstdio>
#include <cstdlib>

namespace {

struct handler_name { m68k_handler h; const char* name; };

#define M68K_HANDLER_NAME(name) {m68k_op_##name, #name},
const handler_name handler_names[] = {M68K_HANDLER_GROUPS(M68K_HANDLER_NAME)};
#undef M68K_HANDLER_NAME

const char* group_of(m68k_handler h)
{
    for (const handler_name& n : handler_names)
        if (n.h == h) return n.name;
    return nullptr;
}

}  // namespace

bool tr_quiet_instruction(uint16_t opcode)
{
    m68k_build_opcode_table();
    m68k_handler h = m68k_handler_table[opcode];
    if (h == m68k_op_bcc) return (opcode & 0x0F00) != 0x0100;  // BSR pushes its return address
    return h == m68k_op_dbcc || h == m68k_op_moveq;
}

bool tr_quiet_branch_target(const uint16_t* words, int length, int32_t& target)
{
    if (!tr_quiet_instruction(words[0])) return false;
    m68k_handler h = m68k_handler_table[words[0]];
    int32_t disp;
    if (h == m68k_op_bcc && (words[0] & 0xFF) != 0) {
        disp = int8_t(words[0] & 0xFF);
    } else if ((h == m68k_op_bcc || h == m68k_op_dbcc) && length >= 2) {
        disp = int16_t(words[1]);
    } else {
        return false;
    }
    target = 2 + disp;
    return true;
}

std::string tr_emit_instruction(const uint16_t* words, int length, const std::string& pool_expr,
                                const tr_options& options)
{
    m68k_build_opcode_table();
    uint16_t op = words[0];
    const char* group = group_of(m68k_handler_table[op]);
    if (!group) {
        fprintf(stderr, "translator: internal error: no handler for opcode %04X\n", op);
        abort();
    }
    char buffer[160];
    std::string text = "    const uint32_t pc0 = c->pc;\n    c->ppc = pc0;\n";
    snprintf(buffer, sizeof buffer, "    c->ir = 0x%04X;\n    c->pc = pc0 + 2;\n", op);
    text += buffer;
    if (length > 1) text += "    c->operand_ptr = " + pool_expr + ";\n";
    if (options.inline_forms)
        snprintf(buffer, sizeof buffer, "    op_%s<true>(c, 0x%04X);\n", group, op);
    else
        snprintf(buffer, sizeof buffer, "    rc_op_%s(c, 0x%04X);\n", group, op);
    return text + buffer;
}
