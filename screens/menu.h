// screens/menu.h — the in-game menu: the item table rebuilt every frame, the
// keyboard, pad and pointer handling, the controls page's state, and what the
// main loop and the window hand over (pointer events, preview pictures).
// Drawing lives in screens/menu_draw.h, the controls page in
// screens/controls_page.h.
//
// One frame is input, then drawing, then presenting: menu_frame does all three;
// menu_input, menu_compose and menu_present are the three on their own, so a
// test can drive the menu with no window. The clock is menu.now (the platform's clock
// unless a test puts its own there); keys and pad buttons come from the input
// layer (host/input.h). Main thread only.
#pragma once
#include <cstdint>

#include "ui/present_layout.h"   // gl_rect

enum menu_result : int32_t { MENU_STAY = 0, MENU_START = 1, MENU_RESUME = 2, MENU_QUIT = 3, MENU_RESET = 4 };
enum menu_kind : int32_t { MENU_ACTION = 0, MENU_CHOICE = 1, MENU_SLIDER = 2 };
enum menu_action : int32_t {
    ACTION_NONE = 0, ACTION_START = 1, ACTION_CONTROLS = 2, ACTION_RESET = 3, ACTION_QUIT = 4, ACTION_SOUND = 5
};
// What the preview pane shows for a row.
enum menu_preview : int32_t {
    PREVIEW_SCENE0 = 0, PREVIEW_SCENE1 = 1, PREVIEW_ANY = -1, PREVIEW_SOUND = -2, PREVIEW_INTRO = -3
};
enum menu_page : int32_t { PAGE_LIST = 0, PAGE_CONTROLS = 1 };
enum menu_capture : int32_t { CAPTURE_NONE = 0, CAPTURE_KEY = 1, CAPTURE_PAD = 2 };
// The seven keys with their own repeat state.
enum menu_key : int32_t { MKEY_UP, MKEY_DOWN, MKEY_LEFT, MKEY_RIGHT, MKEY_ENTER, MKEY_ESC, MKEY_TAB, MKEY_COUNT };

constexpr int32_t MENU_MAX_ITEMS = 32;
constexpr int32_t CONTROLS_ROWS = 18;          // sixteen slots, "Reset to defaults", "Back"
constexpr double KEY_REPEAT_FIRST = 0.4;       // seconds from a press to its first repeat
constexpr double KEY_REPEAT_NEXT = 0.12;       // between later repeats
constexpr double KEY_RELEASE_GUARD = 0.06;     // a release shorter than this is no release

struct menu_item {
    const char* label;
    int32_t kind;                 // menu_kind
    int32_t* value;               // the settings field the row edits, or null
    int32_t min, max, step;       // step 0 counts as 1
    const char* const* choices;   // display text of each value (every choice row starts at 0)
    const char* help;
    int32_t preview;              // menu_preview
    int32_t action;               // menu_action
};

struct key_repeat_state {
    uint8_t held;
    double next_repeat;     // when a held key acts again
    double release_start;   // when it was let go; 0 while pressed or not releasing
};

struct menu_state {
    menu_item items[MENU_MAX_ITEMS] = {};
    int32_t item_count = 0, selected = 0;
    int32_t page = PAGE_LIST;
    int32_t controls_row = 0, controls_column = 0, capture = CAPTURE_NONE;
    int32_t hover = -1;
    int32_t scene_toggle = -1;       // -1 each row picks its scene, else the scene every row shows
    float highlight = -1.0f;         // the highlight bar's row, eased towards the selection
    double highlight_time = 0;       // clock at the last easing step
    bool highlight_started = false;  // the first easing step has no time step
    key_repeat_state keys[MKEY_COUNT] = {};
    bool pressed[MKEY_COUNT] = {};   // this frame's presses (repeats included)

    int32_t pointer_x = -1, pointer_y = -1;   // window pixels
    int32_t wheel = 0;                         // notches since the last frame, away from the user positive
    uint8_t click = 0, button = 0;
    bool u_down = false;                       // the U key at the previous frame (update button shortcut)
    gl_rect update_button = {};              // the update button, from the last drawn footer

    // Previews handed over by the main loop; all absent until then.
    const uint32_t* scenes[2] = {};            // 224 rows of scene_width pixels
    int32_t scene_width[2] = {};
    int32_t sample_frames = 0;                 // stereo frames of each sound sample
    const uint32_t* wide_scenes[2] = {};       // 224 rows of wide_width pixels
    int32_t wide_width[2] = {}, wide_x[2] = {};   // wide_x: where the 320-column picture starts inside
    const uint32_t* images[2] = {};            // 0 the title picture, 1 the intro movie picture
    int32_t image_width[2] = {}, image_height[2] = {};

    // A short word from the main loop shown where the previews' placeholder
    // says "Warming up…" ("Starting…", a disc that will not start); null: none.
    const char* note = nullptr;

    double (*now)();                 // seconds, monotonic
    bool ui_test = false;            // the UI-test mode: the highlight never eases
};
extern menu_state menu;

// The main loop's calls.
int32_t menu_frame(bool booted);     // input, drawing and presenting of one frame; a menu_result
void menu_reset();                   // when the menu opens: list page, row 0, held keys wait for a release
void menu_set_page(int32_t selected, int32_t page);
void menu_pointer_event(int32_t x, int32_t y, bool button_down, int32_t wheel);   // wheel: x = y = -1
void menu_set_previews(const uint32_t* const scenes[2], const int32_t widths[2], int32_t sample_frames);
void menu_set_wide_previews(const uint32_t* const scenes[2], const int32_t widths[2], const int32_t x_offsets[2]);
void menu_set_image(int32_t index, const uint32_t* pixels, int32_t width, int32_t height);

// The parts of one frame. menu_input handles the input of a window width x
// height (the buffers of the drawing follow that size) and returns the
// menu_result; menu_compose draws the frame into the drawing's frame buffer.
int32_t menu_input(bool booted, int32_t width, int32_t height);
void menu_compose(bool booted);
void menu_present(bool booted);      // the frame buffer and the live previews through the presenter

// The model, for the drawing and the tests.
void menu_build(bool booted);                       // the item table of this frame
bool menu_item_enabled(const menu_item& item);
void menu_step_value(const menu_item& item, int32_t direction);   // wraps choices, clamps sliders
bool key_repeat(int32_t virtual_key, uint32_t pad_mask, key_repeat_state& state);  // a press or repeat now
void key_repeat_hold(key_repeat_state& state);      // counts as held until let go for the guard time
float menu_smooth(float target);                    // the shared highlight position, eased
int32_t menu_hover_row(int32_t x, int32_t y);       // the row under window pixel (x, y), or -1
float menu_row_height(int32_t count);               // logical units per row of the list
int32_t menu_scene_for(int32_t preview);            // the scene (0 or 1) the pane shows for a row's preview
