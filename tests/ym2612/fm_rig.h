// tests/ym2612/fm_rig.h — a chip over a host that keeps time the way the
// console does: a clock in chip clocks that advances 144 per sample, timers
// that expire at clock + duration and fire in time order (B first on a tie),
// and a busy period that ends at clock + busy time.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "ym2612.h"

struct fm_host : opn2::opn2_interface {
    uint64_t clock = 0;
    int64_t timer_expiry[2] = {-1, -1};
    uint64_t busy_end = 0;
    bool irq = false;

    void sync_mode_write(uint8_t data) override { engine->engine_mode_write(data); }
    void sync_check_interrupts() override { engine->engine_check_interrupts(); }
    void set_timer(uint32_t tnum, int32_t clocks) override {
        timer_expiry[tnum] = clocks < 0 ? -1 : (int64_t)(clock + (uint64_t)clocks);
    }
    void set_busy_end(uint32_t clocks) override { busy_end = clock + clocks; }
    bool is_busy() override { return clock < busy_end; }
    void update_irq(bool asserted) override { irq = asserted; }
};

struct fm_rig {
    fm_host host;
    opn2::ym2612 chip{host};

    fm_rig() { chip.reset(); }

    void reg(int bank, uint8_t r, uint8_t v) {
        chip.write(bank ? 2 : 0, r);
        chip.write(bank ? 3 : 1, v);
    }

    opn2::ym2612_output sample() {
        opn2::ym2612_output o;
        chip.generate(&o, 1);
        uint64_t end = host.clock + 144;
        for (;;) {
            int pick = -1;
            for (int n = 1; n >= 0; n--) {
                int64_t e = host.timer_expiry[n];
                if (e >= 0 && (uint64_t)e <= end && (pick < 0 || e < host.timer_expiry[pick])) pick = n;
            }
            if (pick < 0) break;
            host.clock = (uint64_t)host.timer_expiry[pick];
            host.timer_expiry[pick] = -1;
            host.engine->engine_timer_expired((uint32_t)pick);
        }
        host.clock = end;
        return o;
    }

    // Left channel of count samples.
    std::vector<int32_t> left(int count) {
        std::vector<int32_t> v(count);
        for (int i = 0; i < count; i++) v[i] = sample().data[0];
        return v;
    }

    // Registers of one operator (slot in register order 0-3 = S1, S3, S2, S4)
    // of channel ch (0-5) set for a plain tone: instant attack, no decay,
    // fastest release.
    void plain_operator(int ch, int slot, uint8_t mul = 1, uint8_t tl = 0) {
        int bank = ch / 3, c = ch % 3;
        uint8_t o = (uint8_t)(c + 4 * slot);
        reg(bank, 0x30 + o, mul);
        reg(bank, 0x40 + o, tl);
        reg(bank, 0x50 + o, 0xDF);   // key scale 3: release 15 is over within 400 samples
        reg(bank, 0x60 + o, 0);
        reg(bank, 0x70 + o, 0);
        reg(bank, 0x80 + o, 0x0F);
        reg(bank, 0x90 + o, 0);
    }

    void frequency(int ch, uint16_t fnum, uint8_t block) {
        int bank = ch / 3, c = ch % 3;
        reg(bank, 0xA4 + c, (uint8_t)((block << 3) | (fnum >> 8)));
        reg(bank, 0xA0 + c, (uint8_t)fnum);
    }

    void algorithm(int ch, uint8_t alg, uint8_t fb = 0, uint8_t pan = 0xC0) {
        int bank = ch / 3, c = ch % 3;
        reg(bank, 0xB0 + c, (uint8_t)((fb << 3) | alg));
        reg(bank, 0xB4 + c, pan);
    }

    // Key bits: 1 = S1, 2 = S2, 4 = S3, 8 = S4.
    void key(int ch, uint8_t ops) {
        uint8_t code = (uint8_t)((ch / 3) * 4 + ch % 3);
        reg(0, 0x28, (uint8_t)((ops << 4) | code));
    }

    // A channel playing S4 alone in algorithm 7.
    void pure_tone(int ch, uint16_t fnum, uint8_t block, uint8_t mul = 1, uint8_t tl = 0) {
        plain_operator(ch, 3, mul, tl);
        algorithm(ch, 7);
        frequency(ch, fnum, block);
        key(ch, 8);
    }
};

// A tone whose period is exactly 16 samples (F-number 1024, block 7): every
// 16-sample window holds one sample at the top of the sine wave, so its peak
// is the operator's level with no phase error. Only the positive half counts:
// the DAC's truncation rounds negative values away from zero.
inline std::vector<int32_t> window_peaks(const std::vector<int32_t>& s) {
    std::vector<int32_t> p(s.size() / 16);
    for (size_t w = 0; w < p.size(); w++) {
        int32_t m = 0;
        for (int i = 0; i < 16; i++) m = std::max(m, s[w * 16 + i]);
        p[w] = m;
    }
    return p;
}

inline double db(double a, double b) { return 20.0 * std::log10(a / b); }

// The chip's sample rate: master clock / 7 / 144.
constexpr double fm_rate = 53693175.0 / 7.0 / 144.0;
