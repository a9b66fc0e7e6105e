// app/core_demo.h — a short run of the 68000 core on a built-in program,
// shown until the console and the headless runner stand.
#pragma once

int core_demo_run();   // prints what the program computed and how fast; 0 on success
