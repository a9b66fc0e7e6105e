// Long and odd lines through the cue and CloneCD sheet readers, under
// AddressSanitizer and UndefinedBehaviorSanitizer, deterministically.
//
// Two kinds of input:
//   - a well-formed sheet with comment lines slipped in between its lines,
//     each comment long or short, with odd bytes (NUL, CR, tabs, quotes, a
//     byte-order mark) and a command at its end, often exactly where a line
//     buffer would cut it: the image must open exactly as the sheet without
//     them (same result, error text, TOC and spans) and list the same files;
//   - sheets of random lines mixing commands, numbers, very long runs and odd
//     bytes: they must open or fail without a fault.
//
//   sheet_fuzz <iterations> [random seed]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "disc/disc.h"
#include "tests/fuzz_random.h"

namespace {

fuzz_random rng{0x2545F4914F6CDD1Dull};

template <size_t N> const char* pick(const char* const (&list)[N]) { return list[rng.below32(N)]; }

const char* const cue_bases[] = {
    "FILE a.bin BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n",
    "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:04\n",
    "REM base\nFILE a.bin BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\nFILE b.bin BINARY\n  TRACK 02 AUDIO\n"
    "    PREGAP 00:00:02\n    INDEX 01 00:00:00\n",
};
const char* const ccd_bases[] = {
    "[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=1\nINDEX 1=0\n",
    "[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 0=3\nINDEX 1=5\n",
};
// Commands that must stay inside the comment that carries them.
const char* const hidden[] = {
    "TRACK 05 AUDIO", "FILE b.bin BINARY", "FILE \"b.bin\" WAVE", "INDEX 01 00:00:07", "INDEX 00 00:00:01",
    "PREGAP 00:02:00", "POSTGAP 00:00:30", "[TRACK 3]", "MODE=0", "INDEX 1=7", "\xEF\xBB\xBF" "FILE b.bin BINARY",
};
const char* const odd[] = {"\0", "\r", "\t", "\"", "\xEF\xBB\xBF", "\xFF", " ", ":", "=", "[", "]"};

// A comment line of the sheet's kind: a prefix of some length, then a command.
std::string comment_line(bool cue)
{
    static const size_t cuts[] = {1199, 255};  // where the readers' buffers end a piece
    size_t cut = cuts[cue ? 0 : 1];
    size_t length;
    switch (rng.below32(4)) {
    case 0: length = cut + rng.below32(3) - 1; break;   // at the cut, or one either side
    case 1: length = cut * (1 + rng.below32(3)); break;  // at a later piece's start
    case 2: length = rng.below32(uint32_t(cut));  break;
    default: length = rng.below32(6000); break;
    }
    std::string line = cue ? "REM " : "Note=";
    size_t start = line.size();
    while (line.size() < length) {
        if (rng.below32(16) == 0) {
            const char* o = pick(odd);
            line.append(o, *o ? strlen(o) : 1);
        } else {
            line += char('a' + rng.below32(26));
        }
    }
    if (line.size() > length && length >= start) line.resize(length);
    return line + pick(hidden) + "\n";
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

struct outcome {
    bool ok;
    std::string err;
    std::vector<int32_t> toc;
    std::vector<int64_t> spans;
    std::vector<std::string> listed;
};

outcome open_sheet(const std::string& path)
{
    outcome o;
    char err[2048] = "";
    o.ok = disc_open(path.c_str(), err, sizeof err);
    o.err = err;
    if (o.ok) {
        const disc_toc& toc = disc_get_toc();
        for (int i = 0; i < toc.track_count; i++) {
            o.toc.push_back(toc.tracks[i].mode);
            o.toc.push_back(toc.tracks[i].lba);
        }
        o.toc.push_back(toc.lead_out);
        for (int i = 0; i < disc.span_count; i++) {
            const track_span& s = disc.spans[i];
            for (int64_t v : {int64_t(s.start_lba), int64_t(s.sector_count), int64_t(s.file), s.offset,
                              int64_t(s.sector_size), int64_t(s.mode)})
                o.spans.push_back(v);
        }
        uint8_t sector[2352];
        for (int32_t lba = -2; lba < toc.lead_out + 2; lba++) {
            disc_read_data(lba, sector);
            disc_read_audio(lba, sector);
        }
    }
    disc_close();
    static char names[8][1024];
    int n = disc_list_files(path.c_str(), names, 8);
    for (int i = 0; i < n; i++) o.listed.push_back(names[i]);
    return o;
}

bool write_text(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fwrite(text.data(), 1, text.size(), f);
    return fclose(f) == 0;
}

// Random lines: commands, numbers, long runs and odd bytes in any order.
std::string random_sheet(bool cue)
{
    static const char* const words[] = {"FILE ", "TRACK ", "INDEX ", "PREGAP ", "POSTGAP ", "REM ", "AUDIO", "MODE1/2048",
                                        "MODE2/2336", "a.bin", "\"b.bin\"", "[TRACK 1]", "[TRACK 2]", "MODE=", "INDEX 1=",
                                        "INDEX 0=", "00:00:00", "99:59:74", "-1", "2147483647", "99999999999", "01", "1"};
    std::string s;
    int lines = 1 + int(rng.below32(30));
    for (int l = 0; l < lines; l++) {
        int parts = int(rng.below32(6));
        for (int p = 0; p < parts; p++) {
            switch (rng.below32(4)) {
            case 0: s += pick(words); break;
            case 1: { const char* o = pick(odd); s.append(o, *o ? strlen(o) : 1); break; }
            case 2: s.append(rng.below32(2) ? size_t(rng.below32(3000)) : size_t(cue ? 1199 : 255) - 4 + rng.below32(8), char('a' + rng.below32(26))); break;
            default: s += ' '; break;
            }
        }
        s += rng.below32(8) ? "\n" : rng.below32(2) ? "\r\n" : "\r";
    }
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    int iterations = argc > 1 ? atoi(argv[1]) : 2000;
    if (argc > 2) rng.state = strtoull(argv[2], nullptr, 0) | 1;
    char tmpl[] = "/tmp/ck_sheet_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::string dir = tmpl;
    auto file = [&dir](const char* name) { return dir + "/" + name; };
    std::string a(9 * 2048, '\0'), b(3 * 2352, '\0'), img(9 * 2352, '\0');
    for (size_t i = 0; i < a.size(); i++) a[i] = char(i * 7);
    if (!write_text(file("a.bin"), a) || !write_text(file("b.bin"), b) || !write_text(file("s.img"), img)) return 1;
    int same = 0, random = 0;
    for (int i = 0; i < iterations; i++) {
        bool cue = rng.below32(3) != 0;
        std::string sheet_path = file(cue ? "s.cue" : "s.ccd");
        if (rng.below32(4) == 0) {
            if (!write_text(sheet_path, random_sheet(cue))) return 1;
            open_sheet(sheet_path);
            random++;
            continue;
        }
        std::string base = cue ? pick(cue_bases) : pick(ccd_bases);
        std::vector<std::string> lines = lines_of(base);
        std::string with;
        for (size_t k = 0; k <= lines.size(); k++) {
            int comments = rng.below32(3) == 0 ? 1 + int(rng.below32(2)) : 0;
            for (int c = 0; c < comments; c++) with += comment_line(cue);
            if (k < lines.size()) with += lines[k];
        }
        if (!write_text(sheet_path, base)) return 1;
        outcome want = open_sheet(sheet_path);
        if (!write_text(sheet_path, with)) return 1;
        outcome got = open_sheet(sheet_path);
        if (got.ok != want.ok || got.err != want.err || got.toc != want.toc || got.spans != want.spans ||
            got.listed != want.listed) {
            fprintf(stderr, "sheet_fuzz: iteration %d: a command inside a comment line changed the image\n%s\n", i,
                    with.c_str());
            fprintf(stderr, "without: %s / with: %s\n", want.err.c_str(), got.err.c_str());
            return 1;
        }
        same++;
    }
    for (const char* name : {"a.bin", "b.bin", "s.img", "s.cue", "s.ccd"}) unlink(file(name).c_str());
    rmdir(dir.c_str());
    printf("sheet_fuzz: %d sheets with long comment lines opened as without them, %d random sheets\n", same, random);
    return 0;
}
