// The 68000 tests' fixture: a context on a flat bus of its own.
#pragma once
#include "cpu/m68k.h"
#include "tools/flat_bus.h"
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// A context in supervisor mode with the stack at 0x8000 and code at 0x1000.
struct cpu_fixture {
    flat_bus bus;
    m68k_context c{};

    cpu_fixture()
    {
        m68k_build_opcode_table();
        flat_bus_attach(c, bus);
        c.sr = 0x2700;
        c.a[7] = 0x8000;
        c.other_sp = 0x4000;
        c.pc = 0x1000;
        for (int v = 0; v < 256; v++) set_long(uint32_t(v) * 4, 0x100000 + uint32_t(v) * 0x100);
    }
    cpu_fixture(const cpu_fixture&) = delete;   // the context points at this bus
    cpu_fixture& operator=(const cpu_fixture&) = delete;
    void set_word(uint32_t a, uint16_t v) { bus.set_word(a, v); }
    void set_long(uint32_t a, uint32_t v) { set_word(a, uint16_t(v >> 16)); set_word(a + 2, uint16_t(v)); }
    uint16_t word(uint32_t a) const { return bus.word(a); }
    uint32_t long_at(uint32_t a) const { return uint32_t(word(a)) << 16 | word(a + 2); }
    void code(uint32_t at, std::initializer_list<uint16_t> words)
    {
        for (uint16_t w : words) { set_word(at, w); at += 2; }
    }
    // The address of exception vector n's handler in this fixture.
    static uint32_t handler(int vector) { return 0x100000 + uint32_t(vector) * 0x100; }
};
