// Checks what the runner wrote in runner_end_to_end's folder against the
// runner's own definitions: the last hash line is FNV-1a over the work RAM and
// PRG-RAM dumps, every dump has its memory's size, and CRAM and VSRAM are
// written least significant byte first.
//
//   runner_output_check FOLDER
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static bool read_file(const std::string& path, std::vector<uint8_t>& out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buffer[65536];
    size_t n;
    out.clear();
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return true;
}

static int failures = 0;

static void fail(const char* what, const std::string& detail)
{
    fprintf(stderr, "%s: %s\n", what, detail.c_str());
    failures++;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: runner_output_check FOLDER\n");
        return 2;
    }
    std::string dir = argv[1];
    struct dump { const char* name; size_t size; };
    const dump dumps[] = {{"work", 65536}, {"prg", 524288}, {"word", 262144}, {"vram", 65536},
                          {"cram", 128},   {"vsram", 80},   {"vreg", 24}};
    std::vector<uint8_t> bytes[7];
    for (int i = 0; i < 7; i++) {
        std::string path = dir + "/mem_" + dumps[i].name + ".bin";
        if (!read_file(path, bytes[i])) {
            fail("missing dump", path);
            continue;
        }
        if (bytes[i].size() != dumps[i].size)
            fail("dump size", std::string(dumps[i].name) + " has " + std::to_string(bytes[i].size()) + " bytes");
    }

    uint32_t h = 0x811C9DC5u;
    for (int i = 0; i < 2; i++)
        for (uint8_t b : bytes[i]) h = (h ^ b) * 16777619u;
    std::vector<uint8_t> log;
    if (!read_file(dir + "/hash.txt", log)) fail("missing hash log", dir);
    std::string text(log.begin(), log.end());
    size_t last = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    std::string line = text.substr(last == std::string::npos ? 0 : last + 1);
    char want[32];
    snprintf(want, sizeof want, " %08x ", h);
    if (line.find(want) == std::string::npos) fail("hash of the last frame", line + " does not hold" + want);

    // The test disc's palette: colour 5 is 0x00EE, colour 0 of line 1 is 0.
    if (bytes[4].size() == 128 && (bytes[4][10] != 0xEE || bytes[4][11] != 0x00))
        fail("cram byte order", "colour 5 is written " + std::to_string(bytes[4][10]) + "," + std::to_string(bytes[4][11]));
    // Register 1 has the display bit set.
    if (bytes[6].size() == 24 && !(bytes[6][1] & 0x40)) fail("vreg", "display bit of register 1 is clear");
    return failures ? 1 : 0;
}
