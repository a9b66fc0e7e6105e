// lib/ym2612/ym2612.h — a YM2612 (OPN2) FM synthesiser, sample-exact at the
// chip's own rate (chip clock / 144, the chip clock being the console's master
// clock / 7).
//
// The chip does not keep time itself. Everything that depends on time outside
// the sample stream goes through the interface class that the host derives
// from and passes to the chip's constructor:
//
//  - Timers. When a timer must start, the chip calls
//    set_timer(number, clocks): number 0 is timer A, 1 is timer B, and
//    clocks is the full period in chip clocks, counted from "now"
//    (timer A: (1024 - TA) * 144, timer B: (256 - TB) * 2304). A negative
//    count stops the timer. When the period has passed, the host calls
//    engine->engine_timer_expired(number); the chip then sets the timer's
//    flag (if enabled), keys channel 3 on in CSM mode (timer A), and asks for
//    the next period through set_timer again. Fire expiries in time
//    order (timer B first on a tie) so that each period counts from the
//    previous expiry. reset() does not call set_timer: a timer the host
//    still runs expires harmlessly (load bits clear: no flag, no new period).
//  - Busy time. After every data write the chip calls
//    set_busy_end(192): the busy flag (status bit 7) is set for 192 chip
//    clocks from now. read_status asks is_busy() for the flag.
//  - Mode writes. Register 0x27 (timer load/enable/reset, channel 3 mode) is
//    handed to sync_mode_write(data); the host passes it on to
//    engine->engine_mode_write(data), at once or at a later sync point.
//  - Interrupts. When a flag may have changed the chip calls
//    sync_check_interrupts(); the host passes it on to
//    engine->engine_check_interrupts(), which reports the IRQ line through
//    update_irq(asserted) when it changes.
//
// The base class's defaults: mode writes and interrupt checks are passed on at
// once, timers never run, the chip is never busy, external accesses read 0.
//
// generate() never calls the interface, allocates or calls virtually. Timers
// are the host's, so a host that runs them generates one sample at a time and
// fires the expiries that fall inside each sample's 144 clocks after it.
//
// save_state() gives the chip's registers and running state (not the host's
// timers or busy time) as a fixed-size byte vector, least significant byte
// first; restore_state() takes only a vector of exactly that size and layout
// with every field in range.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace opn2 {

// What the chip offers its host for timer expiries and deferred operations.
class opn2_engine_callbacks {
public:
    virtual ~opn2_engine_callbacks() = default;
    virtual void engine_timer_expired(uint32_t tnum) = 0;  // 0 = timer A, 1 = timer B
    virtual void engine_check_interrupts() = 0;            // recompute the IRQ line
    virtual void engine_mode_write(uint8_t data) = 0;      // apply a register 0x27 write
};

// What the host offers the chip; derive from it (see the top of this file).
class opn2_interface {
public:
    virtual ~opn2_interface() = default;
    virtual void sync_mode_write(uint8_t data);
    virtual void sync_check_interrupts();
    virtual void set_timer(uint32_t tnum, int32_t duration_in_clocks);
    virtual void set_busy_end(uint32_t clocks);
    virtual bool is_busy();
    virtual void update_irq(bool asserted);
    virtual uint8_t external_read(uint32_t type, uint32_t address);
    virtual void external_write(uint32_t type, uint32_t address, uint8_t data);

    opn2_engine_callbacks* engine = nullptr;   // filled in by the chip's constructor
};

// One generated sample: left, right. Each of the six channels contributes its
// 9-bit DAC value scaled back to 14 bits (value << 5), so one channel at full
// scale reaches +-8192 and all six +-49152.
struct ym2612_output {
    int32_t data[2];
};

// The chip's whole state lives in this struct (ym2612_internal.h).
struct ym2612_chip_state;

class ym2612 final : public opn2_engine_callbacks {
public:
    static constexpr uint32_t busy_clocks = 192;         // 32 cycles of the chip's clock / 6
    static constexpr uint32_t clocks_per_sample = 144;

    explicit ym2612(opn2_interface& intf);
    ~ym2612() override;
    ym2612(const ym2612&) = delete;
    ym2612& operator=(const ym2612&) = delete;

    void reset();                                          // power-on register state; flags and load bits clear
    uint8_t read_status();                                 // bit 7 busy, bit 1 timer B, bit 0 timer A
    void write(uint32_t port, uint8_t data);               // port 0/2: address of bank 0/1, port 1/3: data
    void generate(ym2612_output* out, uint32_t count = 1); // count samples of 144 chip clocks each

    void save_state(std::vector<uint8_t>& out) const;      // replaces out with the whole chip state
    bool restore_state(const std::vector<uint8_t>& in);    // false (and nothing changed) on bad bytes

    void engine_timer_expired(uint32_t tnum) override;
    void engine_check_interrupts() override;
    void engine_mode_write(uint8_t data) override;

private:
    opn2_interface& intf;
    ym2612_chip_state* chip;   // owned; allocated once by the constructor
};

} // namespace opn2
