// The test disc booted in this process, run frame by frame while recording what
// a player sees and hears, and the machine's state as bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "console/mixer.h"

// The file's fixed offsets, from the start of the file.
constexpr size_t STATE_FIXED_SIZE = 1183636;   // the whole file less the FM blob
constexpr size_t MACHINE_AT = 8;
constexpr size_t MAIN_CPU_AT = 991928;
constexpr size_t SUB_CPU_AT = 992016;
constexpr size_t MASTER_CLOCK_AT = 992104;
constexpr size_t SUB_TIMER_AT = 992112;
constexpr size_t VDP_AT = 992116;
constexpr size_t Z80_AT = 1058245;
constexpr size_t CD_AT = 1066535;
constexpr size_t ASIC_AT = 1117841;
constexpr size_t AUDIO_AT = 1117894;

inline bool operator==(const stereo_frame& a, const stereo_frame& b) { return a.left == b.left && a.right == b.right; }

// What each frame showed and played.
struct run_record {
    std::vector<std::string> hash_log;            // frame, memory hash, both PCs
    std::vector<std::vector<uint32_t>> pictures;  // width, height, then the pixels
    std::vector<stereo_frame> audio;              // the main ring, drained after each frame
    std::vector<float> sources;                   // every input the four resamplers took, in order
};

bool rig_boot(int scene);                         // power on, boot the test disc, choose the scene
void rig_run(int frames, run_record* record);     // record may be null
std::vector<uint8_t> rig_save();                  // state_serialize into fresh bytes
void rig_drain_audio();                           // empties the main ring
void rig_mark_sources();                          // sources recorded from here on
uint32_t rig_memory_hash();                       // work RAM and PRG-RAM, as the runner's hash log

uint32_t get_le(const std::vector<uint8_t>& b, size_t at, int width);
void put_le(std::vector<uint8_t>& b, size_t at, int width, uint64_t v);
