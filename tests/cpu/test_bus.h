// A flat 16 MiB bus for 68000 tests, with a log of every access in order.
#pragma once
#include "cpu/m68k.h"
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

struct bus_access {
    char kind;          // 'r' or 'w'
    int size;           // 1 or 2
    uint32_t address;
    uint32_t value;
    bool operator==(const bus_access& o) const
    {
        return kind == o.kind && size == o.size && address == o.address && value == o.value;
    }
};

struct test_bus {
    std::vector<uint8_t> mem = std::vector<uint8_t>(1 << 24);
    std::vector<bus_access> log;
    bool logging = false;
};

inline test_bus* current_bus;

inline uint8_t tb_read8(uint32_t a)
{
    uint8_t v = current_bus->mem[a];
    if (current_bus->logging) current_bus->log.push_back({'r', 1, a, v});
    return v;
}
inline uint16_t tb_read16(uint32_t a)
{
    uint16_t v = uint16_t(current_bus->mem[a] << 8 | current_bus->mem[a + 1]);
    if (current_bus->logging) current_bus->log.push_back({'r', 2, a, v});
    return v;
}
inline void tb_write8(uint32_t a, uint8_t v)
{
    current_bus->mem[a] = v;
    if (current_bus->logging) current_bus->log.push_back({'w', 1, a, v});
}
inline void tb_write16(uint32_t a, uint16_t v)
{
    current_bus->mem[a] = uint8_t(v >> 8);
    current_bus->mem[a + 1] = uint8_t(v);
    if (current_bus->logging) current_bus->log.push_back({'w', 2, a, v});
}

// A context in supervisor mode with the stack at 0x8000 and code at 0x1000.
struct cpu_fixture {
    test_bus bus;
    m68k_context c{};

    cpu_fixture()
    {
        current_bus = &bus;
        m68k_build_opcode_table();
        c.read8 = tb_read8;
        c.read16 = tb_read16;
        c.write8 = tb_write8;
        c.write16 = tb_write16;
        c.sr = 0x2700;
        c.a[7] = 0x8000;
        c.other_sp = 0x4000;
        c.pc = 0x1000;
        for (int v = 0; v < 256; v++) set_long(uint32_t(v) * 4, 0x100000 + uint32_t(v) * 0x100);
    }
    void set_word(uint32_t a, uint16_t v) { bus.mem[a] = uint8_t(v >> 8); bus.mem[a + 1] = uint8_t(v); }
    void set_long(uint32_t a, uint32_t v) { set_word(a, uint16_t(v >> 16)); set_word(a + 2, uint16_t(v)); }
    uint16_t word(uint32_t a) const { return uint16_t(bus.mem[a] << 8 | bus.mem[a + 1]); }
    uint32_t long_at(uint32_t a) const { return uint32_t(word(a)) << 16 | word(a + 2); }
    void code(uint32_t at, std::initializer_list<uint16_t> words)
    {
        for (uint16_t w : words) { set_word(at, w); at += 2; }
    }
    // The address of exception vector n's handler in this fixture.
    static uint32_t handler(int vector) { return 0x100000 + uint32_t(vector) * 0x100; }
};
