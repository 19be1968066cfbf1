// The measuring pass of the drawn graphical objects (see measure.h).
//
// Plan: measuring is the drawing itself without a DC (grafx_draw_class), so what is measured is
// what will be drawn. A ⎕WC or ⎕WS measures a trial object that holds the new values; an existing
// object is measured from what it holds, quietly (registers, frames and the pass put back).
#include "gui/grafx/measure.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "controls/fonts.h"
#include "controls/textconv.h"
#include "err.h"
#include "controls/pictures/picobjects.h"
#include "gui/grafx/imagechecks.h"
#include "gui/grafx/model.h"
#include "gui/grafx/draw.h"
#include "gui/grafx/paint.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/scale.h"
#include "gui/grafx/text.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/region.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "threads/thread_table.h"

enum GrafxLine { GRAFX_L_POINTS = 1, GRAFX_L_CLAMPED = 7, GRAFX_L_REGION = 8 };
[[noreturn]] static void grafx_fail(uint32_t number, int line) { grafx_raise(number, line); }

// Measures quietly: a value that does not pass ends the pass with a GrafxQuietFailure, caught
// here; the flag is put back however the pass ends.
struct GrafxQuietScope {
    bool saved;
    GrafxQuietScope() : saved(grafx_quiet) { grafx_quiet = true; }
    ~GrafxQuietScope() { grafx_quiet = saved; }
    GrafxQuietScope(const GrafxQuietScope &) = delete;
    GrafxQuietScope &operator=(const GrafxQuietScope &) = delete;
};

bool grafx_is_drawn_class(int cls) {
    return (cls >= GRAFX_POLY && cls <= GRAFX_MARKER) || cls == GRAFX_IMAGE;
}

// A region of the bounds (of nothing when they are empty).
static uint64_t grafx_region(const QwRect &b) {
    QwRect r = b.left <= b.right && b.top <= b.bottom ? b : QwRect{0, 0, 0, 0};
    return (uint64_t)qw_create_rect_rgn_indirect(&r);
}

// The font of a Text being made or changed: its staged FontObj's (a handle made for the pass is
// deleted after it), else the one it shows; none for the other classes (parent 0).
struct GrafxStagedFont {
    QwGdiObj handle = 0;
    bool owned = false;
    explicit GrafxStagedFont(Word parent, Word index = 0) {
        if (!parent) return;
        bool staged = ws_is_block(*gui_stage_slot(GS_FONT));
        handle = !index || staged ? gui_staged_font_handle(parent, &owned) : gui_font_handle(index);
    }
    ~GrafxStagedFont() {
        if (owned) qw_delete_object(handle);
    }
};

// ---- The trial ----

void grafx_release_trial() {
    Word trial = grafx_state.trial_index;
    grafx_state.trial_index = 0;
    if (!trial) return;
    grafx_release_pixel_cache(trial);
    gui_object_clear_slot(trial);
}

// Releases the trial however the measuring ends (an APL error unwinds through it).
struct GrafxTrialGuard {
    GrafxTrialGuard() = default;
    ~GrafxTrialGuard() { grafx_release_trial(); }
    GrafxTrialGuard(const GrafxTrialGuard &) = delete;
    GrafxTrialGuard &operator=(const GrafxTrialGuard &) = delete;
};

// A trial object of a class in a free slot of the table: under parent (linked to it, not one of
// its children), holding every staged value over the object's own (index 0: a new object), with
// the flags and the Coord given. It becomes grafx_state.trial_index.
static Word grafx_trial_new(int cls, Word index, Word parent, uint32_t flags, int coord) {
    LocalRoot hold;
    roots_link(&hold, ws_word(gui_object_block_new(GK_GRAPHIC, cls)));
    gui_attach_property_block(&hold.value, cls);
    for (int k = 0; k < GUI_STAGE_SLOTS; k++) {
        Word staged = ws_is_block(*gui_staged_values()) ? *gui_stage_slot(k) : 0;
        Word v = ws_is_block(staged) ? staged : index ? gui_held_value(index, k) : 0;
        if (ws_is_block(v)) gui_block_held_set(&hold.value, k, ws_counted(v));
    }
    if (Word *p = gui_object_block(parent)) {
        p[1]++;  // the parent link counts, as every object's does
        ws_ptr(hold.value)[GOB_PARENT] = ws_word(p);
    }
    Word trial = gui_object_register(&hold.value);
    roots_unlink(&hold);
    slot_release(&hold.value);
    grafx_state.trial_index = trial;
    uint8_t *r = gui_object_get(trial);
    gui_rec_set_u32(r, GREC_INDEX, (uint32_t)trial);
    gui_rec_set_u32(r, GREC_FLAGS, flags);
    *gui_coord_field(trial) = (uint8_t)coord;
    Word *thread = thread_running();
    gui_set_object_thread(trial, thread ? (int32_t)thread[TR_NUMBER] : 0);
    return trial;
}

// The measuring pass of the full drawing over a trial object: its bounds widened by its widest
// line and its item count, LIMIT ERROR when a coordinate had to be clamped. font: a Text's font
// (0: its own).
static QwRect grafx_trial_measure(Word trial, QwGdiObj font, int32_t *items) {
    GrafxPass pass(trial, 0, DRAW_ACTIVE | (font ? DRAW_FONT_GIVEN : 0));
    grafx_state.font = font;
    uint8_t *r = gui_object_get(trial);
    int cls = r[GREC_CLASS];
    if (!ws_is_block(grafx_value(GRAFX_S_POINTS))) grafx_fail(EN_DOMAIN, GRAFX_L_POINTS);
    if (!grafx_draw_class(cls, r)) grafx_fail(EN_LIMIT, GRAFX_L_CLAMPED);
    *items = grafx_state.item_count;
    return grafx_widened_bounds(cls);
}

// The Coord a trial takes: Inherit replaced by the parent's effective one.
static int grafx_trial_coord(int coord, Word parent) {
    if (coord != COORD_INHERIT) return coord;
    uint8_t *p = gui_object_find(parent);
    int c = p ? gui_effective_coord(p) : -1;
    return c < 0 ? COORD_INHERIT : c;
}

// Flag bits of a new object's trial: the inherited mode from the parent, EdgeStyle's cleared.
const uint32_t GRAFX_F_INHERITED_MODE = 0x30000000u, GRAFX_F_INHERITED_SHIFT = 28;
const uint32_t GRAFX_F_TRIAL_CLEAR = 0x01A00000u, GRAFX_F_TRIAL_SET = 0x00400000u;

int32_t grafx_measure_and_store(Word index, uint64_t *out_region) {
    GuiPropStaging &s = gui_staging;
    uint8_t *r = index ? gui_object_get(index) : nullptr;
    int cls = r ? r[GREC_CLASS] : s.cls;
    Word parent = r ? gui_parent_index(index) : s.parent;
    if (!parent) return -1;
    if (!index) gui_stage_slot(0);
    GrafxStagedFont font(cls == GRAFX_TEXT ? parent : 0, index);
    uint32_t flags;
    int coord;
    if (index) {
        r = gui_object_get(index);
        flags = gui_rec_flags(r);
        uint8_t *own = gui_coord_field(index);
        coord = own ? (int)*own : (int)COORD_INHERIT;
    } else {
        uint8_t *p = gui_object_find(parent);
        uint32_t mode = p ? (gui_rec_flags(p) & GRAFX_F_INHERITED_MODE) : (1u << GRAFX_F_INHERITED_SHIFT);
        flags = (s.flags & ~GRAFX_F_INHERITED_MODE & ~GRAFX_F_TRIAL_CLEAR) | GRAFX_F_TRIAL_SET | mode;
        coord = s.coord;
    }
    GrafxTrialGuard guard;
    Word trial = grafx_trial_new(cls, index, parent, flags, grafx_trial_coord(coord, parent));
    int32_t items = 0;
    QwRect bounds = grafx_trial_measure(trial, font.handle, &items);
    if (out_region) {
        *out_region = grafx_region(bounds);
        if (!*out_region) grafx_fail(EN_LIMIT, GRAFX_L_REGION);
    }
    return items;
}

void grafx_measure_staged() {
    GuiPropStaging &s = gui_staging;
    if (s.region) qw_delete_object((QwGdiObj)s.region);
    s.region = 0;
    grafx_object_region(0);  // a picture's arrays checked before it is made
    if (s.kind != GK_GRAPHIC || !grafx_is_drawn_class(s.cls) || !s.parent) return;
    grafx_measure_and_store(0, &s.region);
}

// The object a ⎕WS is changing and whether something hit-tested it before the change.
static Word grafx_changing;
static bool grafx_changing_needed;

void grafx_check_change(Word index) {
    grafx_object_region(index);  // a picture's new arrays checked before anything is stored
    uint8_t *r = gui_object_find(index);
    grafx_changing = 0;
    if (!r || r[GREC_KIND] != GK_GRAPHIC || !grafx_is_drawn_class(r[GREC_CLASS])) return;
    grafx_changing = index, grafx_changing_needed = grafx_needs_region(index);
    if (!ws_is_block(*gui_staged_values())) return;
    grafx_measure_and_store(index, nullptr);
}

void grafx_after_change(Word index, bool reshaped) {
    bool ours = grafx_changing == index;
    grafx_changing = 0;
    // A new binding, cursor or drag mode changes what the region must be: exact or the box.
    if (ours && !reshaped && grafx_needs_region(index) != grafx_changing_needed) grafx_measure_object(index, nullptr, 1);
}

bool grafx_measure_object(Word index, QwRect *out, int store_region, int32_t *items) {
    if (gui_teardown_flag) return false;  // the objects are going with the workspace
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_KIND] != GK_GRAPHIC || !grafx_is_drawn_class(r[GREC_CLASS])) return false;
    int cls = r[GREC_CLASS];
    if (!gui_parent_index(index) || gui_effective_coord(r) < 0) return false;
    if (store_region) {
        if (uint64_t old = gui_rec_u64(r, GREC_OS_HANDLE)) qw_delete_object((QwGdiObj)old);
        gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
    }
    // An object something hit-tests gets the exact region the pass collects, any other its box.
    bool exact = store_region && grafx_needs_region(index);
    QwRect bounds = GRAFX_EMPTY_BOUNDS;
    int unclamped = 0;
    QwGdiObj collected = 0;
    int32_t count = 0;
    reg_save(1, 10);
    Word depth = frame_list_depth();
    // Quietly: values kept from an older workspace may not pass (a rebuild fails no load).
    bool failed = false;
    uint32_t error = err_guarded([&] {
        try {
            GrafxQuietScope quiet;
            GrafxPass pass(index, 0, exact ? DRAW_COLLECT_REGION : 0);
            if (exact) grafx_state.region = collected = qw_create_rect_rgn(0, 0, 0, 0);
            unclamped = grafx_draw_class(cls, gui_object_get(index));
            bounds = grafx_widened_bounds(cls);
            count = grafx_state.item_count;
        } catch (const GrafxQuietFailure &) {
            failed = true;
        }
    });
    while (frame_list_depth() > depth) frame_pop();  // what a failed pass left
    reg_restore(1, 10);
    failed |= error != 0;
    if (failed || !unclamped) {
        if (collected) qw_delete_object(collected);
        return false;
    }
    if (out) *out = bounds;
    if (items) *items = count;
    if (store_region) {
        uint64_t region = collected ? (uint64_t)collected : grafx_region(bounds);
        gui_rec_set_u64(gui_object_get(index), GREC_OS_HANDLE, region);
    }
    return true;
}

int gui_create_graphic(Word index, int fresh) {
    grafx_release_pixel_cache(index);  // pixels of an older parent, or of an older workspace
    uint8_t *r = gui_object_get(index);
    gui_rec_set_u64(r, GREC_OS_HANDLE, 0);  // a rebuilt record's handle is no longer ours
    if (fresh && gui_parent_index(index)) grafx_set_on_top(index, gui_staging.on_top, 0);  // its layer's place
    r = gui_object_get(index);
    bool measured = true;
    if (fresh && gui_staging.region && !grafx_needs_region(index)) {
        gui_rec_set_u64(r, GREC_OS_HANDLE, gui_staging.region);
        gui_staging.region = 0;
    } else {
        if (fresh && gui_staging.region) qw_delete_object(gui_staging.region);  // only a box
        if (fresh) gui_staging.region = 0;
        measured = grafx_measure_object(index, nullptr, 1);
    }
    // On a Bitmap, a Printer or a Metafile a new object is drawn at once (a window draws its
    // children when it paints); what it covers there is not hit-tested. Values that cannot be
    // measured are not drawn.
    int parent_class = gui_object_class(gui_parent_index(index));
    if (fresh && measured &&
        (parent_class == GRAFX_BITMAP || parent_class == GRAFX_PRINTER || parent_class == GRAFX_METAFILE)) {
        grafx_redraw_on_parent(index, gui_parent_index(index));
        r = gui_object_get(index);
        if (uint64_t old = gui_rec_u64(r, GREC_OS_HANDLE)) qw_delete_object((QwGdiObj)old);
        gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
    }
    return 1;
}
