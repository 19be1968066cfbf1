// ⎕NINFO and the name, existence and property helpers of the file-system functions (see pff.h).
//
// Plan:
//  - The options are walked first, then the left argument's property numbers are read once
//    (a number outside 0-7 is kept as -1, which reports the empty numeric vector).
//  - One file is collected into the result (a nested array of the left argument's shape): each
//    property is computed once per file, however often it is asked for. With Wildcard each item
//    of the result is a vector with one value per matching entry, grown by doubling; at the end
//    each is cut to the matches and simplified, and then the whole result is simplified, so that
//    type and size come back simple while names and times stay enclosed.
//  - An empty left argument still computes the name, made of blanks, as the prototype of the
//    empty result.
//  - Settled here: "." and ".." are not hidden (they stand for folders, not for entries whose
//    names start with a dot).
#include <cerrno>
#include <climits>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "core/parseint.h"
#include "err.h"
#include "files/component/cfformat.h"
#include "files/filenames.h"
#include "files/pff.h"
#include "files/qnfiles.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/external/hostfile.h"
#include "operators/variant.h"
#include "sysfns/delay.h"

Word *pff_chars_vector(const char32_t *s, size_t n) {
    if (n == 0) return pk_vector_from_str32(nullptr);
    Word *v = pk_vector_from_str32n(s, n);
    pk_squeeze(v);
    return v;
}

namespace {

const char PFF_SOURCE[] = "pff";
enum PffDetail : int32_t {
    D_BAD_OPTION = 25, D_PATTERN = 53, PFF_D_LEFT = 315, D_NAME_LONG = 347, D_DIRECTORY = 351,
    PFF_D_NAME = 352,
};
enum PffLine : int32_t {
    L_RANK = 10, L_TYPE = 11, L_LONG = 12, L_EMPTY = 13, L_OPTION = 14, PFF_L_LEFT = 15,
    PFF_L_EXISTS = 16, L_ROOT = 17, PFF_L_DIRECTORY = 18, L_NOT_DIRECTORY = 19, PFF_L_TIE = 20, L_NUL = 21,
};
const int PROPERTY_COUNT = 8;
const Word WILDCARD_ROOM = 64;


char32_t name_buffer[PFF_NAME_MAX + 1];

// The name as UTF-8 for the system; false when it cannot be (errno set).
bool utf8_name(char *out, const char32_t *name) {
    int e = path_to_utf8(out, PATH_MAX, name);
    if (e) errno = e;
    return e == 0;
}

int status_of(const char32_t *name, struct stat *st, int follow) {
    char path[PATH_MAX];
    if (!utf8_name(path, name)) return -1;
    return follow ? stat(path, st) : lstat(path, st);
}

size_t length_of(const char32_t *s) {
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

Word *pff_text_vector(const char *s) {
    char32_t buf[512];
    Word n = utf32_from_utf8(buf, sizeof buf / sizeof buf[0], s, strlen(s));
    return pff_chars_vector(buf, n < 0 ? 0 : (size_t)n);
}

Word *pff_empty_numeric() { return ws_alloc_array(ET_BOOL, 1, 0); }

// The last component of the name, a trailing '/' aside.
bool is_hidden(const char32_t *name) {
    size_t n = length_of(name);
    while (n > 1 && name[n - 1] == U'/') n--;
    size_t start = n;
    while (start > 0 && name[start - 1] != U'/') start--;
    size_t k = n - start;
    if (k == 0 || name[start] != U'.') return false;
    return !(k == 1 || (k == 2 && name[start + 1] == U'.'));
}

Word *time_vector(const FileFacts *f) {
    int32_t t[7] = {0, 0, 0, 0, 0, 0, 0};
    if (f->known) local_time_fields(f->status.st_mtim, t);
    Word *v = ws_alloc_array(ET_INT32, 1, 7);
    memcpy(ws_array_data(v), t, sizeof t);
    pk_squeeze(v);
    return v;
}

Word *owner_name(const FileFacts *f) {
    char text[600];
    uid_t uid = f->status.st_uid;
    struct passwd pw, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found)
        snprintf(text, sizeof text, "\\%s", found->pw_name);
    else
        snprintf(text, sizeof text, "\\%u", (unsigned)uid);
    return pff_text_vector(text);
}

Word *link_target(const char32_t *name, const FileFacts *f) {
    char path[PATH_MAX], target[PATH_MAX];
    if (f->link_kind != 2 || !name || !utf8_name(path, name)) return pk_vector_from_str32(nullptr);
    ssize_t k = readlink(path, target, sizeof target - 1);
    if (k <= 0) return pk_vector_from_str32(nullptr);
    target[k] = 0;
    return pff_text_vector(target);
}

}  // namespace

// ---- Names and existence ----

const char32_t *pff_name_arg(Word arg, int flags, int32_t detail) {
    if (!ws_is_block(arg)) err_raise(EN_DOMAIN, detail, 0, PFF_SOURCE, L_TYPE);
    Word *a = ws_ptr(arg);
    if (ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR)) {
        // An empty array of another type is no name either.
        err_raise(ws_rank(a) > 1 ? EN_RANK : EN_DOMAIN, detail, 0, PFF_SOURCE, L_TYPE);
    }
    if (ws_rank(a) > 1) err_raise(EN_RANK, detail, 0, PFF_SOURCE, L_RANK);
    Word n = ws_array_count(a);
    if (n > PFF_NAME_MAX) err_raise(EN_LIMIT, D_NAME_LONG, 0, PFF_SOURCE, L_LONG);
    pk_chars_to_str32(a, name_buffer, PFF_NAME_MAX);
    // A NUL would cut the name short, and another file would be named.
    for (Word i = 0; i < n; i++)
        if (!name_buffer[i]) err_raise(EN_DOMAIN, detail, 0, PFF_SOURCE, L_NUL);
    if (!name_buffer[0] && !(flags & PFF_ALLOW_EMPTY)) err_raise(EN_DOMAIN, detail, 0, PFF_SOURCE, L_EMPTY);
    if (flags & PFF_SLASHES)
        for (char32_t *p = name_buffer; *p; p++)
            if (*p == U'\\') *p = U'/';
    return name_buffer;
}

int pff_exists(const char32_t *name, int follow) {
    struct stat st;
    size_t n = length_of(name);
    bool exists = status_of(name, &st, follow) == 0 && (n == 0 || name[n - 1] != U'/' || S_ISDIR(st.st_mode));
    if (!exists) errno = ENOENT;
    return exists;
}

// ---- Facts and properties ----

void pff_file_facts(const NinfoOptions *options, FileFacts *facts, const char32_t *name, int fd) {
    memset(facts, 0, sizeof *facts);
    facts->fd = fd;
    if (fd >= 0) {
        facts->known = fstat(fd, &facts->status) == 0;
        return;
    }
    facts->known = status_of(name, &facts->status, 0) == 0;
    if (facts->known && S_ISLNK(facts->status.st_mode)) {
        facts->link_kind = 2;
        if (options->follow) {
            // The link's target speaks for it; a dangling link is not known.
            facts->link_kind = 0;
            facts->known = status_of(name, &facts->status, 1) == 0;
        }
    }
}

int pff_type_code(const FileFacts *f) {
    if (!f->known) return 0;
    if (f->link_kind == 2) return 4;
    mode_t m = f->status.st_mode;
    if (S_ISDIR(m)) return 1;
    if (S_ISCHR(m)) return 3;
    if (S_ISREG(m)) return 2;
    return 5;
}

int pff_entry_type(const char32_t *name) {
    NinfoOptions o = {0, 0, 0};
    FileFacts f;
    pff_file_facts(&o, &f, name, -1);
    return f.known ? pff_type_code(&f) : -1;
}

Word *pff_property(int number, const char32_t *name, const FileFacts *f) {
    char text[64];
    switch (number) {
    case 0:
        return pff_chars_vector(name, length_of(name));
    case 1:
        return pk_int_scalar(pff_type_code(f));
    case 2: {
        uint64_t size = f->known ? (uint64_t)f->status.st_size : 0;
        return size <= 2147483647 ? pk_int_scalar((int32_t)size) : pk_dec_scalar_u64(size);
    }
    case 3:
        return time_vector(f);
    case 4:
        if (!f->known) return pk_vector_from_str32(nullptr);
        snprintf(text, sizeof text, "S-1-22-1-%u", (unsigned)f->status.st_uid);
        return pff_text_vector(text);
    case 5:
        return f->known ? owner_name(f) : pk_vector_from_str32(nullptr);
    case 6:
        // A tie's file is reported through its descriptor, never as hidden.
        return pk_int_scalar(!f->known ? -1 : f->fd < 0 && name && is_hidden(name));
    case 7:
        return link_target(name, f);
    default:
        return pff_empty_numeric();
    }
}

void pff_option(int code, Word *value, void *context, int is_ref) {
    NinfoOptions *o = static_cast<NinfoOptions *>(context);
    if (is_ref || !ws_is_block(*value)) err_raise(EN_DOMAIN, D_BAD_OPTION, 0, PFF_SOURCE, L_OPTION);
    int32_t v = pk_scalar_to_int(ws_ptr(*value), D_BAD_OPTION);
    if (v != 0 && v != 1) err_raise(EN_DOMAIN, D_BAD_OPTION, 0, PFF_SOURCE, L_OPTION);
    if (code == 2) o->follow = v;
    else o->wildcard = v;
}

// ---- Collecting ----

namespace {

// One call's collection.
struct Collect {
    const NinfoOptions *options;
    Word *numbers;   // slot: ET_INT32 vector of property numbers (-1 for the others)
    Word *result;    // slot: the result, 0 until the first file
    int64_t count;   // items of the left argument
    int64_t matches;
};

int64_t slots_of(const Collect *c) { return c->count ? c->count : 1; }

int32_t pff_number_at(const Collect *c, int64_t j) {
    return reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(*c->numbers)))[j];
}

// The result: a nested array of the left argument's shape (a scalar without one); with
// Wildcard every item a vector of WILDCARD_ROOM values.
void pff_result_alloc(Collect *c) {
    // The left argument is read from its register after the allocation, which may move it.
    int rank = ws_is_block(Larg()) ? ws_rank(ws_ptr(Larg())) : 0;
    Word *r = ws_alloc_array(ET_POINTER, rank, c->count);
    Word *l = ws_is_block(Larg()) ? ws_ptr(Larg()) : nullptr;
    for (int i = 0; i < rank; i++) r[3 + i] = l[3 + i];
    *c->result = ws_word(r);
    if (!c->options->wildcard) return;
    for (int64_t j = 0; j < slots_of(c); j++) {
        Word v = ws_word(ws_alloc_array(ET_POINTER, 1, WILDCARD_ROOM));
        ws_array_data(ws_ptr(*c->result))[j] = v;
    }
}

// Stores the value at item j of the result (at position index of its vector with Wildcard).
void result_store(Collect *c, int64_t j, Word value, int64_t index) {
    ws_add_ref(value);
    if (!c->options->wildcard) {
        ws_array_data(ws_ptr(*c->result))[j] = value;
        return;
    }
    LocalRoot item, held;
    roots_link(&held, value);
    Word *slot = &ws_array_data(ws_ptr(*c->result))[j];
    roots_link(&item, *slot);
    *slot = 0;
    Word length = ws_ptr(item.value)[3];
    // Lengthened by as many items as the index: it doubles.
    if (index >= length) pk_extend_vector(&item.value, index);
    ws_array_data(ws_ptr(item.value))[index] = held.value;
    held.value = 0;
    ws_array_data(ws_ptr(*c->result))[j] = item.value;
    item.value = 0;
    roots_unlink(&item);
    roots_unlink(&held);
}

// Gathers the facts of one file and stores its properties at index.
void pff_collect(Collect *c, const char32_t *name, int fd, int64_t index) {
    FileFacts facts;
    pff_file_facts(c->options, &facts, name, fd);
    char32_t blanks[PFF_NAME_MAX + 1];
    if (c->count == 0 && name) {
        size_t n = length_of(name);
        for (size_t i = 0; i < n; i++) blanks[i] = U' ';
        blanks[n] = 0;
        name = blanks;
    }
    if (!*c->result) pff_result_alloc(c);
    LocalRoot cache[PROPERTY_COUNT + 1];
    for (LocalRoot &r : cache) roots_link(&r);
    for (int64_t j = 0; j < slots_of(c); j++) {
        int32_t number = pff_number_at(c, j);
        int key = number >= 0 && number < PROPERTY_COUNT ? number : PROPERTY_COUNT;
        if (!cache[key].value) cache[key].value = ws_word(pff_property(number, name, &facts));
        result_store(c, j, cache[key].value, index);
    }
    for (int k = PROPERTY_COUNT; k >= 0; k--) {
        slot_release(&cache[k].value);
        roots_unlink(&cache[k]);
    }
}

// An empty vector whose prototype is that of property number's values.
Word *empty_values(int32_t number) {
    if (number == 1 || number == 2 || number == 6 || number < 0 || number >= PROPERTY_COUNT)
        return pff_empty_numeric();
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, 0)));
    FileFacts none;
    memset(&none, 0, sizeof none);
    Word proto = ws_word(number == 3 ? time_vector(&none) : pk_vector_from_str32(nullptr));
    ws_array_data(ws_ptr(v.value))[0] = proto;
    roots_unlink(&v);
    return ws_ptr(v.value);
}

// Wildcard: every item cut to the matches and simplified, or the empty vectors of no match.
void wildcard_finish(Collect *c) {
    if (!*c->result) pff_result_alloc(c);
    LocalRoot item;
    roots_link(&item);
    for (int64_t j = 0; j < slots_of(c); j++) {
        Word *slot = &ws_array_data(ws_ptr(*c->result))[j];
        item.value = *slot;
        *slot = 0;
        if (c->matches == 0) {
            slot_release(&item.value);
            item.value = ws_word(empty_values(pff_number_at(c, j)));
        } else {
            vector_truncate(ws_ptr(item.value), c->matches);
            pk_simplify(&item.value);
        }
        ws_array_data(ws_ptr(*c->result))[j] = item.value;
        item.value = 0;
    }
    roots_unlink(&item);
}

// The directory scan's handler: a matching entry is collected at the next index.
void match_entry(const char32_t *path, const char32_t *name, void *context) {
    if (scandir_is_dots(name)) return;
    Collect *c = static_cast<Collect *>(context);
    char utf8[4 * PFF_NAME_MAX + 1];
    Word k = chars_to_utf8(name, 4, (Word)length_of(name), utf8, sizeof utf8 - 1);
    if (k < 0) return;
    utf8[k] = 0;
    if (!glob_match(utf8)) return;
    pff_collect(c, path, -1, c->matches++);
}

// The length of the root of a wildcard name: "//server/share" or a drive "X:"; 0 for none.
size_t wildcard_root(const char32_t *name, size_t n) {
    if (n >= 2 && name[0] == U'/' && name[1] == U'/') {
        size_t server = 2;
        while (server < n && name[server] != U'/') server++;
        // The server name, a '/', then a share name.
        if (server == 2 || server + 1 >= n || name[server + 1] == U'/')
            err_raise(EN_DOMAIN, D_DIRECTORY, 0, PFF_SOURCE, L_ROOT);
        size_t share = server + 1;
        while (share < n && name[share] != U'/') share++;
        return share;
    }
    bool letter = n >= 2 && ((name[0] >= U'A' && name[0] <= U'Z') || (name[0] >= U'a' && name[0] <= U'z'));
    return letter && name[1] == U':' ? 2 : 0;
}

// Collects the entries that match the name's last component; false when the name has no
// last component (it is then taken as without Wildcard).
bool wildcard_scan(Collect *c, const char32_t *name) {
    size_t n = length_of(name);
    size_t root = wildcard_root(name, n);
    size_t last = n;
    while (last > root && name[last - 1] != U'/') last--;
    if (last == n) return false;
    LocalRoot pattern;
    roots_link(&pattern, ws_word(pk_vector_from_str32n(name + last, n - last)));
    glob_compile(&pattern.value, 0);
    slot_release(&pattern.value);
    roots_unlink(&pattern);
    char32_t folder[PFF_NAME_MAX + 1];
    memcpy(folder, name, last * sizeof(char32_t));
    folder[last] = 0;
    if (last) {
        struct stat st;
        if (status_of(folder, &st, 1) != 0) {
            int e = errno;
            err_raise(file_errno_error(e), D_DIRECTORY, file_os_word(e), PFF_SOURCE, PFF_L_DIRECTORY);
        }
        if (!S_ISDIR(st.st_mode)) err_raise(EN_FILE_NAME, D_DIRECTORY, 0, PFF_SOURCE, L_NOT_DIRECTORY);
    }
    scandir_walk(folder, match_entry, c, 1);
    glob_free();
    return true;
}

// The left argument's property numbers into *slot (at least one: 0 for an empty left).
int64_t pff_read_numbers(Word *slot) {
    Word l = Larg();
    if (!ws_is_block(l)) {
        Word *v = ws_alloc_array(ET_INT32, 1, 1);
        reinterpret_cast<int32_t *>(ws_array_data(v))[0] = 0;
        *slot = ws_word(v);
        return 1;
    }
    Word *a = ws_ptr(l);
    Word count = ws_array_count(a);
    if (ws_kind(a) != BK_SIMPLE ||
        (count && !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC)))
        err_raise(EN_DOMAIN, PFF_D_LEFT, 0, PFF_SOURCE, PFF_L_LEFT);
    *slot = ws_word(ws_alloc_array(ET_INT32, 1, count ? count : 1));
    reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(*slot)))[0] = 0;
    if (!count) return 0;
    LocalRoot hold;
    ws_add_ref(Larg());
    roots_link(&hold, Larg());
    Accessor acc;
    acc_open_as_detail(&acc, &hold.value, ACC_SIGNED64, PFF_D_LEFT);
    for (Word i = 0; i < count; i++) {
        acc_next(&acc);
        int64_t v;
        memcpy(&v, acc.item, sizeof v);
        reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(*slot)))[i] =
            v >= 0 && v < PROPERTY_COUNT ? (int32_t)v : -1;
    }
    hold.acc = nullptr;
    slot_release(&hold.value);
    roots_unlink(&hold);
    return count;
}

}  // namespace

void quad_ninfo() {
    NinfoOptions o = {0, 1, 0};
    variant_for_each_option(reg_ctx.frame_list, NinfoOptionTable, 1, pff_option, &o);
    LocalRoot numbers, result;
    roots_link(&numbers);
    roots_link(&result);
    int64_t count = pff_read_numbers(&numbers.value);
    Collect c = {&o, &numbers.value, &result.value, count, 0};
    Word *arg = pi_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (arg && ws_kind(arg) == BK_SIMPLE && !(ElementTypeInfoTable[ws_elem_type(arg)].flags & ETF_CHAR)) {
        // A native tie: its recorded name, the facts through its descriptor.
        NtieArgs a;
        NativeTie *t = ntie_lookup(ntie_number_arg(1, 1, 0, &a));
        o.wildcard = 0;
        pff_collect(&c, t->name, t->fd, 0);
    } else {
        char32_t name[PFF_NAME_MAX + 1];
        memcpy(name, pff_name_arg(Rarg(), PFF_SLASHES, PFF_D_NAME), sizeof name);
        if (!o.wildcard || !wildcard_scan(&c, name)) {
            if (!pff_exists(name, o.follow)) {
                int e = errno;
                o.os_error = file_os_word(e);
                err_raise(file_errno_error(e), PFF_D_NAME, o.os_error, PFF_SOURCE, PFF_L_EXISTS);
            }
            o.wildcard = 0;
            pff_collect(&c, name, -1, 0);
        } else {
            wildcard_finish(&c);
        }
    }
    pk_simplify(&result.value);
    slot_release(&Rslt());
    Rslt() = result.value;
    result.value = 0;
    roots_unlink(&result);
    slot_release(&numbers.value);
    roots_unlink(&numbers);
}
