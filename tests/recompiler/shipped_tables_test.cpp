// The game program's own tables: every block stands, word for word, at each of
// its placements in one of the memory images the build made them from.
#include "cpu/m68k_run.h"
#include "tools/translator/translator.h"
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<tr_image> shipped_images()
{
    std::vector<tr_image> images;
    std::stringstream specs(CK_RC_IMAGE_SPECS);   // specs joined by '|'
    std::string spec;
    char err[512];
    while (std::getline(specs, spec, '|')) {
        tr_image image;
        EXPECT_TRUE(tr_read_image(spec.c_str(), image, err, sizeof err)) << err;
        images.push_back(std::move(image));
    }
    return images;
}

bool image_holds(const tr_image& image, uint32_t cpu, uint32_t address, const rc_block_record& b)
{
    if (image.cpu != cpu || address < image.base) return false;
    uint64_t offset = address - image.base;
    if (offset + 2u * b.word_count > image.bytes.size()) return false;
    for (uint32_t w = 0; w < b.word_count; w++) {
        uint16_t v = uint16_t(image.bytes[offset + 2 * w] << 8 | image.bytes[offset + 2 * w + 1]);
        if (v != b.words[w]) return false;
    }
    return true;
}

TEST(shipped_tables, every_placement_stands_in_an_image)
{
    std::vector<tr_image> images = shipped_images();
    ASSERT_FALSE(images.empty());
    int placements = 0;
    for (uint32_t r = 0; r < rc_entry_count; r++) {
        if ((rc_entry_values[r] & 0xFF) != 0) continue;   // one row per placement: its first instruction's
        uint32_t cpu = rc_entry_keys[r] >> 24, address = rc_entry_keys[r] & 0xFFFFFF;
        const rc_block_record& b = rc_block_table[rc_entry_values[r] >> 8];
        bool found = false;
        for (const tr_image& image : images) found |= image_holds(image, cpu, address, b);
        EXPECT_TRUE(found) << "block " << (rc_entry_values[r] >> 8) << " at " << std::hex << address << " on CPU "
                           << cpu;
        placements++;
    }
    EXPECT_GT(placements, 0);
}

// The test disc's recording loads one routine over another in word RAM; the
// images from before and after the swap give its address two candidates.
TEST(shipped_tables, code_loaded_over_later_is_translated_too)
{
    if (!CK_RC_FROM_TEST_DISC) GTEST_SKIP() << "made from another disc";
    int shared_word_ram_keys = 0;
    for (uint32_t r = 1; r < rc_entry_count; r++) {
        uint32_t key = rc_entry_keys[r];
        bool word_ram = (key >> 24) == 0 && (key & 0xFC0000) == 0x200000;
        if (word_ram && key == rc_entry_keys[r - 1] && (rc_entry_values[r] >> 8) != (rc_entry_values[r - 1] >> 8))
            shared_word_ram_keys++;
    }
    EXPECT_GT(shared_word_ram_keys, 0) << "no word-RAM address has blocks of both routines";
}

}  // namespace
