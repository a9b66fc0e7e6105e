// Disc image reads: 2048-byte data sectors from ISO and CHD (sequential and random,
// where the hunk cache matters) and audio sectors decoded from a FLAC track, at the CD's
// rate and at 48 kHz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "disc/cd_sector.h"
#include "disc/disc.h"
#include "tools/chd_writer/chd_writer.h"

namespace {

// Times reading one sector per iteration from disc images made on the spot. The first benchmark to
// run builds the whole set in a temp folder through images(), and the set is deleted at exit.
// data_reads and audio_reads open an image by name, read it in a loop and close it again, because
// the disc_ calls take no handle and share one current disc. If the set can't be built, every
// benchmark is skipped with the stored error.
constexpr int32_t bench_sectors = 4000;

struct bench_images {
    std::string dir;
    bool ok = false;
    std::string error;
    // ok turns true only on the last line, so an early return leaves it false with the reason in
    // error. dir stays empty until the folder exists, which the destructor relies on.
    bench_images()
    {
        char pattern[] = "/tmp/ck_bench_disc_XXXXXX";
        if (!mkdtemp(pattern)) {
            error = "no temp folder";
            return;
        }
        dir = pattern;
        std::vector<uint8_t> user(2048), iso, bin(2352);
        uint32_t x = 1;
        FILE* fi = fopen((dir + "/d.iso").c_str(), "wb");
        FILE* fb = fopen((dir + "/d.bin").c_str(), "wb");
        for (int32_t lba = 0; lba < bench_sectors; lba++) {
            // Half-compressible data, like a game's.
            for (size_t i = 0; i < user.size(); i++) {
                x = x * 1664525u + 1013904223u;
                // Runs of 64 bytes alternate: bytes 0-63 are a ramp holding 0 to 7 eight times
                // each, bytes 64-127 come from the generator's top byte. x carries on from sector
                // to sector, so the noisy runs don't simply repeat.
                user[i] = (i & 64) ? (uint8_t)(x >> 24) : (uint8_t)(i >> 3);
            }
            fwrite(user.data(), 1, 2048, fi);
            // The BIN wraps the same user bytes as the ISO, so the ISO and CHD benchmarks read
            // equal data.
            cd_build_mode1_sector(lba, user.data(), bin.data());
            fwrite(bin.data(), 1, 2352, fb);
        }
        fclose(fi);
        fclose(fb);
        FILE* cue = fopen((dir + "/d.cue").c_str(), "w");
        fputs("FILE \"d.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", cue);
        fclose(cue);
        // One minute of a tone as a FLAC track behind a short data track.
        int64_t frames = 44100 * 60;
        // A 44-byte header, then 4 bytes per frame (two 16-bit channels): 2,646,000 frames make
        // 10,584,000 bytes.
        std::vector<uint8_t> wav(44 + frames * 4);
        auto le32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; i++) wav[at + i] = (uint8_t)(v >> (8 * i)); };
        memcpy(&wav[0], "RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes, hence 36 rather than 44.
        le32(4, (uint32_t)(36 + frames * 4));
        memcpy(&wav[8], "WAVEfmt ", 8);
        le32(16, 16);
        wav[20] = 1;
        wav[22] = 2;
        le32(24, 44100);
        le32(28, 44100 * 4);
        wav[32] = 4;
        wav[34] = 16;
        memcpy(&wav[36], "data", 4);
        le32(40, (uint32_t)(frames * 4));
        for (int64_t i = 0; i < frames; i++) {
            // 0.0627 radians per frame is about 440 Hz at 44100 frames per second.
            int16_t s = (int16_t)std::lround(10000 * std::sin(i * 0.0627));
            memcpy(&wav[44 + i * 4], &s, 2);
            memcpy(&wav[46 + i * 4], &s, 2);
        }
        FILE* fw = fopen((dir + "/t.wav").c_str(), "wb");
        fwrite(wav.data(), 1, wav.size(), fw);
        fclose(fw);
        FILE* ac = fopen((dir + "/a.cue").c_str(), "w");
        fputs("FILE \"d.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
              "FILE \"t.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n", ac);
        fclose(ac);
        // The same samples as a 48 kHz track, which is converted to the CD's rate as it is read.
        le32(24, 48000);
        // The byte rate has to follow the sample rate. The frame count is unchanged, so this track
        // lasts about 55.1 seconds instead of 60.
        le32(28, 48000 * 4);
        fw = fopen((dir + "/t48.wav").c_str(), "wb");
        fwrite(wav.data(), 1, wav.size(), fw);
        fclose(fw);
        ac = fopen((dir + "/a48.cue").c_str(), "w");
        fputs("FILE \"d.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
              "FILE \"t48.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n", ac);
        fclose(ac);
        // The WAVs themselves, read directly.
        for (const char* wav_name : {"t", "t48"}) {
            // Gives tw.cue and t48w.cue, the names the WAV benchmarks open.
            ac = fopen((dir + "/" + wav_name + "w.cue").c_str(), "w");
            fprintf(ac, "FILE \"d.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                        "FILE \"%s.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n", wav_name);
            fclose(ac);
        }
        // The single quote is left open here; each use below closes it after the file name.
        std::string q = "'" + dir + "/";
        char why[512] = "";
        chd_write_options o = {};
        // The codec list must be filled in before the writer gets the options. Both calls report
        // through why, and the first failure stops the chain.
        if (!chd_codec_list("", o.codecs, why, sizeof why) ||
            !chd_write_cd_cue((dir + "/d.cue").c_str(), (dir + "/d.chd").c_str(), o, false, why, sizeof why)) {
            error = std::string("can't write the CHD: ") + why;
            return;
        }
        // The tool's output is discarded, so the exit status is the only sign of failure; a
        // missing flac also gives a nonzero one.
        if (system(("flac --silent -f -o " + q + "t.flac' " + q + "t.wav' >/dev/null 2>&1").c_str()) != 0 ||
            system(("flac --silent -f -o " + q + "t48.flac' " + q + "t48.wav' >/dev/null 2>&1").c_str()) != 0) {
            error = "flac failed (flac installed?)";
            return;
        }
        ok = true;
    }
    // The disc is closed first so that no image is still open when its folder is removed.
    ~bench_images()
    {
        disc_close();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

// A function-local static, so nothing is built until a benchmark asks for it, and the destructor
// cleans up at program exit.
bench_images& images()
{
    static bench_images b;
    return b;
}

// On false the state is already marked as skipped and the caller must return at once. On true the
// disc stays open until the caller closes it.
bool open_image(benchmark::State& state, const char* name)
{
    bench_images& b = images();
    if (!b.ok) {
        state.SkipWithError(b.error.c_str());
        return false;
    }
    char err[256];
    if (!disc_open((b.dir + "/" + name).c_str(), err, sizeof err)) {
        state.SkipWithError(err);
        return false;
    }
    return true;
}

// The library may call this several times to settle on an iteration count, so opening and closing
// stay outside the timed loop. x starts from a fixed value, which makes the random order the same
// on each call.
void data_reads(benchmark::State& state, const char* name, bool random)
{
    if (!open_image(state, name)) return;
    uint8_t sector[2048];
    uint32_t x = 7;
    int32_t lba = 0;
    for (auto _ : state) {
        if (random) {
            x = x * 1103515245u + 12345u;
            // The low bits of such a generator repeat after short periods, so they are dropped
            // before the modulo.
            lba = (int32_t)((x >> 8) % bench_sectors);
        } else if (++lba == bench_sectors) {
            lba = 0;
        }
        disc_read_data(lba, sector);
        benchmark::DoNotOptimize(sector[0]);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 2048);
    disc_close();
}

void BM_disc_iso_sequential(benchmark::State& s) { data_reads(s, "d.iso", false); }
void BM_disc_iso_random(benchmark::State& s) { data_reads(s, "d.iso", true); }
void BM_disc_chd_sequential(benchmark::State& s) { data_reads(s, "d.chd", false); }
void BM_disc_chd_random(benchmark::State& s) { data_reads(s, "d.chd", true); }

void audio_reads(benchmark::State& state, const char* name)
{
    if (!open_image(state, name)) return;
    const disc_toc& toc = disc_get_toc();
    // Track 2 is the audio track, at index 1. The lead-out is one past its last sector, so reads
    // cover first to end - 1 and then start over.
    int32_t first = toc.tracks[1].lba, end = toc.lead_out;
    uint8_t sector[2352];
    int32_t lba = first;
    for (auto _ : state) {
        disc_read_audio(lba, sector);
        benchmark::DoNotOptimize(sector[0]);
        if (++lba == end) lba = first;
    }
    state.SetItemsProcessed(state.iterations());
    disc_close();
}

void BM_disc_flac_audio_sequential(benchmark::State& s) { audio_reads(s, "a.cue"); }
void BM_disc_flac_48k_audio_sequential(benchmark::State& s) { audio_reads(s, "a48.cue"); }
void BM_disc_wav_audio_sequential(benchmark::State& s) { audio_reads(s, "tw.cue"); }
void BM_disc_wav_48k_audio_sequential(benchmark::State& s) { audio_reads(s, "t48w.cue"); }

BENCHMARK(BM_disc_iso_sequential);
BENCHMARK(BM_disc_iso_random);
BENCHMARK(BM_disc_chd_sequential);
BENCHMARK(BM_disc_chd_random);
BENCHMARK(BM_disc_flac_audio_sequential);
BENCHMARK(BM_disc_flac_48k_audio_sequential);
BENCHMARK(BM_disc_wav_audio_sequential);
BENCHMARK(BM_disc_wav_48k_audio_sequential);

}  // namespace
