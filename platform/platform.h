// platform/platform.h — everything the front end needs from the operating
// system, behind one narrow seam: the main window with its OpenGL context and
// events, borderless full screen, the per-user data folder, the error box,
// threads, the clock, folders, the audio device, gamepads, opening a web page
// and dropped files; and the page window of the program's small pages and the
// file chooser. SDL implements the windows (platform_sdl.cpp, page_window_sdl.cpp).
//
// Keys reach the program as Windows virtual-key codes (the settings file and
// the bindings store them): Left and Right Shift apart (160, 161), both Ctrl
// keys as 17, both Alt keys as 18. Letters, digits and punctuation follow the
// keyboard layout: a key has the code of the symbol it types (the key that
// types an apostrophe is 222 under any layout); a key whose symbol has no code
// of its own (é, ö, a dead accent) has the code of its place on a US board, or
// a spare code where that one is taken, so every key has a code of its own.
//
// The window's events go to handlers the program registers (win_set_handlers),
// so this layer knows nothing of the presenter, the menu or the main loop.
// Everything except the thread start routine runs on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Window, OpenGL context and events -------------------------------------

enum win_key_kind : int {
    WIN_KEY_DOWN = 0,      // a key went down (repeat true for the keyboard's auto-repeat)
    WIN_KEY_UP = 1,        // a key came up
    WIN_FOCUS_LOST = 2,    // the window lost the keyboard: every held key counts as released
};

// Window event handlers; any of them may be null. They run inside
// win_pump_messages, on the main thread, and get the table's user pointer.
struct win_handlers {
    void* user;
    void (*resize)(void* user, int width, int height);           // new client size in pixels
    void (*close)(void* user);                                   // the user asked to close the window
    void (*toggle_fullscreen)(void* user);                       // Alt+Enter
    void (*pointer)(void* user, int x, int y, bool down, int wheel);  // move/left button: x, y, held; wheel: -1, -1, false, +1 or -1
    void (*key)(void* user, int kind, int vk, bool repeat);      // win_key_kind, virtual key (0 with WIN_FOCUS_LOST)
    void (*drop)(void* user, const char* path);                  // a file dropped on the window (UTF-8)
};

void win_set_handlers(const win_handlers& handlers);   // replaces the table (a zeroed table drops every event)
void win_shutdown();                              // at exit: closes the audio device, pads and window, releases the system's resources

// The main window: title "Vasko CD", client 1,280 x 800, resizable, with an
// OpenGL 2.1 compatibility context (double-buffered, no depth buffer) made
// current. False with a readable error when either cannot be made.
bool win_create_window(char* err, int err_size);
void win_destroy_window();                        // also ends full screen; harmless without a window
bool win_window_exists();
void win_client_size(int* width, int* height);    // the drawable size in pixels (0, 0 without a window)
void win_set_client_size(int width, int height);  // resizes a window that is not full screen (the resize handler follows)
// An OpenGL entry point by name, or null. Some drivers hand out an entry for
// any name, so check the version or extension before relying on one.
void* win_gl_proc(const char* name);
void win_swap();                                  // presents the back buffer
bool win_set_swap_interval(int interval);         // 1 vsync, 0 none; false when the driver refuses
void win_pump_messages();                         // handles every waiting event without blocking
bool win_set_fullscreen(bool on);                 // borderless over the window's monitor; off restores the saved size and place
bool win_is_fullscreen();

// ---- Page window -------------------------------------------------------------

// A second kind of window, for small pages drawn by the program itself (the
// disc picker, the installer): fixed size, not resizable, centred on the
// desktop, showing a 32-bit pixel buffer one to one. It has its own events,
// taken one at a time. At most one page window exists, and never beside the
// main window. Tests switch it to a backend without a display
// (platform/page_headless.h).

enum page_event_kind : int {
    PAGE_CLOSE = 0,          // the close box (the window stays until page_window_close)
    PAGE_KEY_DOWN = 1,       // vk: a virtual key went down (auto-repeat included)
    PAGE_POINTER_MOVE = 2,   // x, y: the pointer moved, in window pixels
    PAGE_BUTTON_DOWN = 3,    // x, y: the left button went down
    PAGE_DROP = 4,           // path: a file dropped on the window (UTF-8)
};

struct page_event {
    int kind;                // page_event_kind
    int x, y;
    int vk;
    const char* path;        // PAGE_DROP: valid until the next page_window_next_event
};

bool page_window_desktop_size(int* width, int* height);  // the primary display in pixels; false when there is none
bool page_window_open(const char* title, int width, int height, char* err, int err_size);  // shown and raised
void page_window_close();                                 // harmless without a window
bool page_window_next_event(page_event* e);               // takes one waiting event; false when none waits
bool page_window_shift_held();                            // either Shift key is down now
void page_window_show(const uint32_t* pixels, int width, int height);  // 0xAARRGGBB rows at the top left
void page_window_refresh();                               // shows the last pixels again (the window was covered)
void page_window_wait(int ms);                            // the pause between two frames

// ---- File chooser ------------------------------------------------------------

// The desktop's file chooser (a helper program run without a shell). Filters
// are shown in order; patterns are separated by ';' ("*.cue;*.chd") and match
// either letter case. While the chooser is open, idle (may be null) runs about
// every 16 ms so the caller's window stays drawn; when it returns true the
// chooser is ended and the result is WIN_PICK_CANCELLED.
enum win_pick_result : int {
    WIN_PICK_CHOSEN = 0,     // out holds the chosen path
    WIN_PICK_CANCELLED = 1,
    WIN_PICK_NO_CHOOSER = 2, // no chooser is installed (or none could be started)
};
struct win_file_filter {
    const char* name;        // "Disc image (*.cue, *.chd)"
    const char* patterns;    // "*.cue;*.chd"
};
bool win_file_chooser_available();
int win_pick_file(const char* title, const win_file_filter* filters, int filter_count, char* out, int out_size,
                  bool (*idle)(void* user), void* user);
// The same chooser picking a folder (it starts in the home folder); the same results.
int win_pick_folder(const char* title, char* out, int out_size, bool (*idle)(void* user), void* user);

// ---- Helper programs and the program's icon -----------------------------------

// The first program of that name in a folder of PATH (absolute folders only); false when none.
bool win_find_program(const char* name, char* out, int out_size);
// Runs argv (argv[0] a path, no shell) and waits at most timeout_ms for it;
// its standard output's first line goes to out (may be null). True when it
// ran and exited with 0; one that overstays is ended and counts as failed.
bool win_run_program(const char* const* argv, char* out, int out_size, int timeout_ms);
// Starts a program on its own, in its own session, with folder as its working
// folder and no arguments; this process neither waits for it nor keeps it.
// pass_fd (unless -1) stays open in the program, with any lock it holds.
bool win_launch_detached(const char* program, const char* folder, int pass_fd = -1);
// The icon of every window made from now on (0xAARRGGBB rows, copied).
void win_set_icon(const uint32_t* pixels, int width, int height);

// ---- Locks -------------------------------------------------------------------

// Advisory locks (flock) on lock files: a shared lock admits other shared
// ones, an exclusive one nothing else. A lock lasts while its descriptor is
// open, and the kernel closes that at any exit, so none outlives its process.
enum win_lock_result : int {
    WIN_LOCK_TAKEN = 0,      // held; *fd keeps it
    WIN_LOCK_BUSY = 1,       // another process's lock stood in the way for the whole wait
    WIN_LOCK_NO_FILE = 2,    // no such file (none to be made, or none could be), or no locks on its file system
};
// Locks the file at path (made, mode 0644, when create is set), trying for up
// to wait_ms. The lock is on the file the path names once it is held: a file
// removed or replaced meanwhile is opened again.
int win_lock_file(const char* path, bool exclusive, bool create, int wait_ms, int* fd);

// The lock file of an install folder, made by the installer and never
// replaced by an install (so a lock on it outlasts every update). The game
// holds it shared while it runs; the installer, the update and the uninstaller
// hold it exclusively while they write or remove anything there.
constexpr const char WIN_INSTALL_LOCK_FILE[] = "install.lock";
// The working folder's lock file: one windowed game per folder.
constexpr const char WIN_FOLDER_LOCK_FILE[] = "copperkettle.lock";

// The game program's own locks, each held until the process ends (a second
// call only says that it is held):
// a shared lock on its own file (installers from before the install lock
// look only at this one); false when it cannot be taken.
bool win_lock_own_program();
// a shared lock on the lock file of the folder its file lies in, waiting up to
// wait_ms while an installer holds it (win_lock_result). WIN_LOCK_NO_FILE when
// that folder has no lock file: it is no install, and nothing is guarded.
int win_lock_install(int wait_ms);
// an exclusive lock on the working folder's lock file, made when missing;
// WIN_LOCK_BUSY while another copy holds it (win_lock_result).
int win_lock_working_folder();

// ---- Folders, messages, threads, clock, web pages --------------------------

// $XDG_DATA_HOME/copperkettle (default ~/.local/share/copperkettle), created
// and made the working folder. False, the working folder as it was, when no
// folder can be found, made, entered or written in, with the sentence that
// names it and says why in err.
bool win_enter_app_data_dir(char* err = nullptr, size_t err_size = 0);
bool win_app_data_dir(char* out, int out_size);   // that folder's path, without creating it
// A modal error box captioned "Vasko CD"; without a display the text goes to
// standard error instead. True when the box was shown.
bool win_error_box(const char* text);
// One folder; true when it is there afterwards (made now or before). False
// when it could not be made, with the reason in why when given.
bool win_make_dir(const char* path, char* why = nullptr, size_t why_size = 0);
double win_time_seconds();                        // monotonic clock in seconds
bool win_open_url(const char* url);               // in the user's browser

struct win_thread;                                // opaque
win_thread* win_thread_start(int (*fn)(void* user), void* user);  // null when no thread could be made
void win_thread_join(win_thread* thread);         // waits for the end; null is ignored
// The calling thread from now on runs at a low priority, behind the program's
// other threads, at about a thirtieth of their share of a busy core (threads it
// starts later inherit this); false when the system refused.
bool win_thread_low_priority();
// Lets a thread go on without anyone waiting for it: at exit, for a thread
// that may be busy for long and whose work no longer matters. Null is ignored.
void win_thread_detach(win_thread* thread);

// ---- Audio device ----------------------------------------------------------

// 48,000 Hz, 16-bit stereo frames (left, right). Frames are written in chunks
// of at most 1,024; at most eight chunks wait to be played.
constexpr int AUDIO_DEVICE_RATE = 48000;
constexpr int AUDIO_DEVICE_CHUNK = 1024;
constexpr int AUDIO_DEVICE_CHUNKS = 8;

bool audio_device_open();                          // the default output, playing; false when there is none
void audio_device_close();
bool audio_device_is_open();
bool audio_device_write(const int16_t* frames, int count);  // count <= 1,024 frames; false while eight chunks wait
int audio_device_queued();                         // frames written but not yet played; 8,192 without a device

// ---- Gamepads ----------------------------------------------------------------

// Buttons by position, whatever the pad's labels say.
enum win_pad_button : int {
    WIN_PAD_SOUTH, WIN_PAD_EAST, WIN_PAD_WEST, WIN_PAD_NORTH,
    WIN_PAD_LEFT_SHOULDER, WIN_PAD_RIGHT_SHOULDER, WIN_PAD_BACK, WIN_PAD_START,
    WIN_PAD_LEFT_STICK, WIN_PAD_RIGHT_STICK, WIN_PAD_GUIDE,
    WIN_PAD_DPAD_UP, WIN_PAD_DPAD_DOWN, WIN_PAD_DPAD_LEFT, WIN_PAD_DPAD_RIGHT,
    WIN_PAD_BUTTON_COUNT
};
enum win_pad_axis : int {
    WIN_PAD_LEFT_X, WIN_PAD_LEFT_Y,            // -32,768 (left, up) to 32,767
    WIN_PAD_LEFT_TRIGGER, WIN_PAD_RIGHT_TRIGGER,  // 0 to 32,767
    WIN_PAD_AXIS_COUNT
};
enum win_pad_event_kind : int { WIN_PAD_ADDED, WIN_PAD_REMOVED, WIN_PAD_BUTTON_DOWN };

struct win_pad_event {
    int kind;          // win_pad_event_kind
    int device;        // WIN_PAD_ADDED: the index to open it by
    int32_t id;        // the pad's id while it stays connected (not set for WIN_PAD_ADDED before opening)
    int button;        // WIN_PAD_BUTTON_DOWN: win_pad_button
};

struct win_pad;                                    // an open gamepad (opaque)
bool win_pads_start();                             // starts gamepad support; pads already present arrive as WIN_PAD_ADDED
bool win_pad_next_event(win_pad_event* e);         // takes the next waiting gamepad event; false when none
int32_t win_pad_device_id(int device);             // the id a device index will have once opened; -1 when gone
win_pad* win_pad_open(int device);                 // null on failure
void win_pad_close(win_pad* pad);
int32_t win_pad_id(win_pad* pad);
const char* win_pad_name(win_pad* pad);            // null when the pad has none
bool win_pad_button(win_pad* pad, int button);     // currently held
int win_pad_axis(win_pad* pad, int axis);          // current position

// ---- Keys ------------------------------------------------------------------

// The name of a virtual key as its key cap shows it under the layout in use
// ("Q", "Ö", "'", "PageUp", "Keypad 5"); false when no key has that code.
bool win_key_display_name(int vk, char* out, int out_size);
