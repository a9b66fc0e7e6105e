// console/pcm.cpp — PCM chip power-on, the sub CPU's register window, the
// DMA path into wave RAM, and the saved block.
#include "console/pcm.h"
#include "console/state_stream.h"
#include <cstring>

pcm_state pcm;

// A loaded state may hold any byte in these fields; the chip has only 4 bank
// bits and 3 channel bits, so every use masks them.
static uint8_t* bank_window() { return pcm.wave_ram + (pcm.wave_bank & 0x0F) * 4096; }
static pcm_channel& selected() { return pcm.channels[pcm.selected_channel & 7]; }

void pcm_power_on()
{
    memset(&pcm, 0, sizeof pcm);
    pcm.channel_off = 0xFF;
}

void pcm_write_chip(uint16_t index, uint8_t value)
{
    index &= 0x1FFF;
    if (index & 0x1000) {
        bank_window()[index & 0xFFF] = value;
        return;
    }
    pcm_channel& c = selected();
    switch (index) {
    case 0: c.env = value; break;
    case 1: c.pan = value; break;
    case 2: c.fd = uint16_t((c.fd & 0xFF00) | value); break;
    case 3: c.fd = uint16_t((c.fd & 0x00FF) | (value << 8)); break;
    case 4: c.ls = uint16_t((c.ls & 0xFF00) | value); break;
    case 5: c.ls = uint16_t((c.ls & 0x00FF) | (value << 8)); break;
    case 6:
        c.st = value;
        c.play_address = uint32_t(value) << 19;
        break;
    case 7:
        pcm.sounding = (value >> 7) & 1;
        if (value & 0x40)
            pcm.selected_channel = value & 7;
        else
            pcm.wave_bank = value & 0x0F;
        break;
    case 8:
        // Switching a channel off parks it at its start, so switching it on
        // again plays from there.
        for (int k = 0; k < 8; k++)
            if (value & (1 << k)) pcm.channels[k].play_address = uint32_t(pcm.channels[k].st) << 19;
        pcm.channel_off = value;
        break;
    default: break;
    }
}

uint8_t pcm_read(uint16_t index)
{
    index &= 0x1FFF;
    if (index & 0x1000) return bank_window()[index & 0xFFF];
    if (index >= 0x10 && index <= 0x1F) {
        const pcm_channel& c = pcm.channels[(index - 0x10) >> 1];
        return (index & 1) ? uint8_t(c.play_address >> 19) : uint8_t(c.play_address >> 11);
    }
    return 0;
}

void pcm_ram_write(uint32_t offset, uint8_t value)
{
    bank_window()[offset & 0xFFF] = value;
}

void pcm_serialize(state_stream& s)
{
    state_io_bytes(s, pcm.wave_ram, sizeof pcm.wave_ram);
    state_u8(s, pcm.sounding);
    state_u8(s, pcm.wave_bank);
    state_u8(s, pcm.selected_channel);
    state_u8(s, pcm.channel_off);
    for (pcm_channel& c : pcm.channels) {
        state_u8(s, c.env);
        state_u8(s, c.pan);
        state_u16(s, c.fd);
        state_u16(s, c.ls);
        state_u8(s, c.st);
        state_u8(s, c.reserved);
        state_u32(s, c.play_address);
    }
}

// Registers hold only the bits the chip has: 4 bank bits, 3 channel bits, a
// 27-bit play position.
bool pcm_state_valid()
{
    if (pcm.sounding > 1 || pcm.wave_bank > 0x0F || pcm.selected_channel > 7) return false;
    for (const pcm_channel& c : pcm.channels)
        if (c.play_address > 0x7FFFFFF) return false;
    return true;
}
