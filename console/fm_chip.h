// console/fm_chip.h — the console's one YM2612 FM chip, over the FM library,
// with the chip's timers and busy period kept in chip clocks (144 per sample).
// The rest of the console reaches it through the mixer's fm_read and fm_write,
// which bring the audio up to date first.
#pragma once
#include <cstdint>

struct state_stream;

// The adapter's timing, in chip clocks since the last ym2612_reset.
struct ym2612_timing {
    uint64_t clock;             // start of the next sample; advances 144 per sample
    int64_t timer_expiry[2];    // timer A, timer B: clock at which it expires, -1 = not running
    uint64_t busy_end;          // clock at which the busy period ends
};

uint8_t ym2612_read_status();                       // bit 7 busy, bit 1 timer B, bit 0 timer A
void ym2612_write(uint32_t port, uint8_t data);     // port 0/2 address, 1/3 data of register bank 0/1
void ym2612_generate(int32_t& left, int32_t& right); // one sample; fires the timers due in it, in time order
void ym2612_reset();                                // power-on: chip reset, clock 0, timers off, not busy
void ym2612_reset_chip();                           // the Z80 reset line: chip registers only, timing kept
ym2612_timing ym2612_get_timing();                  // for diagnostics and tests
// The timer whose expiry runs next among those due by clock end (expiry not -1
// and not after end): the earlier one, timer B on a tie; -1 when none is due.
int ym2612_next_due_timer(const int64_t timer_expiry[2], uint64_t end);
void ym2612_save_state(state_stream& s);            // blob length, blob, clock, timers, busy end
bool ym2612_state_valid();                          // after a load: timers and busy end near the clock
