// qwin's global atom table: a slot per atom number (0xC000 + index), a free slot reused first.
#include "host/window/atoms.h"

#include <mutex>
#include <string>
#include <vector>

#include "host/window/user.h"

namespace {

struct AtomEntry {
    std::u16string name;
    uint32_t count;  // 0: a free slot
};

std::mutex atom_lock;
std::vector<AtomEntry> atom_table;
const size_t ATOM_SLOTS = 0x10000 - QW_ATOM_FIRST;

AtomEntry *atom_entry(QwAtom atom) {
    if (atom < QW_ATOM_FIRST) return nullptr;
    size_t i = atom - QW_ATOM_FIRST;
    if (i >= atom_table.size() || !atom_table[i].count) return nullptr;
    return &atom_table[i];
}

size_t atom_name_length(const char16_t *name) {
    size_t n = 0;
    while (name && name[n] && n <= (size_t)QW_ATOM_MAX_NAME) n++;
    return n;
}

// The slot of the name, atom_table.size() when absent.
size_t atom_find_slot(const char16_t *name) {
    for (size_t i = 0; i < atom_table.size(); i++)
        if (atom_table[i].count && qw_names_equal(atom_table[i].name, name)) return i;
    return atom_table.size();
}

}  // namespace

QwAtom qw_global_add_atom(const char16_t *name) {
    size_t n = atom_name_length(name);
    if (n == 0 || n > (size_t)QW_ATOM_MAX_NAME) return 0;
    std::lock_guard<std::mutex> hold(atom_lock);
    size_t i = atom_find_slot(name);
    if (i < atom_table.size()) {
        atom_table[i].count++;
        return (QwAtom)(QW_ATOM_FIRST + i);
    }
    for (i = 0; i < atom_table.size() && atom_table[i].count; i++) {}
    if (i == atom_table.size()) {
        if (i >= ATOM_SLOTS) return 0;
        atom_table.push_back({});
    }
    atom_table[i] = {std::u16string(name, n), 1};
    return (QwAtom)(QW_ATOM_FIRST + i);
}

QwAtom qw_global_find_atom(const char16_t *name) {
    size_t n = atom_name_length(name);
    if (n == 0 || n > (size_t)QW_ATOM_MAX_NAME) return 0;
    std::lock_guard<std::mutex> hold(atom_lock);
    size_t i = atom_find_slot(name);
    return i < atom_table.size() ? (QwAtom)(QW_ATOM_FIRST + i) : 0;
}

uint32_t qw_register_window_message(const char16_t *name) {
    QwAtom a = qw_global_find_atom(name);
    return a ? a : qw_global_add_atom(name);
}

QwAtom qw_global_delete_atom(QwAtom atom) {
    std::lock_guard<std::mutex> hold(atom_lock);
    AtomEntry *e = atom_entry(atom);
    if (!e) return atom;
    if (--e->count == 0) e->name.clear();
    return 0;
}

int qw_global_get_atom_name(QwAtom atom, char16_t *buf, int size) {
    std::lock_guard<std::mutex> hold(atom_lock);
    AtomEntry *e = atom_entry(atom);
    if (!e || !buf || size <= 0) return 0;
    size_t n = e->name.size() < (size_t)size - 1 ? e->name.size() : (size_t)size - 1;
    e->name.copy(buf, n);
    buf[n] = 0;
    return (int)n;
}

size_t qw_atom_count() {
    std::lock_guard<std::mutex> hold(atom_lock);
    size_t n = 0;
    for (const AtomEntry &e : atom_table) n += e.count != 0;
    return n;
}
