// app/game_boot.h — booting the player's disc image, with a failure worded for
// the player: which file, and whether it cannot be read at all or reads but is
// no game disc for the console. The windowed program's start and the preview
// capture boot through it.
#pragma once
#include <cstddef>
#include <cstdint>

enum game_boot_result : int32_t {
    GAME_BOOTED = 0,
    GAME_NO_IMAGE = 1,      // the image does not open
    GAME_NOT_A_DISC = 2,    // it opens, but holds no game the console can start
};

// Opens the image at path, powers the machine on and boots it. On failure err
// holds one sentence for the player naming the file.
int32_t game_boot(const char* path, char* err, size_t err_size);

// The menu's short notes for a disc that does not boot.
constexpr const char* NOT_A_GAME_NOTE = "Not a Tarn-CD game disc";
constexpr const char* NO_IMAGE_NOTE = "Can't read the disc image";
