// platform/platform_sdl.cpp — the platform seam on SDL2 (with POSIX for folders).
#include "platform/platform.h"
#include "platform/sdl_shared.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <new>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/syscall.h>

namespace {

struct window_state {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    win_handlers handlers = {};
    bool fullscreen = false;
    bool fullscreen_native = false;     // full screen through the compositor (Wayland)
    int saved_x = 0, saved_y = 0, saved_w = 0, saved_h = 0;
    // The code each held key went down with: its release gives the same code
    // although the layout may have changed meanwhile.
    uint8_t held_vk[SDL_NUM_SCANCODES] = {};
};

struct audio_state {
    SDL_AudioDeviceID device = 0;
    uint32_t written = 0;                 // frames handed to the device since it was opened
    uint32_t chunk_end[AUDIO_DEVICE_CHUNKS] = {};  // value of written after each waiting chunk, oldest first
    int chunks = 0;
};

window_state win;
audio_state audio;

struct icon_state {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};
icon_state icon;

// Pad events waiting for win_pad_next_event. The window's pump leaves
// joystick and gamepad events in SDL's queue; they are taken here.
constexpr Uint32 first_pad_event = SDL_JOYAXISMOTION;
constexpr Uint32 last_pad_event = SDL_FINGERDOWN - 1;

bool start_subsystem(Uint32 flags, char* err, int err_size)
{
    if (SDL_WasInit(flags) == flags) return true;
    if (SDL_InitSubSystem(flags) == 0) return true;
    if (err && err_size > 0) snprintf(err, size_t(err_size), "%s", SDL_GetError());
    return false;
}

}  // namespace

// ---- Window ----------------------------------------------------------------

void win_set_handlers(const win_handlers& handlers) { win.handlers = handlers; }

bool win_create_window(char* err, int err_size)
{
    if (win.window) return true;
    if (!start_subsystem(SDL_INIT_VIDEO, err, err_size)) return false;
    // Without a display SDL falls back to drivers that show nothing: a game
    // nobody can see or close would run for ever.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0) {
        if (err && err_size > 0) snprintf(err, size_t(err_size), "no display to show a window on");
        return false;
    }
    // Borderless full screen must not minimise when another window takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    win.window = SDL_CreateWindow("Vasko CD", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 800,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!win.window) {
        if (err && err_size > 0) snprintf(err, size_t(err_size), "no window: %s", SDL_GetError());
        return false;
    }
    sdl_apply_icon(win.window);
    win.context = SDL_GL_CreateContext(win.window);
    if (!win.context || SDL_GL_MakeCurrent(win.window, win.context) != 0) {
        if (err && err_size > 0) snprintf(err, size_t(err_size), "no OpenGL context: %s", SDL_GetError());
        win_destroy_window();
        return false;
    }
    // Keys arrive as key events only; no on-screen text composition is wanted.
    SDL_StopTextInput();
    win.fullscreen = false;
    return true;
}

void win_destroy_window()
{
    if (win.context) SDL_GL_DeleteContext(win.context);
    if (win.window) SDL_DestroyWindow(win.window);
    win.context = nullptr;
    win.window = nullptr;
    win.fullscreen = false;
    win.fullscreen_native = false;
    memset(win.held_vk, 0, sizeof win.held_vk);
}

bool win_window_exists() { return win.window != nullptr; }

void win_shutdown()
{
    audio_device_close();
    page_window_close();
    win_destroy_window();
    SDL_Quit();
}

void win_client_size(int* width, int* height)
{
    int w = 0, h = 0;
    if (win.window) SDL_GL_GetDrawableSize(win.window, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void win_set_client_size(int width, int height)
{
    if (win.window && !win.fullscreen && width > 0 && height > 0) SDL_SetWindowSize(win.window, width, height);
}

void* win_gl_proc(const char* name) { return win.context ? SDL_GL_GetProcAddress(name) : nullptr; }

void win_swap()
{
    if (win.window) SDL_GL_SwapWindow(win.window);
}

bool win_set_swap_interval(int interval)
{
    return win.context && SDL_GL_SetSwapInterval(interval) == 0;
}

bool win_is_fullscreen() { return win.fullscreen; }

bool win_set_fullscreen(bool on)
{
    if (!win.window) return false;
    if (on == win.fullscreen) return true;
    // Wayland places windows itself, so there the compositor's own full screen
    // is the only way; elsewhere a borderless window over the monitor is, and
    // works with or without a window manager.
    const char* driver = SDL_GetCurrentVideoDriver();
    bool native = driver && strcmp(driver, "wayland") == 0;
    if (on) {
        SDL_GetWindowPosition(win.window, &win.saved_x, &win.saved_y);
        SDL_GetWindowSize(win.window, &win.saved_w, &win.saved_h);
        if (native) {
            if (SDL_SetWindowFullscreen(win.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
        } else {
            int display = SDL_GetWindowDisplayIndex(win.window);
            SDL_Rect r;
            if (display < 0 || SDL_GetDisplayBounds(display, &r) != 0) return false;
            SDL_SetWindowBordered(win.window, SDL_FALSE);
            SDL_SetWindowPosition(win.window, r.x, r.y);
            SDL_SetWindowSize(win.window, r.w, r.h);
            SDL_RaiseWindow(win.window);
        }
        win.fullscreen_native = native;
    } else {
        if (win.fullscreen_native) {
            SDL_SetWindowFullscreen(win.window, 0);
        } else {
            SDL_SetWindowBordered(win.window, SDL_TRUE);
            SDL_SetWindowSize(win.window, win.saved_w, win.saved_h);
            SDL_SetWindowPosition(win.window, win.saved_x, win.saved_y);
        }
        win.fullscreen_native = false;
    }
    win.fullscreen = on;
    return true;
}

namespace {

void handle_window_event(const SDL_WindowEvent& e)
{
    const win_handlers& h = win.handlers;
    switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (h.resize) {
            int w, ht;
            win_client_size(&w, &ht);
            h.resize(h.user, w, ht);
        }
        break;
    case SDL_WINDOWEVENT_CLOSE:
        if (h.close) h.close(h.user);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        memset(win.held_vk, 0, sizeof win.held_vk);
        if (h.key) h.key(h.user, WIN_FOCUS_LOST, 0, false);
        break;
    default:
        break;
    }
}

void handle_event(const SDL_Event& e)
{
    const win_handlers& h = win.handlers;
    switch (e.type) {
    case SDL_QUIT:
        if (h.close) h.close(h.user);
        break;
    case SDL_WINDOWEVENT:
        handle_window_event(e.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        SDL_Scancode sc = e.key.keysym.scancode;
        bool known = sc > SDL_SCANCODE_UNKNOWN && sc < SDL_NUM_SCANCODES;
        int vk = known && win.held_vk[sc] ? win.held_vk[sc] : sdl_virtual_key(sc);
        if (known) win.held_vk[sc] = e.type == SDL_KEYDOWN ? uint8_t(vk) : 0;
        // Alt+Enter switches full screen once per press and is nothing else:
        // as Enter it would also choose the menu's row (Quit, say) or press
        // Start in the game. Its release is harmless. Alt with other keys
        // does nothing special.
        if (e.type == SDL_KEYDOWN && vk == 13 && (e.key.keysym.mod & KMOD_ALT)) {
            if (!e.key.repeat && h.toggle_fullscreen) h.toggle_fullscreen(h.user);
            break;
        }
        if (vk && h.key) h.key(h.user, e.type == SDL_KEYDOWN ? WIN_KEY_DOWN : WIN_KEY_UP, vk, e.key.repeat != 0);
        break;
    }
    case SDL_MOUSEMOTION:
        if (h.pointer) h.pointer(h.user, e.motion.x, e.motion.y, (e.motion.state & SDL_BUTTON_LMASK) != 0, 0);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && h.pointer)
            h.pointer(h.user, e.button.x, e.button.y, e.type == SDL_MOUSEBUTTONDOWN, 0);
        break;
    case SDL_MOUSEWHEEL: {
        int notch = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notch != 0 && h.pointer) h.pointer(h.user, -1, -1, false, notch > 0 ? 1 : -1);
        break;
    }
    case SDL_DROPFILE:
        if (e.drop.file) {
            if (h.drop) h.drop(h.user, e.drop.file);
            SDL_free(e.drop.file);
        }
        break;
    case SDL_DROPTEXT:
        if (e.drop.file) SDL_free(e.drop.file);
        break;
    case SDL_AUDIODEVICEREMOVED:
        // The sound's device was unplugged. A lost device takes nothing more,
        // so its queue would stay full for ever; closed, it is looked for
        // again like one that was never there (the default may be another).
        if (!e.adevice.iscapture && audio.device && e.adevice.which == audio.device) audio_device_close();
        break;
    default:
        break;
    }
}

}  // namespace

void win_pump_messages()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_PumpEvents();
    // Everything but joystick and gamepad events, which input_poll takes.
    SDL_Event events[64];
    for (;;) {
        int n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, first_pad_event - 1);
        if (n <= 0) {
            n = SDL_PeepEvents(events, 64, SDL_GETEVENT, last_pad_event + 1, SDL_LASTEVENT);
            if (n <= 0) break;
        }
        for (int i = 0; i < n; i++) handle_event(events[i]);
    }
}

// ---- Folders, messages, threads, clock, web pages --------------------------

bool win_app_data_dir(char* out, int out_size)
{
    if (!out || out_size <= 0) return false;
    out[0] = 0;
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    const char* xdg = getenv("XDG_DATA_HOME");
    int n;
    if (xdg && xdg[0] == '/') {
        n = snprintf(out, size_t(out_size), "%s/copperkettle", xdg);
    } else {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/') return false;
        n = snprintf(out, size_t(out_size), "%s/.local/share/copperkettle", home);
    }
    if (n < 0 || n >= out_size) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool win_enter_app_data_dir(char* err, size_t err_size)
{
    char path[4096];
    if (!win_app_data_dir(path, sizeof path)) {
        if (err && err_size)
            snprintf(err, err_size, "Copper Kettle has no data folder: neither XDG_DATA_HOME nor HOME names a folder.");
        return false;
    }
    // Make every missing parent ($HOME/.local/share may not exist yet).
    for (char* p = path + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        mkdir(path, 0755);
        *p = '/';
    }
    // The folder must be there, a folder, and one this user may write in:
    // anything less and the disc, settings and saves would land somewhere else
    // or nowhere.
    int e = mkdir(path, 0755) == 0 || errno == EEXIST ? 0 : errno;
    struct stat st;
    if (!e && stat(path, &st) != 0) e = errno;
    if (!e && !S_ISDIR(st.st_mode)) e = ENOTDIR;
    if (!e && access(path, R_OK | W_OK | X_OK) != 0) e = errno;
    if (!e && chdir(path) != 0) e = errno;
    if (!e) return true;
    if (err && err_size) snprintf(err, err_size, "Copper Kettle can't use its data folder %s: %s.", path, strerror(e));
    return false;
}

bool win_error_box(const char* text)
{
    if (!text) text = "";
    bool shown = false;
    if (getenv("DISPLAY") || getenv("WAYLAND_DISPLAY"))
        shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vasko CD", text, win.window) == 0;
    if (!shown) fprintf(stderr, "Vasko CD: %s\n", text);
    return shown;
}

bool win_make_dir(const char* path, char* why, size_t why_size)
{
    int e = ENOENT;
    if (path && path[0]) {
        if (mkdir(path, 0755) == 0) return true;
        e = errno;
        struct stat st;
        if (e == EEXIST) {
            if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return true;
            e = ENOTDIR;   // a file (or a dangling link) holds the name
        }
    }
    if (why && why_size) snprintf(why, why_size, "%s", strerror(e));
    return false;
}

double win_time_seconds()
{
    static const double period = 1.0 / double(SDL_GetPerformanceFrequency());
    return double(SDL_GetPerformanceCounter()) * period;
}

bool win_open_url(const char* url) { return url && SDL_OpenURL(url) == 0; }

struct win_thread {
    SDL_Thread* thread;
};

win_thread* win_thread_start(int (*fn)(void* user), void* user)
{
    if (!fn) return nullptr;
    SDL_Thread* t = SDL_CreateThread(fn, "copperkettle", user);
    if (!t) return nullptr;
    win_thread* handle = new (std::nothrow) win_thread{t};
    if (!handle) SDL_WaitThread(t, nullptr);
    return handle;
}

bool win_thread_low_priority()
{
    // Nice 15, per thread on Linux: a thirtieth of a normal thread's weight.
    // Neither the idle class nor nice 19: the process ends only once each of
    // its threads has run again, and on a core that busy loops share, a thread
    // that far behind in its share waits seconds for its turn.
    return setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 15) == 0;
}

void win_thread_detach(win_thread* thread)
{
    if (!thread) return;
    SDL_DetachThread(thread->thread);
    delete thread;
}

void win_thread_join(win_thread* thread)
{
    if (!thread) return;
    SDL_WaitThread(thread->thread, nullptr);
    delete thread;
}

// ---- Audio device ----------------------------------------------------------

bool audio_device_open()
{
    if (audio.device) return true;
    if (!start_subsystem(SDL_INIT_AUDIO, nullptr, 0)) return false;
    SDL_AudioSpec want = {};
    want.freq = AUDIO_DEVICE_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = AUDIO_DEVICE_CHUNK;
    SDL_AudioSpec have;
    // SDL converts when the hardware differs, so the program always writes 48 kHz s16 stereo.
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!audio.device) return false;
    audio.chunks = 0;
    SDL_PauseAudioDevice(audio.device, 0);
    return true;
}

void audio_device_close()
{
    if (audio.device) SDL_CloseAudioDevice(audio.device);
    audio.device = 0;
    audio.chunks = 0;
}

bool audio_device_is_open() { return audio.device != 0; }

namespace {

// Retires the chunks the device has played; the rest are still queued.
void audio_retire_played()
{
    uint32_t waiting = SDL_GetQueuedAudioSize(audio.device) / 4;
    uint32_t played = audio.written - waiting;
    int done = 0;
    while (done < audio.chunks && int32_t(audio.chunk_end[done] - played) <= 0) done++;
    if (done == 0) return;
    memmove(audio.chunk_end, audio.chunk_end + done, sizeof(uint32_t) * size_t(audio.chunks - done));
    audio.chunks -= done;
}

}  // namespace

bool audio_device_write(const int16_t* frames, int count)
{
    if (!audio.device || !frames || count < 0 || count > AUDIO_DEVICE_CHUNK) return false;
    audio_retire_played();
    if (audio.chunks == AUDIO_DEVICE_CHUNKS) return false;
    if (count == 0) return true;
    if (SDL_QueueAudio(audio.device, frames, Uint32(count) * 4) != 0) return false;
    audio.written += uint32_t(count);
    audio.chunk_end[audio.chunks++] = audio.written;
    return true;
}

int audio_device_queued()
{
    if (!audio.device) return AUDIO_DEVICE_CHUNKS * AUDIO_DEVICE_CHUNK;
    audio_retire_played();
    uint32_t waiting = SDL_GetQueuedAudioSize(audio.device) / 4;
    return waiting <= uint32_t(AUDIO_DEVICE_CHUNKS * AUDIO_DEVICE_CHUNK) ? int(waiting)
                                                                          : AUDIO_DEVICE_CHUNKS * AUDIO_DEVICE_CHUNK;
}

// ---- Gamepads ----------------------------------------------------------------

namespace {

const SDL_GameControllerButton pad_buttons[WIN_PAD_BUTTON_COUNT] = {
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};
const SDL_GameControllerAxis pad_axes[WIN_PAD_AXIS_COUNT] = {
    SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT,
    SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};

int pad_button_of(int sdl_button)
{
    for (int i = 0; i < WIN_PAD_BUTTON_COUNT; i++)
        if (pad_buttons[i] == sdl_button) return i;
    return -1;
}

SDL_GameController* controller_of(win_pad* pad) { return reinterpret_cast<SDL_GameController*>(pad); }

}  // namespace

bool win_pads_start()
{
    // SDL reads the devices on its own thread; buttons are named by position
    // (south, east, ...), not by the letters printed on them.
    SDL_SetHint(SDL_HINT_JOYSTICK_THREAD, "1");
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    return start_subsystem(SDL_INIT_GAMECONTROLLER, nullptr, 0);
}

bool win_pad_next_event(win_pad_event* out)
{
    if (!out || !SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return false;
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, first_pad_event, last_pad_event) == 1) {
        *out = {};
        switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            out->kind = WIN_PAD_ADDED;
            out->device = e.cdevice.which;
            out->id = SDL_JoystickGetDeviceInstanceID(e.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            out->kind = WIN_PAD_REMOVED;
            out->id = e.cdevice.which;
            return true;
        case SDL_CONTROLLERBUTTONDOWN: {
            int button = pad_button_of(e.cbutton.button);
            if (button < 0) break;
            out->kind = WIN_PAD_BUTTON_DOWN;
            out->id = e.cbutton.which;
            out->button = button;
            return true;
        }
        default:   // raw joystick events and the rest: the gamepad view covers them
            break;
        }
    }
    return false;
}

int32_t win_pad_device_id(int device) { return SDL_JoystickGetDeviceInstanceID(device); }

win_pad* win_pad_open(int device)
{
    if (!SDL_IsGameController(device)) return nullptr;
    return reinterpret_cast<win_pad*>(SDL_GameControllerOpen(device));
}

void win_pad_close(win_pad* pad)
{
    if (pad) SDL_GameControllerClose(controller_of(pad));
}

int32_t win_pad_id(win_pad* pad)
{
    if (!pad) return -1;
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_of(pad)));
}

const char* win_pad_name(win_pad* pad)
{
    const char* name = pad ? SDL_GameControllerName(controller_of(pad)) : nullptr;
    return name && name[0] ? name : nullptr;
}

bool win_pad_button(win_pad* pad, int button)
{
    if (!pad || button < 0 || button >= WIN_PAD_BUTTON_COUNT) return false;
    return SDL_GameControllerGetButton(controller_of(pad), pad_buttons[button]) != 0;
}

int win_pad_axis(win_pad* pad, int axis)
{
    if (!pad || axis < 0 || axis >= WIN_PAD_AXIS_COUNT) return 0;
    return SDL_GameControllerGetAxis(controller_of(pad), pad_axes[axis]);
}

// ---- Shared with the page window -------------------------------------------

void win_set_icon(const uint32_t* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0) return;
    icon.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    icon.width = width;
    icon.height = height;
}

void sdl_apply_icon(SDL_Window* window)
{
    if (!window || icon.pixels.empty()) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), icon.width, icon.height, 32,
                                                        icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    SDL_SetWindowIcon(window, s);
    SDL_FreeSurface(s);
}

SDL_Window* sdl_main_window() { return win.window; }

bool sdl_start_video(char* err, int err_size) { return start_subsystem(SDL_INIT_VIDEO, err, err_size); }

bool sdl_take_window_event(SDL_Event* e)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    SDL_PumpEvents();
    return SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, first_pad_event - 1) == 1 ||
           SDL_PeepEvents(e, 1, SDL_GETEVENT, last_pad_event + 1, SDL_LASTEVENT) == 1;
}
