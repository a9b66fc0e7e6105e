// tests/gfx/gfx_rig.h — drives the gfx kit on the headless page window: a
// page made of a table of buttons, scripted input, and what each frame saw.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/page_headless.h"
#include "ui/gfx_kit.h"

struct rig_button {
    int32_t x, y, width;
};

struct rig_frame {
    int32_t focus;                    // after the frame (its widget count checked)
    std::vector<int32_t> activated;   // indices of the buttons activated in it
};

// The page of gfx_run: the buttons of the frame's number (a page may change
// from one frame to the next), and a value to end with at a given frame.
struct rig_page {
    std::vector<std::vector<rig_button>> buttons_by_frame;   // the last entry repeats
    int end_frame = 1000;                                    // the page returns end_value on this frame (1-based)
    int32_t end_value = 9;
    std::vector<rig_frame> frames;
};

inline rig_page* rig_current = nullptr;

inline int32_t rig_page_call()
{
    rig_page& p = *rig_current;
    size_t n = p.frames.size();
    const std::vector<rig_button>& buttons = p.buttons_by_frame[n < p.buttons_by_frame.size() ? n : p.buttons_by_frame.size() - 1];
    rig_frame f;
    for (size_t i = 0; i < buttons.size(); i++)
        if (gfx_button(buttons[i].x, buttons[i].y, buttons[i].width, "Button")) f.activated.push_back(int32_t(i));
    f.focus = gfx.focus;
    p.frames.push_back(f);
    return int(p.frames.size()) >= p.end_frame ? p.end_value : 0;
}

// Runs the page (on the headless window the test began); returns gfx_run's value.
inline int32_t rig_run(rig_page& page)
{
    rig_current = &page;
    page_headless_on_frame([](void*, int frame) { rig_current->frames[size_t(frame) - 1].focus = gfx.focus; }, nullptr);
    int32_t r = gfx_run("Kit test", 320, 160, rig_page_call);
    page_headless_on_frame(nullptr, nullptr);
    rig_current = nullptr;
    return r;
}

// Scripts an event for the page's frame n (1 is the first): the kit takes it
// before it draws that frame.
inline void rig_at(int n, const page_event& e) { page_headless_push(n - 1, e); }

inline page_event rig_key(int vk) { return {PAGE_KEY_DOWN, 0, 0, vk, nullptr}; }
inline page_event rig_move(int x, int y) { return {PAGE_POINTER_MOVE, x, y, 0, nullptr}; }
inline page_event rig_press(int x, int y) { return {PAGE_BUTTON_DOWN, x, y, 0, nullptr}; }
inline page_event rig_close() { return {PAGE_CLOSE, 0, 0, 0, nullptr}; }
