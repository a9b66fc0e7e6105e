// console/asic.h — the graphics ASIC: draws a rotated and scaled view of a
// stamp map into an image buffer in word RAM, one line per trace vector, at a
// fixed cost in sub cycles per line, and raises sub level 1 when done.
//
// Word RAM is addressed in 2M order. Pixels are nibbles: pixel p is byte p >> 1,
// the high nibble for even p. Every access is wrapped into word RAM, so no
// register value reaches outside it.
#pragma once
#include <cstdint>

struct state_stream;

struct asic_state {
    uint16_t asic_regs[8];        // registers 0-7 as written (masked)
    uint8_t asic_busy;            // 1 while an operation runs
    uint32_t asic_trace_addr;     // word-RAM byte address of the next trace vector
    uint32_t asic_dest_addr;      // pixel address of the next line's first pixel
    uint32_t asic_cell_step;      // last pixel of a cell row -> same row of the next cell right
    uint32_t asic_coord_mask;     // 0x7FFFF (256-dot map) or 0x7FFFFF (4,096-dot map)
    uint32_t asic_stamp_shift;    // coordinate -> stamp column/row: 15 (16-dot) or 16 (32-dot)
    uint32_t asic_row_shift;      // stamps per map row = 2^shift
    uint32_t asic_map_base;       // word-RAM byte address of the stamp map
    int32_t asic_countdown;       // sub cycles until the next line is drawn
    uint32_t asic_line_cost;      // sub cycles per line
};

extern asic_state asic;

constexpr int ASIC_SIDE_LINES = 128;      // lines sampled per operation, at most
constexpr int ASIC_SIDE_ROW = 96;         // bytes per line: left samples at 0, right at 48
constexpr int ASIC_SIDE_MAX_WIDTH = 48;   // samples per line end, at most

void asic_init_tables();                          // power-on: registers and busy cleared, tables built
void asic_write_reg(int index, uint16_t value);   // register 0-7; register 7 starts in 2M mode
uint16_t asic_read_reg(int index);
void asic_run(uint32_t sub_cycles);               // advances a running operation by consumed sub cycles
void asic_save_state(state_stream& s);            // the 53-byte section, saving or loading
bool asic_state_valid();                         // after a load: latched settings and pace in range
uint8_t asic_fetch_pixel(int32_t x, int32_t y);   // 4-bit map pixel at 13.11 fixed-point coordinates

// Side samples for the widescreen picture: pixels traced beyond both ends of
// each line. `width` is read at every line (0 = off, clamped to 48); at the end
// of an operation that sampled, the 128 x 96 side table is copied to `buffer`
// (12,288 bytes). Null pointers disconnect. Side samples are not saved.
void asic_side_connect(const int32_t* width, uint8_t* buffer);
