// The CHD writer, checked through the reader: CD images in every codec list and hunk
// size read back as the cue sheets they came from, plain images byte for byte; hunks
// go to the codec that packs them, repeats are written once, bad requests write nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "disc/chd.h"
#include "disc/chd_huffman.h"
#include "disc/disc.h"
#include "disc/sha1.h"
#include "disc_fixtures.h"
#include "tools/chd_writer/chd_writer.h"
#include "tools/chd_writer/chd_writer_internal.h"

namespace {

// A linear congruential generator whose uint32_t state wraps on overflow. The byte comes from the
// top eight bits because the low bits of such a generator repeat after short periods, which a
// codec could exploit. Equal seeds give equal bytes: the repeat test builds identical hunks that
// way.
std::vector<uint8_t> noise(size_t n, uint32_t seed)
{
    std::vector<uint8_t> d(n);
    for (auto& b : d) {
        seed = seed * 1664525u + 1013904223u;
        b = (uint8_t)(seed >> 24);
    }
    return d;
}

// 16-bit stereo of two sines, in either byte order.
std::vector<uint8_t> tone(size_t frames, double hz, bool big_endian)
{
    // Each frame takes four bytes, the left sample at i * 4 and the right at i * 4 + 2, the right
    // sine running at 1.25 times hz. The peak of 11000 stays well inside int16_t. A sample of
    // 0x1234 is laid down as 34 12, or as 12 34 when big_endian is set.
    std::vector<uint8_t> d(frames * 4);
    for (size_t i = 0; i < frames; i++) {
        for (int ch = 0; ch < 2; ch++) {
            // The cast through int16_t and then uint16_t keeps the two's complement bits, so that
            // the shift below takes the high byte of a negative sample without sign extension.
            uint16_t v = (uint16_t)(int16_t)std::lround(11000.0 * std::sin(2 * M_PI * hz * (1 + 0.25 * ch) * (double)i / 44100.0));
            d[i * 4 + ch * 2 + (big_endian ? 1 : 0)] = (uint8_t)v;
            d[i * 4 + ch * 2 + (big_endian ? 0 : 1)] = (uint8_t)(v >> 8);
        }
    }
    return d;
}

// Text that packs well because it is drawn from four words, picked by the top two bits of a
// generator with a fixed seed. The inner loop also checks the size, so the result is exactly n
// bytes and may end in the middle of a word. A shorter result is a prefix of a longer one.
std::vector<uint8_t> words(size_t n)
{
    static const char* const list[] = {"copper ", "kettle ", "steam ", "spout "};
    std::vector<uint8_t> d;
    uint32_t x = 7;
    while (d.size() < n) {
        x = x * 1664525u + 1013904223u;
        for (const char* w = list[x >> 30]; *w && d.size() < n; w++) d.push_back((uint8_t)*w);
    }
    return d;
}

// Bytes whose counts grow as the Fibonacci numbers: a Huffman code of them runs deeper
// than 16 bits unless it is limited.
std::vector<uint8_t> fibonacci_bytes()
{
    // The 21 counts 1, 1, 2, 3, 5 and so on add up to 28656 bytes, so the whole run fits in the
    // one 65536-byte "huff" hunk of plain_forms. Without a limit such counts make a chain 20
    // levels deep. The factor 11 spreads the byte values from 0 to 220, all distinct.
    std::vector<uint8_t> d;
    uint32_t a = 1, b = 1;
    for (int symbol = 0; symbol < 21; symbol++) {
        d.insert(d.end(), a, (uint8_t)(symbol * 11));
        uint32_t next = a + b;
        a = b;
        b = next;
    }
    return d;
}

// ---- CD images against their cue sheets ------------------------------------------

struct cd_disc {
    const char* name;
    void (*write)(const scratch_dir& d);  // writes disc.cue and its files
};

// The sheets' MM:SS:FF times count 75 frames a second and must match the sector counts of the
// files built beside them. A changed length means changed INDEX lines too.
const cd_disc cd_discs[] = {
    {"raw data, then audio with a pregap in the file and one of silence",
     [](const scratch_dir& d) {
         // 27 data sectors, so the audio starts inside a hunk; 24 sectors of silence in
         // track 3 make whole hunks that repeat.
         std::vector<uint8_t> bin;
         // The file holds 27 data sectors, 43 of track 2 and 50 of track 3, 120 in all. Track 2
         // therefore starts its pregap at frame 27 and its music at 37, and track 3 starts at 27 +
         // 43 = 70.
         build_mode1_sectors(build_iso_volume({{"A.BIN", noise(9000, 1)}}, 27), bin);
         // 588 stereo frames of 4 bytes make one 2352-byte sector, so these tones fill whole
         // sectors and the tracks after them stay aligned.
         std::vector<uint8_t> t2 = tone(43 * 588, 440, false), t3 = tone(20 * 588, 660, false);
         t3.resize(t3.size() + 24 * 2352, 0);
         std::vector<uint8_t> tail = noise(6 * 2352, 2);
         bin.insert(bin.end(), t2.begin(), t2.end());
         bin.insert(bin.end(), t3.begin(), t3.end());
         bin.insert(bin.end(), tail.begin(), tail.end());
         write_bytes(d.file("one.bin"), bin);
         d.text("disc.cue", "FILE \"one.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                            "  TRACK 02 AUDIO\n    INDEX 00 00:00:27\n    INDEX 01 00:00:37\n"
                            "  TRACK 03 AUDIO\n    PREGAP 00:00:05\n    INDEX 01 00:00:70\n    POSTGAP 00:00:03\n");
     }},
    {"2048-byte data, then audio in a file of its own",
     [](const scratch_dir& d) {
         // The 30 sectors hold user data alone, 2048 bytes each. The audio's INDEX is 00:00:00
         // because it counts from the start of its own file, though on the disc the track begins
         // at LBA 30.
         write_bytes(d.file("vol.iso"), build_iso_volume({{"B.TXT", words(30000)}}, 30));
         write_bytes(d.file("tone.bin"), tone(31 * 588, 1000, false));
         d.text("disc.cue", "FILE \"vol.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                            "FILE \"tone.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
     }},
};

struct cd_form { const char* codecs; uint32_t hunk_frames; };
// Hunks of 1, 3, 5 and 40 frames put the track boundaries at different places inside a hunk. With
// 40, the second disc's 61 sectors need two hunks and can't fill the second, so the tail is
// exercised too.
const cd_form cd_forms[] = {
    {"none", 0}, {"cdzl", 0}, {"cdlz", 0}, {"cdzs", 0}, {"cdfl", 0}, {"", 0}, {"zlib,lzma,zstd,huff", 0},
    {"flac", 0}, {"cdzs,cdfl,cdzl,huff", 1}, {"cdlz,cdfl", 3}, {"cdzl,cdzs", 40}, {"none", 5},
};

// Everything a player of the disc could read: the TOC, then every sector's user data and,
// on audio tracks, its samples.
struct disc_reads {
    disc_toc toc;
    // data gets 2048 bytes for each LBA whatever its status, so an offset in it maps straight to a
    // sector. audio gets 2352 bytes for sectors of audio tracks only, so its offsets don't follow
    // the LBA.
    std::vector<uint8_t> data, audio;
    // One status a sector. Comparing these catches a sector that reads from one image and is
    // refused, or refused differently, by the other.
    std::vector<int> data_status;
};

// "mode@lba" a track, then the lead-out.
std::string toc_text(const disc_toc& toc)
{
    // Kept as text so that a failed comparison prints both layouts whole. The second disc's audio
    // track and end come out as "0@30 end@61".
    std::string s;
    for (int i = 0; i < toc.track_count; i++) s += std::to_string(toc.tracks[i].mode) + "@" + std::to_string(toc.tracks[i].lba) + " ";
    return s + "end@" + std::to_string(toc.lead_out);
}

// Uses the one disc that the disc_ functions keep open, so it closes that disc before returning
// and the next image can be opened. A failed ASSERT returns from this function only; the calling
// test goes on.
void read_all(const std::string& path, disc_reads& out)
{
    char err[512] = "";
    ASSERT_TRUE(disc_open(path.c_str(), err, sizeof err)) << path << ": " << err;
    out.toc = disc_get_toc();
    for (int32_t lba = 0; lba < out.toc.lead_out; lba++) {
        // Finds the last track whose start is at or before lba. A track's start is its INDEX 01,
        // so a pregap counts as part of the track before: on the first disc, LBA 27 to 36 still
        // fall to data track 1, and only their data status and bytes are compared.
        int track = 0;
        while (track + 1 < out.toc.track_count && out.toc.tracks[track + 1].lba <= lba) track++;
        uint8_t data[2048], audio[2352];
        out.data_status.push_back(disc_read_data_status(lba, data));
        out.data.insert(out.data.end(), data, data + sizeof data);
        if (out.toc.tracks[track].mode == 0) {
            EXPECT_TRUE(disc_read_audio(lba, audio)) << path << " lba " << lba;
            out.audio.insert(out.audio.end(), audio, audio + sizeof audio);
        }
    }
    disc_close();
}

// The cue sheet, read through the same disc_ calls, is the reference for every CHD made from it. A
// difference therefore comes from the CHD path: its writer, its reader or the layout kept in its
// metadata.
TEST(chd_writer, cd_images_read_back_as_their_cue_sheets)
{
    for (const cd_disc& disc : cd_discs) {
        scratch_dir d;
        disc.write(d);
        disc_reads cue;
        read_all(d.file("disc.cue"), cue);
        ASSERT_GE(cue.toc.track_count, 2);
        for (const cd_form& form : cd_forms) {
            SCOPED_TRACE(std::string(disc.name) + ", codecs \"" + form.codecs + "\", " + std::to_string(form.hunk_frames) +
                         " frames a hunk");
            // Written twice under two names: the bytes may depend on the sheet, its files and the
            // options, but not on the output's name or on leftovers from the write before.
            make_chd(d.file("disc.cue"), d.file("a.chd"), form.codecs, form.hunk_frames * chd_cd_frame_bytes);
            make_chd(d.file("disc.cue"), d.file("b.chd"), form.codecs, form.hunk_frames * chd_cd_frame_bytes);
            EXPECT_TRUE(read_bytes(d.file("a.chd")) == read_bytes(d.file("b.chd"))) << "the same input, other bytes";
            disc_reads chd;
            read_all(d.file("a.chd"), chd);
            EXPECT_EQ(toc_text(cue.toc), toc_text(chd.toc));
            EXPECT_TRUE(cue.data_status == chd.data_status);
            EXPECT_TRUE(cue.data == chd.data) << "user data differs";
            EXPECT_TRUE(cue.audio == chd.audio) << "audio differs";
        }
    }
}

// ---- Plain images ------------------------------------------------------------------

struct plain_shape { const char* name; std::vector<uint8_t> (*make)(); };
// Most sizes don't fill their last hunk. For instance, 20000 zeros in 4096-byte hunks take five,
// the last holding 3616 bytes of data and the rest padding.
const plain_shape plain_shapes[] = {
    {"zeros", [] { return std::vector<uint8_t>(20000, 0); }},
    {"one byte value", [] { return std::vector<uint8_t>(9000, 0x5A); }},
    {"noise", [] { return noise(30000, 9); }},
    {"words", [] { return words(25000); }},
    {"tone, little-endian", [] { return tone(6000, 300, false); }},
    {"tone, big-endian", [] { return tone(6000, 300, true); }},
    {"Fibonacci byte counts", [] { return fibonacci_bytes(); }},
};

struct plain_form { const char* codecs; uint32_t hunk_bytes, unit_bytes; };
// Each row must be a request the writer accepts: units divide the hunk evenly (1000 / 8 = 125),
// flac gets whole 4-byte frames, and the CD codecs whole frames of 2448 bytes. The refusal test
// below breaks these rules one at a time.
const plain_form plain_forms[] = {
    {"zlib", 2048, 512}, {"lzma", 4096, 4}, {"zstd", 1000, 8}, {"huff", 65536, 1}, {"flac", 4096, 4},
    {"lzma,zlib,huff,flac", 8192, 512}, {"none", 4096, 4096}, {"none", 1000, 1}, {"cdzl,cdfl", 2 * 2448, 2448},
};

std::string hex(const uint8_t* p, size_t n)
{
    std::string s;
    // Two digits and the terminating zero that snprintf writes.
    char b[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

TEST(chd_writer, plain_images_read_back_byte_for_byte)
{
    scratch_dir d;
    for (const plain_shape& shape : plain_shapes) {
        std::vector<uint8_t> data = shape.make();
        // The digest is taken over the data as given, without the padding of the last hunk, so it
        // also checks that the writer hashes the logical bytes only.
        sha1_ctx ctx;
        sha1_init(ctx);
        sha1_update(ctx, data.data(), data.size());
        char digest[41];
        sha1_final_hex(ctx, digest);
        for (const plain_form& form : plain_forms) {
            SCOPED_TRACE(std::string(shape.name) + " in \"" + form.codecs + "\" hunks of " + std::to_string(form.hunk_bytes));
            make_raw_chd(data, d.file("p.chd"), form.codecs, form.hunk_bytes, form.unit_bytes);
            FILE* fp = fopen(d.file("p.chd").c_str(), "rb");
            ASSERT_NE(nullptr, fp);
            chd_file* chd = nullptr;
            ASSERT_EQ(CHDERR_NONE, chd_open_file(fp, &chd));
            const chd_header* h = chd_get_header(chd);
            EXPECT_EQ(data.size(), h->logical_bytes);
            EXPECT_EQ(form.hunk_bytes, h->hunk_bytes);
            EXPECT_EQ(form.unit_bytes, h->unit_bytes);
            std::vector<uint8_t> file = read_bytes(d.file("p.chd"));
            // The digest sits at byte 64 as 20 raw bytes, after 8 of tag, 4 of header length, 4 of
            // version, 16 of codecs, three 8-byte fields and two 4-byte sizes. It is turned into
            // hex to match sha1_final_hex.
            EXPECT_EQ(digest, hex(&file[64], 20)) << "the data's digest in the header";
            // Sized in whole hunks rather than by logical_bytes, since chd_read fills a complete
            // hunk even for the last one.
            std::vector<uint8_t> got((size_t)h->hunk_count * h->hunk_bytes);
            for (uint32_t i = 0; i < h->hunk_count; i++)
                ASSERT_TRUE(chd_read(chd, i, &got[(size_t)i * h->hunk_bytes])) << "hunk " << i << ": "
                                                                            << chd_error_string(chd_last_error(chd));
            chd_close(chd);
            fclose(fp);
            std::vector<uint8_t> want = data;
            // The padding must read as zeros: 9000 bytes in 2048-byte hunks come back as five
            // hunks, 10240 bytes, of which the last 1240 are zero.
            want.resize(got.size(), 0);
            EXPECT_TRUE(want == got);
        }
    }
}

// The first hunk goes to the codec that packs it smaller than it is, or is stored as it is.
struct pick_case { const char* name; std::vector<uint8_t> (*make)(); const char* codecs; uint8_t want_type; };
// want_type is the codec's position in the list, from 0, or 4 for a hunk stored as it is. Each
// shape makes 8192 bytes, exactly the one hunk the test asks for, so no padding sways the choice.
const pick_case pick_cases[] = {
    {"a tone to FLAC rather than deflate", [] { return tone(2048, 500, false); }, "zlib,flac", 1},
    {"a big-endian tone to FLAC too", [] { return tone(2048, 500, true); }, "flac", 0},
    {"words to LZMA rather than FLAC", [] { return words(8192); }, "flac,lzma", 1},
    {"zeros to Huffman", [] { return std::vector<uint8_t>(8192, 0); }, "huff", 0},
    {"noise stored, since no codec shrinks it", [] { return noise(8192, 4); }, "zlib,lzma,zstd,huff", 4},
};

TEST(chd_writer, hunks_go_to_the_codec_that_packs_them)
{
    scratch_dir d;
    for (const pick_case& c : pick_cases) {
        SCOPED_TRACE(c.name);
        make_raw_chd(c.make(), d.file("p.chd"), c.codecs, 8192, 4);
        FILE* fp = fopen(d.file("p.chd").c_str(), "rb");
        ASSERT_NE(nullptr, fp);
        chd_file* chd = nullptr;
        ASSERT_EQ(CHDERR_NONE, chd_open_file(fp, &chd));
        // Starts at a value no row expects, so a type left unset can't pass for codec 0.
        uint8_t type = 99;
        uint64_t offset;
        uint32_t length;
        ASSERT_TRUE(chd_hunk_location(chd, 0, &type, &offset, &length));
        EXPECT_EQ(c.want_type, type);
        chd_close(chd);
        fclose(fp);
    }
}

// ---- Repeats -------------------------------------------------------------------------

TEST(chd_writer, repeated_hunks_are_written_once)
{
    // Hunks A B A B C C C D C, then E and 600 repeats of it: repeats of the hunk the last
    // repeat named, of the one after it, of any other, and long runs of them.
    const uint32_t hunk = 512;
    // Hunks 0 to 8. The letter's character code seeds the noise below, so equal letters become
    // equal hunks, while different ones share nothing that a codec could use.
    const char pattern[] = "ABABCCCDC";
    std::vector<uint8_t> data;
    for (const char* p = pattern; *p; p++) {
        std::vector<uint8_t> h = noise(hunk, (uint32_t)*p);
        data.insert(data.end(), h.begin(), h.end());
    }
    std::vector<uint8_t> e = words(hunk);
    // E is hunk 9 and its repeats are hunks 10 to 609, which makes 610 in all. A long run in the
    // map covers at most 19 + 255 = 274 entries, so 600 repeats also test a run split into
    // several.
    for (int i = 0; i < 601; i++) data.insert(data.end(), e.begin(), e.end());
    struct repeat { uint32_t hunk, of; };
    // A repeat names the first hunk with its bytes, not the nearest: hunk 6 names 4 although 5 is
    // the same. The reader then reaches the stored bytes in one step.
    std::vector<repeat> want = {{2, 0}, {3, 1}, {5, 4}, {6, 4}, {8, 4}};
    for (uint32_t i = 10; i < 610; i++) want.push_back({i, 9});

    scratch_dir d;
    for (const char* codecs : {"zlib", "huff,lzma", "none"}) {
        SCOPED_TRACE(codecs);
        make_raw_chd(data, d.file("r.chd"), codecs, hunk, 4);
        FILE* fp = fopen(d.file("r.chd").c_str(), "rb");
        ASSERT_NE(nullptr, fp);
        chd_file* chd = nullptr;
        ASSERT_EQ(CHDERR_NONE, chd_open_file(fp, &chd));
        ASSERT_EQ(610u, chd_get_header(chd)->hunk_count);
        std::vector<uint8_t> got(hunk);
        for (uint32_t i = 0; i < 610; i++) {
            ASSERT_TRUE(chd_read(chd, i, got.data())) << "hunk " << i;
            ASSERT_EQ(0, memcmp(got.data(), &data[(size_t)i * hunk], hunk)) << "hunk " << i;
        }
        // An uncompressed file has no hunk types to report, so chd_hunk_location must return false
        // there. One such answer is enough, hence the break before type and offset are looked at.
        bool mapped = strcmp(codecs, "none") != 0;
        for (const repeat& r : want) {
            uint8_t type = 0;
            uint64_t offset = 0;
            uint32_t length;
            ASSERT_EQ(mapped, chd_hunk_location(chd, r.hunk, &type, &offset, &length));
            if (!mapped) break;
            EXPECT_EQ(5, type) << "hunk " << r.hunk;
            // For a hunk of type 5, offset holds the number of the hunk it repeats, not a place in
            // the file.
            EXPECT_EQ(r.of, offset) << "hunk " << r.hunk;
        }
        chd_close(chd);
        fclose(fp);
        // The limit is 10240 bytes. The five distinct hunks need about 2560 even when stored as
        // they are, while all 610 would take 312320, so the bound leaves ample room for header and
        // map yet fails if repeats are stored again. It holds for "none" too.
        EXPECT_LT(read_bytes(d.file("r.chd")).size(), 12 * hunk + 4096) << "repeats take no room of their own";
    }
}

// ---- Refusals ----------------------------------------------------------------------

// A write of `bytes` bytes of plain data, or of a sheet over a BIN of 40 sectors.
struct refusal {
    const char* name;
    const char* codecs;
    uint32_t hunk_bytes, unit_bytes;
    size_t bytes;
    const char* sheet;  // null: plain data
    bool older_tag;
    const char* out;    // in the scratch folder
    const char* want;   // part of the error text
};

// A macro rather than a constant, because rows below append further tracks to it by joining
// adjacent string literals.
#define ONE_TRACK "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
// The sheets lie over a BIN of 40 sectors, so an INDEX of 00:00:20 is inside it and 00:01:00,
// sector 75, is past its end. In the last row the gaps are 60 * 4500 = 270000 and 45 * 4500 =
// 202500 sectors, which with the 40 in the file give the 472540 of the message.
const refusal refusals[] = {
    {"an unknown codec", "zlib,cdxx", 4096, 4, 100, nullptr, false, "out.chd", "unknown codec \"cdxx\""},
    {"a codec named twice", "zlib,zlib", 4096, 4, 100, nullptr, false, "out.chd", "named twice"},
    {"five codecs", "zlib,lzma,huff,flac,zstd", 4096, 4, 100, nullptr, false, "out.chd", "more than four codecs"},
    {"a CD codec in hunks of part frames", "cdzl", 2048, 512, 100, nullptr, false, "out.chd",
     "a CD codec needs hunks of whole 2448-byte frames"},
    {"FLAC in hunks of part stereo frames", "flac", 1002, 2, 100, nullptr, false, "out.chd",
     "flac needs hunks of whole 4-byte stereo frames"},
    {"hunks of part units", "zlib", 1000, 3, 100, nullptr, false, "out.chd", "no whole number of 3-byte units"},
    {"no data", "zlib", 1000, 4, 0, nullptr, false, "out.chd", "no data to write"},
    {"a folder that is not there", "zlib", 4096, 4, 100, nullptr, false, "gone/out.chd", "can't write"},
    {"CD hunks of part frames", "cdzl", 4096, 0, 0, ONE_TRACK, false, "out.chd", "CD hunks hold whole frames of 2448 bytes"},
    {"a sheet naming a missing file", "cdzl", 0, 0, 0,
     "FILE \"gone.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", false, "out.chd", "gone.bin"},
    {"a track kind the writer does not take", "cdzl", 0, 0, 0,
     "FILE \"a.bin\" BINARY\n  TRACK 01 MODE2/2336\n    INDEX 01 00:00:00\n", false, "out.chd", "a track of a kind not taken"},
    {"a WAVE file", "cdzl", 0, 0, 0, "FILE \"a.bin\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", false, "out.chd",
     "only FILE \"name\" BINARY lines"},
    {"a track stretched past its file's end", "cdzl", 0, 0, 0, ONE_TRACK "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n", false,
     "out.chd", "track 1 lies past the end of"},
    {"a sheet without tracks", "cdzl", 0, 0, 0, "FILE \"a.bin\" BINARY\n", false, "out.chd", "no tracks in"},
    {"a gap under the older track tag", "cdzl", 0, 0, 0, ONE_TRACK "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:20\n",
     true, "out.chd", "track 2 has a gap, which the older track tag can't describe"},
    {"gaps that make the disc longer than a CD", "cdzl", 0, 0, 0,
     ONE_TRACK "  TRACK 02 AUDIO\n    PREGAP 60:00:00\n    INDEX 01 00:00:20\n    POSTGAP 45:00:00\n", false, "out.chd",
     "the tracks and their gaps last 472540 sectors, more than a CD holds (at most 450000, 100 minutes)"},
};
#undef ONE_TRACK

TEST(chd_writer, bad_requests_are_refused_and_write_nothing)
{
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        scratch_dir d;
        char err[512] = "";
        chd_write_options o = {{}, r.hunk_bytes, r.unit_bytes};
        // Each step runs only if the one before succeeded, so err keeps the text of the step that
        // refused. A bad codec list never reaches the writer.
        bool ok = chd_codec_list(r.codecs, o.codecs, err, sizeof err);
        if (ok && r.sheet) {
            write_bytes(d.file("a.bin"), std::vector<uint8_t>(40 * 2352, 0));
            d.text("a.cue", r.sheet);
            ok = chd_write_cd_cue(d.file("a.cue").c_str(), d.file(r.out).c_str(), o, r.older_tag, err, sizeof err);
        } else if (ok) {
            ok = chd_write(d.file(r.out).c_str(), o, std::vector<uint8_t>(r.bytes, 1), {}, err, sizeof err);
        }
        EXPECT_FALSE(ok);
        EXPECT_NE(nullptr, strstr(err, r.want)) << err;
        EXPECT_NE(0, access(d.file(r.out).c_str(), F_OK)) << "a file was left";
        // Looked for apart from r.out, which in one row lies in a folder that doesn't exist and so
        // could not show a file left in the scratch folder itself.
        EXPECT_NE(0, access(d.file("out.chd").c_str(), F_OK)) << "a file was left";
    }
}

// Track files longer than a CD (sparse: no disk used) are refused for their length
// before they are read: one BIN of exactly 494,668 whole sectors, and two BINs that
// are each short enough but not together.
TEST(chd_writer, track_files_longer_than_a_cd_are_refused_for_their_length)
{
    struct length_case { const char* name; std::vector<uint64_t> sectors; const char* want; };
    // Each BIN of the second case is under the limit of 450000 sectors, and only the sum of 600000
    // is over it, so the sizes must be added up across files. In the first, 494668 * 2352 gives
    // the 1163459136 bytes of the message.
    const length_case cases[] = {
        {"one track", {494668},
         "b0.bin: 1163459136 bytes hold 494668 sectors of 2352 bytes, more than a CD holds (at most 450000, 100 minutes)"},
        {"two tracks", {300000, 300000},
         "a.cue: its files hold more than a CD (over 450000 sectors of 2352 bytes, 100 minutes)"},
    };
    for (const length_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir d;
        std::string sheet;
        for (size_t i = 0; i < c.sectors.size(); i++) {
            std::string bin = "b" + std::to_string(i) + ".bin";
            write_bytes(d.file(bin), std::vector<uint8_t>(2352, 0));
            // Extends the one real sector with a hole, which reads as zeros and takes no disk
            // blocks on file systems with sparse files.
            ASSERT_EQ(0, truncate(d.file(bin).c_str(), (off_t)(c.sectors[i] * 2352)));
            sheet += "FILE \"" + bin + "\" BINARY\n  TRACK 0" + std::to_string(i + 1) + (i ? " AUDIO" : " MODE1/2352") +
                     "\n    INDEX 01 00:00:00\n";
        }
        d.text("a.cue", sheet);
        chd_write_options o = {{}, 0, 0};
        char err[512] = "";
        ASSERT_TRUE(chd_codec_list("cdzl", o.codecs, err, sizeof err)) << err;
        EXPECT_FALSE(chd_write_cd_cue(d.file("a.cue").c_str(), d.file("out.chd").c_str(), o, false, err, sizeof err));
        // The whole message is compared, not a part as above. It starts with the full path of the
        // file at fault, so d.file puts the scratch folder before the expected text.
        EXPECT_EQ(d.file(c.want), std::string(err));
        EXPECT_NE(0, access(d.file("out.chd").c_str(), F_OK)) << "a file was left";
    }
}

// ---- Huffman codes -----------------------------------------------------------------

struct code_case {
    const char* name;
    std::vector<uint32_t> counts;
    int max_bits;
    std::vector<uint8_t> want;  // lengths where they are certain; empty: only limits checked
};

// Counts that push an unlimited code to its greatest depth, n - 1 bits: 15, 23 and 29 for the 16,
// 24 and 30 symbols used below, each beyond its row's limit. The list starts with two counts, so n
// should be at least 2.
std::vector<uint32_t> fibonacci_counts(int n)
{
    std::vector<uint32_t> c = {1, 1};
    while ((int)c.size() < n) c.push_back(c[c.size() - 1] + c[c.size() - 2]);
    return c;
}

// Lengths are given only where the counts leave no choice. For 8, 4, 2, 1, 1 the merges are 1 + 1,
// 2 + 2, 4 + 4 and 8 + 8, hence 1, 2, 3, 4, 4. A lone symbol gets one bit although that leaves the
// other one-bit code unused, and the reader has to accept it.
const code_case code_cases[] = {
    {"halving counts give lengths 1, 2, 3, 4, 4", {8, 4, 2, 1, 1}, 16, {1, 2, 3, 4, 4}},
    {"a lone symbol has a one-bit code", {0, 0, 5}, 8, {0, 0, 1}},
    {"equal counts of 16 symbols, 4 bits each", std::vector<uint32_t>(16, 3), 8, std::vector<uint8_t>(16, 4)},
    {"unused symbols get no code", {0, 7, 0, 7}, 8, {0, 1, 0, 1}},
    {"Fibonacci counts of 16 symbols within 8 bits", fibonacci_counts(16), 8, {}},
    {"Fibonacci counts of 30 symbols within 16 bits", fibonacci_counts(30), 16, {}},
    {"every byte value", std::vector<uint32_t>(256, 1), 16, std::vector<uint8_t>(256, 8)},
    {"24 token symbols within 6 bits", fibonacci_counts(24), 6, {}},
};

TEST(chd_writer_huffman, codes_decode_and_their_lengths_read_back)
{
    for (const code_case& c : code_cases) {
        SCOPED_TRACE(c.name);
        uint32_t n = (uint32_t)c.counts.size();
        std::vector<uint8_t> lengths(n);
        std::vector<uint32_t> codes(n);
        // max_bits limits the lengths here and must be the same in the reader below, whose table
        // has 1 << max_bits entries.
        chd_huffman_lengths(c.counts.data(), n, c.max_bits, lengths.data());
        if (!c.want.empty()) {
            EXPECT_TRUE(c.want == lengths);
        }
        for (uint32_t i = 0; i < n; i++) {
            // Used symbols need a code and unused ones must have length 0, since a length is what
            // tells the reader that a code exists.
            EXPECT_EQ(c.counts[i] != 0, lengths[i] != 0) << "symbol " << i;
            EXPECT_LE(lengths[i], c.max_bits) << "symbol " << i;
        }
        chd_huffman_codes(lengths.data(), n, codes.data());

        // Every used symbol, in the stored form of its size, read back by the reader.
        chd_bit_writer bits;
        // The bits don't say which of the two stored forms was used. The reading side therefore
        // chooses by the same test on n, and both must change together.
        if (n <= 16)
            chd_huffman_write_rle_lengths(bits, lengths.data(), n, c.max_bits);
        else
            chd_huffman_write_coded_lengths(bits, lengths.data(), n);
        std::vector<uint32_t> message;
        // Each used symbol is followed by another, so that codes of different lengths meet. Five
        // used symbols give 0 0 1 2 2 4 3 1 4 3. A partner may be unused and have no code: the
        // writing and reading loops skip it by the same condition, or they would fall out of step.
        for (uint32_t i = 0; i < n; i++)
            if (c.counts[i] != 0) message.insert(message.end(), {i, (i * 7) % n});
        for (uint32_t s : message)
            if (c.counts[s] != 0) bits.put(codes[s], lengths[s]);
        std::vector<uint16_t> table((size_t)1 << c.max_bits);
        // The lengths start empty and are filled from the bits alone. read only points at table,
        // which has to live as long as read is used.
        chd_huffman read = {n, c.max_bits, {}, table.data()};
        chd_bits in = chd_bits_over(bits.bytes.data(), (uint32_t)bits.bytes.size());
        // The same chd_bits goes on to the message, which follows the lengths without any
        // alignment. A length reader that takes one bit too many or too few therefore spoils the
        // symbols below.
        ASSERT_TRUE(n <= 16 ? chd_huffman_read_rle_lengths(read, in) : chd_huffman_read_coded_lengths(read, in));
        EXPECT_TRUE(std::vector<uint8_t>(read.length, read.length + n) == lengths);
        for (uint32_t s : message) {
            if (c.counts[s] == 0) continue;
            uint32_t got = 9999;
            ASSERT_TRUE(chd_huffman_decode(read, in, &got));
            EXPECT_EQ(s, got);
        }
        // Reads past the end yield zeros instead of failing, so decoding alone would not show that
        // the message ended too early.
        EXPECT_FALSE(in.overflow());
    }
}

}  // namespace
