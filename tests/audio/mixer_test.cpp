// tests/audio/mixer_test.cpp — the mix arithmetic of both filters, the DC
// blocker, clamping, the output rings, the fader, source cadence and catch-up.
#include "audio_rig.h"
#include "console/cdc.h"
#include "console/fm_chip.h"
#include "console/mixer_writes.h"
#include "console/pcm.h"
#include "console/psg.h"
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Pushes the same sample into a resampler until f more output frames are due.
void fill(resampler& r, float v, int frames)
{
    while (double(r.write_count) <= r.position + r.taps + (frames - 1) * r.step) resampler_push(r, v, -v);
}

// Constant inputs on the four sources (left as given, right negated), then a mix.
void feed(float fm, float psg, float pcm, float cdda, int frames)
{
    fill(mixer.fm, fm, frames);
    fill(mixer.psg, psg, frames);
    fill(mixer.pcm, pcm, frames);
    fill(mixer.cdda, cdda, frames);
    audio_mix();
}

std::vector<stereo_frame> drain_main()
{
    std::vector<stereo_frame> out;
    stereo_frame buf[1024];
    int n;
    while ((n = mix_read_main(buf, 1024)) > 0) out.insert(out.end(), buf, buf + n);
    return out;
}

std::vector<stereo_frame> drain_alt()
{
    std::vector<stereo_frame> out;
    stereo_frame buf[1024];
    int n;
    while ((n = mix_read_alt(buf, 1024)) > 0) out.insert(out.end(), buf, buf + n);
    return out;
}

int to_sample(double v)
{
    double s = std::nearbyint(v * 32767.0);
    return s > 32767 ? 32767 : s < -32768 ? -32768 : int(s);
}

// The first two output frames for constant inputs: the low-pass starts from 0
// and the DC blocker passes the first frame whole.
struct mix_case {
    const char* name;
    float fm, psg, pcm, cdda;
    uint8_t accurate;
};

static const mix_case mix_cases[] = {
    {"FM alone is halved (clean)", 0.5f, 0, 0, 0, 0},
    {"FM and PSG share the half (clean)", 0.2f, 0.6f, 0, 0, 0},
    {"PCM and CD-DA share their own half (clean)", 0, 0, 0.4f, 0.2f, 0},
    {"FM goes through the low-pass (accurate)", 0.5f, 0, 0, 0, 1},
    {"PSG goes through the low-pass (accurate)", 0, 0.8f, 0, 0, 1},
    {"PCM and CD-DA bypass the low-pass (accurate)", 0, 0, 0.4f, 0.2f, 1},
    {"all four sources (accurate)", 0.3f, 0.25f, -0.1f, 0.2f, 1},
};

class mixer_fixture : public ::testing::Test {
protected:
    void SetUp() override { rig::power_on(); }
};

TEST_F(mixer_fixture, first_frames_follow_the_filter_chain)
{
    for (const mix_case& c : mix_cases) {
        SCOPED_TRACE(c.name);
        rig::power_on();
        mixer.accurate_filter = c.accurate;
        feed(c.fm, c.psg, c.pcm, c.cdda, 2);
        std::vector<stereo_frame> out = drain_main();
        ASSERT_GE(out.size(), 2u);
        double x = (double(c.psg) + c.fm) * 0.5, y = (double(c.cdda) + c.pcm) * 0.5;
        double s0 = x * 0.3586, s1 = s0 + (x - s0) * 0.3586;
        double m0 = (c.accurate ? s0 : x) + y, m1 = (c.accurate ? s1 : x) + y;
        double out1 = m1 - m0 + 0.99935 * m0;
        EXPECT_NEAR(out[0].left, to_sample(m0), 1);
        EXPECT_NEAR(out[0].right, to_sample(-m0), 1);
        EXPECT_NEAR(out[1].left, to_sample(out1), 2);
        EXPECT_NEAR(out[1].right, to_sample(-out1), 2);
    }
}

TEST_F(mixer_fixture, samples_beyond_full_scale_clamp)
{
    // Clean: x = (1 + 1.5) / 2, y = 1: 2.25 and -2.25 before clamping.
    feed(1.5f, 1.0f, 1.0f, 1.0f, 1);
    std::vector<stereo_frame> out = drain_main();
    ASSERT_GE(out.size(), 1u);
    EXPECT_EQ(out[0].left, 32767);
    EXPECT_EQ(out[0].right, -32768);
}

TEST_F(mixer_fixture, dc_blocker_lets_a_held_level_decay_by_its_pole_per_frame)
{
    // A held full-scale FM level: 49,152 / 32,768 = 1.5, halved by the mix.
    std::vector<stereo_frame> out;
    while (out.size() < 1001) {
        feed(1.5f, 0, 0, 0, 200);
        std::vector<stereo_frame> more = drain_main();
        out.insert(out.end(), more.begin(), more.end());
    }
    for (int k : {0, 1, 100, 1000}) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(out[size_t(k)].left, 0.75 * 32767 * std::pow(0.99935, k), 3);
    }
}

TEST_F(mixer_fixture, dual_output_gives_the_alternate_ring_the_other_filter)
{
    for (uint8_t accurate : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(accurate ? "accurate main" : "clean main");
        rig::power_on();
        mixer.accurate_filter = accurate;
        mixer.dual_output = 1;
        feed(0.5f, 0, 0.2f, 0, 1);
        std::vector<stereo_frame> main_out = drain_main(), alt_out = drain_alt();
        ASSERT_GE(main_out.size(), 1u);
        ASSERT_EQ(alt_out.size(), main_out.size());
        int clean = to_sample(0.25 + 0.1), filtered = to_sample(0.25 * 0.3586 + 0.1);
        EXPECT_NEAR(main_out[0].left, accurate ? filtered : clean, 1);
        EXPECT_NEAR(alt_out[0].left, accurate ? clean : filtered, 1);
    }
}

TEST_F(mixer_fixture, without_dual_output_the_alternate_ring_stays_empty)
{
    feed(0.5f, 0, 0, 0, 50);
    EXPECT_GT(drain_main().size(), 0u);
    EXPECT_EQ(drain_alt().size(), 0u);
}

// Deterministic input that makes every output frame different.
void feed_noise(uint32_t& seed, int frames)
{
    auto next = [&] { seed = seed * 1664525u + 1013904223u; return float(int32_t(seed) >> 8) / float(1 << 23); };
    for (resampler* r : {&mixer.fm, &mixer.psg, &mixer.pcm, &mixer.cdda})
        while (double(r->write_count) <= r->position + r->taps + (frames - 1) * r->step) {
            float v = next();
            resampler_push(*r, v, next());
        }
    audio_mix();
}

TEST_F(mixer_fixture, a_full_ring_drops_its_oldest_frames)
{
    uint32_t seed = 1;
    std::vector<stereo_frame> all;
    for (int i = 0; i < 200; i++) {
        feed_noise(seed, 100);
        std::vector<stereo_frame> more = drain_main();
        all.insert(all.end(), more.begin(), more.end());
    }
    ASSERT_GT(all.size(), 16384u + 1000);

    rig::power_on();
    seed = 1;
    for (int i = 0; i < 200; i++) feed_noise(seed, 100);
    std::vector<stereo_frame> kept = drain_main();
    ASSERT_EQ(kept.size(), 16384u);
    for (size_t i = 0; i < kept.size(); i++) {
        const stereo_frame& want = all[all.size() - kept.size() + i];
        ASSERT_EQ(kept[i].left, want.left) << i;
        ASSERT_EQ(kept[i].right, want.right) << i;
    }
}

TEST_F(mixer_fixture, reading_returns_nothing_for_a_count_of_zero_or_less)
{
    feed(0.5f, 0, 0, 0, 10);
    stereo_frame buf[4];
    EXPECT_EQ(mix_read_main(buf, 0), 0);
    EXPECT_EQ(mix_read_main(buf, -3), 0);
    EXPECT_EQ(mix_read_main(buf, 4), 4);
}

// Sound from every chip: a PSG tone, a looping PCM ramp and an FM note.
// FM channel 1 as a plain tone, through the bus writes (which catch up first).
void start_fm()
{
    const uint8_t regs[][2] = {{0xB0, 0x07}, {0xB4, 0xC0}, {0x40, 0x10}, {0x50, 0x1F}, {0x80, 0x0F}, {0x44, 0x10},
                               {0x54, 0x1F}, {0x84, 0x0F}, {0x48, 0x10}, {0x58, 0x1F}, {0x88, 0x0F}, {0x4C, 0x10},
                               {0x5C, 0x1F}, {0x8C, 0x0F}, {0xA4, 0x22}, {0xA0, 0x69}, {0x28, 0xF0}};
    for (const auto& r : regs) {
        fm_write(0, r[0]);
        fm_write(1, r[1]);
    }
}

void start_sources()
{
    psg_write_chip(0x8E);
    psg_write_chip(0x0F);                  // tone 0 period 254: about 440 Hz
    psg_write_chip(0x90);                  // tone 0 loudest
    for (int i = 0; i < 256; i++) pcm.wave_ram[i] = uint8_t(i == 255 ? 0xFF : (i & 1 ? 0x80 : 0x00) | (i & 0x7F));
    pcm_write_chip(7, 0xC0);               // sounding, channel 0 selected
    pcm_write_chip(0, 0xFF);
    pcm_write_chip(1, 0xFF);
    pcm_write_chip(2, 0x00);
    pcm_write_chip(3, 0x08);               // one sample per output sample
    pcm_write_chip(6, 0x00);
    pcm_write_chip(8, 0xFE);               // channel 0 on
    start_fm();
}

TEST_F(mixer_fixture, one_catch_up_far_past_the_resampler_history_sounds_like_many_small_ones)
{
    const uint64_t end = MASTER_CLOCK_HZ / 5;   // 44,738 PSG samples in one call
    start_sources();
    for (uint64_t t = 280; t <= end; t += 280) audio_catch_up(t);
    audio_catch_up(end);
    std::vector<stereo_frame> small = drain_main();

    rig::power_on();
    start_sources();
    audio_catch_up(end);
    std::vector<stereo_frame> one = drain_main();

    ASSERT_GT(small.size(), 9500u);
    ASSERT_EQ(one.size(), small.size());
    int loud = 0;
    for (size_t i = 0; i < one.size(); i++) {
        ASSERT_EQ(one[i].left, small[i].left) << i;
        ASSERT_EQ(one[i].right, small[i].right) << i;
        loud += std::abs(one[i].left) > 1000;
    }
    EXPECT_GT(loud, 1000) << "the sources were heard";
}

// Generation alone leaves the input waiting, mixing the backlog only before a
// history could wrap; one mix at the end then gives exactly the frames that a
// mix after every slice gives. Slices of 280 clocks alternate with stretches
// of more than a generation piece (2,048 + r PSG samples, r stepping through
// 0 ... 2,000), so that stretches begin at every size of backlog.
TEST_F(mixer_fixture, generating_now_and_mixing_later_gives_the_same_frames)
{
    const uint64_t end = MASTER_CLOCK_HZ;
    auto next = [](uint64_t t, uint64_t i) {
        return t + (i % 37 == 36 ? (2048 + (i / 37 * 53) % 2000) * PSG_SAMPLE_CLOCKS : 280);
    };
    std::vector<stereo_frame> eager, late;
    auto drain_into = [](std::vector<stereo_frame>& out) {
        std::vector<stereo_frame> got = drain_main();
        out.insert(out.end(), got.begin(), got.end());
    };
    // White noise as well, so that input written over too early never
    // happens to repeat what stood there.
    auto start = [] {
        start_sources();
        psg_write_chip(0xE4);
        psg_write_chip(0xF0);
    };
    start();
    for (uint64_t t = 280, i = 0; t <= end; t = next(t, i++)) {
        audio_catch_up(t);
        drain_into(eager);
    }

    rig::power_on();
    start();
    uint32_t waiting_max = 0;
    for (uint64_t t = 280, i = 0; t <= end; t = next(t, i++)) {
        audio_generate(t);
        waiting_max = std::max(waiting_max, uint32_t(mixer.psg.write_count - uint64_t(mixer.psg.position)));
        drain_into(late);
    }
    EXPECT_GT(waiting_max, 800u) << "input gathered between mixes";
    audio_mix();
    drain_into(late);

    ASSERT_GT(eager.size(), 40000u);
    ASSERT_EQ(late.size(), eager.size());
    for (size_t i = 0; i < late.size(); i++) {
        ASSERT_EQ(late[i].left, eager[i].left) << i;
        ASSERT_EQ(late[i].right, eager[i].right) << i;
    }
}

// What the CPUs' accesses saw in one scripted stretch of play, and what came out.
struct play_record {
    std::vector<uint32_t> seen;         // FM status and PCM play positions, read by read
    std::vector<stereo_frame> frames;
    uint64_t counts[4];                 // PSG and FM samples, PCM samples, CD-DA frames made
    uint32_t ring_in, ring_out;
};

// Slices of varying length as the scheduler runs them: the main CPU's accesses
// at its own times within the slice, then (at the slice's end) the sub CPU's
// and the drive's. `eager` generates the sources after every slice; otherwise
// they are generated only after every run of six slices, as the scheduler does.
// Each section of the script makes one kind of access, so that no other kind
// brings the sources up to date in its place; the last section mixes them all.
enum script_section { fm_access, pcm_positions, wave_writes, pcm_registers, cdda_frames, z80_reset, all_kinds, sections };

play_record play_script(bool eager)
{
    rig::power_on();
    start_sources();
    ym2612_write(0, 0x24); ym2612_write(1, 0xFF);   // timer A: 3 x 144 chip clocks
    ym2612_write(0, 0x26); ym2612_write(1, 0xFE);
    ym2612_write(0, 0x27); ym2612_write(1, 0x3F);   // both timers on, flags enabled and reset
    play_record rec;
    uint32_t seed = 99;
    auto rnd = [&] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    for (int slice = 1; slice <= 2000 * sections; slice++) {
        const int section = (slice - 1) / 2000;
        auto doing = [&](int kind) { return (section == kind || section == all_kinds) && rnd() % 2; };
        if (slice % 2000 == 1 && section == wave_writes) {
            // Channel 0 loops over four bytes, so that every byte written is heard at once.
            pcm_write(0x1004, 0xFF);
            pcm_write(4, 0); pcm_write(5, 0);
            pcm_write(8, 0xFF); pcm_write(8, 0xFE);
        }
        const uint64_t start = master_clock;
        const uint32_t length = 7 * (1 + rnd() % 40);
        main_cpu.cycles = int32_t(rnd() % (length / 7));   // the main CPU, mid-slice
        if (doing(fm_access)) rec.seen.push_back(fm_read(0));
        if (doing(fm_access)) fm_write(0, 0x27), fm_write(1, uint8_t(0x3F ^ (rnd() & 0x30)));
        if (doing(fm_access)) fm_write(0, 0xA0), fm_write(1, uint8_t(rnd()));
        if (doing(fm_access)) psg_write(uint8_t(rnd() & 1 ? 0x80 | (rnd() & 0x7F) : rnd() & 0x3F));
        if (doing(z80_reset) && rnd() % 8 == 0) {
            z80_set_reset(0);   // the line falls: the FM chip's registers reset
            z80_set_reset(1);
            start_fm();
        }
        main_cpu.cycles = 0;
        master_clock = start + length;
        // The sub CPU and the drive, at the slice's end.
        if (doing(pcm_positions)) rec.seen.push_back(pcm_bus_read(uint16_t(0x10 + rnd() % 2)));
        if (doing(wave_writes)) pcm_write(uint16_t(0x1000 | (rnd() % 4)), uint8_t(rnd() % 0xFF));
        if (doing(pcm_registers)) pcm_write(uint16_t(rnd() % 2 ? 0 : 3), uint8_t(rnd()));
        if (doing(cdda_frames) && rnd() % 6 == 0) {
            int16_t f[2] = {int16_t(rnd()), int16_t(rnd())};
            cdda_push(f, 1);   // fewer than are taken: the ring runs dry now and then
        }
        audio_slice_end(master_clock);
        if (eager || slice % 6 == 0) audio_generate(master_clock);
        if (slice % 600 == 0) {
            audio_mix();
            std::vector<stereo_frame> got = drain_main();
            rec.frames.insert(rec.frames.end(), got.begin(), got.end());
        }
    }
    audio_generate(master_clock);
    audio_mix();
    std::vector<stereo_frame> got = drain_main();
    rec.frames.insert(rec.frames.end(), got.begin(), got.end());
    rec.counts[0] = mixer.psg_next;
    rec.counts[1] = mixer.fm_next;
    rec.counts[2] = mixer.pcm_count;
    rec.counts[3] = mixer.cdda_count;
    rec.ring_in = cdc.cdda_in;
    rec.ring_out = cdc.cdda_out;
    return rec;
}

// Generating the sources at the end of a run instead of after every slice
// must not change anything a CPU can see, nor a sample of the output.
TEST_F(mixer_fixture, generating_at_the_end_of_a_run_shows_every_access_the_same_state)
{
    play_record eager = play_script(true);
    play_record late = play_script(false);
    ASSERT_GT(eager.seen.size(), 2000u);
    ASSERT_EQ(late.seen.size(), eager.seen.size());
    size_t changed = 0;
    for (size_t i = 0; i < eager.seen.size(); i++) {
        ASSERT_EQ(late.seen[i], eager.seen[i]) << "read " << i;
        if (i > 0 && eager.seen[i] != eager.seen[i - 1]) changed++;
    }
    EXPECT_GT(changed, eager.seen.size() / 4) << "the reads follow the generated state";
    EXPECT_GT(eager.ring_out, 100u) << "CD-DA frames were taken from the ring";
    EXPECT_EQ(late.ring_in, eager.ring_in);
    EXPECT_EQ(late.ring_out, eager.ring_out);
    for (int k = 0; k < 4; k++) EXPECT_EQ(late.counts[k], eager.counts[k]) << k;
    ASSERT_GT(eager.frames.size(), 1000u);
    ASSERT_EQ(late.frames.size(), eager.frames.size());
    for (size_t i = 0; i < late.frames.size(); i++) {
        ASSERT_EQ(late.frames[i].left, eager.frames[i].left) << i;
        ASSERT_EQ(late.frames[i].right, eager.frames[i].right) << i;
    }
}

TEST_F(mixer_fixture, one_second_generates_each_source_at_its_rate)
{
    audio_catch_up(MASTER_CLOCK_HZ);
    EXPECT_EQ(mixer.fm.write_count, 53267u);
    EXPECT_EQ(mixer.psg.write_count, 223721u);
    EXPECT_EQ(mixer.pcm.write_count, 32552u);
    EXPECT_EQ(mixer.cdda.write_count, 44100u);
    EXPECT_EQ(mixer.audio_time, MASTER_CLOCK_HZ);
    // 48,000 frames less the look-ahead of the slowest source (PCM: 32 samples).
    EXPECT_NEAR(double(mixer.main_ring.write), 48000.0 - 32 / 0.67817, 2.0);
    EXPECT_EQ(mixer.main_ring.write - mixer.main_ring.read, 16384u);
}

TEST_F(mixer_fixture, catch_up_to_a_time_not_later_does_nothing)
{
    audio_catch_up(50000);
    uint64_t fm = mixer.fm.write_count, psg = mixer.psg.write_count;
    audio_catch_up(50000);
    audio_catch_up(40000);
    EXPECT_EQ(mixer.audio_time, 50000u);
    EXPECT_EQ(mixer.fm.write_count, fm);
    EXPECT_EQ(mixer.psg.write_count, psg);
}

struct fader_case { const char* name; uint16_t reg; uint16_t want; };
static const fader_case fader_cases[] = {
    {"0x7FF0 caps at full volume", 0x7FF0, 1024},
    {"0x4000 is exactly full volume", 0x4000, 1024},
    {"0x4010 is one above full and caps", 0x4010, 1024},
    {"0x2000 is half", 0x2000, 512},
    {"the low four bits are ignored", 0x200F, 512},
    {"bit 15 is ignored", 0x8010, 1},
    {"0 is silence", 0x0000, 0},
};

TEST_F(mixer_fixture, fader_register_sets_the_cdda_volume)
{
    EXPECT_EQ(mixer.cdda_volume, 1024);
    for (const fader_case& c : fader_cases) {
        SCOPED_TRACE(c.name);
        cdda_fader_write(c.reg);
        EXPECT_EQ(mixer.cdda_volume, c.want);
    }
}

TEST_F(mixer_fixture, cdda_frames_enter_scaled_by_the_fader_and_silence_when_the_ring_is_empty)
{
    const int16_t frames[] = {1000, -2000};
    cdda_push(frames, 1);
    master_clock = 0;
    cdda_fader_write(0x2000);
    audio_catch_up(1218 * 2);              // two CD-DA frames due: one from the ring, one of silence
    ASSERT_EQ(mixer.cdda.write_count, 2u);
    EXPECT_EQ(mixer.cdda.history_left[0], 1000.0f / 32768.0f * 0.5f);
    EXPECT_EQ(mixer.cdda.history_right[0], -2000.0f / 32768.0f * 0.5f);
    EXPECT_EQ(mixer.cdda.history_left[1], 0.0f);
}

TEST_F(mixer_fixture, register_writes_catch_up_to_the_writing_cpus_time)
{
    master_clock = 10000;
    main_cpu.cycles = 10;                  // 70 master clocks into the running slice
    psg_write(0x9F);
    EXPECT_EQ(mixer.audio_time, 10070u);
    main_cpu.cycles = 0;

    master_clock = 20000;
    pcm_write(0x1000, 0x55);               // wave RAM: heard only when played, no catch-up
    EXPECT_EQ(mixer.audio_time, 10070u);
    pcm_write(0x0000, 0x55);
    EXPECT_EQ(mixer.audio_time, 20000u);
    master_clock = 30000;
    cdda_fader_write(0x4000);
    EXPECT_EQ(mixer.audio_time, 30000u);
}

} // namespace
