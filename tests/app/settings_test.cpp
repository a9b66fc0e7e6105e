// The settings file and the bindings.
#include "host/input.h"
#include "app/app_run.h"
#include "host/settings.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/test_time.h"

namespace {

// Per process: ctest runs the cases of this program side by side.
std::string temp_path(const char* name)
{
    return testing::TempDir() + "ck_settings_" + std::to_string(getpid()) + "_" + name;
}

void write_file(const std::string& path, const std::string& text)
{
    // Truncating matters because many cases write the same name: a shorter text must not keep the
    // tail of a longer one. Binary mode passes CR, LF and NUL bytes through as given.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

// A file that can't be opened reads as an empty string, so callers can't tell it from an empty
// file.
std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

settings_block defaults()
{
    settings_block d;
    settings_defaults(d);
    return d;
}

// Compares raw bytes, so a field added to the block is covered without a change here, and any
// padding would be compared too.
bool same_block(const settings_block& a, const settings_block& b) { return memcmp(&a, &b, sizeof a) == 0; }

// Goes through the global settings block, as settings_load has no other target, and returns a
// copy, so a later load does not change an earlier result.
settings_block load_text(const std::string& text)
{
    std::string path = temp_path("load.ini");
    write_file(path, text);
    memset(&settings, 0x55, sizeof settings);   // nothing may survive from before the load
    settings_load(path.c_str());
    return settings;
}

// Comparing with defaults() alone would pass whatever the defaults were, so the values are also
// spelled out below.
TEST(settings_file, a_missing_file_gives_exactly_the_defaults)
{
    memset(&settings, 0x55, sizeof settings);
    settings_load(temp_path("never_written.ini").c_str());
    settings_block d = defaults();
    EXPECT_TRUE(same_block(settings, d));
    EXPECT_EQ(d.filter, 1);
    EXPECT_EQ(d.crt_scanlines, 70);
    EXPECT_EQ(d.crt_glow, 40);
    EXPECT_EQ(d.screen, 2);
    EXPECT_EQ(d.volume, 100);
    EXPECT_EQ(d.ff_speed, 4);
    // The index is the binding slot: 38 at 0 is Up, 27 at 15 is Menu. Pad values are the button
    // number plus one, so the two zeros at slots 13 and 14 mean that Save state and Load state
    // have no pad button.
    const int32_t keys[16] = {38, 40, 37, 39, 90, 88, 67, 13, 65, 83, 68, 161, 9, 113, 115, 27};
    const int32_t pads[16] = {14, 15, 16, 17, 3, 1, 2, 10, 5, 4, 6, 9, 8, 0, 0, 13};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(d.bindings.key[i], keys[i]) << i;
        EXPECT_EQ(d.bindings.pad[i], pads[i]) << i;
    }
}

TEST(settings_file, a_fifo_or_folder_in_its_place_gives_the_defaults_at_once)
{
    std::string path = temp_path("odd.ini");
    // The default action of SIGALRM ends the process, which turns a hang into a failed run.
    alarm(unsigned(test_seconds(60)));   // an open that waits for a writer would hang here
    for (int kind = 0; kind < 2; kind++) {
        SCOPED_TRACE(kind ? "a folder" : "a FIFO");
        // Both kinds use the same path in turn, so each round must remove what it made before the
        // next one can create its own.
        ASSERT_EQ(kind ? mkdir(path.c_str(), 0755) : mkfifo(path.c_str(), 0644), 0);
        memset(&settings, 0x55, sizeof settings);
        settings_load(path.c_str());
        EXPECT_TRUE(same_block(settings, defaults()));
        // This also checks that the load left the entry alone: unlink and rmdir fail if it is gone
        // or, for the folder, if something was put in it.
        ASSERT_EQ(kind ? rmdir(path.c_str()) : unlink(path.c_str()), 0);
    }
    // A pending alarm would outlive this test and end the process during a later one.
    alarm(0);
}

// Volume and the pad button of slot 13 are moved off their defaults (100 and 0), so a writer that
// printed the defaults would fail here.
TEST(settings_file, written_exactly_in_the_documented_layout)
{
    settings_defaults(settings);
    settings.volume = 30;
    settings.bindings.pad[13] = 21;
    std::string path = temp_path("layout.ini");
    char err[256] = "";
    ASSERT_TRUE(settings_save(path.c_str(), err, sizeof err)) << err;
    std::string text = read_file(path);
    std::string want =
        "; Copper Kettle settings (also editable from the in-game menu)\n"
        "filter = 1\ncrt_mask = 0\ncrt_curvature = 1\ncrt_scanlines = 70\ncrt_glow = 40\nscreen = 2\n"
        "wide_fill = 1\ninteger_scale = 0\nfullscreen = 0\nvsync = 1\nshow_fps = 0\nsound = 1\nvolume = 30\n"
        "ff_speed = 4\nsix_button = 0\nintro = 0\n"
        "key_0 = 38 ; Up (virtual key)\npad_0 = 14 ; Up (pad button + 1)\n";
    // If the file is shorter than the expected text, substr returns what there is and the
    // comparison fails with both texts shown.
    EXPECT_EQ(text.substr(0, want.size()), want);
    EXPECT_NE(text.find("key_13 = 113 ; Save state (virtual key)\npad_13 = 21 ; Save state (pad button + 1)\n"),
              std::string::npos);
    std::string tail = "key_15 = 27 ; Menu (virtual key)\npad_15 = 13 ; Menu (pad button + 1)\n";
    // Without this check the unsigned subtraction below would wrap on a short file and substr
    // would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "the file ends with the last binding";
    EXPECT_FALSE(access((path + ".tmp").c_str(), F_OK) == 0) << "no temporary file left behind";
}

TEST(settings_file, a_written_file_reads_back_as_the_same_block)
{
    settings_block s;
    // Walks the block as a plain run of int32_t. This holds only while filter is the first member
    // and every member is an int32_t; a field of another type needs a different fill.
    int32_t* fields = &s.filter;
    // Gives 0, 2, 4, 1, 3 and then repeats, so neighbouring fields differ and two swapped bindings
    // would be noticed. Options that this could put out of range are set by hand below, because
    // the load would change them.
    for (size_t i = 0; i < sizeof s / sizeof(int32_t); i++) fields[i] = int32_t(i * 7 % 5);
    // Options anywhere in their ranges, bindings any key or button.
    s.filter = 3;
    s.crt_mask = 2;
    s.crt_curvature = 0;
    s.crt_scanlines = 33;
    s.screen = 0;
    s.wide_fill = s.integer_scale = s.fullscreen = s.vsync = s.show_fps = 1;
    s.sound = 0;
    s.volume = 55;
    s.ff_speed = 7;
    s.six_button = s.intro = 1;
    s.bindings.key[4] = 255;
    s.bindings.pad[4] = 21;
    // Zero means unbound and has to come back as zero, not as the default 27.
    s.bindings.key[15] = 0;
    settings = s;
    std::string path = temp_path("round.ini");
    ASSERT_TRUE(settings_save(path.c_str()));
    // The block still holds the saved values, so it is wiped to make sure that the result comes
    // from the file.
    memset(&settings, 0, sizeof settings);
    settings_load(path.c_str());
    EXPECT_TRUE(same_block(settings, s));
}

TEST(settings_file, lines_are_read_as_documented)
{
    struct line_case {
        const char* name;
        const char* text;
        int32_t settings_block::*field;   // null: a binding (slot, key or pad)
        int slot;
        bool pad;
        int32_t want;
    };
    // A bad option is brought into range, while a bad binding is dropped and the slot keeps its
    // default: key_4 = 256 leaves 90. Pad values stop at 21 since a press is tested modulo 32,
    // where 33 would mean the same button as 1. Where a line is ignored as a whole, the expected
    // value is the default of the field, such as 40 for crt_glow.
    const line_case cases[] = {
        {"filter 7 is clamped to Smooth", "filter = 7\n", &settings_block::filter, 0, false, 1},
        {"filter -1 too (unsigned test)", "filter = -1\n", &settings_block::filter, 0, false, 1},
        {"filter 3 stays", "filter = 3\n", &settings_block::filter, 0, false, 3},
        {"screen 9 becomes True16:9", "screen = 9\n", &settings_block::screen, 0, false, 2},
        {"sound 5 becomes Clean", "sound = 5\n", &settings_block::sound, 0, false, 1},
        {"intro 2 becomes the movie", "intro = 2\n", &settings_block::intro, 0, false, 0},
        {"intro -3 too", "intro = -3\n", &settings_block::intro, 0, false, 0},
        {"volume 250 is clamped to 100", "volume = 250\n", &settings_block::volume, 0, false, 100},
        {"volume -20 is clamped to 0", "volume = -20\n", &settings_block::volume, 0, false, 0},
        {"no blanks around =", "crt_glow=15\n", &settings_block::crt_glow, 0, false, 15},
        {"leading blanks and tabs", "  \t crt_glow =\t 16\n", &settings_block::crt_glow, 0, false, 16},
        {"no = between key and value", "crt_glow 15\n", &settings_block::crt_glow, 0, false, 40},
        {"keys are case-sensitive", "CRT_GLOW = 15\n", &settings_block::crt_glow, 0, false, 40},
        {"a value without digits", "crt_glow = x\n", &settings_block::crt_glow, 0, false, 40},
        {"a sign", "crt_glow = +12\n", &settings_block::crt_glow, 0, false, 12},
        {"comment after the value", "crt_glow = 17 ; glow\n", &settings_block::crt_glow, 0, false, 17},
        {"text after the digits", "crt_glow = 18abc\n", &settings_block::crt_glow, 0, false, 18},
        {"the later of two lines", "crt_glow = 1\ncrt_glow = 2\n", &settings_block::crt_glow, 0, false, 2},
        {"a huge key is no key: Down's default", "key_1 = 99999999999999999999\n", nullptr, 1, false, 40},
        {"a huge negative pad too", "pad_1 = -99999999999\n", nullptr, 1, true, 15},
        {"key 256 is past the key codes", "key_4 = 256\n", nullptr, 4, false, 90},
        {"a negative key", "key_4 = -7\n", nullptr, 4, false, 90},
        {"key 255 is the last code", "key_4 = 255\n", nullptr, 4, false, 255},
        {"pad 22 is past the buttons", "pad_4 = 22\n", nullptr, 4, true, 3},
        {"pad 33 would wrap to South", "pad_4 = 33\n", nullptr, 4, true, 3},
        {"a negative pad", "pad_4 = -1\n", nullptr, 4, true, 3},
        {"pad 21 is Stick Right", "pad_4 = 21\n", nullptr, 4, true, 21},
        {"a key binding", "key_3 = 68\n", nullptr, 3, false, 68},
        {"pad 0 unbinds Right", "pad_3 = 0\n", nullptr, 3, true, 0},
        {"slot 15", "pad_15 = 2\n", nullptr, 15, true, 2},
        {"slot 16 is ignored", "key_16 = 5\nkey_15 = 6\n", nullptr, 15, false, 6},
        {"a slot written with a sign is no slot", "key_-1 = 5\n", nullptr, 0, false, 38},
        {"CR LF line ends", "key_2 = 70\r\n", nullptr, 2, false, 70},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        settings_block s = load_text(c.text);
        // The member pointer decides first; only when it is null do pad and slot pick one of the
        // two binding columns.
        int32_t got = c.field ? s.*c.field : c.pad ? s.bindings.pad[c.slot] : s.bindings.key[c.slot];
        EXPECT_EQ(got, c.want);
    }
}

// A hand-edited file may hold any number; every option is loaded within the
// range the menu offers, and a value in range stays as it is.
TEST(settings_file, every_option_is_loaded_within_its_menu_range)
{
    // Below and above are separate because options differ in how they treat a bad value. Volume
    // goes to the nearer end, so -1 gives 0 and 101 gives 100, whereas filter gives 1 on both
    // sides.
    struct range_case {
        const char* key;
        int32_t settings_block::*field;
        int32_t low, high;           // the range the menu offers
        int32_t below, above;        // what a value below or above it becomes
    };
    const range_case cases[] = {
        {"filter", &settings_block::filter, 0, 3, 1, 1},   // outside: the default look
        {"crt_mask", &settings_block::crt_mask, 0, 2, 0, 2},
        {"crt_curvature", &settings_block::crt_curvature, 0, 1, 0, 1},
        {"crt_scanlines", &settings_block::crt_scanlines, 0, 100, 0, 100},
        {"crt_glow", &settings_block::crt_glow, 0, 100, 0, 100},
        {"screen", &settings_block::screen, 0, 2, 2, 2},
        {"wide_fill", &settings_block::wide_fill, 0, 1, 0, 1},
        {"integer_scale", &settings_block::integer_scale, 0, 1, 0, 1},
        {"fullscreen", &settings_block::fullscreen, 0, 1, 0, 1},
        {"vsync", &settings_block::vsync, 0, 1, 0, 1},
        {"show_fps", &settings_block::show_fps, 0, 1, 0, 1},
        {"sound", &settings_block::sound, 0, 1, 1, 1},
        {"volume", &settings_block::volume, 0, 100, 0, 100},
        {"ff_speed", &settings_block::ff_speed, 2, 8, 2, 8},
        {"six_button", &settings_block::six_button, 0, 1, 0, 1},
        {"intro", &settings_block::intro, 0, 1, 0, 0},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.key);
        // Takes 64 bits so that numbers too large for the int32_t field can be written to the file
        // as well.
        auto load = [&](int64_t v) { return load_text(std::string(c.key) + " = " + std::to_string(v) + "\n").*c.field; };
        EXPECT_EQ(load(c.low), c.low);
        EXPECT_EQ(load(c.high), c.high);
        // The middle value catches a load that keeps only the ends: for ff_speed it is (2 + 8) / 2
        // = 5. For on/off options it is 0 again.
        EXPECT_EQ(load((c.low + c.high) / 2), (c.low + c.high) / 2);
        EXPECT_EQ(load(int64_t(c.low) - 1), c.below);
        EXPECT_EQ(load(-2147483648LL), c.below);
        EXPECT_EQ(load(int64_t(c.high) + 1), c.above);
        EXPECT_EQ(load(20000), c.above);
        EXPECT_EQ(load(2147483647), c.above);
        EXPECT_EQ(load(99999999999LL), c.above) << "saturated first, then brought into range";
        // Ties the table to the menu's own limits, so changing a range in one place only makes
        // this test fail.
        setting_range r = settings_range(c.field);
        EXPECT_EQ(r.min, c.low) << "the menu offers what the load keeps";
        EXPECT_EQ(r.max, c.high);
    }
}

TEST(settings_file, a_long_line_is_read_in_pieces)
{
    // 300 blanks then a setting: the first 255 bytes are one piece (only
    // blanks, skipped), the rest a second piece that sets the value.
    std::string text = std::string(300, ' ') + "crt_glow = 5\n";
    EXPECT_EQ(load_text(text).crt_glow, 5);
    // A setting whose value is cut by the piece boundary keeps the digits of the first piece.
    std::string cut = std::string(244, ' ') + "volume = 12345\n";   // 255 bytes end after "volume = 12"
    // The 244 blanks and the 11 characters of "volume = 12" fill the first piece. The second piece
    // is "345", which has no key and changes nothing.
    EXPECT_EQ(load_text(cut).volume, 12);
}

TEST(settings_file, garbage_binary_and_truncated_files_load_what_they_can)
{
    std::string binary;
    // 37 is odd, so any 256 steps in a row produce every byte value once, NUL and line feed
    // included; 4096 bytes repeat that 16 times.
    for (int i = 0; i < 4096; i++) binary.push_back(char((i * 37 + 11) & 0xFF));
    settings_block s = load_text(binary);
    // The unsigned casts turn negative values into huge ones, so one comparison checks both ends.
    EXPECT_EQ(uint32_t(s.filter) <= 3 && uint32_t(s.screen) <= 2 && uint32_t(s.sound) <= 1, true);
    EXPECT_GE(s.volume, 0);
    EXPECT_LE(s.volume, 100);

    // The NUL is appended as a char because a string literal would end at it. It stands at the
    // start of the screen line, and only the lines before and after that one are checked.
    std::string with_nul = std::string("filter = 0\n") + '\0' + "screen = 1\nsound = 0\n";
    s = load_text(with_nul);
    EXPECT_EQ(s.filter, 0);
    EXPECT_EQ(s.sound, 0) << "lines after a NUL byte are still read";

    s = load_text("filter = 2\nvolume = 4");   // cut off mid-file, no final line feed
    EXPECT_EQ(s.filter, 2);
    EXPECT_EQ(s.volume, 4);
    s = load_text("filter = 2\nvolume =");
    EXPECT_EQ(s.filter, 2);
    // A key with nothing after the equals sign counts as a value without digits, so the default
    // stays.
    EXPECT_EQ(s.volume, 100);

    s = load_text("");
    EXPECT_TRUE(same_block(s, defaults()));
}

// A settings file of gigabytes (4 GB of zeros after the settings) is read
// only as far as the bound: what lies past it is never read, however
// it is padded, so a start is not held up reading it.
TEST(settings_file, only_the_first_part_of_a_huge_file_is_read)
{
    const std::string path = temp_path("huge.ini");
    struct row { const char* name; char pad; };
    for (const row& k : {row{"zeros", '\0'}, row{"blank lines", '\n'}}) {
        SCOPED_TRACE(k.name);
        std::string head = "volume = 30\n";
        // The first line has 12 bytes and the last piece 14, so the padding brings the head to
        // exactly settings_max_bytes. The line feed that opens the last piece ends the run of
        // zeros, so that crt_glow starts a line of its own.
        head += std::string(settings_max_bytes - head.size() - 14, k.pad);
        head += "\ncrt_glow = 5\n";   // the last line within the bound
        ASSERT_EQ(head.size(), settings_max_bytes);
        // This line starts on the first byte past the bound. Its value 0 is valid and differs from
        // the default 1, so reading it would show.
        write_file(path, head + "filter = 0\n");
        {
            std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
            // Writing one byte at the far end leaves a hole that reads as zeros, so the test need
            // not write 4 GB. The cast comes before the shift because 4 << 30 does not fit an int.
            f.seekp((std::streamoff(4) << 30) - 1);
            f.put('\n');
        }
        ASSERT_EQ(truncate(path.c_str(), off_t(4) << 30), 0);
        memset(&settings, 0x55, sizeof settings);
        settings_load(path.c_str());
        EXPECT_EQ(settings.volume, 30);
        EXPECT_EQ(settings.crt_glow, 5);
        EXPECT_EQ(settings.filter, defaults().filter) << "a line past the bound is not read";
        unlink(path.c_str());
    }
}

TEST(settings_file, a_failed_save_keeps_the_old_file)
{
    std::string dir = temp_path("ro_dir");
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/copperkettle.ini";
    settings_defaults(settings);
    settings.volume = 10;
    ASSERT_TRUE(settings_save(path.c_str()));
    std::string before = read_file(path);

    // The target cannot be replaced: a folder with something in it.
    std::string blocked = dir + "/blocked.ini";
    mkdir(blocked.c_str(), 0755);
    write_file(blocked + "/keep", "x");
    // The message contains the whole path, so this buffer is far larger than those of the other
    // tests.
    char err[4600] = "";
    EXPECT_FALSE(settings_save(blocked.c_str(), err, sizeof err));
    EXPECT_NE(std::string(err).find("settings not saved: can't write " + blocked + ": Is a directory"), std::string::npos) << err;
    EXPECT_EQ(read_file(blocked + "/keep"), "x");

    // Its folder is gone: nothing is written, the error says why.
    EXPECT_FALSE(settings_save((dir + "/none/copperkettle.ini").c_str(), err, sizeof err));
    EXPECT_NE(std::string(err).find("No such file or directory"), std::string::npos) << err;
    // Neither failed save touched the good file next to them, which still has volume 10.
    EXPECT_EQ(read_file(path), before);

    // A link planted at the old temporary name is not written through.
    std::string victim = dir + "/victim";
    write_file(victim, "victim");
    // The save has to succeed with the link in place, and the text behind the link has to stay as
    // it was. A save that opened this name for writing would follow the link and overwrite the
    // victim.
    ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
    settings.volume = 90;
    EXPECT_TRUE(settings_save(path.c_str()));
    EXPECT_EQ(read_file(victim), "victim");
    settings_load(path.c_str());
    EXPECT_EQ(settings.volume, 90);
    // rmdir removes only empty folders, so the contents go first and the outer folder last.
    unlink((path + ".tmp").c_str());
    unlink(victim.c_str());
    unlink(path.c_str());
    unlink((blocked + "/keep").c_str());
    rmdir(blocked.c_str());
    rmdir(dir.c_str());
}

// ---- Bindings ----------------------------------------------------------------

class bindings : public testing::Test {
protected:
    void SetUp() override
    {
        // Held keys and settings are globals shared by the tests of a process, so both start
        // afresh here.
        input_reset();
        settings_defaults(settings);
    }
    // No key-up is ever sent, so keys pressed one after another stay held together until
    // input_reset.
    void press_key(int vk)
    {
        key_window_message(WIN_KEY_DOWN, vk, false);
        input_poll();
    }
    // The pads' state as the last poll left it.
    void set_pad_word(uint32_t word) { input.polled_word = word; }
};

TEST_F(bindings, opposite_directions_cancel_whichever_device_gives_them)
{
    struct dir_case {
        const char* name;
        int key;
        uint32_t pad;
        uint16_t want;
    };
    // Opposite directions give neither, while directions at right angles are both kept. The
    // default pad bindings 14 to 17 are the d-pad only, so the stick cases also show that the
    // stick steers without being bound to a slot.
    const dir_case cases[] = {
        {"keyboard Left alone", 37, 0, CONSOLE_LEFT},
        {"keyboard Left with stick Right", 37, 1u << PAD_STICK_RIGHT, 0},
        {"keyboard Up with stick Down", 38, 1u << PAD_STICK_DOWN, 0},
        {"stick Up with stick Left", 0, (1u << PAD_STICK_UP) | (1u << PAD_STICK_LEFT), CONSOLE_UP | CONSOLE_LEFT},
        {"d-pad Left with keyboard Right", 39, 1u << PAD_DPAD_LEFT, 0},
        {"d-pad Down with keyboard Left", 37, 1u << PAD_DPAD_DOWN, CONSOLE_DOWN | CONSOLE_LEFT},
    };
    for (const dir_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the key that the previous row left held.
        input_reset();
        if (c.key) press_key(c.key);
        // Comes after press_key, because the poll in there sets the pad word anew.
        set_pad_word(c.pad);
        EXPECT_EQ(bindings_pad_bits(), c.want);
    }
}

TEST_F(bindings, the_three_button_pad_masks_x_y_z_and_mode)
{
    for (int vk : {65, 83, 68, 161, 90, 88, 67, 13}) press_key(vk);   // X Y Z Mode A B C Start
    // The mask is applied when the bits are asked for: the same held keys give both results, with
    // no new press or poll between them.
    settings.six_button = 0;
    EXPECT_EQ(bindings_pad_bits(), CONSOLE_A | CONSOLE_B | CONSOLE_C | CONSOLE_START);
    settings.six_button = 1;
    EXPECT_EQ(bindings_pad_bits(),
              CONSOLE_A | CONSOLE_B | CONSOLE_C | CONSOLE_START | CONSOLE_X | CONSOLE_Y | CONSOLE_Z | CONSOLE_MODE);
}

TEST_F(bindings, pad_values_test_their_bit_modulo_32)
{
    // Fast forward is on Tab by default; clearing the key leaves the pad as the only way to press
    // this slot.
    settings.bindings.key[SLOT_FAST_FORWARD] = 0;
    struct pad_case {
        const char* name;
        int32_t value;
        uint32_t pad;
        bool want;
    };
    // The bit tested is (value - 1) modulo 32: 33 gives 0, 21 gives 20 and 32 gives 31. Zero and
    // negative values are ruled out before that, hence the rows where all bits are set and the
    // answer is still false.
    const pad_case cases[] = {
        {"33 tests bit 0", 33, 1u << 0, true},
        {"33 not bit 1", 33, 1u << 1, false},
        {"1 tests bit 0", 1, 1u << 0, true},
        {"0 is unbound", 0, 0xFFFFFFFFu, false},
        {"negative is unbound", -1, 0xFFFFFFFFu, false},
        {"21 tests stick right", 21, 1u << PAD_STICK_RIGHT, true},
        {"32 tests bit 31", 32, 0x80000000u, true},
    };
    for (const pad_case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.bindings.pad[SLOT_FAST_FORWARD] = c.value;
        set_pad_word(c.pad);
        EXPECT_EQ(binding_pressed(SLOT_FAST_FORWARD), c.want);
    }
    // Slots run from 0 to 15; a number on either side reports not pressed.
    EXPECT_FALSE(binding_pressed(-1));
    EXPECT_FALSE(binding_pressed(16));
}

TEST_F(bindings, default_bindings_reach_the_console_word)
{
    set_pad_word((1u << PAD_WEST) | (1u << PAD_START) | (1u << PAD_DPAD_UP));
    EXPECT_EQ(bindings_pad_bits(), CONSOLE_A | CONSOLE_START | CONSOLE_UP);
    set_pad_word(1u << PAD_L1);   // X, masked on the three-button pad
    EXPECT_EQ(bindings_pad_bits(), 0);
    // The word has no Home bit. The pair counts as Home, which is value 13, the default of the
    // Menu slot.
    set_pad_word((1u << PAD_BACK) | (1u << PAD_START));   // Home, from Back and Start
    EXPECT_TRUE(binding_pressed(SLOT_MENU));
    settings.bindings.pad[SLOT_RIGHT] = 0;
    set_pad_word(1u << PAD_DPAD_RIGHT);
    EXPECT_EQ(bindings_pad_bits(), 0) << "an unbound pad button does nothing";
}

// Binding a key or button one action holds to another moves it: one input
// never does two things.
TEST_F(bindings, a_key_or_button_bound_again_moves)
{
    struct move_case {
        const char* name;
        bool pad;
        int slot;
        int32_t value;
        int loser;        // the slot that held the value, -1 none
    };
    const move_case cases[] = {
        {"J on A, then on B: A loses it", false, SLOT_B, 74, SLOT_A},
        {"P on Save state: no action held it", false, SLOT_SAVE_STATE, 80, -1},
        {"Enter on A: Start loses it", false, SLOT_A, 13, SLOT_START},
        {"South on C: B loses it", true, SLOT_C, PAD_SOUTH + 1, SLOT_B},
        {"Home on Load state: Menu loses it", true, SLOT_LOAD_STATE, PAD_HOME + 1, SLOT_MENU},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.name);
        settings_block s;
        settings_defaults(s);
        // No default holds 74, so the first row has to put it on A beforehand. The copy is taken
        // after this, so it includes that change.
        if (c.value == 74) s.bindings.key[SLOT_A] = 74;
        settings_block before = s;
        if (c.pad) bindings_set_pad(s, c.slot, c.value);
        else bindings_set_key(s, c.slot, c.value);
        const int32_t* got = c.pad ? s.bindings.pad : s.bindings.key;
        const int32_t* had = c.pad ? before.bindings.pad : before.bindings.key;
        for (int i = 0; i < BINDING_SLOTS; i++) {
            SCOPED_TRACE(binding_slot_names[i]);
            // Three outcomes: the target has the new value, the loser has 0 and all others keep
            // theirs. For Enter on A, slot A becomes 13, Start becomes 0 and the other 14 stay.
            int32_t want = i == c.slot ? c.value : i == c.loser ? 0 : had[i];
            EXPECT_EQ(got[i], want);
        }
        EXPECT_EQ(memcmp(c.pad ? s.bindings.key : s.bindings.pad, c.pad ? before.bindings.key : before.bindings.pad,
                         sizeof s.bindings.key), 0) << "the other column is untouched";
    }
    // Clearing a slot takes nothing from the others (many slots hold "none").
    settings_block s;
    settings_defaults(s);
    s.bindings.pad[SLOT_LOAD_STATE] = 0;
    // Zero must be left out of the search for a previous holder, since it is a state many slots
    // share and not a button.
    bindings_set_pad(s, SLOT_UP, 0);
    EXPECT_EQ(s.bindings.pad[SLOT_UP], 0);
    EXPECT_EQ(s.bindings.pad[SLOT_DOWN], 15);
}

// Save state on P saves and nothing else: the loop's fixed pause key (and F3,
// F11, F12) gives way to a key the player bound to an action.
TEST_F(bindings, fixed_hotkeys_give_way_to_a_bound_key)
{
    // Both keys stay held through the whole test, so the changed answer for P can come only from
    // the new binding.
    press_key(VK_P);
    press_key(VK_F12);
    EXPECT_TRUE(app_hotkey_down(VK_P)) << "P pauses by default";
    EXPECT_TRUE(app_hotkey_down(VK_F12));
    // This replaces the default F2 (113) of Save state, so F2 belongs to no slot afterwards.
    bindings_set_key(settings, SLOT_SAVE_STATE, VK_P);
    EXPECT_EQ(binding_slot_of_key(VK_P), SLOT_SAVE_STATE);
    EXPECT_TRUE(binding_pressed(SLOT_SAVE_STATE));
    EXPECT_FALSE(app_hotkey_down(VK_P)) << "a bound P no longer pauses";
    EXPECT_TRUE(app_hotkey_down(VK_F12)) << "the others keep their keys";
    EXPECT_EQ(binding_slot_of_key(113), -1) << "F2 moved away";
    EXPECT_EQ(binding_slot_of_key(0), -1) << "an unbound slot holds no key";
}

TEST_F(bindings, reset_defaults_touches_only_the_bindings)
{
    settings_block s;
    // With everything zeroed, 27 and 13 can only come from the reset; volume is set to 7, unlike
    // its default of 100, to show whether the reset reaches it.
    memset(&s, 0, sizeof s);
    s.volume = 7;
    bindings_reset_defaults(s);
    EXPECT_EQ(s.volume, 7);
    EXPECT_EQ(s.bindings.key[SLOT_MENU], 27);
    EXPECT_EQ(s.bindings.pad[SLOT_MENU], 13);
}

TEST(binding_names, slots_and_pad_buttons)
{
    EXPECT_STREQ(binding_slot_names[0], "Up");
    EXPECT_STREQ(binding_slot_names[12], "Fast forward");
    EXPECT_STREQ(binding_slot_names[15], "Menu");
    struct name_case {
        int value;
        const char* want;
    };
    // Names wrap like the button test does: 33 is bit 0 again and reads as South. 22 and 32 fall
    // on bits without a named button and give a dash, as do zero and negative values.
    const name_case cases[] = {{0, "-"}, {-3, "-"}, {1, "South (A/Cross)"}, {13, "Home/Guide"}, {21, "Stick Right"},
                               {22, "-"}, {32, "-"}, {33, "South (A/Cross)"}};
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_STREQ(pad_button_name(c.value), c.want);
    }
}

}  // namespace
