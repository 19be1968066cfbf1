// The check of a component file from its bytes alone, shared by the block-store and compaction
// tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testfiles.h"

// The check of a 64-bit file in this machine's order, from its bytes alone: both free trees
// (keys in order, AVL balance and the stored balance, chains of equal sizes), the same blocks
// in both, and the free blocks, components and index nodes covering the file from the header
// to the end of the address space without overlap. Answers "" or what is wrong.
struct FileCheck {
    std::string b;
    std::string fault;
    std::map<uint64_t, uint64_t> by_address;  // free blocks found in the address tree
    std::map<uint64_t, uint64_t> by_size;     // free blocks found in the size tree and chains
    std::map<uint64_t, uint64_t> components;  // component number to its block's address

    explicit FileCheck(std::string bytes) : b(std::move(bytes)) {}

    void fail(const std::string &what) {
        if (fault.empty()) fault = what;
    }
    uint64_t word(uint64_t a, int i) { return file_u64(b, a + 8 * (uint64_t)i); }

    // Height of the subtree at a, keys within (low, high).
    int walk(int tree, uint64_t a, uint64_t low, uint64_t high, int level) {
        if (!a) return 0;
        if (level > 64 || a + 48 > b.size()) {
            fail("tree link outside the file");
            return 0;
        }
        uint64_t size = word(a, 0), key = tree == 0 ? a : size;
        uint64_t left = word(a, tree == 0 ? 1 : 3), rw = word(a, tree == 0 ? 2 : 4);
        uint64_t right = rw & ~3ull, balance = rw & 3;
        if (key <= low || key >= high) fail("keys out of order");
        if (tree == 1 && word(a, 5) == ~0ull) fail("a chained block in the size tree");
        int hl = walk(tree, left, low, key, level + 1), hr = walk(tree, right, key, high, level + 1);
        if (hl - hr > 1 || hr - hl > 1) fail("unbalanced");
        uint64_t expected = hl > hr ? 0 : hr > hl ? 1 : 2;
        if (balance != expected) fail("stored balance wrong");
        if (tree == 0) {
            by_address[a] = size;
        } else {
            by_size[a] = size;
            uint64_t prev = a;
            for (uint64_t c = word(a, 5), n = 0; c; c = word(c, 4) & ~3ull, n++) {
                if (n > 100000 || c + 48 > b.size()) {
                    fail("chain runs away");
                    break;
                }
                if (word(c, 5) != ~0ull || word(c, 0) != size) fail("chain member wrong");
                if (word(c, 3) != prev) fail("chain back link wrong");
                by_size[c] = size;
                prev = c;
            }
        }
        return 1 + std::max(hl, hr);
    }

    std::string run() {
        uint64_t header = b[1] == 9 ? 72 : file_u64(b, 88);  // kind 9: the basic header
        walk(0, file_u64(b, 40), 0, ~0ull, 0);
        walk(1, file_u64(b, 48), 0, ~0ull, 0);
        if (by_address != by_size) fail("the trees hold different blocks");
        std::map<uint64_t, uint64_t> used;
        // The index: nodes and the components at positions index_base .. + count - 1.
        int depth = (uint8_t)b[7];
        uint32_t base = file_u32(b, 8), first = file_u32(b, 12), next = file_u32(b, 16);
        std::vector<std::pair<uint64_t, int>> nodes;
        std::function<void(uint64_t, int, uint64_t)> index = [&](uint64_t a, int level, uint64_t prefix) {
            if (level == depth) {
                uint64_t p = prefix;
                if (p >= base && p < base + (uint64_t)(next - first)) {
                    if (!a) fail("a component without a block");
                    else components[p - base + first] = a;
                    if (a) used[a] = std::max<uint64_t>(48, 24 + file_u64(b, a) % (1ull << 32) + ((uint64_t)file_u32(b, a + 8) << 32));
                } else if (a) {
                    fail("an index entry outside the components");
                }
                return;
            }
            if (!a) return;
            used[a] = 128;
            for (int i = 0; i < 16; i++) index(word(a, i), level + 1, prefix * 16 + (uint64_t)i);
        };
        index(file_u64(b, 24), 0, 0);
        if (file_u64(b, 32)) used[file_u64(b, 32)] = std::max<uint64_t>(48, 24 + file_u32(b, file_u64(b, 32)));
        std::map<uint64_t, uint64_t> all = used;
        for (auto &f : by_address) {
            if (all.count(f.first)) fail("a block both used and free");
            all[f.first] = f.second;
        }
        uint64_t at = header;
        for (auto &e : all) {
            if (e.first != at) {
                fail("a gap or an overlap at " + std::to_string(e.first) + " (expected " + std::to_string(at) + ")");
                break;
            }
            at = e.first + e.second;
        }
        if (at != ~0ull) fail("the tail does not reach the end of the address space");
        return fault;
    }
};

inline std::string check_file(const std::string &path) { return FileCheck(read_file(path)).run(); }
