// app/media_files.h — the picture and sound file layouts the program writes:
// 32-bit top-down BMP and 48 kHz stereo 16-bit WAV.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int32_t BMP_MAX_SIDE = 16384;   // wider or taller pictures are refused

// Writes a 54-byte header and the pixels (0xAARRGGBB, rows top to bottom):
// console pictures and window read-backs alike.
bool bmp_write(FILE* f, const uint32_t* pixels, int32_t width, int32_t height);

// The 44-byte WAV header for data_bytes of 48,000 Hz, 2-channel, 16-bit sound.
void wav_header(uint8_t out[44], uint32_t data_bytes);
