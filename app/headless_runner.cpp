// app/headless_runner.cpp — the command-line mode chosen by --frames N.
#include "app/headless_runner.h"
#include "app/media_files.h"
#include "app/movie_hooks.h"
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
#include <cstdlib>
#include <cstring>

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

static void write_shot(const game_options& opts, int32_t frame)
{
    static uint32_t pixels[448 * 240];
    int32_t width = 0, height = 0;
    vdp_capture_argb(pixels, width, height);
    char path[512];
    snprintf(path, sizeof path, "%s_%05d.bmp", opts.shot_prefix, frame);
    FILE* f = fopen_utf8(path, "wb");
    if (!f) return;
    bmp_write(f, pixels, width, height);
    fclose(f);
}

static void write_le16_array(FILE* f, const uint16_t* words, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        uint8_t b[2] = {uint8_t(words[i]), uint8_t(words[i] >> 8)};
        fwrite(b, 1, 2, f);
    }
}

static void write_dumps(const char* prefix)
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
        char path[512];
        snprintf(path, sizeof path, "%s_%s.bin", prefix, r.name);
        FILE* f = fopen_utf8(path, "wb");
        if (!f) continue;
        if (r.words)
            write_le16_array(f, r.words, r.size);
        else
            fwrite(r.bytes, 1, r.size, f);
        fclose(f);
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
    if (opts.state_path && !state_load_file(opts.state_path)) {
        fprintf(stderr, "can't load state %s\n", opts.state_path);
        return 1;
    }
    FILE* wav = nullptr;
    uint32_t wav_bytes = 0;
    if (opts.wav_path) {
        wav = fopen_utf8(opts.wav_path, "wb");
        uint8_t zeros[44] = {};
        if (wav && fwrite(zeros, 1, sizeof zeros, wav) != sizeof zeros) {
            fclose(wav);
            wav = nullptr;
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
        if (opts.hash_log)
            fprintf(opts.hash_log, "%d %08x %06x %06x\n", f, memory_hash(), main_cpu.pc & 0xFFFFFF, sub_cpu.pc & 0xFFFFFF);
        for (int i = 0; i < opts.shot_count; i++)
            if (opts.shots[i] == f) write_shot(opts, f);
        if (trace && f % 60 == 0)
            fprintf(stderr, "frame %d main pc %06x sub pc %06x sr %04x | drive %d track %d lba %u\n", f,
                    main_cpu.pc & 0xFFFFFF, sub_cpu.pc & 0xFFFFFF, sub_cpu.sr, cd_drive.state, cd_drive.track, cd_drive.lba);
    }

    if (wav) {
        uint8_t header[44];
        wav_header(header, wav_bytes);
        fseek(wav, 0, SEEK_SET);
        fwrite(header, 1, sizeof header, wav);
        fclose(wav);
    }
    if (opts.savestate_path) state_save_file(opts.savestate_path);
    if (opts.bram_path && bram_is_dirty() && !bram_save(opts.bram_path, err, sizeof err)) fprintf(stderr, "%s\n", err);
    if (opts.coverage_path) coverage_dump(opts.coverage_path);
    if (opts.dump_prefix) write_dumps(opts.dump_prefix);
    if (opts.hash_log) {
        fclose(opts.hash_log);
        opts.hash_log = nullptr;
    }
    printf("frames=%d main=%06x sub=%06x wordram=%s\n", opts.frames, main_cpu.pc & 0xFFFFFF, sub_cpu.pc & 0xFFFFFF,
           machine.wram_1m ? "1M" : "2M");
    if (opts.rcstats) rc_print_stats(stdout);
    return 0;
}
