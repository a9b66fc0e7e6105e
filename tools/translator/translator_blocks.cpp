// tools/translator/translator_blocks.cpp — from coverage entries and images to
// blocks, placements and entry rows.
//
// An instruction is known when some image of its CPU holds, at its address,
// words whose hash equals the logged one. Within one image the known
// instructions that fall through into each other form chains; a chain is cut
// after a control transfer, before an instruction left to the interpreter and
// at the block size limits (256 instructions, 512 words). A conditional branch may stay inside a block: when
// it is taken, the block's check that control fell through ends the block. Blocks with the same words are one block, listed at
// every place where they stand.
#include "cpu/coverage.h"
#include "tools/translator/translator.h"
#include <algorithm>
#include <map>
#include <set>

static uint16_t image_word(const tr_image& image, uint32_t offset)
{
    return uint16_t(image.bytes[offset] << 8 | image.bytes[offset + 1]);
}

void tr_build_program(const std::vector<tr_coverage_entry>& coverage, const std::vector<tr_image>& images,
                      const tr_options& options, tr_program& out)
{
    out = {};
    std::map<std::pair<std::vector<uint16_t>, std::vector<uint16_t>>, uint32_t> block_ids;
    std::set<tr_placement> placements;

    for (const tr_image& image : images) {
        // Known instructions of this image: offset -> (length, kind).
        std::map<uint32_t, tr_instruction_info> known;
        for (const tr_coverage_entry& e : coverage) {
            if (e.cpu != image.cpu || (e.address & 1) || e.address < image.base) continue;
            uint32_t offset = e.address - image.base;
            if (uint64_t(offset) + 8 > image.bytes.size()) continue;  // the hash covers four words
            uint16_t words[5] = {};
            for (int i = 0; i < 4; i++) words[i] = image_word(image, offset + 2 * i);
            if (coverage_code_hash(words) != e.hash) continue;
            int available = int(std::min<uint64_t>(5, (image.bytes.size() - offset) / 2));
            if (available == 5) words[4] = image_word(image, offset + 8);
            tr_instruction_info info = tr_decode(words, available);
            if (info.kind == TR_UNTRANSLATED) continue;
            known[offset] = info;
        }

        std::set<uint32_t> assigned;
        for (const auto& [start, first_info] : known) {
            if (assigned.count(start)) continue;
            std::vector<uint16_t> words, offsets;
            uint32_t at = start;
            while (true) {
                auto it = known.find(at);
                if (it == known.end() || assigned.count(at)) break;
                if (words.size() + it->second.length > 512) break;  // a record holds at most 512 words
                offsets.push_back(uint16_t(words.size()));
                for (int i = 0; i < it->second.length; i++) words.push_back(image_word(image, at + 2 * i));
                assigned.insert(at);
                at += 2 * it->second.length;
                bool ends = it->second.kind == TR_TRANSFER || (it->second.kind == TR_BRANCH && !options.through_branches);
                if (ends || int(offsets.size()) >= options.max_block) break;
            }
            auto key = std::make_pair(words, offsets);
            auto found = block_ids.find(key);
            uint32_t id;
            if (found == block_ids.end()) {
                id = uint32_t(out.blocks.size());
                block_ids.emplace(key, id);
                out.blocks.push_back({words, offsets});
            } else {
                id = found->second;
            }
            placements.insert({id, image.cpu, image.base + start});
        }
    }

    out.placements.assign(placements.begin(), placements.end());
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    for (const tr_placement& p : out.placements) {
        const tr_block& b = out.blocks[p.block];
        for (size_t i = 0; i < b.offsets.size(); i++) {
            uint32_t key = uint32_t(p.cpu) << 24 | ((p.address + 2u * b.offsets[i]) & 0xFFFFFF);
            rows.push_back({key, p.block << 8 | uint32_t(i)});
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const auto& [key, value] : rows) {
        out.keys.push_back(key);
        out.values.push_back(value);
    }
}
