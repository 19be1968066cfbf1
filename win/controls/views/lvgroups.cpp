// List-view groups and the Button's extras (see lvgroups.h): lv_group_count, lv_remove_groups,
// lv_set_item_groups, lv_set_group_metrics, lv_apply_pending_groups, the applier's branches
// (lv_apply_item_groups, lv_apply_group_metrics, button_apply_shield), the getter's
// (lv_get_item_groups, lv_get_group_metrics), button_show_shield and button_show_note.
//
// A value is checked whole before the control is touched, so that an error leaves nothing half
// done and no frame holding C++ objects is jumped over.
#include "controls/views/lvgroups.h"

#include "controls/textconv.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/apply.h"
#include "gui/props/colours.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"

namespace {

constexpr char LVG_SOURCE[] = "xp_extras";
enum LvgLine { LVG_L_VALUE = 1, LVG_L_DESCRIPTION, LVG_L_TEXT, LVG_L_ITEMS, LVG_L_NUMBER, LVG_L_LIMIT, LVG_L_METRICS };

const int LVG_S_ITEMGROUPS = 72, LVG_S_ITEMGROUPMETRICS = 73;
const uint32_t LVG_ELEVATED = 0x400;  // the record's flag of Elevated
const int LVG_STYLE_COMMANDLINK = 57;
const uint32_t LVG_BCM_SETNOTE = 0x1609, LVG_BCM_SETSHIELD = 0x160C;
const Word LVG_NOTE_MAX = 1023, LVG_TEXT_MAX = 1024;
const int32_t LVG_ALIGN_UNREAD = 9;
const Word LVG_ITEMS_MAX = 5, LVG_METRICS_MAX = 3;

QwHwnd lvg_window(Word index, int cls) {
    QwHwnd w = gui_object_find(index) ? (QwHwnd)gui_object_hwnd(index) : 0;
    return w && qw_is_window(w) && gui_object_class(index) == cls ? w : 0;
}

[[noreturn]] void lvg_fail(uint32_t en, int line) { err_raise(en, 0, 0, LVG_SOURCE, line); }

const Word *lvg_array(Word v) { return ws_is_block(v) ? ws_ptr(v) : nullptr; }
bool lvg_nested(const Word *a) { return a && ws_kind(a) == BK_NESTED; }
bool lvg_empty(Word v) {
    const Word *a = lvg_array(v);
    return !a || !ws_array_count(a);
}
bool lvg_is_number_type(int t) { return (t >= ET_BOOL && t <= ET_DOUBLE) || t == ET_INT64; }

// Item k of a nested vector.
Word lvg_item(Word v, Word k) { return ws_array_data(ws_ptr(v))[k]; }

// A header or footer: a simple character array of rank 0 or 1.
void lvg_check_text(Word v) {
    const Word *a = lvg_array(v);
    if (!a || ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a))) lvg_fail(EN_DOMAIN, LVG_L_TEXT);
    if (ws_rank(a) > 1) lvg_fail(EN_RANK, LVG_L_TEXT);
}

// The items of a group: a simple numeric array of rank 0 or 1.
void lvg_check_items(Word v) {
    const Word *a = lvg_array(v);
    if (!a || ws_kind(a) != BK_SIMPLE || !lvg_is_number_type(ws_elem_type(a))) lvg_fail(EN_DOMAIN, LVG_L_ITEMS);
    if (ws_rank(a) > 1) lvg_fail(EN_RANK, LVG_L_ITEMS);
}

// An alignment or state: one scalar.
void lvg_check_number(Word v) {
    const Word *a = lvg_array(v);
    if (a && ws_array_count(a) > 1) lvg_fail(EN_LENGTH, LVG_L_NUMBER);
    if (a && ws_rank(a) != 0) lvg_fail(EN_RANK, LVG_L_NUMBER);
}
int32_t lvg_number(Word v, int32_t unread) {
    const Word *a = lvg_array(v);
    return a && ws_kind(a) == BK_SIMPLE && lvg_is_number_type(ws_elem_type(a)) ? pk_item_as_int(a, 0, unread) : unread;
}

// The whole ItemGroups value checked: a nested scalar or vector of nested vectors, each of at
// most five items by the rules of their places.
void lvg_check_groups(Word v) {
    const Word *a = lvg_array(v);
    if (!lvg_nested(a)) lvg_fail(EN_DOMAIN, LVG_L_VALUE);
    if (ws_rank(a) > 1) lvg_fail(EN_RANK, LVG_L_VALUE);
    Word n = ws_array_count(a);
    if (n > (Word)0x80000000u) lvg_fail(EN_LIMIT, LVG_L_LIMIT);
    for (Word i = 0; i < n; i++) {
        Word d = lvg_item(v, i);
        const Word *da = lvg_array(d);
        if (!lvg_nested(da)) lvg_fail(EN_DOMAIN, LVG_L_DESCRIPTION);
        if (ws_rank(da) != 1) lvg_fail(EN_RANK, LVG_L_DESCRIPTION);
        Word m = ws_array_count(da);
        if (m > LVG_ITEMS_MAX) lvg_fail(EN_DOMAIN, LVG_L_DESCRIPTION);
        for (Word k = 0; k < m; k++) {
            Word item = lvg_item(d, k);
            if (lvg_empty(item)) continue;
            if (k == 0 || k == 4) lvg_check_text(item);
            else if (k == 1) lvg_check_items(item);
            else lvg_check_number(item);
        }
    }
}

// Item k of a description when given and not empty, else 0.
Word lvg_part(Word d, Word k) {
    if (k >= ws_array_count(ws_ptr(d))) return 0;
    Word item = lvg_item(d, k);
    return lvg_empty(item) ? 0 : item;
}

void lvg_insert_group(QwHwnd w, Word d, int32_t id) {
    char16_t header[LVG_TEXT_MAX], footer[LVG_TEXT_MAX];
    QwLvGroup g{};
    g.size = sizeof g;
    g.mask = LVGF_GROUPID;
    g.group_id = id;
    if (Word t = lvg_part(d, 0)) {
        gui_text_to_wide(t, header, LVG_TEXT_MAX);
        g.mask |= LVGF_HEADER;
        g.header = header;
    }
    if (Word t = lvg_part(d, 4)) {
        gui_text_to_wide(t, footer, LVG_TEXT_MAX);
        g.mask |= LVGF_FOOTER;
        g.footer = footer;
    }
    if (Word v = lvg_part(d, 2)) {
        g.mask |= LVGF_ALIGN;
        g.align = (uint32_t)lvg_number(v, LVG_ALIGN_UNREAD);
    }
    if (Word v = lvg_part(d, 3)) {
        g.mask |= LVGF_STATE;
        g.state = (uint32_t)lvg_number(v, 0);
        g.state_mask = 0xFFFFFFFFu;
    }
    qw_send(w, LVM_INSERTGROUP, (uint64_t)id, (int64_t)(intptr_t)&g);
    Word items = lvg_part(d, 1);
    int io = quad_io();
    for (Word k = 0, n = items ? ws_array_count(ws_ptr(items)) : 0; k < n; k++) {
        QwLvItem rec{};
        rec.mask = LVIF_GROUPID;
        rec.item = pk_item_as_int(ws_ptr(items), (int64_t)k, -1) - io;
        rec.group_id = id;
        qw_send(w, LVM_SETITEMW, 0, (int64_t)(intptr_t)&rec);
    }
}

// Applies the groups of value v (checked first); an error leaves the control without groups.
void lvg_set_groups(QwHwnd w, Word v) {
    qw_send(w, LVM_ENABLEGROUPVIEW, 1, 0);
    lv_remove_groups(w);
    uint32_t en = err_guarded([&] { lvg_check_groups(v); });
    if (en) {
        ErrRecord e = err_last_record();
        qw_send(w, LVM_REMOVEALLGROUPS, 0, 0);
        qw_send(w, LVM_ARRANGE, 0, 0);
        err_raise(en, e.detail, e.os, e.source, e.line);
    }
    for (Word i = 0, n = ws_array_count(ws_ptr(v)); i < n; i++) lvg_insert_group(w, lvg_item(v, i), (int32_t)i);
}

// A colour of a metrics item: the colour spec it is (DOMAIN ERROR and the rest from the parser).
QwColor lvg_colour(Word v) {
    ResolvedColor rc{};
    if (!gui_parse_color(v, &rc)) lvg_fail(EN_DOMAIN, LVG_L_METRICS);
    return rc.colour;
}
// The colours of a metrics item: one colour (a simple value) or a nested vector of them.
Word lvg_colour_count(Word v) { return lvg_nested(lvg_array(v)) ? ws_array_count(ws_ptr(v)) : 1; }
Word lvg_colour_at(Word v, Word k) { return lvg_nested(lvg_array(v)) ? lvg_item(v, k) : v; }

// The metrics of value v, checked and read into m (nothing sent).
void lvg_read_metrics(Word v, QwLvGroupMetrics *m) {
    const Word *a = lvg_array(v);
    if (a && ws_rank(a) > 1) lvg_fail(EN_RANK, LVG_L_METRICS);
    if (!lvg_nested(a)) lvg_fail(EN_DOMAIN, LVG_L_METRICS);
    Word n = ws_array_count(a);
    if (n > LVG_METRICS_MAX) lvg_fail(EN_LENGTH, LVG_L_METRICS);
    if (Word t = n > 0 ? lvg_part(v, 0) : 0) {
        Word c = lvg_colour_count(t);
        if (c > 2) lvg_fail(EN_LENGTH, LVG_L_METRICS);
        m->header_colour = lvg_colour(lvg_colour_at(t, 0));
        if (c > 1) m->footer_colour = lvg_colour(lvg_colour_at(t, 1));
        m->mask |= LVGMF_TEXTCOLOR;
    }
    if (Word s = n > 1 ? lvg_part(v, 1) : 0) {
        const Word *sa = ws_ptr(s);
        if (ws_kind(sa) != BK_SIMPLE || !lvg_is_number_type(ws_elem_type(sa))) lvg_fail(EN_DOMAIN, LVG_L_METRICS);
        if (ws_rank(sa) > 1) lvg_fail(EN_RANK, LVG_L_METRICS);
        if (ws_array_count(sa) > 4) lvg_fail(EN_LENGTH, LVG_L_METRICS);
        uint32_t *sides[4] = {&m->left, &m->top, &m->right, &m->bottom};
        for (Word k = 0; k < ws_array_count(sa); k++) *sides[k] = (uint32_t)pk_item_as_int(sa, (int64_t)k, 0);
        m->mask |= LVGMF_BORDERSIZE;
    }
    if (Word b = n > 2 ? lvg_part(v, 2) : 0) {
        Word c = lvg_colour_count(b);
        if (c > 4) lvg_fail(EN_LENGTH, LVG_L_METRICS);
        QwColor *sides[4] = {&m->left_colour, &m->top_colour, &m->right_colour, &m->bottom_colour};
        for (Word k = 0; k < c; k++) *sides[k] = lvg_colour(lvg_colour_at(b, k));
        m->mask |= LVGMF_BORDERCOLOR;
    }
}

// A nested vector made item by item: each item stored as soon as it is made.
struct LvgVector {
    LocalRoot hold;
    explicit LvgVector(Word n) {
        roots_link(&hold, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
        for (Word k = 0; k < n; k++) ws_array_data(ws_ptr(hold.value))[k] = 0;
    }
    void put(Word k, Word item) { ws_array_data(ws_ptr(hold.value))[k] = item; }
    Word done() {
        roots_unlink(&hold);
        return hold.value;
    }
};

Word lvg_int16_vector(const int32_t *v, Word n) {
    Word *z = ws_alloc_array(ET_INT16, 1, n);
    int16_t *d = reinterpret_cast<int16_t *>(ws_array_data(z));
    for (Word k = 0; k < n; k++) d[k] = (int16_t)v[k];
    return ws_word(z);
}
Word lvg_int32_vector(const int32_t *v, Word n) {
    Word *z = ws_alloc_array(ET_INT32, 1, n);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(z));
    for (Word k = 0; k < n; k++) d[k] = v[k];
    return ws_word(z);
}
Word lvg_rgb(QwColor c) {
    const int32_t rgb[3] = {(int32_t)(c & 0xFF), (int32_t)(c >> 8 & 0xFF), (int32_t)(c >> 16 & 0xFF)};
    return lvg_int16_vector(rgb, 3);
}
Word lvg_text(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }

// The numbers (in ⎕IO) of the items in group id, ascending.
Word lvg_group_items(QwHwnd w, int32_t id) {
    int32_t n = (int32_t)qw_send(w, LVM_GETITEMCOUNT, 0, 0), count = 0;
    auto group_of = [&](int32_t i) {
        QwLvItem rec{};
        rec.mask = LVIF_GROUPID;
        rec.item = i;
        qw_send(w, LVM_GETITEMW, 0, (int64_t)(intptr_t)&rec);
        return rec.group_id;
    };
    for (int32_t i = 0; i < n; i++) count += group_of(i) == id;
    Word *z = ws_alloc_array(ET_INT32, 1, (Word)count);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(z));
    int io = quad_io();
    for (int32_t i = 0, k = 0; i < n && k < count; i++)
        if (group_of(i) == id) d[k++] = i + io;
    return ws_word(z);
}

Word lvg_description(QwHwnd w, int32_t id) {
    char16_t header[LVG_TEXT_MAX] = {0}, footer[LVG_TEXT_MAX] = {0};
    QwLvGroup g{};
    g.size = sizeof g;
    g.mask = LVGF_HEADER | LVGF_FOOTER | LVGF_STATE | LVGF_ALIGN;
    g.header = header;
    g.header_max = (int32_t)LVG_TEXT_MAX;
    g.footer = footer;
    g.footer_max = (int32_t)LVG_TEXT_MAX;
    g.state_mask = 0xFFFFFFFFu;
    if (w) qw_send(w, LVM_GETGROUPINFO, (uint64_t)id, (int64_t)(intptr_t)&g);
    LvgVector d(5);
    d.put(0, lvg_text(header));
    d.put(1, w ? lvg_group_items(w, id) : lvg_int32_vector(nullptr, 0));
    d.put(2, ws_word(pk_int_scalar((int32_t)g.align)));
    d.put(3, ws_word(pk_int_scalar((int32_t)g.state)));
    d.put(4, lvg_text(footer));
    return d.done();
}

}  // namespace

int32_t lv_group_count(QwHwnd w) {
    if (!qw_send(w, LVM_ISGROUPVIEWENABLED, 0, 0)) return 0;
    int32_t n = 0;
    QwLvGroup g{};
    g.size = sizeof g;
    g.mask = LVGF_GROUPID;
    while (n < INT32_MAX && qw_send(w, LVM_GETGROUPINFO, (uint64_t)n, (int64_t)(intptr_t)&g) >= 0) n++;
    return n;
}

void lv_remove_groups(QwHwnd w) {
    if (!qw_send(w, LVM_ISGROUPVIEWENABLED, 0, 0)) return;
    for (int32_t id = 0; id < INT32_MAX && qw_send(w, LVM_REMOVEGROUP, (uint64_t)id, 0) >= 0; id++) {
    }
}

void lv_set_item_groups(Word index) {
    QwHwnd w = lvg_window(index, GC_LISTVIEW);
    Word v = gui_held_value(index, LVG_S_ITEMGROUPS);
    if (!w || !v) return;
    LocalRoot hold;
    roots_link(&hold, ws_counted(v));
    uint32_t en = err_guarded([&] { lvg_set_groups(w, hold.value); });
    roots_unlink(&hold);
    slot_release(&hold.value);
    if (en) {
        ErrRecord e = err_last_record();
        gui_held_set(index, LVG_S_ITEMGROUPS, 0);  // not applied again when the window is made again
        err_raise(en, e.detail, e.os, e.source, e.line);
    }
}

void lv_set_group_metrics(Word index) {
    QwHwnd w = lvg_window(index, GC_LISTVIEW);
    Word v = gui_held_value(index, LVG_S_ITEMGROUPMETRICS);
    if (!w || !v) return;
    // What the value does not give stays as it is: a header colour alone keeps the footer's.
    QwLvGroupMetrics m{};
    m.size = sizeof m;
    m.mask = LVGMF_BORDERSIZE | LVGMF_BORDERCOLOR | LVGMF_TEXTCOLOR;
    qw_send(w, LVM_GETGROUPMETRICS, 0, (int64_t)(intptr_t)&m);
    m.mask = 0;
    lvg_read_metrics(v, &m);
    qw_send(w, LVM_ENABLEGROUPVIEW, 1, 0);
    qw_send(w, LVM_SETGROUPMETRICS, 0, (int64_t)(intptr_t)&m);
}

void lv_apply_pending_groups(Word index) {
    if (!lvg_window(index, GC_LISTVIEW)) return;
    lv_set_item_groups(index);
    lv_set_group_metrics(index);
}

int lv_apply_item_groups(Word index, uint8_t *, int) {
    apply_move_held(index, LVG_S_ITEMGROUPS);
    lv_set_item_groups(index);
    return 0;
}

int lv_apply_group_metrics(Word index, uint8_t *, int) {
    // The metrics are checked before the old value is let go.
    Word *staged = gui_stage_slot(LVG_S_ITEMGROUPMETRICS);
    QwLvGroupMetrics m{};
    if (staged && *staged) lvg_read_metrics(*staged, &m);
    apply_move_held(index, LVG_S_ITEMGROUPMETRICS);
    lv_set_group_metrics(index);
    return 0;
}

int button_apply_shield(Word index, uint8_t *r, int) {
    apply_flag_bits(r, LVG_ELEVATED);
    button_show_shield(index);
    return 0;
}

Word lv_get_item_groups(GetterCall &c) {
    QwHwnd w = lvg_window(c.index, GC_LISTVIEW);
    int32_t n = w ? lv_group_count(w) : 0;
    LvgVector v((Word)(n ? n : 1));
    if (!n) v.put(0, lvg_description(0, 0));
    for (int32_t i = 0; i < n; i++) v.put((Word)i, lvg_description(w, i));
    return v.done();
}

Word lv_get_group_metrics(GetterCall &c) {
    QwHwnd w = lvg_window(c.index, GC_LISTVIEW);
    QwLvGroupMetrics m{};
    m.size = sizeof m;
    m.mask = LVGMF_BORDERSIZE | LVGMF_BORDERCOLOR | LVGMF_TEXTCOLOR;
    if (w) qw_send(w, LVM_GETGROUPMETRICS, 0, (int64_t)(intptr_t)&m);
    LvgVector v(3);
    LvgVector text(2);
    text.put(0, lvg_rgb(m.header_colour));
    text.put(1, lvg_rgb(m.footer_colour));
    v.put(0, text.done());
    const int32_t sizes[4] = {(int32_t)m.top, (int32_t)m.left, (int32_t)m.bottom, (int32_t)m.right};
    v.put(1, lvg_int32_vector(sizes, 4));
    LvgVector borders(4);
    const QwColor colours[4] = {m.top_colour, m.left_colour, m.bottom_colour, m.right_colour};
    for (Word k = 0; k < 4; k++) borders.put(k, lvg_rgb(colours[k]));
    v.put(2, borders.done());
    return v.done();
}

void button_show_shield(Word index) {
    if (QwHwnd w = lvg_window(index, GC_BUTTON))
        qw_send(w, LVG_BCM_SETSHIELD, 0, (gui_rec_flags(gui_object_get(index)) & LVG_ELEVATED) ? 1 : 0);
}

void button_show_note(Word index) {
    QwHwnd w = lvg_window(index, GC_BUTTON);
    Word note = gui_held_value(index, GS_NOTE);
    if (!w || gui_object_get(index)[GREC_STYLE] != LVG_STYLE_COMMANDLINK || !ws_is_block(note)) return;
    char16_t text[LVG_NOTE_MAX + 1];
    const Word *a = ws_ptr(note);
    Word n = ws_array_count(a) < LVG_NOTE_MAX ? ws_array_count(a) : LVG_NOTE_MAX;
    for (Word i = 0; i < n; i++) text[i] = (char16_t)char_at(a, i);
    text[n] = 0;
    qw_send(w, LVG_BCM_SETNOTE, 0, (int64_t)(intptr_t)text);
}
