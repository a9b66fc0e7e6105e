// Ogg tracks whose pages are damaged, each page's checksum made right again where the
// damage is not the checksum itself: refused at open with the file and the fault named,
// so that no later seek in the track can reach the damaged pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc_fixtures.h"
#include "ogg_craft.h"

namespace {

// Checks that an Ogg track is either refused when the disc opens, with the file and the place of
// the fault named, or plays the same sectors whatever order they are read in. ogg_disc writes a
// sheet with one data sector before the track, so the audio starts at LBA 1. The refusal table
// pairs a damage with the message it must cause; the other tests open whole files and compare
// sectors read after jumps with earlier reads. Lengths and the table of contents come from the
// program's one open disc, which is closed before another file is opened successfully.
const char* sheet = "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                    "FILE \"t.ogg\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";

struct ogg_disc {
    scratch_dir d;
    // The sheet and the data sector stay the same for every case, so open() only has to replace
    // t.ogg.
    ogg_disc()
    {
        d.text("a.bin", std::string(2048, 0));
        d.text("a.cue", sheet);
    }
    ~ogg_disc() { disc_close(); }
    bool open(const std::vector<uint8_t>& track, char* err, size_t err_size)
    {
        write_bytes(d.file("t.ogg"), track);
        return disc_open(d.file("a.cue").c_str(), err, err_size);
    }
};

std::vector<uint8_t> sound_track() { return read_bytes(disc_fixture_get().dir + "/track2.ogg"); }

std::string at(const ogg_page_span& p) { return std::to_string(p.at); }

// The damage done to a copy of the sound track, and the reason the open must give.
struct page_case {
    const char* name;
    // Gets the page list of the undamaged track, edits or replaces f, and returns the reason
    // expected. Byte offsets in the reason refer to the damaged file.
    std::string (*damage)(std::vector<uint8_t>& f, const std::vector<ogg_page_span>& pages);
};

// Pages 0 and 1 hold the headers, so the edits at pages 3 and 4 fall among the sound. The test
// asserts at least five pages before it uses the table.
const page_case page_cases[] = {
    {"a page of version 1, then one at sample 2^60",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>& p) {
         // The trap is edited in place, so the old page list still gives the right offset. The
         // index must stay the same as the one ogg_seek_trap picks.
         f = ogg_seek_trap(f);
         return "the Ogg page at byte " + at(p[p.size() / 2]) + " has version 1";
     }},
    {"a page at sample 2^60 among sound ones",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>& p) {
         ogg_set_granule(f, p[3], (int64_t)1 << 60);
         // With the old checksum left in, the page would be refused as no whole page and the
         // sample position would never be judged.
         ogg_fix_checksums(f);
         return "the Ogg page at byte " + at(p[3]) + " claims more samples than its packets hold";
     }},
    {"the last page at sample 2^60",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>& p) {
         ogg_set_granule(f, p.back(), (int64_t)1 << 60);
         ogg_fix_checksums(f);
         return "the Ogg page at byte " + at(p.back()) + " claims more samples than its packets hold";
     }},
    {"a page before the sample of the one before it",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>& p) {
         // One sample less than the page before is the smallest step backwards.
         ogg_set_granule(f, p[4], ogg_granule(f, p[3]) - 1);
         ogg_fix_checksums(f);
         return "the sample positions of the Ogg pages go backwards at byte " + at(p[4]);
     }},
    {"a sample position below -1",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>& p) {
         // Ogg uses -1 for a page on which no packet ends; any other negative number means
         // nothing.
         ogg_set_granule(f, p[3], -5);
         ogg_fix_checksums(f);
         return "the Ogg page at byte " + at(p[3]) + " gives no sample position for its packets";
     }},
    {"a page under another stream's serial number",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>& p) {
         // Byte 14 is the low byte of the serial number. The page isn't flagged as a first page,
         // so its new number belongs to no stream.
         f[p[3].at + 14] ^= 0x55;
         ogg_fix_checksums(f);
         return "the Ogg page at byte " + at(p[3]) + " belongs to no stream that has begun";
     }},
    {"a second stream beginning inside the first",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>& p) {
         // Byte 5 holds the page's flags, and 0x02 marks the beginning of a stream. The serial
         // number stays the first stream's own.
         f[p[3].at + 5] |= 0x02;
         ogg_fix_checksums(f);
         return "a second Ogg stream begins at byte " + at(p[3]) + " before the first ends";
     }},
    {"a broken capture pattern",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>& p) {
         f[p[3].at + 3] = 'Z';
         return "the bytes at " + at(p[3]) + " are no whole Ogg page";
     }},
    {"a page whose checksum fails",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>& p) {
         // Flips one bit of the body and leaves the checksum as it was, since the mismatch is the
         // damage here.
         f[p[4].at + p[4].header_bytes + 10] ^= 1;
         return "the bytes at " + at(p[4]) + " are no whole Ogg page";
     }},
    {"bytes of no page after the last",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>&) {
         // Taken before the insertion, because the fault is reported where the added bytes begin.
         size_t end = f.size();
         f.insert(f.end(), 100, 'x');
         return "the bytes at " + std::to_string(end) + " are no whole Ogg page";
     }},
    {"129 bytes of a tag after the last page",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>&) {
         size_t end = f.size();
         // The last 128 bytes, 3 + 125, look like an ID3v1 tag, but this byte stands between them
         // and the last page. A tag is accepted only directly behind the pages.
         f.push_back('!');
         f.insert(f.end(), {'T', 'A', 'G'});
         f.insert(f.end(), 125, ' ');
         return "the bytes at " + std::to_string(end) + " are no whole Ogg page";
     }},
    {"a skeleton page after the skeleton's last",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>&) {
         f = ogg_with_skeleton(f);
         std::vector<ogg_page_span> q = ogg_pages_of(f);
         // The skeleton's bone page again, among the pages of sound.
         std::vector<uint8_t> bone(f.begin() + (ptrdiff_t)q[2].at, f.begin() + (ptrdiff_t)(q[2].at + q[2].header_bytes + q[2].body_bytes));
         // Inserting before the second last page puts the copy at that page's old offset, which is
         // why the reason can use q unchanged.
         f.insert(f.begin() + (ptrdiff_t)q[q.size() - 2].at, bone.begin(), bone.end());
         return "the Ogg page at byte " + at(q[q.size() - 2]) + " belongs to no stream that has begun";
     }},
    {"a second stream beginning among the pages of sound beside a skeleton",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>&) {
         f = ogg_with_skeleton(f);
         std::vector<ogg_page_span> q = ogg_pages_of(f);
         std::vector<uint8_t> head(f.begin(), f.begin() + (ptrdiff_t)(q[0].header_bytes + q[0].body_bytes));
         // With the skeleton's own number the page would repeat a known stream instead of
         // beginning a new one. The changed header then needs its checksum redone.
         head[14] ^= 0x33;  // under a serial number of its own
         ogg_fix_checksums(head);
         f.insert(f.begin() + (ptrdiff_t)q[q.size() - 2].at, head.begin(), head.end());
         return "a second Ogg stream begins at byte " + at(q[q.size() - 2]) + " before the first ends";
     }},
    {"a file cut inside its last page",
     [](std::vector<uint8_t>& f, const std::vector<ogg_page_span>& p) {
         // Leaves the last page's header whole and 7 bytes of its body, so the page is recognised
         // but can't be complete.
         f.resize(p.back().at + p.back().header_bytes + 7);
         return "the file ends inside an Ogg page at byte " + at(p.back());
     }},
};

TEST(ogg_pages, damaged_pages_are_refused_at_open_with_the_file_and_the_fault_named)
{
    const std::vector<uint8_t> sound = sound_track();
    const std::vector<ogg_page_span> pages = ogg_pages_of(sound);
    ASSERT_GE(pages.size(), 5u) << "the headers, then at least three pages of sound";
    // One folder serves all cases, because every open is expected to fail and leave no disc
    // behind.
    ogg_disc disc_dir;
    for (const page_case& c : page_cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = sound;
        std::string reason = c.damage(f, pages);
        // The functions that craft files return nothing when they can't do the damage, and an
        // empty file would be refused for another reason.
        ASSERT_FALSE(f.empty());
        char err[1024] = "";
        EXPECT_FALSE(disc_dir.open(f, err, sizeof err));
        EXPECT_EQ("can't read track file " + disc_dir.d.file("t.ogg") + ": " + reason, std::string(err));
        // A refused open must not leave the files it had already taken on in the disc.
        EXPECT_EQ(0, disc.file_count);
    }
}

// The reads that hung on the damaged file, over sound files: the track as made, and two
// copies of it chained (the second under its own serial number) must open and seek.
TEST(ogg_pages, sound_and_chained_files_open_and_seek)
{
    const std::vector<uint8_t> sound = sound_track();
    std::vector<uint8_t> second = sound;
    // The whole copy moves to one other serial number, so its first page begins a new link rather
    // than repeating the first stream.
    for (const ogg_page_span& p : ogg_pages_of(second)) second[p.at + 14] ^= 0x5A;
    ogg_fix_checksums(second);
    std::vector<uint8_t> chained = sound;
    chained.insert(chained.end(), second.begin(), second.end());

    struct accepted { const char* name; const std::vector<uint8_t>* file; int links; };
    // The single track must come first: its length is the measure for the chained file, which has
    // to be exactly twice as long.
    const accepted cases[] = {{"the track as made", &sound, 1}, {"two links chained", &chained, 2}};
    int64_t link_frames = 0;
    for (const accepted& c : cases) {
        SCOPED_TRACE(c.name);
        ogg_disc d;
        char err[1024] = "";
        ASSERT_TRUE(d.open(*c.file, err, sizeof err)) << err;
        int64_t frames = disc.files[disc.spans[1].file].length;
        if (c.links == 1) link_frames = frames;
        EXPECT_EQ(c.links * link_frames, frames);
        const int32_t last = disc_get_toc().lead_out - 1;
        // A sector of the tone (past the track's two seconds of silence), after a first read
        // at the start; then the last sectors and back: each a seek, as a drive's jumps make them.
        const int32_t tone = 1 + 200;
        uint8_t first[2352], again[2352], s[2352];
        ASSERT_TRUE(disc_read_audio(1, s));
        ASSERT_TRUE(disc_read_audio(tone, first));
        // Only the final read of the tone's sector goes to again; the others fill s, whose
        // contents don't matter.
        for (int32_t lba : {tone + 1, last - 1, last, tone}) ASSERT_TRUE(disc_read_audio(lba, lba == tone ? again : s)) << lba;
        EXPECT_EQ(0, memcmp(first, again, sizeof first)) << "the tone's sector again after the jumps";
        // If both reads were silence, their being equal would prove nothing about the seek.
        EXPECT_NE(std::vector<uint8_t>(first, first + 2352), std::vector<uint8_t>(2352, 0)) << "a sector of sound";
    }
}

// Files as players and taggers leave them: streams of other kinds beside the Vorbis
// one, whose pages the check lets pass unread, and an ID3v1 tag behind the last page.
// Each plays as the plain track does, also after jumps.
TEST(ogg_pages, other_streams_and_a_trailing_tag_play_like_the_plain_track)
{
    const std::vector<uint8_t> sound = sound_track();
    std::vector<uint8_t> tag = {'T', 'A', 'G'};
    tag.resize(128, ' ');
    auto tagged = [&](std::vector<uint8_t> f) {
        f.insert(f.end(), tag.begin(), tag.end());
        return f;
    };
    const std::vector<uint8_t> skeleton = ogg_with_skeleton(sound);
    ASSERT_FALSE(skeleton.empty());
    // 27 header bytes, one segment length and the 64-byte packet make 92.
    ASSERT_EQ(92u, ogg_pages_of(skeleton)[1].at) << "the Vorbis stream begins behind the skeleton's first page";
    struct accepted { const char* name; std::vector<uint8_t> file; };
    const accepted cases[] = {
        {"a skeleton", skeleton},
        {"a stream of another kind along the whole track", ogg_with_other_stream(sound)},
        {"an ID3v1 tag", tagged(sound)},
        {"a skeleton and an ID3v1 tag", tagged(skeleton)},
    };
    // The plain track's sectors, read straight through.
    ogg_disc plain;
    char err[1024] = "";
    ASSERT_TRUE(plain.open(sound, err, sizeof err)) << err;
    const int64_t frames = disc.files[disc.spans[1].file].length;
    const int32_t lead_out = disc_get_toc().lead_out;
    std::vector<std::vector<uint8_t>> want;
    // LBA 0 is the data sector, so the sector at an LBA is kept in want at one less.
    for (int32_t lba = 1; lba < lead_out; lba++) {
        std::vector<uint8_t> s(2352);
        ASSERT_TRUE(disc_read_audio(lba, s.data()));
        want.push_back(s);
    }
    // Closed by hand because plain itself lives until the end of the test, and the cases below
    // open discs of their own.
    disc_close();
    for (const accepted& c : cases) {
        SCOPED_TRACE(c.name);
        ogg_disc d;
        ASSERT_TRUE(d.open(c.file, err, sizeof err)) << err;
        EXPECT_EQ(frames, disc.files[disc.spans[1].file].length);
        EXPECT_EQ(lead_out, disc_get_toc().lead_out);
        // Mixes neighbouring reads with long jumps both ways, in the silence as well as in the
        // tone from LBA 151 on, and takes in the very last sector.
        for (int32_t lba : {1, 2, 201, lead_out - 1, 3, 202, lead_out / 2, 100}) {
            std::vector<uint8_t> s(2352);
            ASSERT_TRUE(disc_read_audio(lba, s.data()));
            EXPECT_EQ(want[(size_t)lba - 1], s) << "LBA " << lba;
        }
    }
}

}  // namespace
