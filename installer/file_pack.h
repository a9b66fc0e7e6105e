// installer/file_pack.h — the "CKL1" file pack: the files installed beside the
// game program. All numbers least significant byte first:
//
//   "CKL1", then records: name length n (u16, below 128), the name (UTF-8,
//   no terminator), data size s (u32), s bytes of contents.
//
// The records end where fewer than 2 bytes remain, or at the first record
// that does not fit the pack or whose name is not a plain file name; the rest
// of the pack is ignored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr char pack_magic[5] = "CKL1";
constexpr int pack_name_max = 127;

struct pack_record {
    const char* name;        // not terminated
    uint16_t name_size;
    const uint8_t* data;
    uint32_t data_size;
};

struct pack_reader {
    const uint8_t* pack;
    size_t size;
    size_t pos;              // the next record
    bool ended;
};

// A name the pack may use: a plain file name in the install folder (not
// empty, no "/", "\" or "..", no leading ".", no control characters that
// would break the file list).
bool pack_name_ok(const char* name, size_t size);

// A name the install writes itself in its folder ("copperkettle", "uninstall",
// "files.txt", "folders.txt", "install.lock"): a record of that name would
// replace the game just written, a list an uninstall reads or the lock file
// whose identity guards the folder. Letter case is ignored, as some file systems
// an install folder may lie on ignore it.
bool pack_name_reserved(const char* name, size_t size);

// The whole buffer is a pack the install may write: the magic, records that
// fill it exactly (none cut short, nothing after the last), every name a
// plain file name, none reserved, none twice (letter case aside). False with
// the reason in err. The install checks this before it writes anything.
bool pack_check(const uint8_t* pack, size_t size, char* err, size_t err_size);

bool pack_begin(pack_reader* r, const uint8_t* pack, size_t size);   // false when it is no "CKL1" pack
bool pack_next(pack_reader* r, pack_record* out);                    // false at the end of the records

// The lists an install writes (files.txt, folders.txt, the record) hold a
// few dozen lines; one larger than this is no list of ours and is not read.
constexpr size_t list_size_max = 1 << 20;
// The lines of the plain file name (relative to dir, or absolute with
// AT_FDCWD), each cut at its first CR or LF. A line longer than max_line is
// skipped whole, never taken in pieces. False, with no lines, when there is
// no such plain file or it is larger than list_size_max.
bool list_lines_read(int dir, const char* name, size_t max_line, std::vector<std::string>* lines);

// The names "files.txt" in the folder open as dir lists: plain pack names only
// (a line with a path in it, a name the installer writes itself, a line too
// long for any name a pack holds are skipped).
std::vector<std::string> pack_list_read(int dir);

// folders.txt in the opened install folder: the folders the installs into it
// made, one absolute path a line (other lines are skipped).
std::vector<std::string> made_folders_read(int dir);

// The names "files.txt" in dir lists that the pack does not ship: what an
// update drops.
std::vector<std::string> pack_dropped(const uint8_t* pack, size_t size, int dir);
// Once the pack's files are in: the dropped names go from dir (the folder
// opened), and "files.txt" lists the pack's names again, and those dropped
// that would not go, so that the list stays the one list of what is ours.
// The result of writing the list (install_write.h), with errno on failure.
int pack_drop(const uint8_t* pack, size_t size, const char* folder, int dir, const std::vector<std::string>& dropped);

// Writes every record's file into folder and lists the names in "files.txt"
// (when write is true); names the earlier list held and this pack does not
// ship are listed until every file is written, then removed (pack_drop).
// *total gets the sum of the records' data sizes. False when a file or the
// list was not written in full, and *no_space (may be null) then tells
// whether the disk was full; the other files are still written and every
// name listed. A buffer that is no pack writes nothing.
bool unpack_file_pack(const uint8_t* pack, size_t size, const char* folder, bool write, uint64_t* total,
                      bool* no_space = nullptr);

// The same into a batch (install_write.h), so that the pack goes in together
// with the files beside it or not at all: "files.txt" and every record's file
// are staged, the list naming the dropped names too until pack_drop has
// removed them; *total gets the sum of the data sizes.
struct install_batch;
void pack_stage(const uint8_t* pack, size_t size, install_batch* batch, uint64_t* total,
                const std::vector<std::string>& dropped = {});
