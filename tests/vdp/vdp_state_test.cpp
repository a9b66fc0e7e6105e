// tests/vdp/vdp_state_test.cpp — power-on state and the save-state section:
// its size, its byte layout, a full round trip and a short stream.
#include <gtest/gtest.h>
#include "console/state_stream.h"
#include "vdp_scene.h"

namespace {

// A VDP with every saved field away from its power-on value.
void busy_vdp()
{
    scene_reset();
    // The i >> 8 term shifts the pattern from one 256-byte page to the next, so data saved from
    // the wrong page would show. Byte 0x1234 holds 0x6C + 0x12 = 0x7E.
    for (int i = 0; i < 65536; i++) vdp.vram[i] = uint8_t(i * 7 + (i >> 8));
    for (int i = 0; i < 64; i++) vdp.cram[i] = uint16_t(i * 0x111) & 0x0EEE;
    for (int i = 0; i < 40; i++) vdp.vsram[i] = uint16_t(i * 51) & 0x07FF;
    for (int i = 0; i < 24; i++) vdp.regs[i] = uint8_t(0x90 + i);
    // Replaces the loop's 0x9C. 0x81 selects H40 and so agrees with the active_width of 320 set
    // below; the tests with a cut or damaged width rely on it.
    vdp.regs[12] = 0x81;
    vdp.address = 0xBEEF;
    vdp.code = 0x25;
    vdp.pending = 1;
    vdp.fill_pending = 1;
    vdp.status_base = 0x3401;
    // Four different bytes, so a wrong byte order shows in the layout test.
    vdp.hcounter = 0x12345678;
    vdp.vint_pending = 1;
    vdp.hint_pending = 1;
    vdp.read_buffer = 0xCAFE;
    vdp.active_width = 320;
    vdp.dma_stall = 2711;
    for (int i = 0; i < 320; i++) vdp.sprite_cache[i] = uint8_t(255 - i);
    vdp.odd_field = 1;
    vdp.render_line = 0x01020304;
    vdp.dma_latch = 0xA1B2;
    vdp.sprite_overflow = 1;
    vdp.sprite_collision = 1;
}

// Builds a value from bytes stored lowest first: 0xEF, 0xBE gives 0xBEEF. The index is not
// checked, so at + bytes must stay within b, and bytes is at most 4.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) v |= uint32_t(b[at + size_t(i)]) << (8 * i);
    return v;
}

TEST(vdp_state, reset)
{
    // Without non-zero fields to start from, a reset that clears nothing could pass.
    busy_vdp();
    frame_buffer.row_width[3] = 320;
    vdp_reset();
    EXPECT_EQ(vdp.active_width, 256);
    EXPECT_EQ(vdp.active_height, 224);
    EXPECT_EQ(vdp.status_base, 0x3400);
    // The OR is 0 only when each of the four fields is 0.
    EXPECT_EQ(vdp.address | vdp.code | vdp.pending | vdp.fill_pending, 0);
    EXPECT_EQ(vdp.vint_pending | vdp.hint_pending | vdp.sprite_overflow | vdp.sprite_collision, 0);
    EXPECT_EQ(vdp.render_line | vdp.dma_latch | vdp.odd_field | vdp.dma_stall, 0);
    for (uint8_t r : vdp.regs) EXPECT_EQ(r, 0);
    for (uint8_t c : vdp.sprite_cache) EXPECT_EQ(c, 0);
    EXPECT_EQ(frame_buffer.row_width[3], 0);
    EXPECT_EQ(colour_tables.normal[511], 0xFFFFFFu);
    EXPECT_EQ(colour_tables.shadow[0], 0u);
    EXPECT_EQ(colour_tables.highlight[0], 0x828282u);
    // Index 83 has the digits 1, 2, 3 in base 8. The lowest digit sets the top byte (3 gives 116)
    // and the highest digit the bottom byte (1 gives 52).
    EXPECT_EQ(colour_tables.normal[1 * 64 + 2 * 8 + 3], (116u << 16) | (87u << 8) | 52u);
}

TEST(vdp_state, section_layout)
{
    busy_vdp();
    std::vector<uint8_t> buffer;
    state_stream s = state_writer(buffer);
    vdp_save_state(s);
    // Fatal on a wrong size, because the checks below index the buffer directly.
    ASSERT_EQ(buffer.size(), VDP_STATE_SECTION_SIZE);
    EXPECT_EQ(buffer[0x1234], vdp.vram[0x1234]);
    // The blocks follow each other: 65536 bytes of VRAM, 64 words of CRAM up to 65664, 40 words of
    // VSRAM up to 65744, then 24 registers up to 65768.
    EXPECT_EQ(le(buffer, 65536 + 2 * 5, 2), vdp.cram[5]);
    EXPECT_EQ(le(buffer, 65664 + 2 * 39, 2), vdp.vsram[39]);
    EXPECT_EQ(buffer[65744 + 23], vdp.regs[23]);
    EXPECT_EQ(le(buffer, 65768, 2), 0xBEEFu);
    EXPECT_EQ(buffer[65770], 0x25);
    EXPECT_EQ(buffer[65771], 1);
    EXPECT_EQ(buffer[65772], 1);
    EXPECT_EQ(le(buffer, 65774, 2), 0x3401u);
    EXPECT_EQ(le(buffer, 65780, 4), 0x12345678u);
    EXPECT_EQ(buffer[65784], 1);
    EXPECT_EQ(buffer[65785], 1);
    EXPECT_EQ(le(buffer, 65786, 2), 0xCAFEu);
    EXPECT_EQ(le(buffer, 65792, 4), 320u);
    EXPECT_EQ(le(buffer, 65796, 4), 2711u);
    EXPECT_EQ(buffer[65800], 255);
    EXPECT_EQ(buffer[65800 + 319], uint8_t(255 - 319));
    EXPECT_EQ(buffer[66120], 1);
    // An odd offset: from the sprite cache on, the fields are packed without alignment.
    EXPECT_EQ(le(buffer, 66121, 4), 0x01020304u);
    EXPECT_EQ(le(buffer, 66125, 2), 0xA1B2u);
    EXPECT_EQ(buffer[66127], 1);
    EXPECT_EQ(buffer[66128], 1);
}

TEST(vdp_state, round_trip)
{
    busy_vdp();
    std::vector<uint8_t> saved;
    state_stream w = state_writer(saved);
    vdp_save_state(w);
    // Static because the state holds more than 64 KB, a lot for the stack.
    static vdp_state expected;
    expected = vdp;

    vdp_reset();
    state_stream r = state_reader(saved);
    // The same function loads here; the stream decides the direction.
    vdp_save_state(r);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.pos, saved.size());
    // Covers the leading block of the struct only; the fields saved after it are compared one by
    // one below.
    EXPECT_EQ(memcmp(&vdp, &expected, VDP_SAVED_BLOCK_SIZE), 0);
    EXPECT_EQ(memcmp(vdp.sprite_cache, expected.sprite_cache, 320), 0);
    EXPECT_EQ(vdp.odd_field, 1);
    EXPECT_EQ(vdp.render_line, 0x01020304);
    EXPECT_EQ(vdp.dma_latch, 0xA1B2);
    EXPECT_EQ(vdp.sprite_overflow, 1);
    EXPECT_EQ(vdp.sprite_collision, 1);

    // Saving again gives the same bytes.
    std::vector<uint8_t> again;
    state_stream w2 = state_writer(again);
    vdp_save_state(w2);
    EXPECT_EQ(again, saved);
}

TEST(vdp_state, short_stream_sets_error_and_keeps_widths_sane)
{
    busy_vdp();
    std::vector<uint8_t> saved;
    state_stream w = state_writer(saved);
    vdp_save_state(w);
    // 65800 - 8 = 65792, so the first byte missing is the lowest byte of active_width.
    saved.resize(65800 - 8);               // cut inside active_width
    state_stream r = state_reader(saved);
    vdp_save_state(r);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(vdp.active_width, 320);      // read as 0, taken from register 12 (read before the cut)
    vdp_frame_start();
    vdp_render_line(0);                    // draws within its line
    EXPECT_EQ(frame_buffer.row_width[0], 320);
}

TEST(vdp_state, damaged_width_follows_register_12)
{
    busy_vdp();
    std::vector<uint8_t> saved;
    state_stream w = state_writer(saved);
    vdp_save_state(w);
    // Turns the stored 0x140 into 0x1FF = 511. The stream keeps its full length, so no error is
    // expected, only a corrected width.
    saved[65792] = 0xFF;                   // active_width = 0x000001FF
    state_stream r = state_reader(saved);
    vdp_save_state(r);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(vdp.active_width, 320);
}

}  // namespace
