// File names and file errors shared by the file functions.
#include "files/filenames.h"

#include <cerrno>

#include "err.h"
#include "files/component/cfformat.h"
#include "memory/pockutil.h"
#include "sysfns/sysvar.h"

static constexpr char FILENAMES_SOURCE[] = "filenames";

const char16_t *ext_for_listing(const char32_t *name, size_t n) {
    static const char32_t *const Special[] = {U"CLEAR WS", U"CONTINUE"};
    if (n == 8)
        for (const char32_t *s : Special) {
            size_t i = 0;
            while (i < 8 && name[i] == s[i]) i++;
            if (i == 8) return u"";
        }
    return ext_to_append(name, n, u".");
}

int qf_name_check(Word arg, const char16_t *ext, char32_t *out) {
    Word *p = (uint64_t)arg >= SMALL_CODE_LIMIT ? ws_ptr(arg) : nullptr;
    int type = p && ws_kind(p) == BK_SIMPLE ? ws_elem_type(p) : -1;
    if (type != ET_CHAR8 && type != ET_CHAR16 && type != ET_CHAR32 && type != ET_CHARAV)
        err_raise(EN_FILE_NAME, CFD_INVALID_FILENAME, 0, FILENAMES_SOURCE, 1);
    if (ws_rank(p) > 1) err_raise(EN_RANK, CFD_INVALID_FILENAME, 0, FILENAMES_SOURCE, 2);
    Word count = ws_array_count(p);
    if (count > 260 + 1024) err_raise(EN_FILE_NAME, CFD_INVALID_FILENAME, 0, FILENAMES_SOURCE, 3);
    char32_t name[260 + 1024 + 1];
    int64_t n = pk_chars_to_str32(p, name, count);
    while (n > 0 && name[n - 1] == U' ') n--;
    if (n < 1 || n > 260) err_raise(EN_FILE_NAME, CFD_INVALID_FILENAME, 0, FILENAMES_SOURCE, 4);
    for (int64_t i = 0; i < n; i++)
        if (!name[i]) err_raise(EN_FILE_NAME, CFD_INVALID_FILENAME, 0, FILENAMES_SOURCE, 5);
    const char16_t *e = ext_to_append(name, (size_t)n, ext);
    int64_t k = 0;
    while (e[k]) k++;
    if (n + k > QF_NAME_MAX) err_raise(EN_FILE_NAME, CFD_INVALID_FILENAME, 0, FILENAMES_SOURCE, 6);
    for (int64_t i = 0; i < n; i++) out[i] = name[i];
    for (int64_t i = 0; i < k; i++) out[n + i] = e[i];
    out[n + k] = 0;
    return (int)n;
}

uint32_t file_errno_error(int e) {
    switch (e) {
    case ENOENT: case ENXIO: case EEXIST: case EXDEV: case ENODEV: case ENOTDIR: case EISDIR:
    case EINVAL: case ENOTTY: case ENAMETOOLONG: case ELOOP:
        return EN_FILE_NAME;
    case EIO: case EDEADLK:
        return EN_FILE_SYSTEM;
    case ENOMEM: case ENFILE: case EMFILE: case EMLINK: case ENOLCK:
        return EN_FILE_TIES_USED_UP;
    case EFBIG: case ENOSPC: case EDQUOT:
        return EN_FILE_FULL;
    default:
        return EN_FILE_ACCESS;
    }
}

uint32_t file_io_errno_error(int e) {
    uint32_t en = file_errno_error(e);
    return en == EN_FILE_NAME ? EN_FILE_ACCESS : en;
}

int str32_icmp_n(const char32_t *a, const char32_t *b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        char32_t x = a[i], y = b[i];
        if (x >= U'a' && x <= U'z') x -= 32;
        if (y >= U'a' && y <= U'z') y -= 32;
        if (x != y) return x < y ? -1 : 1;
        if (!x) break;
    }
    return 0;
}

int name_char_test(char32_t c, int skip) {
    static const char32_t Extra[] = U".⎕_∆⍙¯ÀÄÅÆÉÑÖØÜßàáâäåæçèéêëíîïñóôöøùúûü";
    if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
        (c >= 0x24B6 && c <= 0x24CF))
        return 1;
    if (skip < 0) skip = 0;
    for (size_t i = (size_t)skip; i < sizeof Extra / sizeof Extra[0] - 1; i++)
        if (Extra[i] == c) return 1;
    return 0;
}
