// console/vdp_dma.cpp — the three DMA modes. Each completes inside the call
// that starts it; a 68000 transfer is paid for later through `dma_stall`.
#include "console/vdp.h"
#include "console/main_map.h"
#include "console/word_ram.h"

static uint32_t dma_length()
{
    uint32_t n = uint32_t(vdp.regs[20]) << 8 | vdp.regs[19];
    return n ? n : 65536;
}

int32_t vdp_dma_68k()
{
    uint32_t n = dma_length();
    uint32_t s = ((vdp.regs[23] & 0x7Fu) << 16 | uint32_t(vdp.regs[22]) << 8 | vdp.regs[21]) * 2;
    if (vdp_wide.dma_hook && (vdp.code & 0x0F) == 1) vdp_wide.dma_hook(vdp.address, s, n);
    for (uint32_t i = 0; i < n; i++) {
        if (s >= 0x200000 && s < 0x240000) {
            // Word RAM answers one word late: each step writes the word fetched
            // by the step before, which may be a previous transfer's last word.
            uint16_t fetched = uint16_t(word_ram_read8(s) << 8 | word_ram_read8(s + 1));
            uint16_t previous = vdp.dma_latch;
            vdp.dma_latch = fetched;
            vdp_write_data(previous);
        } else {
            vdp_write_data(main_read16(s));
        }
        s = ((s + 2) & 0x1FFFF) | (s & 0xFE0000);
    }
    vdp.regs[21] = uint8_t(s >> 1);
    vdp.regs[22] = uint8_t(s >> 9);
    vdp.regs[19] = 0;
    vdp.regs[20] = 0;

    bool h40 = vdp.regs[12] & 1;
    bool active = (vdp.regs[1] & 0x40) && vdp.render_line < vdp.active_height;
    uint32_t rate = active ? (h40 ? 18 : 16) : (h40 ? 205 : 167);
    int32_t stall = int32_t(n * 488 / rate);   // 488 main CPU cycles per line
    vdp.dma_stall += stall;
    return stall;
}

void vdp_dma_fill(uint16_t word)
{
    vdp.fill_pending = 0;
    vdp.address = uint16_t(vdp.address - vdp.regs[15]);
    uint32_t n = dma_length();
    for (uint32_t i = 0; i < n; i++) {
        switch (vdp.code & 0x0F) {
        case 1:
            vdp_vram_write8(uint16_t(vdp.address ^ 1), uint8_t(word >> 8));
            break;
        case 3:
            vdp.cram[(vdp.address >> 1) & 63] = word & 0x0EEE;
            break;
        case 5: {
            unsigned k = (vdp.address >> 1) & 63;
            if (k < 40) vdp.vsram[k] = word & 0x07FF;
            break;
        }
        default:
            break;
        }
        vdp.address = uint16_t(vdp.address + vdp.regs[15]);
    }
    vdp.regs[19] = 0;
    vdp.regs[20] = 0;
}

void vdp_dma_copy()
{
    uint32_t n = dma_length();
    uint16_t s = uint16_t(vdp.regs[22] << 8 | vdp.regs[21]);
    for (uint32_t i = 0; i < n; i++) {
        vdp_vram_write8(uint16_t(vdp.address ^ 1), vdp.vram[s ^ 1]);
        vdp.address = uint16_t(vdp.address + vdp.regs[15]);
        s = uint16_t(s + 1);
    }
    vdp.regs[21] = uint8_t(s);
    vdp.regs[22] = uint8_t(s >> 8);
    vdp.regs[19] = 0;
    vdp.regs[20] = 0;
}
