// CHD specifics: stripped sync/ECC rebuilt, the track metadata's gaps and padding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "disc/cd_sector.h"
#include "disc/chd.h"
#include "disc/chd_huffman.h"
#include "disc/disc.h"
#include "chd_craft.h"
#include "disc_fixtures.h"

namespace {

TEST(chd_sectors, writer_strips_our_ecc_and_the_reader_rebuilds_it)
{
    const disc_fixture& f = disc_fixture_get();
    std::vector<uint8_t> bin = read_bytes(f.dir + "/image.bin");
    for (const char* codec : {"cdzl", "cdlz"}) {
        SCOPED_TRACE(codec);
        std::string path = f.dir + "/image_" + codec + ".chd";
        FILE* fp = fopen(path.c_str(), "rb");
        ASSERT_NE(nullptr, fp);
        chd_file* chd = nullptr;
        ASSERT_EQ(CHDERR_NONE, chd_open_file(fp, &chd));
        // The first byte of a CD hunk flags the frames whose sync and ECC were dropped:
        // all eight data frames of hunk 0, which the writer only does when our ECC verifies.
        uint8_t type;
        uint64_t offset;
        uint32_t length;
        ASSERT_TRUE(chd_hunk_location(chd, 0, &type, &offset, &length));
        ASSERT_LT(type, 4);
        std::vector<uint8_t> file = read_bytes(path);
        EXPECT_EQ(0xFF, file[offset]);
        std::vector<uint8_t> hunk(chd_get_header(chd)->hunk_bytes);
        ASSERT_TRUE(chd_read(chd, 0, hunk.data()));
        for (int frame = 0; frame < 8; frame++)
            EXPECT_EQ(0, memcmp(&hunk[(size_t)frame * 2448], &bin[(size_t)frame * 2352], 2352)) << "frame " << frame;
        chd_close(chd);
        fclose(fp);
    }
}

TEST(chd_sectors, ecc_of_a_known_sector_survives_a_round_trip)
{
    // Changing any protected byte changes the parity.
    std::vector<uint8_t> user(2048);
    for (size_t i = 0; i < user.size(); i++) user[i] = (uint8_t)(i * 13);
    uint8_t s[2352], t[2352];
    cd_build_mode1_sector(1234, user.data(), s);
    EXPECT_EQ(0x00, s[12]);
    EXPECT_EQ(0x18, s[13]);  // LBA 1234 + 150 = 00:18:34
    EXPECT_EQ(0x34, s[14]);
    for (int at : {12, 100, 2063, 2075}) {
        memcpy(t, s, sizeof t);
        t[at] ^= 1;
        cd_ecc_generate(t);
        EXPECT_NE(0, memcmp(s + 2076, t + 2076, 276)) << at;
    }
}

TEST(chd_huffman, codes_number_from_the_longest_length_and_bad_lengths_are_refused)
{
    // Lengths A 1, B 2, C 2: the two-bit codes come first (B 00, C 01), then A 1.
    uint16_t table[1 << 4];
    chd_huffman h = {3, 4, {1, 2, 2}, table};
    ASSERT_TRUE(chd_huffman_build(h));
    const uint8_t bits[] = {0x8C};  // 1 00 01 1 00
    chd_bits in = chd_bits_over(bits, sizeof bits);
    const uint32_t want[] = {0, 1, 2, 0, 1};
    for (uint32_t w : want) {
        uint32_t got = 99;
        ASSERT_TRUE(chd_huffman_decode(h, in, &got));
        EXPECT_EQ(w, got);
    }
    EXPECT_FALSE(in.overflow());
    uint32_t past;
    EXPECT_TRUE(chd_huffman_decode(h, in, &past));  // zeros past the end...
    EXPECT_TRUE(in.overflow());                     // ...are noticed

    struct bad { const char* name; std::vector<uint8_t> lengths; };
    const bad cases[] = {
        {"three codes of one bit", {1, 1, 1}},
        {"a two-bit slot left over", {1, 2}},
        {"three of four two-bit slots", {2, 2, 2}},
        {"longer than the table", {1, 5, 5}},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.name);
        chd_huffman b = {(uint32_t)c.lengths.size(), 4, {}, table};
        std::copy(c.lengths.begin(), c.lengths.end(), b.length);
        EXPECT_FALSE(chd_huffman_build(b));
    }
}

TEST(chd_layout, gaps_and_frame_padding_from_the_metadata)
{
    // Track 1: 1001 data frames (padded to 1004 in the CHD); track 2: a pregap the
    // sheet declares but no file holds; track 3: a pregap held in the file.
    scratch_dir d;
    std::vector<uint8_t> vol(1001 * 2048), bin;
    for (size_t i = 0; i < vol.size(); i++) vol[i] = (uint8_t)(i / 2048 * 5 + i % 7);
    build_mode1_sectors(vol, bin);
    std::vector<uint8_t> audio((size_t)(100 + 150 + 100) * 2352);
    for (size_t i = 0; i < audio.size(); i++) audio[i] = (uint8_t)(i / 2352 + 1);
    bin.insert(bin.end(), audio.begin(), audio.end());
    write_bytes(d.file("one.bin"), bin);
    d.text("a.cue", "FILE \"one.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 AUDIO\n    PREGAP 00:01:00\n    INDEX 01 00:13:26\n"
                    "  TRACK 03 AUDIO\n    INDEX 00 00:14:51\n    INDEX 01 00:16:51\n");
    make_chd(d.file("a.cue"), d.file("a.chd"), "cdzl");
    char err[256];
    ASSERT_TRUE(disc_open(d.file("a.cue").c_str(), err, sizeof err)) << err;
    disc_toc cue_toc = disc_get_toc();
    std::vector<std::vector<uint8_t>> cue_sectors;
    for (int32_t lba = 0; lba < cue_toc.lead_out; lba++) {
        std::vector<uint8_t> s(2352);
        disc_read_audio(lba, s.data());
        cue_sectors.push_back(s);
    }
    disc_close();
    ASSERT_TRUE(disc_open(d.file("a.chd").c_str(), err, sizeof err)) << err;
    const disc_toc& toc = disc_get_toc();
    ASSERT_EQ(3, toc.track_count);
    EXPECT_EQ(1001 + 75, toc.tracks[1].lba) << "after the silent pregap";
    EXPECT_EQ(1001 + 75 + 100 + 150, toc.tracks[2].lba) << "past the pregap held in the data";
    EXPECT_EQ(cue_toc.lead_out, toc.lead_out);
    for (int i = 0; i < 3; i++) EXPECT_EQ(cue_toc.tracks[i].lba, toc.tracks[i].lba);
    uint8_t s[2352];
    for (int32_t lba = 0; lba < toc.lead_out; lba++) {
        ASSERT_TRUE(disc_read_audio(lba, s));
        if (lba < 1001) continue;  // data frames: compared through the user data below
        ASSERT_EQ(0, memcmp(cue_sectors[lba].data(), s, 2352)) << "lba " << lba;
    }
    uint8_t user[2048];
    ASSERT_TRUE(disc_read_data(1000, user));
    EXPECT_EQ(0, memcmp(&vol[1000 * 2048], user, 2048));
    disc_close();
}

TEST(chd_layout, older_track_tag_lays_out_as_the_current_one)
{
    // Three tracks, the second 301 frames long, so the frame padding between tracks
    // matters; no pregaps, which the older tag cannot describe.
    const disc_fixture& f = disc_fixture_get();
    scratch_dir d;
    ASSERT_EQ(0, symlink((f.dir + "/image.bin").c_str(), d.file("image.bin").c_str()));
    auto at = [](int32_t lba) {
        char b[16];
        snprintf(b, sizeof b, "%02d:%02d:%02d", lba / 4500, lba / 75 % 60, lba % 75);
        return std::string(b);
    };
    d.text("a.cue", "FILE \"image.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 AUDIO\n    INDEX 01 " + at(f.track2_index0) + "\n"
                    "  TRACK 03 AUDIO\n    INDEX 01 " + at(f.track3_index1) + "\n");
    ASSERT_NE(0, (f.track3_index1 - f.track2_index0) % 4);
    make_chd(d.file("a.cue"), d.file("current.chd"), "none");
    make_chd(d.file("a.cue"), d.file("older.chd"), "none", 0, true);

    struct opened { disc_toc toc; std::vector<uint8_t> sectors; };
    auto open_all = [](const std::string& path, opened& out) {
        char err[256];
        ASSERT_TRUE(disc_open(path.c_str(), err, sizeof err)) << path << ": " << err;
        out.toc = disc_get_toc();
        out.sectors.resize((size_t)out.toc.lead_out * 2352);
        for (int32_t lba = 0; lba < out.toc.lead_out; lba++)
            ASSERT_TRUE(disc_read_audio(lba, &out.sectors[(size_t)lba * 2352])) << path << " lba " << lba;
        disc_close();
    };
    opened current, older;
    open_all(d.file("current.chd"), current);
    open_all(d.file("older.chd"), older);
    ASSERT_EQ(3, current.toc.track_count);
    EXPECT_EQ(f.track2_index0, current.toc.tracks[1].lba);
    EXPECT_EQ(f.track3_index1, current.toc.tracks[2].lba);
    EXPECT_EQ(f.lead_out, current.toc.lead_out);
    ASSERT_EQ(current.toc.track_count, older.toc.track_count);
    for (int i = 0; i < current.toc.track_count; i++) {
        EXPECT_EQ(current.toc.tracks[i].mode, older.toc.tracks[i].mode) << "track " << i + 1;
        EXPECT_EQ(current.toc.tracks[i].lba, older.toc.tracks[i].lba) << "track " << i + 1;
    }
    EXPECT_EQ(current.toc.lead_out, older.toc.lead_out);
    EXPECT_TRUE(current.sectors == older.sectors);
}

}  // namespace

namespace {

TEST(chd_reads, hunk_out_of_range_fails_with_its_reason)
{
    FILE* fp = fopen((disc_fixture_get().dir + "/image_none.chd").c_str(), "rb");
    ASSERT_NE(nullptr, fp);
    chd_file* chd = nullptr;
    ASSERT_EQ(CHDERR_NONE, chd_open_file(fp, &chd));
    const chd_header* h = chd_get_header(chd);
    std::vector<uint8_t> hunk(h->hunk_bytes);
    EXPECT_TRUE(chd_read(chd, h->hunk_count - 1, hunk.data()));
    EXPECT_FALSE(chd_read(chd, h->hunk_count, hunk.data()));
    EXPECT_EQ(CHDERR_HUNK_OUT_OF_RANGE, chd_last_error(chd));
    char text[256];
    EXPECT_EQ(CHDERR_METADATA_NOT_FOUND, chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, 3, text, sizeof text, nullptr));
    ASSERT_EQ(CHDERR_NONE, chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, 2, text, sizeof text, nullptr));
    EXPECT_EQ(0, strncmp(text, "TRACK:3 TYPE:AUDIO", 18)) << text;
    chd_close(chd);
    fclose(fp);
}

// A damaged hunk: every sector in it fails to read, with zeros, and says so once on
// stderr; the hunks around it still read, also the one cached before the failure.
struct damage_case {
    const char* name;
    const char* file;
    uint32_t damaged;  // the hunk whose stored bytes get a flipped bit
    uint32_t read;     // the hunk whose sectors are read: the damaged one or a repeat of it
    uint8_t type;      // what the map says of the damaged hunk: codec slot 0, or 4 stored as is
    int flip_at;       // byte of the stored hunk to damage; -1 its middle
};

const damage_case damage_cases[] = {
    {"CD deflate", "image_cdzl.chd", 3, 3, 0, -1},
    {"CD FLAC", "image_cdfl.chd", 3, 3, 0, -1},
    {"Huffman", "image_huff.chd", 3, 3, 0, -1},
    {"FLAC", "image_flac.chd", 3, 3, 0, -1},
    {"stored as is, where only the checksum can tell", "image_flac.chd", 10, 10, 4, -1},
    // A hunk of silence decodes to the same zeros from many damaged streams: its frame
    // flags are damaged instead, so sync bytes appear where none belong.
    {"a repeat of a damaged hunk", "image_cdzl.chd", 38, 40, 0, 0},
};

TEST(chd_damage, damaged_hunk_fails_its_reads_and_spoils_no_other)
{
    const disc_fixture& f = disc_fixture_get();
    const int32_t good = 8;  // a sector of hunk 1
    for (const damage_case& c : damage_cases) {
        SCOPED_TRACE(c.name);
        std::string path = f.dir + "/" + c.file;
        std::vector<uint8_t> bytes = read_bytes(path);
        FILE* fp = fopen(path.c_str(), "rb");
        ASSERT_NE(nullptr, fp);
        chd_file* chd = nullptr;
        ASSERT_EQ(CHDERR_NONE, chd_open_file(fp, &chd));
        uint8_t type, read_type;
        uint64_t offset, read_offset;
        uint32_t length, read_length;
        ASSERT_TRUE(chd_hunk_location(chd, c.damaged, &type, &offset, &length));
        ASSERT_TRUE(chd_hunk_location(chd, c.read, &read_type, &read_offset, &read_length));
        uint32_t frames_per_hunk = chd_get_header(chd)->hunk_bytes / chd_cd_frame_bytes;
        chd_close(chd);
        fclose(fp);
        ASSERT_EQ(c.type, type);
        if (c.read != c.damaged) {
            ASSERT_TRUE(read_type == 5 && read_offset == c.damaged) << "hunk " << c.read << " repeats another";
        }
        bytes[offset + (c.flip_at < 0 ? length / 2 : (uint32_t)c.flip_at)] ^= 0x08;
        scratch_dir d;
        write_bytes(d.file("a.chd"), bytes);

        char err[256];
        ASSERT_TRUE(disc_open(d.file("a.chd").c_str(), err, sizeof err)) << err;
        uint8_t data[2048], audio[2352];
        ASSERT_TRUE(disc_read_data(good, data));
        ASSERT_EQ(0, memcmp(data, &f.volume[(size_t)good * 2048], 2048));
        // Data and audio tracks up to this hunk hold one frame per LBA.
        testing::internal::CaptureStderr();
        for (uint32_t k = 0; k < frames_per_hunk; k++) {
            int32_t lba = (int32_t)(c.read * frames_per_hunk + k);
            memset(audio, 0x77, sizeof audio);
            EXPECT_FALSE(disc_read_audio(lba, audio)) << "lba " << lba;
            EXPECT_EQ(std::vector<uint8_t>(sizeof audio, 0), std::vector<uint8_t>(audio, audio + sizeof audio)) << "lba " << lba;
            if (lba < f.data_sectors) {
                EXPECT_FALSE(disc_read_data(lba, data)) << "lba " << lba;
            }
        }
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(1, (int)std::count(said.begin(), said.end(), '\n')) << said;
        EXPECT_NE(std::string::npos, said.find("hunk " + std::to_string(c.read) + ", which can't be read")) << said;
        if (c.type == 4) {
            EXPECT_NE(std::string::npos, said.find("checksum")) << said;
        }
        ASSERT_TRUE(disc_read_data(good, data));
        EXPECT_EQ(0, memcmp(data, &f.volume[(size_t)good * 2048], 2048)) << "the hunk read before the damage";
        if (c.read == c.damaged) {
            EXPECT_TRUE(disc_read_audio((int32_t)((c.read + 1) * frames_per_hunk), audio)) << "the hunk after the damaged one";
        }
        disc_close();
    }
}

// A CD CHD of `hunks` one-frame hunks built here: hunk 0 stored as is (a Mode 1
// sector of LBA 0 with the given user data), hunk 1 a repeat of hunk 0, and every
// later hunk a repeat of the one before it, so that the last hunk's bytes are found
// at the end of a chain of hunks - 1 steps. The map is written as the reader
// decodes it: the types under a code of sixteen 4-bit symbols with runs of repeats,
// then the stored hunk's checksum and the first repeat's target, guarded by a CRC.
std::vector<uint8_t> chd_with_repeat_chain(uint32_t hunks, const uint8_t* user2048)
{
    struct bit_writer {
        std::vector<uint8_t> bytes;
        int used = 8;
        void put(uint32_t value, int count)
        {
            for (int i = count - 1; i >= 0; i--) {
                if (used == 8) bytes.push_back(0), used = 0;
                bytes.back() |= (uint8_t)((value >> i & 1) << (7 - used++));
            }
        }
    } bits;
    const uint32_t hunk_bytes = chd_cd_frame_bytes;
    std::vector<uint8_t> hunk(hunk_bytes, 0);
    cd_build_mode1_sector(0, user2048, hunk.data());

    enum : uint32_t { stored = 4, repeat = 5, rle_small = 7, rle_large = 8, repeat_next = 10 };
    for (int i = 0; i < 16; i++) bits.put(4, 4);  // every symbol 4 bits long: symbol v is code v
    bits.put(stored, 4);
    bits.put(repeat, 4);
    bits.put(repeat_next, 4);
    for (uint32_t left = hunks - 3; left > 0;) {
        if (left >= 19) {
            uint32_t run = std::min<uint32_t>(left, 19 + 255);
            bits.put(rle_large, 4);
            bits.put((run - 19) >> 4, 4);
            bits.put((run - 19) & 15, 4);
            left -= run;
        } else if (left >= 3) {
            bits.put(rle_small, 4);
            bits.put(left - 3, 4);
            left = 0;
        } else {
            bits.put(repeat_next, 4);
            left--;
        }
    }
    const int self_bits = 1;
    bits.put(chd_crc16(hunk.data(), hunk_bytes), 16);  // the stored hunk's checksum
    bits.put(0, self_bits);                           // hunk 1 repeats hunk 0

    const std::string meta = "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:" + std::to_string(hunks) +
                             " PREGAP:0 PGTYPE:MODE1 PGSUB:RW POSTGAP:0";
    const uint64_t map_at = 124, meta_at = map_at + 16 + bits.bytes.size(), hunk_at = meta_at + 16 + meta.size() + 1;
    // The map's CRC covers every entry as decoded: type, length, offset, checksum.
    std::vector<uint8_t> entries((size_t)hunks * 12, 0);
    for (uint32_t i = 0; i < hunks; i++) {
        uint8_t* e = &entries[(size_t)i * 12];
        uint64_t offset = i == 0 ? hunk_at : i - 1;
        uint32_t length = i == 0 ? hunk_bytes : 0;
        uint16_t crc = i == 0 ? chd_crc16(hunk.data(), hunk_bytes) : 0;
        e[0] = (uint8_t)(i == 0 ? stored : repeat);
        for (int k = 0; k < 3; k++) e[1 + k] = (uint8_t)(length >> (16 - 8 * k));
        for (int k = 0; k < 6; k++) e[4 + k] = (uint8_t)(offset >> (40 - 8 * k));
        e[10] = (uint8_t)(crc >> 8);
        e[11] = (uint8_t)crc;
    }
    const uint16_t map_crc = chd_crc16(entries.data(), entries.size());

    std::vector<uint8_t> f;
    auto be = [&f](uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; i--) f.push_back((uint8_t)(v >> (8 * i)));
    };
    f.insert(f.end(), {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'});
    be(124, 4);
    be(5, 4);
    for (uint32_t codec : {CHD_CODEC_CD_ZLIB, 0u, 0u, 0u}) be(codec, 4);
    be((uint64_t)hunks * hunk_bytes, 8);
    be(map_at, 8);
    be(meta_at, 8);
    be(hunk_bytes, 4);
    be(hunk_bytes, 4);
    f.resize(124, 0);  // both digests unchecked, no parent
    be(bits.bytes.size(), 4);
    be(hunk_at, 6);
    be(map_crc, 2);
    f.insert(f.end(), {16, (uint8_t)self_bits, 0, 0});
    f.insert(f.end(), bits.bytes.begin(), bits.bytes.end());
    be(CDROM_TRACK_METADATA2_TAG, 4);
    be((uint32_t)meta.size() + 1, 4);  // flags 0, then the 24-bit length
    be(0, 8);
    f.insert(f.end(), meta.begin(), meta.end());
    f.push_back(0);
    f.insert(f.end(), hunk.begin(), hunk.end());
    return f;
}

// Reads on a thread whose stack is far smaller than a walk down a chain of 2^18
// hunks by recursion would need; the reads must find hunk 0's bytes at every link.
TEST(chd_reads, a_long_chain_of_repeats_reads_without_exhausting_the_stack)
{
    const uint32_t hunks = 1u << 18;
    std::vector<uint8_t> user(2048);
    for (size_t i = 0; i < user.size(); i++) user[i] = (uint8_t)(i * 7 + (i >> 8));
    scratch_dir d;
    write_bytes(d.file("chain.chd"), chd_with_repeat_chain(hunks, user.data()));
    char err[256] = "";
    ASSERT_TRUE(disc_open(d.file("chain.chd").c_str(), err, sizeof err)) << err;
    EXPECT_EQ((int32_t)hunks, disc_get_toc().lead_out);

    struct reads {
        std::vector<int32_t> lbas;
        std::vector<uint8_t> want;
        int good = 0;
    } r;
    r.want = user;
    for (int32_t lba = 0; lba < (int32_t)hunks; lba += 4099) r.lbas.push_back(lba);
    r.lbas.push_back((int32_t)hunks - 1);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(&thread, &attr, [](void* p) -> void* {
        reads& r = *(reads*)p;
        uint8_t data[2048];
        for (int32_t lba : r.lbas) r.good += disc_read_data(lba, data) && memcmp(data, r.want.data(), 2048) == 0;
        return nullptr;
    }, &r));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    disc_close();
    EXPECT_EQ((int)r.lbas.size(), r.good);
}

// Headers that claim more than the file or any CD holds: refused from the header and the
// file's size alone, before a map is allocated or read. A sparse file is as long as the
// map its header claims, so only a bound from the hunk count can refuse it quickly. A
// metadata chain that loops or runs on is refused after a bounded walk.
struct bound_case {
    const char* name;
    const char* codecs;
    void (*edit)(std::vector<uint8_t>& chd);
    off_t grow_to;     // the file made this long with a hole, 0 to leave it
    const char* want;  // after "not a valid CHD: "
};

const char* too_large = "it claims more hunks than a CD holds";
const char* truncated = "the file is shorter than its header says";
const char* map_too_long = "its map is longer than its hunks can need";
const char* meta_loop = "its metadata items form a loop";
const char* meta_too_many = "it holds more metadata items than a CD needs";

const bound_case bound_cases[] = {
    {"a compressed file claiming 2^24 hunks", "cdzl",
     [](std::vector<uint8_t>& c) { c = chd_claiming_hunks(c, 1u << 24); }, 0, too_large},
    {"a sparse uncompressed file of 64 MiB claiming 2^24 hunks", "none",
     [](std::vector<uint8_t>& c) { c = chd_claiming_hunks(c, 1u << 24); }, (off_t)(64u << 20) + 4096, too_large},
    {"eight-frame hunks for a disc of 110 minutes", "cdzl",
     [](std::vector<uint8_t>& c) { c = chd_claiming_hunks(c, 110 * 60 * 75 / 8); }, 0, too_large},
    {"an uncompressed map running past the end of the file", "none",
     [](std::vector<uint8_t>& c) { c = chd_claiming_hunks(c, 50000); }, 0, truncated},
    {"a map that starts past the end of the file", "cdzl",
     [](std::vector<uint8_t>& c) { chd_set_field(c, 40, 8, c.size() + 100); }, 0, truncated},
    {"a compressed map longer than the file", "cdzl",
     [](std::vector<uint8_t>& c) { chd_set_field(c, chd_field(c, 40, 8), 4, c.size()); }, 0, truncated},
    {"metadata that starts in the last bytes of the file", "cdzl",
     [](std::vector<uint8_t>& c) { chd_set_field(c, 48, 8, c.size() - 8); }, 0, truncated},
    {"an uncompressed hunk past the end of the file", "none",
     [](std::vector<uint8_t>& c) { chd_set_field(c, chd_field(c, 40, 8) + 4, 4, 1000); }, 0, truncated},
    {"a compressed map claiming 4 GB in a sparse file of 4.4 GB", "cdzl",
     [](std::vector<uint8_t>& c) { chd_set_field(c, chd_field(c, 40, 8), 4, 0xFFFFFF00); }, (off_t)4400000000, map_too_long},
    {"a compressed map one byte longer than its hunks can need", "cdzl",
     [](std::vector<uint8_t>& c) {
         // The small disc's 4 hunks: 16 bytes of code lengths and 7 bytes a hunk at most.
         // The map comes last in the file: bytes enough for the claim follow it.
         chd_set_field(c, chd_field(c, 40, 8), 4, 16 + 4 * 7 + 1);
         c.resize(c.size() + 64);
     }, 0, map_too_long},
    {"a metadata item whose next is itself", "cdzl",
     [](std::vector<uint8_t>& c) { chd_set_field(c, chd_field(c, 48, 8) + 8, 8, chd_field(c, 48, 8)); }, 0, meta_loop},
    {"a ring of 200 metadata items", "cdzl", [](std::vector<uint8_t>& c) { c = chd_with_more_metadata(c, 200, true); },
     0, meta_loop},
    {"a ring of 1020 metadata items", "cdzl", [](std::vector<uint8_t>& c) { c = chd_with_more_metadata(c, 1020, true); },
     0, meta_too_many},
    {"a chain of 257 metadata items", "cdzl", [](std::vector<uint8_t>& c) { c = chd_with_more_metadata(c, 255, false); },
     0, meta_too_many},
    {"a metadata item whose text runs past the end of the file", "cdzl",
     [](std::vector<uint8_t>& c) { chd_set_field(c, chd_field(c, 48, 8) + 5, 3, c.size()); }, 0, truncated},
};

TEST(chd_bounds, headers_claiming_more_than_the_file_or_a_cd_holds_are_refused)
{
    for (const bound_case& c : bound_cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> chd = chd_small_cd(c.codecs);
        c.edit(chd);
        scratch_dir d;
        write_bytes(d.file("a.chd"), chd);
        if (c.grow_to) {
            ASSERT_EQ(0, truncate(d.file("a.chd").c_str(), c.grow_to));
        }
        char err[256] = "";
        EXPECT_FALSE(disc_open(d.file("a.chd").c_str(), err, sizeof err));
        EXPECT_EQ(std::string("not a valid CHD: ") + c.want, err);
        EXPECT_EQ(0, disc.file_count);
        // What the refusal cost: a few kilobytes read, however much the header claims
        // and however long the chain would run.
        uint64_t bytes_read = 0;
        FILE* fp = chd_counting_open(d.file("a.chd").c_str(), &bytes_read);
        ASSERT_NE(nullptr, fp);
        chd_file* opened = nullptr;
        EXPECT_NE(CHDERR_NONE, chd_open_file(fp, &opened));
        fclose(fp);
        EXPECT_LT(bytes_read, 64u << 10);
    }
}

// The metadata bound leaves room beside a CD's track items: a chain of 256 items opens.
TEST(chd_bounds, a_metadata_chain_of_256_items_opens)
{
    std::vector<uint8_t> chd = chd_with_more_metadata(chd_small_cd("cdzl"), 254, false);
    scratch_dir d;
    write_bytes(d.file("a.chd"), chd);
    char err[256] = "";
    ASSERT_TRUE(disc_open(d.file("a.chd").c_str(), err, sizeof err)) << err;
    EXPECT_EQ(2, disc_get_toc().track_count);
    disc_close();
}

// The bound leaves room for every real disc: one of 100 minutes in one-frame hunks (the
// most hunks a CD can need) opens and reads to its last sector; 110 minutes do not.
TEST(chd_bounds, a_disc_of_100_minutes_in_one_frame_hunks_opens)
{
    std::vector<uint8_t> user(2048, 0x3C);
    struct length_case { const char* name; uint32_t frames; bool opens; };
    const length_case cases[] = {{"100 minutes", 100 * 60 * 75, true}, {"110 minutes", 110 * 60 * 75, false}};
    for (const length_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir d;
        write_bytes(d.file("long.chd"), chd_with_repeat_chain(c.frames, user.data()));
        char err[256] = "";
        ASSERT_EQ(c.opens, disc_open(d.file("long.chd").c_str(), err, sizeof err)) << err;
        if (!c.opens) {
            EXPECT_EQ(std::string("not a valid CHD: ") + too_large, err);
            continue;
        }
        EXPECT_EQ((int32_t)c.frames, disc_get_toc().lead_out);
        uint8_t data[2048];
        EXPECT_TRUE(disc_read_data((int32_t)c.frames - 1, data));
        EXPECT_EQ(0, memcmp(data, user.data(), sizeof data));
        disc_close();
    }
}

}  // namespace
