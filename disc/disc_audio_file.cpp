// Opening one file of an image (raw sectors, WAV, FLAC, MP3, Ogg Vorbis) and
// decoding audio sectors from the audio kinds.
#include <cstdlib>
#include <cstring>

#include "disc/audio_tracks.h"
#include "disc/disc.h"
#include "disc/path_utf8.h"

static uint32_t le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

static int64_t file_size(FILE* fp)
{
    if (fseeko(fp, 0, SEEK_END) != 0) return 0;
    off_t n = ftello(fp);
    return n < 0 ? 0 : (int64_t)n;
}

// Walks the RIFF chunks for "fmt " and "data"; false when no data chunk is found, or
// with the reason in why when the format's samples cannot be played.
static bool find_wav_data(disc_file& f, int64_t file_size, char* why, size_t why_size)
{
    f.frame_bytes = 4;  // signed 16-bit stereo until a "fmt " chunk says otherwise
    int64_t pos = 12;
    uint8_t head[8];
    while (fseeko(f.fp, (off_t)pos, SEEK_SET) == 0 && fread(head, 1, 8, f.fp) == 8) {
        uint32_t size = le32(head + 4);
        if (memcmp(head, "fmt ", 4) == 0 && size >= 16) {
            uint8_t fmt[40];
            uint32_t want = size < sizeof fmt ? size : (uint32_t)sizeof fmt;
            if (fread(fmt, 1, want, f.fp) != want) return false;
            if (!wav_read_format(f, fmt, want, why, why_size)) return false;
        } else if (memcmp(head, "data", 4) == 0) {
            f.kind = disc_kind_wav;
            f.data_offset = pos + 8;
            // The chunk's size is only a claim: the track ends where the file's bytes do.
            int64_t held = file_size - f.data_offset;
            int64_t bytes = held < (int64_t)size ? (held < 0 ? 0 : held) : (int64_t)size;
            f.length = bytes / f.frame_bytes;
            return true;
        }
        pos += 8 + (int64_t)size + (size & 1);
    }
    return false;
}

// A file of the image that cannot be used: the text for the caller, and the
// file and the reason kept for a page that names the track at fault.
static void file_refused(char* err, size_t err_size, const char* path, input_status status, const char* why)
{
    snprintf(disc_fault.path, sizeof disc_fault.path, "%s", path);
    if (status == input_missing) snprintf(disc_fault.why, sizeof disc_fault.why, "missing");
    else snprintf(disc_fault.why, sizeof disc_fault.why, "%s", why && why[0] ? why : "unreadable");
    if (status == input_ok) disc_error(err, err_size, "can't read track file %s: %s", path, disc_fault.why);
    else disc_open_failed(err, err_size, path, status, why);
}

// A track file that opened but whose decoder refused it, or that decodes to
// no sound at all (audio pages damaged or cut off behind sound headers), or
// that cannot be played for the reason given.
static int audio_refused(disc_file& f, char* err, size_t err_size, const char* path, const char* format,
                         const char* reason = nullptr)
{
    char why[128];
    if (reason) snprintf(why, sizeof why, "%s", reason);
    else if (f.flac || f.mp3 || f.vorbis || f.kind == disc_kind_wav) snprintf(why, sizeof why, "no sound in it can be decoded");
    else snprintf(why, sizeof why, "not a readable %s file", format);
    if (f.resampled) cd_rate_close(f.resampled);
    if (f.flac) flac_track_close(f.flac);
    if (f.mp3) mp3_track_close(f.mp3);
    if (f.vorbis) ogg_track_close(f.vorbis);
    if (f.fp) fclose(f.fp);
    memset(&f, 0, sizeof f);
    file_refused(err, err_size, path, input_ok, why);
    return -1;
}

// Up to `frames` (at most a sector's) frames at the file's own rate from `frame` on,
// interleaved in c channels, into samples; returns the frames obtained. Of a WAV only
// the first two channels (the one of a mono file) are written.
static int64_t read_own_frames(disc_file& f, int64_t frame, int16_t* samples, int c, int64_t frames)
{
    int64_t got = 0;
    if (f.kind == disc_kind_wav) {
        // Only the channels the disc plays are taken; a wider file's others are left alone.
        got = wav_read_frames(f, frame, samples, c, c == 1 ? 1 : 2, frames);
    } else {
        bool ok = true;
        if (frame != f.decoder_pos) {
            if (f.kind == disc_kind_flac) ok = flac_track_seek(f.flac, frame);
            else if (f.kind == disc_kind_mp3) ok = mp3_track_seek(f.mp3, frame);
            else ok = ogg_track_seek(f.vorbis, frame);
        }
        if (ok) {
            if (f.kind == disc_kind_flac) got = flac_track_read(f.flac, samples, frames);
            else if (f.kind == disc_kind_mp3) got = mp3_track_read(f.mp3, samples, frames);
            else got = ogg_track_read(f.vorbis, samples, frames);
        }
        // A failed seek leaves the decoder somewhere unknown: force the next read to seek.
        f.decoder_pos = ok ? frame + got : -1;
    }
    return got;
}

static int channel_count(const disc_file& f) { return f.channels == 0 ? 2 : f.channels > 8 ? 8 : f.channels; }

// The converter's source: the file's own frames, mono kept mono, anything wider cut
// to its first two channels.
static int64_t read_for_converter(void* source, int64_t frame, int16_t* out, int64_t frames)
{
    disc_file& f = *(disc_file*)source;
    int c = channel_count(f), kept = c == 1 ? 1 : 2;
    int16_t samples[disc_frames_per_sector * 8];
    int64_t done = 0;
    while (done < frames) {
        int64_t want = frames - done < disc_frames_per_sector ? frames - done : disc_frames_per_sector;
        int64_t got = read_own_frames(f, frame + done, samples, c, want);
        for (int64_t i = 0; i < got; i++)
            for (int k = 0; k < kept; k++) out[(done + i) * kept + k] = samples[i * c + k];
        done += got;
        if (got < want) break;
    }
    return done;
}

// A track at another rate than the CD's gets a converter, and its length becomes
// that of the same sound at 44,100 Hz (so the disc is laid out as the CD's would be).
static bool convert_to_cd_rate(disc_file& f, char* why, size_t why_size)
{
    if (f.rate == 0 && f.kind == disc_kind_vorbis) {
        snprintf(why, why_size, "its chained streams have different sample rates");
        return false;
    }
    if (f.rate < cd_rate_lowest || f.rate > cd_rate_highest) {
        snprintf(why, why_size, "its sample rate of %d Hz is outside the %d to %d Hz a track may have", (int)f.rate,
                 (int)cd_rate_lowest, (int)cd_rate_highest);
        return false;
    }
    f.resampled = cd_rate_open(f.rate, channel_count(f) == 1 ? 1 : 2, f.length, read_for_converter, &f);
    if (!f.resampled) {
        snprintf(why, why_size, "its sample rate of %d Hz cannot be converted to %d Hz", (int)f.rate, (int)cd_rate);
        return false;
    }
    f.length = cd_rate_length(f.resampled);
    return true;
}

int disc_open_file(const char* path, char* err, size_t err_size)
{
    if (disc.file_count >= disc_max_files) return -1;
    int index = disc.file_count;
    disc_file& f = disc.files[index];
    memset(&f, 0, sizeof f);
    // Track files are opened without waiting on FIFOs or devices; only regular files are taken.
    char why[128] = "";
    input_status status = input_ok;
    if (disc_ext_is(path, "flac")) {
        f.fp = fopen_input_utf8(path, why, sizeof why, &status);
        if (!f.fp) {
            file_refused(err, err_size, path, status, why);
            return -1;
        }
        f.flac = flac_track_open(f.fp);
        if (!f.flac) return audio_refused(f, err, err_size, path, "FLAC");
        f.kind = disc_kind_flac;
        f.length = flac_track_length(f.flac);
        f.channels = flac_track_channels(f.flac);
        f.rate = flac_track_rate(f.flac);
    } else if (disc_ext_is(path, "mp3")) {
        int fd = open_input_utf8(path, why, sizeof why, &status);
        if (fd < 0) {
            file_refused(err, err_size, path, status, why);
            return -1;
        }
        f.mp3 = mp3_track_open(fd);
        if (!f.mp3) return audio_refused(f, err, err_size, path, "MP3");
        f.kind = disc_kind_mp3;
        f.length = mp3_track_length(f.mp3);
        f.channels = mp3_track_channels(f.mp3);
        f.rate = mp3_track_rate(f.mp3);
    } else if (disc_ext_is(path, "ogg")) {
        FILE* fp = fopen_input_utf8(path, why, sizeof why, &status);
        if (!fp) {
            file_refused(err, err_size, path, status, why);
            return -1;
        }
        char pages[160] = "";
        f.vorbis = ogg_track_open(fp, pages, sizeof pages);
        if (!f.vorbis && pages[0]) {
            // Its pages do not form clean streams: the page check's own reason.
            file_refused(err, err_size, path, input_ok, pages);
            return -1;
        }
        if (!f.vorbis) return audio_refused(f, err, err_size, path, "Ogg Vorbis");
        f.kind = disc_kind_vorbis;
        f.length = ogg_track_length(f.vorbis);
        f.channels = ogg_track_channels(f.vorbis);
        f.rate = ogg_track_rate(f.vorbis);
    } else {
        f.fp = fopen_input_utf8(path, why, sizeof why, &status);
        if (!f.fp) {
            file_refused(err, err_size, path, status, why);
            return -1;
        }
        f.kind = disc_kind_raw;
        uint8_t head[12];
        f.rate = cd_rate;  // a WAV without a "fmt " chunk before its data plays as CD audio
        if (fread(head, 1, 12, f.fp) == 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0) {
            char reason[128] = "";
            if (!find_wav_data(f, file_size(f.fp), reason, sizeof reason)) {
                f.kind = disc_kind_raw;
                return audio_refused(f, err, err_size, path, "WAV", reason[0] ? reason : nullptr);
            }
        } else {
            f.length = file_size(f.fp);
        }
    }
    if (f.kind != disc_kind_raw && f.length <= 0) return audio_refused(f, err, err_size, path, "");
    // A header may claim any length: a track longer than a whole CD is none.
    if (f.kind != disc_kind_raw && f.rate > 0 && f.length > (int64_t)cd_max_minutes * 60 * f.rate) {
        char reason[128];
        snprintf(reason, sizeof reason, "it lasts %lld minutes, more than a CD holds (at most %d)",
                 (long long)(f.length / f.rate / 60), cd_max_minutes);
        return audio_refused(f, err, err_size, path, "", reason);
    }
    if (f.kind != disc_kind_raw && f.rate != cd_rate) {
        char reason[128];
        if (!convert_to_cd_rate(f, reason, sizeof reason)) return audio_refused(f, err, err_size, path, "", reason);
    }
    disc.file_count++;
    return index;
}

bool disc_read_decoded_sector(disc_file& f, int64_t frame, uint8_t* out)
{
    int c = channel_count(f);
    int16_t samples[disc_frames_per_sector * 8];
    if (f.resampled) c = c == 1 ? 1 : 2;
    memset(samples, 0, sizeof(int16_t) * disc_frames_per_sector * c);
    if (f.resampled) cd_rate_read(f.resampled, frame, samples, disc_frames_per_sector);
    else read_own_frames(f, frame, samples, c, disc_frames_per_sector);
    for (int i = 0; i < disc_frames_per_sector; i++) {
        int16_t l = samples[i * c], r = c == 1 ? l : samples[i * c + 1];
        out[i * 4 + 0] = (uint8_t)l;
        out[i * 4 + 1] = (uint8_t)((uint16_t)l >> 8);
        out[i * 4 + 2] = (uint8_t)r;
        out[i * 4 + 3] = (uint8_t)((uint16_t)r >> 8);
    }
    return true;
}
