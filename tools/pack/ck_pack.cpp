// tools/pack/ck_pack.cpp — makes the installer's payload at build time.
//
//   ck_pack pack OUT NAME=FILE...           a "CKL1" file pack of those files, in that order
//   ck_pack payload PROGRAM GAME PACK OUT   the installer: PROGRAM with GAME and PACK appended
//
// Names must be plain file names, none of the files the installer writes
// itself and none twice: the installer refuses any other pack.
#include "installer/file_pack.h"
#include "installer/install_write.h"
#include "installer/payload.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool read_file(const char* path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// OUT through a temporary file beside it.
bool write_out(const char* path, const std::string& bytes, unsigned mode)
{
    std::string p = path;
    size_t slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (install_write_bytes(folder.c_str(), name.c_str(), bytes.data(), bytes.size(), mode) != write_done) {
        fprintf(stderr, "ck_pack: cannot write %s\n", path);
        return false;
    }
    return true;
}

void put_le(std::string& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) out.push_back(char(v >> (8 * i)));
}

int make_pack(int count, char** entries, const char* out)
{
    std::string pack = pack_magic;
    for (int i = 0; i < count; i++) {
        const char* eq = strchr(entries[i], '=');
        std::string name = eq ? std::string(entries[i], size_t(eq - entries[i])) : "";
        if (!eq || !pack_name_ok(name.c_str(), name.size())) {
            fprintf(stderr, "ck_pack: \"%s\" is not NAME=FILE with a plain file name of at most %d bytes\n",
                    entries[i], pack_name_max);
            return 1;
        }
        std::string data;
        if (!read_file(eq + 1, data) || data.size() > 0xFFFFFFFFu) {
            fprintf(stderr, "ck_pack: cannot read %s\n", eq + 1);
            return 1;
        }
        put_le(pack, uint32_t(name.size()), 2);
        pack += name;
        put_le(pack, uint32_t(data.size()), 4);
        pack += data;
    }
    char err[256];
    if (!pack_check(reinterpret_cast<const uint8_t*>(pack.data()), pack.size(), err, sizeof err)) {
        fprintf(stderr, "ck_pack: %s\n", err);
        return 1;
    }
    return write_out(out, pack, 0644) ? 0 : 1;
}

int make_payload(const char* program, const char* game, const char* pack, const char* out)
{
    std::string p, g, k;
    for (auto [path, bytes] : {std::pair{program, &p}, std::pair{game, &g}, std::pair{pack, &k}}) {
        if (!read_file(path, *bytes)) {
            fprintf(stderr, "ck_pack: cannot read %s\n", path);
            return 1;
        }
    }
    if (g.empty()) {
        fprintf(stderr, "ck_pack: the game program %s is empty\n", game);
        return 1;
    }
    // An installer that would refuse its own pack is not made.
    char err[256];
    if (!k.empty() && !pack_check(reinterpret_cast<const uint8_t*>(k.data()), k.size(), err, sizeof err)) {
        fprintf(stderr, "ck_pack: %s: %s\n", pack, err);
        return 1;
    }
    uint8_t trailer[payload_trailer_size];
    payload_trailer(trailer, p.data(), p.size(), g.data(), g.size(), k.data(), k.size());
    std::string all = p + g + k + std::string(reinterpret_cast<const char*>(trailer), sizeof trailer);
    return write_out(out, all, 0755) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && strcmp(argv[1], "pack") == 0) return make_pack(argc - 3, argv + 3, argv[2]);
    if (argc == 6 && strcmp(argv[1], "payload") == 0) return make_payload(argv[2], argv[3], argv[4], argv[5]);
    fprintf(stderr, "usage: ck_pack pack OUT NAME=FILE...\n       ck_pack payload PROGRAM GAME PACK OUT\n");
    return 2;
}
