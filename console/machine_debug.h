// console/machine_debug.h — the ring of recent sub-CPU PCs kept in debug mode.
#pragma once
#include <cstdint>

constexpr uint32_t DEBUG_RING_SIZE = 4096;

struct debug_ring_state {
    uint32_t* pcs;       // null unless debug mode is on
    uint32_t count;      // entries written, wrapping
    bool dumped;         // the one report of a bad sub PC was printed
};

extern debug_ring_state debug_ring;
