// console/state_stream.h — one routine per device moves its fields through a
// stream, for saving (appending) and loading (reading) alike.
//
// Multi-byte fields are stored least significant byte first, with no padding.
// A read past the end sets `error` and yields zeros; nothing clears `error`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct state_stream {
    std::vector<uint8_t>* data;   // owned by the stream's user
    size_t pos;
    size_t capacity;              // writing: bytes allocated; reading: bytes available
    bool reading;
    bool error;
};

state_stream state_writer(std::vector<uint8_t>& buffer);       // appends to buffer
state_stream state_reader(std::vector<uint8_t>& buffer);       // reads buffer from its start

void state_io_bytes(state_stream& s, void* bytes, size_t count);  // a raw byte image
void state_u8(state_stream& s, uint8_t& v);
void state_u16(state_stream& s, uint16_t& v);
void state_u32(state_stream& s, uint32_t& v);
void state_u64(state_stream& s, uint64_t& v);
void state_i8(state_stream& s, int8_t& v);
void state_i16(state_stream& s, int16_t& v);
void state_i32(state_stream& s, int32_t& v);
void state_i64(state_stream& s, int64_t& v);
void state_bool(state_stream& s, bool& v);                     // one byte, 0 or 1
void state_f32(state_stream& s, float& v);                     // IEEE bits as a u32
void state_f64(state_stream& s, double& v);                    // IEEE bits as a u64
