// console/vdp.h — the video display processor: memories and registers, the
// host ports (data, control, status, HV counter, PSG pass-through), the three
// DMA modes with the main CPU stall, the interrupt flags, the line renderer and
// the frame capture.
#pragma once
#include <cstddef>
#include <cstdint>
#include "console/argb_image.h"

struct state_stream;

// Called before a 68000-to-VRAM transfer with the destination address, the
// source byte address and the length in words.
using vdp_dma_hook_fn = void (*)(uint32_t destination, uint32_t source, uint32_t length);
// For a screen column outside the active width: the plane column to fetch, or
// VDP_TRANSPARENT_COLUMN; may add to dy, which moves the plane row.
using vdp_column_hook_fn = int (*)(bool plane_a, int x, int line, int& dy);
// For a screen column outside the active width: the colour index 0-15 to show,
// or a negative value to fetch the plane as usual.
using vdp_fetch_hook_fn = int (*)(bool plane_a, int line, int x, int hscroll, int plane_row);

constexpr int VDP_TRANSPARENT_COLUMN = -100000;
constexpr int VDP_MAX_LINE_WIDTH = 448;
constexpr int VDP_MAX_LINES = 240;

struct vdp_state {
    // The saved block, 65,800 bytes in this order (reserved bytes kept as held).
    uint8_t vram[65536];          // 68000 byte order
    uint16_t cram[64];            // 0000 BBB0 GGG0 RRR0
    uint16_t vsram[40];           // 11 bits
    uint8_t regs[24];
    uint16_t address;
    uint8_t code;                 // CD0-CD5
    uint8_t pending;              // first word of a two-word command written
    uint8_t fill_pending;         // a DMA fill waits for its data word
    uint8_t reserved0;
    uint16_t status_base;
    uint8_t reserved1[4];
    uint32_t hcounter;            // horizontal-interrupt line counter
    uint8_t vint_pending;
    uint8_t hint_pending;
    uint16_t read_buffer;
    uint8_t reserved2[4];
    int32_t active_width;         // 256 or 320
    int32_t dma_stall;            // main CPU cycles owed; the scheduler takes them

    // Beside the block; saved separately except active_height.
    int32_t active_height;        // 224 or 240, fixed at each frame start
    uint8_t sprite_cache[80 * 4]; // bytes 0-3 of each sprite attribute entry
    uint8_t odd_field;
    int32_t render_line;          // the line last passed to vdp_render_line
    uint16_t dma_latch;           // last word fetched by a word-RAM-sourced DMA
    uint8_t sprite_overflow;      // status bit 6
    uint8_t sprite_collision;     // status bit 5
};

// Set by the widescreen set-up at every frame start; zero or empty at process
// start. vdp_reset leaves them alone: they belong to their owner.
struct vdp_wide_controls {
    int32_t extra_left;           // columns drawn left of screen column 0
    int32_t extra_right;          // columns drawn right of the last screen column
    vdp_column_hook_fn column_hook;
    vdp_fetch_hook_fn fetch_hook;
    vdp_dma_hook_fn dma_hook;
};

// Row L holds line L; pixel j is screen column j - extra_left. 0x00RRGGBB.
struct vdp_frame_buffer {
    uint32_t pixels[VDP_MAX_LINES][VDP_MAX_LINE_WIDTH];
    int32_t row_width[VDP_MAX_LINES];
};

// Entry B*64 + G*8 + R of each table is 0x00RRGGBB.
struct vdp_colour_tables {
    uint32_t normal[512];
    uint32_t shadow[512];
    uint32_t highlight[512];
};

extern vdp_state vdp;
extern vdp_wide_controls vdp_wide;
extern vdp_frame_buffer frame_buffer;
extern vdp_colour_tables colour_tables;

constexpr size_t VDP_SAVED_BLOCK_SIZE = 65800;
constexpr size_t VDP_STATE_SECTION_SIZE = 66129;

// Ports (vdp_ports.cpp)
uint16_t vdp_read_word(uint32_t address);            // port read; the low five bits select the port
uint8_t vdp_read_byte(uint32_t address);             // a byte of the port word
void vdp_write_word(uint32_t address, uint16_t value);
void vdp_write_byte(uint32_t address, uint8_t value);
void vdp_write_control(uint16_t word);               // control port word: command latch, registers, DMA start
void vdp_write_data(uint16_t word);                  // one word into the memory that `code` selects
void vdp_vram_write8(uint16_t address, uint8_t value); // one VRAM byte, keeping the sprite cache in step
uint16_t vdp_read_status();                          // status word; clears the latch and the sprite flags
uint16_t vdp_read_hv();                              // HV counter at sys_clock_now
int vdp_irq_level();                                 // the main CPU's level from the VDP: 0, 4 or 6
void vdp_irq_ack(int level);                         // clears the flag of level 6 or 4

// DMA (vdp_dma.cpp)
int32_t vdp_dma_68k();                               // 68000-to-VDP transfer; returns the stall added
void vdp_dma_fill(uint16_t word);                    // the fill, after its data word was written once
void vdp_dma_copy();                                 // VRAM to VRAM

// Renderer (vdp_render.cpp, vdp_planes.cpp, vdp_sprites.cpp)
void vdp_frame_start();                              // odd field toggles, active height fixed
void vdp_render_line(int line);                      // interrupt timing and drawing of line 0-261
void vdp_render_plane_line(uint8_t* buffer, int line, bool plane_a, int window_start, int window_end);
void vdp_render_window_line(uint8_t* buffer, int line, int window_start, int window_end);
void vdp_render_sprite_line(uint8_t* buffer, int line);
int vdp_line_width();                                // extra_left + active_width + extra_right, at most 448

// Capture (vdp_capture.cpp)
void vdp_capture_argb(uint32_t* pixels, int32_t& width, int32_t& height); // room for 448 x 240
void vdp_capture_image(argb_image& image);

// Lifecycle (vdp_state.cpp)
void vdp_reset();                                    // power-on state, colour tables built
void vdp_build_colour_tables();
void vdp_save_state(state_stream& s);                // the 66,129-byte section, saving or loading
bool vdp_state_valid();                             // after a load: every field in the range the VDP can reach
