// console/cd_drive.h — the CD drive: a read head over the open disc image,
// moving at 75 sectors per second of sub-CPU time. Reading, it fills the CDC's
// sector ring; playing, it feeds the CD-DA ring. Commanded only by the CD BIOS.
#pragma once
#include <cstdint>

enum cdd_drive_state : int32_t {
    cdd_stopped = 0, cdd_reading = 1, cdd_playing = 2, cdd_paused = 3,
    cdd_seek_read = 4, cdd_seek_play = 5,
};

// Saved byte for byte (least significant byte first) at the start of the CD
// section of a save state: the layout is fixed.
struct cd_drive_state {
    int32_t state;          // cdd_drive_state
    uint32_t lba;           // next sector to read or play
    uint32_t end_lba;       // reading or playing pauses on reaching it; 0xFFFFFFFF = no end
    int32_t play_mode;      // 0 once, 1 repeat the track, 2 to the end of the disc
    uint32_t track_start;   // where a repeat starts again
    int32_t seek_ticks;     // ticks left until a seek ends
    uint8_t read_enabled;   // sectors read go into the CDC ring
    uint8_t init_flag;      // set by the init call; nothing reads it
    uint8_t reserved[2];
    int32_t init_ticks;     // ticks left of the initialising period
    uint32_t tick_acc;      // sub cycles x 3 not yet turned into ticks
    int32_t track;          // track being played, 0 when none was
};

extern cd_drive_state cd_drive;

constexpr uint32_t CDD_TICK_UNITS = 500000;   // tick_acc units per tick; a sub cycle adds 3
constexpr uint32_t CDD_STATUS_ADDRESS = 0x5E80; // PRG-RAM byte the system program polls

void cd_tick(uint32_t sub_cycles);            // after each sub slice, run or idle

void cdd_init();                              // 30 ticks of initialising, stopped
void cdd_stop();
void cdd_pause(bool on);                      // on: playing -> paused; off: paused -> playing (a track was played)
void cdd_play_track(int32_t track, int32_t play_mode); // a track of the TOC; a missing one stops the drive
void cdd_read(uint32_t lba, uint32_t count);  // seek, then read count sectors (0: no end)
void cdd_seek(uint32_t lba);                  // paused at the new LBA
uint16_t cdd_status_word();                   // 0x8000 initialising, else by state
uint32_t cdd_seek_time(uint32_t from, uint32_t to); // ticks
