// One fuzz input through a disc reader: written as dir/fuzz.<ext>, opened, read through.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum disc_fuzz_kind { fuzz_cue = 0, fuzz_ccd = 1, fuzz_chd = 2 };
void disc_fuzz_one(const uint8_t* data, size_t size, disc_fuzz_kind kind, const std::string& dir);
// Links the fixture's track files (and its CloneCD image as fuzz.img) into dir, so that
// fuzzed sheets that name them find them there. False when a link cannot be made.
bool disc_fuzz_link_tracks(const std::string& fixture_dir, const std::string& dir);
