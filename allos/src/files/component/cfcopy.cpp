// ⎕FCOPY: copying a tied component file into a new 64-bit file (see cfcopy.h).
//
// The source is read one component at a time in its own read operation (so a shared tie holds
// its update lock only while a component is read); the target, tied exclusively, takes each
// component with the user number and time the source gave it.
#include "files/component/cfcopy.h"

#include <cstring>
#include <ctime>
#include <unistd.h>

#include "core/parseint.h"
#include "display/display.h"
#include "err.h"
#include "files/component/cfaccess.h"
#include "files/component/cfcomp.h"
#include "files/component/cfprops.h"
#include "files/component/cftie.h"
#include "files/filenames.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/external/hostfile.h"
#include "operators/variant.h"

namespace {

const char CFCOPY_SOURCE[] = "cfcopy";
enum : int32_t { CFCOPY_D_LEFT = 257, D_FROZEN = 307 };

struct CopyOptions {
    CreateOptions props;
    int64_t timeout;  // milliseconds, 0 none
    int raw;
};

// The options: J C Z S U B as ⎕FCREATE takes them, then the time limit and raw mode.
void fcopy_option(int code, Word *value, void *context, int is_ref) {
    CopyOptions *o = static_cast<CopyOptions *>(context);
    if (code <= 6) return create_option(code, value, &o->props, is_ref);
    Word *p = (uint64_t)*value >= SMALL_CODE_LIMIT ? ws_ptr(*value) : nullptr;
    int64_t v;
    if (!p || ws_rank(p) != 0 || !tie_item_integer(p, 0, &v) || v < 0 || (code == 8 && v > 1))
        err_raise(EN_DOMAIN, VARIANT_DETAIL_BAD_VALUE, 0, CFCOPY_SOURCE, 1);
    if (code == 7) o->timeout = v;
    else o->raw = (int)v;
}

int64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// The source and target of the copy in progress and the target's file, for the error road.
TieSlot *source_tie;
TieSlot *target;
char target_path[4 * QF_NAME_BUFFER + 1];
ErrHook cfcopy_saved_hook;

void hook_restore() {
    err_hook = cfcopy_saved_hook;
    cfcopy_saved_hook = nullptr;
    target = nullptr;
    source_tie = nullptr;
}

// On any error during the copy the source's operation ends and the target goes: untied and
// deleted.
void error_hook(uint32_t en) {
    ErrHook previous = cfcopy_saved_hook;
    if (source_tie && source_tie->tie) {
        cf_current = source_tie;
        cf_unlock_update();
    }
    if (target && target->tie) {
        cf_current = target;
        cf_discard_tie();
        cf_untie();
        unlink(target_path);
    }
    cf_current = nullptr;
    hook_restore();
    if (previous) previous(en);
}

// The component header bytes the writer copies the user number and time from.
void source_header(const CfComponentHeader *h, uint8_t *out) {
    memset(out, 0, 24);
    memcpy(out + 12, &h->user, 4);
    memcpy(out + 16, &h->seconds, 4);
    memcpy(out + 20, &h->microseconds, 4);
}

// Raw mode: the block of component number (0: the access matrix) in the source, copied as it
// stands into new space of the target, in pieces; a component's address takes the target's next
// index slot, the matrix's the target's access-matrix block. Answers 0 when the source has no
// such block (any more).
int raw_block(TieSlot *src, TieSlot *dst, uint32_t number) {
    int component = number != 0;
    cf_current = src;
    cf_op_begin(1);
    uint64_t address = 0;
    if (!component) address = hdr_u64(&src->hdr, HO_ACM_BLOCK);
    else if (number < hdr_u32(&src->hdr, HO_NEXT)) address = cf_index_leaf(cf_component_number(number));
    if (!address) {
        cf_op_end(0);
        return 0;
    }
    CfComponentHeader h;
    cf_component_read(address, nullptr, &h, 0);
    uint64_t head = (uint64_t)src->layout.comp_header;
    if (h.length > UINT64_MAX - head - address) cf_error(EN_FILE_DAMAGED, CFD_EXPECTED_DATA, 0, CFCOPY_SOURCE, 12);
    uint64_t size = head + h.length;
    cf_current = dst;
    cf_op_begin(2);
    uint32_t n = hdr_u32(&dst->hdr, HO_NEXT);
    if (component && n > 0xFFFFFFFDu) cf_error(EN_FILE_FULL, CFD_MAX_COMPONENT, 0, CFCOPY_SOURCE, 13);
    uint64_t to = cf_alloc(size);
    if (component) {
        uint64_t p = cf_position(n);
        cf_index_reserve(p, dst->hdr.bytes[HO_DEPTH]);
        cf_index_insert(to, p, dst->hdr.bytes[HO_DEPTH]);
        hdr_set_u32(&dst->hdr, HO_NEXT, n + 1);
    } else {
        hdr_set_u32(&dst->hdr, HO_ACM_STAMP, hdr_u32(&dst->hdr, HO_ACM_STAMP) + 1);
        hdr_set_u64(&dst->hdr, HO_ACM_BLOCK, to);
    }
    dst->dirty = 1;
    // The block leaves the free space on disk before its bytes arrive.
    cf_flush_tie(0);
    uint8_t piece[1024];
    for (uint64_t at = 0; at < size;) {
        size_t k = (size_t)(size - at < sizeof piece ? size - at : sizeof piece);
        cf_current = src;
        cf_read_at(address + at, piece, k, 0);
        cf_current = dst;
        if (int e = cf_write_quiet(to + at, piece, k)) cf_write_failure(e, CFD_WRITE_DATA);
        at += k;
    }
    cf_current = dst;
    cf_op_end(1);
    cf_current = src;
    cf_op_end(0);
    return 1;
}

// The access matrix, when the source has one, with its writer and time.
void copy_matrix(TieSlot *src, TieSlot *dst, int raw) {
    if (raw) {
        raw_block(src, dst, 0);
        return;
    }
    cf_current = src;
    cf_op_begin(1);
    uint64_t a = hdr_u64(&src->hdr, HO_ACM_BLOCK);
    if (!a) return cf_op_end(0);
    CfComponentHeader h;
    LocalRoot value;
    roots_link(&value, 0);
    cf_component_read(a, &value.value, &h, 1);
    cf_current = dst;
    cf_op_begin(2);
    uint8_t head[24];
    source_header(&h, head);
    uint64_t address = cf_component_write_new(&value.value, head, 0xFFFFFFFFu);
    slot_release(&value.value);
    roots_unlink(&value);
    hdr_set_u32(&dst->hdr, HO_ACM_STAMP, hdr_u32(&dst->hdr, HO_ACM_STAMP) + 1);
    hdr_set_u64(&dst->hdr, HO_ACM_BLOCK, address);
    cf_op_end(1);
}

// Copies components from next up to the source's last; answers the number where it stopped
// (the source's next when complete).
uint32_t copy_components(TieSlot *src, TieSlot *dst, uint32_t next, int64_t timeout, int64_t start,
                         int raw) {
    LocalRoot value;
    roots_link(&value, 0);
    uint32_t end = hdr_u32(&src->hdr, HO_NEXT);
    for (uint32_t n = next; n < end; n++) {
        if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, CFCOPY_SOURCE, 2);
        if (raw) {
            if (!raw_block(src, dst, n)) break;
            end = hdr_u32(&src->hdr, HO_NEXT);
            if (timeout && n + 1 < end && now_ms() - start > timeout) {
                roots_unlink(&value);
                return n + 1;
            }
            continue;
        }
        CfComponentHeader h;
        cf_current = src;
        cf_op_begin(1);
        end = hdr_u32(&src->hdr, HO_NEXT);
        if (n >= end) {
            cf_op_end(0);
            break;
        }
        slot_release(&value.value);
        cf_component_read(cf_index_leaf(cf_component_number(n)), &value.value, &h, 1, n);
        uint8_t head[24];
        source_header(&h, head);
        cf_current = dst;
        cf_prefix_prepare();
        cf_op_begin(2);
        cf_append(&value.value, head);
        cf_op_end(1);
        if (timeout && n + 1 < end && now_ms() - start > timeout) {
            slot_release(&value.value);
            roots_unlink(&value);
            return n + 1;
        }
    }
    slot_release(&value.value);
    roots_unlink(&value);
    return end;
}

// The numeric left argument of a resumed copy: the target's slot; *next its next component.
TieSlot *resume_target(Word left, TieSlot *src, uint32_t *next) {
    Word *p = ws_ptr(left);
    if (ws_rank(p) != 1) err_raise(EN_RANK, CFCOPY_D_LEFT, 0, CFCOPY_SOURCE, 3);
    if (ws_array_count(p) != 2) err_raise(EN_LENGTH, CFCOPY_D_LEFT, 0, CFCOPY_SOURCE, 4);
    int64_t t, n;
    if (!tie_item_integer(p, 0, &t) || !tie_item_integer(p, 1, &n)) err_raise(EN_DOMAIN, CFCOPY_D_LEFT, 0, CFCOPY_SOURCE, 5);
    TieSlot *dst = t > 0 && t <= INT32_MAX ? tie_lookup((int32_t)t) : nullptr;
    if (!dst) err_raise(EN_FILE_TIE, CFD_TIE_NOT_IN_USE, 0, CFCOPY_SOURCE, 6);
    // Only a stopped copy is resumed: a file still marked as being created, of this process.
    if (!dst->creating || dst == src) err_raise(EN_DOMAIN, CFCOPY_D_LEFT, 0, CFCOPY_SOURCE, 7);
    if (n != hdr_u32(&dst->hdr, HO_NEXT) || n == hdr_u32(&src->hdr, HO_NEXT))
        err_raise(EN_DOMAIN, CFD_COMPONENT_NUMBER, 0, CFCOPY_SOURCE, 8);
    *next = (uint32_t)n;
    return dst;
}

}  // namespace

void quad_fcopy() {
    TieSlot *src = tie_find(1);
    cf_op_begin(1);
    cf_access_check(CFP_READ | CFP_RDCI | CFP_RDAC);
    CfKindProps k{};
    cf_kind_decode(src->hdr.bytes[HO_KIND], &k);
    int src_z = (hdr_u32(&src->hdr, HO_PROP_FLAGS) & 1) != 0;
    int src_u = (src->hdr.bytes[HO_ARCH] & 0x04) != 0;
    int src_wide = src->layout.width == 64;
    cf_op_end(0);
    CopyOptions o = {{k.j, k.c, src_z, src_u, k.b}, 0, 0};
    variant_for_each_option(reg_ctx.frame_list, FcopyOptionTable, 1, fcopy_option, &o);
    fprops_validate(o.props.c, o.props.j, 1, o.props.u, o.props.b, o.props.z != src_z, o.props.z);
    if (cf_kind_encode(o.props.b, 1, o.props.c, o.props.j) < 0) err_raise(EN_INTERNAL, 0, 0, CFCOPY_SOURCE, 9);
    if (o.raw && !src_wide) err_raise(EN_FILE_ACCESS, CFD_SMALL_SPAN, 0, CFCOPY_SOURCE, 10);
    // Raw blocks keep the checksum trailers they have: the copy cannot change them.
    if (o.raw && o.props.c != k.c) err_raise(EN_DOMAIN, CFD_CHECKSUM_LEVEL, 0, CFCOPY_SOURCE, 14);
    if (o.timeout && !src->frozen) err_raise(EN_DOMAIN, D_FROZEN, 0, CFCOPY_SOURCE, 11);
    Word left = Larg();
    Word *lp = (uint64_t)left >= SMALL_CODE_LIMIT ? ws_ptr(left) : nullptr;
    int resumed = o.timeout && lp && ws_kind(lp) == BK_SIMPLE && ws_elem_type(lp) >= ET_BOOL &&
                  ws_elem_type(lp) <= ET_DOUBLE;
    uint32_t next = 0;
    TieSlot *dst;
    if (resumed) {
        dst = resume_target(left, src, &next);
    } else {
        int32_t tie = cf_create_nascent(left, &o.props);
        dst = tie_lookup(tie);
        // The copy itself runs unjournaled; the file keeps its kind's layout throughout.
        dst->journal = 0;
        dst->transactions = 0;
        next = hdr_u32(&src->hdr, HO_FIRST);
        hdr_set_u32(&dst->hdr, HO_FIRST, next);
        hdr_set_u32(&dst->hdr, HO_NEXT, next);
        dst->dirty = 1;
    }
    const char32_t *name = cf_name_of(dst);
    if (path_to_utf8(target_path, sizeof target_path, name) != 0) target_path[0] = 0;
    target = dst;
    source_tie = src;
    cfcopy_saved_hook = err_hook;
    err_hook = error_hook;
    int64_t start = now_ms();
    if (!resumed) copy_matrix(src, dst, o.raw);
    uint32_t stop = copy_components(src, dst, next, o.timeout, start, o.raw);
    cf_current = dst;
    if (stop < hdr_u32(&src->hdr, HO_NEXT)) {
        cf_header_write();
        hook_restore();
        cf_current = nullptr;
        Word *r = ws_alloc_array(ET_INT32, 1, 2);
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(r));
        d[0] = dst->tie;
        d[1] = (int32_t)stop;
        pk_squeeze(r);
        pi_reg_set(REG_RSLT, ws_word(r));
        return;
    }
    CfKindProps final_props{};
    cf_kind_decode(dst->hdr.bytes[HO_KIND], &final_props);
    dst->journal = (uint8_t)final_props.j;
    dst->transactions = (uint8_t)final_props.b;
    dst->creating = 0;
    cf_flush_tie(0);
    cf_header_write();
    if (dst->journal >= 2) fsync(dst->fd);
    hook_restore();
    cf_current = nullptr;
    pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(dst->tie)));
}
