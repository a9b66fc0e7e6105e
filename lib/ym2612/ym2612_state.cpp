// lib/ym2612/ym2612_state.cpp — the chip's whole state as bytes: one routine
// moves every field for saving and loading alike, least significant byte
// first. A load goes into a copy and is committed only when every byte was
// there, no byte was left over and every field is in range.
#include "ym2612_internal.h"

namespace opn2 {

// Saving and loading walk the same field list in move_chip, so the byte order of the format is the
// order of the calls there. chip_save runs it over a copy of the state and appends to the caller's
// vector; chip_restore runs it over a second state, checks the result with chip_in_range and only
// then assigns it. A byte_mover carries the direction, the read position and a sticky error
// through every step, so the movers return nothing and the error is looked at once, at the end.
static const uint32_t state_magic = 0x324E504F;  // "OPN2"
static const uint8_t state_version = 1;

struct byte_mover {
    // Null when loading; move_bytes picks the direction by this pointer alone.
    std::vector<uint8_t>* save;   // set when saving
    const std::vector<uint8_t>* load;
    size_t pos;
    bool error;
};

// Saving leaves v as it was, so the wrappers write the same value back to the field. Example:
// 0x1234 with size 2 is stored as 34 12 and read back as 0x34 | 0x12 << 8.
static void move_bytes(byte_mover& m, uint64_t& v, int size) {
    if (m.save) {
        for (int i = 0; i < size; i++) m.save->push_back((uint8_t)(v >> (8 * i)));
        return;
    }
    v = 0;
    // pos never passes the size, so the subtraction cannot wrap. After an error each further load
    // yields 0 and leaves pos where it is.
    if (m.error || m.load->size() - m.pos < (size_t)size) {
        m.error = true;
        return;
    }
    for (int i = 0; i < size; i++) v |= (uint64_t)(*m.load)[m.pos + i] << (8 * i);
    m.pos += size;
}

static void move_u8(byte_mover& m, uint8_t& v) {
    uint64_t x = v;
    move_bytes(m, x, 1);
    v = (uint8_t)x;
}
static void move_u16(byte_mover& m, uint16_t& v) {
    uint64_t x = v;
    move_bytes(m, x, 2);
    v = (uint16_t)x;
}
static void move_i16(byte_mover& m, int16_t& v) {
    // Through uint16_t the sign survives the trip: -2 travels as FE FF and is cast back to -2.
    uint64_t x = (uint16_t)v;
    move_bytes(m, x, 2);
    v = (int16_t)(uint16_t)x;
}
static void move_u32(byte_mover& m, uint32_t& v) {
    uint64_t x = v;
    move_bytes(m, x, 4);
    v = (uint32_t)x;
}

static void move_operator(byte_mover& m, ym2612_operator& op) {
    move_u8(m, op.dt);
    move_u8(m, op.mul);
    move_u8(m, op.tl);
    move_u8(m, op.ks);
    move_u8(m, op.ar);
    move_u8(m, op.d1r);
    move_u8(m, op.d2r);
    move_u8(m, op.rr);
    move_u8(m, op.sl);
    move_u8(m, op.am_on);
    move_u8(m, op.ssg);
    move_u32(m, op.phase);
    move_u16(m, op.att);
    move_u8(m, op.phase_eg);
    move_u8(m, op.key_reg);
    move_u8(m, op.key_csm);
    move_u8(m, op.keyed);
    move_u8(m, op.ssg_inv);
    move_i16(m, op.out);
}

// Adding, removing or reordering a call changes the layout, so bytes saved before would be misread
// unless state_version changes too.
static void move_chip(byte_mover& m, ym2612_chip_state& c) {
    uint32_t magic = state_magic;
    uint8_t version = state_version;
    move_u32(m, magic);
    move_u8(m, version);
    // When saving, both still hold the constants and the test cannot fail.
    if (magic != state_magic || version != state_version) m.error = true;
    for (int n = 0; n < 6; n++) {
        ym2612_channel& ch = c.ch[n];
        for (int s = 0; s < 4; s++) move_operator(m, ch.op[s]);
        move_u16(m, ch.fnum);
        move_u8(m, ch.block);
        move_u8(m, ch.fb);
        move_u8(m, ch.alg);
        move_u8(m, ch.pan);
        move_u8(m, ch.ams);
        move_u8(m, ch.pms);
        move_i16(m, ch.fb_prev);
    }
    for (int i = 0; i < 3; i++) {
        move_u16(m, c.ch3_fnum[i]);
        move_u8(m, c.ch3_block[i]);
    }
    move_u8(m, c.fnum_latch);
    move_u8(m, c.ch3_fnum_latch);
    move_u16(m, c.address);
    move_u8(m, c.lfo_enable);
    move_u8(m, c.lfo_rate);
    move_u8(m, c.lfo_step);
    move_u8(m, c.lfo_divider);
    move_u32(m, c.eg_counter);
    move_u8(m, c.eg_divider);
    move_u16(m, c.timer_a);
    move_u8(m, c.timer_b);
    move_u8(m, c.mode);
    move_u8(m, c.status);
    move_u8(m, c.irq);
    move_u8(m, c.csm_pending);
    move_u8(m, c.dac_enable);
    move_u8(m, c.dac_data);
    move_u8(m, c.dac_low_bit);
    move_u8(m, c.test_21);
    move_u8(m, c.test_2c);
}

// Fields that index tables or shift must be in the ranges the registers give.
static bool chip_in_range(const ym2612_chip_state& c) {
    for (const ym2612_channel& ch : c.ch) {
        for (const ym2612_operator& op : ch.op) {
            if (op.dt > 7 || op.mul > 15 || op.tl > 127 || op.ks > 3 || op.ar > 31 || op.d1r > 31 ||
                op.d2r > 31 || op.rr > 15 || op.sl > 15 || op.am_on > 1 || op.ssg > 15 || op.phase > 0xFFFFF ||
                op.att > 0x3FF || op.phase_eg > eg_release || op.key_reg > 1 || op.key_csm > 1 || op.keyed > 1 ||
                op.ssg_inv > 1)
                return false;
        }
        if (ch.fnum > 0x7FF || ch.block > 7 || ch.fb > 7 || ch.alg > 7 || ch.pan > 3 || ch.ams > 3 || ch.pms > 7)
            return false;
    }
    for (int i = 0; i < 3; i++)
        if (c.ch3_fnum[i] > 0x7FF || c.ch3_block[i] > 7) return false;
    // eg_divider stops at 2 because chip_generate resets it on reaching 3.
    if (c.lfo_enable > 1 || c.lfo_rate > 7 || c.lfo_step > 127 ||
        c.eg_divider > 2 || c.timer_a > 0x3FF || c.status > 3 || c.irq > 1 || c.csm_pending > 1 ||
        c.dac_enable > 1 || c.dac_low_bit > 1 || c.address > 0x1FF)
        return false;
    return true;
}

void chip_save(const ym2612_chip_state& c, std::vector<uint8_t>& out) {
    out.clear();
    // move_chip needs a state it may write to, and c is const.
    ym2612_chip_state copy = c;
    byte_mover m{&out, nullptr, 0, false};
    move_chip(m, copy);
}

bool chip_restore(ym2612_chip_state& c, const std::vector<uint8_t>& in) {
    // Fields that move_chip does not list, such as op.inc, start out with the current chip's
    // values.
    ym2612_chip_state next = c;
    byte_mover m{nullptr, &in, 0, false};
    move_chip(m, next);
    if (m.error || m.pos != in.size() || !chip_in_range(next)) return false;
    c = next;
    // op.inc is not in the bytes, so each channel is refreshed once the loaded registers are in
    // place.
    for (int n = 0; n < 6; n++) chip_refresh_channel(c, n);
    return true;
}

} // namespace opn2
