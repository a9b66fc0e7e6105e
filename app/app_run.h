// app/app_run.h — the windowed program: settings, the window, sound, the menu
// and the main loop, on the given disc. Returns the exit code.
#pragma once

int app_run(const char* disc_path);
