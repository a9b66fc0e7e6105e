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

struct stream_walk {
    bool open = false;        // a stream has begun and not yet ended
    int serial = 0;
    int64_t packets = 0;      // packets finished so far in this stream
    int64_t last_granule = -1;  // sample position of the last page that gave one after the headers
};

struct page_scan {
    ogg_sync_state sync;
    stream_walk stream;
    int64_t at = 0;           // file position of the next byte libogg hands out
};

// One whole page; false with the reason in why when it breaks the stream.
bool take_page(page_scan& s, ogg_page& page, int64_t page_at, char* why, size_t why_size)
{
    stream_walk& w = s.stream;
    if (ogg_page_version(&page) != 0) {
        snprintf(why, why_size, "the Ogg page at byte %lld has version %d", (long long)page_at, ogg_page_version(&page));
        return false;
    }
    int serial = ogg_page_serialno(&page);
    if (ogg_page_bos(&page)) {
        // A new stream starts only where the last one ended: streams played together
        // (several beginnings in a row) are not one track.
        if (w.open) {
            snprintf(why, why_size, "a second Ogg stream begins at byte %lld before the first ends", (long long)page_at);
            return false;
        }
        w = stream_walk();
        w.open = true;
        w.serial = serial;
    } else if (!w.open || serial != w.serial) {
        snprintf(why, why_size, "the Ogg page at byte %lld belongs to no stream that has begun", (long long)page_at);
        return false;
    }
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
    if (ogg_page_eos(&page)) w.open = false;
    return true;
}

}  // namespace

bool ogg_pages_check(FILE* fp, char* why, size_t why_size)
{
    if (why_size) why[0] = 0;
    if (fseeko(fp, 0, SEEK_SET) != 0) return false;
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
            // caller's own words say well enough.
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
    if (ok && read > s.at) {
        snprintf(why, why_size, "the file ends inside an Ogg page at byte %lld", (long long)s.at);
        ok = false;
    }
    if (ok && pages == 0) ok = false;  // empty: no Ogg file, as above
    ogg_sync_clear(&s.sync);
    return ok;
}
