// tools/translator/translator_input.cpp — reading the coverage log and the
// memory images; each is checked here, once.
#include "tools/translator/translator.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Parses log lines into coverage entries, and a spec string plus the file it names into one image.
// Both functions fail by returning false with one message in err, and neither takes back what it
// has already put into out. Coverage entries are appended, so several logs can gather in one
// vector, while an image is overwritten.
bool tr_read_coverage(const char* path, std::vector<tr_coverage_entry>& out, char* err, size_t err_size)
{
    FILE* f = fopen(path, "r");
    if (!f) {
        snprintf(err, err_size, "can't open coverage log %s", path);
        return false;
    }
    char line[256];
    int number = 0;
    bool ok = true;
    while (fgets(line, sizeof line, f)) {
        number++;
        char cpu = 0, tail = 0;
        unsigned address = 0, hash = 0;
        if (line[0] == '\n' || (line[0] == '\r' && line[1] == '\n')) continue;
        // The closing %c catches trailing text: "m 1000 abcd" converts three fields and passes, "m
        // 1000 abcd x" converts four and is refused.
        if (sscanf(line, "%c %x %x %c", &cpu, &address, &hash, &tail) != 3 || (cpu != 'm' && cpu != 's') ||
            address > 0xFFFFFF || hash == 0) {
            snprintf(err, err_size, "%s:%d: not a coverage line (want \"m|s address hash\")", path, number);
            ok = false;
            break;
        }
        out.push_back({uint8_t(cpu == 's'), address, hash});
    }
    fclose(f);
    return ok;
}

bool tr_read_image(const char* spec, tr_image& out, char* err, size_t err_size)
{
    const char* first = strchr(spec, ':');
    const char* second = first ? strchr(first + 1, ':') : nullptr;
    // An empty base must be refused here, since strtoul would stop right at the second colon and
    // pass as 0. Only the first two colons split, so the path may hold more.
    if (!first || !second || first - spec != 1 || (spec[0] != 'm' && spec[0] != 's') || second == first + 1) {
        snprintf(err, err_size, "image %s: want m|s:hexbase:path", spec);
        return false;
    }
    char* end = nullptr;
    unsigned long base = strtoul(first + 1, &end, 16);
    if (end != second || base > 0xFFFFFF) {
        snprintf(err, err_size, "image %s: bad base address", spec);
        return false;
    }
    out.cpu = uint8_t(spec[0] == 's');
    out.base = uint32_t(base);
    out.path = second + 1;
    out.bytes.clear();
    FILE* f = fopen(out.path.c_str(), "rb");
    if (!f) {
        snprintf(err, err_size, "can't open image %s", out.path.c_str());
        return false;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.bytes.insert(out.bytes.end(), buffer, buffer + n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart and needs the
    // stream still open.
    bool read_error = ferror(f);
    fclose(f);
    if (read_error) {
        snprintf(err, err_size, "can't read image %s", out.path.c_str());
        return false;
    }
    // Ending exactly at the top is allowed: base ff0000 takes 0x10000 bytes, not one more.
    if (out.base + uint64_t(out.bytes.size()) > 0x1000000) {
        snprintf(err, err_size, "image %s: %zu bytes from %06x pass the end of the 24-bit address space",
                 out.path.c_str(), out.bytes.size(), out.base);
        return false;
    }
    return true;
}
