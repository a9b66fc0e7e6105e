// console/vdp_ports.cpp — the host interface: the 32-byte port window, the
// command latch, register writes, data-port transfers, status, HV counter and
// the interrupt level.
#include "console/vdp.h"
#include "console/machine.h"
#include "console/mixer_writes.h"
#include "console/psg.h"

// Decodes accesses to the port window, masking the address to five bits, into data, control,
// status, counter or sound writes. Control words build a code and an address in two halves. The
// data port then uses these to pick video memory, colours or scroll values, stepping the address
// by register 15 after each access. Data and status reads and data writes all drop a half-finished
// command. Interrupt flags stay pending until acknowledged, while the enable bits only decide
// whether they are reported.
vdp_state vdp;
vdp_wide_controls vdp_wide;

static inline bool h40() { return vdp.regs[12] & 1; }

void vdp_vram_write8(uint16_t address, uint8_t value)
{
    vdp.vram[address] = value;
    // The renderer walks the link chain from this cache, so it follows writes
    // only: moving the table (register 5 or 12) does not reload it.
    uint16_t base = uint16_t(vdp.regs[5] * 512);
    if (h40()) base &= uint16_t(~0x200);
    // The 16-bit subtraction wraps addresses below the table to large offsets, so one compare
    // tests both ends. Only bytes 0-3 of each 8-byte entry are cached: offset 11 is byte 3 of
    // entry 1 and lands in cache byte 7.
    uint16_t o = uint16_t(address - base);
    if (o < (h40() ? 640 : 512) && (address & 4) == 0)
        vdp.sprite_cache[(o >> 3) * 4 + (address & 3)] = value;
}

void vdp_write_data(uint16_t word)
{
    switch (vdp.code & 0x0F) {
    case 1: {
        // An odd address swaps the bytes but still writes the aligned pair: 0x1234 at address 5
        // puts 0x34 at 4 and 0x12 at 5.
        if (vdp.address & 1) word = uint16_t(word << 8 | word >> 8);
        vdp_vram_write8(uint16_t(vdp.address & ~1), uint8_t(word >> 8));
        vdp_vram_write8(uint16_t(vdp.address | 1), uint8_t(word));
        break;
    }
    case 3:
        vdp.cram[(vdp.address >> 1) & 63] = word & 0x0EEE;
        break;
    case 5: {
        unsigned i = (vdp.address >> 1) & 63;
        // Indices 40-63 have no storage; the write is dropped but the address still advances.
        if (i < 40) vdp.vsram[i] = word & 0x07FF;
        break;
    }
    default:
        break;
    }
    vdp.address = uint16_t(vdp.address + vdp.regs[15]);
}

static uint16_t read_data()
{
    vdp.pending = 0;
    uint16_t a = vdp.address;
    uint16_t r = 0;
    switch (vdp.code & 0x0F) {
    case 0:
        r = uint16_t(vdp.vram[a & ~1] << 8 | vdp.vram[a | 1]);
        break;
    case 4: {
        unsigned i = (a & 0x7E) < 80 ? (a >> 1) & 63 : 0;
        // Bits that the scroll memory does not hold come from the previous read's result.
        r = uint16_t((vdp.read_buffer & 0xF800) | (vdp.vsram[i] & 0x07FF));
        break;
    }
    case 8:
        r = uint16_t((vdp.read_buffer & 0xF111) | (vdp.cram[(a >> 1) & 63] & 0x0EEE));
        break;
    case 12:
        r = uint16_t((vdp.read_buffer & 0xFF00) | vdp.vram[a ^ 1]);
        break;
    default:
        break;
    }
    vdp.read_buffer = r;
    vdp.address = uint16_t(a + vdp.regs[15]);
    return r;
}

static void write_register(uint16_t w)
{
    unsigned r = (w >> 8) & 0x1F;
    if (r >= 24) {
        vdp.code = 0;
        return;
    }
    // Mode 4 keeps only the first eleven registers.
    if (r > 10 && !(vdp.regs[1] & 4)) return;
    vdp.regs[r] = uint8_t(w);
    // Must follow the store, since the level is worked out from the new enable bits; an interrupt
    // already pending can be raised here.
    if (r == 0 || r == 1) main_cpu.irq_level = uint8_t(vdp_irq_level());
    if (r == 12) vdp.active_width = (w & 1) ? 320 : 256;
    vdp.code = 0;
}

void vdp_write_control(uint16_t w)
{
    // The second half is recognised before the register test, so its top bits cannot select a
    // register. For example, 0x4000 then 0x0003 gives code 1 and address 0xC000.
    if (vdp.pending) {
        vdp.code = uint8_t((vdp.code & 3) | ((w >> 2) & 0x3C));
        vdp.address = uint16_t((vdp.address & 0x3FFF) | (w << 14));
        vdp.pending = 0;
        if ((vdp.code & 0x20) && (vdp.regs[1] & 0x10)) {
            switch (vdp.regs[23] >> 6) {
            case 0:
            case 1: vdp_dma_68k(); break;
            // A fill waits for its data word, which arrives through write_data_port.
            case 2: vdp.fill_pending = 1; break;
            default: vdp_dma_copy(); break;
            }
        }
        return;
    }
    if ((w & 0xC000) == 0x8000) {
        write_register(w);
        return;
    }
    vdp.pending = 1;
    vdp.code = uint8_t((vdp.code & 0x3C) | (w >> 14));
    vdp.address = uint16_t((vdp.address & 0xC000) | (w & 0x3FFF));
}

static void write_data_port(uint16_t w)
{
    vdp.pending = 0;
    // The word is first written normally; vdp_dma_fill then steps the address back by register 15
    // to undo that advance.
    vdp_write_data(w);
    if (vdp.fill_pending) vdp_dma_fill(w);
}

static unsigned line_position() { return unsigned(sys_clock_now() % LINE_CLOCKS); }

uint16_t vdp_read_status()
{
    vdp.pending = 0;
    unsigned now = line_position();
    uint16_t s = uint16_t(vdp.status_base | 0x3400);
    if (vdp.render_line >= vdp.active_height || !(vdp.regs[1] & 0x40)) s |= 0x08;
    if (now < 140 || now > 2559) s |= 0x04;
    if ((vdp.regs[12] & 2) && vdp.odd_field) s |= 0x10;
    if (vdp.vint_pending) s |= 0x80;
    if (vdp.sprite_overflow) s |= 0x40;
    if (vdp.sprite_collision) s |= 0x20;
    // Reading clears both sprite flags, but not the pending vertical interrupt.
    vdp.sprite_overflow = 0;
    vdp.sprite_collision = 0;
    return s;
}

uint16_t vdp_read_hv()
{
    unsigned now = line_position();
    unsigned h;
    if (h40()) {
        h = now / 8;
        // The count jumps from 182 to 228.
        if (h > 182) h += 45;
    } else {
        h = now / 10;
        if (h > 147) h += 85;
    }
    int v = vdp.render_line > 234 ? vdp.render_line - 6 : vdp.render_line;
    return uint16_t(((v & 0xFF) << 8) | (h & 0xFF));
}

uint16_t vdp_read_word(uint32_t address)
{
    unsigned p = address & 0x1F;
    if (p < 0x04) return read_data();
    if (p < 0x08) return vdp_read_status();
    if (p < 0x10) return vdp_read_hv();
    return 0xFFFF;
}

uint8_t vdp_read_byte(uint32_t address)
{
    uint16_t w = vdp_read_word(address & ~1u);
    return (address & 1) ? uint8_t(w) : uint8_t(w >> 8);
}

void vdp_write_word(uint32_t address, uint16_t value)
{
    unsigned p = address & 0x1F;
    if (p < 0x04) write_data_port(value);
    else if (p < 0x08) vdp_write_control(value);
    else if (p >= 0x10 && p < 0x18 && !(p & 1)) psg_write(uint8_t(value));
}

void vdp_write_byte(uint32_t address, uint8_t value)
{
    unsigned p = address & 0x1F;
    // A byte fills both halves of the word: 0x12 is written as 0x1212.
    if (p < 0x08) vdp_write_word(address, uint16_t(value * 0x0101));
    else if (p >= 0x10 && p < 0x18 && (p & 1)) psg_write(value);
}

int vdp_irq_level()
{
    if (vdp.vint_pending && (vdp.regs[1] & 0x20)) return 6;
    if (vdp.hint_pending && (vdp.regs[0] & 0x10)) return 4;
    return 0;
}

void vdp_irq_ack(int level)
{
    if (level == 6) vdp.vint_pending = 0;
    else if (level == 4) vdp.hint_pending = 0;
}
