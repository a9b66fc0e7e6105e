// platform/page_window_headless.cpp — the page window kept in memory (tests).
#include "platform/page_headless.h"
#include "platform/page_window_backend.h"

#include <cstdio>
#include <deque>

namespace {

// Plays a script against one shared state: pushed entries wait in a queue, and each frame shown
// raises the counter that releases them. Shift changes travel in the same queue and take effect
// only when the reader asks for the next event and reaches them. Beginning and ending both reset
// the whole state, so the script, a planned failure and the frame callback must be set after
// beginning, and the record read before ending.
struct scripted {
    int frame;
    bool is_shift;
    bool shift;
    page_event event;
    std::string path;
};

struct headless_state {
    page_headless_record record = {};
    int desktop_width = 0, desktop_height = 0;
    std::deque<scripted> script;
    std::string taken_path;               // backs the path of the event last taken
    bool shift = false;
    std::string fail_open;
    bool fail_next_open = false;
    void (*on_frame)(void*, int) = nullptr;
    void* on_frame_user = nullptr;
};

headless_state headless;

bool headless_desktop_size(int* width, int* height)
{
    if (headless.desktop_width <= 0 || headless.desktop_height <= 0) return false;
    if (width) *width = headless.desktop_width;
    if (height) *height = headless.desktop_height;
    return true;
}

bool headless_open(const char* title, int width, int height, char* err, int err_size)
{
    if (headless.fail_next_open) {
        // Cleared at once, so only one open fails; the record is left as it was and the attempt is
        // not counted.
        headless.fail_next_open = false;
        if (err && err_size > 0) snprintf(err, size_t(err_size), "%s", headless.fail_open.c_str());
        return false;
    }
    page_headless_record& r = headless.record;
    r.open = true;
    r.title = title ? title : "";
    r.width = width;
    r.height = height;
    // A desktop 1920 wide and a window 800 wide give x = 560; a window wider than the desktop gets
    // a negative x.
    r.x = (headless.desktop_width - width) / 2;
    r.y = (headless.desktop_height - height) / 2;
    r.opens++;
    return true;
}

void headless_close()
{
    if (!headless.record.open) return;
    headless.record.open = false;
    headless.record.closes++;
}

bool headless_next_event(page_event* out)
{
    // Only the front entry is tested: one for frame 5 pushed before one for frame 2 holds both
    // back until five frames have been shown.
    while (!headless.script.empty() && headless.script.front().frame <= headless.record.frames_shown) {
        scripted s = headless.script.front();
        headless.script.pop_front();
        if (s.is_shift) {
            headless.shift = s.shift;
            continue;
        }
        *out = s.event;
        if (out->kind == PAGE_DROP) {
            // The local copy dies on return, so the path moves to the shared state, where it lasts
            // until the next drop is taken or a reset.
            headless.taken_path = s.path;
            out->path = headless.taken_path.c_str();
        }
        return true;
    }
    return false;
}

bool headless_shift_held() { return headless.shift; }

void headless_show(const uint32_t* pixels, int width, int height)
{
    page_headless_record& r = headless.record;
    r.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    r.pixel_width = width;
    r.pixel_height = height;
    r.frames_shown++;
    // Called after the count is raised, so an event the callback pushes for this same frame is
    // already due.
    if (headless.on_frame) headless.on_frame(headless.on_frame_user, r.frames_shown);
}

void headless_refresh() { headless.record.refreshes++; }

void headless_wait(int ms)
{
    headless.record.waited_ms += ms;
    headless.record.waits++;
}

}  // namespace

const page_window_backend page_window_headless = {
    headless_desktop_size, headless_open, headless_close, headless_next_event,
    headless_shift_held,   headless_show,       headless_refresh,     headless_wait,
};

void page_headless_begin(int desktop_width, int desktop_height)
{
    headless = headless_state{};
    headless.desktop_width = desktop_width;
    headless.desktop_height = desktop_height;
    page_backend = &page_window_headless;
}

void page_headless_end()
{
    headless = headless_state{};
    page_backend = &page_window_sdl;
}

// The reference is to the live record, which later calls change; copy what must outlast a reset.
const page_headless_record& page_headless_state() { return headless.record; }

void page_headless_push(int frame, const page_event& e)
{
    scripted s = {frame, false, false, e, e.kind == PAGE_DROP && e.path ? e.path : ""};
    // The caller's pointer may not live until the event is taken, so only the copied text is kept.
    s.event.path = nullptr;
    headless.script.push_back(s);
}

void page_headless_shift(int frame, bool held) { headless.script.push_back({frame, true, held, {}, {}}); }

void page_headless_fail_next_open(const char* error)
{
    headless.fail_next_open = true;
    headless.fail_open = error ? error : "";
}

void page_headless_on_frame(void (*fn)(void* user, int frame), void* user)
{
    headless.on_frame = fn;
    headless.on_frame_user = user;
}
