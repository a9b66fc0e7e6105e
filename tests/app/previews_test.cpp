// The menu previews: "preview_cache.bin" written and read back, every refusal
// of a damaged file (values no capture gives, and changed bytes its CRC
// catches) and the new capture it starts, and the capture run on the
// test disc (scenes equal to what the headless runner draws under the same
// script, both clips, the title, the cache it leaves; backup RAM it saves kept
// from the player's).
#include "app/command_line.h"
#include "app/game_boot.h"
#include "app/headless_runner.h"
#include "app/previews.h"
#include "console/bram.h"
#include "console/machine.h"
#include "console/main_map.h"
#include "console/mixer.h"
#include "game/game_attach.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <zlib.h>
#include <unistd.h>
#include <vector>

namespace {

std::string temp_folder()
{
    std::string t = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/ck_previews.XXXXXX";
    return mkdtemp(t.data()) ? t : std::string();
}

std::vector<uint8_t> read_file(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// A file's CRC made to fit its bytes again, as if the capture had stored them.
void seal(std::vector<uint8_t>& b)
{
    put32(b, b.size() - 4, uint32_t(crc32_z(crc32_z(0, nullptr, 0), b.data() + 4, b.size() - 8)));
}

constexpr uint32_t magic(char version) { return 'C' | 'K' << 8 | 'P' << 16 | uint32_t(version) << 24; }

// Buffers full of values that tell every slot apart.
void fill_pattern(uint32_t seed)
{
    preview_buffers& b = previews.buf;
    uint32_t x = seed;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    for (int s = 0; s < 2; s++) {
        b.scene_width[s] = s ? 256 : 320;
        b.wide_width[s] = s ? 0 : 428;
        b.wide_x[s] = s ? 0 : 54;
        for (int i = 0; i < PREVIEW_PIXELS; i++) b.scene[s][i] = next();
        for (int i = 0; i < PREVIEW_WIDE_PIXELS; i++) b.wide[s][i] = next();
        for (int i = 0; i < PREVIEW_CLIP_FRAMES; i++) b.clip[s][i] = {int16_t(next()), int16_t(next() >> 16)};
    }
    b.title_width = 320;
    for (int i = 0; i < PREVIEW_PIXELS; i++) b.title[i] = next();
}

// Offsets of the layout's fields, from the layout itself.
constexpr size_t SCENE_BYTES = 4 + PREVIEW_PIXELS * 4 + 4 + 4 + PREVIEW_WIDE_PIXELS * 4 + PREVIEW_CLIP_FRAMES * 4;
constexpr size_t DISC_ID = 4;
constexpr size_t SCENE0 = DISC_ID + PREVIEW_DISC_ID_BYTES, SCENE1 = SCENE0 + SCENE_BYTES;
constexpr size_t WIDE_WIDTH = 4 + PREVIEW_PIXELS * 4;   // within a scene
constexpr size_t TITLE = SCENE0 + 2 * SCENE_BYTES;
constexpr size_t CRC = TITLE + 4 + PREVIEW_PIXELS * 4;
constexpr size_t CLIP = WIDE_WIDTH + 8 + PREVIEW_WIDE_PIXELS * 4;   // within a scene

class preview_cache : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = temp_folder();
        ASSERT_FALSE(dir.empty());
        path = dir + "/preview_cache.bin";
        ASSERT_TRUE(previews_allocate());
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir, path;
};

}  // namespace

TEST_F(preview_cache, round_trip_in_the_documented_layout)
{
    fill_pattern(7);
    char err[256] = "";
    ASSERT_TRUE(preview_cache_save(path.c_str(), err, sizeof err)) << err;
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "the temporary file took the name";

    std::vector<uint8_t> f = read_file(path);
    ASSERT_EQ(f.size(), PREVIEW_CACHE_BYTES);
    ASSERT_EQ(CRC + 4, PREVIEW_CACHE_BYTES) << "the CRC ends the file";
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "CKP5");
    EXPECT_EQ(std::string(f.begin() + DISC_ID, f.begin() + SCENE0), std::string(previews.disc_id, PREVIEW_DISC_ID_BYTES))
        << "the disc it was taken from follows the magic";
    EXPECT_EQ(get32(f, CRC), uint32_t(crc32_z(crc32_z(0, nullptr, 0), f.data() + 4, CRC - 4)))
        << "the CRC covers everything after the magic";
    EXPECT_EQ(get32(f, SCENE0), 320u);
    EXPECT_EQ(get32(f, SCENE0 + 4), previews.buf.scene[0][0]);
    EXPECT_EQ(get32(f, SCENE0 + WIDE_WIDTH), 428u);
    EXPECT_EQ(get32(f, SCENE0 + WIDE_WIDTH + 4), 54u);
    EXPECT_EQ(get32(f, SCENE0 + WIDE_WIDTH + 8), previews.buf.wide[0][0]);
    size_t clip0 = SCENE0 + WIDE_WIDTH + 8 + PREVIEW_WIDE_PIXELS * 4;
    EXPECT_EQ(f[clip0] | f[clip0 + 1] << 8, uint16_t(previews.buf.clip[0][0].left)) << "left first";
    EXPECT_EQ(f[clip0 + 2] | f[clip0 + 3] << 8, uint16_t(previews.buf.clip[0][0].right));
    EXPECT_EQ(get32(f, SCENE1), 256u);
    EXPECT_EQ(get32(f, TITLE), 320u);
    EXPECT_EQ(get32(f, TITLE + 4 + (PREVIEW_PIXELS - 1) * 4), previews.buf.title[PREVIEW_PIXELS - 1]);

    // Loading into cleared buffers gives back every value.
    std::vector<uint32_t> scene1(previews.buf.scene[1], previews.buf.scene[1] + PREVIEW_PIXELS);
    std::vector<uint32_t> wide0(previews.buf.wide[0], previews.buf.wide[0] + PREVIEW_WIDE_PIXELS);
    std::vector<stereo_frame> clip1(previews.buf.clip[1], previews.buf.clip[1] + PREVIEW_CLIP_FRAMES);
    std::vector<uint32_t> title(previews.buf.title, previews.buf.title + PREVIEW_PIXELS);
    ASSERT_TRUE(previews_allocate());
    ASSERT_TRUE(preview_cache_load(path.c_str()));
    const preview_buffers& b = previews.buf;
    EXPECT_EQ(b.scene_width[0], 320);
    EXPECT_EQ(b.scene_width[1], 256);
    EXPECT_EQ(b.wide_width[0], 428u);
    EXPECT_EQ(b.wide_width[1], 0u);
    EXPECT_EQ(b.wide_x[0], 54);
    EXPECT_EQ(b.title_width, 320);
    EXPECT_EQ(std::vector<uint32_t>(b.scene[1], b.scene[1] + PREVIEW_PIXELS), scene1);
    EXPECT_EQ(std::vector<uint32_t>(b.wide[0], b.wide[0] + PREVIEW_WIDE_PIXELS), wide0);
    EXPECT_EQ(std::vector<uint32_t>(b.title, b.title + PREVIEW_PIXELS), title);
    for (int i = 0; i < PREVIEW_CLIP_FRAMES; i++) {
        ASSERT_EQ(b.clip[1][i].left, clip1[size_t(i)].left) << i;
        ASSERT_EQ(b.clip[1][i].right, clip1[size_t(i)].right) << i;
    }
}

TEST_F(preview_cache, refusals)
{
    fill_pattern(11);
    char err[256] = "";
    ASSERT_TRUE(preview_cache_save(path.c_str(), err, sizeof err)) << err;
    const std::vector<uint8_t> good = read_file(path);
    ASSERT_TRUE(preview_cache_load(path.c_str()));

    // Values no capture gives, with a CRC that fits them: the checks of the
    // values themselves. Changed bytes whose CRC no longer fits: the size and
    // every value still look right, only the CRC tells.
    struct row { const char* name; size_t at; uint32_t value; long resize; bool sealed; };
    const long keep = -1;
    const row rows[] = {
        {"another magic", 0, magic('2'), keep, true},
        {"the earlier layout's magic", 0, magic('3'), keep, true},
        {"scene 0 width 0", SCENE0, 0, keep, true},
        {"scene 0 width 321", SCENE0, 321, keep, true},
        {"scene 0 width negative", SCENE0, 0xFFFFFFFFu, keep, true},
        {"scene 1 width 0", SCENE1, 0, keep, true},
        {"scene 0 wide width 449", SCENE0 + WIDE_WIDTH, 449, keep, true},
        {"scene 1 wide width 449", SCENE1 + WIDE_WIDTH, 449, keep, true},
        {"title width 0 (the title was not taken)", TITLE, 0, keep, true},
        {"title width 321", TITLE, 321, keep, true},
        {"a changed pixel of scene 0", SCENE0 + 4 + 1000 * 4, 0x12345678, keep, false},
        {"a changed pixel of the wide scene 1", SCENE1 + WIDE_WIDTH + 8 + 5 * 4, 0, keep, false},
        {"a changed sample of clip 1", SCENE1 + CLIP + 4 * 123456, 0x7FFF8000, keep, false},
        {"the last title pixel", CRC - 4, 0xFFFFFFFFu, keep, false},
        {"a width changed to another good one", SCENE1, 300, keep, false},
        {"a changed CRC", CRC, 0, keep, false},
        {"the earlier layout (no CRC)", 0, magic('3'), long(PREVIEW_CACHE_BYTES) - 44, false},
        {"the earlier layout (no disc identity)", 0, magic('4'), long(PREVIEW_CACHE_BYTES) - 40, false},
        {"one byte short", 0, magic('5'), long(PREVIEW_CACHE_BYTES) - 1, false},
        {"cut in the first scene", 0, magic('5'), 1000, false},
        {"empty", 0, 0, 0, false},
        {"a byte too many", 0, magic('5'), long(PREVIEW_CACHE_BYTES) + 1, false},
        {"another disc's identity", DISC_ID, 0x31313131, keep, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<uint8_t> bad = good;
        if (r.resize != keep) bad.resize(size_t(r.resize));
        if (bad.size() >= r.at + 4) put32(bad, r.at, r.value);
        ASSERT_NE(bad, good);
        if (r.sealed) seal(bad);
        write_file(path, bad);
        ASSERT_TRUE(previews_allocate());
        EXPECT_FALSE(preview_cache_load(path.c_str()));
        if (!r.sealed && bad.size() == good.size() && get32(bad, 0) == magic('5')) {
            EXPECT_EQ(previews.buf.scene_width[0], 0) << "a file its CRC refuses is not read into the buffers";
        }
    }
    // The edges that are allowed.
    std::vector<uint8_t> edge = good;
    put32(edge, SCENE0, 1);
    put32(edge, SCENE1 + WIDE_WIDTH, 448);
    put32(edge, TITLE, 1);
    seal(edge);
    write_file(path, edge);
    EXPECT_TRUE(preview_cache_load(path.c_str()));
    EXPECT_FALSE(preview_cache_load((dir + "/missing.bin").c_str()));
}

TEST_F(preview_cache, a_refused_file_starts_a_new_capture)
{
    // The capture boots a disc that holds no game, so the thread ends at once
    // without previews; what matters is whether it was started.
    const std::string no_disc = dir + "/no_game.iso";
    write_file(no_disc, std::vector<uint8_t>(64 * 2048, 0));
    ASSERT_TRUE(preview_disc_identify(no_disc.c_str()));
    fill_pattern(13);
    char err[256] = "";
    ASSERT_TRUE(preview_cache_save(path.c_str(), err, sizeof err)) << err;
    const std::vector<uint8_t> good = read_file(path);

    struct row { const char* name; size_t at; uint32_t value; size_t size; bool sealed; bool capture; };
    const row rows[] = {
        {"a good file is used as it is", 0, get32(good, 0), good.size(), true, false},
        {"another magic", 0, magic('2'), good.size(), true, true},
        {"scene 1 width 0", SCENE1, 0, good.size(), true, true},
        {"scene 0 wide width 449", SCENE0 + WIDE_WIDTH, 449, good.size(), true, true},
        {"title width 0", TITLE, 0, good.size(), true, true},
        {"short by a byte", 0, get32(good, 0), good.size() - 1, false, true},
        {"a changed pixel, size and header intact", SCENE0 + 4 + 4 * 777, 0xFF00FF00, good.size(), false, true},
        {"the earlier layout", 0, magic('3'), good.size() - 44, false, true},
        {"another disc's", DISC_ID + 8, 0x30303030, good.size(), true, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<uint8_t> bytes = good;
        put32(bytes, r.at, r.value);
        if (r.sealed) seal(bytes);
        bytes.resize(r.size);
        write_file(path, bytes);
        ASSERT_TRUE(previews_allocate());
        previews_start_capture(no_disc.c_str(), path.c_str());
        EXPECT_EQ(previews.capture_thread != nullptr, r.capture);
        EXPECT_EQ(previews.ready.load(), r.capture ? 0 : 1) << "ready at once only from a good file";
        previews_join_capture();
        EXPECT_EQ(previews.ready.load(), r.capture ? 0 : 1) << "a capture that could not boot gives no previews";
        if (r.capture) {
            // Nothing a refused file left half-loaded shows through.
            EXPECT_EQ(previews.buf.scene_width[0], 0);
            EXPECT_EQ(previews.buf.scene[0][0], 0u);
            EXPECT_EQ(previews.buf.title_width, 0);
        }
    }
}

TEST_F(preview_cache, a_failed_save_keeps_the_old_file)
{
    fill_pattern(3);
    char err[256] = "";
    ASSERT_TRUE(preview_cache_save(path.c_str(), err, sizeof err)) << err;
    const std::vector<uint8_t> before = read_file(path);
    // A left-over temporary file from a crash is no obstacle.
    write_file(path + ".tmp", {1, 2, 3});
    fill_pattern(4);
    ASSERT_TRUE(preview_cache_save(path.c_str(), err, sizeof err)) << err;
    const std::vector<uint8_t> after = read_file(path);
    EXPECT_NE(after, before);
    // A folder the file cannot be created in: an error, the old file untouched.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
        fill_pattern(5);
        EXPECT_FALSE(preview_cache_save(path.c_str(), err, sizeof err));
        EXPECT_NE(std::string(err).find("preview_cache.bin.tmp"), std::string::npos) << err;
        chmod(dir.c_str(), 0700);
        EXPECT_EQ(read_file(path), after);
    }
}

TEST(preview_script, pad_words)
{
    struct row { int32_t frame; uint16_t want; };
    const row rows[] = {{0, 0}, {399, 0}, {400, 0x80}, {409, 0x80}, {410, 0}, {499, 0}, {500, 0x80},
                        {509, 0x80}, {510, 0}, {899, 0}, {900, 0x08}, {1320, 0x08}};
    for (const row& r : rows) EXPECT_EQ(preview_script_pad(r.frame), r.want) << r.frame;
}

#ifdef CK_TEST_DISC
// Scene 4 of the test disc sounds all three chips, so both clips hold sound.
static void choose_sound_scene() { main_write8(0xFFF0FF, 4); }

// The capture on the test disc, in this process (no window, no thread).
TEST_F(preview_cache, capture_on_the_test_disc)
{
    game_attach();
    mixer.accurate_filter = 0;
    ASSERT_TRUE(preview_capture(CK_TEST_DISC, path.c_str(), choose_sound_scene));
    EXPECT_EQ(mixer.accurate_filter, 0) << "the sound setting is given back";
    EXPECT_EQ(mixer.dual_output, 0);

    const preview_buffers& b = previews.buf;
    for (int s = 0; s < 2; s++) {
        SCOPED_TRACE(s);
        EXPECT_EQ(b.scene_width[s], 320);
        EXPECT_EQ(b.wide_width[s], 0u) << "the test disc is never widened";
    }
    EXPECT_EQ(b.title_width, 320);

    // The headless runner under the same script: its pictures at the scene
    // frames, its sound (the Clean mix, as the runner always hears it), and
    // how much sound frames 0 to 239 make (where the clips start).
    std::string prefix = dir + "/shot", wav = dir + "/run.wav", lead_wav = dir + "/lead.wav";
    script_count = 0;
    script_table[script_count++] = {0, 0, 1, 0xFFF0FF, 4};
    const int32_t pads[][2] = {{400, 0x80}, {410, 0}, {500, 0x80}, {510, 0}, {900, 0x08}};
    for (const auto& e : pads) script_table[script_count++] = {e[0], uint16_t(e[1]), 0, 0, 0};
    game_options lead;
    lead.disc_path = CK_TEST_DISC;
    lead.frames = PREVIEW_CLIP_START;
    lead.wav_path = lead_wav.c_str();
    game_options opts;
    opts.disc_path = CK_TEST_DISC;
    opts.frames = PREVIEW_SCENE_FRAMES[1] + 1;
    opts.shots[opts.shot_count++] = PREVIEW_SCENE_FRAMES[0];
    opts.shots[opts.shot_count++] = PREVIEW_SCENE_FRAMES[1];
    opts.shot_prefix = prefix.c_str();
    opts.wav_path = wav.c_str();
    testing::internal::CaptureStdout();
    ASSERT_EQ(headless_run(lead), 0);
    ASSERT_EQ(headless_run(opts), 0);
    testing::internal::GetCapturedStdout();
    script_count = 0;
    for (int s = 0; s < 2; s++) {
        SCOPED_TRACE(s);
        char name[64];
        snprintf(name, sizeof name, "_%05d.bmp", PREVIEW_SCENE_FRAMES[s]);
        std::vector<uint8_t> bmp = read_file(prefix + name);
        ASSERT_EQ(bmp.size(), 54u + 320 * 224 * 4);
        for (int i = 0; i < PREVIEW_PIXELS; i++) ASSERT_EQ(get32(bmp, 54 + 4 * size_t(i)), b.scene[s][i]) << i;
    }
    EXPECT_NE(std::vector<uint32_t>(b.scene[0], b.scene[0] + PREVIEW_PIXELS),
              std::vector<uint32_t>(b.scene[1], b.scene[1] + PREVIEW_PIXELS))
        << "the sprite moved right between the scenes";

    // Clip 1 (Clean) is the runner's sound from frame 240 on, in whole
    // frames' chunks up to the clip's length; the rest stays silent.
    std::vector<uint8_t> w = read_file(wav);
    ASSERT_GT(w.size(), 44u);
    auto wav_frame = [&](size_t i) { return get32(w, 44 + 4 * i); };
    auto clip_frame = [&](int c, size_t i) { return uint32_t(uint16_t(b.clip[c][i].left)) | uint32_t(uint16_t(b.clip[c][i].right)) << 16; };
    size_t wav_frames = (w.size() - 44) / 4, start = (read_file(lead_wav).size() - 44) / 4;
    ASSERT_GT(start, 150000u);
    size_t recorded = 0;
    while (recorded < size_t(PREVIEW_CLIP_FRAMES) && start + recorded < wav_frames &&
           wav_frame(start + recorded) == clip_frame(1, recorded))
        recorded++;
    EXPECT_GT(recorded, size_t(PREVIEW_CLIP_FRAMES) - 1000) << "only a chunk that no longer fits is left out";
    for (size_t i = recorded; i < size_t(PREVIEW_CLIP_FRAMES); i++) ASSERT_EQ(clip_frame(1, i), 0u) << i;
    size_t differ = 0;
    for (size_t i = 0; i < recorded; i++) differ += clip_frame(0, i) != clip_frame(1, i);
    EXPECT_GT(differ, recorded / 2) << "clip 0 carries the Accurate filter";

    // The cache holds exactly these buffers.
    std::vector<uint32_t> scene0(b.scene[0], b.scene[0] + PREVIEW_PIXELS);
    std::vector<uint32_t> title(b.title, b.title + PREVIEW_PIXELS);
    ASSERT_TRUE(previews_allocate());
    ASSERT_TRUE(preview_cache_load(path.c_str()));
    EXPECT_EQ(std::vector<uint32_t>(b.scene[0], b.scene[0] + PREVIEW_PIXELS), scene0);
    EXPECT_EQ(std::vector<uint32_t>(b.title, b.title + PREVIEW_PIXELS), title);
}

// A cache with changed bytes at start-up: refused, captured again from the
// disc, and replaced by the new capture's file, which the next start uses.
TEST_F(preview_cache, a_damaged_file_is_captured_again_and_replaced)
{
    game_attach();
    fill_pattern(17);
    char err[256] = "";
    ASSERT_TRUE(preview_cache_save(path.c_str(), err, sizeof err)) << err;
    std::vector<uint8_t> damaged = read_file(path);
    damaged[SCENE0 + 4 + 4 * 2000] ^= 0x40;   // one bit of one pixel
    write_file(path, damaged);

    ASSERT_TRUE(previews_allocate());
    previews_start_capture(CK_TEST_DISC, path.c_str());
    ASSERT_NE(previews.capture_thread, nullptr) << "the damaged file was used";
    previews_join_capture();
    ASSERT_EQ(previews.ready.load(), 1);
    const std::vector<uint32_t> captured(previews.buf.scene[0], previews.buf.scene[0] + PREVIEW_PIXELS);
    const std::vector<uint8_t> stored = read_file(path);
    ASSERT_EQ(stored.size(), PREVIEW_CACHE_BYTES);
    EXPECT_NE(get32(stored, SCENE0 + 4), get32(damaged, SCENE0 + 4)) << "the test disc's picture, not the pattern";

    ASSERT_TRUE(previews_allocate());
    previews_start_capture(CK_TEST_DISC, path.c_str());
    EXPECT_EQ(previews.capture_thread, nullptr) << "the new file is good";
    EXPECT_EQ(std::vector<uint32_t>(previews.buf.scene[0], previews.buf.scene[0] + PREVIEW_PIXELS), captured);
}

// Scene 7 of the test disc counts its runs in a backup-RAM save file.
static void choose_backup_ram_scene() { main_write8(0xFFF0FF, 7); }

static uint16_t work_word(uint32_t address)
{
    return uint16_t(machine.work_ram[address & 0xFFFF] << 8 | machine.work_ram[(address + 1) & 0xFFFF]);
}

TEST_F(preview_cache, the_capture_saves_nothing_into_the_players_backup_ram)
{
    game_attach();
    static bram_store before;
    memset(&bram, 0, sizeof bram);
    bram_file& mine = bram.files[bram.count++];
    memcpy(mine.name, "PLAYER_SAVE", BRAM_NAME_BYTES);
    mine.blocks = 1;
    memset(mine.data, 0x5A, 64);
    before = bram;

    ASSERT_TRUE(preview_capture(CK_TEST_DISC, nullptr, choose_backup_ram_scene));
    // Both boots of the capture ran the scene, the second counting on from the
    // first in the capture's own store (scene state and the counter it wrote).
    EXPECT_EQ(work_word(0xFFF010), 1) << "the scene passed";
    EXPECT_EQ(work_word(0xFFF014), 2) << "the capture's second run";
    EXPECT_EQ(memcmp(&bram, &before, sizeof bram), 0) << "the player's store as it was";
    EXPECT_FALSE(bram_is_dirty());
}

TEST_F(preview_cache, a_disc_that_does_not_boot_leaves_no_cache)
{
    EXPECT_FALSE(preview_capture((dir + "/no_such_disc.iso").c_str(), path.c_str()));
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// A disc's identity is its content's, not its path's: a copy elsewhere has
// the same; another disc (one byte changed, another track layout) has another,
// and one that does not open has none.
TEST_F(preview_cache, the_identity_is_the_discs_content)
{
    const std::vector<uint8_t> test_disc = read_file(CK_TEST_DISC);
    ASSERT_FALSE(test_disc.empty());
    auto id_of = [](const std::string& disc) {
        EXPECT_TRUE(preview_disc_identify(disc.c_str())) << disc;
        return std::string(previews.disc_id);
    };
    const std::string original = id_of(CK_TEST_DISC);
    EXPECT_EQ(original.size(), PREVIEW_DISC_ID_BYTES);
    write_file(dir + "/copy.iso", test_disc);
    EXPECT_EQ(id_of(dir + "/copy.iso"), original) << "the same disc at another path";
    std::vector<uint8_t> other = test_disc;
    other[0x150 + 3] ^= 1;   // one letter of the header's title
    write_file(dir + "/other.iso", other);
    EXPECT_NE(id_of(dir + "/other.iso"), original);
    write_file(dir + "/music.bin", std::vector<uint8_t>(75 * 2352, 0));
    FILE* f = fopen((dir + "/with_music.cue").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "FILE \"copy.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
               "FILE \"music.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    fclose(f);
    EXPECT_NE(id_of(dir + "/with_music.cue"), original) << "another track layout";
    EXPECT_FALSE(preview_disc_identify((dir + "/missing.iso").c_str()));
    EXPECT_STREQ(previews.disc_id, "");
}

// The cache a folder holds belongs to the disc it was taken from: another disc
// started in that folder (here one that holds no game) does not show those
// pictures but starts its own capture, which finds out at once that it holds no
// game and leaves the first disc's cache as it was; the first disc then finds
// its cache again.
TEST_F(preview_cache, each_cache_belongs_to_its_disc)
{
    game_attach();
    ASSERT_TRUE(previews_allocate());
    previews_start_capture(CK_TEST_DISC, path.c_str());
    ASSERT_NE(previews.capture_thread, nullptr);
    previews_join_capture();
    ASSERT_EQ(previews.ready.load(), 1);
    const std::vector<uint8_t> first = read_file(path);
    ASSERT_EQ(first.size(), PREVIEW_CACHE_BYTES);

    const std::string no_game = dir + "/no_game.iso";
    write_file(no_game, std::vector<uint8_t>(64 * 2048, 0));
    ASSERT_TRUE(previews_allocate());
    previews.ready.store(0);
    previews.boot_failure.store(0);
    previews_start_capture(no_game.c_str(), path.c_str());
    EXPECT_EQ(previews.ready.load(), 0) << "the first disc's pictures were shown for another";
    ASSERT_NE(previews.capture_thread, nullptr) << "no capture for the other disc";
    previews_join_capture();
    EXPECT_EQ(previews.ready.load(), 0);
    EXPECT_EQ(previews.boot_failure.load(), GAME_NOT_A_DISC) << "the menu can say the disc holds no game";
    EXPECT_EQ(previews.buf.scene_width[0], 0);
    EXPECT_EQ(read_file(path), first) << "the first disc's cache stays";

    ASSERT_TRUE(previews_allocate());
    previews_start_capture(CK_TEST_DISC, path.c_str());
    EXPECT_EQ(previews.capture_thread, nullptr) << "the first disc finds its cache again";
    EXPECT_EQ(previews.ready.load(), 1);
}
#endif
