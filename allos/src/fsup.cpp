// The indirect-value dispatchers. Rows that need their owner (shared variables, object and
// .NET properties, sockets, futures, isolates, system properties, external values) raise the
// table's error until the owner lands; the plain rows (shadow records, error values, defaults,
// forwards, indirect namespace references) work here.
#include "fsup.h"

#include "dmx.h"
#include "err.h"
#include "pockutil.h"
#include "regs.h"

static const char SOURCE[] = "fsup";

static inline int subtype_of(const Word *p) { return (int)((p[2] >> 4) & 0xFFF); }

void fsup_resolve(Word *slot, int index, int required) {
    Word v = *slot;
    if ((uint64_t)v < SMALL_CODE_LIMIT || ws_kind(ws_ptr(v)) != BK_INDIRECT) return;
    Word *p = ws_ptr(v);
    Word result;
    switch (subtype_of(p)) {
    case 1: case 26: case 28:
        result = p[3];
        break;
    case 27:
        if (!p[3]) {
            ws_add_ref(p[6]);
            p[3] = p[6];
        }
        result = p[3];
        break;
    case 21:
        err_raise((uint32_t)(p[4] & 0xFFFFFFFF), 0, 0, SOURCE, FSUP_LINE_RESOLVE);
    case 12: case 14: case 16: case 23:
        if (index == 0 && !required) return;
        err_raise(EN_NONCE, 0, 0, SOURCE, FSUP_LINE_NEEDS_INDEX);
    case 18: case 19:
        return;
    case SYSPROP_SUBTYPE:
        sysprop_resolve(slot);
        return;
    default:
        err_raise(EN_DOMAIN, 0, 0, SOURCE, FSUP_LINE_RESOLVE);
    }
    if (!result) err_raise(EN_VALUE, 0, 0, SOURCE, FSUP_LINE_VALUE);
    Word *r = ws_ptr(result);
    if ((uint64_t)result >= SMALL_CODE_LIMIT && ws_kind(r) == BK_SIMPLE) pk_squeeze(r);
    ws_add_ref(result);
    Word old = *slot;
    *slot = result;
    slot_release(&old);
}

void fsup_store(Word *p, int index) {
    switch (subtype_of(p)) {
    case 7: case 8:
        err_raise(EN_SYNTAX, 0, 0, SOURCE, FSUP_LINE_NO_STORE);
    case 27:
        err_raise(EN_NONCE, 0, 0, "externalise", EXTERNALISE_LINE_STORE);
    case 18: case 19: case 29:
        return;
    case 12: case 14:
        if (index == 0) return;
        break;
    case 23:
        if (index == 0) err_raise(EN_NONCE, 0, 0, SOURCE, FSUP_LINE_NEEDS_INDEX);
        break;
    default:
        break;
    }
    err_raise(EN_DOMAIN, 0, 0, SOURCE, FSUP_LINE_DOMAIN);
}
