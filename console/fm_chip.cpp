// console/fm_chip.cpp — the FM chip object and the interface through which it
// asks the console to run its timers and its busy period.
#include "console/fm_chip.h"
#include "console/state_stream.h"
#include "ym2612.h"
#include <vector>

namespace {

// The chip's host: time is counted in chip clocks and only moves in
// ym2612_generate, so timers and busy time resolve at sample boundaries.
class Intf final : public opn2::opn2_interface {
public:
    uint64_t clock = 0;
    int64_t timer_expiry[2] = {-1, -1};
    uint64_t busy_end = 0;

    void sync_mode_write(uint8_t data) override { engine->engine_mode_write(data); }
    void sync_check_interrupts() override { engine->engine_check_interrupts(); }
    void set_timer(uint32_t tnum, int32_t duration_in_clocks) override
    {
        timer_expiry[tnum & 1] = duration_in_clocks < 0 ? -1 : int64_t(clock) + duration_in_clocks;
    }
    void set_busy_end(uint32_t clocks) override { busy_end = clock + clocks; }
    bool is_busy() override { return clock < busy_end; }
    void update_irq(bool asserted) override {}  // the chip's IRQ pin is not connected
    uint8_t external_read(uint32_t type, uint32_t address) override { return 0; }
    void external_write(uint32_t type, uint32_t address, uint8_t data) override {}
};

static_assert(sizeof(Intf) == 48, "the interface: vtable, engine, clock, two timers, busy end");

Intf fm_intf;
opn2::ym2612 fm_chip(fm_intf);   // built after fm_intf: same file, later definition

} // namespace

uint8_t ym2612_read_status() { return fm_chip.read_status(); }

void ym2612_write(uint32_t port, uint8_t data) { fm_chip.write(port & 3, data); }

int ym2612_next_due_timer(const int64_t timer_expiry[2], uint64_t end)
{
    int next = -1;
    for (int n = 1; n >= 0; n--) {   // timer B first on a tie
        int64_t e = timer_expiry[n];
        if (e < 0 || uint64_t(e) > end) continue;
        if (next < 0 || e < timer_expiry[next]) next = n;
    }
    return next;
}

void ym2612_generate(int32_t& left, int32_t& right)
{
    opn2::ym2612_output out;
    fm_chip.generate(&out, 1);
    const uint64_t end = fm_intf.clock + 144;
    // Each expiry runs at its own time, so a period the engine restarts counts
    // from the exact expiry rather than from the sample boundary.
    for (;;) {
        int next = ym2612_next_due_timer(fm_intf.timer_expiry, end);
        if (next < 0) break;
        fm_intf.clock = uint64_t(fm_intf.timer_expiry[next]);
        fm_intf.timer_expiry[next] = -1;
        fm_chip.engine_timer_expired(uint32_t(next));
    }
    fm_intf.clock = end;
    left = out.data[0];
    right = out.data[1];
}

void ym2612_reset()
{
    fm_chip.reset();
    fm_intf.clock = 0;
    fm_intf.timer_expiry[0] = fm_intf.timer_expiry[1] = -1;
    fm_intf.busy_end = 0;
}

void ym2612_reset_chip() { fm_chip.reset(); }

ym2612_timing ym2612_get_timing()
{
    return ym2612_timing{fm_intf.clock, {fm_intf.timer_expiry[0], fm_intf.timer_expiry[1]}, fm_intf.busy_end};
}

void ym2612_save_state(state_stream& s)
{
    if (!s.reading) {
        std::vector<uint8_t> blob;
        fm_chip.save_state(blob);
        uint32_t n = uint32_t(blob.size());
        state_u32(s, n);
        state_io_bytes(s, blob.data(), n);
    } else {
        uint32_t n = 0;
        state_u32(s, n);
        // A length beyond the stream fails the load before anything of the chip changes.
        if (s.error || n > s.capacity - s.pos) {
            s.error = true;
            return;
        }
        std::vector<uint8_t> blob(n);
        state_io_bytes(s, blob.data(), n);
        if (!fm_chip.restore_state(blob)) s.error = true;
    }
    state_u64(s, fm_intf.clock);
    state_i64(s, fm_intf.timer_expiry[0]);
    state_i64(s, fm_intf.timer_expiry[1]);
    state_u64(s, fm_intf.busy_end);
}

// A running timer expires after the clock (those due earlier fired in the
// sample that passed them) and within the longest period the chip can set; an
// expiry far behind the clock would fire every missed period in one sample.
bool ym2612_state_valid()
{
    constexpr int64_t longest_wait = int64_t(1) << 24;   // above either timer's longest period in clocks
    for (int64_t e : fm_intf.timer_expiry) {
        if (e == -1) continue;
        if (e < 0 || uint64_t(e) < fm_intf.clock || uint64_t(e) - fm_intf.clock > uint64_t(longest_wait)) return false;
    }
    return fm_intf.busy_end <= fm_intf.clock + uint64_t(longest_wait);
}
