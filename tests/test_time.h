// tests/test_time.h — how long a test may wait for something on the clock.
//
// A limit in a test is written for an optimised build on an idle machine. The
// same test in a sanitizer or unoptimised build, or on a machine busy with
// other work, needs the same steps but takes longer for each, so every wait
// goes through test_seconds(): the limit stretched by the build's own factor
// and by the machine's load. CK_TEST_TIME_SCALE in the environment sets the
// factor outright (a number, 1 and up). Only the waits that end a test which
// would otherwise hang are stretched; a time the test measures is not.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CK_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CK_TEST_SANITIZED 1
#endif
#endif

// How much slower than an optimised build this one runs the same work.
inline double test_build_factor()
{
#if defined(CK_TEST_SANITIZED)
    return 4;
#elif !defined(__OPTIMIZE__)
    return 2;
#else
    return 1;
#endif
}

// Runnable work per core over the last minute, from 1 to 8: on a machine that
// has more to run than cores, each thread gets its turn that much less often
// (the cap keeps a test that fails for real from waiting for ever).
inline double test_load_factor()
{
    double load = 0;
    FILE* f = std::fopen("/proc/loadavg", "r");
    if (f) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    double per_core = cores > 0 ? load / double(cores) : 0;
    return per_core < 1 ? 1 : per_core > 8 ? 8 : per_core;
}

// The factor every limit is multiplied by.
inline double test_time_scale()
{
    const char* set = std::getenv("CK_TEST_TIME_SCALE");
    if (set && *set) {
        double scale = std::atof(set);
        if (scale >= 1) return scale;
    }
    return test_build_factor() * test_load_factor();
}

// A limit of `seconds` on an idle machine, in this build, now.
inline double test_seconds(double seconds) { return seconds * test_time_scale(); }
inline int test_milliseconds(int milliseconds) { return int(test_seconds(milliseconds / 1000.0) * 1000.0); }

// Polls every step_ms until done() holds or the stretched limit passes;
// whether it held.
template <typename F>
bool test_wait_for(double seconds, F done, int step_ms = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(test_seconds(seconds));
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
    }
    return true;
}
