// ⎕R and ⎕S with a function as transformation: the match information and the call.
//
// Plan:
//  - For each match acted on, the ten values of the match information are made from the
//    block while the call's state is still at hand; then the call moves into its frame
//    (rx_suspend) and the values are assigned in the call's namespace, which is made at the
//    first match as a child of the current space and kept in the frame for the later ones.
//  - The function gets the namespace as its right argument. A defined function or dfn runs
//    through the main loop and the operator is resumed afterwards (rx_run 1); a primitive or
//    derived function returns here at once.
//  - Offsets and lengths count characters from the start of the block; a group that took no
//    part has -1 for both.
//
// Routine: rx_call_xform_fn; the function's result is checked.
#include <cstring>

#include "char_macros.h"
#include "core/parseint.h"
#include "err.h"
#include "interchange/pcre_call.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "operators/op.h"

namespace {

enum PcreFnLine : int32_t { LINE_NO_RESULT = 701, LINE_NOT_TEXT = 702, PCRE_FN_LINE_LONG = 703 };

enum InfoItem {
    MI_BLOCK, MI_PATTERN, MI_MATCH, MI_OFFSETS, MI_LENGTHS, MI_NAMES, MI_REPLACE_MODE,
    MI_TEXT_ONLY, MI_PATTERN_NUM, MI_BLOCK_NUM, MI_COUNT,
};
const char16_t *const InfoNames[MI_COUNT] = {
    u"Block", u"Pattern", u"Match", u"Offsets", u"Lengths", u"Names", u"ReplaceMode",
    u"TextOnly", u"PatternNum", u"BlockNum",
};

int32_t checked(int64_t n) {
    if (n > 2147483647) err_raise(EN_LIMIT, RXD_TOO_LONG, 0, RX_SOURCE, PCRE_FN_LINE_LONG);
    return (int32_t)n;
}

// Offsets and lengths of the m pairs of pattern p's match, in characters.
void pair_vectors(const RegexPattern *p, int m, Word *offsets, Word *lengths) {
    const uint8_t *block = rx_call.block->data;
    const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(p->match);
    Word *o = ws_alloc_array(ET_INT32, 1, m);
    *offsets = ws_word(o);
    Word *l = ws_alloc_array(ET_INT32, 1, m);
    *lengths = ws_word(l);
    int32_t *od = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(*offsets)));
    int32_t *ld = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(*lengths)));
    int64_t mark_bytes = 0, mark_chars = 0;
    for (int j = 0; j < m; j++) {
        PCRE2_SIZE s = ov[2 * j], e = ov[2 * j + 1];
        if (s == PCRE2_UNSET) {
            od[j] = ld[j] = -1;
            continue;
        }
        // Counted on from the previous start when that lies before this one.
        if ((int64_t)s < mark_bytes) mark_bytes = mark_chars = 0;
        mark_chars += utf8_span_chars(block + mark_bytes, (int64_t)s - mark_bytes);
        mark_bytes = (int64_t)s;
        od[j] = checked(mark_chars);
        ld[j] = checked(e > s ? utf8_span_chars(block + s, (int64_t)(e - s)) : 0);
    }
}

// The names of the m groups of pattern p ('' for a group without one).
Word group_names(const RegexPattern *p, int m) {
    LocalRoot v, item;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, m)));
    roots_link(&item);
    uint32_t count = 0, size = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(p->entry->code, PCRE2_INFO_NAMECOUNT, &count);
    pcre2_pattern_info(p->entry->code, PCRE2_INFO_NAMEENTRYSIZE, &size);
    pcre2_pattern_info(p->entry->code, PCRE2_INFO_NAMETABLE, &table);
    for (uint32_t i = 0; i < count && table; i++) {
        const uint8_t *entry = table + (size_t)i * size;
        int group = entry[0] << 8 | entry[1];
        if (group >= m || ws_array_data(ws_ptr(v.value))[group]) continue;
        item.value = ws_word(rbuf_to_chars(entry + 2, (int64_t)strlen(reinterpret_cast<const char *>(entry + 2))));
        ws_array_data(ws_ptr(v.value))[group] = item.value;
        item.value = 0;
    }
    for (int j = 0; j < m; j++)
        if (!ws_array_data(ws_ptr(v.value))[j])
            ws_array_data(ws_ptr(v.value))[j] = ws_word(ws_alloc_array(ET_CHAR8, 1, 0));
    roots_unlink(&item);
    roots_unlink(&v);
    return v.value;
}

// The call's namespace, made at its first match.
Word match_namespace(int replace) {
    Word *f = pi_top_frame();
    if (f[RXF_NAMESPACE]) return f[RXF_NAMESPACE];
    LocalRoot ns;
    roots_link(&ns);
    ns_push_frame();
    ns.value = ws_word(ns_create(nullptr));
    ns_set_current(ns.value);
    const char16_t *name = replace ? u"[⎕R match info]" : u"[⎕S match info]";
    Word *e = sym_lookup(name, str16_len(name), ET_CHAR16, sym_insert, 0);
    e[1]++;
    slot_release(&ws_ptr(ns.value)[NS_NAME]);
    ws_ptr(ns.value)[NS_NAME] = ws_word(e);
    // Shown as its name alone, not under the path of the space it was made in.
    Word form = ws_word(pk_vector_from_wstr(name));
    slot_release(&ws_ptr(ns.value)[NS_DISPLAY]);
    ws_ptr(ns.value)[NS_DISPLAY] = form;
    ns_pop_frame();
    Word ref = ws_ptr(ns.value)[NS_OWN_REF];
    ws_add_ref(ref);
    pi_top_frame()[RXF_NAMESPACE] = ref;
    slot_release(&ns.value);
    roots_unlink(&ns);
    return pi_top_frame()[RXF_NAMESPACE];
}

}  // namespace

void rx_call_xform_fn(int b) {
    RegexCall &c = rx_call;
    RegexPattern *p = &c.pattern[b];
    int m = p->count > 0 ? p->count : 1;
    int replace = c.replace;
    int text_only = replace || c.result_kind == RK_STREAM;
    LocalRoot v[MI_COUNT];
    for (LocalRoot &r : v) roots_link(&r);
    v[MI_BLOCK].value = ws_word(rbuf_to_chars(c.block->data, c.block->length));
    Word pattern = ws_ptr(pi_top_frame()[OPF_NODE])[FNN_LEFT];
    if (pi_kind(pattern) == BK_NESTED) pattern = ws_array_data(ws_ptr(pattern))[b];
    ws_add_ref(pattern);
    v[MI_PATTERN].value = pattern;
    v[MI_MATCH].value = ws_word(rbuf_to_chars(c.block->data + p->start, p->end - p->start));
    pair_vectors(p, m, &v[MI_OFFSETS].value, &v[MI_LENGTHS].value);
    v[MI_NAMES].value = group_names(p, m);
    v[MI_REPLACE_MODE].value = ws_word(pk_int_scalar(replace));
    v[MI_TEXT_ONLY].value = ws_word(pk_int_scalar(text_only));
    v[MI_PATTERN_NUM].value = ws_word(pk_new_int_scalar(b));
    v[MI_BLOCK_NUM].value = ws_word(pk_new_int_scalar(checked(c.block_number)));
    rx_suspend();
    // The space is held in a root while the frame is pushed, which may move it.
    LocalRoot space;
    roots_link(&space, ws_counted(match_namespace(replace)));
    ns_push_frame();
    ns_set_current(space.value);
    for (int i = 0; i < MI_COUNT; i++) {
        // The reference passes out of its root first: the variable's own root takes it (one
        // reference in two roots fails the workspace check).
        Word value = v[i].value;
        v[i].value = 0;
        util_define_variable(InfoNames[i], value, NC_VARIABLE);
    }
    ns_pop_frame();
    slot_release(&space.value);
    roots_unlink(&space);
    for (int i = MI_COUNT - 1; i >= 0; i--) roots_unlink(&v[i]);
    Word ns = pi_top_frame()[RXF_NAMESPACE];
    ws_add_ref(ns);
    pi_reg_set(REG_LARG, 0);
    pi_reg_set(REG_RARG, ns);
    pi_reg_set(REG_RSLT, 0);
    op_apply_operand(ws_ptr(pi_top_frame()[OPF_NODE])[FNN_RIGHT]);
    rx_call.called = 1;
}

void rx_check_xform_result(int text_only) {
    Word r = Rslt();
    if (!r) err_raise(EN_VALUE, RXD_NO_VALUE, 0, RX_SOURCE, LINE_NO_RESULT);
    if (!text_only) return;
    Word *a = pi_is_block(r) ? ws_ptr(r) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR))
        err_raise(EN_DOMAIN, RXD_NOT_TEXT, 0, RX_SOURCE, LINE_NOT_TEXT);
    if (ws_rank(a) > 1) err_raise(EN_RANK, RXD_NOT_TEXT, 0, RX_SOURCE, LINE_NOT_TEXT);
}
