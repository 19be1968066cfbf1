// Script source storage: the lines a fixed script keeps are held compressed (a CompressedSource
// record: the lines as the array compression service deflates them, and the set of character
// codes they use) and expanded when ⎕SRC, the editor or a function's script position asks.
//
// The character set is collected by bisection in a sorted table of at most 257 codes, each new
// code inserted in place: no allocation per character. A compression that fails leaves the
// plain lines; an expansion that fails raises the service's error.
//
// Routines: oo_source_charset, oo_compress_source, oo_compress_info_lines, oo_expand_source (the
// record is a CompressedSource, subtype 0x46).
#include "oo/script.h"

#include <cstring>

#include "core/parseint.h"
#include "decimal/localtrap.h"
#include "interchange/compress.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "err.h"

static const char STORE_SOURCE[] = "oo_store";
enum StoreLine { STORE_LINE_EXPAND = 101 };  // the compression service's error on expansion

bool oo_is_compressed_source(Word v) {
    return pi_is_block(v) && ws_kind(ws_ptr(v)) == BK_RECORD && frame_class(ws_ptr(v)) == 5 &&
           frame_subtype(ws_ptr(v)) == COMPRESSED_SOURCE_SUBTYPE;
}

Word *oo_source_charset(Word lines) {
    uint32_t codes[SOURCE_CHARSET_MAX];
    int count = 0;
    Word *v = ws_ptr(lines);
    Word n = pi_kind(lines) == BK_NESTED ? ws_array_count(v) : 0;
    for (Word i = 0; i < n && count < SOURCE_CHARSET_MAX; i++) {
        Word line = ws_array_data(v)[i];
        if (pi_kind(line) != BK_SIMPLE) continue;
        Word *l = ws_ptr(line);
        Word m = ws_array_count(l);
        for (Word j = 0; j < m && count < SOURCE_CHARSET_MAX; j++) {
            uint32_t c = char_at(l, j);
            int lo = 0, hi = count;
            while (lo < hi) {
                int mid = (lo + hi) / 2;
                if (codes[mid] < c) lo = mid + 1;
                else hi = mid;
            }
            if (lo < count && codes[lo] == c) continue;
            memmove(codes + lo + 1, codes + lo, (size_t)(count - lo) * sizeof(uint32_t));
            codes[lo] = c;
            count++;
        }
    }
    Word *set = ws_alloc_array(ET_INT32, 1, count);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(set));
    for (int i = 0; i < count; i++) d[i] = (int32_t)codes[i];
    pk_squeeze(set);
    return set;
}

void oo_compress_source(Word *slot) {
    if (pi_kind(*slot) != BK_NESTED) return;
    // Under a local trap: a failure anywhere (the service's own, or WS FULL) keeps the lines.
    LocalTrap trap;
    LocalRoot made;
    roots_link(&made, 0);
    int en = local_trap_run(&trap, [&] {
        LocalRoot packed, set;
        roots_link(&packed, 0);
        roots_link(&set, 0);
        zip_compress_array(slot, &packed.value, ZIP_DEFLATE_METHOD, ZIP_ONE_VECTOR, ZIP_NONE);
        set.value = ws_word(oo_source_charset(*slot));
        Word *rec = frame_new(COMPRESSED_SOURCE_SUBTYPE, 2, 2);
        rec[CS_DATA] = packed.value;  // the roots' counts move into the record
        rec[CS_CHARSET] = set.value;
        made.value = ws_word(rec);
        roots_unlink(&set);
        roots_unlink(&packed);
        return 0;
    });
    roots_unlink(&made);
    if (en) {
        slot_release(&made.value);
        return;
    }
    Word old = *slot;
    *slot = made.value;
    slot_release(&old);
}

void oo_expand_source(Word *slot) {
    Word v = *slot;
    bool record = oo_is_compressed_source(v);
    bool data = pi_kind(v) == BK_SIMPLE && ws_rank(ws_ptr(v)) == 1 &&
                (ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_NUMERIC);
    if (!record && !data) return;
    LocalRoot packed, out;
    roots_link(&packed, ws_counted(record ? ws_ptr(v)[CS_DATA] : v));
    roots_link(&out);
    uint32_t en = zip_array_trapped(&packed.value, &out.value, 0);
    slot_release(&packed.value);
    Word made = out.value;
    roots_unlink(&out);
    roots_unlink(&packed);
    if (en) err_raise(en, 0, 0, STORE_SOURCE, STORE_LINE_EXPAND);
    Word old = *slot;
    *slot = made;
    slot_release(&old);
}

void oo_compress_info_lines() {
    Word info = oo_fix_frame()[FF_INFO];
    if (!pi_is_block(info)) return;
    LocalRoot lines;
    roots_link(&lines, ws_counted(ws_array_data(ws_ptr(info))[0]));
    if (pi_kind(lines.value) == BK_NESTED) {
        oo_compress_source(&lines.value);
        Word *in = ws_ptr(oo_fix_frame()[FF_INFO]);
        Word old = ws_array_data(in)[0];
        ws_array_data(in)[0] = lines.value;
        lines.value = old;
    }
    slot_release(&lines.value);
    roots_unlink(&lines);
}
