// tests/audio/audio_state_test.cpp — the audio section of a save state:
// layout, round trip, what a load rebuilds and what it leaves alone.
#include "audio_rig.h"
#include "console/fm_chip.h"
#include "console/mixer_writes.h"
#include "console/pcm.h"
#include "console/psg.h"
#include "console/state_stream.h"
#include <gtest/gtest.h>

namespace {

// Gives the PSG, PCM, FM and CD fader something to carry across a save, then checks the audio
// section around it. The tests power on, start the sound, advance the clock and call save_audio; a
// load passes those bytes back through audio_save_state with a reading stream. The chips, the
// mixer and master_clock are globals shared by all of this. Before time continues after a load, a
// test sets master_clock back to the moment of the save.
void start_sound()
{
    psg_write(0x8E); psg_write(0x0F); psg_write(0x90);
    psg_write(0xE4); psg_write(0xF2);     // white noise
    // The samples run from 0x80 to 0xFE and so never hit 0xFF, which the PCM chip takes as the end
    // mark; that is placed right after them at 0x140.
    for (int i = 0; i < 64; i++) pcm.wave_ram[0x100 + i] = uint8_t(0x80 | (i * 2));
    pcm.wave_ram[0x140] = 0xFF;
    // The control write comes first because it selects channel 1, to which registers 0-6 then
    // apply.
    pcm_write(7, 0xC1); pcm_write(0, 0xC0); pcm_write(1, 0x3F);
    pcm_write(3, 0x06); pcm_write(4, 0x00); pcm_write(5, 0x01); pcm_write(6, 0x01);
    // Channel bits are active low: 0xFD clears bit 1 and so switches on channel 1 alone.
    pcm_write(8, 0xFD);
    fm_write(0, 0x22); fm_write(1, 0x0B);  // LFO on
    fm_write(0, 0xB0); fm_write(1, 0x05);
    fm_write(0, 0xB4); fm_write(1, 0xC7);
    // Steps of 4 reach the four operators of the first FM channel.
    for (uint8_t slot = 0; slot < 16; slot += 4) {
        fm_write(0, uint8_t(0x40 + slot)); fm_write(1, 0x18);
        fm_write(0, uint8_t(0x50 + slot)); fm_write(1, 0x1F);
        fm_write(0, uint8_t(0x60 + slot)); fm_write(1, 0x86);
        fm_write(0, uint8_t(0x80 + slot)); fm_write(1, 0x2F);
    }
    // The high frequency byte must come first, since the chip holds it until the low byte is
    // written and then applies both.
    fm_write(0, 0xA4); fm_write(1, 0x1A);
    fm_write(0, 0xA0); fm_write(1, 0x40);
    fm_write(0, 0x28); fm_write(1, 0xF0);
    fm_write(0, 0x26); fm_write(1, 0xC0);
    // Starts timer B and enables its flag, so a running timer is part of the saved state too.
    fm_write(0, 0x27); fm_write(1, 0x0A);
    cdda_fader_write(0x3000);
}

std::vector<uint8_t> save_audio()
{
    std::vector<uint8_t> bytes;
    state_stream w = state_writer(bytes);
    audio_save_state(w);
    return bytes;
}

struct inputs { std::vector<float> fm, psg, pcm, cdda; };

// The samples each source pushed since its resampler held `from` of them.
std::vector<float> pushed(const resampler& r, uint64_t from)
{
    std::vector<float> v;
    // The history is a ring of 4096 samples, so the result is right only while no more than 4096
    // were pushed since from; older ones are overwritten. Left and right alternate in the result.
    for (uint64_t s = from; s < r.write_count; s++) {
        v.push_back(r.history_left[s & 4095]);
        v.push_back(r.history_right[s & 4095]);
    }
    return v;
}

TEST(audio_state, round_trip_continues_every_source_where_it_left_off)
{
    rig::power_on();
    start_sound();
    rig::advance_to(300000);
    std::vector<uint8_t> saved = save_audio();
    // The section opens with a little-endian length n of its variable part; the rest, these four
    // bytes included, is 65,742 bytes.
    uint32_t n = uint32_t(saved[0] | saved[1] << 8 | saved[2] << 16 | uint32_t(saved[3]) << 24);
    EXPECT_EQ(saved.size(), 65742u + n);

    // Noted before time moves on, so that only samples made after the save are compared.
    uint64_t from_fm = mixer.fm.write_count, from_psg = mixer.psg.write_count;
    uint64_t from_pcm = mixer.pcm.write_count, from_cdda = mixer.cdda.write_count;
    rig::advance_to(400000);
    inputs straight{pushed(mixer.fm, from_fm), pushed(mixer.psg, from_psg),
                    pushed(mixer.pcm, from_pcm), pushed(mixer.cdda, from_cdda)};

    rig::power_on();                       // a different machine to load into
    psg_write(0x9F);
    rig::advance_to(50000);
    std::vector<uint8_t> copy = saved;
    state_stream r = state_reader(copy);
    audio_save_state(r);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.pos, saved.size());
    EXPECT_EQ(save_audio(), saved) << "saving again gives the same bytes";
    EXPECT_EQ(mixer.audio_time, 300000u);
    EXPECT_EQ(mixer.cdda_volume, 768);

    // Matches the clock to the loaded audio_time; it still stands at 50,000 from the other
    // machine.
    master_clock = 300000;
    rig::advance_to(400000);
    // Counting starts at 0 here because the load emptied the resamplers.
    inputs resumed{pushed(mixer.fm, 0), pushed(mixer.psg, 0), pushed(mixer.pcm, 0), pushed(mixer.cdda, 0)};
    EXPECT_EQ(resumed.fm, straight.fm);
    EXPECT_EQ(resumed.psg, straight.psg);
    EXPECT_EQ(resumed.pcm, straight.pcm);
    EXPECT_EQ(resumed.cdda, straight.cdda);
    // Guards against two empty runs comparing equal.
    EXPECT_GT(straight.fm.size(), 50u);
}

TEST(audio_state, a_load_empties_the_main_ring_and_output_resumes_after_refill)
{
    rig::power_on();
    start_sound();
    rig::advance_to(200000);
    std::vector<uint8_t> saved = save_audio();
    rig::advance_to(300000);
    // The ring has to hold frames before the load, or finding it empty afterwards would prove
    // nothing.
    ASSERT_GT(mixer.main_ring.write - mixer.main_ring.read, 0u);

    state_stream r = state_reader(saved);
    audio_save_state(r);
    ASSERT_FALSE(r.error);
    stereo_frame buf[64];
    EXPECT_EQ(mix_read_main(buf, 64), 0);
    EXPECT_EQ(mixer.fm.write_count, 0u);
    EXPECT_EQ(mixer.psg.write_count, 0u);

    master_clock = 200000;
    rig::advance_to(200000 + 5000);        // about 5 PCM samples: not enough look-ahead yet
    EXPECT_EQ(mix_read_main(buf, 64), 0);
    rig::advance_to(200000 + 100000);
    EXPECT_GT(mix_read_main(buf, 64), 0);
}

TEST(audio_state, flags_filters_and_the_alternate_ring_are_not_part_of_a_state)
{
    rig::power_on();
    start_sound();
    rig::advance_to(100000);
    std::vector<uint8_t> saved = save_audio();
    // Changed only after the save, so a load that carried the flags would set them back to 0.
    mixer.accurate_filter = 1;
    mixer.dual_output = 1;
    rig::advance_to(200000);
    uint32_t alt_write = mixer.alt_ring.write;
    ASSERT_GT(alt_write, 0u);
    float lowpass = mixer.lowpass_state[0];

    state_stream r = state_reader(saved);
    audio_save_state(r);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(mixer.accurate_filter, 1);
    EXPECT_EQ(mixer.dual_output, 1);
    EXPECT_EQ(mixer.alt_ring.write, alt_write);
    EXPECT_EQ(mixer.lowpass_state[0], lowpass);
}

TEST(audio_state, a_short_section_sets_the_error)
{
    rig::power_on();
    start_sound();
    rig::advance_to(100000);
    std::vector<uint8_t> saved = save_audio();
    // The cuts fall inside the leading length, further into the data, and just before the last
    // byte.
    for (size_t cut : {size_t(2), size_t(100), saved.size() - 1}) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> shortened(saved.begin(), saved.begin() + ptrdiff_t(cut));
        state_stream r = state_reader(shortened);
        audio_save_state(r);
        EXPECT_TRUE(r.error);
    }
}

} // namespace
