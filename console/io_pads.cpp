// console/io_pads.cpp — the controller ports. The six-button protocol counts
// falling TH edges; 80,000 master clocks without a TH change start it over.
#include "console/io_pads.h"
#include "console/machine.h"

// Emulates two controller ports with three- or six-button pads, plus a third port with no pad. The
// host stores button states through io_set_pad, and the program selects which half of the buttons
// it reads by driving the TH line with port writes. In six-button mode those writes also advance a
// phase that decides when the extra buttons appear. New presses are latched until the program has
// read both halves, so a short tap is not lost between reads.
io_pad_input io_pads;
bool io_six_button;

constexpr uint64_t PAD_PHASE_TIMEOUT = 80000;

// Pad buttons, as console_pad_bits.
enum : uint16_t {
    PAD_UP = 1, PAD_DOWN = 2, PAD_LEFT = 4, PAD_RIGHT = 8, PAD_B = 16, PAD_C = 32, PAD_A = 64,
    PAD_START = 128, PAD_Z = 256, PAD_Y = 512, PAD_X = 1024, PAD_MODE = 2048,
};

void io_reset()
{
    for (int i = 0; i < 3; i++) {
        machine.io_data[i] = 0;
        machine.io_ctrl[i] = 0;
    }
    for (int p = 0; p < 2; p++) {
        // With the control register cleared TH reads as 1, so the tracked level must start there
        // or the first write could count as an edge.
        machine.th_level[p] = 1;
        machine.pad_phase[p] = 0;
        machine.th_change_time[p] = 0;
        io_pads.pad_bits[p] = 0;
        io_pads.pad_latched[p] = 0;
        io_pads.pad_latch_seen[p] = 0;
    }
}

// TH follows the data register only while control bit 6 makes it an output; otherwise it reads 1.
static uint8_t th_of(int port)
{
    if (machine.io_ctrl[port] & 0x40) return (machine.io_data[port] >> 6) & 1;
    return 1;
}

static void th_track(int port)
{
    uint8_t th = th_of(port);
    if (th == machine.th_level[port]) return;
    uint64_t now = sys_clock_now();
    if (now - machine.th_change_time[port] > PAD_PHASE_TIMEOUT) machine.pad_phase[port] = 0;
    // Only falling edges count, and phase 4 goes on to 1. Phase 0 therefore occurs only after a
    // reset or a timeout, which is tested first so that the edge after a long pause gives phase 1.
    if (!th) machine.pad_phase[port] = machine.pad_phase[port] < 4 ? machine.pad_phase[port] + 1 : 1;
    machine.th_level[port] = th;
    machine.th_change_time[port] = now;
}

static inline uint8_t bit_if(uint16_t buttons, uint16_t button, int bit)
{
    return (buttons & button) ? 0 : uint8_t(1 << bit);   // active low
}

uint8_t io_read_pad(int port)
{
    uint8_t c = machine.io_ctrl[port];
    uint8_t d = machine.io_data[port];
    uint16_t buttons = io_pads.pad_latched[port] | io_pads.pad_bits[port];
    uint8_t th = th_of(port);
    if (io_pads.pad_latched[port]) {
        // Bit 0 records a read with TH high, bit 1 one with TH low. The latch is released at 3,
        // but buttons was taken before, so this read still reports the press.
        io_pads.pad_latch_seen[port] |= th ? 1 : 2;
        if (io_pads.pad_latch_seen[port] == 3) io_pads.pad_latched[port] = 0;
    }
    uint8_t phase = 0;
    if (io_six_button) {
        // The timeout is checked here too, as a program may read without having changed TH.
        if (sys_clock_now() - machine.th_change_time[port] > PAD_PHASE_TIMEOUT) machine.pad_phase[port] = 0;
        phase = machine.pad_phase[port];
    }
    uint8_t v;
    if (th) {
        // A pressed button reads as 0: with nothing held this half is 0x7F, and with B held it is
        // 0x6F.
        v = 0x40 | bit_if(buttons, PAD_C, 5) | bit_if(buttons, PAD_B, 4);
        if (phase == 3)
            v |= bit_if(buttons, PAD_MODE, 3) | bit_if(buttons, PAD_X, 2) | bit_if(buttons, PAD_Y, 1) |
                 bit_if(buttons, PAD_Z, 0);
        else
            v |= bit_if(buttons, PAD_RIGHT, 3) | bit_if(buttons, PAD_LEFT, 2) | bit_if(buttons, PAD_DOWN, 1) |
                 bit_if(buttons, PAD_UP, 0);
    } else {
        v = bit_if(buttons, PAD_START, 5) | bit_if(buttons, PAD_A, 4);
        // Phase 4 returns ones in the low four bits and phase 3 returns zeros, which is how a
        // program recognises a six-button pad. In other phases bits 2 and 3 stay 0.
        if (phase == 4) v |= 0x0F;
        else if (phase != 3) v |= bit_if(buttons, PAD_DOWN, 1) | bit_if(buttons, PAD_UP, 0);
    }
    // Pins set as outputs return the written data and the others return the pad; bit 7 comes from
    // the data register in either case.
    return uint8_t(((v & ~c) | (d & c)) & 0x7F) | (d & 0x80);
}

uint8_t io_read(uint32_t address)
{
    uint32_t index = (address >> 1) & 0xF;
    switch (index) {
    case 0: return 0x01;
    case 1: return io_read_pad(0);
    case 2: return io_read_pad(1);
    case 3: return machine.io_data[2] | 0x7F;
    case 4: case 5: case 6: return machine.io_ctrl[index - 4];
    }
    return 0;
}

void io_write(uint32_t address, uint8_t value)
{
    uint32_t index = (address >> 1) & 0xF;
    if (index >= 1 && index <= 3) machine.io_data[index - 1] = value;
    else if (index >= 4 && index <= 6) machine.io_ctrl[index - 4] = value;
    else return;
    // Control writes count as well, since switching TH between input and output can change its
    // level.
    if (io_six_button && (index == 1 || index == 2 || index == 4 || index == 5))
        th_track(index == 1 || index == 4 ? 0 : 1);
}

void io_set_pad(int port, uint16_t bits)
{
    if (port < 0 || port > 1) return;
    // Only buttons that were up before are latched: going from 0x10 to 0x30 latches 0x20. Clearing
    // the seen bits then makes both halves due again.
    uint16_t pressed = bits & ~io_pads.pad_bits[port];
    if (pressed) {
        io_pads.pad_latched[port] |= pressed;
        io_pads.pad_latch_seen[port] = 0;
    }
    io_pads.pad_bits[port] = bits;
}
