// ⎕FLIB ⎕FNAMES ⎕FNUMS and the shared name list (see cflib.h).
#include "files/component/cflib.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/parseint.h"
#include "err.h"
#include "files/component/cfformat.h"
#include "files/component/cftie.h"
#include "files/filenames.h"
#include "memory/pockutil.h"
#include "names/external/hostfile.h"

namespace {

const char CFLIB_SOURCE[] = "qfile2";
enum : int32_t { CFLIB_D_RIGHT = 42 };
enum CflibLine : int32_t { CFLIB_L_RANK = 60, CFLIB_L_TYPE = 61, CFLIB_L_LONG = 62 };
const Word LIST_ROOM = 16;

// A character matrix of rows names (slot: nested vector of count character vectors).
Word *names_matrix(Word list, Word count) {
    Word columns = 0;
    for (Word i = 0; i < count; i++) {
        Word c = ws_array_count(ws_ptr(ws_array_data(ws_ptr(list))[i]));
        if (c > columns) columns = c;
    }
    if (count == 0) {
        Word *m = ws_alloc_array(ET_CHAR8, 2, 0);
        m[3] = m[4] = 0;
        return m;
    }
    LocalRoot hold;
    ws_add_ref(list);
    roots_link(&hold, list);
    Word *m = pk_alloc_matrix(ET_CHAR32, count, columns);
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(m));
    char32_t row[QF_NAME_BUFFER + SCANDIR_PATH_MAX + 2];
    for (Word i = 0; i < count; i++) {
        Word *item = ws_ptr(ws_array_data(ws_ptr(hold.value))[i]);
        int64_t k = pk_chars_to_str32(item, row, ws_array_count(item));
        for (Word j = 0; j < columns; j++) *d++ = j < k ? row[j] : U' ';
    }
    slot_release(&hold.value);
    roots_unlink(&hold);
    pk_squeeze(m);
    return m;
}

// Whether the open file starts with a complete component-file header.
bool is_component_file(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    uint8_t head[64];
    if (pread(fd, head, 2, 0) != 2 || head[0] != CF_MAGIC) return false;
    CfKindProps p;
    if (cf_kind_decode(head[1], &p) != 0) return false;
    ssize_t want = p.w ? 64 : 44;
    return pread(fd, head, (size_t)want, 0) == want;
}

// The directory scan's handler: a component file's path goes into the list.
void flib_entry(const char32_t *path, const char32_t *entry, void *context) {
    if (scandir_is_dots(entry)) return;
    char utf8[PATH_MAX];
    if (path_to_utf8(utf8, sizeof utf8, path) != 0) return;
    int fd = open(utf8, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    bool keep = is_component_file(fd);
    close(fd);
    if (!keep) return;
    size_t n = 0;
    while (path[n]) n++;
    const char16_t *suffix = ext_for_listing(path, n);
    char32_t name[SCANDIR_PATH_MAX + 4];
    memcpy(name, path, n * sizeof(char32_t));
    while (*suffix) name[n++] = *suffix++;
    flib_add_name(static_cast<FlibList *>(context), name, n);
}

}  // namespace

void flib_begin(FlibList *list) {
    roots_link(&list->items);
    list->count = 0;
}

void flib_add_name(FlibList *list, const char32_t *name, size_t n) {
    if (!list->items.value) list->items.value = ws_word(ws_alloc_array(ET_POINTER, 1, LIST_ROOM));
    else if (list->count == ws_array_count(ws_ptr(list->items.value)))
        pk_extend_vector(&list->items.value, list->count);
    Word v = ws_word(n ? pk_vector_from_str32n(name, n) : pk_vector_from_str32(nullptr));
    ws_array_data(ws_ptr(list->items.value))[list->count++] = v;
}

void flib_finish(FlibList *list) {
    Word *m = list->items.value ? names_matrix(list->items.value, list->count)
                                : names_matrix(0, 0);
    slot_release(&list->items.value);
    roots_unlink(&list->items);
    pi_reg_set(REG_RSLT, ws_word(m));
}

void quad_flib() {
    Word r = Rarg();
    Word *a = pi_is_block(r) ? ws_ptr(r) : nullptr;
    if (a && ws_rank(a) > 1) err_raise(EN_RANK, CFLIB_D_RIGHT, 0, CFLIB_SOURCE, CFLIB_L_RANK);
    if (!a || ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR))
        err_raise(EN_DOMAIN, CFLIB_D_RIGHT, 0, CFLIB_SOURCE, CFLIB_L_TYPE);
    if (ws_array_count(a) > QF_NAME_MAX) err_raise(EN_LIMIT, CFD_INVALID_FILENAME, 0, CFLIB_SOURCE, CFLIB_L_LONG);
    char32_t dir[QF_NAME_MAX + 1];
    pk_chars_to_str32(a, dir, QF_NAME_MAX);
    FlibList list;
    flib_begin(&list);
    scandir_walk(dir, flib_entry, &list, 0);
    flib_finish(&list);
}

void fnames_value() {
    FlibList list;
    flib_begin(&list);
    for (const TieSlot &t : TieTable) {
        if (t.tie <= 0) continue;
        const char32_t *name = cf_name_of(&t);
        size_t n = 0;
        while (name && name[n]) n++;
        flib_add_name(&list, name, n);
    }
    flib_finish(&list);
}

void fnums_value() {
    Word n = 0;
    for (const TieSlot &t : TieTable) n += t.tie > 0;
    Word *v = ws_alloc_array(ET_INT32, 1, n);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
    for (const TieSlot &t : TieTable)
        if (t.tie > 0) *d++ = t.tie;
    pi_reg_set(REG_RSLT, ws_word(v));
}
