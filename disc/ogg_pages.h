// disc/ogg_pages.h — a check of an Ogg file's pages, made once before a decoder sees them.
// The reference decoder's seek bisects over pages and trusts what it finds: a page it
// cannot take, followed by one whose position in the stream is absurd, makes it loop.
#pragma once
#include <cstddef>
#include <cstdio>

// Reads fp from its start to its end and says whether its pages form clean streams: each
// page whole, with its capture pattern, its checksum and version 0. The streams of one
// link all begin at its head and end before the next link begins; a page of a stream
// follows that stream's first page and comes before its last. Only the link's Vorbis
// stream is followed further: its sample positions never fall and never rise by more
// than its packets can hold; the pages of other streams (a skeleton) pass unread. An
// ID3v1 tag of 128 bytes behind the last page is let be. False with the reason in why,
// which names the byte where it found the fault; why is left empty when the file does
// not begin with a page (no Ogg file at all). Leaves fp anywhere.
bool ogg_pages_check(FILE* fp, char* why, size_t why_size);
