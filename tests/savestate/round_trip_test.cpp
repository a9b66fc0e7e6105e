// A state saved mid-game and loaded into another machine plays on exactly as
// the game did without the save: hash logs, pictures, every sound source's
// samples, and the mixed output of any two loads of it.
#include "state_rig.h"
#include "console/machine.h"
#include "console/save_state.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

struct scene_case {
    const char* name;
    int scene;
    int save_frame;
};

// Scenes of the test disc: the sound chips, a CD read into both memories, the
// graphics ASIC with its DMA out of word RAM.
const scene_case scene_cases[] = {
    {"plain screen", 0, 40},
    {"PSG, PCM and FM tones together", 4, 45},
    {"CD read", 5, 25},
    {"graphics ASIC", 6, 50},
};

constexpr int run_on = 30;

TEST(state_round_trip, mid_game_on_the_test_disc)
{
    for (const scene_case& c : scene_cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rig_boot(c.scene));
        rig_run(c.save_frame, nullptr);
        std::vector<uint8_t> saved = rig_save();
        rig_drain_audio();
        rig_mark_sources();
        run_record straight;
        rig_run(run_on, &straight);

        // Another machine, busy with something else, takes the state. The
        // output filters are no part of a state and carry their history over
        // a load; at rest, as at power-on, they leave two loads comparable.
        ASSERT_TRUE(rig_boot((c.scene + 1) % 7));
        rig_run(9, nullptr);
        memset(mixer.lowpass_state, 0, sizeof mixer.lowpass_state);
        memset(mixer.dc_main, 0, sizeof mixer.dc_main);
        std::vector<uint8_t> copy = saved;
        ASSERT_TRUE(state_load_bytes(copy));
        rig_mark_sources();
        run_record resumed;
        rig_run(run_on, &resumed);

        EXPECT_EQ(resumed.hash_log, straight.hash_log);
        ASSERT_EQ(resumed.pictures.size(), straight.pictures.size());
        for (size_t f = 0; f < straight.pictures.size(); f++)
            EXPECT_TRUE(resumed.pictures[f] == straight.pictures[f]) << "picture of frame " << f;
        EXPECT_TRUE(resumed.sources == straight.sources) << "samples the sound sources gave";
        EXPECT_GT(resumed.audio.size(), size_t(run_on) * 790);
        if (c.scene == 4) {
            bool sounding = false;
            for (float v : straight.sources) sounding |= v != 0.0f;
            EXPECT_TRUE(sounding) << "the tones play across the save";
        }

        // The mixed output restarts its resamplers at a load: two loads of one
        // state, into a fresh machine and a played one, sound the same.
        sys_power_on();
        copy = saved;
        ASSERT_TRUE(state_load_bytes(copy));
        run_record fresh;
        rig_run(run_on, &fresh);
        EXPECT_TRUE(fresh.audio == resumed.audio) << "mixed output of two loads";
        EXPECT_EQ(fresh.hash_log, straight.hash_log);
    }
}

// The range checks refuse only what the machine cannot hold: every state the
// test disc's scenes pass through loads back.
TEST(state_round_trip, every_state_of_every_scene_loads_back)
{
    for (int scene = 0; scene <= 7; scene++) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(rig_boot(scene));
        for (int f = 0; f < 81; f += 3) {
            rig_run(3, nullptr);
            std::vector<uint8_t> saved = rig_save();
            std::vector<uint8_t> copy = saved;
            ASSERT_TRUE(state_load_bytes(copy)) << "frame " << f;
        }
    }
}

TEST(state_round_trip, through_a_file_that_replaces_the_previous_one)
{
    ASSERT_TRUE(rig_boot(4));
    rig_run(20, nullptr);
    std::string path = testing::TempDir() + "ck_round_trip.state";
    ASSERT_TRUE(state_save_file(path.c_str()));
    rig_run(20, nullptr);
    std::vector<uint8_t> later = rig_save();
    ASSERT_TRUE(state_save_file(path.c_str())) << "an existing slot is replaced";
    FILE* tmp = fopen((path + ".tmp").c_str(), "rb");
    EXPECT_EQ(tmp, nullptr) << "nothing is left beside the slot";
    if (tmp) fclose(tmp);
    rig_run(5, nullptr);
    ASSERT_TRUE(state_load_file(path.c_str()));
    EXPECT_EQ(rig_save(), later);
    remove(path.c_str());
}

TEST(state_round_trip, a_save_that_cannot_be_written_keeps_the_previous_file)
{
    ASSERT_TRUE(rig_boot(0));
    rig_run(5, nullptr);
    std::string path = testing::TempDir() + "ck_keep.state";
    ASSERT_TRUE(state_save_file(path.c_str()));
    std::vector<uint8_t> before;
    {
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_TRUE(f);
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) before.insert(before.end(), buf, buf + n);
        fclose(f);
    }
    // A file-size limit below a state's size makes the new state's write fail
    // part way (for root as well, which permissions would not stop).
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 65536;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    rig_run(5, nullptr);
    char err[4400] = "";
    EXPECT_FALSE(state_save_file(path.c_str(), err, sizeof err));
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_NE(strstr(err, "File too large"), nullptr) << err;
    rig_run(3, nullptr);
    ASSERT_TRUE(state_load_file(path.c_str())) << "the previous state is whole";
    EXPECT_EQ(rig_save(), before);
    remove(path.c_str());
}

}  // namespace
