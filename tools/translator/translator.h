// tools/translator/translator.h — the build-time translator: turns the
// coverage log and memory images of code that ran into recompiled blocks,
// the instructions' bodies and the dispatcher's tables, as C++ source.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One line of the coverage log.
struct tr_coverage_entry {
    uint8_t cpu;        // 0 main, 1 sub
    uint32_t address;   // 24 bits
    uint32_t hash;      // of the four words at address
};

// Memory as one CPU saw it at some time: bytes from base on, 68000 byte order.
struct tr_image {
    uint8_t cpu;
    uint32_t base;
    std::vector<uint8_t> bytes;
    std::string path;
};

// Instruction classes that matter to block building and code generation.
enum tr_class : uint8_t {
    TR_UNTRANSLATED,    // left to the interpreter
    TR_PLAIN,           // falls through
    TR_BRANCH,          // conditional: Bcc (not BRA or BSR) and DBcc
    TR_TRANSFER,        // always leaves the straight run: a block ends after it
};

struct tr_instruction_info {
    int length;          // words, 1 to 5
    tr_class kind;
};

struct tr_block {
    std::vector<uint16_t> words;
    std::vector<uint16_t> offsets;    // index of each instruction's opcode in words
};

struct tr_placement {
    uint32_t block;
    uint8_t cpu;
    uint32_t address;
    bool operator<(const tr_placement& o) const
    {
        if (block != o.block) return block < o.block;
        if (cpu != o.cpu) return cpu < o.cpu;
        return address < o.address;
    }
    bool operator==(const tr_placement& o) const { return block == o.block && cpu == o.cpu && address == o.address; }
};

struct tr_program {
    std::vector<tr_block> blocks;
    std::vector<tr_placement> placements;              // sorted, unique
    std::vector<uint32_t> keys, values;                // the entry rows, sorted
};

struct tr_options {
    bool inline_forms = true;     // the handler template inlined with a constant opcode; false: the out-of-line rc_op_ handler
    int max_block = 256;
    bool through_branches = true; // false: a block also ends after each conditional branch
};

// Input (false + readable error on failure).
bool tr_read_coverage(const char* path, std::vector<tr_coverage_entry>& out, char* err, size_t err_size);
bool tr_read_image(const char* spec, tr_image& out, char* err, size_t err_size); // "m|s:hexbase:path"

// Decoding through the interpreter's handler table (built on first use).
tr_instruction_info tr_decode(const uint16_t* words, int available);

// Blocks, placements and rows from what ran.
void tr_build_program(const std::vector<tr_coverage_entry>& coverage, const std::vector<tr_image>& images,
                      const tr_options& options, tr_program& out);

// The instruction (by its opcode) touches neither the bus nor SR's system
// byte and raises no exception: conditional branches (not BSR), DBcc, MOVEQ.
bool tr_quiet_instruction(uint16_t opcode);

// Where a quiet branch (Bcc, DBcc) goes when taken, in bytes from its opcode.
bool tr_quiet_branch_target(const uint16_t* words, int length, int32_t& target);

// Source text of one per-instruction function body (after its opening brace).
std::string tr_emit_instruction(const uint16_t* words, int length, const std::string& pool_expr,
                                const tr_options& options);

// Writes rc_tables.cpp and rc_blocks_00..15.cpp into folder.
bool tr_write_output(const tr_program& program, const tr_options& options, const char* folder, char* err,
                     size_t err_size);
