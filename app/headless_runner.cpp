// app/headless_runner.cpp — the command-line mode chosen by --frames N.
#include "app/headless_runner.h"
#include "app/media_files.h"
#include "console/bram.h"
#include "console/cd_drive.h"
#include "console/hle_bios.h"
#include "console/io_pads.h"
#include "console/machine.h"
#include "console/main_map.h"
#include "console/mixer.h"
#include "console/save_state.h"
#include "console/scheduler.h"
#include "console/vdp.h"
#include "cpu/coverage.h"
#include "cpu/m68k_run.h"
#include "disc/disc.h"
#include "disc/path_utf8.h"
#include "disc/safe_write.h"
#include "movie/movie_hooks.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// FNV-1a over work RAM then PRG-RAM: a fingerprint of the game's state per frame.
static uint32_t memory_hash()
{
    uint32_t h = 0x811C9DC5u;
    for (const uint8_t* mem : {machine.work_ram, machine.prg_ram}) {
        size_t n = mem == machine.work_ram ? sizeof machine.work_ram : sizeof machine.prg_ram;
        for (size_t i = 0; i < n; i += 4) {
            h = (h ^ mem[i]) * 16777619u;
            h = (h ^ mem[i + 1]) * 16777619u;
            h = (h ^ mem[i + 2]) * 16777619u;
            h = (h ^ mem[i + 3]) * 16777619u;
        }
    }
    return h;
}

static void apply_script(int32_t frame)
{
    uint16_t pad = 0;
    for (int i = 0; i < script_count; i++) {
        const script_entry& e = script_table[i];
        if (e.frame > frame) continue;
        if (e.is_write) {
            if (e.frame == frame) main_write8(e.address, e.value);
        } else {
            pad = e.pad;
        }
    }
    io_set_pad(0, pad);
}

// An output that could not be written: the run goes on and writes the others;
// the line says which output failed and why, and the exit code that the run failed.
static void output_failed(game_options& opts, const char* option, const char* why)
{
    fprintf(stderr, "%s: %s\n", option, why);
    opts.output_failed = true;
}

static void write_shot(game_options& opts, int32_t frame)
{
    static uint32_t pixels[448 * 240];
    int32_t width = 0, height = 0;
    vdp_capture_argb(pixels, width, height);
    // The name whole, however long the prefix: the check has refused any it cannot hold.
    char tail[32], err[4400];
    snprintf(tail, sizeof tail, "_%05d.bmp", int(frame));
    const std::string name = std::string(opts.shot_prefix) + tail;
    const char* path = name.c_str();
    static safe_file f;
    if (!safe_file_begin(f, path, err, sizeof err)) {
        output_failed(opts, "--shot", err);
        return;
    }
    if (!bmp_write(f.fp, pixels, width, height)) {
        // A write that failed (a full disk) has its reason; else there was no picture.
        const int e = f.error;
        safe_file_abandon(f);
        if (e) snprintf(err, sizeof err, "can't write %s: %s", path, strerror(e));
        else snprintf(err, sizeof err, "can't write %s: no picture of %d x %d", path, int(width), int(height));
        output_failed(opts, "--shot", err);
        return;
    }
    if (!safe_file_commit(f, err, sizeof err)) output_failed(opts, "--shot", err);
}

static void write_dumps(game_options& opts)
{
    struct region { const char* name; const void* bytes; size_t size; const uint16_t* words; };
    const region regions[] = {
        {"work", machine.work_ram, sizeof machine.work_ram, nullptr},
        {"prg", machine.prg_ram, sizeof machine.prg_ram, nullptr},
        {"word", machine.word_ram, sizeof machine.word_ram, nullptr},
        {"vram", vdp.vram, sizeof vdp.vram, nullptr},
        {"cram", nullptr, 64, vdp.cram},
        {"vsram", nullptr, 40, vdp.vsram},
        {"vreg", vdp.regs, sizeof vdp.regs, nullptr},
    };
    for (const region& r : regions) {
        char err[4400];
        const std::string path = std::string(opts.dump_prefix) + "_" + r.name + ".bin";
        uint8_t words[128];   // the 16-bit tables, least significant byte first
        const void* bytes = r.bytes;
        size_t size = r.size;
        if (r.words) {
            for (size_t i = 0; i < r.size; i++) {
                words[2 * i] = uint8_t(r.words[i]);
                words[2 * i + 1] = uint8_t(r.words[i] >> 8);
            }
            bytes = words;
            size = 2 * r.size;
        }
        if (!safe_file_write(path.c_str(), bytes, size, err, sizeof err)) output_failed(opts, "--dump", err);
    }
}

static void write_coverage(game_options& opts)
{
    char err[4400];
    static safe_file f;
    if (!safe_file_begin(f, opts.coverage_path, err, sizeof err)) {
        output_failed(opts, "--cov", err);
        return;
    }
    coverage_write(f.fp);
    if (!safe_file_commit(f, err, sizeof err)) output_failed(opts, "--cov", err);
}

// The hash log is opened once the disc has booted (a run that cannot start
// leaves an earlier log as it was), in place, and written frame by frame.
static void open_hash_log(game_options& opts)
{
    if (!opts.hash_log_path) return;
    char why[128];
    opts.hash_log = fopen_log_utf8(opts.hash_log_path, why, sizeof why);
    if (!opts.hash_log) {
        char err[4400];
        snprintf(err, sizeof err, "can't write %s: %s", opts.hash_log_path, why);
        output_failed(opts, "--hashlog", err);
    }
}

// The reason the first line that could not be written failed: once a write
// has failed, the stream keeps only the fact, and the close has none to give.
static int hash_log_error;

static void close_hash_log(game_options& opts, bool report)
{
    if (!opts.hash_log) return;
    errno = 0;
    bool ok = fflush(opts.hash_log) == 0 && !ferror(opts.hash_log);
    int e = hash_log_error ? hash_log_error : errno;
    if (fclose(opts.hash_log) != 0 && ok) {
        ok = false;
        e = errno;
    }
    opts.hash_log = nullptr;
    if (!ok && report) {
        char err[4400];
        snprintf(err, sizeof err, "can't write %s: %s", opts.hash_log_path ? opts.hash_log_path : "the hash log",
                 strerror(e ? e : EIO));
        output_failed(opts, "--hashlog", err);
    }
}

int headless_run(game_options& opts)
{
    char err[512];
    if (!opts.disc_path) {
        fprintf(stderr, "%s\n", "no disc image given");
        return 1;
    }
    if (!disc_open(opts.disc_path, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return 1;
    }
    state_after_load = movie_reset;
    sys_power_on();
    if (!boot_disc(err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return 1;
    }
    if (opts.coverage_path) coverage_enable(&main_cpu, &sub_cpu);
    if (opts.bram_path) {
        // A missing file is a fresh backup RAM; one that is there but damaged or
        // unreadable is set aside by bram_load (or kept from being saved over)
        // and worth a word.
        if (path_exists_utf8(opts.bram_path) && !bram_load(opts.bram_path, err, sizeof err))
            fprintf(stderr, "%s\n", err);
    }
    if (opts.state_path && !state_load_file(opts.state_path, err, sizeof err)) {
        fprintf(stderr, "can't load state %s: %s\n", opts.state_path, err);
        return 1;
    }
    open_hash_log(opts);
    // The WAV file is written beside its path as the frames run and takes its
    // place at the end, header and all.
    static safe_file wav_file;
    FILE* wav = nullptr;
    uint32_t wav_bytes = 0;
    if (opts.wav_path) {
        char why[4400];
        if (safe_file_begin(wav_file, opts.wav_path, why, sizeof why)) {
            wav = wav_file.fp;
            uint8_t zeros[44] = {};
            fwrite(zeros, 1, sizeof zeros, wav);
        } else {
            output_failed(opts, "--wav", why);
        }
    }
    bool trace = getenv("CK_TRACE") != nullptr;
    static stereo_frame audio[4096];

    for (int32_t f = 0; f < opts.frames; f++) {
        apply_script(f);
        sys_run_frame();
        for (;;) {
            int n = mix_read_main(audio, 4096);
            if (n <= 0) break;
            if (wav) {
                fwrite(audio, sizeof(stereo_frame), size_t(n), wav);
                wav_bytes += uint32_t(n) * 4;
            }
        }
        if (opts.hash_log &&
            fprintf(opts.hash_log, "%d %08x %06x %06x\n", f, memory_hash(), main_cpu.pc & 0xFFFFFF, sub_cpu.pc & 0xFFFFFF) < 0 &&
            !hash_log_error)
            hash_log_error = errno;
        for (int i = 0; i < opts.shot_count; i++)
            if (opts.shots[i] == f) write_shot(opts, f);
        if (trace && f % 60 == 0)
            fprintf(stderr, "frame %d main pc %06x sub pc %06x sr %04x | drive %d track %d lba %u\n", f,
                    main_cpu.pc & 0xFFFFFF, sub_cpu.pc & 0xFFFFFF, sub_cpu.sr, cd_drive.state, cd_drive.track, cd_drive.lba);
    }

    char why[4400];
    if (wav) {
        uint8_t header[44];
        wav_header(header, wav_bytes);
        if (fseek(wav, 0, SEEK_SET) == 0) fwrite(header, 1, sizeof header, wav);
        if (!safe_file_commit(wav_file, why, sizeof why)) output_failed(opts, "--wav", why);
    }
    if (opts.savestate_path && !state_save_file(opts.savestate_path, why, sizeof why))
        output_failed(opts, "--savestate", why);
    if (opts.bram_path && bram_is_dirty() && !bram_save(opts.bram_path, why, sizeof why)) output_failed(opts, "--bram", why);
    if (opts.coverage_path) write_coverage(opts);
    if (opts.dump_prefix) write_dumps(opts);
    close_hash_log(opts, true);
    printf("frames=%d main=%06x sub=%06x wordram=%s\n", opts.frames, main_cpu.pc & 0xFFFFFF, sub_cpu.pc & 0xFFFFFF,
           machine.wram_1m ? "1M" : "2M");
    if (opts.rcstats) rc_print_stats(stdout);
    if (fflush(stdout) != 0) output_failed(opts, "standard output", strerror(errno));
    return opts.output_failed ? 1 : 0;
}
