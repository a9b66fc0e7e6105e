// tests/cd/cd_fixture.cpp — writes the CD test disc and prepares the machine.
#include "tests/cd/cd_fixture.h"
#include "console/cd_drive.h"
#include "console/cdc.h"
#include "console/machine.h"
#include "disc/disc.h"
#include "tools/mkdisc/iso_writer.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Builds a disc whose contents follow from position alone, so a test can tell which sector or
// audio frame it received without keeping a copy. The build stamps an ISO volume, wraps it in raw
// sectors, adds two audio tracks and a cue sheet in a temporary folder, and opens the result. This
// happens once per process, and an exit handler closes and deletes it. Each test powers the
// machine on again and moves time forward with ticks.
uint8_t stamp_byte(uint32_t lba, uint32_t offset)
{
    if (offset < 4) return uint8_t(lba >> (24 - 8 * offset));
    return uint8_t(lba * 13 + offset * 7 + (offset >> 8));
}

// Left climbs by 37 a frame and right by 11, wrapping at 16 bits, and the track shifts both: track
// 2 starts at 2000, -10000 and track 3 at 3000, -15000, so neither start looks like silence.
void stamp_frame(int track, uint32_t frame, int16_t* lr)
{
    lr[0] = int16_t(uint16_t(frame * 37 + uint32_t(track) * 1000));
    lr[1] = int16_t(uint16_t(frame * 11 - uint32_t(track) * 5000));
}

static void stamp_sector(uint8_t* out, uint32_t lba)
{
    for (uint32_t k = 0; k < 2048; k++) out[k] = stamp_byte(lba, k);
}

static uint8_t to_bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }

static void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

static void write_audio(const std::string& path, int track, int32_t sectors)
{
    std::vector<uint8_t> raw(size_t(sectors) * 2352);
    for (uint32_t n = 0; n < uint32_t(sectors) * 588; n++) {
        int16_t lr[2];
        stamp_frame(track, n, lr);
        for (int c = 0; c < 2; c++) {
            raw[n * 4 + c * 2] = uint8_t(uint16_t(lr[c]));
            raw[n * 4 + c * 2 + 1] = uint8_t(uint16_t(lr[c]) >> 8);
        }
    }
    write_file(path, raw);
}

static fixture_disc build()
{
    fixture_disc d{};
    char tmpl[] = "/tmp/ck_cd_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    d.dir = tmpl;

    std::vector<uint8_t> system_area(16 * 2048);
    for (uint32_t s = 0; s < 16; s++) stamp_sector(&system_area[s * 2048], s);
    // File contents are replaced by the stamp below; only their sizes matter here.
    std::vector<iso_file> files = {{"LOADME.BIN", std::vector<uint8_t>(5 * 2048)},
                                   {"SMALL.TXT", std::vector<uint8_t>(3000)}};
    std::vector<uint8_t> volume;
    char err[256];
    if (!iso_build(system_area, files, "CKCDTEST", volume, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        abort();
    }
    volume.resize(size_t(FIXTURE_DATA_SECTORS) * 2048);
    for (uint32_t s = FIXTURE_FIRST_STAMPED; s < uint32_t(FIXTURE_DATA_SECTORS); s++)
        stamp_sector(&volume[size_t(s) * 2048], s);
    d.file_lba[0] = FIXTURE_FIRST_STAMPED;
    // The first file fills five whole sectors, 21 to 25, so the second starts at 26.
    d.file_lba[1] = FIXTURE_FIRST_STAMPED + 5;
    d.file_size[0] = 5 * 2048;
    d.file_size[1] = 3000;

    std::vector<uint8_t> raw(size_t(FIXTURE_DATA_SECTORS) * 2352, 0);
    for (int32_t s = 0; s < FIXTURE_DATA_SECTORS; s++) {
        uint8_t* r = &raw[size_t(s) * 2352];
        r[0] = 0;
        memset(r + 1, 0xFF, 10);
        r[11] = 0;
        // The header address runs 150 ahead of the LBA, as minute, second and frame in BCD: sector
        // 1099 gives 1249, which is 00:16:49.
        int t = s + 150;
        r[12] = to_bcd(t / 4500);
        r[13] = to_bcd(t / 75 % 60);
        r[14] = to_bcd(t % 75);
        r[15] = 1;
        memcpy(r + 16, &volume[size_t(s) * 2048], 2048);
    }
    write_file(d.dir + "/data.bin", raw);
    write_audio(d.dir + "/audio2.bin", 2, FIXTURE_TRACK2_SECTORS);
    write_audio(d.dir + "/audio3.bin", 3, FIXTURE_TRACK3_SECTORS);
    d.cue = d.dir + "/disc.cue";
    std::string sheet =
        "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
        "FILE \"audio2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
        "FILE \"audio3.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n";
    write_file(d.cue, std::vector<uint8_t>(sheet.begin(), sheet.end()));
    if (!disc_open(d.cue.c_str(), err, sizeof err)) {
        fprintf(stderr, "test disc: %s\n", err);
        abort();
    }
    return d;
}

static std::string made_dir;

static void remove_disc()
{
    disc_close();
    // The error_code overload keeps a failed delete from throwing out of an exit handler.
    std::error_code ec;
    std::filesystem::remove_all(made_dir, ec);
}

const fixture_disc& fixture_disc_get()
{
    static fixture_disc disc_made = build();
    if (made_dir.empty()) {
        made_dir = disc_made.dir;
        // Registered after made_dir was constructed, so the handler runs before that string is
        // destroyed.
        atexit(remove_disc);
    }
    return disc_made;
}

void cd_machine::SetUp()
{
    fixture_disc_get();
    sys_power_on();
}

void cd_machine::ticks(int n)
{
    uint64_t want = uint64_t(n) * CDD_TICK_UNITS;
    uint64_t have = cd_drive.tick_acc;
    // Rounds up to whole cycles of 3 units, less what the accumulator already holds. From 0, one
    // tick takes 166,667 cycles and leaves 1 unit; the next call subtracts it, so the excess never
    // grows past 2 units over many calls.
    uint64_t cycles = want > have ? (want - have + 2) / 3 : 0;
    while (cycles) {
        uint32_t slice = cycles < 64 ? uint32_t(cycles) : 64;
        cd_tick(slice);
        cycles -= slice;
    }
}
