// console/hle_bios.cpp — stands in for the console's two BIOS ROMs. Small
// images of vectors, jump tables and stubs go into emulated memory; each stub
// holds a line-A opcode that the CPU's line-A hook serves in host code.
#include "console/hle_bios.h"
#include "console/bram.h"
#include "console/cdbios.h"
#include "console/game_hooks.h"
#include "console/machine.h"
#include "console/vdp.h"
#include "disc/disc.h"
#include <cstdio>
#include <cstring>
#include <initializer_list>

// Builds the vector and stub images in emulated memory, loads a disc's two boot programs and
// serves the line-A opcodes placed in the stubs. A program call or exception goes through a vector
// or jump-table entry to a stub, whose opcode brings the CPU into the trap function for its side;
// the stub's next instruction then returns to the program. Booting checks the disc header before
// it changes the machine, and it loads the system program before building the sub CPU's image,
// which takes addresses from that program. Emulated memory is written and read in big-endian
// order.
static void put16(uint8_t* mem, uint32_t a, uint16_t v)
{
    mem[a] = uint8_t(v >> 8);
    mem[a + 1] = uint8_t(v);
}
static void put32(uint8_t* mem, uint32_t a, uint32_t v)
{
    put16(mem, a, uint16_t(v >> 16));
    put16(mem, a + 2, uint16_t(v));
}
static uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
static uint16_t get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

static void put_words(uint8_t* mem, uint32_t a, std::initializer_list<uint16_t> words)
{
    for (uint16_t w : words) {
        put16(mem, a, w);
        a += 2;
    }
}

// The addresses already reported; shared by both CPUs for the whole process.
static uint32_t unimplemented_seen[64];
static int unimplemented_count;

void hle_log_unimplemented(const char* name, uint32_t address)
{
    address &= 0xFFFFFF;
    for (int i = 0; i < unimplemented_count; i++)
        if (unimplemented_seen[i] == address) return;
    // Once 64 addresses are held, further ones are printed without being remembered.
    if (unimplemented_count < 64) unimplemented_seen[unimplemented_count++] = address;
    fprintf(stderr, "hle: unimplemented %s BIOS entry at %06x\n", name, address);
}

void hle_setup_main()
{
    uint8_t* rom = machine.boot_rom;
    // Any call into the image ends in the main hook's default case.
    for (uint32_t a = 0; a < sizeof machine.boot_rom; a += 2) put16(rom, a, 0xA00F);
    put32(rom, 0, 0x00FFFD00);
    put32(rom, 4, 0x00000200);
    // Vectors start out at the bare RTE at 0x400, and the lines below override some of them. Those
    // point into work RAM in steps of 6 bytes, the length of one JMP: vector 11 lands on 0xFFFDAE,
    // the last of the 30 entries written at the end.
    for (uint32_t n = 2; n < 64; n++) put32(rom, n * 4, 0x00000400);
    for (uint32_t n = 2; n <= 11; n++) put32(rom, n * 4, 0xFFFD78 + 6 * (n - 2));
    put32(rom, 26 * 4, 0xFFFD12);
    put32(rom, 30 * 4, 0xFFFD06);
    for (uint32_t n = 32; n <= 47; n++) put32(rom, n * 4, 0xFFFD18 + 6 * (n - 32));
    put16(rom, 0x200, 0xA001);
    put16(rom, 0x280, 0xA002);
    // The hook serves the opcode, then the RTS (0x4E75) behind it returns to the caller.
    put_words(rom, 0x2B0, {0xA003, 0x4E75});
    put_words(rom, 0x2D4, {0xA004, 0x4E75});
    put_words(rom, 0x364, {0xA005, 0x4E75});
    put16(rom, 0x400, 0x4E73);
    // The game may replace these JMP $400 entries with its own handlers.
    for (uint32_t k = 0; k < 30; k++) put_words(machine.work_ram, 0xFD00 + 6 * k, {0x4EF9, 0x0000, 0x0400});
}

void hle_setup_sub()
{
    uint8_t* prg = machine.prg_ram;
    // Clears only the space below 0x6000, because the system program is already loaded above it.
    memset(prg, 0, 0x6000);
    put32(prg, 0, 0x00005E80);
    put32(prg, 4, 0x00000300);
    for (uint32_t n = 2; n < 64; n++) put32(prg, n * 4, 0x00005F40);
    // Vectors 3-11, 25-31 and 32-47 each get their own 6-byte entry in the jump table, the last
    // one at 0x5FFA; the remaining vectors share 0x5F40.
    for (uint32_t n = 3; n <= 11; n++) put32(prg, n * 4, 0x5F40 + 6 * (n - 3));
    for (uint32_t n = 25; n <= 31; n++) put32(prg, n * 4, 0x5F76 + 6 * (n - 25));
    for (uint32_t n = 32; n <= 47; n++) put32(prg, n * 4, 0x5FA0 + 6 * (n - 32));

    // The start routine allows interrupts, calls the program's init entry, sets the flag at 0x5EF1
    // and then calls the main entry in an endless loop.
    put_words(prg, 0x0300, {0x46FC, 0x2000, 0x4EB8, 0x5F28, 0x50F8, 0x5EF1, 0x4EB8, 0x5F2E, 0x60FA});
    // The level-2 handler saves the registers, marks the interrupt through A101 and calls the
    // program's own interrupt entry only once the flag at 0x5EF1 shows that init has returned.
    put_words(prg, 0x0340, {0x48E7, 0xFFFE, 0xA101, 0x4A38, 0x5EF1, 0x6704, 0x4EB8, 0x5F34, 0x4CDF, 0x7FFF, 0x4E73});
    put_words(prg, 0x0380, {0x4E73, 0x4E75});
    // The wait routine clears bit 0 of 0x5EF0 and loops until the A101 trap sets it again, so it
    // returns after the next level-2 interrupt.
    put_words(prg, 0x0390, {0x08B8, 0x0000, 0x5EF0, 0x0838, 0x0000, 0x5EF0, 0x67F8, 0x4E75});
    put_words(prg, 0x03B0, {0xA102, 0x4E75});
    put_words(prg, 0x03B4, {0xA103, 0x4E75});
    put_words(prg, 0x03B8, {0xA104, 0x4E75});
    put_words(prg, 0x03BC, {0xA105, 0x4E75});
    put_words(prg, 0x03C0, {0xA10F, 0x4E73});

    auto jump = [prg](uint32_t entry, uint32_t target) { put_words(prg, entry, {0x4EF9, uint16_t(target >> 16), uint16_t(target)}); };
    // Fills all 41 entries with the unimplemented stub first; the jumps that follow replace the
    // ones in use.
    for (uint32_t k = 0; k <= 40; k++) jump(0x5F0A + 6 * k, 0x03C0);
    jump(0x5F0A, 0x03BC);
    jump(0x5F10, 0x0390);
    jump(0x5F16, 0x03B4);
    jump(0x5F1C, 0x03B8);
    jump(0x5F22, 0x03B0);
    // The SP's init, main, interrupt and user routines, from its entry table.
    uint32_t table = 0x6000 + get32(prg + 0x6018);
    for (uint32_t i = 0; i < 4; i++) {
        uint16_t offset = 0;
        if (table + 2 * i + 1 < sizeof machine.prg_ram) offset = get16(prg + table + 2 * i);
        // Offsets count from the table itself: with the table at 0x6020, an offset of 0x10 jumps
        // to 0x6030. An offset of 0, or a table outside program RAM, gives the bare RTS at 0x0382.
        jump(0x5F28 + 6 * i, offset ? (table + offset) & 0xFFFFFF : 0x0382);
    }
    jump(0x5F76, 0x0380);
    jump(0x5F7C, 0x0340);
    for (uint32_t a = 0x5F82; a <= 0x5F9A; a += 6) jump(a, 0x0380);
}

bool boot_disc(char* err, size_t err_size)
{
    uint8_t header[2048];
    if (!disc_read_data(0, header) || memcmp(header, "ORVADISCSYSTEM", 14) != 0) {
        snprintf(err, err_size, "not a Tarn-CD disc");
        return false;
    }
    uint32_t ip_offset = get32(header + 0x30), ip_size = get32(header + 0x34);
    uint32_t sp_offset = get32(header + 0x40), sp_size = get32(header + 0x44);

    // A header whose programs reach beyond the boot area or their memories is
    // refused rather than clipped: a clipped program would only crash later.
    const uint64_t boot_limit = 0x9000;
    // The sums are 64-bit because a 32-bit one could wrap: 0xFFFFFFFF + 2 would come out as 1 and
    // pass the limit.
    uint64_t ip_end = uint64_t(ip_offset) + ip_size, sp_end = uint64_t(sp_offset) + sp_size;
    // The test against 0x200 must come before the subtraction, which is unsigned and would
    // otherwise wrap to a huge size.
    if (ip_end > boot_limit || ip_end < 0x200 || ip_end - 0x200 > sizeof machine.work_ram) {
        snprintf(err, err_size, "bad disc header: initial program at %08x, %u bytes", ip_offset, ip_size);
        return false;
    }
    if (sp_end > boot_limit || sp_size > sizeof machine.prg_ram - 0x6000) {
        snprintf(err, err_size, "bad disc header: system program at %08x, %u bytes", sp_offset, sp_size);
        return false;
    }
    uint32_t boot_size = uint32_t(sp_end);
    if (ip_end > boot_size) {
        snprintf(err, err_size, "bad disc header: initial program ends after the system program");
        return false;
    }
    static uint8_t boot_area[0x9000];
    memset(boot_area, 0, sizeof boot_area);
    // Whole sectors fit even when the size is not a multiple of 2048: the 0x9000-byte limit is
    // exactly 18 sectors.
    for (uint32_t n = 0; 2048 * n < boot_size; n++) disc_read_data(int32_t(n), boot_area + 2048 * n);

    hle_setup_main();
    // At most 0x8E00 bytes are copied, so the program ends below the jump table that
    // hle_setup_main put at 0xFD00.
    memcpy(machine.work_ram, boot_area + 0x200, ip_end - 0x200);
    memcpy(machine.prg_ram + 0x6000, boot_area + sp_offset, sp_size);
    // Must follow the copy above, since it reads the program's entry table at 0x6018 to build its
    // jumps.
    hle_setup_sub();

    m68k_context& c = main_cpu;
    memset(c.d, 0, sizeof c.d);
    memset(c.a, 0, sizeof c.a);
    // The main CPU is started directly, not through its reset vector: the stack grows down from
    // just below the jump table and execution begins at the loaded program in work RAM.
    c.a[7] = 0x00FFFD00;
    c.other_sp = 0;
    c.sr = 0x2000;
    c.pc = 0x00FF0000;

    machine.int_mask = 0x3E;
    // Agrees with bit 2 of the mask above, as gate_sub_write8 also keeps it.
    machine.level2_enable = 1;
    machine.sub_running = 1;
    machine.ret = 1;

    for (uint16_t w : {0x8004, 0x8134, 0x8C81, 0x8F02}) vdp_write_word(0xC00004, w);
    // Comes last because the reset takes the stack pointer and start address from the vectors that
    // hle_setup_sub wrote.
    m68k_reset(&sub_cpu);
    return true;
}

void sub_reset() { m68k_reset(&sub_cpu); }

// The register values that A004 sends to set up a 68000-to-VRAM DMA.
static void vdp_dma_setup(m68k_context* c)
{
    // Register 1 is read before anything is sent, so that the last word can restore it after DMA
    // was enabled through bit 4.
    uint16_t r1 = vdp.regs[1];
    uint32_t s = c->d[1];
    if (s >= 0x200000 && s < 0x240000) s += 2;  // word-RAM sources lag by one word
    uint16_t l = uint16_t(c->d[2]);
    uint32_t command = c->d[0];
    // Length and source are split over the register words. A source of 0x220000 becomes 0x220002,
    // is halved to 0x110001 and goes out as 0x9501, 0x9600 and 0x9711. The command follows in two
    // words, with 0x80 marking it as a DMA.
    const uint16_t words[] = {
        uint16_t(0x8100 | r1 | 0x10), uint16_t(0x9300 | (l & 0xFF)), uint16_t(0x9400 | (l >> 8)),
        uint16_t(0x9500 | ((s >> 1) & 0xFF)), uint16_t(0x9600 | ((s >> 9) & 0xFF)), uint16_t(0x9700 | ((s >> 17) & 0x7F)),
        uint16_t(command >> 16), uint16_t((command & 0xFFFF) | 0x80), uint16_t(0x8100 | r1),
    };
    for (uint16_t w : words) vdp_write_word(0xC00004, w);
}

int hle_main_trap(m68k_context* c)
{
    c->cycles += 4;
    uint16_t ir = c->ir;
    // Opcodes 0xA800-0xA9FF belong to the game hook; without one, 0 reports the opcode as not
    // handled.
    if ((ir & 0x0E00) == 0x0800) return game_hooks.main_line_a ? game_hooks.main_line_a(c, ir) : 0;
    switch (ir & 0x0FFF) {
    case 0x001:
    case 0x002:
        hle_log_unimplemented("main boot", c->ppc);
        return 1;
    case 0x003:  // VDP register list at A1, ended by a 0 word
        // The walk uses a copy, so A1 keeps its value for the caller.
        for (uint32_t a = c->a[1];; a += 2) {
            uint16_t w = c->read16(c, a & 0xFFFFFE);
            if (w == 0) break;
            vdp_write_word(0xC00004, w);
            c->cycles += 12;
        }
        return 1;
    case 0x004:
        vdp_dma_setup(c);
        return 1;
    case 0x005:
        return 1;
    default: {
        hle_log_unimplemented("main", c->ppc);
        // The filler opcode has no RTS behind it, so the return address is popped here and the
        // call ends as if the service had returned.
        uint32_t hi = c->read16(c, c->a[7] & 0xFFFFFE);
        uint32_t lo = c->read16(c, (c->a[7] + 2) & 0xFFFFFE);
        c->pc = hi << 16 | lo;
        c->a[7] += 4;
        return 1;
    }
    }
}

int hle_sub_trap(m68k_context* c)
{
    c->cycles += 4;
    switch (c->ir & 0x0FFF) {
    // Sets the bit that the wait routine at 0x0390 polls.
    case 0x101: machine.prg_ram[0x5EF0] |= 1; break;
    case 0x102: hle_cdbios(c); break;
    case 0x103: hle_buram(c); break;
    default: hle_log_unimplemented("sub", c->ppc); break;
    }
    // No return address is popped on this side, because each stub carries its own RTS or RTE.
    return 1;
}
