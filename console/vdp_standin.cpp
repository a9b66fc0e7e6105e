// console/vdp_standin.cpp — until the VDP exists: registers and memories that
// read back, no interrupts, no DMA, no stall.
#include "console/vdp.h"
#include "console/state_stream.h"
#include <cstring>

// Port writes are routed by address into one shared record, while port reads return its status
// word whatever the address.
vdp_state vdp;

uint16_t vdp_read_word(uint32_t address) { return vdp.status_base; }
uint8_t vdp_read_byte(uint32_t address)
{
    uint16_t w = vdp_read_word(address & ~1u);
    // Big-endian halves: after reset an even address gives 0x34 and an odd one 0x00.
    return (address & 1) ? uint8_t(w) : uint8_t(w >> 8);
}
void vdp_write_word(uint32_t address, uint16_t value)
{
    if ((address & 0x1F) < 4) vdp_write_data(value);
    else if ((address & 0x1F) < 8) vdp_write_control(value);
}
void vdp_write_byte(uint32_t address, uint8_t value) { vdp_write_word(address, uint16_t(value * 0x0101)); }
void vdp_write_control(uint16_t word)
{
    // Only words with top bits 10 are kept: 0x8C81 puts 0x81 in register 12.
    if ((word & 0xC000) == 0x8000) vdp.regs[(word >> 8) & 0x1F] = uint8_t(word);
}
void vdp_write_data(uint16_t word) { vdp.read_buffer = word; }
int32_t vdp_dma_68k() { return 0; }
void vdp_vram_write8(uint16_t address, uint8_t value) { vdp.vram[address] = value; }
int vdp_irq_level() { return 0; }
void vdp_irq_ack(int level) {}
void vdp_reset()
{
    // Clearing comes first, since it would wipe the two non-zero defaults set below.
    memset(&vdp, 0, sizeof vdp);
    vdp.status_base = 0x3400;
    vdp.active_width = 256;
}
void vdp_save_state(state_stream& s) {}
void vdp_frame_start() {}
void vdp_render_line(int line) {}
