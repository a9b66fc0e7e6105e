// Audio track files: WAV layouts, channel handling, extensions, decoder positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "disc/disc.h"
#include "disc_fixtures.h"
#include "ogg_craft.h"

namespace {

struct track_disc {
    scratch_dir d;
    ~track_disc() { disc_close(); }
    // A one-sector data track followed by the given audio file as track 2 (LBA 1 on).
    void open(const std::string& audio_file)
    {
        d.text("d.bin", std::string(2048, 0));
        d.text("a.cue", "FILE d.bin BINARY\n  TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\nFILE \"" + audio_file +
                            "\" WAVE\n  TRACK 02 AUDIO\n  INDEX 01 00:00:00\n");
        char err[512] = "";
        ASSERT_TRUE(disc_open(d.file("a.cue").c_str(), err, sizeof err)) << err;
    }
    std::vector<int16_t> sector(int32_t lba)
    {
        uint8_t b[2352];
        EXPECT_TRUE(disc_read_audio(lba, b));
        std::vector<int16_t> s(1176);
        for (int i = 0; i < 1176; i++) s[i] = (int16_t)(b[2 * i] | b[2 * i + 1] << 8);
        return s;
    }
};

std::vector<int16_t> ramp(int64_t frames, int channels)
{
    std::vector<int16_t> s((size_t)(frames * channels));
    for (int64_t f = 0; f < frames; f++)
        for (int c = 0; c < channels; c++) s[(size_t)(f * channels + c)] = (int16_t)(f * 7 + c * 1000 - 20000);
    return s;
}

TEST(audio_files, mono_wav_plays_on_both_sides)
{
    track_disc t;
    std::vector<int16_t> s = ramp(1200, 1);
    write_wav(t.d.file("m.wav"), s.data(), 1200, 1);
    t.open("m.wav");
    std::vector<int16_t> got = t.sector(2);
    for (int i = 0; i < 588; i++) {
        int64_t f = 588 + i;
        int16_t want = f < 1200 ? s[(size_t)f] : 0;
        ASSERT_EQ(want, got[2 * i]) << i;
        ASSERT_EQ(want, got[2 * i + 1]) << i;
    }
}

TEST(audio_files, odd_list_chunk_before_data_is_skipped_with_its_pad_byte)
{
    track_disc t;
    std::vector<int16_t> s = ramp(588, 2);
    write_wav(t.d.file("w.wav"), s.data(), 588, 2);
    std::string w = read_bytes_text(t.d.file("w.wav"));
    std::string list = std::string("LIST\x05\0\0\0abcde\0", 14);
    w.insert(36, list);
    t.d.text("w.wav", w);
    t.open("w.wav");
    EXPECT_EQ(s, t.sector(1));
}

TEST(audio_files, a_wav_track_ends_where_its_bytes_do)
{
    // The data chunk claims nearly 4 GiB; the file holds 1000 frames.
    track_disc t;
    std::vector<int16_t> s = ramp(1000, 2);
    write_wav(t.d.file("w.wav"), s.data(), 1000, 2);
    std::string w = read_bytes_text(t.d.file("w.wav"));
    size_t data = w.find("data");
    ASSERT_NE(data, std::string::npos);
    for (int i = 0; i < 4; i++) w[data + 4 + (size_t)i] = (char)0xF0;
    t.d.text("w.wav", w);
    t.open("w.wav");
    EXPECT_EQ(1000, disc.files[disc.spans[1].file].length);
    EXPECT_EQ(1 + 2, disc_get_toc().lead_out) << "two sectors of sound, not 1.8 million";
    std::vector<int16_t> last = t.sector(2);
    EXPECT_EQ(s[(size_t)(588 * 2)], last[0]);
    EXPECT_EQ(0, last[(size_t)(412 * 2)]) << "past the file's frames: silence";
}

TEST(audio_files, bin_file_holding_a_wav_is_read_as_wav)
{
    track_disc t;
    std::vector<int16_t> s = ramp(588, 2);
    write_wav(t.d.file("w.bin"), s.data(), 588, 2);
    t.open("w.bin");
    EXPECT_EQ(disc_kind_wav, disc.files[disc.spans[1].file].kind);
    EXPECT_EQ(s, t.sector(1));
}

TEST(audio_files, upper_case_extensions_pick_the_decoder)
{
    const disc_fixture& f = disc_fixture_get();
    struct row { const char* source; const char* name; int32_t kind; };
    static const row rows[] = {
        {"track3.ogg", "T.OGG", disc_kind_vorbis},
        {"track3.flac", "T.Flac", disc_kind_flac},
        {"track3.mp3", "T.MP3", disc_kind_mp3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        track_disc t;
        t.d.text(r.name, read_bytes_text(f.dir + "/" + r.source));
        t.open(r.name);
        EXPECT_EQ(r.kind, disc.files[disc.spans[1].file].kind);
        EXPECT_EQ(f.track3_tone_frames, disc.files[disc.spans[1].file].length);
    }
}

TEST(audio_files, six_channel_flac_gives_its_first_two_channels)
{
    track_disc t;
    std::vector<int16_t> s = ramp(2000, 6);
    std::vector<uint8_t> raw(s.size() * 2);
    memcpy(raw.data(), s.data(), raw.size());
    write_bytes(t.d.file("six.raw"), raw);
    run_tool("flac --silent -f --force-raw-format --endian=little --sign=signed --channels=6 --bps=16 --sample-rate=44100 "
             "--channel-map=none -o '" + t.d.file("six.flac") + "' '" + t.d.file("six.raw") + "'");
    t.open("six.flac");
    std::vector<int16_t> got = t.sector(2);
    for (int i = 0; i < 588; i++) {
        ASSERT_EQ(s[(size_t)(588 + i) * 6], got[2 * i]);
        ASSERT_EQ(s[(size_t)(588 + i) * 6 + 1], got[2 * i + 1]);
    }
}

// The Ogg form of the test disc as the program's earlier Ogg decoder gave it: every
// 97th 16-bit sample of the audio sectors from track 2's INDEX 00 to the lead-out,
// little-endian (ogg_reference.s16). Decoders round their float output each in their
// own way; a sample a frame out of place, a lost start or a changed gain is far off.
TEST(audio_files, ogg_tracks_decode_to_the_samples_they_did_before)
{
    const disc_fixture& f = disc_fixture_get();
    std::vector<uint8_t> raw = read_bytes(std::string(CK_DISC_TEST_DATA) + "/ogg_reference.s16");
    ASSERT_FALSE(raw.empty());
    std::vector<int16_t> want(raw.size() / 2);
    for (size_t i = 0; i < want.size(); i++) want[i] = (int16_t)(raw[2 * i] | raw[2 * i + 1] << 8);

    char err[512] = "";
    ASSERT_TRUE(disc_open((f.dir + "/ogg.cue").c_str(), err, sizeof err)) << err;
    std::vector<int16_t> got;
    int64_t n = 0;
    uint8_t b[2352];
    for (int32_t lba = f.track2_index0; lba < disc_get_toc().lead_out; lba++) {
        EXPECT_TRUE(disc_read_audio(lba, b));
        for (int i = 0; i < 1176; i++, n++)
            if (n % 97 == 0) got.push_back((int16_t)(b[2 * i] | b[2 * i + 1] << 8));
    }
    disc_close();
    ASSERT_EQ(want.size(), got.size());
    int worst = 0;
    size_t worst_at = 0;
    for (size_t i = 0; i < want.size(); i++) {
        int d = std::abs(want[i] - got[i]);
        if (d > worst) worst = d, worst_at = i;
    }
    EXPECT_LE(worst, 2) << "sample " << worst_at * 97 << ": " << got[worst_at] << " instead of " << want[worst_at];
}

// Music-like sound: a tone that glides, alone on the left for the first half, then
// on both sides. Plain and tonal, as much music is, it leaves an MP3 encoder bits to
// spare in one frame for the next ones (a jump that drops them is silent).
std::vector<int16_t> music(int64_t frames)
{
    std::vector<int16_t> s((size_t)frames * 2);
    double a = 0;
    for (int64_t f = 0; f < frames; f++) {
        a += 2 * M_PI * (220 + 660.0 * f / frames) / 44100;
        s[(size_t)f * 2] = (int16_t)lrint(8000 * sin(a));
        s[(size_t)f * 2 + 1] = f < frames / 2 ? 0 : (int16_t)lrint(4000 * sin(a));
    }
    return s;
}

// Track files made as players make them, from the same music: each must sound the
// same read straight from its open as its plain form does, and after a jump as it
// does read straight.
struct player_form {
    const char* name;
    // Writes the track file from music.wav (and music.raw, the bare samples); returns
    // its name and the file whose straight read it must equal (empty: none).
    void (*make)(const scratch_dir& d, std::string& track, std::string& plain);
};

const player_form player_forms[] = {
    {"FLAC written to a pipe by the encoder's own tool",
     [](const scratch_dir& d, std::string& track, std::string& plain) {
         run_tool("(cat '" + d.file("music.raw") + "' | flac --silent --force-raw-format --endian=little --sign=signed "
                  "--channels=2 --bps=16 --sample-rate=44100 -c - | cat > '" + d.file("piped.flac") + "')");
         track = "piped.flac", plain = "music.wav";
     }},
    {"FLAC written to a pipe by a converter",
     [](const scratch_dir& d, std::string& track, std::string& plain) {
         run_tool("(cat '" + d.file("music.wav") + "' | ffmpeg -v error -i - -f flac - | cat > '" + d.file("ff.flac") + "')");
         track = "ff.flac", plain = "music.wav";
     }},
    {"FLAC with an ID3v2 tag in front",
     [](const scratch_dir& d, std::string& track, std::string& plain) {
         run_tool("flac --silent -f -o '" + d.file("plain.flac") + "' '" + d.file("music.wav") + "'");
         // A title frame of 6 bytes: a tag of 16 after its header.
         std::string tag = std::string("ID3\x04\0\0\0\0\0\x10", 10) + "TIT2" + std::string("\0\0\0\x06\0\0\x03Music", 12);
         d.text("id3.flac", tag + read_bytes_text(d.file("plain.flac")));
         track = "id3.flac", plain = "music.wav";
     }},
    {"VBR MP3",
     [](const scratch_dir& d, std::string& track, std::string& plain) {
         run_tool("lame --quiet -V 2 '" + d.file("music.wav") + "' '" + d.file("vbr.mp3") + "'");
         track = "vbr.mp3", plain = "";
     }},
    {"Ogg with a Skeleton stream",
     [](const scratch_dir& d, std::string& track, std::string& plain) {
         run_tool("oggenc -Q -o '" + d.file("plain.ogg") + "' '" + d.file("music.wav") + "'");
         std::vector<uint8_t> skeleton = ogg_with_skeleton(read_bytes(d.file("plain.ogg")));
         ASSERT_FALSE(skeleton.empty());
         write_bytes(d.file("skeleton.ogg"), skeleton);
         track = "skeleton.ogg", plain = "plain.ogg";
     }},
};

// Every sector of an audio file opened as track 2 of a fresh disc, read in order from the open.
std::vector<std::vector<int16_t>> straight_read(track_disc& t, const std::string& file)
{
    t.open(file);
    std::vector<std::vector<int16_t>> sectors;
    for (int32_t lba = 1; lba < disc_get_toc().lead_out; lba++) sectors.push_back(t.sector(lba));
    disc_close();
    return sectors;
}

TEST(audio_files, tracks_as_players_make_them_sound_as_a_straight_read_after_a_jump)
{
    const int64_t frames = 3 * 44100;
    const std::vector<int16_t> sound = music(frames);
    for (const player_form& form : player_forms) {
        SCOPED_TRACE(form.name);
        track_disc t;
        write_wav(t.d.file("music.wav"), sound.data(), frames, 2);
        std::vector<uint8_t> raw(sound.size() * 2);
        memcpy(raw.data(), sound.data(), raw.size());
        write_bytes(t.d.file("music.raw"), raw);
        std::string track, plain;
        form.make(t.d, track, plain);
        if (HasFatalFailure()) return;

        std::vector<std::vector<int16_t>> straight = straight_read(t, track);
        ASSERT_EQ((frames + 587) / 588, (int64_t)straight.size()) << "the track lasts as long as its music";
        if (!plain.empty()) {
            std::vector<std::vector<int16_t>> want = straight_read(t, plain);
            ASSERT_EQ(want.size(), straight.size());
            for (size_t i = 0; i < want.size(); i++) ASSERT_EQ(want[i], straight[i]) << "sector " << i;
        }
        // Jumps forward and back, to the start, into the middle and to the last sector.
        t.open(track);
        for (int32_t at : {40, 3, 171, 0, 90, 89, 224, 12, 1, 150}) {
            ASSERT_LT((size_t)at, straight.size());
            t.sector(1 + (at + 37) % (int32_t)straight.size());  // somewhere else first
            EXPECT_EQ(straight[(size_t)at], t.sector(1 + at)) << "after a jump to sector " << at;
        }
    }
}

// Bytes read through read calls by this process so far.
uint64_t bytes_read_so_far()
{
    FILE* io = fopen("/proc/self/io", "r");
    if (!io) return 0;
    char line[128];
    uint64_t n = 0;
    while (fgets(line, sizeof line, io))
        if (sscanf(line, "rchar: %llu", (unsigned long long*)&n) == 1) break;
    fclose(io);
    return n;
}

// A FLAC of zeros, 4 GB in a hole (no disk used), is refused from its first bytes: the
// decoder, handed it, reads it all looking for the stream's mark, on every open.
TEST(audio_files, a_flac_without_its_mark_is_refused_unread)
{
    scratch_dir d;
    d.text("zeros.flac", std::string(1, '\0'));
    ASSERT_EQ(0, truncate(d.file("zeros.flac").c_str(), (off_t)4 << 30));
    d.text("d.bin", std::string(2048, 0));
    d.text("a.cue", "FILE d.bin BINARY\n  TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\nFILE zeros.flac WAVE\n  TRACK 02 AUDIO\n"
                    "  INDEX 01 00:00:00\n");
    uint64_t before = bytes_read_so_far();
    char err[512] = "";
    EXPECT_FALSE(disc_open(d.file("a.cue").c_str(), err, sizeof err));
    uint64_t read = bytes_read_so_far() - before;
    EXPECT_EQ("can't read track file " + d.file("zeros.flac") + ": not a readable FLAC file", std::string(err));
    EXPECT_GT(read, 0u) << "the count of bytes read is there to be read";
    EXPECT_LT(read, 256u << 10) << "bytes read to refuse it";
}

TEST(audio_files, decoder_position_follows_sequential_reads)
{
    const disc_fixture& f = disc_fixture_get();
    for (const char* name : {"track3.flac", "track3.mp3", "track3.ogg"}) {
        SCOPED_TRACE(name);
        track_disc t;
        t.d.text(name, read_bytes_text(f.dir + "/" + name));
        t.open(name);
        disc_file& file = disc.files[disc.spans[1].file];
        std::vector<int16_t> first = t.sector(5);
        EXPECT_EQ(5 * 588, file.decoder_pos);
        EXPECT_EQ(first, t.sector(5)) << "the same sector again seeks back";
        std::vector<int16_t> next = t.sector(6);
        EXPECT_EQ(6 * 588, file.decoder_pos);
        EXPECT_EQ(next, t.sector(6));
        std::vector<int16_t> last = t.sector(disc_get_toc().lead_out - 1);
        EXPECT_EQ(f.track3_tone_frames, file.decoder_pos) << "a short last sector stops at the track's end";
    }
}

}  // namespace
