// disc/audio_tracks.h — compressed audio track decoders, one small adapter per format.
// Each offers: open, length in PCM frames, channel count, seek to a frame, and
// read of interleaved signed 16-bit frames (returns the frames obtained).
#pragma once
#include <cstdint>
#include <cstdio>

struct flac_track;
flac_track* flac_track_open(FILE* fp);          // reads through fp, which the caller keeps and closes
int64_t flac_track_length(const flac_track* t);
int flac_track_channels(const flac_track* t);
int32_t flac_track_rate(const flac_track* t);
bool flac_track_seek(flac_track* t, int64_t frame);
int64_t flac_track_read(flac_track* t, int16_t* out, int64_t frames);
void flac_track_close(flac_track* t);

struct mp3_track;
mp3_track* mp3_track_open(int fd);              // takes fd over, also on failure; encoder delay and padding removed
int64_t mp3_track_length(const mp3_track* t);
int mp3_track_channels(const mp3_track* t);
int32_t mp3_track_rate(const mp3_track* t);
bool mp3_track_seek(mp3_track* t, int64_t frame);
int64_t mp3_track_read(mp3_track* t, int16_t* out, int64_t frames);
void mp3_track_close(mp3_track* t);

struct ogg_track;
// Takes fp over, also on failure. A file refused for its pages gets the reason in why
// (empty when the decoder refused it).
ogg_track* ogg_track_open(FILE* fp, char* why, size_t why_size);
int64_t ogg_track_length(const ogg_track* t);
int ogg_track_channels(const ogg_track* t);
int32_t ogg_track_rate(const ogg_track* t);   // every link's; 0 when the links differ
bool ogg_track_seek(ogg_track* t, int64_t frame);
int64_t ogg_track_read(ogg_track* t, int16_t* out, int64_t frames);  // interleaves at most 8 channels
void ogg_track_close(ogg_track* t);

// A track at a sample rate other than the CD's, converted to 44,100 Hz. The output is
// made in blocks of one second, each from a fresh converter started a little before
// it on a frame where the two rates' clocks meet, so a block's samples depend only on
// where it lies: read in order or jumped into, a track gives the same samples.
constexpr int32_t cd_rate = 44100;
constexpr int32_t cd_rate_lowest = 8000;      // rates a track may have
constexpr int32_t cd_rate_highest = 384000;
// Reads up to `frames` frames of the file's own rate from `frame` on, interleaved in
// the channel count the converter was opened with; returns the frames obtained.
typedef int64_t (*cd_rate_source)(void* source, int64_t frame, int16_t* out, int64_t frames);
struct cd_rate_track;
// channels 1 or 2; null when the converter cannot be made.
cd_rate_track* cd_rate_open(int32_t rate, int channels, int64_t frames, cd_rate_source read, void* source);
int64_t cd_rate_length(const cd_rate_track* t);  // frames at 44,100 Hz
// Up to `frames` frames at 44,100 Hz from `frame` on, interleaved in the converter's
// channels; frames past the end are left alone. Returns the frames obtained.
int64_t cd_rate_read(cd_rate_track* t, int64_t frame, int16_t* out, int64_t frames);
void cd_rate_close(cd_rate_track* t);

// WAV tracks: PCM of 8 (unsigned) to 32 bits, 32- or 64-bit floating point, A-law and
// µ-law, plain or in the extensible form, any number of channels, each sample read as
// signed 16-bit.
struct disc_file;
// Takes the "fmt " chunk's first `size` bytes (at least 16; the extensible form's 40 read
// when size says they are there) into f's rate, channels and sample form; false with the
// reason in why when its samples cannot be played.
bool wav_read_format(disc_file& f, const uint8_t* fmt, uint32_t size, char* why, size_t why_size);
// Up to `frames` frames from `frame` on: of each, the first `kept` channels into samples,
// `stride` samples from one frame to the next. Returns the whole frames obtained.
int64_t wav_read_frames(disc_file& f, int64_t frame, int16_t* samples, int stride, int kept, int64_t frames);
