// The creators of the controls made as windows of their own classes: the Spinner and the
// ButtonEdit (an edit part inside a frame of their own), the ColorButton (an owner-drawn button
// with its palettes) and the ActiveX window.
//
// Routines: gui_create_spinner and gui_create_button_edit ("QuorvaSpinner", "QuorvaButtonEdit": the
// edit part's low 16 style bits in the creation parameter, the Recess edge unless the themed frame
// of 6.1 and later draws it); btnedit_get_button_style and btnedit_set_button_style (a ButtonEdit's
// Style is its button child's style word); gui_create_color_button with
// gui_apply_color_button_colors (palettes 0 and 1, the palette grid); gui_create_activex_control
// (the served side's record, axc_create, then its "QuorvaActiveX" window; gui_create_activex_window);
// gui_create_activex_container (not made).
#include <string>
#include <vector>

#include "com/server/axcontrol.h"
#include "gui/create/create.h"
#include "gui/create/ctlservices.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/props/colours.h"
#include "gui/geometry/initrect.h"
#include "gui/props/coords.h"
#include "gui/windows/attach.h"
#include "gui/windows/winprops.h"
#include "host/draw/syscolor.h"
#include "host/window/dialogbox.h"
#include "ide/colourbutton.h"
#include "session/winhelp.h"

const uint32_t COMPOUND_EDIT_BITS = 0xFFFF;  // the low style bits: the edit part's own
const uint32_t COMPOUND_OS_6_1 = 0x60001;     // the version whose themed frame draws the border
const uint32_t COMPOUND_TEXT_PENDING = 1u << 15;
const int COMPOUND_CLEAR_BUTTON_ID = 2;       // a ButtonEdit's clear button
const int32_t COMPOUND_BUTTON_ID = 1;         // a ButtonEdit's button child

// The extended style of a Spinner or ButtonEdit and the border of its window: the themed frame
// of 6.1 and later draws the edge itself; otherwise a Recess edge is the extended style and
// replaces the border.
static uint32_t compound_edge(Word index, uint32_t *style) {
    bool themed_frame = qw_is_themed() && os_version >= COMPOUND_OS_6_1;
    uint32_t edge = gui_edge_ex_style(index);
    if (themed_frame || edge) *style &= ~WS_BORDER;
    return themed_frame ? 0 : edge;
}

// The frame window of a Spinner or ButtonEdit under its own start-up class.
static QwHwnd compound_frame_window(Word index, const char16_t *own_class, uint32_t ex_style, uint32_t style,
                                    int64_t param) {
    QwRect rect = gui_initial_window_rect(index, style);
    std::u16string name(instance_class_name(own_class));
    if (!qw_class_exists(name.c_str())) gui_register_startup_classes();
    QwHwnd w = qw_create_window(ex_style, name.c_str(), u"", style, rect.left, rect.top, qw_rect_width(rect),
                                qw_rect_height(rect), (QwHwnd)gui_host_window(gui_parent_index(index)),
                                (style & WS_CHILD) ? (uint64_t)index : 0, param);
    gui_rec_set_u64(gui_object_get(index), GREC_HWND, w);
    if (w) gui_attach_hwnd(w, index);
    return w;
}

static uint32_t compound_style(Word index) {
    uint8_t *r = gui_object_get(index);
    return gui_window_style(gui_object_find(gui_parent_index(index)), r) | gui_state_style_bits(r);
}

int gui_create_spinner(Word index, int) {
    uint32_t style = compound_style(index);
    uint32_t ex_style = compound_edge(index, &style);
    uint32_t edit_bits = style & COMPOUND_EDIT_BITS;
    QwHwnd w = compound_frame_window(index, u"QuorvaSpinner", ex_style, style & ~COMPOUND_EDIT_BITS, edit_bits);
    return w ? (int)index : 0;
}

int gui_create_button_edit(Word index, int) {
    uint32_t style = compound_style(index);
    uint32_t ex_style = compound_edge(index, &style);
    ButtonEditParams params{};
    gui_read_six_ints(index, params.six);
    params.edit_style = style & COMPOUND_EDIT_BITS;
    QwHwnd w = compound_frame_window(index, u"QuorvaButtonEdit", ex_style, style & ~COMPOUND_EDIT_BITS,
                                     (int64_t)&params);
    if (!w) return 0;
    uint8_t *r = gui_object_get(index);
    if (gui_rec_u32(r, GREC_OPTIONS) & GO_SORTITEMS) {  // HasClearButton
        for (QwHwnd c = qw_get_window(w, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
            if (qw_get_window_long(c, GWL_ID) == COMPOUND_CLEAR_BUTTON_ID) theme_subclass_frame(c);
    }
    qw_set_window_text(w, gui_creation_text(index, GUI_CREATION_TEXT_MAX).c_str());
    r = gui_object_get(index);
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~COMPOUND_TEXT_PENDING);
    return (int)index;
}

static QwHwnd btnedit_button(QwHwnd w) { return w ? qw_get_dlg_item(w, COMPOUND_BUTTON_ID) : 0; }

uint32_t btnedit_get_button_style(QwHwnd w) {
    QwHwnd b = btnedit_button(w);
    return b ? (uint32_t)qw_get_window_long(b, GWL_STYLE) : 0;
}

int64_t btnedit_set_button_style(QwHwnd w, uint32_t style) {
    QwHwnd b = btnedit_button(w);
    return b ? qw_set_window_long(b, GWL_STYLE, (int64_t)style) : 0;
}

// ---- ColorButton ----

// The held value of a colour matrix as colours, empty when none is held.
static std::vector<QwColor> compound_colours(Word value) {
    return ws_is_block(value) ? gui_colour_matrix(value) : std::vector<QwColor>{};
}

void gui_apply_color_button_colors(Word index) {
    const int DEFAULT_COLORS_SLOT = 3, CUSTOM_COLORS_SLOT = GS_ITEMS;
    const int32_t GRID_EMPTY = 4;
    uint8_t *r = gui_object_find(index);
    ColourButton *b = r ? colour_button_record((QwHwnd)gui_rec_u64(r, GREC_HWND)) : nullptr;
    if (!b) return;
    b->style = (int32_t)gui_rec_flags(r);
    b->colour = gui_rec_u32(r, GREC_HSCROLL) & 0xFFFFFF;  // CurrentColor as staged
    Word defaults = gui_held_value(index, DEFAULT_COLORS_SLOT);
    if (ws_is_block(defaults)) {
        std::vector<QwColor> colours = compound_colours(defaults);
        colour_button_set_list(b, 0, colours.data(), colours.size());
        Word *a = ws_ptr(defaults);
        int32_t rows = ws_rank(a) == 2 ? (int32_t)a[3] : 0, columns = ws_rank(a) == 2 ? (int32_t)a[4] : 0;
        b->columns = columns ? columns : GRID_EMPTY;
        b->rows = rows ? rows : GRID_EMPTY;
    }
    Word custom = gui_held_value(index, CUSTOM_COLORS_SLOT);
    if (ws_is_block(custom)) {
        std::vector<QwColor> colours = compound_colours(custom);
        colour_button_set_list(b, 1, colours.data(), colours.size());
    }
}

int gui_create_color_button(Word index, int) {
    uint8_t *r = gui_object_get(index);
    Word parent = gui_parent_index(index);
    uint8_t *p = gui_object_find(parent);
    int32_t six[GUI_STYLE_WORDS];
    gui_read_six_ints(index, six);
    uint32_t style = gui_window_style(p, r), forced = 0;
    gui_apply_forced_bits(&style, &forced, (uint32_t)six[0], (uint32_t)six[1]);
    if (gui_parent_refuses_children(parent)) return 0;
    style |= WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | gui_state_style_bits(r);
    uint32_t ex_style = gui_edge_ex_style(index) | (uint32_t)(six[2] & six[3]);
    QwRect rect = gui_initial_window_rect(index, style);
    QwHwnd w = colour_button_create(ex_style, u"", style, rect.left, rect.top, qw_rect_width(rect), qw_rect_height(rect),
                                    (QwHwnd)gui_host_window(parent), (uint64_t)index, (int32_t)gui_rec_flags(r));
    r = gui_object_get(index);
    gui_rec_set_u64(r, GREC_HWND, w);
    if (!w) return 0;
    if (!p || p[GREC_CLASS] != GC_PROPERTYPAGE) gui_bring_to_top(w, 0);
    gui_attach_hwnd(w, index);
    gui_rec_set_u64(r, GREC_BASE_PROC, (uint64_t)qw_get_window_long(w, GWL_WNDPROC));
    qw_set_window_long(w, GWL_WNDPROC, (int64_t)gui_common_control_proc);
    gui_apply_color_button_colors(index);
    gui_record_attach(w, gui_rec_u32(gui_object_get(index), GREC_ATTACH));
    return (int)index;
}

// ---- ActiveX ----

QwHwnd gui_create_activex_window(Word index, QwHwnd host) {
    uint32_t style = compound_style(index);
    if (host) style |= WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP;
    std::u16string name(instance_class_name(u"QuorvaActiveX"));
    if (!qw_class_exists(name.c_str())) gui_register_startup_classes();
    QwRect rect = gui_initial_window_rect(index, style);
    QwHwnd w = qw_create_window(gui_edge_ex_style(index), name.c_str(), u"", style, rect.left, rect.top,
                                qw_rect_width(rect), qw_rect_height(rect), host, 0, 0);
    if (w) gui_attach_hwnd(w, index);
    gui_rec_set_u64(gui_object_get(index), GREC_HWND, w);
    return w;
}

// The control's served side first (its record and interfaces), then its window: in its
// container's window once a container shows it in place, else a child of its parent's window
// or a window of its own under the Root. The container object is made by the control's
// Container property, not by ⎕WC.
int gui_create_activex_control(Word index, int) {
    Word parent = gui_parent_index(index);
    if (gui_parent_refuses_children(parent)) return 0;
    if (!axc_create(index)) return 0;
    return gui_create_activex_window(index, axc_parent_window(index)) ? (int)index : 0;
}
int gui_create_activex_container(Word, int) { return 0; }
