// Damaged Ogg Vorbis files made from a sound one: the headers edited in place
// and each changed page given its checksum again, so that only the damage is
// wrong and a decoder must deal with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum ogg_damage {
    ogg_comment_count,     // the comment header claims 0x283BA0C6 comments
    ogg_vendor_length,     // the vendor text claims 0xFFFFFFF0 bytes
    ogg_comment_length,    // the first comment claims 0xFFFFFFFF bytes
    ogg_no_channels,       // the identification header says 0 channels
    ogg_block_sizes,       // block sizes 2^15 and 2^6, long below short
    ogg_codebook_size,     // the first codebook claims 2^24 - 1 entries of 65535 dimensions
    ogg_codebook_lengths,  // every code of the first codebook is one bit long: no code can be built
};

struct ogg_craft {
    const char* name;
    ogg_damage damage;
};
extern const ogg_craft ogg_crafts[];      // every damage, named
extern const int ogg_craft_count;

// The bytes of a sound Ogg Vorbis file (one stream, at least one comment) with
// the damage done; empty when its headers are not where such a file keeps them.
std::vector<uint8_t> ogg_damaged(const std::vector<uint8_t>& sound, ogg_damage damage);
// Gives every whole page from the start of the file on its right checksum, so that
// a change inside a page reaches the decoder instead of making the page unreadable.
void ogg_fix_checksums(std::vector<uint8_t>& file);

// Where each whole page of an Ogg file lies, from the start of the file on.
struct ogg_page_span {
    size_t at, header_bytes, body_bytes;
};
std::vector<ogg_page_span> ogg_pages_of(const std::vector<uint8_t>& file);
void ogg_set_granule(std::vector<uint8_t>& file, const ogg_page_span& page, int64_t granule);  // checksum not redone
int64_t ogg_granule(const std::vector<uint8_t>& file, const ogg_page_span& page);

// The damage that made the reference decoder's seek loop for ever: at page count / 2
// (among the pages of sound), a page of version 1 and after it a page whose sample position is 2^60, both on
// their right checksums. Empty when the file has too few pages for it.
std::vector<uint8_t> ogg_seek_trap(const std::vector<uint8_t>& sound);

// The sound file (one stream) with an Ogg Skeleton stream beside it, laid out as the
// format's own tools write it: the skeleton's first page, the Vorbis stream's first,
// the skeleton's bone page, the Vorbis header pages, the skeleton's last page, then
// the sound. Empty when the file has too few pages.
std::vector<uint8_t> ogg_with_skeleton(const std::vector<uint8_t>& sound);
// The sound file with a second stream of another kind beginning beside it and one of
// its pages after each page of sound, at sample positions no Vorbis stream may have.
std::vector<uint8_t> ogg_with_other_stream(const std::vector<uint8_t>& sound);
