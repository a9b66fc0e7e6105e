// console/save_state.h — the whole machine to and from "CKPS" files: one
// routine moves every saved field in one order, for saving and loading alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "console/state_stream.h"
#include "cpu/m68k.h"

constexpr uint32_t STATE_VERSION = 2;

void state_io_cpu(state_stream& s, m68k_context& c);   // the 88-byte CPU record
void state_serialize(state_stream& s);                  // magic, version, then every section

// Saved through a temporary file beside the path and one rename (disc/safe_write.h):
// a failure leaves the old file as it was. err gets "can't write PATH: why".
bool state_save_file(const char* path, char* err, size_t err_size);
bool state_save_file(const char* path);
// False leaves the running machine as it was; err gets why (a missing or
// unreadable file, one that is not regular, or contents that do not load).
bool state_load_file(const char* path, char* err, size_t err_size);
bool state_load_file(const char* path);

// Loads a state from bytes, rolling the machine back when they do not load.
bool state_load_bytes(std::vector<uint8_t>& bytes);

// Called after a successful load: the front end points it at its movie_reset,
// which puts the intro-movie hooks back to their start. The console cannot
// link against the front end, so the call goes through this pointer.
extern void (*state_after_load)();
