// The handle table shared by every kind of qwin handle (windows, menus, drawing objects, DCs,
// global memory). A handle is a nonzero 32-bit integer: the slot number plus one in the low 20
// bits and the slot's generation (1 to 4095) above them, so every handle is above 512 and a
// handle of a removed record never names a record again: removing bumps the slot's generation,
// and a slot whose generation is used up is retired rather than reused.
//
// The table owns its records (one allocation each, so a record's address stays put while the
// table grows and while a caller that holds it sends messages that create more). Callers lock
// around it where other threads look handles up.
//
// The table is QwTable.
#pragma once

#include <cstdint>
#include <vector>

const uint32_t QW_SLOT_BITS = 20;
const uint32_t QW_SLOT_MASK = (1u << QW_SLOT_BITS) - 1;
const uint32_t QW_GEN_LAST = (1u << (32 - QW_SLOT_BITS)) - 1;

template <class T> struct QwTable {
    std::vector<T *> records;    // by slot; null while free or retired
    std::vector<uint32_t> gens;  // the generation of the slot's current or next record
    std::vector<uint32_t> unused;// free slots, reused last-in first-out
    size_t live = 0;

    QwTable() = default;
    QwTable(const QwTable &) = delete;
    ~QwTable() {
        for (T *r : records) delete r;
    }

    // A new record (value-initialised); its handle in *handle.
    T *add(uint32_t *handle) {
        uint32_t slot;
        if (!unused.empty()) {
            slot = unused.back();
            unused.pop_back();
        } else {
            if (records.size() >= QW_SLOT_MASK) return nullptr;
            slot = (uint32_t)records.size();
            records.push_back(nullptr);
            gens.push_back(1);
        }
        records[slot] = new T();
        live++;
        *handle = gens[slot] << QW_SLOT_BITS | (slot + 1);
        return records[slot];
    }

    // The record of a handle, null for 0, a stale handle or one never given.
    T *get(uint32_t handle) const {
        uint32_t slot = (handle & QW_SLOT_MASK) - 1, gen = handle >> QW_SLOT_BITS;
        if (slot >= records.size() || !records[slot] || gens[slot] != gen) return nullptr;
        return records[slot];
    }

    // Frees the record of a live handle; answers whether there was one.
    bool remove(uint32_t handle) {
        T *r = get(handle);
        if (!r) return false;
        uint32_t slot = (handle & QW_SLOT_MASK) - 1;
        delete r;
        records[slot] = nullptr;
        live--;
        if (++gens[slot] <= QW_GEN_LAST) unused.push_back(slot);
        return true;
    }

    // Calls fn(handle, record) for every live record, in slot order; fn may remove records.
    template <class F> void each(F fn) const {
        for (size_t i = 0; i < records.size(); i++)
            if (records[i]) fn(gens[i] << QW_SLOT_BITS | (uint32_t)(i + 1), records[i]);
    }
};
