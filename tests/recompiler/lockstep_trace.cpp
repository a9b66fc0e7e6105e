// Build-time trace of the lockstep programs: runs each exactly as the tests
// drive it, on the interpreter with the coverage recorder on, and writes the
// coverage log, the images of the code as it stood after each round that
// changed it, and the list of image specs for the translator.
#include "cpu/coverage.h"
#include "lockstep_machine.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool write_image(const char* path, const uint8_t* bytes, size_t size)
{
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(bytes, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: rc_lockstep_trace BIN_FOLDER OUT_FOLDER\n");
        return 1;
    }
    std::vector<lm_program> programs = lm_programs(argv[1]);
    std::string out = argv[2];
    std::string list_path = out + "/images.txt";
    FILE* list = fopen(list_path.c_str(), "w");
    if (!list) {
        fprintf(stderr, "can't create %s\n", list_path.c_str());
        return 1;
    }
    static lm_machine m;
    int image_count = 0;
    auto dump = [&](uint8_t cpu, uint32_t base, const uint8_t* bytes, size_t size) {
        std::string path = out + "/image_" + std::to_string(image_count++) + ".bin";
        if (!write_image(path.c_str(), bytes, size)) {
            fprintf(stderr, "can't write %s\n", path.c_str());
            exit(1);
        }
        fprintf(list, "%c:%06x:%s\n", cpu ? 's' : 'm', base, path.c_str());
    };
    for (size_t i = 0; i < programs.size(); i++) {
        const lm_program& p = programs[i];
        lm_load(m, p);
        lm_select(m);
        coverage_enable(&m.c, nullptr);
        size_t span = m.code_hi - m.code_lo;
        std::vector<std::vector<uint8_t>> seen;
        auto snapshot = [&]() {
            std::vector<uint8_t> now(m.mem.begin() + m.code_lo, m.mem.begin() + m.code_hi);
            for (const auto& s : seen)
                if (s == now) return;
            dump(p.cpu, m.code_lo, now.data(), span);
            seen.push_back(now);
        };
        snapshot();
        dump(p.cpu, LM_HANDLER, &m.mem[LM_HANDLER], 16);
        std::mt19937 rng(1000 + uint32_t(i));
        for (int round = 0; round < lm_rounds; round++) {
            lm_round r = lm_next_round(rng);
            lm_apply_round(m, r);
            m68k_run(&m.c, r.limit);
            snapshot();
        }
    }
    fclose(list);
    std::string cov = out + "/coverage.log";
    if (!coverage_dump(cov.c_str())) {
        fprintf(stderr, "can't write %s\n", cov.c_str());
        return 1;
    }
    return 0;
}
