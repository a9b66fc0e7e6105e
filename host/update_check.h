// host/update_check.h — asks the release service, once per run and on a thread
// of its own, which release is the latest and which commit its tag points to
// (through the tag object when the tag is an annotated one), and compares that
// with the commit this program was built from. The menu's footer shows the
// answer; nothing is downloaded or installed.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

enum : int32_t {
    update_idle = 0,        // not started, or the last check failed
    update_checking = 1,
    update_up_to_date = 2,
    update_newer = 3,       // a newer release exists: the menu offers its page
};

constexpr size_t update_response_size = 16384;

struct update_check_state {
    // Written by the check thread: the tag first, then the state (release);
    // the menu loads the state (acquire) and reads the tag only in state 3.
    std::atomic<int32_t> state;
    char tag[32];
    char response[update_response_size];   // the last reply's body, zero-terminated
    char error[160];                        // why the last check failed; never shown to the player
    int64_t failed_at_ms;                   // when it failed, for the back-off

    // Settings, filled by update_check_reset (the first start calls it): the
    // build's, where the environment does not override them.
    bool configured;
    char host[128];
    int32_t port;
    char ca_file[512];                      // empty: the system's certificate store
    const char* build_commit;               // 40 lower-case hex characters, or empty: no check
    const char* release_page_base;          // a release's page is this followed by its tag
    int32_t connect_timeout_ms;             // connecting, TLS handshake included
    int32_t transfer_timeout_ms;            // a whole request
    int64_t retry_after_ms;                 // a failed check is tried once more after this
    bool disabled;                          // a malformed override turns the check off
    int64_t (*now_ms)();                    // a monotonic clock in milliseconds

    // Set by the program's wiring before the menu runs; a reset keeps them.
    bool ui_test_mode;                      // the UI-test mode never checks
    void (*open_url)(const char* url);      // the platform's "open in the browser"

    int32_t attempts;                       // checks started in this run (main thread only)
};
extern update_check_state update_check;

// Back to a fresh run: idle, nothing tried, the settings from the build and the
// environment, the steady clock. Only while no check is running; the program
// itself never needs it (the first start does it).
void update_check_reset();

// Starts the check when none runs and none has succeeded; called on every menu
// frame while no game has booted. A failed check is tried once more after
// retry_after_ms and then not again in this run. Never checks in the UI-test
// mode or without a build commit id.
void update_check_start();

const char* update_status_text();   // "Up to date", "Update" or null (nothing to show)
bool update_available();            // a newer release exists
void open_release_page();           // opens the newer release's page; nothing in any other state

// One HTTPS GET of path from the release service into buffer, zero-terminated.
// True only for a status of 200 whose whole body fits in capacity - 1 bytes;
// otherwise false with the reason in update_check.error.
bool http_get(const char* path, char* buffer, size_t capacity);
