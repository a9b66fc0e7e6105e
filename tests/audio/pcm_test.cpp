// PCM chip: the sub CPU's register window, wave RAM banking, rendering with
// envelope, panning and loops, and the saved block.
#include "console/pcm.h"
#include "console/state_stream.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// Register values in the order program writes them. env scales the sample; pan holds the left gain
// in its low nibble and the right gain in its high one. fd is the step per output sample in
// 1/2048ths, so 0x0800 advances by one sample. ls is the sample address a marker jumps to, and st
// is the high byte of the start address, so 0x03 starts at 0x0300.
struct channel_setup {
    uint8_t env, pan;
    uint16_t fd, ls;
    uint8_t st;
};

// Programs a channel through the registers, as the sub CPU does, and leaves it selected.
void program(int ch, const channel_setup& c)
{
    // Has to come first, because registers 0 to 6 act on the selected channel. 0xC0 sets bit 6 to
    // select it and bit 7 to sound, so a test that wants a stopped chip must clear bit 7 after
    // this call.
    pcm_write_chip(7, uint8_t(0xC0 | ch));
    pcm_write_chip(0, c.env);
    pcm_write_chip(1, c.pan);
    pcm_write_chip(2, uint8_t(c.fd));
    pcm_write_chip(3, uint8_t(c.fd >> 8));
    pcm_write_chip(4, uint8_t(c.ls));
    pcm_write_chip(5, uint8_t(c.ls >> 8));
    pcm_write_chip(6, c.st);
}

// Writes bytes into wave RAM at a 16-bit sample address through the banked window.
void poke(uint16_t address, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes) {
        // The bank is selected again for each byte, so a run may cross a 4 KB boundary. Bit 7 is
        // set and bit 6 clear, which leaves the chip sounding and the selected channel unchanged.
        // Address 0x0300 gives 0x80 here, then window address 0x1300.
        pcm_write_chip(7, uint8_t(0x80 | (address >> 12)));
        pcm_write_chip(uint16_t(0x1000 | (address & 0xFFF)), b);
        address++;
    }
}

struct stereo { int left, right; };

// One rendered sample, back in the chip's integer units.
stereo render_units()
{
    float l, r;
    pcm_render(l, r);
    // Scaling by 32768, a power of two, is exact in a float, so the cast recovers the integer
    // level without rounding and tests can compare with EXPECT_EQ.
    return {int(l * 32768.0f), int(r * 32768.0f)};
}

// One write to register 7 and the fields it may change. Bit 7 goes to sounding; bit 6 decides
// whether the low bits name a channel (three bits) or a bank (four bits). So 0x4F stops the sound
// and selects channel 7, while bank 9 stays.
struct reg7_case {
    const char* name;
    uint8_t value;
    uint8_t want_sounding, want_bank, want_channel;
};
// Before each row: bank 9, channel 3, not sounding.
const reg7_case reg7_cases[] = {
    {"bit 6 set selects a channel and keeps the bank", 0xC5, 1, 9, 5},
    {"bit 6 clear selects a bank and keeps the channel", 0x8A, 1, 0x0A, 3},
    {"bit 7 clear stops the sound", 0x4F, 0, 9, 7},
    {"bank takes only four bits", 0x3F, 0, 0x0F, 3},
};

TEST(pcm_registers, control_register_selects_bank_or_channel)
{
    for (const auto& c : reg7_cases) {
        SCOPED_TRACE(c.name);
        pcm_power_on();
        pcm.wave_bank = 9;
        pcm.selected_channel = 3;
        pcm_write_chip(7, c.value);
        EXPECT_EQ(pcm.sounding, c.want_sounding);
        EXPECT_EQ(pcm.wave_bank, c.want_bank);
        EXPECT_EQ(pcm.selected_channel, c.want_channel);
    }
}

TEST(pcm_registers, channel_registers_reach_only_the_selected_channel)
{
    pcm_power_on();
    program(3, {0x9A, 0x5C, 0x1234, 0xBEEF, 0x42});
    const pcm_channel& c = pcm.channels[3];
    EXPECT_EQ(c.env, 0x9A);
    EXPECT_EQ(c.pan, 0x5C);
    EXPECT_EQ(c.fd, 0x1234);
    EXPECT_EQ(c.ls, 0xBEEF);
    EXPECT_EQ(c.st, 0x42);
    // st is the high byte of a 16-bit sample address and the play address keeps 11 fraction bits
    // below it, hence the shift of 8 + 11 = 19. The write moved the position at once, with the
    // channel still off and nothing rendered.
    EXPECT_EQ(c.play_address, 0x42u << 19);  // sample 0x4200
    for (int k = 0; k < 8; k++) {
        if (k == 3) continue;
        SCOPED_TRACE(k);
        EXPECT_EQ(pcm.channels[k].env, 0);
        EXPECT_EQ(pcm.channels[k].fd, 0);
        EXPECT_EQ(pcm.channels[k].play_address, 0u);
    }
    // Each byte of a 16-bit register is replaced on its own.
    pcm_write_chip(3, 0xAB);
    EXPECT_EQ(c.fd, 0xAB34);
    pcm_write_chip(4, 0x01);
    EXPECT_EQ(c.ls, 0xBE01);
    // Unknown register indices do nothing.
    pcm_state before = pcm;
    for (uint16_t i : {9, 0x0F, 0x10, 0x1F, 0x800, 0xFFF}) pcm_write_chip(i, 0x77);
    EXPECT_EQ(memcmp(&before, &pcm, sizeof pcm), 0);
}

TEST(pcm_registers, wave_ram_window_follows_the_bank)
{
    for (uint8_t bank : {0, 5, 15}) {
        SCOPED_TRACE(int(bank));
        pcm_power_on();
        // Values below 16 leave bits 6 and 7 clear, so this selects the bank and stops the sound;
        // the window works all the same. With bank 5, address 0x1123 lands at 5 * 4096 + 0x123 =
        // 0x5123.
        pcm_write_chip(7, bank);
        pcm_write_chip(0x1123, 0x5A);
        pcm_write_chip(0x1FFF, 0x6B);
        EXPECT_EQ(pcm.wave_ram[bank * 4096 + 0x123], 0x5A);
        EXPECT_EQ(pcm.wave_ram[bank * 4096 + 0xFFF], 0x6B);
        EXPECT_EQ(pcm_read(0x1123), 0x5A);
        EXPECT_EQ(pcm_read(0x1FFF), 0x6B);
        // DMA bytes land in the same bank; offset bits above the window are ignored.
        pcm_ram_write(0x7456, 0x3C);
        EXPECT_EQ(pcm.wave_ram[bank * 4096 + 0x456], 0x3C);
        EXPECT_EQ(pcm_read(0x1456), 0x3C);
        // A window write is not a register write.
        EXPECT_EQ(pcm.channels[0].env, 0);
    }
    // Another bank does not see them.
    pcm_write_chip(7, 14);
    // The last pass left 0x5A at this offset in bank 15, so reading zero shows that the read
    // follows the newly selected bank.
    EXPECT_EQ(pcm_read(0x1123), 0);
}

TEST(pcm_registers, reads_report_channel_positions)
{
    pcm_power_on();
    // The low 11 bits are the fraction. Setting them all shows that a read drops the fraction:
    // rounding up would turn low byte 0xA0 into 0xA1.
    for (int k = 0; k < 8; k++) pcm.channels[k].play_address = (uint32_t(0x10 + k) << 19) | (uint32_t(0xA0 + k) << 11) | 0x7FF;
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pcm_read(uint16_t(0x10 + 2 * k)), 0xA0 + k) << "low byte of the sample address";
        EXPECT_EQ(pcm_read(uint16_t(0x11 + 2 * k)), 0x10 + k) << "high byte of the sample address";
    }
    for (uint16_t i : {0, 7, 8, 0x0F, 0x20, 0xFFF}) EXPECT_EQ(pcm_read(i), 0) << i;
}

// Expected level is magnitude * env * pan nibble >> 5, with bit 7 of the sample set for positive.
// 0xFE has magnitude 126, so 126 * 255 * 15 >> 5 = 15060. The sign is applied after the shift:
// 0x01 gives -(3825 >> 5) = -119, where shifting the negative product would give -120. Full scale
// uses 0xFE because 0xFF is the loop marker.
struct level_case {
    const char* name;
    uint8_t sample, env, pan;
    int want_left, want_right;
};
const level_case level_cases[] = {
    {"positive full scale", 0xFE, 255, 0xFF, 15060, 15060},
    {"negative full scale", 0x7E, 255, 0xFF, -15060, -15060},
    {"positive zero", 0x80, 255, 0xFF, 0, 0},
    {"negative zero", 0x00, 255, 0xFF, 0, 0},
    {"left nibble only", 0xFE, 255, 0x0F, 15060, 0},
    {"right nibble only", 0xFE, 255, 0xF0, 0, 15060},
    {"uneven pan and half envelope", 0xC0, 0x80, 0x3A, 2560, 768},
    {"negative rounds its magnitude down", 0x01, 255, 0xFF, -119, -119},
    {"zero envelope is silent", 0xFE, 0, 0xFF, 0, 0},
};

TEST(pcm_render, level_from_sample_envelope_and_pan)
{
    for (const auto& c : level_cases) {
        SCOPED_TRACE(c.name);
        pcm_power_on();
        poke(0x0300, {c.sample});
        program(2, {c.env, c.pan, 0, 0, 0x03});  // step 0: holds the sample
        // A set bit in register 8 switches its channel off, so the mask is inverted: 0xFB turns on
        // channel 2 alone.
        pcm_write_chip(8, uint8_t(~(1 << 2)));
        pcm_write_chip(7, 0xC2);  // sounding
        stereo s = render_units();
        EXPECT_EQ(s.left, c.want_left);
        EXPECT_EQ(s.right, c.want_right);
    }
}

TEST(pcm_render, channels_sum_and_clamp)
{
    for (uint8_t sample : {0xFE, 0x7E}) {
        SCOPED_TRACE(int(sample));
        pcm_power_on();
        poke(0x0100, {sample});
        for (int k = 0; k < 8; k++) program(k, {255, 0xFF, 0, 0, 0x01});
        pcm_write_chip(8, 0x00);
        pcm_write_chip(7, 0x80);
        float l, r;
        pcm_render(l, r);
        // Eight channels at 15060 sum to 120480, far outside 16 bits. The limits are uneven, 32767
        // above and -32768 below, so only the negative side reaches a full -1.0.
        float want = sample == 0xFE ? 32767.0f / 32768.0f : -1.0f;
        EXPECT_EQ(l, want);
        EXPECT_EQ(r, want);
    }
    // Two channels under full scale add exactly.
    pcm_power_on();
    poke(0x0100, {0xFE, 0x9F});
    program(0, {255, 0xFF, 0, 0, 0x01});
    program(5, {255, 0xFF, 0, 0, 0x01});
    // Set after program, whose write to st put the channel at 0x0100, to reach the second poked
    // byte. Switching the channel on below keeps this position. Sample 0x9F has magnitude 31 and
    // adds 3705, for a total of 18765.
    pcm.channels[5].play_address = 0x101u << 11;
    pcm_write_chip(8, uint8_t(~0x21));
    pcm_write_chip(7, 0x80);
    EXPECT_EQ(render_units().left, 15060 + ((31 * 15 * 255) >> 5));
}

// With step 0x0600 the offsets from 0x0200 run 0, 0.75, 1.5, 2.25, 3.0, where the marker sends the
// channel to offset 1. Then 1.75, 2.5 and 3.25 follow, and the jump restarts at exactly 1.0.
// Keeping the 0.25 would turn the ninth value from 2 into 3.
struct loop_case {
    const char* name;
    uint16_t fd;
    std::vector<int> want;  // magnitudes, one per output sample
};
// Wave RAM at 0x0200: 1, 2, 3, loop marker; loop start 0x0201.
const loop_case loop_cases[] = {
    {"one sample per output", 0x0800, {1, 2, 3, 2, 3, 2, 3, 2}},
    {"half a sample per output", 0x0400, {1, 1, 2, 2, 3, 3, 2, 2, 3, 3, 2, 2}},
    {"three quarters per output drops the fraction at the loop", 0x0600, {1, 1, 2, 3, 2, 2, 3, 2, 2, 3}},
};

TEST(pcm_render, loop_marker_returns_to_loop_start)
{
    for (const auto& c : loop_cases) {
        SCOPED_TRACE(c.name);
        pcm_power_on();
        poke(0x0200, {0x81, 0x82, 0x83, 0xFF});
        program(6, {32, 0x11, c.fd, 0x0201, 0x02});  // unit gain: level = magnitude
        pcm_write_chip(8, uint8_t(~(1 << 6)));
        pcm_write_chip(7, 0x80);
        for (size_t n = 0; n < c.want.size(); n++) {
            stereo s = render_units();
            EXPECT_EQ(s.left, c.want[n]) << "sample " << n;
            EXPECT_EQ(s.right, c.want[n]) << "sample " << n;
        }
    }
}

TEST(pcm_render, start_on_a_marker_jumps_to_the_loop_start)
{
    pcm_power_on();
    poke(0x0400, {0xFF});
    poke(0x0500, {0x85, 0x86});
    program(1, {32, 0x11, 0x0800, 0x0500, 0x04});
    pcm_write_chip(8, uint8_t(~(1 << 1)));
    pcm_write_chip(7, 0x80);
    // The marker itself takes no output sample: the first render already gives the magnitude of
    // 0x85 at the loop start, and the next one moves on to 0x86.
    EXPECT_EQ(render_units().left, 5);
    EXPECT_EQ(render_units().left, 6);
}

TEST(pcm_render, marker_at_the_loop_start_too_parks_the_channel_silent)
{
    pcm_power_on();
    poke(0x0400, {0xFF});
    poke(0x0500, {0xFF, 0x86});
    program(1, {32, 0x11, 0x0800, 0x0500, 0x04});
    pcm_write_chip(8, uint8_t(~(1 << 1)));
    pcm_write_chip(7, 0x80);
    for (int n = 0; n < 5; n++) {
        stereo s = render_units();
        EXPECT_EQ(s.left, 0);
        EXPECT_EQ(s.right, 0);
        // Despite a step of one sample per output, the position stays on the second marker, so the
        // 0x86 behind it is never played. Rendering must return here rather than follow the loop
        // for ever.
        EXPECT_EQ(pcm.channels[1].play_address, 0x0500u << 11);
    }
}

TEST(pcm_render, channel_off_rewinds_to_start_and_on_plays_from_there)
{
    pcm_power_on();
    poke(0x0800, {0x81, 0x82, 0x83, 0x84, 0x85});
    program(4, {32, 0x11, 0x0800, 0x0800, 0x08});
    pcm_write_chip(8, uint8_t(~(1 << 4)));
    pcm_write_chip(7, 0x80);
    EXPECT_EQ(render_units().left, 1);
    EXPECT_EQ(render_units().left, 2);
    EXPECT_EQ(render_units().left, 3);
    pcm_write_chip(8, 0xFF);  // off: rewound and silent, not advancing
    EXPECT_EQ(pcm.channels[4].play_address, 0x08u << 19);
    for (int n = 0; n < 3; n++) EXPECT_EQ(render_units().left, 0);
    EXPECT_EQ(pcm.channels[4].play_address, 0x08u << 19);
    pcm_write_chip(8, uint8_t(~(1 << 4)));  // on again: from the start
    EXPECT_EQ(render_units().left, 1);
    EXPECT_EQ(render_units().left, 2);
    // Clearing a bit that is already clear does not rewind.
    pcm_write_chip(8, uint8_t(~(1 << 4)));
    EXPECT_EQ(render_units().left, 3);
}

TEST(pcm_render, not_sounding_is_silent_and_holds_positions)
{
    pcm_power_on();
    poke(0x0100, {0xFE, 0xFE});
    program(0, {255, 0xFF, 0x0800, 0, 0x01});
    // Needed after the helpers, since poke and program both leave bit 7 set. Bit 6 is set as well,
    // so this selects channel 0 again and keeps the bank.
    pcm_write_chip(7, 0x40);  // bit 7 clear
    pcm_write_chip(8, 0xFE);  // switching channels on does not start the sound
    for (int n = 0; n < 4; n++) {
        stereo s = render_units();
        EXPECT_EQ(s.left, 0);
        EXPECT_EQ(s.right, 0);
    }
    EXPECT_EQ(pcm.channels[0].play_address, 0x01u << 19);
}

TEST(pcm_render, position_wraps_at_the_end_of_wave_ram)
{
    pcm_power_on();
    poke(0xFFFF, {0x8A});
    poke(0x0000, {0x8B});
    program(3, {32, 0x11, 0x0800, 0, 0xFF});
    // st can place a start only at multiples of 256 samples, here 0xFF00, so the last sample is
    // reached by setting the position directly. It has to follow program, which would overwrite
    // it.
    pcm.channels[3].play_address = 0xFFFFu << 11;
    pcm_write_chip(8, uint8_t(~(1 << 3)));
    pcm_write_chip(7, 0x80);
    EXPECT_EQ(render_units().left, 10);
    // One step from 0xFFFF gives 0x10000 << 11, which is bit 27. The position is 16 + 11 = 27 bits
    // wide, so the carry is dropped and playback goes on at sample 0.
    EXPECT_EQ(pcm.channels[3].play_address, 0u);
    EXPECT_EQ(render_units().left, 11);
}

TEST(pcm_power_on, all_channels_off_and_memory_clear)
{
    // Fills the state with a non-zero pattern so that any checked field power-on failed to set
    // would show up.
    memset(&pcm, 0x5A, sizeof pcm);
    pcm_power_on();
    EXPECT_EQ(pcm.channel_off, 0xFF);
    EXPECT_EQ(pcm.sounding, 0);
    EXPECT_EQ(pcm.wave_bank, 0);
    EXPECT_EQ(pcm.selected_channel, 0);
    for (uint8_t b : pcm.wave_ram) ASSERT_EQ(b, 0);
    for (const pcm_channel& c : pcm.channels) EXPECT_EQ(c.play_address, 0u);
}

TEST(pcm_serialize, block_layout_and_round_trip)
{
    pcm_power_on();
    // i * 7 alone repeats every 256 bytes; adding i >> 8 makes each page differ, so pages saved in
    // the wrong order would be noticed.
    for (size_t i = 0; i < sizeof pcm.wave_ram; i++) pcm.wave_ram[i] = uint8_t(i * 7 + (i >> 8));
    pcm.sounding = 1;
    pcm.wave_bank = 0x0C;
    pcm.selected_channel = 5;
    pcm.channel_off = 0x5A;
    for (int k = 0; k < 8; k++) {
        pcm_channel& c = pcm.channels[k];
        c.env = uint8_t(0x10 + k);
        c.pan = uint8_t(0x20 + k);
        c.fd = uint16_t(0x0300 + k);
        c.ls = uint16_t(0x4000 + k);
        c.st = uint8_t(0x50 + k);
        c.reserved = 0;
        c.play_address = 0x06000000u + uint32_t(k);
    }
    pcm_state saved = pcm;

    std::vector<uint8_t> buf;
    state_stream w = state_writer(buf);
    pcm_serialize(w);
    // 65536 bytes of wave RAM, 4 chip registers and 8 channels of 12 bytes each. A change of this
    // size or order makes older saved states unreadable.
    ASSERT_EQ(buf.size(), 65636u);
    EXPECT_EQ(memcmp(buf.data(), saved.wave_ram, 65536), 0);
    const uint8_t regs[4] = {1, 0x0C, 5, 0x5A};
    EXPECT_EQ(memcmp(buf.data() + 65536, regs, 4), 0);
    // Multi-byte fields are stored low byte first: fd 0x0302 becomes 02 03, ls 0x4002 becomes 02
    // 40 and play_address 0x06000002 becomes 02 00 00 06. The zero after st is the reserved byte.
    const uint8_t channel2[12] = {0x12, 0x22, 0x02, 0x03, 0x02, 0x40, 0x52, 0, 0x02, 0, 0, 0x06};
    EXPECT_EQ(memcmp(buf.data() + 65540 + 2 * 12, channel2, 12), 0);

    // Clears the chip before loading, so the final comparison can match only if the values came
    // from the buffer. The same function saves or loads, depending on the stream it is given.
    pcm_power_on();
    state_stream r = state_reader(buf);
    pcm_serialize(r);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.pos, 65636u);
    EXPECT_EQ(memcmp(&pcm, &saved, sizeof pcm), 0);
}

TEST(pcm_serialize, out_of_range_fields_from_a_state_stay_in_bounds)
{
    pcm_power_on();
    std::vector<uint8_t> buf;
    state_stream w = state_writer(buf);
    pcm_serialize(w);
    buf[65537] = 0xF3;  // wave_bank
    buf[65538] = 0xFB;  // selected_channel
    state_stream r = state_reader(buf);
    pcm_serialize(r);
    ASSERT_FALSE(r.error);
    // The loaded values are masked when used: 0xFB & 7 selects channel 3, and 0xF3 & 15 selects
    // bank 3 for both the window and the DMA write.
    pcm_write_chip(0, 0x44);
    EXPECT_EQ(pcm.channels[3].env, 0x44);
    pcm_write_chip(0x1010, 0x99);
    EXPECT_EQ(pcm.wave_ram[3 * 4096 + 0x10], 0x99);
    pcm_ram_write(0x11, 0x98);
    EXPECT_EQ(pcm.wave_ram[3 * 4096 + 0x11], 0x98);
}

TEST(pcm_serialize, short_stream_sets_error)
{
    // One byte less than the full block of 65636, so the last field cannot be read completely.
    std::vector<uint8_t> buf(65635, 0);
    state_stream r = state_reader(buf);
    pcm_serialize(r);
    EXPECT_TRUE(r.error);
}

}  // namespace
