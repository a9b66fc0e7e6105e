// tests/asic/asic_draw_test.cpp — what the ASIC draws, against the model in
// asic_oracle.cpp: every stamp size, map size, repeat and write mode on random
// stamps, maps and trace vectors; each orientation on its own; known answers
// for the orientations; transparency, the map's edges and word RAM's bounds.
#include "tests/asic/asic_oracle.h"
#include "tests/asic/asic_rig.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr uint32_t WRAM_SIZE = 0x40000;

uint32_t map_base_of(const uint16_t* regs)
{
    uint32_t dots = (regs[0] & 4) ? 4096 : 256, stamp = (regs[0] & 2) ? 32 : 16;
    uint32_t bytes = (dots / stamp) * (dots / stamp) * 2;
    return (uint32_t(regs[1]) * 4) % WRAM_SIZE / bytes * bytes;
}

uint32_t map_bytes_of(const uint16_t* regs)
{
    uint32_t dots = (regs[0] & 4) ? 4096 : 256, stamp = (regs[0] & 2) ? 32 : 16;
    return (dots / stamp) * (dots / stamp) * 2;
}

// The registers as the ASIC holds them right after the start.
void held_registers(uint16_t* regs)
{
    for (int i = 0; i < 8; i++) regs[i] = asic_read_reg(i);
    regs[0] &= 7;
}

::testing::AssertionResult same_word_ram(const std::vector<uint8_t>& want)
{
    for (uint32_t i = 0; i < WRAM_SIZE; i++) {
        if (machine.word_ram[i] != want[i])
            return ::testing::AssertionFailure()
                   << "word RAM byte 0x" << std::hex << i << " is 0x" << int(machine.word_ram[i])
                   << ", the model has 0x" << int(want[i]);
    }
    return ::testing::AssertionSuccess();
}

int16_t random_step(std::mt19937& rng)
{
    switch (rng() % 4) {
    case 0: return int16_t(rng());                              // anything, steep or scaled far down
    case 1: return int16_t(int32_t(rng() % 0x2001) - 0x1000);   // up to two map pixels a step
    case 2: return int16_t(rng() % 2 ? 0x800 : -0x800);         // one pixel a step
    default: return 0;
    }
}

uint16_t random_start(std::mt19937& rng, uint32_t map_dots)
{
    switch (rng() % 3) {
    case 0: return uint16_t(rng());                             // anywhere, off the map or wrapping
    case 1: return uint16_t(rng() % (map_dots * 8));            // on the map
    default: return uint16_t(0x10000 - rng() % 0x400);          // just left of or above the map
    }
}

struct random_case {
    uint32_t seed;
    uint16_t reg0;
    uint8_t priority_mode;
};

void run_random_case(const random_case& c)
{
    std::mt19937 rng(c.seed);
    rig_power_on();
    rig_fill_random(rng);
    machine.priority_mode = c.priority_mode;
    machine.int_mask = 0x02;

    uint16_t regs[8];
    regs[0] = c.reg0;
    regs[1] = uint16_t(rng());
    regs[2] = uint16_t(rng() % 32);
    regs[3] = uint16_t(rng());
    regs[4] = uint16_t(rng() % 64);
    regs[5] = uint16_t(rng() % 8 == 0 ? rng() % 512 : 1 + rng() % 80);
    regs[6] = uint16_t(rng() % 8 == 0 ? rng() % 256 : rng() % 40);
    regs[7] = uint16_t(rng());

    // Some stamps are number 0, with orientation bits that must not matter.
    uint32_t base = map_base_of(regs), bytes = map_bytes_of(regs);
    for (uint32_t at = base; at < base + bytes; at += 2)
        if (rng() % 8 == 0) rig_put_word(at, uint16_t(rng() & 0xF800));

    uint32_t map_dots = (c.reg0 & 4) ? 4096 : 256;
    uint32_t trace = uint32_t(regs[7] & 0xFFFE) * 4;
    for (uint32_t line = 0; line < (regs[6] & 0xFFu); line++)
        rig_put_trace(trace + line * 8, random_start(rng, map_dots), random_start(rng, map_dots),
                      random_step(rng), random_step(rng));

    int32_t side_width = rng() % 2 ? 48 : 0;
    std::vector<uint8_t> side_out(ASIC_SIDE_LINES * ASIC_SIDE_ROW, 0xEE);
    asic_side_connect(&side_width, side_out.data());

    std::vector<uint8_t> want(machine.word_ram, machine.word_ram + WRAM_SIZE);
    rig_start(regs);
    oracle_setup setup{};
    held_registers(setup.regs);
    setup.priority_mode = c.priority_mode;
    setup.side_width = side_width;
    std::vector<uint8_t> want_side;
    oracle_run(want.data(), setup, &want_side);

    rig_run_to_end();
    EXPECT_EQ(asic_read_reg(0) & 0x8000, 0) << "the operation ends";
    EXPECT_TRUE(same_word_ram(want));
    EXPECT_EQ(raised_levels, std::vector<int>{1});
    if (side_width) {
        for (size_t i = 0; i < want_side.size(); i++) {
            if (side_out[i] != want_side[i]) {
                ADD_FAILURE() << "side sample " << i % 96 << " of line " << i / 96 << " is " << int(side_out[i])
                              << ", the model has " << int(want_side[i]);
                break;
            }
        }
    } else {
        EXPECT_EQ(side_out[0], 0xEE) << "no side table without side samples";
    }
}

}  // namespace

// Every stamp size, map size, repeat and write mode, on random stamps, maps
// and trace vectors (the map entries give all eight orientations).
TEST(asic_draw, matches_model_in_every_mode)
{
    static const char* const stamp_names[] = {"16-dot stamps", "32-dot stamps"};
    static const char* const map_names[] = {"256-dot map", "4096-dot map"};
    for (uint16_t map = 0; map < 2; map++)
        for (uint16_t stamp = 0; stamp < 2; stamp++)
            for (uint16_t repeat = 0; repeat < 2; repeat++)
                for (uint8_t mode = 0; mode < 4; mode++)
                    for (uint32_t trial = 0; trial < 6; trial++) {
                        random_case c{1000u * map + 100u * stamp + 10u * repeat + mode + 7919u * trial,
                                      uint16_t(map << 2 | stamp << 1 | repeat), mode};
                        SCOPED_TRACE(::testing::Message()
                                     << map_names[map] << ", " << stamp_names[stamp] << (repeat ? ", repeat" : ", no repeat")
                                     << ", write mode " << int(mode) << ", seed " << c.seed);
                        run_random_case(c);
                        if (::testing::Test::HasFailure()) return;
                    }
}

// Each orientation over a whole 256-dot map traced one pixel per step, with
// distinct stamps, so a wrong turn shows as a wrong stamp or a wrong pixel.
TEST(asic_draw, each_orientation_over_whole_map)
{
    for (uint16_t stamp32 = 0; stamp32 < 2; stamp32++) {
        for (uint16_t o = 0; o < 8; o++) {
            SCOPED_TRACE(::testing::Message() << (stamp32 ? "32-dot" : "16-dot") << " stamps, orientation " << o);
            std::mt19937 rng(42 + o + 8 * stamp32);
            rig_power_on();
            rig_fill_random(rng);
            machine.int_mask = 0x02;
            uint16_t regs[8] = {uint16_t(stamp32 << 1), 0x3FE00 / 4, 31, 0x20000 / 4, 0, 128, 128, 0x30000 / 4};
            uint32_t stamps = stamp32 ? 8 : 16;
            for (uint32_t i = 0; i < stamps * stamps; i++)
                rig_put_word(0x3FE00 + 2 * i, uint16_t(o << 13 | (stamp32 ? 4 * (i + 1) : i + 1)));
            for (uint32_t line = 0; line < 128; line++)
                rig_put_trace(0x30000 + 8 * line, uint16_t(8 * 64), uint16_t(8 * (64 + line)), 0x800, 0);

            std::vector<uint8_t> want(machine.word_ram, machine.word_ram + WRAM_SIZE);
            rig_start(regs);
            oracle_setup setup{};
            held_registers(setup.regs);
            oracle_run(want.data(), setup, nullptr);
            rig_run_to_end();
            EXPECT_TRUE(same_word_ram(want));
        }
    }
}

// One map pixel read back through a single stamp whose pixels are numbered,
// so the answer says which stamp pixel a screen position shows.
struct orientation_case {
    const char* name;
    bool stamp32;
    uint16_t orientation;
    int u, v;             // position inside the stamp as drawn
    int from_u, from_v;   // stamp pixel it shows
};

static const orientation_case orientation_cases[] = {
    {"no turn shows the same pixel", false, 0, 1, 2, 1, 2},
    {"flip takes the left column from the right", false, 4, 0, 5, 15, 5},
    {"half turn takes the top left from the bottom right", false, 2, 0, 0, 15, 15},
    {"quarter turn takes the top row from the right column", false, 1, 3, 0, 15, 3},
    {"three quarters take the top row from the left column", false, 3, 3, 0, 0, 12},
    {"flip then quarter turn", false, 5, 3, 0, 15, 12},
    {"flip then half turn is a vertical flip", false, 6, 2, 0, 2, 15},
    {"32-dot half turn crosses cells", true, 2, 0, 0, 31, 31},
    {"32-dot quarter turn", true, 1, 9, 4, 27, 9},
    {"32-dot flip", true, 4, 8, 20, 23, 20},
};

TEST(asic_draw, orientation_known_answers)
{
    for (const orientation_case& c : orientation_cases) {
        SCOPED_TRACE(c.name);
        rig_power_on();
        int dots = c.stamp32 ? 32 : 16;
        uint32_t stamp_base = c.stamp32 ? 0x1000 : 0x0800;   // stamp 32 or 16
        // Mark one stamp pixel: cells column by column, pixels row by row.
        uint32_t cell = uint32_t((c.from_u / 8) * (dots / 8) + c.from_v / 8);
        uint32_t pixel = (stamp_base + cell * 32) * 2 + uint32_t((c.from_v % 8) * 8 + c.from_u % 8);
        uint8_t& b = machine.word_ram[pixel >> 1];
        b = (pixel & 1) ? uint8_t(b | 0x09) : uint8_t(b | 0x90);
        rig_put_word(0x3FE00, uint16_t(c.orientation << 13 | (c.stamp32 ? 32 : 16)));
        asic_write_reg(0, c.stamp32 ? 2 : 0);
        asic_write_reg(1, 0x3FE00 / 4);
        asic_write_reg(7, 0x30000 / 4);
        asic_run(1u << 20);
        int marked = 0;
        for (int v = 0; v < dots; v++)
            for (int u = 0; u < dots; u++) {
                uint8_t got = asic_fetch_pixel((u << 11) + 0x400, (v << 11) + 0x400);
                if (got) {
                    marked++;
                    EXPECT_EQ(u, c.u);
                    EXPECT_EQ(v, c.v);
                }
            }
        EXPECT_EQ(marked, 1);
    }
}

TEST(asic_draw, stamp_zero_reads_as_transparent)
{
    rig_power_on();
    memset(machine.word_ram, 0xFF, 0x200);              // stamp 0's data, whichever size
    for (uint32_t i = 0; i < 256; i++) rig_put_word(0x3FE00 + 2 * i, uint16_t(0xF800 & (i * 0x2900)));
    for (uint16_t reg0 : {uint16_t(0), uint16_t(2)}) {
        asic_write_reg(0, reg0);
        asic_write_reg(1, 0x3FE00 / 4);
        asic_write_reg(6, 0);
        asic_write_reg(7, 0x30000 / 4);
        for (int32_t y = 0; y < (256 << 11); y += 0x1C00)
            for (int32_t x = 0; x < (256 << 11); x += 0x1C00) ASSERT_EQ(asic_fetch_pixel(x, y), 0);
    }

    // Drawn: write mode 2 keeps what was there, write mode 0 clears it.
    static const struct {
        const char* name;
        uint8_t mode;
        uint8_t want;
    } modes[] = {{"write mode 0 writes the 0", 0, 0x00}, {"write mode 2 keeps the old pixels", 2, 0x77}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        memset(machine.word_ram + 0x20000, 0x77, 0x100);
        machine.priority_mode = m.mode;
        rig_put_trace(0x30000, 0, 0, 0x800, 0);
        uint16_t regs[8] = {0, 0x3FE00 / 4, 0, 0x20000 / 4, 0, 8, 1, 0x30000 / 4};
        rig_start(regs);
        rig_run_to_end();
        EXPECT_EQ(machine.word_ram[0x20000], m.want);
        EXPECT_EQ(machine.word_ram[0x20003], m.want);
        EXPECT_EQ(machine.word_ram[0x20004], 0x77) << "only the row's 8 pixels";
    }
}

// Without repeat, every side of the map reads 0; with it, the map wraps.
TEST(asic_draw, map_edges)
{
    rig_power_on();
    for (uint32_t i = 0; i < 0x20000; i++) machine.word_ram[i] = uint8_t(0x11 * (1 + i % 15));
    for (uint32_t i = 0; i < 256; i++) rig_put_word(0x3FE00 + 2 * i, uint16_t(1 + i));
    const int32_t map = 256 << 11;
    static const struct {
        const char* name;
        int32_t x, y;
    } outside[] = {
        {"left of the map", -1, 100 << 11},
        {"above the map", 100 << 11, -0x800},
        {"right of the map", map, 5 << 11},
        {"below the map", 5 << 11, map + 0x7FF},
        {"far beyond in 24 bits", 0x7FF800, 0},
    };
    for (const auto& c : outside) {
        SCOPED_TRACE(c.name);
        asic_write_reg(0, 0);
        asic_write_reg(1, 0x3FE00 / 4);
        asic_write_reg(7, 0);
        EXPECT_EQ(asic_fetch_pixel(c.x, c.y), 0);
        asic_write_reg(0, 1);
        asic_write_reg(7, 0);
        uint32_t wx = uint32_t(c.x) & uint32_t(map - 1), wy = uint32_t(c.y) & uint32_t(map - 1);
        EXPECT_EQ(asic_fetch_pixel(c.x, c.y), asic_fetch_pixel(int32_t(wx), int32_t(wy))) << "repeat wraps";
        EXPECT_NE(asic_fetch_pixel(int32_t(wx), int32_t(wy)), 0);
    }
}

// Coordinates are 24 bits: a line that starts left of the map at start value
// 0xFFF8 (one pixel short of 2^13) enters the map at its left edge.
TEST(asic_draw, coordinates_wrap_at_24_bits)
{
    rig_power_on();
    for (uint32_t i = 0; i < 0x20000; i++) machine.word_ram[i] = uint8_t(0x11 * (1 + i % 15));
    for (uint32_t i = 0; i < 256; i++) rig_put_word(0x3FE00 + 2 * i, uint16_t(1 + i));
    asic_write_reg(0, 0);
    asic_write_reg(1, 0x3FE00 / 4);
    asic_write_reg(7, 0);
    EXPECT_EQ(asic_fetch_pixel(0xFFF800, 0), 0);
    for (int32_t x = 0; x < (256 << 11); x += 0x500)
        ASSERT_EQ(asic_fetch_pixel(0x1000000 + x, 0x3000), asic_fetch_pixel(x, 0x3000)) << x;
}

// Whatever the registers hold, nothing outside word RAM changes: the image
// buffer, the trace table and the map all sit at the very top and wrap.
TEST(asic_draw, writes_stay_inside_word_ram)
{
    std::mt19937 rng(7);
    rig_power_on();
    rig_fill_random(rng);
    memset(machine.prg_ram, 0xA5, sizeof machine.prg_ram);
    memset(machine.backup_ram_raw, 0x5A, sizeof machine.backup_ram_raw);
    machine.priority_mode = 0;
    uint16_t regs[8] = {5, 0xFFFF, 31, 0xFFFF, 63, 511, 255, 0xFFFF};
    for (uint32_t line = 0; line < 255; line++)
        rig_put_trace(0x3FFF8 + 8 * line, uint16_t(rng()), uint16_t(rng()), int16_t(rng()), int16_t(rng()));
    int32_t side_width = 48;
    std::vector<uint8_t> side_out(ASIC_SIDE_LINES * ASIC_SIDE_ROW);
    asic_side_connect(&side_width, side_out.data());

    std::vector<uint8_t> want(machine.word_ram, machine.word_ram + WRAM_SIZE);
    rig_start(regs);
    oracle_setup setup{};
    held_registers(setup.regs);
    setup.side_width = 48;
    std::vector<uint8_t> want_side;
    oracle_run(want.data(), setup, &want_side);
    rig_run_to_end();

    EXPECT_TRUE(same_word_ram(want));
    EXPECT_EQ(std::vector<uint8_t>(side_out.begin(), side_out.end()), want_side);
    for (uint8_t b : machine.prg_ram) ASSERT_EQ(b, 0xA5);
    for (uint8_t b : machine.backup_ram_raw) ASSERT_EQ(b, 0x5A);
}

// The side-sample hook: only connected widths sample, at most 128 lines and 48
// samples a side.
TEST(asic_draw, side_samples)
{
    std::mt19937 rng(11);
    rig_power_on();
    rig_fill_random(rng);
    for (uint32_t line = 0; line < 200; line++)
        rig_put_trace(0x30000 + 8 * line, uint16_t(0x400 + line), uint16_t(0x300), 0x700, int16_t(line));
    uint16_t regs[8] = {0, 0x3FE00 / 4, 7, 0x20000 / 4, 0, 64, 200, 0x30000 / 4};

    static const struct {
        const char* name;
        int32_t width;
        int model_width;
    } widths[] = {
        {"width 48 fills both halves", 48, 48},
        {"width 5 fills the first five of each half", 5, 5},
        {"a width past 48 takes 48", 60, 48},
    };
    for (const auto& w : widths) {
        SCOPED_TRACE(w.name);
        int32_t width = w.width;
        std::vector<uint8_t> side_out(ASIC_SIDE_LINES * ASIC_SIDE_ROW, 0xEE);
        std::vector<uint8_t> keep(machine.word_ram, machine.word_ram + WRAM_SIZE);
        asic_side_connect(&width, side_out.data());
        rig_start(regs);
        oracle_setup setup{};
        held_registers(setup.regs);
        setup.side_width = w.model_width;
        std::vector<uint8_t> want(keep), want_side;
        oracle_run(want.data(), setup, &want_side);
        rig_run_to_end();
        ASSERT_EQ(want_side.size(), size_t(ASIC_SIDE_LINES * ASIC_SIDE_ROW)) << "128 lines of 200";
        for (size_t i = 0; i < want_side.size(); i++) {
            size_t g = i % 96;
            bool sampled = g < size_t(w.model_width) || (g >= 48 && g < size_t(48 + w.model_width));
            if (sampled) {
                ASSERT_EQ(side_out[i], want_side[i]) << "line " << i / 96 << " byte " << g;
            }
        }
        memcpy(machine.word_ram, keep.data(), WRAM_SIZE);
        regs[6] = 200;
    }

    // Disconnected, or a width of 0: the buffer is left alone.
    int32_t zero = 0;
    std::vector<uint8_t> side_out(ASIC_SIDE_LINES * ASIC_SIDE_ROW, 0xEE);
    asic_side_connect(&zero, side_out.data());
    rig_start(regs);
    rig_run_to_end();
    EXPECT_EQ(side_out, std::vector<uint8_t>(ASIC_SIDE_LINES * ASIC_SIDE_ROW, 0xEE));

    // An operation of no lines samples nothing: the earlier operation's table
    // must not reach the buffer.
    int32_t wide = 48;
    asic_side_connect(&wide, side_out.data());
    regs[6] = 0;
    rig_start(regs);
    rig_run_to_end();
    EXPECT_EQ(side_out, std::vector<uint8_t>(ASIC_SIDE_LINES * ASIC_SIDE_ROW, 0xEE)) << "no lines drawn";
}
