// tests/cd/cd_fixture.h — the CD test disc and a powered-on machine around it.
//
// The disc: track 1, mode 1 (2352-byte raw sectors), an ISO 9660 volume whose
// every sector outside the volume structures is stamped with its own LBA, the
// files included; tracks 2 and 3, audio with a known saw tone each.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <gtest/gtest.h>

constexpr int32_t FIXTURE_DATA_SECTORS = 1100;
constexpr int32_t FIXTURE_TRACK2_SECTORS = 40;
constexpr int32_t FIXTURE_TRACK3_SECTORS = 30;
constexpr int32_t FIXTURE_FIRST_STAMPED = 21;   // sectors 16-20 hold the volume descriptors and the root

uint8_t stamp_byte(uint32_t lba, uint32_t offset);      // byte of a stamped data sector
void stamp_frame(int track, uint32_t frame, int16_t* lr); // left, right of an audio frame from the track start

struct fixture_disc {
    std::string dir;
    std::string cue;
    uint32_t file_lba[2];          // "LOADME.BIN", "SMALL.TXT"
    uint32_t file_size[2];
};
const fixture_disc& fixture_disc_get();   // written once per test program, then opened

// Opens the disc (once), powers the machine on and zeroes the CD devices.
class cd_machine : public ::testing::Test {
protected:
    void SetUp() override;
    void ticks(int n);                        // n drive ticks, fed in 64-cycle slices
};
