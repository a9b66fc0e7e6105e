// Files that must not load: each is refused, and the machine goes on exactly as
// if the load had never been tried.
#include "state_rig.h"
#include "console/machine.h"
#include "console/save_state.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <unistd.h>

namespace {

// A game mid-scene, its state, and what it does over the next frames.
class state_refusal : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(rig_boot(6));   // the graphics ASIC and DMA from word RAM
        rig_run(50, nullptr);
        good = new std::vector<uint8_t>(rig_save());
        reference = new run_record;
        std::vector<uint8_t> copy = *good;
        ASSERT_TRUE(state_load_bytes(copy));
        rig_run(3, reference);
    }
    static void TearDownTestSuite()
    {
        delete good;
        delete reference;
    }

    // Back to the saved game, then the bad bytes: refused, nothing changed.
    static void expect_refused(std::vector<uint8_t> bad)
    {
        std::vector<uint8_t> copy = *good;
        ASSERT_TRUE(state_load_bytes(copy));
        EXPECT_FALSE(state_load_bytes(bad));
        EXPECT_TRUE(rig_save() == *good) << "every saved field is as before the load";
        run_record after;
        rig_run(3, &after);
        EXPECT_EQ(after.hash_log, reference->hash_log);
        EXPECT_TRUE(after.pictures == reference->pictures);
    }

    static uint32_t fm_blob_size() { return get_le(*good, AUDIO_AT, 4); }

    static std::vector<uint8_t>* good;
    static run_record* reference;
};

std::vector<uint8_t>* state_refusal::good;
run_record* state_refusal::reference;

TEST_F(state_refusal, wrong_magic)
{
    std::vector<uint8_t> bad = *good;
    bad[3] = 'X';
    expect_refused(bad);
}

TEST_F(state_refusal, version_1)
{
    std::vector<uint8_t> bad = *good;
    put_le(bad, 4, 4, 1);
    expect_refused(bad);
}

TEST_F(state_refusal, eight_bytes_of_magic_and_version)
{
    expect_refused(std::vector<uint8_t>(good->begin(), good->begin() + 8));
}

TEST_F(state_refusal, truncated_at_every_section_boundary)
{
    uint32_t n = fm_blob_size();
    const size_t cuts[] = {0, 4, MACHINE_AT, MAIN_CPU_AT, SUB_CPU_AT, MASTER_CLOCK_AT, SUB_TIMER_AT, VDP_AT, Z80_AT,
                           CD_AT, ASIC_AT, AUDIO_AT, AUDIO_AT + 4, AUDIO_AT + 4 + n, AUDIO_AT + 36 + n,
                           AUDIO_AT + 64 + n, AUDIO_AT + 65700 + n, good->size() - 1};
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        expect_refused(std::vector<uint8_t>(good->begin(), good->begin() + long(cut)));
    }
}

TEST_F(state_refusal, a_file_that_cannot_be_read)
{
    std::vector<uint8_t> copy = *good;
    ASSERT_TRUE(state_load_bytes(copy));
    EXPECT_FALSE(state_load_file("/nonexistent/slot.state"));
    std::string empty = testing::TempDir() + "ck_empty.state";
    FILE* f = fopen(empty.c_str(), "wb");
    ASSERT_TRUE(f);
    fclose(f);
    EXPECT_FALSE(state_load_file(empty.c_str()));
    // A huge file (sparse here) is refused before anything is read or allocated.
    ASSERT_EQ(truncate(empty.c_str(), off_t(1) << 36), 0);
    EXPECT_FALSE(state_load_file(empty.c_str()));
    remove(empty.c_str());
    EXPECT_TRUE(rig_save() == *good);
}

// One field set to a value the machine never holds. Rows after the FM blob give
// their offset in the audio section less the blob's length N.
struct range_case {
    const char* name;
    size_t at;
    int width;
    uint64_t value;
    bool after_blob;
};

const range_case range_cases[] = {
    {"PRG-RAM bank above 3", MACHINE_AT + 0xF2025, 1, 4, false},
    {"word RAM RET above 1", MACHINE_AT + 0xF2029, 1, 2, false},
    {"word RAM mode above 1", MACHINE_AT + 0xF2027, 1, 7, false},
    {"priority mode above 3", MACHINE_AT + 0xF202A, 1, 4, false},
    {"sub interrupt mask with bit 7", MACHINE_AT + 0xF202E, 1, 0x80, false},
    {"sub interrupt pending with bit 0", MACHINE_AT + 0xF2266, 1, 0x01, false},
    {"stopwatch above 12 bits", MACHINE_AT + 0xF2032, 2, 0x1000, false},
    {"CDD command byte above a nibble", MACHINE_AT + 0xF2048, 1, 0x10, false},
    {"pad phase above 4", MACHINE_AT + 0xF2271, 1, 5, false},
    {"TH level above 1", MACHINE_AT + 0xF226F, 1, 2, false},
    {"Z80 reset line above 1", MACHINE_AT + 0xF2268, 1, 2, false},
    {"line 262", MACHINE_AT + 0xF2298, 4, 262, false},
    {"frame count ahead of the master clock", MACHINE_AT + 0xF22A0, 8, 1000000, false},
    {"sub CPU total far behind", MACHINE_AT + 0xF22A8, 8, 0, false},
    {"sub CPU total far ahead", MACHINE_AT + 0xF22A8, 8, uint64_t(1) << 40, false},
    {"TH change time in the future", MACHINE_AT + 0xF2278, 8, uint64_t(1) << 50, false},
    {"main CPU interrupt level 8", MAIN_CPU_AT + 78, 1, 8, false},
    {"sub CPU interrupt level 9", SUB_CPU_AT + 78, 1, 9, false},
    {"main CPU SR with undefined bits", MAIN_CPU_AT + 72, 2, 0x2FFF, false},
    {"sub CPU stopped above 1", SUB_CPU_AT + 76, 1, 2, false},
    {"main CPU cycles negative", MAIN_CPU_AT + 80, 4, 0xFFFFFFFF, false},
    {"sub CPU cycles huge", SUB_CPU_AT + 80, 4, 0x7FFFFFFF, false},
    {"master clock zero", MASTER_CLOCK_AT, 8, 0, false},
    {"master clock far ahead of the frame", MASTER_CLOCK_AT, 8, uint64_t(1) << 40, false},
    {"sub timer accumulator 384", SUB_TIMER_AT, 4, 384, false},
    {"VDP active width 0x1FF", VDP_AT + 65792, 4, 0x1FF, false},
    {"VDP DMA stall negative", VDP_AT + 65796, 4, 0xFFFFFFFF, false},
    {"VDP DMA stall huge", VDP_AT + 65796, 4, 0x7FFFFFFF, false},
    {"VDP render line 262", VDP_AT + 66121, 4, 262, false},
    {"VDP code above 6 bits", VDP_AT + 65770, 1, 0x40, false},
    {"VDP pending above 1", VDP_AT + 65771, 1, 2, false},
    {"VDP line counter above 255", VDP_AT + 65780, 4, 256, false},
    {"VDP colour with unused bits", VDP_AT + 65536, 2, 0x1001, false},
    {"VDP vertical scroll above 11 bits", VDP_AT + 65664, 2, 0x0800, false},
    {"Z80 interrupt mode 3", Z80_AT + 28, 1, 3, false},
    {"Z80 bus wait cycles above 16 bits", Z80_AT + 40, 4, 0x10000, false},
    {"Z80 IFF1 above 1", Z80_AT + 29, 1, 2, false},
    {"Z80 bank above 9 bits", Z80_AT + 8272, 2, 0x200, false},
    {"Z80 clock behind the master clock", Z80_AT + 8274, 8, 0, false},
    {"Z80 clock far ahead", Z80_AT + 8274, 8, uint64_t(1) << 60, false},
    {"Z80 INT end far ahead", Z80_AT + 8282, 8, uint64_t(1) << 60, false},
    {"drive state 6", CD_AT + 0, 4, 6, false},
    {"drive play mode 3", CD_AT + 12, 4, 3, false},
    {"drive seek ticks negative", CD_AT + 20, 4, 0xFFFFFFFF, false},
    {"drive init ticks above 30", CD_AT + 28, 4, 31, false},
    {"drive tick accumulator at a whole tick", CD_AT + 32, 4, 500000, false},
    {"drive track 101", CD_AT + 36, 4, 101, false},
    {"CDC ring write position 8", CD_AT + 16456, 4, 8, false},
    {"CDC ring count 9", CD_AT + 16460, 4, 9, false},
    {"CDC transfer position negative", CD_AT + 18516, 4, 0xFFFFFFFE, false},
    {"CDC transfer size above a sector", CD_AT + 18520, 4, 2049, false},
    {"CDC transfer active above 1", CD_AT + 18524, 1, 2, false},
    {"CDC EDT countdown negative", CD_AT + 18525, 4, 0xFFFFFFFF, false},
    {"CDC register index 16", CD_AT + 18529, 1, 16, false},
    {"CD-DA ring more than full", CD_AT + 51298, 4, 8193, false},
    {"ASIC register 6 above 8 bits", ASIC_AT + 12, 2, 0x100, false},
    {"ASIC busy above 1", ASIC_AT + 16, 1, 2, false},
    {"ASIC coordinate mask", ASIC_AT + 29, 4, 0xFFFF, false},
    {"ASIC stamp shift 40", ASIC_AT + 33, 4, 40, false},
    {"ASIC row shift 9", ASIC_AT + 37, 4, 9, false},
    {"ASIC map base outside word RAM", ASIC_AT + 41, 4, 0x40000, false},
    {"ASIC trace address outside word RAM", ASIC_AT + 17, 4, 0x80000, false},
    {"ASIC line cost above the largest", ASIC_AT + 49, 4, 4000, false},
    {"FM timer A expiry below -1", 12, 8, uint64_t(-2), true},
    {"FM timer B expiry far ahead", 20, 8, uint64_t(1) << 40, true},
    {"FM busy end far ahead", 28, 8, uint64_t(1) << 40, true},
    {"PSG tone period above 10 bits", 36, 2, 0x400, true},
    {"PSG attenuation 16", 44, 1, 16, true},
    {"PSG latch 8", 62, 1, 8, true},
    {"PCM wave bank 16", 64 + 65537, 1, 16, true},
    {"PCM selected channel 8", 64 + 65538, 1, 8, true},
    {"PCM play address above 27 bits", 64 + 65540 + 8, 4, 0x8000000, true},
    {"mixer FM time zero", 65700, 8, 0, true},
    {"mixer PSG time far ahead", 65708, 8, uint64_t(1) << 40, true},
    {"mixer PCM count zero", 65716, 8, 0, true},
    {"mixer CD-DA count far ahead", 65724, 8, uint64_t(1) << 40, true},
    {"mixer audio time zero", 65732, 8, 0, true},
    {"CD-DA volume above 1024", 65740, 2, 1025, true},
};

TEST_F(state_refusal, each_range_check)
{
    size_t blob_end = AUDIO_AT + fm_blob_size();
    for (const range_case& c : range_cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = *good;
        size_t at = c.after_blob ? blob_end + c.at : c.at;
        put_le(bad, at, c.width, c.value);
        ASSERT_NE(bad, *good) << "the row changes the file";
        expect_refused(bad);
    }
}

TEST_F(state_refusal, fm_blob_of_the_wrong_size)
{
    uint32_t n = fm_blob_size();
    const uint32_t sizes[] = {0, n - 1, n + 1, uint32_t(good->size()), 0xFFFFFFFF};
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bad = *good;
        put_le(bad, AUDIO_AT, 4, size);
        expect_refused(bad);
    }
}

}  // namespace
