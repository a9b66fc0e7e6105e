// Runs the game program headless on the test disc with a scene chosen by a
// runner script, in a temporary folder, and reads back what it wrote: the
// WAV file, BMP shots and memory dumps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A temporary folder, removed with everything in it when the value dies.
struct scene_folder {
    std::string path;
    scene_folder();
    ~scene_folder();
    std::string file(const char* name) const { return path + "/" + name; }
};

// Runs `frames` frames of `disc` with the scene byte poked before frame 0 and
// the extra runner options; returns the exit code (-1 when it did not run).
int run_scene(const scene_folder& dir, int scene, int frames, const std::string& options,
              const char* disc = CK_TEST_DISC);

bool read_file_bytes(const std::string& path, std::vector<uint8_t>& out);
uint16_t be16(const std::vector<uint8_t>& b, size_t at);

// The main CPU's scene bookkeeping in a work RAM dump (see testdata/disc/ip.s).
struct scene_report {
    uint16_t state;          // 0 running or none, 1 passed, 2 failed
    uint16_t result[3];      // the sub CPU's status words 1-3
};
bool read_scene_report(const scene_folder& dir, scene_report& r);

// A 32-bit top-down BMP as the runner writes it: 0xAARRGGBB pixels.
struct bmp_picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
bool read_bmp(const std::string& path, bmp_picture& out, std::string& why);
