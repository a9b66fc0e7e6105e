// Test helpers: the test disc in this process, frames recorded, states as bytes.
#include "state_rig.h"
#include "console/io_pads.h"
#include "console/machine.h"
#include "console/main_map.h"
#include "console/save_state.h"
#include "console/scheduler.h"
#include "console/sys_boot.h"
#include "console/vdp.h"
#include <cstdio>

// Runs the test disc in this process and turns each frame into data that two runs can compare.
// rig_run advances the machine, then either records the frame's sound, resampler inputs, memory
// hash and picture or discards its sound, and either way it moves source_marks up to the current
// write counts. Code that changes those counts by other means must call rig_mark_sources before
// recording; a mark above the count records nothing.
static uint64_t source_marks[4];

bool rig_boot(int scene)
{
    char err[256];
    if (!sys_boot_disc(CK_TEST_DISC, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return false;
    }
    io_set_pad(0, 0);
    io_set_pad(1, 0);
    // The disc reads its scene from this work RAM byte before its first frame.
    main_write8(0xFFF0FF, uint8_t(scene));
    rig_mark_sources();
    return true;
}

uint32_t rig_memory_hash()
{
    uint32_t h = 0x811C9DC5u;
    for (uint8_t b : machine.work_ram) h = (h ^ b) * 16777619u;
    for (uint8_t b : machine.prg_ram) h = (h ^ b) * 16777619u;
    return h;
}

static resampler* sources_of(int i)
{
    // This order is also the order of each frame's samples in the record.
    resampler* all[4] = {&mixer.fm, &mixer.psg, &mixer.pcm, &mixer.cdda};
    return all[i];
}

void rig_mark_sources()
{
    for (int i = 0; i < 4; i++) source_marks[i] = sources_of(i)->write_count;
}

// Inputs pushed since the mark; a frame pushes far fewer than a history holds.
static void take_sources(std::vector<float>& out)
{
    for (int i = 0; i < 4; i++) {
        const resampler& r = *sources_of(i);
        for (uint64_t k = source_marks[i]; k < r.write_count; k++) {
            // write_count keeps growing past the ring's size, so k is masked, which needs a
            // power-of-two size: k = size + 3 reads slot 3.
            uint32_t slot = uint32_t(k & (resampler_history_size - 1));
            out.push_back(r.history_left[slot]);
            out.push_back(r.history_right[slot]);
        }
        source_marks[i] = r.write_count;
    }
}

void rig_drain_audio()
{
    stereo_frame buf[1024];
    while (mix_read_main(buf, 1024) > 0) {
    }
}

void rig_run(int frames, run_record* record)
{
    static uint32_t pixels[448 * 240];
    for (int f = 0; f < frames; f++) {
        sys_run_frame();
        if (!record) {
            // Dropped now, or the next recorded frame would include this one's sound.
            rig_drain_audio();
            rig_mark_sources();
            continue;
        }
        stereo_frame buf[1024];
        int n;
        while ((n = mix_read_main(buf, 1024)) > 0) record->audio.insert(record->audio.end(), buf, buf + n);
        take_sources(record->sources);
        char line[64];
        snprintf(line, sizeof line, "%llu %08x %06x %06x", (unsigned long long)machine.frame_count, rig_memory_hash(),
                 main_cpu.pc & 0xFFFFFF, sub_cpu.pc & 0xFFFFFF);
        record->hash_log.push_back(line);
        int32_t w = 0, h = 0;
        vdp_capture_argb(pixels, w, h);
        // The size leads, so pictures of different shapes can't compare equal.
        std::vector<uint32_t> picture = {uint32_t(w), uint32_t(h)};
        picture.insert(picture.end(), pixels, pixels + size_t(w) * size_t(h));
        record->pictures.push_back(std::move(picture));
    }
}

std::vector<uint8_t> rig_save()
{
    std::vector<uint8_t> bytes;
    state_stream s = state_writer(bytes);
    state_serialize(s);
    return bytes;
}

uint32_t get_le(const std::vector<uint8_t>& b, size_t at, int width)
{
    uint32_t v = 0;
    // Bytes 34 12 with width 2 give 0x1234. Width is at most 4, and at + width must lie inside b.
    for (int i = 0; i < width; i++) v |= uint32_t(b[at + size_t(i)]) << (8 * i);
    return v;
}

void put_le(std::vector<uint8_t>& b, size_t at, int width, uint64_t v)
{
    // Overwrites in place without growing b; bits of v above width bytes are dropped.
    for (int i = 0; i < width; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
