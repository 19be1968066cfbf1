// ⎕WC: the object's name and parent, the property-list walk that ⎕WC and ⎕WS share, the
// completion step that fills defaults depending on other properties, the ownership check, and
// replacing an existing object.
#include <cstring>
#include <string>
#include <vector>

#include "com/server/exportdef.h"
#include "core/aplmain.h"
#include "core/parseint.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/events/deferred.h"
#include "gui/events/dq.h"
#include "gui/events/evqueue.h"
#include "gui/events/forms.h"
#include "gui/grafx/measure.h"
#include "gui/props/calsel.h"
#include "gui/props/keptvals.h"
#include "gui/windows/attach.h"
#include "gui/windows/formproc.h"
#include "gui/props/proprules.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/objservices.h"
#include "controls/bars/bars.h"
#include "controls/textconv.h"
#include "gui/props/setter.h"
#include "gui/vocab.h"
#include "gui/wc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/wfmt.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "host/draw/syscolor.h"
#include "oo/classes.h"
#include "status.h"
#include "sysfns/errtext.h"

static const char WC_SOURCE[] = "wc";
enum WcLine {
    WC_L_NAME = 1, WC_L_RANK = 2, WC_L_LONG = 3, WC_L_EMPTY = 4, WC_L_PATH = 5, WC_L_MISSING = 6,
    WC_L_USED = 7, WC_L_CURRENT = 8, WC_L_ARG_RANK = 9, WC_L_POSITION = 10, WC_L_PAIR = 11,
    WC_L_OWNER = 12, WC_L_NO_PARENT = 13, WC_L_LIMIT = 14, WC_L_COMBO = 15, WC_L_MDI = 16,
    WC_L_VALID = 17, WC_L_DATES = 18, WC_L_ITEM = 19, WC_L_THUMB = 20,
};
const int WC_DETAIL_ITEM = 82, WC_DETAIL_LONG = 91;
const size_t WC_NAME_MAX = 32768;
const int32_t WC_WANTED = 0x09;
const uint32_t WC_KEEP_ON_CLOSE = 0x80000000u;  // flag word A: KeepOnClose  // changeable or creation properties

// ---- The property list ----

void gui_set_named_property(int property, Word pair, Word index) {
    // The pair is read from a root of its own: the allocations below can move it.
    LocalRoot held;
    roots_link(&held, ws_counted(pair));
    Word n = ws_array_count(ws_ptr(held.value));
    if (n < 2) err_raise(EN_LENGTH, 0, 0, WC_SOURCE, WC_L_PAIR);
    Word value;
    if (n == 2) {
        value = ws_counted(ws_array_data(ws_ptr(held.value))[1]);
    } else {
        Word *v = ws_alloc_array(ET_POINTER, 1, n - 1);
        for (Word i = 1; i < n; i++) ws_array_data(v)[i - 1] = ws_counted(ws_array_data(ws_ptr(held.value))[i]);
        value = ws_word(v);
    }
    gui_property_value() = value;
    if (n > 2) pk_simplify(&gui_property_value());
    // Members of an OLE or ActiveX object (4096 the first) wait in the pending chain unparsed.
    if (property >= GUI_MEMBER_FIRST) gui_store_member_property(property, ws_array_data(ws_ptr(held.value))[0], gui_property_value());
    else gui_set_property(property, index);
    slot_release(&gui_property_value());
    slot_release(&held.value);
    roots_unlink(&held);
}

// A (name value ...) item: a nested vector whose first item is a simple character array.
static bool wc_is_pair(Word item) {
    if (!ws_is_block(item)) return false;
    Word *a = ws_ptr(item);
    if (ws_kind(a) != BK_NESTED || ws_rank(a) != 1 || ws_array_count(a) == 0) return false;
    Word first = ws_array_data(a)[0];
    return ws_is_block(first) && ws_kind(ws_ptr(first)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(first)));
}

// The record of the ⎕WC or ⎕NEW whose list is being parsed (see GuiLateEvents), or null.
static GuiLateEvents *wc_late = nullptr;

GuiLateEvents::GuiLateEvents(bool caller) : caller_frame(caller), outer(wc_late) {
    roots_link(&items, 0);
    wc_late = this;
}
GuiLateEvents::~GuiLateEvents() { wc_late = outer; }

static bool wc_binds_late(int property) {
    const GuiPropStaging &s = gui_staging;
    return wc_late && property == GPN_EVENT && (s.kind == GK_OCXCONTROL || s.cls == GC_OLECLIENT);
}

static void wc_keep_late(Word item, Word at) {
    Word n = wc_late->items.value ? ws_array_count(ws_ptr(wc_late->items.value)) : 0;
    Word *v = ws_alloc_array(ET_POINTER, 1, n + 1);
    for (Word i = 0; i < n; i++) ws_array_data(v)[i] = ws_counted(ws_array_data(ws_ptr(wc_late->items.value))[i]);
    ws_array_data(v)[n] = ws_counted(item);
    slot_release(&wc_late->items.value);
    wc_late->items.value = ws_word(v);
    wc_late->positions.push_back(at);
}

// An item that cannot be bound fails the ⎕WC: the creation drops the object, and quad_wc
// reports the item's place as for any refused property.
static void wc_bind_late_events(Word index) {
    GuiLateEvents *late = wc_late;
    if (!late || late->positions.empty() || index != gui_building_index) return;
    // The callbacks' names are read where the rest of the list was read: ⎕WC's caller's space
    // (its frame), or ⎕NEW's instance, current while it is made.
    SpaceSave save;
    ns_save_space(&save);
    uint32_t en = err_guarded([&] {
        if (late->caller_frame) ns_restore_frame(ws_ptr(reg_ctx.frame_list));
        for (size_t k = 0; k < late->positions.size(); k++) {
            late->failed = (int)k;
            gui_event_stage_from_object(index);
            gui_set_named_property(GPN_EVENT, ws_array_data(ws_ptr(late->items.value))[k], index);
            gui_event_take_staged(index);
        }
        late->failed = -1;
    });
    ns_restore_saved(&save);
    if (en) {
        gui_event_stage_clear();
        err_raise(en, 0, 0, WC_SOURCE, WC_L_ITEM);
    }
}
static const bool wc_late_hook_set = [] {
    gui_made_object_hook = wc_bind_late_events;
    return true;
}();

Word gui_create_late(GuiLateEvents *late) {
    Word index = 0;
    if (uint32_t en = err_guarded([&] { index = gui_create_object(1); })) {
        if (late->failed >= 0) err_raise(en, WC_DETAIL_ITEM, 0, WC_SOURCE, WC_L_ITEM, (int)late->positions[(size_t)late->failed]);
        err_raise_again(en);
    }
    slot_release(&late->items.value);
    roots_unlink(&late->items);
    return index;
}

// The item is read from its root (*item) after each step that can move it.
static void wc_parse_item(const Word *item, Word index, int *position, Word at) {
    GuiPropStaging &s = gui_staging;
    if (wc_is_pair(*item)) {
        int p = gui_prop_lookup(index, ws_array_data(ws_ptr(*item))[0], s.cls, s.kind, WC_WANTED, false);
        // A serving object's MethodList, PropList and EventList are its exported lists: set too.
        if (p < 0) {
            int q = gui_prop_lookup(index, ws_array_data(ws_ptr(*item))[0], s.cls, s.kind, GPF_READ, false);
            if (export_list_kind_of(s.cls, q) >= 0) p = q;
        }
        if (p >= 0 && !index && wc_binds_late(p)) {
            wc_keep_late(*item, at);
            *position = p + 1;
            return;
        }
        if (p >= 0) {
            gui_set_named_property(p, *item, index);
            if (p < GUI_PROPERTIES) GivenPropertyFlags[p] = 1;
            *position = p + 1;
            return;
        }
    }
    int p = *position;
    if (p != 0)
        while (p < GUI_PROPERTIES && !(gui_prop_flags(p, s.cls) & WC_WANTED)) p++;
    if (p >= GUI_PROPERTIES) err_raise(EN_LENGTH, 0, 0, WC_SOURCE, WC_L_POSITION);
    gui_property_value() = ws_counted(*item);
    gui_set_property(p, index);
    slot_release(&gui_property_value());
    GivenPropertyFlags[p] = 1;
    *position = p + 1;
}

void gui_parse_property_list(Word list, Word index) {
    LocalRoot hold;
    roots_link(&hold, ws_counted(list));
    Word n = ws_array_count(ws_ptr(hold.value));
    int position = 0;
    for (Word i = 0; i < n; i++) {
        LocalRoot item;
        roots_link(&item, ws_counted(ws_array_data(ws_ptr(hold.value))[i]));
        uint32_t en = err_guarded([&] { wc_parse_item(&item.value, index, &position, i); });
        slot_release(&item.value);
        roots_unlink(&item);
        if (en) {
            slot_release(&gui_property_value());
            err_raise(en, WC_DETAIL_ITEM, 0, WC_SOURCE, WC_L_ITEM, (int)i);
        }
    }
    slot_release(&hold.value);
    roots_unlink(&hold);
}

// ---- Ownership and completion ----

bool gui_can_own(Word parent, int cls, int kind) {
    uint8_t *r = gui_object_find(parent);
    if (!r) return false;
    int pc = parent == GUI_ROOT ? (int)GC_ROOT : (int)r[GREC_CLASS];
    if (kind == GK_OCXCONTROL) cls = GC_OCXCONTROL;
    return gui_may_own(pc, r[GREC_KIND], cls, kind);
}

void gui_check_owner(Word parent, int cls, int kind) {
    if (!parent || !gui_object_find(parent)) err_raise(EN_DOMAIN, 0, 0, WC_SOURCE, WC_L_NO_PARENT);
    if (gui_can_own(parent, cls, kind)) return;
    const char16_t *owner = parent == GUI_ROOT ? u"Root" : GuiClassNameTable[gui_object_find(parent)[GREC_CLASS]];
    const char16_t *child = GuiClassNameTable[kind == GK_OCXCONTROL ? GC_OCXCONTROL : cls];
    char16_t line[160];
    wfmt_snprintf(line, 160, u"A %ls cannot own a %ls", WfmtArg(owner), WfmtArg(child));
    status_error(u"%ls", line);
    err_raise(EN_DOMAIN, 0, 0, WC_SOURCE, WC_L_OWNER);
}

// Whether the batch gave the named property (of the staged class).
static bool wc_given(const char16_t *name) {
    int p = gui_prop_number(name, gui_staging.cls, 0xFF, false);
    return p >= 0 && p < GUI_PROPERTIES && GivenPropertyFlags[p];
}

static bool wc_style_is(int style, const char16_t *name) {
    return style >= 0 && style < GUI_STYLES && GuiStyleNameTable[style] && !gui_name_cmp(GuiStyleNameTable[style], name);
}

// Align codes of gui_parse_align.
const int32_t WC_ALIGN_NONE = 0, WC_ALIGN_TOP = 1, WC_ALIGN_RIGHT = 3, WC_ALIGN_BOTTOM = 4;
// Justify codes of gui_parse_justify; FieldType codes of gui_parse_field_type.
const int32_t WC_JUSTIFY_RIGHT = 2;
const int32_t WC_FIELD_NUMERIC = 1, WC_FIELD_LONGNUMERIC = 2, WC_FIELD_CURRENCY = 5, WC_FIELD_CHAR = 8;
const int32_t WC_EDGE_RECESS = 2;
const uint32_t WC_VALID_IF_EMPTY = 0x8000000;  // flag word A, bit 27
const int WC_RANGE = 0, WC_THUMB = 3, WC_RANGE_LOW = 5;  // the scroll numbers of Range, Thumb, the range's low end

// The Scroll bar's orientation: vertical aligned Right unless HScroll or Align says otherwise;
// its Thumb may not pass its Range.
static void wc_complete_scroll(GuiPropStaging &s) {
    bool v_given = s.vscroll != GUI_NO_SCROLL, h_given = s.hscroll != GUI_NO_SCROLL;
    if (s.align >= 0) {
        if (h_given && s.hscroll) s.vscroll = 0, s.hscroll = -1;
        else if (v_given && s.vscroll) s.vscroll = -1, s.hscroll = 0;
        else if (!v_given && !h_given && s.align != WC_ALIGN_TOP && s.align != WC_ALIGN_BOTTOM) s.vscroll = -1, s.hscroll = 0;
        else if (!v_given && !h_given) s.vscroll = 0, s.hscroll = -1;  // along the top or the bottom
    } else if (h_given && s.hscroll) {
        s.vscroll = 0, s.hscroll = -1, s.align = WC_ALIGN_BOTTOM;
    } else {
        s.vscroll = -1, s.hscroll = 0, s.align = WC_ALIGN_RIGHT;
    }
    if (s.scroll[WC_THUMB] > s.scroll[WC_RANGE]) err_raise(EN_DOMAIN, 0, 0, WC_SOURCE, WC_L_THUMB);
}

static bool wc_is_edit_like(int cls) {
    return cls == GC_EDIT || cls == GC_LIST || cls == GC_RICHEDIT || cls == GC_SPINNER || cls == GC_DATETIMEPICKER;
}

// The border of a class when Border is not given (bits 2-3 of flag word A).
static uint32_t wc_default_border(const GuiPropStaging &s) {
    int edge = (int)((s.flags & GF_EDGE) >> GF_EDGE_SHIFT);
    switch (s.cls) {
    case GC_FORM: return s.parent == GUI_ROOT;
    case GC_STATIC:
        return wc_style_is(s.style, u"BlackFrame") || wc_style_is(s.style, u"GrayFrame") ||
               wc_style_is(s.style, u"GreyFrame") || wc_style_is(s.style, u"WhiteFrame");
    case GC_GROUP: case GC_COMBO: case GC_STATUSFIELD: case GC_DRAGLIST: case GC_COMBOEX: return 1;
    case GC_GRID: return edge != WC_EDGE_RECESS;
    case GC_TREEVIEW: case GC_LISTVIEW: return edge != WC_EDGE_RECESS || !qw_is_themed();
    default: return wc_is_edit_like(s.cls) ? !qw_is_themed() : 0;
    }
}

// The scroll-bar settings of a class when not given.
static int32_t wc_default_hscroll(const GuiPropStaging &s) {
    switch (s.cls) {
    case GC_EDIT: return wc_style_is(s.style, u"Multi") ? 0 : -2;
    case GC_SCROLL: return wc_style_is(s.style, u"Vert") ? 0 : -1;
    case GC_COMBO: case GC_RICHEDIT: case GC_COMBOEX: return -2;
    case GC_GRID: case GC_TRACKBAR: return -1;
    default: return 0;
    }
}
static int32_t wc_default_vscroll(const GuiPropStaging &s) {
    switch (s.cls) {
    case GC_EDIT: case GC_RICHEDIT: return wc_style_is(s.style, u"Multi") ? -2 : 0;
    case GC_LIST: case GC_COMBO: case GC_GRID: case GC_DRAGLIST: case GC_UPDOWN: case GC_COMBOEX: return -1;
    case GC_SCROLL: return wc_style_is(s.style, u"Vert") ? -1 : 0;
    default: return 0;
    }
}

static void wc_complete_bars(GuiPropStaging &s) {
    if (s.cls == GC_SCROLL) wc_complete_scroll(s);
    else if (s.align < 0) s.align = WC_ALIGN_NONE;
    if (s.hscroll == GUI_NO_SCROLL) s.hscroll = wc_default_hscroll(s);
    if (s.vscroll == GUI_NO_SCROLL) s.vscroll = wc_default_vscroll(s);
    if (s.cls == GC_TRACKBAR) {
        if (s.vscroll == -1) s.hscroll = 0;
        if (s.align == WC_ALIGN_NONE) s.align = s.hscroll ? WC_ALIGN_BOTTOM : WC_ALIGN_RIGHT;
    }
}

// The thumb held within the staged range: a Scroll's, TrackBar's or ProgressBar's between the
// range's ends, an UpDown's or Spinner's within its Limits.
static void wc_clamp_thumb(GuiPropStaging &s) {
    if (s.cls == GC_SCROLL || s.cls == GC_TRACKBAR || s.cls == GC_PROGRESSBAR) {
        int32_t lo = s.scroll[WC_RANGE_LOW], hi = s.scroll[WC_RANGE];
        int32_t &t = s.scroll[WC_THUMB];
        if (lo <= hi) t = t < lo ? lo : t > hi ? hi : t;
    } else if (s.cls == GC_UPDOWN || s.cls == GC_SPINNER) {
        double &t = s.thumb_real;
        if (s.limits[0] <= s.limits[1]) t = t < s.limits[0] ? s.limits[0] : t > s.limits[1] ? s.limits[1] : t;
    }
}

// A SubForm on a TabBtn's page, without Attach of its own, follows all four edges of its parent.
static void wc_complete_tab_page(GuiPropStaging &s) {
    if (s.cls != GC_SUBFORM || wc_given(u"Attach") || !ws_is_block(*gui_staged_values())) return;
    Word tab = *gui_stage_slot(GS_TABOBJ);
    if (!tab || gui_object_class(gui_index_of_value(tab)) != GC_TABBTN) return;
    s.attach[0] = s.attach[1] = ATTACH_FIXED;
    s.attach[2] = s.attach[3] = ATTACH_FAR;
    s.attach_given = 1;
}

static void wc_complete_fields(GuiPropStaging &s) {
    bool numeric = s.field_type == WC_FIELD_NUMERIC || s.field_type == WC_FIELD_LONGNUMERIC ||
                   s.field_type == WC_FIELD_CURRENCY;
    bool field_class = s.cls == GC_EDIT || s.cls == GC_LABEL || s.cls == GC_RICHEDIT || s.cls == GC_SPINNER;
    if (field_class && numeric && !s.justify_given) s.justify = WC_JUSTIFY_RIGHT;
    if (s.cls != GC_EDIT && s.cls != GC_RICHEDIT) return;
    if (!wc_given(u"ValidIfEmpty")) {
        bool valid = s.field_type == 0 || s.field_type == WC_FIELD_CHAR;
        s.flags = valid ? s.flags | WC_VALID_IF_EMPTY : s.flags & ~WC_VALID_IF_EMPTY;
    } else if (!wc_style_is(s.style, u"Single")) {
        err_raise(EN_DOMAIN, 0, 0, WC_SOURCE, WC_L_VALID);
    }
}

// The classes whose Caption or Text is one line: a vector, never several lines.
static bool wc_single_line(const GuiPropStaging &s) {
    switch (s.cls) {
    case GC_FORM: case GC_STATIC: case GC_LABEL: case GC_COMBO: case GC_SUBFORM: case GC_COMBOEX: return true;
    case GC_EDIT: return wc_style_is(s.style, u"Single");
    default: return false;
    }
}

// The text given with the object, checked once the style is known (a single-line Edit may not
// take the lines a Multi one takes, whichever of Text and Style came first).
static void wc_check_text(const GuiPropStaging &s) {
    if (!wc_single_line(s) || !ws_is_block(*gui_staged_values())) return;
    if (wc_given(u"Text") || wc_given(u"Caption")) textproc_check_text(*gui_stage_slot(GS_TEXT), 1, -1);
}

// A Splitter's two objects checked before anything is replaced (the creator records them).
static void wc_check_split_objects(const GuiPropStaging &s) {
    if (s.cls != GC_SPLITTER || !ws_is_block(*gui_staged_values())) return;
    gui_set_split_objects(0, *gui_stage_slot(GS_SPLITOBJ1), *gui_stage_slot(GS_SPLITOBJ2));
}

int gui_complete_staging() {
    GuiPropStaging &s = gui_staging;
    gui_check_owner(s.parent, s.cls, s.kind);
    gui_check_staged_selitems(0);  // a list's SelItems against the Items given with it
    wc_check_text(s);
    if (!wc_given(u"Border") && s.cls != GC_IMAGELIST)
        s.flags = (s.flags & ~GF_BORDER) | wc_default_border(s) << GF_BORDER_SHIFT;
    wc_complete_bars(s);
    // An aligned bar without Attach of its own is anchored by its Align.
    bool bar = s.cls == GC_COOLBAR || s.cls == GC_TOOLCONTROL || s.cls == GC_TOOLBAR || s.cls == GC_STATUSBAR || s.cls == GC_TABBAR;
    if (bar && !s.attach_given) gui_attach_from_align(s.attach, s.align, s.cls);
    if ((s.cls == GC_COMBO || s.cls == GC_COMBOEX) && wc_given(u"Rows") && wc_style_is(s.style, u"Simple"))
        err_raise(EN_NONCE, 0, 0, WC_SOURCE, WC_L_COMBO);
    grafx_measure_staged();  // a drawn object's bounds and region
    if (s.cls == GC_MDICLIENT && (gui_mdi_client_child(s.parent) || gui_mdi_client_above(s.parent)))
        err_raise(EN_NONCE, 0, 0, WC_SOURCE, WC_L_MDI);
    if (s.cls == GC_BUTTON && !s.attach_given) s.attach_given = 1;  // never anchored by its Align
    wc_complete_fields(s);
    wc_complete_tab_page(s);
    wc_clamp_thumb(s);
    // A window made on top: the option bit its creator reads.
    if (wc_given(u"OnTop") && s.kind != GK_GRAPHIC)
        s.options = s.on_top ? s.options | GO_ONTOP : s.options & ~GO_ONTOP;
    if (wc_given(u"MinDate") && wc_given(u"MaxDate") && s.max_date < s.min_date)
        err_raise(EN_DOMAIN, 0, 0, WC_SOURCE, WC_L_DATES);
    if ((s.cls == GC_CALENDAR) && wc_given(u"SelDate"))
        cal_check_seldate(s.style, s.scroll[3], s.scroll[5]);
    wc_check_split_objects(s);
    return 1;
}

// ---- ⎕WC ----

// The name's characters as 16-bit units (the name is a simple character array of rank <= 1).
static std::u16string wc_name_text(Word name) {
    if (!ws_is_block(name)) err_raise(EN_DOMAIN, 0, 0, WC_SOURCE, WC_L_NAME);
    Word *a = ws_ptr(name);
    if (ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a)))
        err_raise(EN_DOMAIN, 0, 0, WC_SOURCE, WC_L_NAME);
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, WC_SOURCE, WC_L_RANK);
    Word n = ws_array_count(a);
    if ((size_t)n > WC_NAME_MAX) err_raise(EN_DOMAIN, WC_DETAIL_LONG, 0, WC_SOURCE, WC_L_LONG);
    std::u32string wide(n, U'\0');
    if (n) pk_chars_to_str32(a, wide.data(), (int64_t)n);
    std::u16string text;
    for (char32_t c : wide) text.push_back(c > 0xFFFF ? u'\xFFFD' : (char16_t)c);
    return text;
}

// The space that holds the new object: the current one, or the one the path names.
static Word wc_holding_space(const std::u16string &path) {
    if (path.empty()) return ws_counted(root_slot(RT_CURRENT_SPACE));
    Rarg() = ws_word(pk_vector_from_wstr(path.c_str()));
    Word space = 0, parent = 0;
    int status = ns_path_target(&space, &parent);
    slot_release(&Rarg());
    slot_release(&parent);
    if (status == NS_PATH_SPACE) return space;
    slot_release(&space);
    // A path whose last component is missing names nothing; one that holds something else is
    // no place for an object.
    Word *e = status == NS_PATH_MISSING_LAST ? sym_resolve_text16(path.c_str(), (Word)path.size()) : nullptr;
    if (status == NS_PATH_MISSING_LAST && !(e && e[SYM_VALUE])) err_raise(EN_VALUE, 0, 0, WC_SOURCE, WC_L_MISSING);
    err_raise(EN_DOMAIN, 0, 0, WC_SOURCE, WC_L_PATH);
}

struct WcAdopt {
    Word index;
    Word *space;
};

static int wc_adopt_one(Word child, void *arg) {
    const WcAdopt &a = *static_cast<WcAdopt *>(arg);
    Word *b = gui_object_block(child);
    Word *space = b && child != a.index ? ns_space_of(b[GOB_SPACE]) : nullptr;
    if (space && ns_space_of(space[NS_PARENT]) == a.space && gui_parent_index(child) != a.index)
        gui_link_last_child(child, a.index);
    return 1;
}

void wc_adopt_children(Word index) {
    Word *b = gui_object_block(index);
    WcAdopt a = {index, b ? ns_space_of(b[GOB_SPACE]) : nullptr};
    if (a.space) gui_for_each_object(wc_adopt_one, &a);
}

// The object of the event whose callback runs, 0 when none.
static Word wc_event_object() {
    Word *record = qdq_current_event();
    return record ? qdq_record_object(record) : 0;
}

// Destroys the object the name held (not the root, the current object, nor the object whose
// callback runs).
static void wc_replace(Word existing, Word current, Word space) {
    if (!existing) return;
    if (existing == GUI_ROOT || existing == current || existing == wc_event_object())
        err_raise(EN_VALUE, 0, 0, WC_SOURCE, WC_L_CURRENT);
    gui_delete_object(existing, 1);
    gui_run_deferred();
    ns_set_current(space);
}

void gui_queue_show(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_CLASS] == GC_OLESERVER || r[GREC_CLASS] == GC_OLECLIENT) return;
    uint8_t *p = gui_object_find(gui_parent_index(index));
    bool menu_bar = r[GREC_KIND] == GC_MENUBAR || (p && p[GREC_KIND] == GC_MENUBAR);
    if (menu_bar && !gui_embedded_loading) gui_sync_visibility(index, 0);
    else gui_defer_visibility(index);
    // A bar made in the session object: the session frame's text makes room for it.
    if (bar_is_aligned_class(r[GREC_CLASS])) gui_session_child_changed(index);
}

// A class, or a vector whose first item is one, in place of a property list: the call is ⎕NEW's
// (the name is not used). Answers 1 when it was handed over.
static bool wc_is_class(Word value) {
    Word *ns = ws_is_block(value) ? ns_space_of(value) : nullptr;
    return ns && (ns[NS_FLAGS] & NSF_CLASS);
}

int wc_new_from_class() {
    Word arg = Rarg();
    bool cls = wc_is_class(arg);
    if (!cls && ws_is_block(arg) && ws_kind(ws_ptr(arg)) == BK_NESTED && ws_array_count(ws_ptr(arg)))
        cls = wc_is_class(ws_array_data(ws_ptr(arg))[0]);
    if (!cls) return 0;
    slot_release(&Larg());
    quad_new();
    return 1;
}

void quad_wc() {
    if (wc_new_from_class()) return;
    LocalRoot left, right, space;
    bool monadic = !Larg();
    gui_left_default_current();
    roots_link(&left, reg_take(REG_LARG));
    roots_link(&right, reg_take(REG_RARG));
    roots_link(&space, 0);
    std::u16string name = wc_name_text(left.value);
    if (name.empty() || name[0] == u'.') err_raise(EN_DOMAIN, 0, 0, WC_SOURCE, WC_L_EMPTY);
    bool unnamed = name.back() == u'.';
    if (unnamed) name.pop_back();
    std::u16string path, leaf;
    size_t dot = name.rfind(u'.');
    if (unnamed) path = name;
    else if (dot == std::u16string::npos) leaf = name;
    else path = name.substr(0, dot), leaf = name.substr(dot + 1);
    if (leaf.size() > 255) err_raise(EN_DOMAIN, WC_DETAIL_LONG, 0, WC_SOURCE, WC_L_LONG);
    if (ws_is_block(right.value) && !ns_space_of(right.value) && ws_rank(ws_ptr(right.value)) > 1)
        err_raise(EN_RANK, 0, 0, WC_SOURCE, WC_L_ARG_RANK);
    space.value = wc_holding_space(path);
    Word current = gui_current_object_index();
    ns_push_frame();
    // The pushed frame keeps the caller's space: the property list is read from it (names of
    // callbacks and of other objects are the caller's), the holding space is entered afterwards.
    ns_set_current(space.value);
    Word parent = gui_index_of_space(ns_current());
    Word existing = 0;
    if (!leaf.empty()) {
        Word *e = sym_resolve_text16(leaf.c_str(), (Word)leaf.size());
        if (e && e[SYM_VALUE]) {
            Word *s = ns_space_of(e[SYM_VALUE]);
            if (!s) err_raise(EN_DOMAIN, 0, 0, WC_SOURCE, WC_L_USED);
            existing = gui_space_object(s);
        }
    }
    if (Word *from = ns_space_of(right.value)) {  // a namespace: cloned under the name as ⎕NS does
        if (leaf.empty()) err_raise(EN_DOMAIN, 0, 0, WC_SOURCE, WC_L_EMPTY);
        if (gui_copies_with_space(from)) {
            const uint8_t *r = gui_record_of(ws_ptr(from[NS_GUI]));
            gui_check_owner(parent, r[GREC_CLASS], r[GREC_KIND]);
        }
        if (existing && gui_space_object(from) == existing) {
            // An object given its own copy under its own name is left as it is: replacing it
            // first would leave nothing to copy.
            if (interp_flags[IFB_RESULT_WANTED]) {
                gui_enter_object_space(existing);
                pi_reg_set(REG_RSLT, ws_word(ns_current_name()));
            }
            ns_pop_frame();
            gui_release_arg_roots(&left, &right, &space);
            return;
        }
        wc_replace(existing, current, space.value);
        pi_reg_set(REG_LARG, ws_word(pk_vector_from_wstr(leaf.c_str())));
        pi_reg_set(REG_RARG, right.value);
        right.value = 0;
        quad_ns();
        if (!interp_flags[IFB_RESULT_WANTED]) slot_release(&Rslt());
        ns_pop_frame();
        gui_release_arg_roots(&left, &right, &space);
        return;
    }
    // The list is staged before anything is replaced.
    memset(GivenPropertyFlags, 0, sizeof GivenPropertyFlags);
    gui_staging.cls = gui_staging.kind = 0;
    gui_staging.parent = parent;
    gui_props_reset_defaults(0, 0, parent);
    std::copy(leaf.begin(), leaf.end(), gui_staging.name);
    gui_staging.name[leaf.size()] = 0;
    gui_stage_slot(0);
    if (!ws_is_block(right.value) || ws_kind(ws_ptr(right.value)) != BK_NESTED || ws_rank(ws_ptr(right.value)) == 0)
        gui_wrap_value(&right.value);
    ns_restore_frame(ws_ptr(reg_ctx.frame_list));
    GuiLateEvents late(true);
    gui_parse_property_list(right.value, 0);
    ns_set_current(space.value);
    if (!gui_staging.keep_on_close_given || !(gui_staging.flags & WC_KEEP_ON_CLOSE))
        gui_staging.flags = monadic ? gui_staging.flags | WC_KEEP_ON_CLOSE : gui_staging.flags & ~WC_KEEP_ON_CLOSE;
    gui_complete_staging();
    wc_replace(existing, current, space.value);
    Word index = gui_create_late(&late);
    if (index) gui_keep_created(index);
    slot_release(gui_staged_values());
    if (!index) err_raise(EN_LIMIT, 0, 0, WC_SOURCE, WC_L_LIMIT);
    if (monadic) wc_adopt_children(index);
    if (!unnamed) gui_queue_show(index);
    if (interp_flags[IFB_RESULT_WANTED]) {
        if (!unnamed) gui_enter_object_space(index);
        pi_reg_set(REG_RSLT, ws_word(ns_current_name()));
    }
    ns_pop_frame();
    gui_release_arg_roots(&left, &right, &space);
}
