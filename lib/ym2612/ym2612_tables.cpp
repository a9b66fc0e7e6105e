// lib/ym2612/ym2612_tables.cpp — the chip's fixed tables: the log-sine and
// exponent tables of its operator, the envelope rate tables and the detune
// and PM depth tables.
#include <cmath>

#include "ym2612_internal.h"

namespace opn2 {

// Detune offsets in phase-increment units by key code, as published in the
// chip's documentation; detune 0 is no offset.
static const uint8_t detune_published[3][32] = {
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Increments over eight updates for the four rates of one octave of rate;
// the octave doubles the update frequency (below 48) or the increment (48 up).
static const uint8_t eg_pattern[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
};
static const uint8_t eg_pattern_fast[4][8] = {
    {1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 2, 1, 1, 1, 2},
    {1, 2, 1, 2, 1, 2, 1, 2},
    {1, 2, 2, 2, 1, 2, 2, 2},
};

// PM depths by PMS at the peak of the LFO, in cents.
static const double pm_cents[8] = {0, 3.4, 6.7, 10, 14, 20, 40, 80};

static ym2612_tables build_tables() {
    ym2612_tables t{};
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 256; i++) {
        double s = std::sin((2.0 * i + 1.0) * pi / 1024.0);
        t.logsin[i] = (uint16_t)std::lround(-std::log2(s) * 256.0);
        t.exp[i] = (uint16_t)std::lround((std::exp2((255 - i) / 256.0) - 1.0) * 1024.0);
    }
    for (int r = 0; r < 64; r++) {
        t.eg_shift[r] = r < 48 ? (uint8_t)(11 - r / 4) : 0;
        for (int k = 0; k < 8; k++) {
            uint8_t inc;
            if (r < 2)
                inc = 0;
            else if (r < 48)
                inc = eg_pattern[r & 3][k];
            else if (r < 60)
                inc = (uint8_t)(eg_pattern_fast[r & 3][k] << ((r - 48) / 4));
            else
                inc = 8;
            t.eg_inc[r][k] = inc;
        }
    }
    for (int k = 0; k < 32; k++) {
        t.detune[0][k] = 0;
        for (int d = 1; d < 4; d++) t.detune[d][k] = detune_published[d - 1][k];
    }
    // The offset is added to the F-number at double resolution and grows
    // linearly over the eight positions of a quarter of the LFO wave.
    for (int p = 0; p < 8; p++)
        for (int q = 0; q < 8; q++)
            t.pm_scale[p][q] = (uint16_t)std::lround((std::exp2(pm_cents[p] / 1200.0) - 1.0) * 2.0 * q / 7.0 * 65536.0);
    return t;
}

const ym2612_tables& ym2612_tables_get() {
    static const ym2612_tables tables = build_tables();
    return tables;
}

} // namespace opn2
