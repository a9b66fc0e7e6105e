// ui/presenter_platform.cpp — the presenter on the platform layer's window.
#include "platform/platform.h"
#include "ui/presenter.h"

// Adapts the platform layer's window calls to the hook signatures that gl_init takes; they need no
// context of their own, so the user pointer stays null.
static void* platform_proc(const char* name, void*) { return win_gl_proc(name); }
static void platform_swap(void*) { win_swap(); }
static bool platform_swap_interval(int32_t interval, void*) { return win_set_swap_interval(interval); }

gl_context_hooks gl_platform_hooks(bool fixed_function)
{
    return {platform_proc, platform_swap_interval, platform_swap, nullptr, fixed_function};
}
