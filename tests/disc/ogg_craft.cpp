/*
 * Makes damaged or mixed Ogg files in memory from a sound Vorbis file, which is itself left
 * unchanged. The file is cut into pages, and its header packets are mapped byte by byte to file
 * positions, so that a field can be edited by its offset in the packet even where a page header
 * splits it. Damage is done in place without moving a byte, and the checksums are redone last. The
 * functions that add a second stream build its pages with make_page and copy the sound file's own
 * pages between them as they are. An empty result means the input didn't have the layout needed.
 */
#include "ogg_craft.h"

#include <cstring>

const ogg_craft ogg_crafts[] = {
    {"a comment header that claims 0x283BA0C6 comments", ogg_comment_count},
    {"a vendor text that claims 0xFFFFFFF0 bytes", ogg_vendor_length},
    {"a comment that claims 0xFFFFFFFF bytes", ogg_comment_length},
    {"no channels", ogg_no_channels},
    {"a long block below the short one, both out of range", ogg_block_sizes},
    {"a codebook of 2^24 - 1 entries of 65535 dimensions", ogg_codebook_size},
    {"a codebook whose codes are all one bit long", ogg_codebook_lengths},
};
const int ogg_craft_count = sizeof ogg_crafts / sizeof ogg_crafts[0];

namespace {

// The page checksum: CRC-32 with polynomial 0x04C11DB7, most significant bit
// first, starting from 0, over the page with its checksum field zeroed.
uint32_t page_crc(const uint8_t* p, size_t n)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= (uint32_t)p[i] << 24;
        // The shifts bind tighter than the xor, so the polynomial is applied to the value already
        // shifted.
        for (int b = 0; b < 8; b++) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

using page = ogg_page_span;

std::vector<page> pages_of(const std::vector<uint8_t>& f)
{
    std::vector<page> out;
    size_t at = 0;
    // A page header is 27 fixed bytes and a table of segment lengths, whose count is in byte 26.
    // The walk stops at the first bytes that are no whole page and returns the pages before them.
    while (at + 27 <= f.size() && memcmp(&f[at], "OggS", 4) == 0) {
        size_t segments = f[at + 26];
        // The table must lie inside the file before its lengths are added up. Three segments of
        // 255, 255 and 10 give a 30-byte header and a 520-byte body.
        if (at + 27 + segments > f.size()) break;
        size_t body = 0;
        for (size_t s = 0; s < segments; s++) body += f[at + 27 + s];
        if (at + 27 + segments + body > f.size()) break;
        out.push_back({at, 27 + segments, body});
        at += 27 + segments + body;
    }
    return out;
}

// The file positions of every byte of the first `count` packets, packet by packet.
std::vector<std::vector<size_t>> packet_bytes(const std::vector<uint8_t>& f, const std::vector<page>& pages, size_t count)
{
    // The last element is the packet still being filled, so the list holds one more than the
    // packets finished.
    std::vector<std::vector<size_t>> packets(1);
    for (const page& p : pages) {
        size_t body = p.at + p.header_bytes;
        for (size_t s = 0; s < p.header_bytes - 27 && packets.size() <= count; s++) {
            uint8_t lace = f[p.at + 27 + s];
            for (size_t i = 0; i < lace; i++) packets.back().push_back(body + i);
            body += lace;
            // A length of 255 means the packet goes on in the next segment, even across a page
            // boundary; anything less ends it. A 600-byte packet is 255, 255, 90, and one of 510
            // bytes needs a closing 0.
            if (lace < 255) packets.emplace_back();
        }
        if (packets.size() > count) break;
    }
    // Drops the unfinished packet at the end. A file with too few packets gets empty ones instead,
    // which ogg_damaged turns away by their size.
    packets.resize(count);
    return packets;
}

// Writes through the position map, low byte first. The caller must keep at + bytes within the
// packet.
void put_le(std::vector<uint8_t>& f, const std::vector<size_t>& packet, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) f[packet[at + (size_t)i]] = (uint8_t)(value >> (8 * i));
}

// Bit fields of a packet are packed from the least significant bit of each byte on.
uint32_t get_bits(const std::vector<uint8_t>& f, const std::vector<size_t>& packet, size_t bit, int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; i++, bit++) v |= (uint32_t)(f[packet[bit / 8]] >> (bit % 8) & 1) << i;
    return v;
}

void put_bits(std::vector<uint8_t>& f, const std::vector<size_t>& packet, size_t bit, uint32_t value, int count)
{
    for (int i = 0; i < count; i++, bit++) {
        uint8_t mask = (uint8_t)(1u << (bit % 8));
        // Clears the bit before setting it, leaving the other bits of the byte alone.
        f[packet[bit / 8]] = (uint8_t)((f[packet[bit / 8]] & ~mask) | ((value >> i & 1) ? mask : 0));
    }
}

uint32_t get_le32(const std::vector<uint8_t>& f, const std::vector<size_t>& packet, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | f[packet[at + (size_t)i]];
    return v;
}

}  // namespace

std::vector<uint8_t> ogg_damaged(const std::vector<uint8_t>& sound, ogg_damage damage)
{
    std::vector<uint8_t> f = sound;
    std::vector<page> pages = pages_of(f);
    std::vector<std::vector<size_t>> packets = packet_bytes(f, pages, 3);
    const std::vector<size_t>& id = packets[0];
    const std::vector<size_t>& comment = packets[1];
    const std::vector<size_t>& setup = packets[2];
    // An identification header is exactly 30 bytes. The minimum of 16 also keeps the subtraction
    // below from wrapping around.
    if (id.size() != 30 || comment.size() < 16 || setup.size() < 16) return {};
    // A header packet starts with a type byte and "vorbis", so its own fields begin at byte 7.
    uint32_t vendor = get_le32(f, comment, 7);
    // Keeps the comment count, the four bytes from 11 + vendor on, inside the packet.
    if (vendor > comment.size() - 15) return {};
    switch (damage) {
    case ogg_comment_count: put_le(f, comment, 11 + vendor, 0x283BA0C6u, 4); break;
    case ogg_vendor_length: put_le(f, comment, 7, 0xFFFFFFF0u, 4); break;
    case ogg_comment_length:
        // Without a comment there is no comment length to falsify.
        if (get_le32(f, comment, 11 + vendor) == 0) return {};
        put_le(f, comment, 15 + vendor, 0xFFFFFFFFu, 4);
        break;
    case ogg_no_channels: put_le(f, id, 11, 0, 1); break;
    // The low four bits are the exponent of the short block and the high four that of the long
    // one, so the byte 0x6F says 2^15 and 2^6.
    case ogg_block_sizes: put_le(f, id, 28, 6 << 4 | 15, 1); break;
    case ogg_codebook_size:
        // The first codebook follows its sync bytes "BCV" at byte 8: 16-bit dimensions, 24-bit entries.
        put_le(f, setup, 11, 0xFFFF, 2);
        put_le(f, setup, 13, 0xFFFFFF, 3);
        break;
    case ogg_codebook_lengths: {
        // After the entry count: the ordered flag, the sparse flag, then five bits a length
        // (stored less one). Only the plain layout, one length for every entry, is edited.
        uint32_t entries = get_bits(f, setup, 13 * 8, 24);
        // Both flags must be 0, and the packet must hold a length for every entry: 8 entries need
        // 128 + 2 + 40 = 170 bits, so 22 bytes.
        if (get_bits(f, setup, 16 * 8, 2) != 0 || setup.size() * 8 < 16 * 8 + 2 + 5 * (size_t)entries) return {};
        // A stored 0 means a length of 1. Only two codes of one bit exist, so a codebook with more
        // entries can't be built.
        for (uint32_t e = 0; e < entries; e++) put_bits(f, setup, 16 * 8 + 2 + 5 * (size_t)e, 0, 5);
        break;
    }
    }
    ogg_fix_checksums(f);
    return f;
}

void ogg_fix_checksums(std::vector<uint8_t>& file)
{
    for (const page& p : pages_of(file)) {
        uint8_t* h = &file[p.at];
        // The checksum is defined with its own field at zero, so the old value has to go before
        // page_crc runs.
        memset(h + 22, 0, 4);
        uint32_t crc = page_crc(h, p.header_bytes + p.body_bytes);
        for (int i = 0; i < 4; i++) h[22 + i] = (uint8_t)(crc >> (8 * i));
    }
}

std::vector<ogg_page_span> ogg_pages_of(const std::vector<uint8_t>& file) { return pages_of(file); }

void ogg_set_granule(std::vector<uint8_t>& file, const ogg_page_span& page, int64_t granule)
{
    // The sample position is in bytes 6 to 13 of the page header. The unsigned cast lets negative
    // positions such as -1 be shifted out byte by byte.
    for (int i = 0; i < 8; i++) file[page.at + 6 + (size_t)i] = (uint8_t)((uint64_t)granule >> (8 * i));
}

int64_t ogg_granule(const std::vector<uint8_t>& file, const ogg_page_span& page)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = v << 8 | file[page.at + 6 + (size_t)i];
    return (int64_t)v;
}

std::vector<uint8_t> ogg_seek_trap(const std::vector<uint8_t>& sound)
{
    std::vector<uint8_t> f = sound;
    std::vector<page> pages = pages_of(f);
    // Pages 0 and 1 hold the headers; the edited pair lies among the pages of sound.
    if (pages.size() < 4) return {};
    size_t bad = pages.size() / 2;
    // Byte 4 is the version of the page format, which is 0 in a sound page.
    f[pages[bad].at + 4] = 1;
    ogg_set_granule(f, pages[bad + 1], (int64_t)1 << 60);
    ogg_fix_checksums(f);
    return f;
}

namespace {

// One page holding one whole packet (under 65,025 bytes), on its right checksum.
std::vector<uint8_t> make_page(uint32_t serial, uint32_t sequence, uint8_t flags, int64_t granule,
                               const std::vector<uint8_t>& packet)
{
    std::vector<uint8_t> p(27);
    memcpy(&p[0], "OggS", 4);
    p[5] = flags;
    for (int i = 0; i < 8; i++) p[6 + (size_t)i] = (uint8_t)((uint64_t)granule >> (8 * i));
    for (int i = 0; i < 4; i++) p[14 + (size_t)i] = (uint8_t)(serial >> (8 * i));
    for (int i = 0; i < 4; i++) p[18 + (size_t)i] = (uint8_t)(sequence >> (8 * i));
    size_t left = packet.size();
    // Runs at least once, so an empty packet still gets a length of 0, and a packet whose size is
    // a multiple of 255 gets the closing 0 it needs.
    do {
        uint8_t lace = left >= 255 ? 255 : (uint8_t)left;
        p.push_back(lace);
        left -= lace;
        if (lace < 255) break;
    } while (true);
    // Set before the packet is added, while everything past byte 27 is still the segment table.
    p[26] = (uint8_t)(p.size() - 27);
    p.insert(p.end(), packet.begin(), packet.end());
    // Comes last, over the finished page. Its checksum field is still zero from the vector's
    // construction.
    uint32_t crc = page_crc(p.data(), p.size());
    for (int i = 0; i < 4; i++) p[22 + (size_t)i] = (uint8_t)(crc >> (8 * i));
    return p;
}

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& file, const page& p)
{
    out.insert(out.end(), file.begin() + (ptrdiff_t)p.at, file.begin() + (ptrdiff_t)(p.at + p.header_bytes + p.body_bytes));
}

void put(std::vector<uint8_t>& packet, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) packet.push_back((uint8_t)(value >> (8 * i)));
}

// The pages of the sound file's stream that hold its three header packets: the
// first, and those after it that end no packet of sound (sample position 0).
size_t header_pages(const std::vector<uint8_t>& sound, const std::vector<page>& pages)
{
    // Page 0 is taken as a header page without a look at its position. If every later page is at 0
    // too, the result is the page count.
    size_t n = 1;
    while (n < pages.size() && ogg_granule(sound, pages[n]) == 0) n++;
    return n;
}

}  // namespace

std::vector<uint8_t> ogg_with_skeleton(const std::vector<uint8_t>& sound)
{
    const std::vector<page> pages = pages_of(sound);
    if (pages.size() < 3) return {};
    const uint32_t vorbis_serial = (uint32_t)sound[14] | (uint32_t)sound[15] << 8 | (uint32_t)sound[16] << 16 | (uint32_t)sound[17] << 24;
    // The xor with a nonzero constant makes sure that the two streams never share a serial number.
    const uint32_t serial = vorbis_serial ^ 0x5EE1E7u;
    std::vector<uint8_t> fishead = {'f', 'i', 's', 'h', 'e', 'a', 'd', 0};
    put(fishead, 3, 2);     // version 3.0
    put(fishead, 0, 2);
    put(fishead, 0, 8);     // presentation time 0/1000
    put(fishead, 1000, 8);
    put(fishead, 0, 8);     // base time 0/1000
    put(fishead, 1000, 8);
    // 8 + 4 + 32 bytes are written so far. Padded to 64, the packet makes a page of 27 + 1 + 64 =
    // 92 bytes.
    fishead.resize(64, 0);  // no UTC time
    std::vector<uint8_t> fisbone = {'f', 'i', 's', 'b', 'o', 'n', 'e', 0};
    // Counted from this field's own start: the fields from here to the padding add up to 44 bytes,
    // so the message headers begin at byte 52 of the packet.
    put(fisbone, 44, 4);    // the message headers 44 bytes on from here
    put(fisbone, vorbis_serial, 4);
    put(fisbone, 3, 4);     // header packets
    put(fisbone, 44100, 8); // granules a second: 44100/1
    put(fisbone, 1, 8);
    put(fisbone, 0, 8);     // base granule
    put(fisbone, 2, 4);     // preroll
    put(fisbone, 0, 4);     // granule shift and padding
    const char* type = "Content-Type: audio/vorbis\r\n";
    fisbone.insert(fisbone.end(), type, type + strlen(type));

    // Flag 0x02 marks a stream's first page. The first pages of streams that run side by side must
    // come before all other pages, so the Vorbis one follows at once.
    std::vector<uint8_t> out = make_page(serial, 0, 0x02, 0, fishead);
    append(out, sound, pages[0]);
    std::vector<uint8_t> p = make_page(serial, 1, 0, 0, fisbone);
    out.insert(out.end(), p.begin(), p.end());
    size_t headers = header_pages(sound, pages);
    for (size_t i = 1; i < headers; i++) append(out, sound, pages[i]);
    // Flag 0x04 ends the skeleton's stream, with an empty packet, before any sound.
    p = make_page(serial, 2, 0x04, 0, {});
    out.insert(out.end(), p.begin(), p.end());
    for (size_t i = headers; i < pages.size(); i++) append(out, sound, pages[i]);
    return out;
}

std::vector<uint8_t> ogg_with_other_stream(const std::vector<uint8_t>& sound)
{
    const std::vector<page> pages = pages_of(sound);
    if (pages.size() < 3) return {};
    // A fixed number, unlike the skeleton's, so the sound file must be under a different one.
    const uint32_t serial = 0x7E47u;
    const std::vector<uint8_t> head = {0x80, 'c', 'k', 't', 'e', 'x', 't', 0};
    std::vector<uint8_t> out;
    append(out, sound, pages[0]);
    std::vector<uint8_t> p = make_page(serial, 0, 0x02, 0, head);
    out.insert(out.end(), p.begin(), p.end());
    size_t headers = header_pages(sound, pages);
    for (size_t i = 1; i < headers; i++) append(out, sound, pages[i]);
    // The page with head was number 0. Each page of the stream takes the next number, the closing
    // one included.
    uint32_t sequence = 1;
    for (size_t i = headers; i < pages.size(); i++) {
        append(out, sound, pages[i]);
        // Positions a Vorbis stream may not have: far ahead, then back again.
        std::vector<uint8_t> text(40 + i % 7, (uint8_t)('a' + i % 26));
        // Odd pages claim 2^60 and even ones 5, so the positions jump ahead and back all along the
        // track.
        int64_t granule = sequence % 2 ? (int64_t)1 << 60 : 5;
        p = make_page(serial, sequence++, 0, granule, text);
        out.insert(out.end(), p.begin(), p.end());
    }
    p = make_page(serial, sequence, 0x04, 6, {});
    out.insert(out.end(), p.begin(), p.end());
    return out;
}
