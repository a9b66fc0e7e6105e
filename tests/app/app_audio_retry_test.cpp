// The sound device as the main loop sees it come and go: tried again every
// 5 s while it is missing, the player told once that it is missing and once
// that it is back, the test modes kept quiet, a found device's queue filled,
// and an unplugged device closed so that the search starts again. SDL's silent
// driver stands for a device; a driver name SDL does not know stands for none.
#include "app/app_run.h"
#include "host/audio_out.h"
#include "app/test_modes.h"
#include "console/mixer.h"
#include "platform/platform.h"
#include "screens/overlays.h"
#include <SDL.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

double clock_now = 0;
double fake_clock() { return clock_now; }

// The next open finds a device (SDL's silent one) or none.
void devices_present(bool present)
{
    audio_device_close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", present ? "dummy" : "no_such_driver", 1);
}

// Sound the game made while nothing played it.
void pile_up_sound() { mixer.main_ring.write = mixer.main_ring.read + 2000; }
bool sound_waits() { return mixer.main_ring.write != mixer.main_ring.read; }

// What the sound output hands the open device, kept by a stand-in that plays
// nothing, so the queue a found device starts with can be counted exactly.
int handed_frames = 0;
const audio_device_calls counted_device = {
    audio_device_is_open,
    [](const int16_t*, int count) {
        handed_frames += count;
        return true;
    },
    [] { return handed_frames; },
};

class audio_retry : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.now = overlays.now = fake_clock;
        app.sound_missing_shown = false;
        test_modes.uitest_prefix = test_modes.apptest_prefix = nullptr;
        audio_out_reset();
        audio_out.device = counted_device;
        handed_frames = 0;
        devices_present(false);
        ASSERT_FALSE(audio_device_open()) << "no device at start-up";
        clock_now = 100;
        app.last_audio_retry = clock_now;
    }
    void TearDown() override
    {
        app.now = overlays.now = win_time_seconds;
        test_modes.uitest_prefix = test_modes.apptest_prefix = nullptr;
        audio_out.device = {audio_device_is_open, audio_device_write, audio_device_queued};
        audio_out_reset();
        audio_device_close();
        SDL_Quit();
    }
};

}  // namespace

TEST_F(audio_retry, every_five_seconds_until_a_device_is_found)
{
    struct row {
        const char* name;
        double t;
        bool plug_in;        // a device is there from this row on
        bool open;
        const char* toast;
        int primed;          // frames of silence the device got
    };
    const row rows[] = {
        {"4 s after start-up: not yet", 104.0, false, false, "", 0},
        {"exactly 5 s: not yet", 105.0, false, false, "", 0},
        {"over 5 s: tried, missing, the player is told", 105.5, false, false, "No sound device", 0},
        {"5 s later: tried again, told only once", 110.6, false, false, "", 0},
        {"a device appears, but the 5 s are not over", 115.0, true, false, "", 0},
        {"found at the next try: its queue starts full", 115.7, false, true, "Sound found", AUDIO_QUEUE_TARGET},
        {"open: nothing to do", 200.0, false, true, "", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.plug_in) devices_present(true);
        overlays.toast[0] = 0;
        pile_up_sound();
        bool was_open = audio_device_is_open();
        int handed = handed_frames;
        clock_now = r.t;
        app_audio_retry();
        EXPECT_EQ(audio_device_is_open(), r.open);
        EXPECT_STREQ(overlays.toast, r.toast);
        // The sound that piled up meanwhile is dropped when the device comes,
        // so playback starts with the present.
        EXPECT_EQ(sound_waits(), was_open || !r.open);
        EXPECT_EQ(handed_frames - handed, r.primed);
    }
}

TEST_F(audio_retry, the_test_modes_are_not_told)
{
    for (int mode = 0; mode < 2; mode++) {
        SCOPED_TRACE(mode ? "app test" : "UI test");
        test_modes.uitest_prefix = mode ? nullptr : "ui";
        test_modes.apptest_prefix = mode ? "at" : nullptr;
        overlays.toast[0] = 0;
        clock_now += 6;
        app_audio_retry();
        EXPECT_EQ(app.last_audio_retry, clock_now) << "tried all the same";
        EXPECT_STREQ(overlays.toast, "");
        EXPECT_FALSE(app.sound_missing_shown);
    }
}

TEST_F(audio_retry, an_unplugged_device_is_looked_for_again)
{
    devices_present(true);
    ASSERT_TRUE(audio_device_open());
    SDL_AudioDeviceID id = 0;
    for (SDL_AudioDeviceID k = 1; k < 64 && !id; k++)
        if (SDL_GetAudioDeviceStatus(k) == SDL_AUDIO_PLAYING) id = k;
    ASSERT_NE(id, 0u);

    struct row { const char* name; SDL_AudioDeviceID which; Uint8 capture; bool open_after; };
    const row rows[] = {
        {"another device unplugged", id + 1, 0, true},
        {"a microphone with the same number", id, 1, true},
        {"the device the sound goes to", id, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        SDL_Event e = {};
        e.type = SDL_AUDIODEVICEREMOVED;
        e.adevice.which = r.which;
        e.adevice.iscapture = r.capture;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        win_pump_messages();
        EXPECT_EQ(audio_device_is_open(), r.open_after);
    }
    // Gone: the next try (5 s on) finds the default device again.
    devices_present(false);
    clock_now += 6;
    app_audio_retry();
    EXPECT_FALSE(audio_device_is_open());
    EXPECT_STREQ(overlays.toast, "No sound device");
    devices_present(true);
    clock_now += 6;
    app_audio_retry();
    EXPECT_TRUE(audio_device_is_open());
    EXPECT_STREQ(overlays.toast, "Sound found");
}
