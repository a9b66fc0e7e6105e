/*
 * Runs the game program as a child process and turns the files it leaves into values that tests
 * can compare. A scene_folder comes first and must outlive the reading, since the script, the
 * captured output and, by the callers' options, the dumps and pictures lie in it. run_scene writes
 * the script and waits for the program to end; after that the readers load its output through
 * read_file_bytes. Memory dumps are read high byte first, BMP files low byte first.
 */
#include "scene_run.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

scene_folder::scene_folder()
{
    char tmpl[] = "/tmp/ck_scenes_XXXXXX";
    // mkdtemp fills in the X's in place and returns the same array, so the name is copied into
    // path before the array goes.
    const char* made = mkdtemp(tmpl);
    path = made ? made : "/tmp";
}

scene_folder::~scene_folder()
{
    // When no folder could be made, path is the shared /tmp itself, which must not be emptied.
    if (path != "/tmp") {
        std::error_code ec;
        // The error_code form does not throw on a file system error, as a destructor must not.
        std::filesystem::remove_all(path, ec);
    }
}

int run_scene(const scene_folder& dir, int scene, int frames, const std::string& options, const char* disc)
{
    std::string script = dir.file("scene.txt");
    FILE* f = fopen(script.c_str(), "w");
    if (!f) return -1;
    // Scene 10 gives the line "0 W fff0ff 0a": frame 0, write, address, byte in hex.
    fprintf(f, "0 W fff0ff %02x\n", scene);
    fclose(f);
    // The redirections come last, so they win over one given inside options.
    std::string cmd = std::string(CK_PROGRAM) + " --frames " + std::to_string(frames) + " --script " + script + " " +
                      options + " " + disc + " > " + dir.file("stdout.txt") + " 2> " + dir.file("stderr.txt");
    int status = std::system(cmd.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool read_file_bytes(const std::string& path, std::vector<uint8_t>& out)
{
    out.clear();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
    return true;
}

uint16_t be16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

bool read_scene_report(const scene_folder& dir, scene_report& r)
{
    std::vector<uint8_t> work;
    // The size check keeps the reads below, up to offset 0xF017, inside the dump.
    if (!read_file_bytes(dir.file("mem_work.bin"), work) || work.size() != 65536) return false;
    r.state = be16(work, 0xF010);
    for (int i = 0; i < 3; i++) r.result[i] = be16(work, 0xF012 + 2 * size_t(i));
    return true;
}

static uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

bool read_bmp(const std::string& path, bmp_picture& out, std::string& why)
{
    std::vector<uint8_t> b;
    // 54 bytes are the file header (14) and the info header (40), so the fixed offsets read below
    // exist.
    if (!read_file_bytes(path, b) || b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        why = "no BMP at " + path;
        return false;
    }
    out.width = int32_t(le32(b, 18));
    int32_t h = int32_t(le32(b, 22));
    out.height = h < 0 ? -h : h;
    // A negative height marks rows stored from the top down. Pixels of 32 bits need no row
    // padding, so 320 x 224 must be exactly 54 + 286,720 bytes.
    if (h >= 0 || le32(b, 10) != 54 || (b[28] | b[29] << 8) != 32 || out.width <= 0 ||
        b.size() != 54 + size_t(out.width) * size_t(out.height) * 4) {
        why = "unexpected BMP layout in " + path;
        return false;
    }
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (size_t i = 0; i < out.pixels.size(); i++) out.pixels[i] = le32(b, 54 + 4 * i);
    return true;
}
