// tests/movie/movie_videos.h — small videos made with the ffmpeg command-line
// tool the first time a test asks for one, and the signals they carry.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

// The full path of a test video, made on first use (several test processes
// may ask at once: each writes its own file and renames it into place).
// Empty when the tool failed.
//   tone.mkv     64 x 48, 25 fps, 2 s, lossless; frame n has luma 16 + 4n;
//                48 kHz 16-bit audio: left a 1 kHz tone, right a chirp
//   silent.mkv   the same pictures without audio
//   vp9.webm     the same pictures and a 1 kHz tone on both sides (Opus)
//   h264.mp4     the same at 44.1 kHz (AAC)
//   ten_bit.mkv  25 fps, 2 s, 10-bit 4:2:0; frame n has luma 64 + 16n
//   fine.mkv     125 fps, 1.2 s; frame n has luma 16 + n
//   hd.mkv       1280 x 720, one second, colour space unspecified
//   red.mkv      64 x 48 pure red in BT.601, limited range, the matrix unnamed
//   red_hd.mkv   1280 x 720 pure red in BT.709, limited range, the matrix unnamed
//   pattern.mkv  320 x 240, one second of a coloured test pattern
//   bars.mkv     640 x 360 (16:9), 3 s of still colour bars; a 1 kHz tone on
//                both sides at a quarter of full scale
//   cover.mp4    tone pictures with a cover picture stream after them
//   cover.m4a    audio with a cover picture and no video
//   cut.mkv      tone.mkv cut off after 40 % of its bytes
//   text.mkv     a text file
//   audio.mka    tone.mkv's sound alone
//   rgb.mkv      64 x 48 red in packed RGB, which the presenter cannot draw
//   h264_4s.mkv  64 x 48, 25 fps, 4 s of H.264 with a single keyframe; frame n
//                has luma 16 + 2n at 0.021 + n / 25 s; a 1 kHz tone (AAC)
//   cut_h264.mkv h264_4s.mkv cut off after half its bytes: no index, and a
//                seek to its start fails
//   no_index.mp4 h264.mp4 cut off after half its bytes, before its index
//   fragmented.mp4     64 x 48, 30 fps, 3 s of H.264 with a 1 kHz tone on both
//                      sides at a quarter of full scale (AAC), fragmented:
//                      pictures stored a second ahead of their sound
//   fragmented_1s.mp4  the same cut into one-second fragments
//   theora.ogv         the same pictures and tone in Ogg (Theora, Vorbis)
//   plain.mkv          the same as fragmented.mp4, closely interleaved in Matroska
//   big_frames.mp4     1280 x 720, 25 fps, 2 s of lossless H.264 of a busy
//                      pattern (about 70 KB a picture) and the tone,
//                      fragmented as fragmented.mp4
//   every_key.mkv      64 x 48, 25 fps, 3 s, lossless, every picture a keyframe;
//                      frame n has luma 16 + 2n; the tone as fragmented.mp4's (PCM)
//   bframes.mkv        64 x 48, 25 fps, 4 s of H.264 with one keyframe and
//                      three unreferenced B pictures before each P; frame n
//                      has luma 16 + 2n; a 1 kHz tone on both sides (PCM)
//   long_tone.mkv      64 x 48, 25 fps, 22 s, lossless, frame n has luma
//                      16 + n / 4; the tone as fragmented.mp4's (PCM)
//   noise_22s.mkv      the same length of random pictures (about 3 KB each)
//   sound_ahead.mkv    long_tone.mkv with its sound stored 20 s ahead of its
//                      pictures: the first 20 s of sound before the first picture
//   pictures_ahead.mkv noise_22s.mkv with its pictures stored 20 s ahead of
//                      their sound
//   intro_4k.mkv       3840 x 2160, 60 fps, 3.5 s of H.264 at 80 Mbit/s of a
//                      noisy test pattern (keyframe each second); the tone as
//                      fragmented.mp4's (AAC)
//   random.mkv   64 KiB of random bytes (a fixed seed)
//   empty.mkv    no bytes at all
std::string movie_video(const char* name);

// A folder of its own for one test process.
std::string movie_temp_dir();

// A fresh folder for the running test, made the working folder, holding
// "intro.mkv" (tone.mkv) where the movie hooks look first. Empty on failure.
std::string enter_folder_with_intro();

// What tone.mkv's audio holds at absolute position p (48 kHz frames from the
// movie's start), as full-scale 16-bit values before any gain.
inline double tone_left(int64_t p) { return 0.25 * std::sin(2 * M_PI * 1000.0 * double(p) / 48000.0) * 32767.0; }
inline double tone_right(int64_t p)
{
    double t = double(p) / 48000.0;
    return 0.5 * std::sin(2 * M_PI * (200.0 * t + 400.0 * t * t)) * 32767.0;
}
constexpr double TONE_SECONDS = 2.0;
inline int tone_frame_luma(int n) { return 16 + 4 * n; }
