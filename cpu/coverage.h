// cpu/coverage.h — the coverage recorder: lists every distinct (CPU, address,
// code words) that runs on the interpreter, for the translator to work from.
//
// While it is on, both contexts carry its instruction hook, so the dispatcher
// interprets everything and the list covers all code that executes.
#pragma once
#include <cstdio>
#include "cpu/m68k.h"

// Allocates the table once and installs coverage_hook on both contexts (either may be null).
void coverage_enable(m68k_context* main_cpu, m68k_context* sub_cpu);
void coverage_hook(m68k_context* c);       // records the instruction at c->pc
bool coverage_dump(const char* path);      // "%c %06x %08x" lines; false without a table or file
bool coverage_write(FILE* f);              // the same lines into an open file; false without a table or on a write error
uint32_t coverage_code_hash(const uint16_t words[4]); // the hash kept per entry (never 0)
