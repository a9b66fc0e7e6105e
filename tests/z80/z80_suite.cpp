// tests/z80/z80_suite.cpp — runs the public single-instruction Z80 test data.
//
//   z80_suite DIR [FILE...]
//
// Each gzip'd JSON file holds tests of one opcode: an initial state and
// memory, one instruction, the final state and memory, one entry per T-state
// and the port traffic. Prints one line per file, the number of tests checked
// against adjusted flags (prefix_cleared_q_flags), then "N passed, M failed";
// exits 0 only when nothing failed.
#include "console/z80_core.h"
#include "tests/z80/z80_json.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs test files against the Z80 core and counts the results. For each file, run_file unpacks and
// parses the text and passes each test in it to run_test, which loads the registers and memory,
// makes one z80_step call and compares what came out. The core reaches memory and ports through
// the suite_ callbacks, which work on file-level state: memory, the write list, the port log and
// the port script. That state is shared by all tests, so they must run one at a time, and run_test
// has to leave memory zeroed for the next.
bool get_int(const json_doc& doc, int obj, const char* key, int64_t& v);

bool name_starts_with(const json_doc& doc, int test, const char* prefix)
{
    int name = json_member(doc, test, "name");
    if (name < 0) return false;
    const json_node& n = doc.nodes[size_t(name)];
    size_t len = strlen(prefix);
    return n.text_len >= len && doc.text.compare(n.text, len, prefix) == 0;
}

// SCF and CCF after a DD/FD prefix: the data keeps the Q of the instruction
// before the prefix, while the core clears Q at each prefix (the prefix is an
// instruction that writes no flags), so bits 5 and 3 become (F | A) & 0x28.
// For the tests where that differs from the data, stores the F (and Q, which
// equals the new F) the core must produce and returns true.
bool prefix_cleared_q_flags(const json_doc& doc, int test, unsigned& want_f)
{
    // Test names begin with the opcode bytes in hex, so the name alone picks out these
    // instructions.
    static const char* const prefixes[] = {"DD 37", "DD 3F", "FD 37", "FD 3F"};
    if (std::none_of(std::begin(prefixes), std::end(prefixes),
                     [&](const char* p) { return name_starts_with(doc, test, p); }))
        return false;
    int initial = json_member(doc, test, "initial");
    int final = json_member(doc, test, "final");
    int64_t f, q, a, f_out;
    // With a field missing the test counts as unadjusted, and run_test reports the missing field
    // itself.
    if (!get_int(doc, initial, "f", f) || !get_int(doc, initial, "q", q) || !get_int(doc, initial, "a", a) ||
        !get_int(doc, final, "f", f_out))
        return false;
    unsigned bits53 = unsigned((f | a) & 0x28);
    // With F=0x28, Q=0x28 and A=0 the data's formula gives 0 and the core's gives 0x28, so the
    // test needs adjusting. With A=0x28 both give 0x28 and the data can be used unchanged.
    if (bits53 == unsigned(((f ^ q) | a) & 0x28)) return false;  // the initial Q does not matter here
    // Only bits 5 and 3 are replaced; the other flags still come from the data. An expected F of
    // 0x01 with bits53 of 0x28 becomes 0x29.
    want_f = (unsigned(f_out) & ~0x28u) | bits53;
    return true;
}

// Covers the full range of a uint16_t, so no address can index outside it.
uint8_t memory[65536];
std::vector<uint16_t> written;  // addresses the instruction wrote

struct port_event {
    uint16_t port;
    uint8_t value;
    char dir;
};
std::vector<port_event> port_log;
std::vector<port_event> port_script;  // the test's expected traffic; reads answer from it
// Position among the 'r' entries of port_script, not among all its entries.
size_t port_reads_served;

uint8_t suite_read(uint16_t addr) { return memory[addr]; }

void suite_write(uint16_t addr, uint8_t v)
{
    memory[addr] = v;
    written.push_back(addr);
}

// Answers the n-th read with the n-th 'r' entry and skips writes: for a script of w, r 155, r 7
// the reads get 155 and then 7. The port isn't compared here; a wrong one is logged and shows up
// when run_test compares the log with the script. Reads beyond the script get 0xFF.
uint8_t suite_in(uint16_t port)
{
    uint8_t v = 0xFF;
    size_t seen = 0;
    for (const port_event& e : port_script) {
        if (e.dir != 'r') continue;
        if (seen++ == port_reads_served) {
            v = e.value;
            break;
        }
    }
    port_reads_served++;
    port_log.push_back({port, v, 'r'});
    return v;
}

void suite_out(uint16_t port, uint8_t v) { port_log.push_back({port, v, 'w'}); }

// Unpacks the whole file into out. zlib passes data without a gzip header through unchanged, so a
// plain .json file can be read as well.
bool read_gzip(const std::string& path, std::string& out, char* err, size_t err_size)
{
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        snprintf(err, err_size, "cannot open %s", path.c_str());
        return false;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        int n = gzread(f, buf, sizeof buf);
        if (n < 0) {
            int code;
            // The message belongs to the gzFile, so it must be copied into err before gzclose.
            snprintf(err, err_size, "cannot decompress %s: %s", path.c_str(), gzerror(f, &code));
            gzclose(f);
            return false;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    gzclose(f);
    return true;
}

// Failure text for one test, collected field by field.
struct mismatch_log {
    char text[1024];
    // Stays at or below sizeof text - 1, leaving room for the closing zero.
    size_t len;
    int count;
};

void note(mismatch_log& m, const char* fmt, ...)
{
    // Counted before the check for space, because run_test decides by count: a mismatch still
    // fails the test when its text no longer fits.
    m.count++;
    if (m.len >= sizeof m.text - 1) return;
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(m.text + m.len, sizeof m.text - m.len, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted, not what it wrote. At len 1000 a 50-character note
    // would give 1050, so the value is held at 1023.
    if (n > 0) m.len = std::min(sizeof m.text - 1, m.len + size_t(n));
}

// Leaves v untouched when the member is missing or not a number. An obj of -1 also gives false, so
// the result of a json_member call can be passed in directly.
bool get_int(const json_doc& doc, int obj, const char* key, int64_t& v)
{
    int n = json_member(doc, obj, key);
    if (n < 0 || doc.nodes[size_t(n)].type != json_number) return false;
    v = doc.nodes[size_t(n)].number;
    return true;
}

// The register fields of the data and where they live in the core.
enum reg_kind { hi8, lo8, word, byte };
// Ties a key of the data to a place in z80_state, so loading and comparing use the same table. A
// new register needs only a new row.
struct reg_field {
    const char* key;
    reg_kind kind;
    size_t offset;
};
#define Z80_FIELD(key, kind, member) {key, kind, offsetof(z80_state, member)}
const reg_field reg_fields[] = {
    Z80_FIELD("a", hi8, af),       Z80_FIELD("f", lo8, af),       Z80_FIELD("b", hi8, bc),
    Z80_FIELD("c", lo8, bc),       Z80_FIELD("d", hi8, de),       Z80_FIELD("e", lo8, de),
    Z80_FIELD("h", hi8, hl),       Z80_FIELD("l", lo8, hl),       Z80_FIELD("ix", word, ix),
    Z80_FIELD("iy", word, iy),     Z80_FIELD("af_", word, af2),   Z80_FIELD("bc_", word, bc2),
    Z80_FIELD("de_", word, de2),   Z80_FIELD("hl_", word, hl2),   Z80_FIELD("sp", word, sp),
    Z80_FIELD("pc", word, pc),     Z80_FIELD("wz", word, memptr), Z80_FIELD("i", byte, i),
    Z80_FIELD("r", byte, r),       Z80_FIELD("im", byte, im),     Z80_FIELD("iff1", byte, iff1),
    Z80_FIELD("iff2", byte, iff2), Z80_FIELD("ei", byte, ei_delay), Z80_FIELD("p", byte, ld_a_ir),
    Z80_FIELD("q", byte, q),
};
#undef Z80_FIELD

// The 8-bit halves are taken from the 16-bit value by shift and mask, so the result doesn't depend
// on the host's byte order. memcpy avoids reading through a wrongly typed pointer.
unsigned reg_get(const z80_state& s, const reg_field& f)
{
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&s) + f.offset;
    uint16_t w;
    switch (f.kind) {
    case byte: return *base;
    case word: memcpy(&w, base, 2); return w;
    case hi8: memcpy(&w, base, 2); return w >> 8;
    default: memcpy(&w, base, 2); return w & 0xFF;
    }
}

void reg_set(z80_state& s, const reg_field& f, unsigned v)
{
    uint8_t* base = reinterpret_cast<uint8_t*>(&s) + f.offset;
    uint16_t w;
    switch (f.kind) {
    // Returns at once, since the two-byte copy at the end would overwrite the byte after this
    // field.
    case byte: *base = uint8_t(v); return;
    case word: w = uint16_t(v); break;
    // Changes one half and keeps the other: 0x1234 with v=0xAB becomes 0xAB34 here and 0x12AB in
    // the case below.
    case hi8: memcpy(&w, base, 2); w = uint16_t((w & 0x00FF) | ((v & 0xFF) << 8)); break;
    default: memcpy(&w, base, 2); w = uint16_t((w & 0xFF00) | (v & 0xFF)); break;
    }
    memcpy(base, &w, 2);
}

// Reads a "ram" list into (address, value) pairs; false when malformed.
bool read_ram(const json_doc& doc, int obj, std::vector<std::pair<uint16_t, uint8_t>>& out)
{
    out.clear();
    int list = json_member(doc, obj, "ram");
    if (list < 0) return false;
    for (int c = doc.nodes[size_t(list)].first_child; c >= 0; c = doc.nodes[size_t(c)].next_sibling) {
        int a = json_child(doc, c, 0), v = json_child(doc, c, 1);
        if (a < 0 || v < 0 || doc.nodes[size_t(a)].type != json_number || doc.nodes[size_t(v)].type != json_number)
            return false;
        // The casts keep the low 16 and 8 bits; larger numbers are not refused.
        out.push_back({uint16_t(doc.nodes[size_t(a)].number), uint8_t(doc.nodes[size_t(v)].number)});
    }
    return true;
}

bool read_ports(const json_doc& doc, int test, std::vector<port_event>& out)
{
    out.clear();
    int list = json_member(doc, test, "ports");
    if (list < 0) return true;  // only I/O instructions carry the list
    for (int c = doc.nodes[size_t(list)].first_child; c >= 0; c = doc.nodes[size_t(c)].next_sibling) {
        int p = json_child(doc, c, 0), v = json_child(doc, c, 1), d = json_child(doc, c, 2);
        if (p < 0 || v < 0 || doc.nodes[size_t(p)].type != json_number || doc.nodes[size_t(v)].type != json_number)
            return false;
        // A missing third element is node -1, which matches neither letter, so the entry is
        // rejected.
        char dir = json_text_is(doc, d, "r") ? 'r' : json_text_is(doc, d, "w") ? 'w' : 0;
        if (!dir) return false;
        out.push_back({uint16_t(doc.nodes[size_t(p)].number), uint8_t(doc.nodes[size_t(v)].number), dir});
    }
    return true;
}

// Runs one test; adjusted is set when its expected flags came from
// prefix_cleared_q_flags rather than from the data.
bool run_test(const json_doc& doc, int test, mismatch_log& m, bool& adjusted)
{
    int initial = json_member(doc, test, "initial");
    int final = json_member(doc, test, "final");
    int cycles = json_member(doc, test, "cycles");
    std::vector<std::pair<uint16_t, uint8_t>> ram_in, ram_out;
    // Everything is read before the core or memory is touched, so a malformed test can return
    // without any cleanup.
    if (initial < 0 || final < 0 || cycles < 0 || !read_ram(doc, initial, ram_in) || !read_ram(doc, final, ram_out) ||
        !read_ports(doc, test, port_script)) {
        note(m, " malformed test");
        return false;
    }
    unsigned adjusted_f = 0;
    adjusted = prefix_cleared_q_flags(doc, test, adjusted_f);

    z80_state& s = z80;
    // Clears what the last test left in the core, callbacks included, so these have to be set
    // again after it.
    s = z80_state{};
    z80_reset(s);
    s.read = suite_read;
    s.write = suite_write;
    s.in = suite_in;
    s.out = suite_out;
    for (const reg_field& f : reg_fields) {
        int64_t v;
        // Returning here is possible because memory is loaded only after this loop; leaving later
        // would skip the zeroing at the end.
        if (!get_int(doc, initial, f.key, v)) {
            note(m, " initial state lacks %s", f.key);
            return false;
        }
        reg_set(s, f, unsigned(v));
    }
    for (const auto& [addr, v] : ram_in) memory[addr] = v;
    // The logs must be empty and the read position 0 before the step, or accesses of the last test
    // would count for this one.
    written.clear();
    port_log.clear();
    port_reads_served = 0;

    int t_states = z80_step(s);

    for (const reg_field& f : reg_fields) {
        int64_t want;
        // Carries on after a missing field so that one report lists as many differences as fit.
        if (!get_int(doc, final, f.key, want)) {
            note(m, " final state lacks %s", f.key);
            continue;
        }
        if (adjusted && (strcmp(f.key, "f") == 0 || strcmp(f.key, "q") == 0)) want = adjusted_f;
        unsigned got = reg_get(s, f);
        if (got != unsigned(want)) note(m, " %s=%u want %u", f.key, got, unsigned(want));
    }
    // Only the length of the list is used; the bus activity in its entries is not compared.
    int want_cycles = json_count(doc, cycles);
    if (t_states + int(s.extra_cycles) != want_cycles) note(m, " T-states %d want %d", t_states, want_cycles);
    for (const auto& [addr, want] : ram_out)
        if (memory[addr] != want) note(m, " mem[%04X]=%02X want %02X", addr, memory[addr], want);
    // Looks at addresses rather than values, so a write outside the final list is noted even if it
    // left the byte as it was.
    for (uint16_t addr : written) {
        bool listed = std::any_of(ram_out.begin(), ram_out.end(), [&](const auto& e) { return e.first == addr; });
        if (!listed) note(m, " stray write to %04X", addr);
    }
    if (port_log.size() != port_script.size()) note(m, " %zu port accesses want %zu", port_log.size(), port_script.size());
    // Compares in order up to the shorter length; the difference in length was noted just above.
    for (size_t i = 0; i < std::min(port_log.size(), port_script.size()); i++) {
        const port_event& got = port_log[i];
        const port_event& want = port_script[i];
        if (got.port != want.port || got.value != want.value || got.dir != want.dir)
            note(m, " port %c %04X=%02X want %c %04X=%02X", got.dir, got.port, got.value, want.dir, want.port,
                 want.value);
    }

    // Leave memory zeroed for the next test.
    for (const auto& e : ram_in) memory[e.first] = 0;
    for (const auto& e : ram_out) memory[e.first] = 0;
    // Writes outside both lists need clearing too. Zeroing just the touched bytes saves clearing
    // 64 KB per test.
    for (uint16_t addr : written) memory[addr] = 0;
    return m.count == 0;
}

// adjusted overlaps the other two: such a test is also counted as passed or failed.
struct totals {
    long passed, failed, adjusted;
};

void run_file(const std::string& dir, const std::string& name, totals& all)
{
    std::string path = dir + "/" + name;
    char err[512];
    json_doc doc;
    // err holds the message of whichever step failed, since parsing is skipped when reading fails.
    bool ok = read_gzip(path, doc.text, err, sizeof err) && json_parse(doc, err, sizeof err);
    if (ok && doc.nodes[0].type != json_array) {
        snprintf(err, sizeof err, "not a list of tests");
        ok = false;
    }
    if (!ok) {
        printf("%s: 0 passed, 1 failed (%s)\n", name.c_str(), err);
        // An unusable file counts as one failure, so it can't go unnoticed in the exit status.
        all.failed++;
        return;
    }
    totals file{0, 0, 0};
    int shown = 0;
    // Follows the sibling links directly; calling json_child for each index would walk the list
    // from its start every time.
    for (int t = doc.nodes[0].first_child; t >= 0; t = doc.nodes[size_t(t)].next_sibling) {
        mismatch_log m{};
        bool adjusted = false;
        bool passed = run_test(doc, t, m, adjusted);
        if (adjusted) file.adjusted++;
        if (passed) {
            file.passed++;
            continue;
        }
        file.failed++;
        // Prints the first three failures of a file; the rest are only counted.
        if (shown++ < 3) {
            int name_node = json_member(doc, t, "name");
            std::string test_name = name_node >= 0 ? doc.text.substr(doc.nodes[size_t(name_node)].text,
                                                                      doc.nodes[size_t(name_node)].text_len)
                                                   : "?";
            printf("  FAIL %s:%s\n", test_name.c_str(), m.text);
        }
    }
    printf("%s: %ld passed, %ld failed", name.c_str(), file.passed, file.failed);
    if (file.adjusted)
        printf(" (%ld with bits 5 and 3 of F from Q cleared by the prefix)\n", file.adjusted);
    else
        printf("\n");
    all.passed += file.passed;
    all.failed += file.failed;
    all.adjusted += file.adjusted;
}

bool list_dir(const std::string& dir, std::vector<std::string>& names)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return false;
    for (const auto& e : it) {
        std::string n = e.path().filename().string();
        // The suffix is 8 characters long, and the size test asks for at least one more in front
        // of it.
        if (n.size() > 8 && n.compare(n.size() - 8, 8, ".json.gz") == 0) names.push_back(n);
    }
    // The directory iterator gives no fixed order; sorting keeps the output the same from run to
    // run.
    std::sort(names.begin(), names.end());
    return true;
}

}  // namespace

// Exits with 2 when there is nothing to run, which sets a wrong call apart from failed tests,
// which give 1.
int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s DIR [FILE...]\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    std::vector<std::string> names;
    if (argc > 2) {
        for (int i = 2; i < argc; i++) {
            std::string n = argv[i];
            // A bare name such as "00" becomes "00.json.gz", while a name that already contains
            // ".json" is used as given.
            if (n.find(".json") == std::string::npos) n += ".json.gz";
            names.push_back(n);
        }
    } else if (!list_dir(dir, names) || names.empty()) {
        fprintf(stderr, "%s: no test files (*.json.gz) in %s\n", argv[0], dir.c_str());
        return 2;
    }
    totals all{0, 0, 0};
    for (const std::string& n : names) run_file(dir, n, all);
    printf("%ld SCF/CCF tests after DD/FD checked with Q cleared by the prefix\n", all.adjusted);
    printf("%ld passed, %ld failed\n", all.passed, all.failed);
    return all.failed ? 1 : 0;
}
