// The symbol table: every space keeps its names in a threaded binary search tree of SymEntry
// blocks, reached through a root entry. The root entry of the current space sits in RootTable
// slot 5; every lookup that names no table searches that one.
//
// SymEntry (kind 1), words in this order: size, count, flags (the low half of the type word),
// left, right, value, owner (only when flag bit 31 is set), then the name: 16-bit characters
// when flag bit 27 is set (8-bit otherwise), NUL-terminated, padded to whole words.
//
// Counts: an entry's count is one for its parent's child link, one for each in-order thread
// that points at it, and one for each holder outside the tree. The number of tree links that
// lead to an entry always equals the number of its own non-null links (left and right), so an
// entry whose count equals that number has no outside holder.
//
// Lookups answer entries uncounted: a caller that keeps one across another lookup or an
// allocation counts it, since a rebalance drops the dead entries (class 0, no value, no outside
// holder) and compaction may move blocks.
//
// Routines: lookup and insertion (sym_lookup, sym_insert, sym_probe, the sym_lookup_ family;
// sym_find_quiet, a look-up that changes nothing, for the release decision); in-order walks
// (sym_next, sym_count); flatten, rebalance and re-sort (symtab_); unlinking and release
// (sym_release_check, the kind-1 release routine); name classes and their texts (value_name_class,
// name_class_text); descriptions and value sizes; sym_check_entry, the workspace check's rules of
// one entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "memory/ws.h"

// Words of an entry.
const int SYM_LEFT = 3, SYM_RIGHT = 4, SYM_VALUE = 5, SYM_OWNER = 6;

// Flag bits.
const Word SYMF_SYSCODE = 0x3F0;          // bits 4-9: the system code minus 0x700 (class 15)
const Word SYMF_ROOT_COPY = 0x400;        // bit 10: copied from the root entry at insertion
const Word SYMF_THREAD = 0x800;           // bit 11: the right link is an in-order thread
const Word SYMF_CLASS = 0xF000;           // bits 12-15: the name class
const Word SYMF_EDIT = 0xFF0000;          // bits 16-23: key of the editor window on the name
const Word SYMF_MARK = 0x1000000;         // bit 24: transient mark of ⎕CS
const Word SYMF_WIDE = 0x8000000;         // bit 27: the name is 16-bit
const Word SYMF_ATTR28 = 0x10000000;      // bit 28: carried by sym_copy_name
const Word SYMF_SHADOWED = 0x20000000;    // bit 29: shadowed once by a localisation
const Word SYMF_ATTR30 = 0x40000000;      // bit 30: exposed member (sym_lookup_in requires it)
const Word SYMF_OWNED = 0x80000000;       // bit 31: the owner word is present

// Name classes (flag bits 12-15).
enum NameClass {
    NC_UNDEFINED = 0, NC_LABEL = 1, NC_VARIABLE = 2, NC_FUNCTION = 3, NC_OPERATOR = 4,
    NC_METHOD = 7, NC_PROPERTY = 8, NC_NAMESPACE = 9, NC_NAMESPACE_MARKED = 10, NC_ALIAS = 13,
    NC_HIDDEN = 14,  // a value the system keeps under a name no statement can write
    NC_SYSTEM = 15,
};

// Searches never go deeper than this before the table is rebuilt.
const int SYM_MAX_STEPS = 64;

// Lines of the errors raised here (source "symtab").
const int32_t SYM_LINE_NAME_TOO_LONG = 101;  // LIMIT ERROR, detail 70

inline int sym_class(const Word *e) { return (int)((e[2] >> 12) & 15); }
inline void sym_set_class(Word *e, int c) { e[2] = (e[2] & ~SYMF_CLASS) | (Word)c << 12; }
inline bool sym_is_root(const Word *e) { return e[SYM_RIGHT] == 0; }
// The name: at word 7 with an owner word, else at word 6.
inline void *sym_name(Word *e) { return e + ((e[2] & SYMF_OWNED) ? 7 : 6); }
inline bool sym_name_wide(const Word *e) { return (e[2] & SYMF_WIDE) != 0; }
// The name as UTF-16 text, whichever width it is stored in.
inline std::u16string sym_name_u16(Word *e) {
    if (sym_name_wide(e)) return std::u16string(static_cast<const char16_t *>(sym_name(e)));
    std::u16string s;
    for (const uint8_t *c = static_cast<const uint8_t *>(sym_name(e)); *c; c++) s += (char16_t)*c;
    return s;
}

// The insertion callback of a lookup: called with the last entry compared and the direction
// (-1: the new entry becomes parent's left child; +1: it takes over parent's thread); its
// answer is taken as the entry found.
typedef Word *(*SymCallback)(Word *parent, int direction, Word holder, const void *key,
                             size_t length, int chartype);

// The last entry that sym_lookup found or made, before aliases were followed (uncounted).
extern Word *sym_last_found;

// Lookups. chartype is the key's element type: ET_CHARAV and ET_CHAR8 (8-bit units),
// ET_CHAR16, ET_CHAR32; holder is the block that holds the key (0 when none), kept in place
// while an insertion allocates.
Word *sym_lookup(const void *key, size_t length, int chartype, SymCallback callback, Word holder);
Word *sym_insert(Word *parent, int direction, Word holder, const void *key, size_t length,
                 int chartype);
Word *sym_probe(Word *parent, int direction, Word holder, const void *key, size_t length,
                int chartype);
// Makes an entry named as named is (an entry of any table) between before and after, two
// neighbours in the order of the current table (before null: after is the first entry; after
// null: before is the last), without a search. The caller knows the name belongs there and is
// absent. Allocates, as sym_insert.
Word *sym_insert_between(Word *before, Word *after, Word *named);
// The order of the names of two entries of any tables, as the tables sort them: negative, 0 or
// positive.
int sym_name_order(Word *a, Word *b);
Word *sym_lookup_array(SymCallback callback, Word *array);
Word *sym_lookup_own_name(SymCallback callback, Word *entry);
Word *sym_lookup_in(Word *root, const void *key, size_t length, int chartype, int all);
// The entry named as entry is in the table under root, found without inserting, rebuilding or
// following aliases (safe while a release runs); null when absent or deeper than SYM_MAX_STEPS.
Word *sym_find_quiet(Word *root, Word *entry);
// classic: the 256 code points that classic characters stand for (AvuTable's layout).
Word *sym_lookup_text(int wide, const void *text, Word holder, int attr30, int attr28,
                      int set_attrs, const uint16_t *classic);
Word *sym_lookup_trimmed(const char16_t *text, size_t length);
Word *sym_make_visible(Word *entry);
Word *sym_follow_alias(Word *entry);
// Alias records (tag 0x5AD5, 7 words; an IncludeLink is one): word 3 the target's space, word 4
// the slot count 2, word 5 the root entry of that space's table, word 6 the target entry, each
// counted, so that the target, its table and its space outlive every name that leads to them.
const Word SYM_ALIAS_TYPE = 0x5AD5, SYM_ALIAS_WORDS = 7;
// A new alias record (count 1) leading nowhere yet. Allocates.
Word *sym_alias_record_new();
// The entry an alias record leads to (null when none).
Word *sym_alias_target(Word *record);
// The entry of space's table named as entry is (made there without value when absent; aliases
// not followed). Allocates: the caller holds space and entry where compaction finds them.
Word *sym_entry_named_in(Word *space, Word *entry);
// The record leads to target, an entry of space, from now on (counted; what it held released).
// Does not allocate.
void sym_alias_record_set(Word *record, Word *target, Word *space);
// The member (an entry of a class) refers through the link (an alias record) to target, an
// entry of space: the link takes counted references to all three, replacing what it held, the
// member's value becomes the link and its name class the alias class. The member reaches
// whatever target holds from then on; a target without value answers VALUE ERROR where the
// member is used. Does not allocate.
void ns_bind_include_link(Word *link, Word *member, Word *target, Word *space);

// Walks of the current table, in order, through the threads.
Word *sym_next(Word *entry);
Word sym_count();

// Tables.
Word *symtab_new_root();
void symtab_flatten(Word out[2], Word *root);
void symtab_rebalance(Word *root);
void symtab_resort(Word *root);
// The entries of the table under root in order (the root itself not among them): the first
// after entry (null: the first of all), or null after the last.
Word *symtab_next(Word *root, Word *entry);
// The entry after entry (no root) in the order of its table: the root after the last.
Word *symtab_after(Word *entry);
// The number of entries of a table and the words they occupy, without changing it.
void symtab_measure(Word out[2], Word *root);

// Release.
ReleaseAnswer sym_release_check(Word *p);  // the kind-1 release routine
// slot_release of a slot that holds a symbol entry: when the entry's release routine would
// find nothing to do at the count it drops to (a bound entry, or one still held enough), the
// count alone goes down, without the release cascade.
void sym_slot_release(Word *slot);
void sym_release(Word *entry);
void sym_unlink(Word *entry);
void sym_release_owner(Word *entry);

// Classes and descriptions.
int value_name_class(Word value);
int value_space_class(Word value);
const char16_t *name_class_text(Word *entry);
size_t sym_describe_class(Word *entry, char16_t *buffer, size_t capacity);
void sym_describe(Word *entry, char16_t *buffer, size_t capacity, int extra);
Word sym_value_bytes(Word *slot);
int sym_is_shared_var(Word *entry);

// The workspace check's rules of one entry (not a 6-word interned-tree node): 0 when it keeps
// them, else the system error that reports the first broken one: 64 a name class this system
// never gives, or one the value does not agree with (an undefined name with a value, a
// variable, function, operator or namespace without a value of its kind, a hidden name without
// a value; an entry a walk holds in its frame may lack its value); 160 a link that leads to no entry, a child that is a root or cut loose, a missing
// right link outside a root; 161 a child or successor on the wrong side of the entry's name; 165
// a count below the tree links that lead to the entry.
int sym_check_entry(Word *entry);

// Makes the value of the entry in *entry (a root) private when it is shared: the copy is made in
// a root of its own and stored back through *entry, since its allocation may move the entry.
void sym_unshare_value(Word *entry);
