// The homebrew test disc booted and run: both CPUs, the gate array, the VDP
// and the pad working together.
#include "console/hle_bios.h"
#include "console/io_pads.h"
#include "console/machine.h"
#include "console/scheduler.h"
#include "console/vdp.h"
#include "disc/disc.h"
#include <gtest/gtest.h>

// Boots the test disc named by CK_TEST_DISC and runs whole frames, then judges the result from
// outside: variables the disc's program keeps in work RAM, the contents of VRAM, and the captured
// picture. Each test starts with boot_test_disc, which opens the disc, powers on and boots in that
// order, then runs enough frames for the program to finish clearing VRAM. work_word takes full
// 68000 addresses and keeps the low 16 bits, so 0xFFF00A reads offset 0xF00A; vram_word takes
// plain offsets.
static uint16_t work_word(uint32_t a) { return uint16_t(machine.work_ram[a & 0xFFFF] << 8 | machine.work_ram[(a + 1) & 0xFFFF]); }
static uint16_t vram_word(uint32_t a) { return uint16_t(vdp.vram[a] << 8 | vdp.vram[a + 1]); }

static void boot_test_disc()
{
    char err[512];
    ASSERT_TRUE(disc_open(CK_TEST_DISC, err, sizeof err)) << err;
    sys_power_on();
    ASSERT_TRUE(boot_disc(err, sizeof err)) << err;
}

TEST(test_disc, both_cpus_answer_each_other_every_frame)
{
    boot_test_disc();
    for (int f = 0; f < 30; f++) {
        io_set_pad(0, 0);
        sys_run_frame();
    }
    EXPECT_LE(work_word(0xFFF00A), 2) << "wrong answers from the sub CPU";
    EXPECT_GE(work_word(0xFFF00C), 20) << "right answers from the sub CPU (the first frames clear VRAM)";
    // The sub CPU answers a command n with 2n + 1; the cast wraps the sum to 16 bits as the
    // register does.
    EXPECT_EQ(machine.comm_status[0], uint16_t(2 * machine.comm_cmd[0] + 1));
    EXPECT_EQ(vram_word(0xC104), 0x8003) << "the status tile shows white";
}

TEST(test_disc, draws_its_scene)
{
    boot_test_disc();
    for (int f = 0; f < 10; f++) sys_run_frame();  // clearing VRAM takes a few frames
    EXPECT_EQ(vram_word(0x0020), 0x1111) << "tile 1 is red";
    EXPECT_EQ(vram_word(0xE000), 0x0002) << "plane B holds the checker";
    EXPECT_EQ(vram_word(0xC000 + 10 * 128), 0x8001) << "plane A's band";
    EXPECT_EQ(vdp.cram[5], 0x00EE);
    EXPECT_EQ(vdp.regs[1] & 0x40, 0x40) << "display on";

    static uint32_t pixels[448 * 240];
    int32_t width = 0, height = 0;
    vdp_capture_argb(pixels, width, height);
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 224);
    // Rows are packed at the captured width, not at the buffer's 448, so width has to be known
    // before a pixel is read.
    auto at = [&](int x, int y) { return pixels[y * width + x]; };
    uint32_t band = at(5, 84), green = at(0, 0), blue = at(4, 0), sprite = at(160, 50);
    EXPECT_EQ(band, at(300, 90));
    EXPECT_NE(green, blue) << "the checker alternates every 4 pixels";
    EXPECT_EQ(green, at(8, 0));
    EXPECT_EQ(blue, at(0, 4)) << "and every 4 lines";
    EXPECT_EQ(green, at(4, 4));
    // Channels are held to wide limits, not exact shades, so the colour conversion may change its
    // scale without failing here.
    EXPECT_GT((green >> 8) & 0xFF, 0xC0u) << "green is green";
    EXPECT_GT(blue & 0xFF, 0xC0u) << "blue is blue";
    EXPECT_GT((band >> 16) & 0xFF, 0xC0u) << "band is red";
    EXPECT_LT((band >> 8) & 0xFF, 0x40u);
    EXPECT_GT((sprite >> 16) & 0xFF, 0xC0u) << "sprite is yellow";
    EXPECT_GT((sprite >> 8) & 0xFF, 0xC0u);
    EXPECT_LT(sprite & 0xFF, 0x40u);
}

TEST(test_disc, the_pad_moves_the_sprite)
{
    boot_test_disc();
    for (int f = 0; f < 10; f++) sys_run_frame();
    uint16_t x0 = work_word(0xFFF004), y0 = work_word(0xFFF006);
    for (int f = 0; f < 10; f++) {
        io_set_pad(0, 8 | 2);  // right and down
        sys_run_frame();
    }
    // One more frame with the pad released: the position must stay at ten steps, one for each
    // frame held, and not drift on.
    io_set_pad(0, 0);
    sys_run_frame();
    EXPECT_EQ(work_word(0xFFF004), x0 + 10);
    EXPECT_EQ(work_word(0xFFF006), y0 + 10);
    // X is the fourth word of a sprite entry, and the hardware counts it from 128 pixels left of
    // the screen.
    EXPECT_EQ(vram_word(0xD800 + 6), 128 + x0 + 10) << "the sprite table follows";
}
