// screens/menu.cpp — the menu's item table, its keys and pointer, and one frame of
// input on the list page.
#include "screens/menu.h"

#include <cmath>

#include "host/audio_out.h"
#include "host/input.h"
#include "host/settings.h"
#include "host/update_check.h"
#include "movie/movie_hooks.h"
#include "platform/platform.h"
#include "screens/controls_page.h"
#include "screens/menu_draw.h"

// Keeps the one menu state and turns keys, pad and pointer into changes of settings or a
// menu_result. Pointer events gather in menu between frames; menu_input then rebuilds the rows,
// works out the repeat keys, hands the frame to the controls page or the list page, and clears the
// click and wheel. Rows point straight into settings, so a step takes effect there at once. Time
// is read through menu.now, so repeats and easing follow whichever clock is set.
menu_state menu = {.now = win_time_seconds};

namespace {

// A text's position is the stored value: filter 3 is CRT and aspect 2 is True16:9, and
// menu_item_enabled tests for those numbers. Reordering a list changes what the settings mean.
const char* const filter_texts[] = {"Sharp", "Smooth", "Scale4x", "CRT"};
const char* const mask_texts[] = {"Grille", "Shadow", "Slot"};
const char* const aspect_texts[] = {"4:3", "16:9 blur-fill", "True16:9"};
const char* const off_on_texts[] = {"Off", "On"};
const char* const side_fill_texts[] = {"Black bars", "Blur-fill"};
const char* const sound_texts[] = {"Accurate", "Clean"};
const char* const controller_texts[] = {"3 button", "6 button"};
const char* const intro_texts[] = {"Remastered", "Original"};

// One row of the table; value is the settings field. Its range is the
// settings' own (the values a loaded file is kept to).
struct item_row {
    const char* label;
    int32_t kind;
    // A pointer to member lets the table stay constant; menu_build turns it into an address inside
    // settings and looks up the range with it.
    int32_t settings_block::*value;
    int32_t step;
    const char* const* choices;
    const char* help;
    int32_t preview, action;
};

constexpr int32_t CH = MENU_CHOICE, SL = MENU_SLIDER;
// Shown in this order. These 16 rows and up to 4 action rows make 20, which must stay within
// MENU_MAX_ITEMS.
const item_row setting_rows[] = {
    {"Filter", CH, &settings_block::filter, 1, filter_texts, "How the pixels get drawn.", PREVIEW_SCENE0, 0},
    {"CRT mask", CH, &settings_block::crt_mask, 1, mask_texts, "Phosphor pattern. Easier to see fullscreen.",
     PREVIEW_SCENE0, 0},
    {"Scanlines", SL, &settings_block::crt_scanlines, 10, nullptr, "Scanline strength.", PREVIEW_SCENE0, 0},
    {"Glow", SL, &settings_block::crt_glow, 10, nullptr, "Bloom around bright stuff.", PREVIEW_SCENE0, 0},
    {"Curvature", CH, &settings_block::crt_curvature, 1, off_on_texts, "Curved glass, dark corners.",
     PREVIEW_SCENE0, 0},
    {"Aspect", CH, &settings_block::screen, 1, aspect_texts,
     "True16:9 shows more of each stage, like the game's later edition. 4:3 is how it looked on a TV; "
     "16:9 blur-fill blurs the picture into the sides.",
     PREVIEW_SCENE1, 0},
    {"4:3 screens", CH, &settings_block::wide_fill, 1, side_fill_texts,
     "In True16:9, what fills the sides of the screens that stay 4:3: Time Attack, RAM Data, Visual Mode, the movies.",
     PREVIEW_SCENE0, 0},
    {"Integer scale", CH, &settings_block::integer_scale, 1, off_on_texts, "Even pixels. Might leave borders.",
     PREVIEW_SCENE0, 0},
    {"Sound", CH, &settings_block::sound, 1, sound_texts,
     "Accurate adds the output filter of the console's first model on FM and PSG. CD music is never filtered. "
     "Enter plays a sample.",
     PREVIEW_SOUND, ACTION_SOUND},
    {"Volume", SL, &settings_block::volume, 10, nullptr, "Volume.", PREVIEW_SOUND, 0},
    {"Fullscreen", CH, &settings_block::fullscreen, 1, off_on_texts, "F11 works too.", PREVIEW_ANY, 0},
    {"VSync", CH, &settings_block::vsync, 1, off_on_texts, "No tearing.", PREVIEW_ANY, 0},
    {"Show FPS", CH, &settings_block::show_fps, 1, off_on_texts, "Frame counter in the corner.", PREVIEW_ANY, 0},
    {"Fast-forward", SL, &settings_block::ff_speed, 1, nullptr, "Speed while holding Tab.", PREVIEW_ANY, 0},
    {"Intro", CH, &settings_block::intro, 1, intro_texts, nullptr, PREVIEW_INTRO, 0},
    {"Controller", CH, &settings_block::six_button, 1, controller_texts,
     "Vasko CD was made for the 3 button pad.", PREVIEW_ANY, 0},
};

menu_item action_item(const char* label, const char* help, int32_t action)
{
    // The null value is what makes menu_step_value ignore action rows.
    return {label, MENU_ACTION, nullptr, 0, 0, 0, nullptr, help, PREVIEW_ANY, action};
}

// The seven repeat keys: virtual key and pad buttons (pad_bits numbering).
struct repeat_key {
    int32_t vk;
    uint32_t pad_mask;
};
// Indexed by menu_key, so the order must match that enum. Where a mask has several bits, one of
// them is enough for a press.
const repeat_key repeat_keys[MKEY_COUNT] = {
    {38, 0x22000}, {40, 0x44000}, {37, 0x88000}, {39, 0x110000}, {13, 0x1}, {27, 0x202}, {9, 0x8},
};

constexpr int32_t VK_U = 85;

void play_sample()
{
    const stereo_frame* clip = preview_clip_buffer(settings.sound == 0);
    // Stays silent until the main loop has handed over a sample length, or when there is no clip.
    if (clip && menu.sample_frames != 0) audio_out_play_clip(clip, menu.sample_frames);
}

// Enter on the selected row (a key or a click on an action row).
int32_t enter_row(bool booted)
{
    const menu_item& item = menu.items[menu.selected];
    switch (item.action) {
    case ACTION_START:
        return booted ? MENU_RESUME : MENU_START;
    case ACTION_CONTROLS:
        menu.page = PAGE_CONTROLS;
        menu.controls_row = 0;
        menu.controls_column = 0;
        return MENU_STAY;
    case ACTION_RESET:
        return MENU_RESET;
    case ACTION_QUIT:
        return MENU_QUIT;
    case ACTION_SOUND:
        play_sample();
        return MENU_STAY;
    default:
        // Enter moves a choice forward but leaves a slider alone. The Sound row never gets here:
        // its Enter plays the sample, and left or right changes it.
        if (item.kind == MENU_CHOICE) menu_step_value(item, +1);
        return MENU_STAY;
    }
}

int32_t list_page_input(bool booted)
{
    int32_t result = MENU_STAY;
    // A copy, because a click on an action row below counts as Enter too.
    bool enter = menu.pressed[MKEY_ENTER];

    if (update_available()) {
        // The rectangle comes from the last drawn footer, so the click is tested against the
        // button as it was on screen.
        const gl_rect& b = menu.update_button;
        bool inside = menu.pointer_x >= b.x && menu.pointer_x < b.x + b.width && menu.pointer_y >= b.y &&
                      menu.pointer_y < b.y + b.height;
        bool u_now = key_down(VK_U);
        // The previous frame's U state makes a held key open the page once instead of on every
        // frame.
        if ((menu.click && inside) || (u_now && !menu.u_down)) open_release_page();
    }

    menu.hover = menu_hover_row(menu.pointer_x, menu.pointer_y);
    if (menu.hover >= 0) {
        const menu_item& item = menu.items[menu.hover];
        if (menu.click) {
            menu.selected = menu.hover;
            if (item.kind == MENU_ACTION) enter = true;
            else menu_step_value(item, +1);
        }
        if (menu.wheel != 0) {
            menu.selected = menu.hover;
            // Only the sign counts: three notches gathered in one frame still make one step.
            menu_step_value(item, menu.wheel > 0 ? +1 : -1);
        }
    }

    int32_t count = menu.item_count;
    // The list always has rows after menu_build, so the remainder is never taken by 0. With 20
    // rows, up from row 0 gives 19.
    if (menu.pressed[MKEY_UP]) menu.selected = (menu.selected + count - 1) % count;
    if (menu.pressed[MKEY_DOWN]) menu.selected = (menu.selected + 1) % count;
    if (menu.pressed[MKEY_LEFT]) menu_step_value(menu.items[menu.selected], -1);
    if (menu.pressed[MKEY_RIGHT]) menu_step_value(menu.items[menu.selected], +1);
    if (menu.pressed[MKEY_TAB]) {
        // The first Tab shows the scene the selected row would not have picked, so it always
        // changes something: on Aspect, which prefers scene 1, it gives 0. From then on the choice
        // holds for every row, and Tab flips it.
        if (menu.scene_toggle < 0) menu.scene_toggle = menu.items[menu.selected].preview == PREVIEW_SCENE1 ? 0 : 1;
        else menu.scene_toggle ^= 1;
    }
    if (enter) result = enter_row(booted);
    // Comes last, so Esc wins over an Enter in the same frame. Before the game has booted there is
    // nothing to resume and Esc does nothing here.
    if (menu.pressed[MKEY_ESC] && booted) result = MENU_RESUME;
    return result;
}

}  // namespace

void menu_build(bool booted)
{
    int32_t n = 0;
    menu.items[n++] = action_item(booted ? "Resume" : "Start game", "Esc brings you back here.", ACTION_START);
    for (const item_row& r : setting_rows) {
        menu_item& it = menu.items[n++];
        setting_range range = settings_range(r.value);
        // The address points into the global settings, so editing the item edits the setting
        // itself.
        it = {r.label, r.kind, &(settings.*r.value), range.min, range.max, r.step, r.choices, r.help, r.preview,
              r.action};
        if (r.value == &settings_block::intro)
            it.help = settings.intro == 1 ? "The game's own opening." : movie_menu_caption();
    }
    menu.items[n++] = action_item("Controls", "Remap keys and pads.", ACTION_CONTROLS);
    if (booted) menu.items[n++] = action_item("Reset", "Restart from power-on. Your save is kept.", ACTION_RESET);
    menu.items[n++] = action_item("Quit", "See you, Vasko.", ACTION_QUIT);
    menu.item_count = n;
    // The list is one row shorter without Reset, and menu_set_page does not check the upper end. A
    // selection of 19 in a list of 19 becomes 18.
    if (menu.selected >= n) menu.selected = n - 1;
    if (menu.selected < 0) menu.selected = 0;
}

bool menu_item_enabled(const menu_item& item)
{
    // Rows are recognised by the address of their field, not by label or position. An action row's
    // null matches none of them and counts as enabled.
    const int32_t* v = item.value;
    if (v == &settings.crt_mask || v == &settings.crt_scanlines || v == &settings.crt_glow ||
        v == &settings.crt_curvature)
        return settings.filter == 3;
    if (v == &settings.wide_fill) return settings.screen == 2;
    return true;
}

void menu_step_value(const menu_item& item, int32_t direction)
{
    if (!item.value || !menu_item_enabled(item)) return;
    int32_t step = item.step != 0 ? item.step : 1;
    // In 64 bits: a hand-edited value near the limits of int32 must not overflow.
    int64_t v = int64_t(*item.value) + int64_t(direction) * step;
    // Choices wrap: in a range of 0 to 3, one step up from 3 gives 4 and lands on 0. Sliders stop
    // at the end: in a range of 0 to 100, 95 plus 10 gives 100. Either way a value that was out of
    // range is back inside after one step.
    if (item.kind == MENU_CHOICE) {
        if (v < item.min) v = item.max;
        else if (v > item.max) v = item.min;
    } else {
        if (v < item.min) v = item.min;
        else if (v > item.max) v = item.max;
    }
    *item.value = int32_t(v);
}

// Key and pad buttons share one state, so holding both gives one press. It must be called every
// frame, since releases are timed here as well. A key held from time 0 acts at 0, then from 0.4,
// then every 0.12 seconds or at the first frame after.
bool key_repeat(int32_t virtual_key, uint32_t pad_mask, key_repeat_state& state)
{
    double now = menu.now();
    bool pressed = key_down(virtual_key) || (pad_bits() & pad_mask) != 0;
    if (pressed) {
        // Forgets a release that was too short. A key let go at 1.00 and down again at 1.04 is
        // still held, so contact bounce makes no second press.
        state.release_start = 0;
        if (!state.held) {
            state.held = 1;
            state.next_repeat = now + KEY_REPEAT_FIRST;
            return true;
        }
        if (now >= state.next_repeat) {
            // Counted from now, not from the planned time, so a slow frame gives one repeat
            // instead of a burst to catch up.
            state.next_repeat = now + KEY_REPEAT_NEXT;
            return true;
        }
        return false;
    }
    if (state.held) {
        // The value 0 doubles as "no release running"; the first frame without the key starts the
        // timing.
        if (state.release_start == 0) state.release_start = now;
        else if (now - state.release_start > KEY_RELEASE_GUARD) state.held = 0;
    }
    return false;
}

void key_repeat_hold(key_repeat_state& state)
{
    state.held = 1;
    // A time the clock never reaches, so the key cannot repeat. It acts again only after a release
    // longer than the guard; a press before that is swallowed.
    state.next_repeat = 1e300;
    state.release_start = 0;
}

float menu_smooth(float target)
{
    double now = menu.now();
    double dt = menu.highlight_started ? now - menu.highlight_time : 0;
    menu.highlight_started = true;
    menu.highlight_time = now;
    float& p = menu.highlight;
    // Jumps instead of easing on first use, in the UI test, or over more than 6 rows, as when the
    // selection wraps from one end to the other.
    if (p < 0 || std::fabs(target - p) > 6 || menu.ui_test) p = target;
    // Covers a share of the remaining distance that grows with the frame time: at 1/60 second
    // about 0.37, so from row 2 towards 3 it reaches 2.37. The cap at 1 makes a long frame land on
    // the target and not beyond it.
    p += float(std::fmin(1.0, dt * 22)) * (target - p);
    // Easing alone would only creep closer, so the last hundredth of a row is snapped.
    if (std::fabs(target - p) <= 0.01f) p = target;
    return p;
}

float menu_row_height(int32_t count)
{
    // Rows shrink once the list would overflow its space. The test for 0 avoids a division by
    // zero.
    return count > 0 ? std::fmin(30.0f, MENU_LIST_SPACE / float(count)) : 30.0f;
}

// Relies on the item count and the drawing scale, so menu_build and menu_fit come before it in a
// frame.
int32_t menu_hover_row(int32_t x, int32_t y)
{
    if (x < 0 || !(menu_draw.s > 0)) return -1;   // no pointer yet, or a window of no size
    float lx, ly;
    menu_pointer_to_layout(x, y, &lx, &ly);
    // Rejecting points above the list keeps the division below from turning a small negative into
    // row 0.
    if (!(lx >= MENU_LIST_LEFT && lx < MENU_LIST_RIGHT && ly >= MENU_LIST_TOP)) return -1;
    int32_t row = int32_t((ly - MENU_LIST_TOP) / menu_row_height(menu.item_count));
    return row < menu.item_count ? row : -1;
}

int32_t menu_scene_for(int32_t preview)
{
    // A scene chosen with Tab outranks the row's own. Otherwise the special negative previews fall
    // back to scene 0.
    if (menu.scene_toggle == 0 || menu.scene_toggle == 1) return menu.scene_toggle;
    return preview == PREVIEW_SCENE1 ? 1 : 0;
}

int32_t menu_input(bool booted, int32_t width, int32_t height)
{
    if (!booted) update_check_start();
    menu_build(booted);
    // Polled on both pages, so that a key's hold and release times carry over when the page
    // changes.
    for (int32_t k = 0; k < MKEY_COUNT; k++)
        menu.pressed[k] = key_repeat(repeat_keys[k].vk, repeat_keys[k].pad_mask, menu.keys[k]);
    menu_buffers_fit(width, height);

    int32_t result = MENU_STAY;
    if (menu.page == PAGE_CONTROLS) {
        controls_page_input();
    } else {
        // Fitted first, because the hover test converts window pixels with this layout.
        menu_fit(width, height);
        result = list_page_input(booted);
    }
    // Stored after the page has run, or the list would never see U go down. It is kept up on the
    // controls page too, so a U held there does not fire on return. Click and wheel are dropped
    // even if the page ignored them.
    menu.u_down = key_down(VK_U);
    menu.click = 0;
    menu.wheel = 0;
    return result;
}

void menu_reset()
{
    // The key that opened the menu is often still down; held this way, it cannot act on the first
    // row.
    for (key_repeat_state& k : menu.keys) key_repeat_hold(k);
    menu.selected = 0;
    menu.page = PAGE_LIST;
    menu.capture = CAPTURE_NONE;
}

void menu_set_page(int32_t selected, int32_t page)
{
    // Only the lower end is checked here; menu_build brings a too large row back on the next
    // frame.
    menu.selected = selected > 0 ? selected : 0;
    menu.page = page == PAGE_CONTROLS ? PAGE_CONTROLS : PAGE_LIST;
}

void menu_pointer_event(int32_t x, int32_t y, bool button_down, int32_t wheel)
{
    // Adds up, since several wheel events can arrive before menu_input reads and clears them.
    menu.wheel += wheel;
    if (wheel != 0) return;   // a wheel notch keeps the pointer and button where they were
    menu.pointer_x = x;
    menu.pointer_y = y;
    // Set only as the button goes down, so dragging makes no further clicks. It stays set until
    // menu_input clears it, so a press and release between two frames still counts.
    if (button_down && !menu.button) menu.click = 1;
    menu.button = button_down;
}

void menu_set_previews(const uint32_t* const scenes[2], const int32_t widths[2], int32_t sample_frames)
{
    for (int k = 0; k < 2; k++) {
        // Only the pointers are kept, so the caller's pixels must stay alive while the menu can
        // draw them.
        menu.scenes[k] = scenes[k];
        menu.scene_width[k] = widths[k];
    }
    menu.sample_frames = sample_frames;
}

void menu_set_wide_previews(const uint32_t* const scenes[2], const int32_t widths[2], const int32_t x_offsets[2])
{
    for (int k = 0; k < 2; k++) {
        menu.wide_scenes[k] = scenes[k];
        menu.wide_width[k] = widths[k];
        menu.wide_x[k] = x_offsets[k];
    }
}

void menu_set_image(int32_t index, const uint32_t* pixels, int32_t width, int32_t height)
{
    // Other indexes are ignored, as there are only two picture slots.
    if (index < 0 || index > 1) return;
    menu.images[index] = pixels;
    menu.image_width[index] = width;
    menu.image_height[index] = height;
}
