// console/state_stream.cpp — little-endian field transport for save states.
#include "console/state_stream.h"
#include <cassert>
#include <cstring>

// Moves fields between memory and a caller-owned byte buffer, with the same calls serving both
// directions. The typed routines turn their value into an unsigned integer, move_le splits or
// joins its bytes, and state_io_bytes does the copying to or from the buffer. The stream's reading
// flag picks the direction, so a load must make the same calls in the same order as the save did.
state_stream state_writer(std::vector<uint8_t>& buffer)
{
    return state_stream{&buffer, buffer.size(), buffer.capacity(), false, false};
}

state_stream state_reader(std::vector<uint8_t>& buffer)
{
    return state_stream{&buffer, 0, buffer.size(), true, false};
}

void state_io_bytes(state_stream& s, void* bytes, size_t count)
{
    if (count == 0) return;   // an empty field may come with no buffer at all
    assert(bytes && s.data);
    assert(s.pos <= s.capacity);
    if (s.reading) {
        // Comparing count with what is left avoids the overflow that pos + count could have. A
        // failed read leaves pos where it was, and error makes later reads fail too, even ones
        // that would fit.
        if (s.error || count > s.capacity - s.pos) {
            s.error = true;
            memset(bytes, 0, count);
            return;
        }
        memcpy(bytes, s.data->data() + s.pos, count);
        s.pos += count;
        return;
    }
    if (s.pos + count > s.data->capacity()) {
        // One growing buffer, 1 MiB then doubling: a whole state needs two steps.
        size_t grown = s.data->capacity() ? s.data->capacity() : size_t(1) << 20;
        while (grown < s.pos + count) grown *= 2;
        s.data->reserve(grown);
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    s.data->insert(s.data->end(), p, p + count);
    s.pos = s.data->size();
    s.capacity = s.data->capacity();
}

// Moves an unsigned value of `width` bytes, least significant byte first.
static uint64_t move_le(state_stream& s, uint64_t v, int width)
{
    uint8_t b[8];
    if (!s.reading)
        for (int i = 0; i < width; i++) b[i] = uint8_t(v >> (8 * i));
    state_io_bytes(s, b, size_t(width));
    // The callers store this result back into their field, so a write must hand v back unchanged.
    if (!s.reading) return v;
    uint64_t r = 0;
    for (int i = 0; i < width; i++) r |= uint64_t(b[i]) << (8 * i);
    return r;
}

void state_u8(state_stream& s, uint8_t& v) { v = uint8_t(move_le(s, v, 1)); }
void state_u16(state_stream& s, uint16_t& v) { v = uint16_t(move_le(s, v, 2)); }
void state_u32(state_stream& s, uint32_t& v) { v = uint32_t(move_le(s, v, 4)); }
void state_u64(state_stream& s, uint64_t& v) { v = move_le(s, v, 8); }
void state_i8(state_stream& s, int8_t& v) { v = int8_t(uint8_t(move_le(s, uint8_t(v), 1))); }
// Signed values pass through the unsigned type of their own width: -2 becomes 0xFFFE, is stored as
// FE FF and loads back as -2.
void state_i16(state_stream& s, int16_t& v) { v = int16_t(uint16_t(move_le(s, uint16_t(v), 2))); }
void state_i32(state_stream& s, int32_t& v) { v = int32_t(uint32_t(move_le(s, uint32_t(v), 4))); }
void state_i64(state_stream& s, int64_t& v) { v = int64_t(move_le(s, uint64_t(v), 8)); }

void state_bool(state_stream& s, bool& v)
{
    uint8_t b = v ? 1 : 0;
    state_u8(s, b);
    // Any non-zero byte loads as true.
    v = b != 0;
}

void state_f32(state_stream& s, float& v)
{
    uint32_t bits;
    memcpy(&bits, &v, 4);
    state_u32(s, bits);
    memcpy(&v, &bits, 4);
}

void state_f64(state_stream& s, double& v)
{
    uint64_t bits;
    memcpy(&bits, &v, 8);
    state_u64(s, bits);
    memcpy(&v, &bits, 8);
}
