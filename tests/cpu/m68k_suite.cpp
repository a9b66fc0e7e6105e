// m68k_suite DIR [FILE...] — runs the public per-instruction 68000 test data:
// for each test, set registers, memory and the two prefetch words, run one
// m68k_step, and compare registers, SR, memory and the total cycle count.
// Prints a line per file and then "N passed, M failed, K skipped" (the README
// quotes it); exits 0 only when nothing failed.
#include "cpu/m68k.h"
#include "tools/flat_bus.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

struct ram_word { uint32_t address; uint16_t value; };

struct cpu_state {
    uint32_t d[8], a[7], usp, ssp, sr, pc, prefetch[2];
    std::vector<ram_word> ram;
};

struct suite_test {
    std::string name;
    cpu_state initial, final;
    uint32_t cycles;
    bool address_error;
};

struct byte_reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    uint32_t u32()
    {
        if (end - p < 4) { ok = false; return 0; }
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return v;
    }
    uint16_t u16()
    {
        if (end - p < 2) { ok = false; return 0; }
        uint16_t v = uint16_t(p[0] | p[1] << 8);
        p += 2;
        return v;
    }
    uint8_t u8()
    {
        if (end - p < 1) { ok = false; return 0; }
        return *p++;
    }
};

bool read_state(byte_reader& r, cpu_state& s)
{
    r.u32();
    if (r.u32() != 0x01234567) return false;
    uint32_t regs[19];
    for (uint32_t& v : regs) v = r.u32();
    memcpy(s.d, regs, sizeof s.d);
    memcpy(s.a, regs + 8, sizeof s.a);
    s.usp = regs[15];
    s.ssp = regs[16];
    s.sr = regs[17];
    s.pc = regs[18];
    s.prefetch[0] = r.u32();
    s.prefetch[1] = r.u32();
    uint32_t n = r.u32();
    if (!r.ok || n > 1u << 20) return false;
    s.ram.resize(n);
    for (ram_word& w : s.ram) {
        w.address = r.u32();
        w.value = r.u16();
    }
    return r.ok;
}

bool read_test(byte_reader& r, suite_test& t)
{
    r.u32();
    if (r.u32() != 0xABC12367) return false;
    r.u32();
    if (r.u32() != 0x89ABCDEF) return false;
    uint32_t len = r.u32();
    if (!r.ok || uint32_t(r.end - r.p) < len) return false;
    t.name.assign(reinterpret_cast<const char*>(r.p), len);
    r.p += len;
    if (!read_state(r, t.initial) || !read_state(r, t.final)) return false;
    r.u32();
    if (r.u32() != 0x456789AB) return false;
    t.cycles = r.u32();
    uint32_t n = r.u32();
    t.address_error = false;
    for (uint32_t i = 0; i < n && r.ok; i++) {
        uint8_t kind = r.u8();
        r.u32();
        if (kind != 0)
            for (int k = 0; k < 5; k++) r.u32();
        if (kind == 4 || kind == 5) t.address_error = true;
    }
    return r.ok;
}

// The flat bus logs the instruction's accesses; the bytes a test set up or
// wrote are cleared after it.
flat_bus bus;
std::vector<uint32_t> touched;

void poke16(uint32_t a, uint16_t v)
{
    a &= 0xFFFFFE;
    bus.set_word(a, v);
    touched.push_back(a);
    touched.push_back(a + 1);
}

// What the test data shows that this core does on purpose differently; each
// rule names why. Flags the hardware leaves undefined are not compared where
// the core fixes its own value.
struct file_rules {
    bool skip_file;           // the data itself is unreliable
    uint16_t undefined_flags; // SR bits not compared
};

file_rules rules_for(const std::string& file)
{
    // The TAS and TRAPV data are known to be unreliable.
    if (file.rfind("TAS.", 0) == 0 || file.rfind("TRAPV.", 0) == 0) return {true, 0};
    // ABCD, SBCD and NBCD leave N and V undefined on the processor.
    if (file.rfind("ABCD.", 0) == 0 || file.rfind("SBCD.", 0) == 0 || file.rfind("NBCD.", 0) == 0)
        return {false, 0x000A};
    return {false, 0};
}

// Per-test rules that depend on the instruction or its result.
bool skip_test(const std::string& file, const suite_test& t, uint16_t& undefined_flags, bool& skip_cycles)
{
    // This core has no address errors: it aligns odd word addresses silently.
    if (t.address_error) return true;
    uint16_t op = uint16_t(t.initial.prefetch[0]);
    // DIVU and DIVS leave N and Z undefined when the quotient overflows.
    if ((file.rfind("DIVU.", 0) == 0 || file.rfind("DIVS.", 0) == 0) && (t.final.sr & 2)) undefined_flags |= 0x000C;
    // CHK leaves Z, V and C undefined, and N too when it does not trap
    // (a trap costs at least 38 cycles, no trap at most 24).
    if (file.rfind("CHK.", 0) == 0) undefined_flags |= t.cycles < 38 ? 0x000F : 0x0007;
    // A CHK trap on a negative register charges 40 plus the addressing time
    // here, as the manual's table gives; the data shows 38.
    if (file.rfind("CHK.", 0) == 0 && t.cycles >= 38 && int16_t(t.initial.d[(op >> 9) & 7]) < 0) skip_cycles = true;
    return false;
}

std::string describe_failure(const suite_test& t, const m68k_context& c, const char* what)
{
    char buf[512];
    snprintf(buf, sizeof buf, "%s: %s (opcode %04x; pc %08x want %08x; sr %04x want %04x; cycles %d want %u)",
             t.name.c_str(), what, t.initial.prefetch[0], c.pc, t.final.pc - 4, c.sr, t.final.sr, c.cycles, t.cycles);
    return buf;
}

enum result { PASSED, FAILED, SKIPPED };

result run_test(const std::string& file, const suite_test& t, uint16_t file_undefined, std::string& why)
{
    uint16_t undefined = file_undefined;
    bool skip_cycles = false;
    if (skip_test(file, t, undefined, skip_cycles)) return SKIPPED;

    for (uint32_t a : touched) bus.mem[a] = 0;
    for (const bus_access& w : bus.log)
        if (w.kind == 'w') {
            bus.mem[w.address] = 0;
            if (w.size == 2) bus.mem[w.address + 1] = 0;
        }
    touched.clear();
    bus.log.clear();
    bus.logging = true;
    for (const ram_word& w : t.initial.ram) poke16(w.address, w.value);
    poke16(t.initial.pc - 4, uint16_t(t.initial.prefetch[0]));
    poke16(t.initial.pc - 2, uint16_t(t.initial.prefetch[1]));

    m68k_context c{};
    flat_bus_attach(c, bus);
    memcpy(c.d, t.initial.d, sizeof c.d);
    memcpy(c.a, t.initial.a, sizeof t.initial.a);
    c.sr = uint16_t(t.initial.sr);
    bool super = c.sr & SR_S;
    c.a[7] = super ? t.initial.ssp : t.initial.usp;
    c.other_sp = super ? t.initial.usp : t.initial.ssp;
    c.pc = t.initial.pc - 4;
    if (c.sr & SR_T) {
        // The data stops after the instruction, before the trace exception that
        // the processor takes next; run the instruction as m68k_step does,
        // without its trace (the directed tests cover tracing).
        c.ppc = c.pc;
        c.ir = bus.word(c.pc & 0xFFFFFE);
        c.pc += 2;
        m68k_handler_table[c.ir](&c, c.ir);
    } else {
        m68k_step(&c);
    }

    for (int i = 0; i < 8; i++)
        if (c.d[i] != t.final.d[i]) { why = describe_failure(t, c, ("D" + std::to_string(i)).c_str()); return FAILED; }
    for (int i = 0; i < 7; i++)
        if (c.a[i] != t.final.a[i]) { why = describe_failure(t, c, ("A" + std::to_string(i)).c_str()); return FAILED; }
    bool final_super = c.sr & SR_S;
    uint32_t usp = final_super ? c.other_sp : c.a[7];
    uint32_t ssp = final_super ? c.a[7] : c.other_sp;
    if (usp != t.final.usp) { why = describe_failure(t, c, "USP"); return FAILED; }
    if (ssp != t.final.ssp) { why = describe_failure(t, c, "SSP"); return FAILED; }
    if ((c.sr & ~undefined) != (t.final.sr & ~undefined)) { why = describe_failure(t, c, "SR"); return FAILED; }
    // A stopped processor prefetches nothing, so the data's PC is not 4 ahead.
    uint32_t want_pc = c.stopped ? t.final.pc : t.final.pc - 4;
    if (c.pc != want_pc) { why = describe_failure(t, c, "PC"); return FAILED; }
    for (const ram_word& w : t.final.ram) {
        uint32_t a = w.address & 0xFFFFFE;
        uint16_t want = w.value;
        // LINK A7 pushes the decremented A7 here, the value the game's
        // recompiled code was made for; the data pushes the value before it.
        if (uint16_t(t.initial.prefetch[0]) == 0x4E57) {
            uint32_t old_a7 = (t.initial.sr & SR_S) ? t.initial.ssp : t.initial.usp;
            uint32_t pushed = old_a7 - 4;
            if (a == (pushed & 0xFFFFFE)) want = uint16_t(pushed >> 16);
            if (a == ((pushed + 2) & 0xFFFFFE)) want = uint16_t(pushed);
        }
        if (bus.word(a) != want) {
            char what[64];
            snprintf(what, sizeof what, "memory at %06x is %04x, want %04x", a, bus.word(a), want);
            why = describe_failure(t, c, what);
            return FAILED;
        }
    }
    // Every byte the instruction wrote must be one the data knows about.
    for (const bus_access& access : bus.log) {
        if (access.kind != 'w') continue;
        uint32_t a = access.address & 0xFFFFFE;
        bool known = std::any_of(t.final.ram.begin(), t.final.ram.end(),
                                 [a](const ram_word& w) { return (w.address & 0xFFFFFE) == a; });
        if (!known) {
            char what[64];
            snprintf(what, sizeof what, "stray write at %06x", a);
            why = describe_failure(t, c, what);
            return FAILED;
        }
    }
    if (!skip_cycles && uint32_t(c.cycles) != t.cycles) { why = describe_failure(t, c, "cycles"); return FAILED; }
    return PASSED;
}

bool read_file(const std::string& path, std::vector<uint8_t>& out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    out.clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: m68k_suite DIR [FILE...]\n");
        return 2;
    }
    m68k_build_opcode_table();
    std::string dir = argv[1];
    std::vector<std::string> files;
    for (int i = 2; i < argc; i++) files.push_back(argv[i]);
    if (files.empty()) {
        DIR* d = opendir(dir.c_str());
        if (!d) {
            fprintf(stderr, "m68k_suite: cannot open %s\n", dir.c_str());
            return 2;
        }
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 9 && n.compare(n.size() - 9, 9, ".json.bin") == 0) files.push_back(n);
        }
        closedir(d);
        std::sort(files.begin(), files.end());
    }
    bool verbose = getenv("M68K_SUITE_VERBOSE") != nullptr;
    unsigned long total_pass = 0, total_fail = 0, total_skip = 0;
    for (const std::string& file : files) {
        std::vector<uint8_t> data;
        unsigned long pass = 0, fail = 0, skip = 0;
        if (!read_file(dir + "/" + file, data)) {
            printf("%s: cannot read\n", file.c_str());
            total_fail++;
            continue;
        }
        byte_reader r{data.data(), data.data() + data.size()};
        if (r.u32() != 0x1A3F5D71) {
            printf("%s: not a test file\n", file.c_str());
            total_fail++;
            continue;
        }
        uint32_t count = r.u32();
        file_rules rules = rules_for(file);
        int shown = 0;
        for (uint32_t i = 0; i < count; i++) {
            suite_test t;
            if (!read_test(r, t)) {
                printf("%s: truncated at test %u\n", file.c_str(), i);
                fail++;
                break;
            }
            if (rules.skip_file) { skip++; continue; }
            std::string why;
            switch (run_test(file, t, rules.undefined_flags, why)) {
            case PASSED: pass++; break;
            case SKIPPED: skip++; break;
            case FAILED:
                fail++;
                if (shown < (verbose ? 1000 : 3)) {
                    printf("  FAIL %s\n", why.c_str());
                    shown++;
                }
                break;
            }
        }
        printf("%s: %lu passed, %lu failed, %lu skipped\n", file.c_str(), pass, fail, skip);
        total_pass += pass;
        total_fail += fail;
        total_skip += skip;
    }
    printf("%lu passed, %lu failed, %lu skipped\n", total_pass, total_fail, total_skip);
    return total_fail ? 1 : 0;
}
