// The page check behind Ogg Vorbis tracks: every byte of the file read once, page by
// page, through libogg's own framing, with nothing decoded.
#include "disc/ogg_pages.h"

#include <ogg/ogg.h>

#include <cstdint>
#include <cstring>

namespace {

// A Vorbis packet gives at most half the longest block: 8192 samples, so 4096.
constexpr int64_t samples_per_packet_max = 4096;
// The identification, comment and setup packets open every stream and hold no sound.
constexpr int64_t header_packets = 3;
// Streams that may play together in one link of a file (a skeleton, a sound stream, ...).
constexpr int streams_max = 32;
// A tag that taggers append after the last page: "TAG" and 125 bytes of text.
constexpr int64_t id3v1_bytes = 128;

struct stream_walk {
    int serial = 0;
    bool ended = false;
    bool vorbis = false;      // the link's Vorbis stream, the one the decoder plays
    int64_t packets = 0;      // packets finished so far in this stream
    int64_t last_granule = -1;  // sample position of the last page that gave one after the headers
};

// The streams of one link: they all begin before any of them goes on, and the next
// link begins only when every one of them has ended.
struct link_walk {
    stream_walk streams[streams_max];
    int count = 0;
    bool begun = false;       // a page past the beginnings has come: no stream may join
    bool has_vorbis = false;
};

struct page_scan {
    ogg_sync_state sync;
    link_walk link;
    int64_t at = 0;           // file position of the next byte libogg hands out
};

bool link_open(const link_walk& l)
{
    for (int i = 0; i < l.count; i++)
        if (!l.streams[i].ended) return true;
    return false;
}

stream_walk* find_stream(link_walk& l, int serial)
{
    for (int i = 0; i < l.count; i++)
        if (l.streams[i].serial == serial) return &l.streams[i];
    return nullptr;
}

// The Vorbis stream's pages: its sample positions must be ones a seek can trust.
bool take_sound_page(stream_walk& w, ogg_page& page, int64_t page_at, char* why, size_t why_size)
{
    int64_t finished = ogg_page_packets(&page);
    int64_t granule = ogg_page_granulepos(&page);
    bool sound = w.packets + finished > header_packets;  // a packet of sound ends on this page
    w.packets += finished;
    if (granule < -1 || (granule == -1 && finished > 0)) {
        snprintf(why, why_size, "the Ogg page at byte %lld gives no sample position for its packets", (long long)page_at);
        return false;
    }
    if (granule >= 0 && sound) {
        // The first position may be anything (a stream cut from a longer one starts
        // late); every later one moves on by no more than the packets between.
        if (w.last_granule >= 0 && granule < w.last_granule) {
            snprintf(why, why_size, "the sample positions of the Ogg pages go backwards at byte %lld", (long long)page_at);
            return false;
        }
        if (w.last_granule >= 0 && granule - w.last_granule > finished * samples_per_packet_max) {
            snprintf(why, why_size, "the Ogg page at byte %lld claims more samples than its packets hold", (long long)page_at);
            return false;
        }
        w.last_granule = granule;
    }
    return true;
}

// One whole page; false with the reason in why when it breaks the stream. Pages of
// streams other than the Vorbis one (a skeleton, a stream of another kind) pass
// unread once they keep to their own stream.
bool take_page(page_scan& s, ogg_page& page, int64_t page_at, char* why, size_t why_size)
{
    link_walk& l = s.link;
    if (ogg_page_version(&page) != 0) {
        snprintf(why, why_size, "the Ogg page at byte %lld has version %d", (long long)page_at, ogg_page_version(&page));
        return false;
    }
    int serial = ogg_page_serialno(&page);
    stream_walk* w = nullptr;
    if (ogg_page_bos(&page)) {
        // Streams begin together at the head of a link; a stream beginning later, while
        // those of its link go on, is no track the decoder can follow.
        if (l.begun && link_open(l)) {
            snprintf(why, why_size, "a second Ogg stream begins at byte %lld before the first ends", (long long)page_at);
            return false;
        }
        if (l.begun || (l.count > 0 && !link_open(l))) l = link_walk();
        if (find_stream(l, serial)) {
            snprintf(why, why_size, "the Ogg stream of the page at byte %lld begins twice", (long long)page_at);
            return false;
        }
        if (l.count == streams_max) {
            snprintf(why, why_size, "more than %d Ogg streams begin together at byte %lld", streams_max, (long long)page_at);
            return false;
        }
        w = &l.streams[l.count++];
        *w = stream_walk();
        w->serial = serial;
        // The first Vorbis stream is the one the decoder plays, as players do.
        static const unsigned char vorbis_id[7] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
        if (!l.has_vorbis && page.body_len >= 7 && memcmp(page.body, vorbis_id, 7) == 0) l.has_vorbis = w->vorbis = true;
    } else {
        w = find_stream(l, serial);
        if (!w || w->ended) {
            snprintf(why, why_size, "the Ogg page at byte %lld belongs to no stream that has begun", (long long)page_at);
            return false;
        }
        l.begun = true;
    }
    if (w->vorbis && !take_sound_page(*w, page, page_at, why, why_size)) return false;
    if (ogg_page_eos(&page)) w->ended = true;
    return true;
}

// An ID3v1 tag fills the file from at to its end.
bool id3v1_tag_at(FILE* fp, int64_t at, int64_t size)
{
    char tag[3];
    return size - at == id3v1_bytes && fseeko(fp, (off_t)at, SEEK_SET) == 0 && fread(tag, 1, 3, fp) == 3 &&
           memcmp(tag, "TAG", 3) == 0;
}

}  // namespace

bool ogg_pages_check(FILE* fp, char* why, size_t why_size)
{
    if (why_size) why[0] = 0;
    if (fseeko(fp, 0, SEEK_END) != 0) return false;
    const int64_t size = (int64_t)ftello(fp);
    if (size < 0 || fseeko(fp, 0, SEEK_SET) != 0) return false;
    page_scan s;
    ogg_sync_init(&s.sync);
    bool ok = true, end = false;
    int64_t pages = 0, read = 0;
    while (ok) {
        ogg_page page;
        long n = ogg_sync_pageseek(&s.sync, &page);
        if (n < 0) {
            // Bytes that are no page: no capture pattern there, or a checksum that fails.
            // A file that does not begin with a page is no Ogg file at all, which the
            // caller's own words say well enough. A tag behind the last page is no damage.
            if (pages > 0 && id3v1_tag_at(fp, s.at, size)) break;
            if (pages > 0) snprintf(why, why_size, "the bytes at %lld are no whole Ogg page", (long long)s.at);
            ok = false;
        } else if (n > 0) {
            int64_t page_at = s.at;
            s.at += n;
            pages++;
            ok = take_page(s, page, page_at, why, why_size);
        } else if (end) {
            break;
        } else {
            char* buffer = ogg_sync_buffer(&s.sync, 65536);
            size_t got = buffer ? fread(buffer, 1, 65536, fp) : 0;
            if (!buffer || ferror(fp)) {
                snprintf(why, why_size, "it cannot be read");
                ok = false;
            } else {
                ogg_sync_wrote(&s.sync, (long)got);
                read += (int64_t)got;
                end = got == 0;
            }
        }
    }
    // What is left after the last whole page is a page cut short, or bytes of no page.
    if (ok && read > s.at && !id3v1_tag_at(fp, s.at, size)) {
        snprintf(why, why_size, "the file ends inside an Ogg page at byte %lld", (long long)s.at);
        ok = false;
    }
    if (ok && pages == 0) ok = false;  // empty: no Ogg file, as above
    ogg_sync_clear(&s.sync);
    return ok;
}
