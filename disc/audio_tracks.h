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
bool flac_track_seek(flac_track* t, int64_t frame);
int64_t flac_track_read(flac_track* t, int16_t* out, int64_t frames);
void flac_track_close(flac_track* t);

struct mp3_track;
mp3_track* mp3_track_open(int fd);              // takes fd over, also on failure; encoder delay and padding removed
int64_t mp3_track_length(const mp3_track* t);
int mp3_track_channels(const mp3_track* t);
bool mp3_track_seek(mp3_track* t, int64_t frame);
int64_t mp3_track_read(mp3_track* t, int16_t* out, int64_t frames);
void mp3_track_close(mp3_track* t);

struct ogg_track;
// Takes fp over, also on failure. A file refused for its pages gets the reason in why
// (empty when the decoder refused it).
ogg_track* ogg_track_open(FILE* fp, char* why, size_t why_size);
int64_t ogg_track_length(const ogg_track* t);
int ogg_track_channels(const ogg_track* t);
bool ogg_track_seek(ogg_track* t, int64_t frame);
int64_t ogg_track_read(ogg_track* t, int16_t* out, int64_t frames);  // interleaves at most 8 channels
void ogg_track_close(ogg_track* t);
