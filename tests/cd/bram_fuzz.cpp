// Mutation fuzzer over the backup-RAM host file, built with AddressSanitizer and
// UndefinedBehaviorSanitizer. It starts from well-formed files and feeds the
// loader bit flips, cut and grown files, extreme counts and block numbers,
// deterministically. Whatever the bytes:
//   - a file that loads is one the saver writes back byte for byte;
//   - a file that does not load is moved aside as it was, holding only the
//     entries complete before the damage in the store, and the next save
//     writes a file that loads back to that store;
//   - nothing else is left in the folder.
//
//   bram_fuzz <iterations> [random seed]
#include "console/bram.h"
#include "tests/fuzz_random.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

fuzz_random rng{0x9E3779B97F4A7C15ull};

void put_u32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

// A well-formed file of a few entries of random sizes within the store's limits.
std::vector<uint8_t> seed_file()
{
    std::vector<uint8_t> b = {'C', 'K', 'B', 'R', 'A', 'M', '0', '1'};
    int count = int(rng.below(6));
    put_u32(b, uint32_t(count));
    int left = BRAM_CAPACITY_BLOCKS;
    for (int i = 0; i < count; i++) {
        for (int k = 0; k < BRAM_NAME_BYTES; k++) b.push_back(uint8_t('A' + rng.below(26)));
        b.push_back(uint8_t(rng.below(2)));
        int blocks = left ? 1 + int(rng.below(size_t(left < 12 ? left : 12))) : 0;
        left -= blocks;
        b.push_back(uint8_t(blocks));
        b.push_back(uint8_t(blocks >> 8));
        for (int k = 0; k < blocks * 64; k++) b.push_back(uint8_t(rng.next64()));
    }
    return b;
}

const uint32_t extremes[] = {0, 1, 31, 32, 33, 124, 125, 126, 255, 256, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF};

void mutate(std::vector<uint8_t>& b)
{
    int edits = 1 + int(rng.below(3));
    for (int e = 0; e < edits; e++) {
        switch (rng.below(7)) {
        case 0:
            if (!b.empty()) b[rng.below(b.size())] ^= uint8_t(1u << rng.below(8));
            break;
        case 1:   // the file count
            if (b.size() >= 12) {
                uint32_t v = extremes[rng.below(sizeof extremes / sizeof *extremes)];
                for (int i = 0; i < 4; i++) b[8 + size_t(i)] = uint8_t(v >> (8 * i));
            }
            break;
        case 2:   // the first entry's blocks
            if (b.size() >= 12 + 14) {
                uint32_t v = extremes[rng.below(sizeof extremes / sizeof *extremes)];
                b[12 + 12] = uint8_t(v);
                b[12 + 13] = uint8_t(v >> 8);
            }
            break;
        case 3:
            b.resize(rng.below(b.size() + 1));
            break;
        case 4: {
            size_t n = 1 + rng.below(200);
            for (size_t i = 0; i < n; i++) b.push_back(uint8_t(rng.next64()));
            break;
        }
        case 5:
            if (!b.empty()) b.erase(b.begin() + long(rng.below(b.size())));
            break;
        case 6:   // grown past any real file
            if (rng.below(16) == 0) b.resize(12 + BRAM_MAX_FILES * (14 + BRAM_DATA_BYTES) + 1 + rng.below(3), 0);
            break;
        }
    }
}

bool write_file(const std::string& path, const std::vector<uint8_t>& b)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    return fclose(f) == 0 && ok;
}

std::vector<uint8_t> read_file(const std::string& path)
{
    std::vector<uint8_t> b;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return b;
    int c;
    while ((c = getc(f)) != EOF) b.push_back(uint8_t(c));
    fclose(f);
    return b;
}

std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    return names;
}

int fail(int iteration, const char* what)
{
    fprintf(stderr, "bram_fuzz: iteration %d: %s\n", iteration, what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    int iterations = argc > 1 ? atoi(argv[1]) : 2000;
    if (argc > 2) rng.state = strtoull(argv[2], nullptr, 0) | 1;
    // Every save syncs to the disk; a memory file system, where there is one,
    // keeps thousands of them quick.
    char tmpl[64];
    snprintf(tmpl, sizeof tmpl, "%s/ck_bram_fuzz_XXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (!mkdtemp(tmpl)) return 1;
    std::string dir = tmpl, path = dir + "/backup_ram.bin", aside = path + ".bad";
    int loaded = 0, refused = 0;
    for (int i = 0; i < iterations; i++) {
        std::vector<uint8_t> input = seed_file();
        if (rng.below(8) != 0) mutate(input);
        unlink(aside.c_str());
        if (!write_file(path, input)) return fail(i, "cannot write the input");
        memset(&bram, 0, sizeof bram);
        char err[8192];
        bool ok = bram_load(path.c_str(), err, sizeof err);
        if (bram.count < 0 || bram.count > BRAM_MAX_FILES || bram_used_blocks() > BRAM_CAPACITY_BLOCKS)
            return fail(i, "the store holds more than it can");
        // The store as loaded, to compare with what a save and a load give back.
        static bram_store kept;
        kept = bram;
        if (ok) {
            loaded++;
            if (!bram_save(path.c_str(), err, sizeof err)) return fail(i, err);
            if (read_file(path) != input) return fail(i, "a file that loads is not written back as it was");
        } else {
            refused++;
            if (strstr(err, "damaged") == nullptr) return fail(i, err);
            if (access(path.c_str(), F_OK) == 0) return fail(i, "the damaged file is still in the save's place");
            if (read_file(aside) != input) return fail(i, "the damaged file was not kept as it was");
            if (!bram_save(path.c_str(), err, sizeof err)) return fail(i, err);
            memset(&bram, 0, sizeof bram);
            if (!bram_load(path.c_str(), err, sizeof err)) return fail(i, "a saved store does not load back");
            if (bram.count != kept.count) return fail(i, "the saved store lost entries");
            for (int k = 0; k < kept.count; k++) {
                const bram_file& a = bram.files[k];
                const bram_file& b = kept.files[k];
                if (memcmp(a.name, b.name, sizeof a.name) != 0 || a.mode != b.mode || a.blocks != b.blocks ||
                    memcmp(a.data, b.data, size_t(a.blocks) * 64) != 0)
                    return fail(i, "an entry changed on its way through a save");
            }
        }
        std::vector<std::string> names = names_in(dir);
        size_t want = ok ? 1 : 2;
        if (names.size() != want) return fail(i, "a temporary or another file was left in the folder");
    }
    unlink(path.c_str());
    unlink(aside.c_str());
    rmdir(dir.c_str());
    printf("bram_fuzz: %d files loaded and written back, %d refused and kept aside\n", loaded, refused);
    return 0;
}
