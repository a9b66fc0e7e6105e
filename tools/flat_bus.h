// tools/flat_bus.h — a flat 16 MiB bus for a 68000 context, with a log of
// every access when asked: what the build-time tools, the tests and the
// benchmarks run 68000 code on. The context's bus_user names its bus, so
// contexts on different buses run side by side.
#pragma once
#include "cpu/m68k.h"
#include <cstdint>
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

struct flat_bus {
    std::vector<uint8_t> mem = std::vector<uint8_t>(1 << 24);
    std::vector<bus_access> log;
    bool logging = false;

    void set_word(uint32_t a, uint16_t v) { mem[a] = uint8_t(v >> 8); mem[a + 1] = uint8_t(v); }
    uint16_t word(uint32_t a) const { return uint16_t(mem[a] << 8 | mem[a + 1]); }
};

// Logging is the rare case: kept out of line so that the plain callbacks stay
// as small as a bare array access.
__attribute__((noinline, cold)) inline void flat_bus_log(flat_bus& b, char kind, int size, uint32_t a, uint32_t v)
{
    b.log.push_back({kind, size, a, v});
}

// The core hands the callbacks 24-bit addresses, even for words.
inline uint8_t flat_read8(m68k_context* c, uint32_t a)
{
    flat_bus& b = *static_cast<flat_bus*>(c->bus_user);
    uint8_t v = b.mem[a];
    if (__builtin_expect(b.logging, 0)) flat_bus_log(b, 'r', 1, a, v);
    return v;
}
inline uint16_t flat_read16(m68k_context* c, uint32_t a)
{
    flat_bus& b = *static_cast<flat_bus*>(c->bus_user);
    uint16_t v = b.word(a);
    if (__builtin_expect(b.logging, 0)) flat_bus_log(b, 'r', 2, a, v);
    return v;
}
inline void flat_write8(m68k_context* c, uint32_t a, uint8_t v)
{
    flat_bus& b = *static_cast<flat_bus*>(c->bus_user);
    b.mem[a] = v;
    if (__builtin_expect(b.logging, 0)) flat_bus_log(b, 'w', 1, a, v);
}
inline void flat_write16(m68k_context* c, uint32_t a, uint16_t v)
{
    flat_bus& b = *static_cast<flat_bus*>(c->bus_user);
    b.set_word(a, v);
    if (__builtin_expect(b.logging, 0)) flat_bus_log(b, 'w', 2, a, v);
}

inline void flat_bus_attach(m68k_context& c, flat_bus& bus)
{
    c.bus_user = &bus;
    c.read8 = flat_read8;
    c.read16 = flat_read16;
    c.write8 = flat_write8;
    c.write16 = flat_write16;
}
