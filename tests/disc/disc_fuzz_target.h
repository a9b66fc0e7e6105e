// One fuzz input through a disc reader: written as dir/fuzz.<ext>, opened, read through.
// A track file (FLAC, MP3, Ogg Vorbis, WAV) is opened as track 2 of a sheet whose track 1
// is one data sector, and its sectors are read in order and after seeks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum disc_fuzz_kind { fuzz_cue = 0, fuzz_ccd = 1, fuzz_chd = 2, fuzz_flac = 3, fuzz_mp3 = 4, fuzz_ogg = 5, fuzz_wav = 6 };
constexpr int disc_fuzz_kinds = 7;
extern const char* const disc_fuzz_ext[disc_fuzz_kinds];  // cue, ccd, chd, flac, mp3, ogg, wav
void disc_fuzz_one(const uint8_t* data, size_t size, disc_fuzz_kind kind, const std::string& dir);
// Links the fixture's track files (and its CloneCD image as fuzz.img) into dir, so that
// fuzzed sheets that name them find them there. False when a link cannot be made.
bool disc_fuzz_link_tracks(const std::string& fixture_dir, const std::string& dir);
