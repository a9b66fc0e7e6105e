// app/app_run_standin.cpp — stands in for the windowed program until the main
// loop is built: says so, naming the disc it was given.
#include "app/app_run.h"

#include <cstdio>

int app_run(const char* disc_path)
{
    fprintf(stderr, "copperkettle: this build has no window yet; run it headless with --frames N DISC (disc: %s)\n",
            disc_path ? disc_path : "");
    return 1;
}
