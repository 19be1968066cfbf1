// CoolBands: the bands of a CoolBar, each found by its id (the CoolBand's object index), their
// attributes kept in step with the object, the child window a band holds, and the CoolBar's
// children kept in band order.
//
// Routines: cband_info_size; cband_insert (the band record from the object: style pairs on 0xE1,
// colours, caption, image, sizes, id); cband_index_of and cband_object_at; cband_set_colors,
// cband_set_image, cband_set_caption, cband_renumber; cband_band_rect; cband_show (the child's
// Visible follows) and cband_move (Index); cband_attach_child and cband_child_created;
// cband_sync_from_band (the band's width back into the object); coolbar_band_setup (a new
// CoolBar's CoolBand children inserted with their child windows); cband_reorder_children.
#include <algorithm>
#include <vector>

#include "controls/bars/bars.h"
#include "controls/textconv.h"
#include "gui/create/create.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/windows/winutil.h"
#include "memory/pockutil.h"

namespace {

const uint32_t CBAND_START_STYLE = RBBS_BREAK | RBBS_FIXEDBMP | RBBS_VARIABLEHEIGHT | RBBS_GRIPPERALWAYS;
const uint32_t CBAND_INSERT_MASK = RBBIM_STYLE | RBBIM_COLORS | RBBIM_TEXT | RBBIM_IMAGE | RBBIM_CHILDSIZE |
                                   RBBIM_BACKGROUND | RBBIM_ID;
const int32_t CBAND_LEAST_HEIGHT = 40;
const int CBAND_TEXT_UNITS = 257;

QwHwnd cband_bar(Word index) { return (QwHwnd)gui_object_hwnd(gui_parent_index(index)); }

QwRebarBandInfo cband_record(uint32_t mask) {
    QwRebarBandInfo info{};
    info.cb_size = cband_info_size();
    info.mask = mask;
    return info;
}

// The first item of the object's ImageIndex, -1 when none.
int32_t cband_image_index(Word index) {
    Word v = gui_held_value(index, GS_IMAGEINDEX);
    if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE || ws_array_count(ws_ptr(v)) < 1) return -1;
    return pk_item_as_int(ws_ptr(v), 0, -1);
}

// The CoolBand's band and its bar (put in *bar); -1 when it has none.
int32_t cband_band_of(Word index, QwHwnd *bar) {
    *bar = cband_bar(index);
    return *bar ? cband_index_of(*bar, index) : -1;
}

// The band's record updated under mask; false when the CoolBand has no band.
bool cband_write(Word index, QwRebarBandInfo *info) {
    QwHwnd bar;
    int32_t band = cband_band_of(index, &bar);
    return band >= 0 && qw_send(bar, RB_SETBANDINFOW, (uint64_t)band, (int64_t)(intptr_t)info) != 0;
}

Word cband_child_object(QwHwnd bar, int32_t band) {
    QwRebarBandInfo info = cband_record(RBBIM_CHILD);
    if (!qw_send(bar, RB_GETBANDINFOW, (uint64_t)band, (int64_t)(intptr_t)&info) || !info.child) return 0;
    return gui_window_object((QwHwnd)info.child);
}

int cband_collect_image_list(Word child, void *arg, Word *) {
    if (gui_object_class(child) == GC_IMAGELIST) static_cast<std::vector<Word> *>(arg)->push_back(child);
    return 1;
}

// A band's child object whose window exists becomes the band's child.
Word cband_offer_child(Word child, void *) {
    cband_child_created(child);
    return 0;
}

}  // namespace

uint32_t cband_info_size() { return comctl_major >= 6 ? QW_RB_BAND_V6 : QW_RB_BAND_V5; }

int cband_insert(Word index, int32_t position) {
    QwHwnd bar = cband_bar(index);
    uint8_t *r = gui_object_find(index);
    if (!bar || !r) return 0;
    QwRebarBandInfo info = cband_record(CBAND_INSERT_MASK);
    int32_t six[GUI_STYLE_WORDS];
    gui_read_six_ints(index, six);
    info.style = (CBAND_START_STYLE & ~(uint32_t)six[1]) | ((uint32_t)six[0] & (uint32_t)six[1]);
    info.fore = gui_fcol(index);
    info.back = gui_bcol(index);
    char16_t text[CBAND_TEXT_UNITS];
    gui_text_to_wide(gui_held_value(index, GS_TEXT), text, CBAND_TEXT_UNITS);
    info.text = text;
    info.image = cband_image_index(index);
    // The Size, in pixels, where it was given.
    QwRect px = gui_pixel_extent(r);
    bool high = gui_rec_float(r, GREC_SIZE) < (float)GUI_NOT_GIVEN, wide = gui_rec_float(r, GREC_SIZE + 4) < (float)GUI_NOT_GIVEN;
    if (wide) {
        info.mask |= RBBIM_SIZE;
        info.cx = qw_rect_width(px);
    }
    info.cy_min_child = high ? qw_rect_height(px) : CBAND_LEAST_HEIGHT;
    if (high) info.cy_child = info.cy_max_child = qw_rect_height(px);
    info.id = (int32_t)index;
    int32_t count = (int32_t)qw_send(bar, RB_GETBANDCOUNT, 0, 0);
    int32_t at = position < 0 ? -1 : std::min(position, count);
    if (!qw_send(bar, RB_INSERTBANDW, (uint64_t)(int64_t)at, (int64_t)(intptr_t)&info)) return 0;
    bar_relayout_siblings(bar);
    return (int)index;
}

int32_t cband_index_of(QwHwnd bar, Word index) {
    for (int32_t i = (int32_t)qw_send(bar, RB_GETBANDCOUNT, 0, 0) - 1; i >= 0; i--)
        if (cband_object_at(bar, i) == index) return i;
    return -1;
}

Word cband_object_at(QwHwnd bar, int32_t band) {
    QwRebarBandInfo info = cband_record(RBBIM_ID);
    if (!qw_send(bar, RB_GETBANDINFOW, (uint64_t)band, (int64_t)(intptr_t)&info)) return 0;
    return (Word)(uint32_t)info.id;
}

void cband_set_colors(Word index) {
    QwRebarBandInfo info = cband_record(RBBIM_COLORS);
    info.fore = gui_fcol(index);
    info.back = gui_bcol(index);
    cband_write(index, &info);
}

void cband_set_image(Word index) {
    QwRebarBandInfo info = cband_record(RBBIM_IMAGE);
    info.image = cband_image_index(index);
    cband_write(index, &info);
}

void cband_set_caption(Word index) {
    char16_t text[CBAND_TEXT_UNITS - 1];
    gui_text_to_wide(gui_held_value(index, GS_TEXT), text, CBAND_TEXT_UNITS - 1);
    QwRebarBandInfo info = cband_record(RBBIM_TEXT);
    info.text = text;
    cband_write(index, &info);
}

void cband_renumber(Word old_index, Word new_index) {
    QwHwnd bar = cband_bar(new_index);
    int32_t band = bar ? cband_index_of(bar, old_index) : -1;
    if (band < 0) return;
    QwRebarBandInfo info = cband_record(RBBIM_ID);
    info.id = (int32_t)new_index;
    qw_send(bar, RB_SETBANDINFOW, (uint64_t)band, (int64_t)(intptr_t)&info);
}

bool cband_band_rect(Word index, QwRect *out) {
    QwHwnd bar;
    int32_t band = cband_band_of(index, &bar);
    return band >= 0 && qw_send(bar, RB_GETRECT, (uint64_t)band, (int64_t)(intptr_t)out) != 0;
}

int64_t cband_show(Word index, bool show) {
    QwHwnd bar;
    int32_t band = cband_band_of(index, &bar);
    if (band < 0) return 0;
    int64_t answer = qw_send(bar, RB_SHOWBAND, (uint64_t)band, show ? 1 : 0);
    if (!answer) return 0;
    if (uint8_t *c = gui_object_find(cband_child_object(bar, band))) {
        uint32_t f = gui_rec_flags(c);
        gui_rec_set_u32(c, GREC_FLAGS, show ? f | GF_VISIBLE : f & ~GF_VISIBLE);
    }
    return answer;
}

int cband_move(Word index, int32_t position) {
    QwHwnd bar;
    int32_t from = cband_band_of(index, &bar);
    if (from < 0) return 0;
    int32_t count = (int32_t)qw_send(bar, RB_GETBANDCOUNT, 0, 0);
    int32_t to = std::clamp(position, 0, count - 1);
    if (to == from) return 0;
    qw_send(bar, RB_SHOWBAND, (uint64_t)from, 0);
    qw_send(bar, RB_MOVEBAND, (uint64_t)from, to);
    qw_send(bar, RB_SHOWBAND, (uint64_t)to, 1);
    cband_reorder_children(gui_parent_index(index));
    return 1;
}

void cband_attach_child(Word band_index, QwHwnd child) {
    QwHwnd bar;
    int32_t band = cband_band_of(band_index, &bar);
    if (band < 0 || !child || cb_band_index_of_child(child) >= 0) return;
    QwRebarBandInfo info = cband_record(RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE);
    qw_send(bar, RB_GETBANDINFOW, (uint64_t)band, (int64_t)(intptr_t)&info);
    QwRect r{};
    qw_get_window_rect(child, &r);
    info.child = child;
    info.cy_min_child = info.cy_max_child = qw_rect_height(r);
    qw_send(bar, RB_SETBANDINFOW, (uint64_t)band, (int64_t)(intptr_t)&info);
    if (info.style & RBBS_HIDDEN) cband_show(band_index, false);
}

void cband_child_created(Word index) {
    Word band = gui_parent_index(index);
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    if (gui_object_class(band) == GC_COOLBAND && w && qw_is_window(w)) cband_attach_child(band, w);
}

void cband_sync_from_band(Word index) {
    QwHwnd bar;
    int32_t band = cband_band_of(index, &bar);
    uint8_t *r = gui_object_find(index);
    if (band < 0 || !r) return;
    QwRebarBandInfo info = cband_record(RBBIM_SIZE);
    if (!qw_send(bar, RB_GETBANDINFOW, (uint64_t)band, (int64_t)(intptr_t)&info)) return;
    QwRect px = gui_pixel_extent(r);
    px.right = px.left + info.cx;
    float ps[4];
    int coord = gui_effective_coord(r);
    pixels_to_coord_rect(r, &px, ps, nullptr, coord < 0 ? COORD_REAL : coord);
    gui_rec_set_float(r, GREC_SIZE + 4, ps[3]);
}

int coolbar_band_setup(QwHwnd bar, Word child) {
    uint8_t *r = gui_object_find(child);
    if (!r || gui_object_class(child) != GC_COOLBAND) return 1;
    gui_rec_set_u64(r, GREC_HWND, bar);
    if (cband_insert(child, -1)) gui_find_child(child, cband_offer_child, nullptr);
    return 1;
}

int cband_reorder_children(Word bar_index) {
    QwHwnd bar = (QwHwnd)gui_object_hwnd(bar_index);
    if (!bar) return 1;
    for (int32_t i = (int32_t)qw_send(bar, RB_GETBANDCOUNT, 0, 0) - 1; i >= 0; i--) {
        Word band = cband_object_at(bar, i);
        if (gui_object_class(band) == GC_COOLBAND && gui_parent_index(band) == bar_index) gui_link_first_child(band);
    }
    std::vector<Word> lists;
    gui_for_each_child(bar_index, cband_collect_image_list, &lists);
    for (size_t i = lists.size(); i-- > 0;) gui_link_first_child(lists[i]);
    return 1;
}
