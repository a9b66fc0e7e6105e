// tools/translator/trace_main.cpp — rc_trace: runs a flat binary on the
// interpreter with the coverage recorder on and writes the coverage log and
// the memory image the translator needs. For workloads that need no console
// (benchmarks, tests); the game's own coverage comes from the headless runner.
#include "cpu/coverage.h"
#include "cpu/m68k_run.h"
#include "tools/flat_bus.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static flat_bus bus;
static std::vector<uint8_t>& memory = bus.mem;

int main(int argc, char** argv)
{
    const char *program = nullptr, *cov = nullptr, *image = nullptr;
    unsigned long origin = 0, sp = 0x8000, cycles = 1000000;
    int cpu = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* v = argv[i + 1];
        if (!strcmp(argv[i], "--program")) program = v;
        else if (!strcmp(argv[i], "--origin")) origin = strtoul(v, nullptr, 16);
        else if (!strcmp(argv[i], "--sp")) sp = strtoul(v, nullptr, 16);
        else if (!strcmp(argv[i], "--cycles")) cycles = strtoul(v, nullptr, 10);
        else if (!strcmp(argv[i], "--cpu")) cpu = !strcmp(v, "s");
        else if (!strcmp(argv[i], "--cov")) cov = v;
        else if (!strcmp(argv[i], "--image")) image = v;
    }
    if (!program || !cov || !image || argc % 2 == 0 || origin > 0xFFFFFF || cycles > 0x7FFFFFFF) {
        fprintf(stderr, "usage: rc_trace --program FILE --origin HEX [--cpu m|s] [--sp HEX] [--cycles N] "
                        "--cov LOG --image FILE\n");
        return 1;
    }
    FILE* f = fopen(program, "rb");
    if (!f) {
        fprintf(stderr, "can't open %s\n", program);
        return 1;
    }
    size_t size = fread(&memory[origin], 1, memory.size() - origin, f);
    fclose(f);
    if (size == 0) {
        fprintf(stderr, "%s is empty\n", program);
        return 1;
    }

    m68k_context c{};
    flat_bus_attach(c, bus);
    c.cpu_id = uint8_t(cpu);
    c.sr = 0x2700;
    c.a[7] = uint32_t(sp);
    c.pc = uint32_t(origin);
    m68k_build_opcode_table();
    coverage_enable(&c, nullptr);
    m68k_run(&c, int32_t(cycles));

    // The image is the code as it stood when it was loaded.
    f = fopen(program, "rb");
    std::vector<uint8_t> original(size);
    bool ok = f && fread(original.data(), 1, size, f) == size;
    if (f) fclose(f);
    FILE* out = ok ? fopen(image, "wb") : nullptr;
    ok = out && fwrite(original.data(), 1, size, out) == size;
    if (out) ok = fclose(out) == 0 && ok;
    if (!ok || !coverage_dump(cov)) {
        fprintf(stderr, "can't write %s or %s\n", image, cov);
        return 1;
    }
    return 0;
}
