// Making GUI objects from the staging record and realising them: the class's creator, the
// Create event, the texts, items and states pushed to the new window.
//
// Routines: staging (gui_props_reset_defaults with the per-class defaults, gui_props_base_flags,
// gui_bar_defaults, gui_attach_from_align, gui_first_weekday, gui_stage_slot; batches put aside
// around APL code run mid-batch: gui_staging_save and gui_staging_restore); making and realising
// (gui_new_object, gui_create_internal_object, gui_realize_object, gui_create_object,
// gui_trial_create, gui_abandon_build, gui_text_set_at_creation); gui_link_child_at; held values; a
// form's default and cancel buttons; gui_menu_radio_update; the failing test class.
#include <climits>
#include <cstring>
#include <string>
#include <langinfo.h>
#include <string_view>

#include "controls/bars/bars.h"
#include "controls/pictures/imagelists.h"
#include "controls/fonts.h"
#include "controls/listitems.h"
#include "controls/views/listview.h"
#include "controls/views/lvgroups.h"
#include "controls/views/lvgroups.h"
#include "controls/pictures/picobjects.h"
#include "controls/tabcontrol.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/menus/menus.h"
#include "gui/geometry/rects.h"
#include "gui/glue.h"
#include "gui/grid/model/model.h"
#include "gui/lists/richedit.h"
#include "gui/grid/paint/titlewalk.h"
#include "gui/grid/window/tree.h"
#include "gui/objlife.h"
#include "gui/printer.h"
#include "gui/objrefs.h"
#include "gui/props/fieldvalue.h"
#include "gui/objservices.h"
#include "gui/props/setter.h"
#include "gui/props/styletable.h"
#include "gui/props/colours.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/repaint.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "partners/tcp.h"
#include "session/actions.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "sysfns/errtext.h"

GuiPropStaging gui_staging;
Word gui_building_index, gui_creating_index;
int gui_creating_wire;
void (*gui_create_event_hook)(Word index);
void (*gui_made_object_hook)(Word index);
int gui_failing_class = -1, gui_failing_mode;
int32_t gui_high_accessibility = -1;

// Words of a Form's block: its default and cancel buttons (counted).
const int GOB_FORM_DEFAULT = 13, GOB_FORM_CANCEL = 14;
// The property block's word of the held values.
const int GCB_HELD = GCB_PROPERTIES + 1;

// ---- The staging record ----

Word *gui_table_cell(int item) { return &ws_array_data(ws_ptr(root_slot(RT_GUI_OBJECTS)))[item]; }
Word *gui_staged_values() { return gui_table_cell(GUI_TABLE_STAGED_VALUES); }

// Class numbers the defaults name that the framework tests nowhere else.
const int CREATE_C_LABEL = 5, CREATE_C_BITMAP = 25, CREATE_C_CURSOR = 27, CREATE_C_TIPFIELD = 39, CREATE_C_LISTVIEW = 51,
          CREATE_C_UPDOWN = 52, CREATE_C_MMCONTROL = 53, CREATE_C_CALENDAR = 77, CREATE_C_HOTKEY = 81, CREATE_C_HTMLRENDERER = 90;
// Flag word A before the class bits: Border 1, Active, Visible, bits 11-13, EdgeStyle bits,
// bit 27, Translate 2 (Inherit).
const uint32_t CREATE_FLAGS_A = 0x29E03854;
const uint32_t CREATE_BAR_KEEP = 0xFFE82050, CREATE_BAR_SET = 0x82050, CREATE_STATUSBAR_SET = 0x182050;
const uint32_t CREATE_SUBFORM_KEEP = 0xFFFC2050, CREATE_SUBFORM_SET = 0x2050;
const uint8_t CREATE_ATTACH_KEEP = 255, CREATE_ATTACH_FAR = 1;
const int32_t CREATE_DATE_MIN = -109206, CREATE_DATE_MAX = 11249470;  // 1601-01-01 and 32700-01-01, 1900-01-01 day 1
const uint32_t CREATE_BCOL_BAR = 240;
const int CREATE_PN_DRAGITEMS = 83;

int gui_first_weekday() {
    int first = *nl_langinfo(_NL_TIME_FIRST_WEEKDAY);  // Sunday 1 ... Saturday 7
    return first >= 1 && first <= 7 ? (first + 5) % 7 : 6;
}

uint32_t gui_props_base_flags(int cls) {
    uint32_t a = CREATE_FLAGS_A;
    if (cls == GC_FORM || cls == GC_LOCATOR || cls == GC_SUBFORM || cls == CREATE_C_HTMLRENDERER) a |= 0x2;
    if (cls == GC_FORM || cls == GC_LOCATOR || cls == GC_SUBFORM) a |= 0x1;
    if (cls != GC_BUTTON) a |= GF_MINBUTTON;
    return a;
}

static bool create_align_anchored(int cls) {
    switch (cls) {
    case GC_SCROLL: case GC_TOOLBAR: case GC_STATUSBAR: case GC_STATUSFIELD: case GC_TABBTN:
    case GC_TABBAR: case GC_COOLBAR: case GC_TOOLCONTROL: case GC_TABCONTROL: return true;
    default: return false;
    }
}

int gui_attach_from_align(uint8_t codes[4], int align, int cls) {
    if (!create_align_anchored(cls)) return 0;
    if (cls == GC_TABBTN) align = align == 1 || align == 2 ? 7 : align == 3 ? 8 : align == 4 ? 9 : align;
    uint8_t f = cls == GC_SCROLL ? 0 : 1, a = cls == GC_SCROLL ? 0 : 255;
    // Rows by Align: top, left, bottom, right.
    const uint8_t table[][4] = {
        {255, a, 255, f}, {a, 255, f, 255}, {a, 1, f, 1}, {1, a, 1, f},  // 1-4
        {0, 0, 0, 0}, {0, 0, 0, 0},                                      // 5-6
        {255, 255, 255, 255}, {255, 1, 255, 1}, {1, 255, 1, 255}, {1, 1, 1, 1},  // 7-10
    };
    static const uint8_t none[4] = {0, 0, 0, 0};
    memcpy(codes, align >= 1 && align <= 10 ? table[align - 1] : none, 4);
    return 1;
}

static int create_parent_align(Word parent) {
    uint8_t *r = gui_object_find(parent);
    return r && gui_kind_is_window(r[GREC_KIND]) ? r[GREC_ALIGN] : 0;
}

static void create_bar_anchor(GuiPropStaging &s, uint32_t set) {
    s.attach[0] = s.attach[1] = CREATE_ATTACH_KEEP;
    s.attach[2] = s.attach[3] = CREATE_ATTACH_FAR;
    s.attach_given = 0;
    s.rows = 0;
    s.bcol = CREATE_BCOL_BAR;
    s.flags = (s.flags & CREATE_BAR_KEEP) | set;
    s.vscroll = s.hscroll = 0;
}

void gui_bar_defaults(Word parent, int cls) {
    GuiPropStaging &s = gui_staging;
    create_bar_anchor(s, CREATE_BAR_SET);
    s.flags |= GF_MINBUTTON;
    s.align = 1;
    for (Word p = parent; gui_object_find(p); p = gui_parent_index(p)) {
        if (gui_object_class(p) == GC_COOLBAR) {
            s.align = create_parent_align(p);
            break;
        }
        if (p == GUI_ROOT) break;
    }
    s.scroll[7] = 10;
    s.scroll[8] = 22;
    bool toolbar = cls == GC_TOOLBAR;
    s.scroll[1] = toolbar ? 10 : 16;
    s.scroll[2] = toolbar ? 22 : 16;
}

// The defaults the field table gives every class (step 3 of the reset).
static void create_reset_common(GuiPropStaging &s, int cls, int kind) {
    s.posn[0] = s.posn[1] = GUI_NOT_GIVEN;
    s.size[0] = s.size[1] = GUI_NOT_GIVEN;
    s.icon_posn[0] = s.icon_posn[1] = GUI_NOT_GIVEN;
    s.style = (uint8_t)gui_default_style(cls);
    s.justify = cls == GC_BUTTON ? 0 : 1;
    s.rows = -1;
    s.vscroll = s.hscroll = GUI_NO_SCROLL;
    s.on_top = kind == GK_GRAPHIC ? 2 : 0;
    static const int32_t scroll[12] = {100, 1, 10, 0, 0, 1, 100, 1, 10, 1, 0, 1};
    memcpy(s.scroll, scroll, sizeof scroll);
    if (cls == GC_LIST || cls == GC_FILEBOX || cls == GC_DRAGLIST) s.scroll[1] = quad_io();
    if (cls == GC_ICON) s.scroll[1] = s.scroll[2] = 0;
    s.coord = kind == GC_FONT ? 1 : kind == GC_IMAGELIST ? 6 : 2;
    s.btns = -1;
    s.picture_mode = 3;
    s.yrange[1] = s.xrange[1] = 100;
    s.charset = 1;
    s.interval = 1000;
    s.align = cls == GC_SCROLL ? -1 : cls == GC_STATUSFIELD ? 7 : cls == GC_SPINNER ? 3
            : cls == GC_DATETIMEPICKER ? 2 : 0;
    s.decimals = -1;  // the edit fields' "not given"; the spin classes set 0
    s.column_width = -1;
    s.dtp_field_type = GUI_DATE_NOT_GIVEN;
    s.row_tree_style = 3;
    s.index_position = GUI_APPEND;
    s.inherited = 2;
}

// The per-class defaults (step 5 of the reset).
static void create_reset_class(GuiPropStaging &s, int cls, Word parent) {
    switch (cls) {
    case GC_EDIT: case CREATE_C_LABEL: case GC_COMBO: case GC_COMBOEX: case GC_BUTTONEDIT:
        s.field_type = s.max_length = s.password = 0;
        s.decimals = -1;
        break;
    case GC_SEPARATOR:
        if (gui_object_class(parent) == GC_MENUBAR) s.style = 18;
        s.flags &= ~GF_MENU_RIGHT;
        break;
    case GC_MENU: case GC_MENUITEM: s.flags &= ~GF_MENU_RIGHT; break;  // the bit puts it right of a bar
    case GC_LIST: s.column_width = -1; break;
    case CREATE_C_BITMAP: case GC_ICON: s.flags &= ~GF_MINBUTTON; break;
    case CREATE_C_CURSOR:
        s.scroll[1] = s.scroll[2] = 16;
        s.flags &= ~GF_MINBUTTON;
        break;
    case GC_LOCATOR:
        s.flags |= GF_STATE;
        s.scroll[0] = 0;
        s.scroll[1] = s.scroll[2] = 1;
        break;
    case GC_METAFILE: {
        QwRect room{0, 0, 0, 0};
        if (gui_object_find(parent)) gui_object_extent(parent, &room);
        s.scroll[1] = qw_rect_height(room);
        s.scroll[2] = qw_rect_width(room);
        break;
    }
    case GC_PRINTER: s.flags |= 0x6000000; break;  // Orientation 3
    case GC_MDICLIENT:
        s.flags = (s.flags & CREATE_BAR_KEEP) | CREATE_BAR_SET;
        s.attach[0] = s.attach[1] = CREATE_ATTACH_KEEP;
        s.attach[2] = s.attach[3] = CREATE_ATTACH_FAR;
        s.attach_given = 1;
        s.rows = 0;
        break;
    case GC_TOOLBAR: case GC_COOLBAR: gui_bar_defaults(parent, cls); break;
    case GC_TOOLCONTROL:
        s.flags &= ~0x3u;
        gui_bar_defaults(parent, cls);
        break;
    case GC_COOLBAND: s.scroll[1] = -1; break;
    case GC_STATUSBAR: case GC_TABBAR: {
        bool status = cls == GC_STATUSBAR;
        create_bar_anchor(s, CREATE_STATUSBAR_SET);
        s.align = status ? 4 : 1;
        s.scroll[1] = s.scroll[7] = status ? 1 : 24;
        s.scroll[2] = s.scroll[8] = status ? 10 : 22;
        break;
    }
    case GC_TABBTN: {
        int a = create_parent_align(parent);
        s.align = a >= 1 && a <= 4 ? 5 - a : 0;
        break;
    }
    case GC_STATUSFIELD: s.align = 7; break;
    case CREATE_C_TIPFIELD: s.fcol = s.bcol = 0; break;
    case GC_SUBFORM:
        if (gui_object_class(parent) != GC_MDICLIENT) {
            s.flags = (s.flags & CREATE_SUBFORM_KEEP) | CREATE_SUBFORM_SET;
            s.vscroll = s.hscroll = 0;
            s.attach_given = 0;
        }
        break;
    case GC_GRID:
        s.flags = (s.flags & ~0x900u) | 0x280;
        s.input_mode_key[0] = 113;
        s.input_mode_key[1] = 0;
        s.input_mode = 0;
        s.cell_select = 1;
        s.overflow_char = s.align_char = 0;
        s.row_tree_style = 3;
        break;
    case GC_TRACKBAR:
        s.flags |= 0x20;
        s.sel_range[0] = s.sel_range[1] = -1;
        s.tick_spacing = 1;
        s.scroll[0] = 20;
        s.scroll[2] = 5;
        s.align = 0;
        s.justify = 2;
        break;
    case CREATE_C_LISTVIEW: s.flags = (s.flags & ~0x1100u) | 0x80; break;
    case GC_TREEVIEW: s.flags = (s.flags & ~0x80u) | 0x120; break;
    case GC_IMAGELIST:
        s.flags = (s.flags & ~0xAu) | 0x4;
        s.scroll[0] = s.scroll[1] = s.scroll[2] = 16;
        break;
    case GC_RICHEDIT: s.page_width = prn_page_width_twips(false); break;  // the default printer's
    case CREATE_C_UPDOWN: case GC_SPINNER:
        s.limits[0] = 0;
        s.limits[1] = 2147483647.0;
        s.thumb_real = 0;
        s.step_real = 1;
        s.field_type = 1;
        s.max_length = s.password = 0;
        s.decimals = 0;
        break;
    case GC_PROGRESSBAR: s.scroll[5] = 0; break;
    case CREATE_C_HOTKEY: s.scroll[1] = s.scroll[2] = s.scroll[5] = 0; break;
    case GC_PROPERTYSHEET: s.scroll[1] = 0; break;
    case CREATE_C_MMCONTROL:
        s.mm_repeat = s.mm_cur_pos = s.mm_timers[0] = s.mm_timers[1] = GUI_DATE_NOT_GIVEN;
        break;
    case CREATE_C_CALENDAR: case GC_DATETIMEPICKER:
        s.min_date = CREATE_DATE_MIN;
        s.max_date = CREATE_DATE_MAX;
        s.scroll[6] = s.scroll[7] = GUI_DATE_NOT_GIVEN;
        memset(s.cal_colours, 0, sizeof s.cal_colours);
        s.scroll[1] = gui_first_weekday();
        if (cls == GC_DATETIMEPICKER) {
            s.cal_flags = (s.cal_flags & ~0x15u) | 0x2A;
            s.date_time[0] = s.date_time[1] = GUI_DATE_NOT_GIVEN;
            s.dtp_field_type = GUI_DATE_NOT_GIVEN;
        } else {
            s.scroll[2] = 7;
            s.scroll[5] = GUI_DATE_NOT_GIVEN;
        }
        break;
    case GC_OLESERVER:
        s.flags = (s.flags & ~0x800u) | GF_MINBUTTON;
        s.scroll[2] = 1;
        s.scroll[1] = 0;
        s.run_mode = 1;
        break;
    case GC_OLECLIENT:
        s.locale = 2048;
        s.instance_mode = 0;
        break;
    case GC_OCXCONTROL: s.flags &= ~0x3u; break;
    case GC_TABCONTROL: s.tab_size[0] = s.tab_size[1] = -1.0; break;
    default: break;
    }
}

void gui_props_reset_defaults(int cls, int kind, Word parent) {
    slot_release(gui_staged_values());
    gui_event_stage_clear();
    tcp_staging_clear(&tcp_staging);  // a TCPSocket's staged tail, with its look-up names
    GuiPropStaging &s = gui_staging;
    s = GuiPropStaging{};
    s.cls = cls;
    s.kind = kind;
    s.parent = parent;
    s.tab_index = GUI_APPEND;
    int dc = kind == GK_OCXCONTROL ? GC_OCXCONTROL : cls;
    s.flags = gui_props_base_flags(dc);
    if (dc == GC_PROPERTYSHEET) s.flags_b |= GFB_HELP_BUTTON;
    if (dc == GC_RICHEDIT) s.flags_b |= GFB_LAST_PAGE;
    if (gui_prop_flags(CREATE_PN_DRAGITEMS, dc) & ~GPF_WINDOW_STYLE) s.flags |= 0x40000;
    s.image_index = -1;
    create_reset_common(s, dc, kind);
    auto edge = (uint32_t)gui_default_edge_style(dc, parent);
    s.flags = (s.flags & ~GF_EDGE) | (edge << GF_EDGE_SHIFT) | GF_AUTOCONF;
    create_reset_class(s, dc, parent);
    s.scroll[3] = s.scroll[5];
    s.alpha_blend = GUI_NO_ALPHA;
    s.docking = (dc == GC_COOLBAND || dc == GC_TOOLCONTROL ? 0 : GDK_SHOW_CAPTION) |
                (parent == GUI_ROOT ? GDK_UNDOCKS_TO_ROOT : 0);
}

void gui_staging_save(GuiStagingFrame *frame) {
    frame->staging = gui_staging;
    memcpy(frame->given, GivenPropertyFlags, sizeof frame->given);
    frame->tcp = tcp_staging;  // its look-up names and buffers move with it
    tcp_staging = TcpSocketRec{};
    frame->building = gui_building_index;
    bool table = ws_is_block(root_slot(RT_GUI_OBJECTS));  // none before the first GUI use
    roots_link(&frame->values, table ? *gui_staged_values() : 0);
    roots_link(&frame->bindings, table ? *gui_table_cell(GUI_TABLE_STAGED) : 0);
    if (table) *gui_staged_values() = *gui_table_cell(GUI_TABLE_STAGED) = 0;
    memset(GivenPropertyFlags, 0, sizeof GivenPropertyFlags);
}

void gui_staging_restore(GuiStagingFrame *frame) {
    if (ws_is_block(root_slot(RT_GUI_OBJECTS))) {
        slot_release(gui_staged_values());
        gui_event_stage_clear();
        *gui_staged_values() = frame->values.value;
        *gui_table_cell(GUI_TABLE_STAGED) = frame->bindings.value;
    } else {
        slot_release(&frame->values.value);  // the table went meanwhile: nothing to put back
        slot_release(&frame->bindings.value);
    }
    roots_unlink(&frame->bindings);
    roots_unlink(&frame->values);
    tcp_staging_clear(&tcp_staging);
    tcp_staging = frame->tcp;
    gui_building_index = frame->building;
    memcpy(GivenPropertyFlags, frame->given, sizeof frame->given);
    gui_staging = frame->staging;
}

Word *gui_stage_slot(int slot) {
    if (!ws_is_block(*gui_staged_values())) {
        Word *v = ws_alloc_array(ET_POINTER, 1, GUI_STAGE_SLOTS);
        memset(ws_array_data(v), 0, GUI_STAGE_SLOTS * sizeof(Word));
        *gui_staged_values() = ws_word(v);
    }
    return &ws_array_data(ws_ptr(*gui_staged_values()))[slot];
}

// ---- Held values ----

static Word *held_vector_of(Word *b) {
    if (!b || !ws_is_block(b[GOB_CLASS_BLOCK])) return nullptr;
    Word v = ws_ptr(b[GOB_CLASS_BLOCK])[GCB_HELD];
    return ws_is_block(v) ? ws_ptr(v) : nullptr;
}

static Word *held_vector(Word index) { return held_vector_of(gui_object_block(index)); }

Word gui_block_held(Word *block, int slot) {
    Word *v = held_vector_of(block);
    return v ? ws_array_data(v)[slot] : 0;
}

Word gui_held_value(Word index, int slot) { return gui_block_held(gui_object_block(index), slot); }

uint64_t gui_held_generation = 1;

void gui_block_held_set(Word *holder, int slot, Word value) {
    gui_held_generation++;
    LocalRoot hold;
    roots_link(&hold, value);
    if (!held_vector_of(ws_ptr(*holder))) {
        Word *v = ws_alloc_array(ET_POINTER, 1, GUI_STAGE_SLOTS);
        memset(ws_array_data(v), 0, GUI_STAGE_SLOTS * sizeof(Word));
        Word *pb = ws_ptr(ws_ptr(*holder)[GOB_CLASS_BLOCK]);
        slot_release(&pb[GCB_HELD]);
        pb[GCB_HELD] = ws_word(v);
    }
    Word *cell = &ws_array_data(held_vector_of(ws_ptr(*holder)))[slot];
    Word old = *cell;
    *cell = hold.value;
    roots_unlink(&hold);
    slot_release(&old);
}

void gui_held_set(Word index, int slot, Word value) {
    LocalRoot block;
    roots_link(&block, ws_counted(ws_word(gui_object_block(index))));
    gui_block_held_set(&block.value, slot, value);
    roots_unlink(&block);
    slot_release(&block.value);
}

// ---- Forms' buttons ----

static Word *form_word(Word form, int word) {
    uint8_t *r = gui_object_find(form);
    if (!r || r[GREC_KIND] != GK_WINDOW ||
        (r[GREC_CLASS] != GC_FORM && r[GREC_CLASS] != GC_SUBFORM && r[GREC_CLASS] != GC_PROPERTYSHEET))
        return nullptr;
    return &gui_object_block(form)[word];
}

Word gui_form_default_button(Word form) {
    Word *w = form_word(form, GOB_FORM_DEFAULT);
    return w && ws_is_block(*w) ? gui_block_index(ws_ptr(*w)) : 0;
}

Word gui_form_cancel_button(Word form) {
    Word *w = form_word(form, GOB_FORM_CANCEL);
    return w && ws_is_block(*w) ? gui_block_index(ws_ptr(*w)) : 0;
}

void gui_form_set_button(Word form, int cancel, Word button) {
    Word *w = form_word(form, cancel ? GOB_FORM_CANCEL : GOB_FORM_DEFAULT);
    if (!w) return;
    Word *b = gui_object_block(button);
    Word v = b ? ws_counted(ws_word(b)) : 0;
    Word old = *w;
    *w = v;
    slot_release(&old);
}

void gui_menu_radio_update(Word index) {
    uint8_t *r = gui_object_find(index);
    if (r) menuitem_set_radio(index, (gui_rec_flags(r) & GF_CHECKED) != 0);
}

// ---- Linking ----

void gui_link_child_at(Word index, Word position) {
    Word parent = gui_parent_index(index);
    if (!gui_object_find(index) || !gui_object_find(parent) || parent == index) return;
    gui_link_last_child(index, parent);  // unlinks it first
    if (position == GUI_APPEND) return;
    // Walk at most position children from the head; the object goes after the one reached.
    Word *p = gui_object_block(parent), *b = gui_object_block(index);
    Word *after = nullptr;
    Word *c = ws_is_block(p[GOB_FIRST_CHILD]) ? ws_ptr(p[GOB_FIRST_CHILD]) : nullptr;
    for (Word i = 0; i < position && c && c != b; i++) {
        after = c;
        c = ws_is_block(c[GOB_NEXT]) ? ws_ptr(c[GOB_NEXT]) : nullptr;
    }
    if (c == b) return;  // reached the object itself: it is last already, and in place
    gui_unlink_object(index);
    b = gui_object_block(index);
    p = gui_object_block(parent);
    Word *next = after ? (ws_is_block(after[GOB_NEXT]) ? ws_ptr(after[GOB_NEXT]) : nullptr)
                       : (ws_is_block(p[GOB_FIRST_CHILD]) ? ws_ptr(p[GOB_FIRST_CHILD]) : nullptr);
    auto store = [](Word *word, Word *target) {
        Word v = target ? ws_counted(ws_word(target)) : 0;
        Word old = *word;
        *word = v;
        slot_release(&old);
    };
    if (after) store(&after[GOB_NEXT], b);
    else store(&p[GOB_FIRST_CHILD], b);
    store(&b[GOB_PREV], after);
    store(&b[GOB_NEXT], next);
    if (next) store(&next[GOB_PREV], b);
    store(&b[GOB_PARENT], p);
}

void gui_link_first_child(Word index) { gui_link_child_at(index, 0); }

// ---- Making ----

static bool has_range_record(int cls) { return cls == GC_SPINNER || cls == 52; }

// The window-style properties given with the object become its forced style pairs, which its
// creator applies to the words it makes; an object without a window of its own takes them in
// its words at once.
static void create_keep_style_words(Word index, int kind, int cls) {
    const GuiPropStaging &s = gui_staging;
    gui_keep_style_words(index, s.ws_bits, s.ws_mask);
    if (!gui_kind_is_window(kind)) style_push(index, cls, s.ws_bits, s.ws_mask);
}

Word gui_new_object() {
    GuiPropStaging &s = gui_staging;
    int kind = s.kind, cls = s.cls;
    Word parent = s.parent ? s.parent : GUI_ROOT;
    Word index = gui_object_create(s.name[0] ? s.name : nullptr, kind, cls, parent);
    Word *thread = thread_running();
    gui_set_object_thread(index, thread ? (int32_t)thread[TR_NUMBER] : 0);
    uint8_t *r = gui_object_get(index);
    cls = r[GREC_CLASS];
    gui_rec_set_u32(r, GREC_INDEX, (uint32_t)index);
    gui_rec_set_u32(r, GREC_FLAGS, s.flags);
    r[GREC_STYLE] = s.style;
    if (kind == GC_OLECLIENT) {  // InstanceMode in flag bits 2-3, the Locale asked for
        gui_rec_set_u32(r, GREC_FLAGS, (s.flags & ~0xCu) | ((uint32_t)s.instance_mode & 3) << 2);
        gui_rec_set_u32(r, GREC_HEAD + 12, (uint32_t)s.locale);
    }
    int parent_class = gui_object_find(parent) ? gui_object_find(parent)[GREC_CLASS] : -1;
    if (gui_kind_is_window(kind)) {
        r[GREC_COORD] = s.coord;
        gui_rec_set_float(r, GREC_POSN, s.posn[0]);
        gui_rec_set_float(r, GREC_POSN + 4, s.posn[1]);
        gui_rec_set_float(r, GREC_SIZE, s.size[0]);
        gui_rec_set_float(r, GREC_SIZE + 4, s.size[1]);
        memcpy(r + GREC_ATTACH, s.attach, 4);
        gui_rec_set_u32(r, GREC_VSCROLL, (uint32_t)s.vscroll);
        gui_rec_set_u32(r, GREC_HSCROLL, (uint32_t)s.hscroll);
        r[GREC_JUSTIFY] = (uint8_t)s.justify;
        r[GREC_ALIGN] = (uint8_t)s.align;
        gui_rec_set_u64(r, GREC_AUX, 0);
        gui_rec_set_u64(r, GREC_HWND, 0);
        gui_rec_set_u32(r, GREC_BCOL, s.bcol);
        gui_rec_set_u32(r, GREC_FCOL, s.fcol);
        uint32_t options = s.options | s.flags_b;
        if (s.picture_mode >= 0) options = gui_opt_with_picture_mode(options, s.picture_mode);
        gui_rec_set_u32(r, GREC_OPTIONS, options);
        if (cls == GC_FORM || cls == GC_SUBFORM || cls == GC_ACTIVEXCONTROL || cls == GC_HTMLRENDERER)
            gui_rec_set_u32(r, GREC_DOCK_FLAGS, s.docking);
        if (parent_class == GC_GRID) gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GF_VISIBLE);
        // An edit field keeps its FieldType: its Value is read and shown by it.
        if (gui_field_type(index) != GUI_FIELD_NONE) {
            gui_rec_set_u32(r, GREC_FIELD_TYPE, (uint32_t)s.field_type);
            gui_rec_set_u32(r, GREC_DECIMALS, (uint32_t)s.decimals);
        }
    } else if (kind == GK_GRAPHIC) {
        *gui_coord_field(index) = (uint8_t)s.coord;  // a drawn object's own system (Inherit unless given)
        // A Cursor's HotSpot, an Icon's Size: the numbers its picture is made with.
        if (cls == GC_ICON || cls == CREATE_C_CURSOR) {
            gui_rec_set_u32(r, GREC_PIC_HOT_X, (uint32_t)s.scroll[1]);
            gui_rec_set_u32(r, GREC_PIC_HOT_Y, (uint32_t)s.scroll[2]);
        }
    } else if (kind == GC_SPLITTER) {
        memcpy(gui_color_spec_of(r, 0), &s.bcol, 4);  // its bar's colour
    } else if (kind == GC_MENU) {
        *gui_coord_field(index) = (uint8_t)s.coord;
        menu_set_popup_posn(r, 0, s.posn[0]);  // where it pops up, when it does
        menu_set_popup_posn(r, 1, s.posn[1]);
    }
    if (cls == GC_LOCATOR) {  // where it starts, in its own system, and its grid
        *gui_coord_field(index) = (uint8_t)s.coord;
        const float ps[4] = {s.posn[0], s.posn[1], s.size[0], s.size[1]};
        for (int i = 0; i < 4; i++) gui_rec_set_float(r, GREC_LOCATOR_POSN + 4 * i, ps[i]);
        gui_locator_store_steps(r);
    }
    if (cls == GC_GRID) grid_record_init(index, s);
    if (cls == GC_TIMER) {
        // An active Timer ticks from its creation, as it does after a new Interval.
        gui_rec_set_u32(r, GREC_TIMER_INTERVAL, (uint32_t)s.interval);
        if (s.interval > 0 && (gui_rec_flags(r) & GF_ACTIVE)) timer_object_set(index, s.interval);
    }
    gui_attach_member_properties(index);
    create_keep_style_words(index, kind, cls);
    // The staged arrays move into the object (a Clipboard takes none), the staging slots empty.
    if (cls != GC_CLIPBOARD && ws_is_block(*gui_staged_values())) {
        Word *pb = ws_ptr(gui_object_block(index)[GOB_CLASS_BLOCK]);
        slot_release(&pb[GCB_HELD]);
        pb[GCB_HELD] = *gui_staged_values();
        *gui_staged_values() = 0;
        gui_held_generation++;
    }
    // A given MaskCol and an AlphaBlend below 256 go into the object's layering pair (the window,
    // once made, takes both from there).
    if (s.mask_col != 0) gui_set_maskcol(index, s.mask_col);
    if (s.alpha_blend < GUI_NO_ALPHA) gui_set_alphablend(index, s.alpha_blend);
    // The user scale, given or the default 0-100 on both axes.
    const double ranges[4] = {s.xrange[0], s.xrange[1], s.yrange[0], s.yrange[1]};
    gui_set_object_ranges(index, ranges);
    if (cls == GC_GRID) {
        // The stored sizes become pixels when the window is made (the window procedure).
        // The current cell asked for, clamped to Values as every move of it is.
        int32_t col = s.cur_cell[1], row = s.cur_cell[0];
        grid_clamp_to_values(index, &col, &row);
        grid_state_create(index, col, row, 0, 0);
        grid_title_spans_rebuild(index, 1);
        grid_title_spans_rebuild(index, 0);
        grid_set_row_tree_depth(index);
    }
    if (cls == GC_BUTTON) {
        r = gui_object_get(index);
        bool drawn = gui_held_value(index, GS_PICTURE) || parent_class == GC_GRID ||
                     parent_class == GC_TOOLBAR || (r[GREC_STYLE] == 0 && s.fcol != 0);
        uint32_t f = gui_rec_flags(r);
        gui_rec_set_u32(r, GREC_FLAGS, drawn ? f | GF_OWNER_DRAWN : f & ~GF_OWNER_DRAWN);
    }
    if (has_range_record(cls) && !gui_held_value(index, GS_RANGE)) {
        Word *range = ws_alloc_array(ET_INT32, 1, 3);
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(range));
        d[0] = 1;
        d[1] = 100;
        d[2] = GUI_APPEND;
        gui_held_set(index, GS_RANGE, ws_word(range));
    }
    gui_event_take_staged(index);
    return index;
}

// From code: made (not realised) with a fresh staged vector; a window is marked internal.
Word gui_create_internal_object(Word parent, int cls, const char16_t *name, void (*init)(Word, Word),
                                Word argument) {
    gui_props_reset_defaults(cls, GuiClassTable[cls].kind, parent);
    gui_staging.parent = parent;
    if (name) std::u16string_view(name).substr(0, 255).copy(gui_staging.name, 255);
    gui_stage_slot(0);
    Word index = gui_new_object();
    gui_building_index = index;
    if (init) init(index, argument);
    uint8_t *r = gui_object_get(index);
    if (gui_kind_is_window(r[GREC_KIND])) gui_rec_set_u32(r, GREC_OPTIONS, gui_rec_u32(r, GREC_OPTIONS) | GUI_OPT_INTERNAL);
    slot_release(gui_staged_values());
    gui_building_index = 0;
    return index;
}

// ---- Realising ----

bool gui_text_set_at_creation(Word index, int cls) {
    if (cls == 5) {  // Label
        return gui_high_accessibility_mode() != 0;
    }
    if (cls == GC_COMBO || cls == GC_COMBOEX) return false;  // their windows are made without it
    if (!gui_class_has_property(GP_CAPTION, cls) && !gui_class_has_property(GP_TEXT, cls)) return true;
    Word text = gui_held_value(index, GS_TEXT);
    if (!ws_is_block(text)) return true;
    Word *a = ws_ptr(text);
    if (ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a))) return false;
    if (ws_rank(a) == 0) return true;
    return ws_rank(a) == 1 && ws_array_count(a) < 256;
}

[[noreturn]] static void refused_push() { err_raise(EN_LIMIT, 0, 0, "objects", 0); }

Word gui_realize_object(Word index, int wire, int notify) {
    (void)notify;  // no resource users to tell yet
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    // The FontObj first: the creator measures and draws in it. Rebuilt objects fail quietly.
    if (!gui_recreating) gui_resolve_fontobj(index);
    else if (err_guarded([&] { gui_resolve_fontobj(index); })) return 0;
    gui_creating_index = index;
    gui_creating_wire = wire;
    int made;
    if (gui_failing_mode == 1 && cls == gui_failing_class) made = 0;
    else made = gui_class_create(index, gui_recreating ? 0 : 1);
    gui_creating_index = 0;
    if (!gui_object_find(index)) return 0;
    if (wire && kind != GK_GRAPHIC && index != GUI_ROOT) gui_link_child_at(index, (Word)gui_staging.index_position);
    gui_event_fix_spaces(index);
    if (!made) return 0;
    // A window made in a CoolBand becomes its band's child; a control takes the image lists it names.
    if (gui_kind_is_window(kind) && gui_object_class(gui_parent_index(index)) == GC_COOLBAND) cband_child_created(index);
    if (!gui_object_find(index)) return 0;
    if (gui_kind_is_window(kind) && gui_held_value(index, GS_IMAGELIST)) gui_apply_image_lists(index);
    if (!gui_object_find(index)) return 0;
    if (gui_made_object_hook) gui_made_object_hook(index);
    if (cls == GC_ACTIVEXCONTROL && gui_kind_is_window(kind)) {
        if (!xthread_hosted) {
            qdq_signal_event(EV_PRECREATE, index, 0, (Word)wire);
            qdq_signal_event(EV_CREATE, index, 0, (Word)wire);
        }
    } else {
        qdq_signal_event(EV_CREATE, index, 0, (Word)wire);
    }
    if (gui_create_event_hook) gui_create_event_hook(index);
    if (!gui_object_find(index)) return 0;
    // The key of a given Accelerator, registered with the container's window.
    if (gui_class_has_property(GP_ACCELERATOR, cls) && ws_is_block(gui_held_value(index, GS_ACCELERATOR)))
        gui_set_accelerator(index, gui_held_value(index, GS_ACCELERATOR), 0);
    if (kind == GK_GRAPHIC) return index;
    // A window shows the font of its own or an ancestor's FontObj; the others keep the default.
    if (gui_kind_is_window(kind) && gui_font_ref_of(index))
        if (uint64_t w = gui_object_hwnd(index); w && kind != GK_STATUSFIELD && kind != GK_TABBTN)
            qw_send((QwHwnd)w, WM_SETFONT, gui_font_handle(index), 0);
    // Texts, items and ranges; the form the Items (or an edit's Text) were given in.
    bool items = gui_class_has_property(GP_ITEMS, cls) && ws_is_block(gui_held_value(index, GS_ITEMS));
    textproc_note_form(index, gui_held_value(index, items ? GS_ITEMS : GS_TEXT));
    if (!gui_text_set_at_creation(index, cls) && !textproc_dispatch(1, index)) refused_push();
    if (items && !textproc_dispatch(5, index)) refused_push();
    if (cls == GC_LISTVIEW) listview_reset_columns(index);  // the report columns from ColTitles and ReportInfo
    if (cls == GC_LISTVIEW) lv_apply_pending_groups(index);  // ItemGroups and ItemGroupMetrics
    if (cls == GC_BUTTON) {  // Elevated and Note
        button_show_shield(index);
        button_show_note(index);
    }
    if (has_range_record(cls) && !items) {
        Word range = gui_held_value(index, GS_RANGE);
        if (ws_is_block(range) && ws_array_count(ws_ptr(range)) >= 3 &&
            pk_item_as_int(ws_ptr(range), 2, 0) == GUI_APPEND) {
            ws_unshare(&ws_array_data(held_vector(index))[GS_RANGE]);
            Word *a = ws_ptr(gui_held_value(index, GS_RANGE));
            if (ws_elem_type(a) == ET_INT32) reinterpret_cast<int32_t *>(ws_array_data(a))[2] = 100;
        }
    }
    if (cls == GC_RICHEDIT) re_show_created(index);  // its target device, RTFText or RTF file
    bool edit = cls == GC_EDIT || cls == GC_BUTTONEDIT || cls == GC_SPINNER || cls == GC_RICHEDIT;
    if (!edit && ws_is_block(gui_held_value(index, GS_SELITEMS)) && !textproc_dispatch(3, index)) refused_push();
    if (cls == GC_EDIT || cls == 5) gui_field_show_held(index);  // a typed field shows its Value
    if (edit) textproc_dispatch(3, index);  // its SelText, else the caret at the start
    // Buttons: default and cancel.
    r = gui_object_get(index);
    if (cls == GC_BUTTON) {
        uint32_t f = gui_rec_flags(r);
        int style = r[GREC_STYLE];
        if (style != 0 && style != 57 && style != 58) {
            f &= ~(GF_DEFAULT | GF_CANCEL);
            gui_rec_set_u32(r, GREC_FLAGS, f);
        }
        Word form = gui_enclosing_form(index);
        if (f & GF_DEFAULT) gui_form_set_button(form, 0, index);
        if (f & GF_CANCEL) gui_form_set_button(form, 1, index);
    }
    if (cls == GC_MENUITEM) gui_menu_radio_update(index);
    session_sync_object_state(index);  // an item bound to a session command shows its state
    return index;
}

// ---- Whole creations ----

// Deletes the object being built with its name after an error or a failed realisation.
static void drop_built() {
    Word index = gui_building_index;
    gui_building_index = 0;
    gui_delete_object(index, 1);
}

Word gui_create_object(int bind) {
    (void)bind;  // the object and its namespace were bound when it was made
    Word index = gui_new_object();
    gui_building_index = index;
    Word result = 0;
    uint32_t en = err_guarded([&] { result = gui_realize_object(index, 1, 1); });
    if (en) {
        // Raised again as it was, its message too (the clean-up may raise errors of its own).
        ErrRecord e = err_last_record();
        std::u16string message = dmx_last_message();
        drop_built();
        err_raise_message(en, e.detail, e.os, e.source, e.line, message.c_str());
    }
    if (!result) drop_built();
    gui_building_index = 0;
    // A new child window's EdgeStyle border is painted by its parent round it.
    if (result && gui_edge_style(result) != EDGE_NONE) gui_repaint_edge(result);
    if (result) tab_page_created(result);
    return result;
}

Word gui_trial_create(int mode, int bind) {
    if (mode) return gui_create_object(bind);
    // Nothing of the trial stays: the staging record, its value vector and the staged bindings
    // are kept aside and come back; the object gets a copy of the vector (its arrays shared).
    GuiPropStaging saved = gui_staging;
    LocalRoot values, staged;
    roots_link(&values, *gui_staged_values());
    roots_link(&staged, ws_counted(*gui_table_cell(GUI_TABLE_STAGED)));
    *gui_staged_values() = 0;
    if (ws_is_block(values.value)) {
        Word *copy = ws_alloc_array(ET_POINTER, 1, GUI_STAGE_SLOTS);
        Word *from = ws_array_data(ws_ptr(values.value));
        for (int i = 0; i < GUI_STAGE_SLOTS; i++) ws_array_data(copy)[i] = ws_counted(from[i]);
        *gui_staged_values() = ws_word(copy);
    }
    gui_staging.name[0] = 0;  // a trial binds no name
    Word index = gui_new_object();
    gui_building_index = index;
    Word result = 0;
    uint32_t en = err_guarded([&] { result = gui_realize_object(index, 0, 0); });
    gui_abandon_build();
    gui_staging = saved;
    slot_release(gui_staged_values());
    *gui_staged_values() = values.value;
    Word old = *gui_table_cell(GUI_TABLE_STAGED);
    *gui_table_cell(GUI_TABLE_STAGED) = staged.value;
    slot_release(&old);
    roots_unlink(&staged);
    roots_unlink(&values);
    if (en) err_raise_again(en);
    return result;
}

void gui_abandon_build() {
    Word index = gui_building_index;
    gui_building_index = 0;
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GF_CHECKED);
    gui_delete_object(index, 1);
}
