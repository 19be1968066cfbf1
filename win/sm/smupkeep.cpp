// Upkeep of the screen state: the images follow the geometry (the terminal's size, the rows a
// loaded image was built with), and forms come back composed after a workspace is loaded.
//
// The image and field table of a screen are derived data: re-applying ⎕SM (assigning it to
// itself) composes them again in the current geometry. Resizing keeps the top left of each
// image: ,(new_rows new_cols)↑(old_rows old_cols)⍴image, new cells zero words (blanks).
//
// The line-ending folding of the text and image readers lives here too (text_next_char).
//
// Errors: LIMIT ERROR past SM_REBUILD_MAX localised ⎕SM entries in a loaded stack; whatever
// re-applying a saved form raises goes to the load.
//
// Routines: sm_images_resize (every stored image reshaped), sm_fit_to_display, sm_window_resized
// (1007 or 55 left for the session; during a screen read the read ends and reports it), sm_reapply,
// sm_geometry_sync (an image without recorded rows is 80 columns wide), sm_loaded_screens_rebuild
// (saved screens outermost first, LIMIT ERROR past 64), sm_read_slots_release, the life-cycle
// handler sm_lifecycle (loaded: rebuilt; discarded: the terminal given back).
#include <algorithm>

#include "core/defn.h"
#include "err.h"
#include "host/system/terminal.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/events.h"
#include "names/external/term.h"
#include "sm/sm.h"
#include "sm/srstate.h"
#include "sysfns/sysvar.h"

static const char SM_UPKEEP_SOURCE[] = "quadsm";
const int SML_REBUILD_LIMIT = 120;

static int32_t sm_pending_event;

int32_t sm_pending_event_take() {
    int32_t e = sm_pending_event;
    sm_pending_event = 0;
    return e;
}

// ---- Resizing images ----

static SmCell *sm_image_cells(Word image) { return reinterpret_cast<SmCell *>(ws_array_data(ws_ptr(image))); }

// Item i of the state vector, uncounted.
static Word &sm_state_item(Word state, int i) { return ws_array_data(ws_ptr(state))[i]; }

// Replaces the image of the state that get() answers (found again after each allocation) by
// its reshaped copy, and records the new rows.
template <class Get>
static void sm_state_reshape(Get get, int32_t old_rows, int32_t old_cols, int32_t new_rows, int32_t new_cols) {
    LocalRoot rows;
    roots_link(&rows, ws_word(pk_int_scalar(new_rows)));
    Word *image = ws_alloc_array(ET_INT64, 1, (Word)new_rows * new_cols);
    image[2] |= TF_KEEP_TYPE;
    Word state = get();
    Word &old = sm_state_item(state, SMS_IMAGE);
    SmCell *to = reinterpret_cast<SmCell *>(ws_array_data(image));
    const SmCell *from = ws_is_block(old) ? sm_image_cells(old) : nullptr;
    Word have = from ? ws_array_count(ws_ptr(old)) : 0;
    for (int32_t r = 0; r < new_rows; r++)
        for (int32_t c = 0; c < new_cols; c++) {
            Word at = (Word)r * old_cols + c;
            to[(Word)r * new_cols + c] = r < old_rows && c < old_cols && at < have ? from[at] : 0;
        }
    slot_release(&old);
    old = ws_word(image);
    if (ws_array_count(ws_ptr(state)) > SMS_ROWS) {
        slot_release(&sm_state_item(state, SMS_ROWS));
        sm_state_item(state, SMS_ROWS) = rows.value;
    } else {
        slot_release(&rows.value);
    }
    roots_unlink(&rows);
}

// The state saved in the k-th pair on the frame list, or 0.
static Word sm_saved_state_at(int k) {
    Word pair = sm_saved_pair_at(k);
    Word s = pair ? ws_array_data(ws_ptr(pair))[1] : 0;
    return ws_is_block(s) ? s : 0;
}

void sm_images_resize(int32_t old_rows, int32_t old_cols, int32_t new_rows, int32_t new_cols) {
    LocalRoot displayed, former;
    roots_link(&displayed, ws_counted(sm_screen_state()));
    roots_link(&former, 0);
    if (displayed.value) {
        former.value = ws_counted(sm_state_item(displayed.value, SMS_IMAGE));
        sm_state_reshape([&] { return displayed.value; }, old_rows, old_cols, new_rows, new_cols);
    }
    for (int k = 0; sm_saved_pair_at(k); k++) {
        Word s = sm_saved_state_at(k);
        if (!s || s == displayed.value) continue;
        Word &image = sm_state_item(s, SMS_IMAGE);
        if (former.value && image == former.value) {
            // The displayed image, shared: it takes the reshaped one.
            slot_release(&image);
            image = ws_counted(sm_state_item(displayed.value, SMS_IMAGE));
            continue;
        }
        sm_state_reshape([k] { return sm_saved_state_at(k); }, old_rows, old_cols, new_rows, new_cols);
    }
    slot_release(&former.value);
    slot_release(&displayed.value);
    roots_unlink(&former);
    roots_unlink(&displayed);
}

// ---- Geometry ----

// Records a new geometry, carrying the stored images over to it.
static void sm_geometry_set(int32_t rows, int32_t cols) {
    int32_t old_rows = sm_rows(), old_cols = sm_cols();
    if (rows == old_rows && cols == old_cols) return;
    sm_images_resize(old_rows, old_cols, rows, cols);
    term_geometry.sm_rows = rows;
    term_geometry.sm_cols = cols;
    term_geometry.sm_rows1 = rows - 1;
    term_geometry.sm_cols1 = cols - 1;
}

SmScreenMetrics sm_screen_metrics;

void sm_fit_to_display() {
    int32_t rows, cols;
    const SmScreenMetrics &m = sm_screen_metrics;
    if (m.cell_width > 0 && m.cell_height > 0) {
        rows = m.full_height / m.cell_height;
        cols = m.full_width / m.cell_width;
    } else if (term_init() != 1 || !terminal_size(&rows, &cols)) {
        return;
    }
    sm_geometry_set(std::max(2, std::min(sm_rows(), rows)), std::max(32, std::min(sm_cols(), cols)));
}

static int sm_redraw_pending;

// A redraw is pending: without a screen read the session is told by the event 1007.
static void sm_redraw_notice() {
    if (!sm_redraw_pending) return;
    sm_redraw_pending = 0;
    sm_pending_event = (int32_t)EN_RESIZE;
}

void sm_window_resized(int32_t rows, int32_t cols) {
    if (rows == sm_rows() && cols == sm_cols()) return;
    if (rows <= 0 || rows >= 256 || cols <= 0 || cols > 1023) {
        sm_pending_event = SM_EN_SIZE;
        return;
    }
    sm_geometry_set(rows, cols);
    if (sm_screen_state()) {
        sm_screen_redraw();
        sm_redraw_pending = 1;
    }
    if (sr_reading) {
        // A screen read ends and reports the resize itself.
        sm_redraw_pending = 0;
        sr_resized = 1;
        sr_wait_stop = 1;
        return;
    }
    sm_redraw_notice();
}

// ---- Forms composed again ----

// Whether the workspace has its system-variable block (not before a workspace is made).
static bool sm_vars_present() {
    Word b = root_slot(RT_WSVARS);
    return ws_is_block(b) && ws_kind(ws_ptr(b)) == BK_NESTED && ws_array_count(ws_ptr(b)) >= WSV_ITEMS;
}

void sm_reapply() {
    if (!sm_vars_present()) return;
    Word v = *sysvar_cell(SVN_SM);
    if (!ws_is_block(v) || ws_rank(ws_ptr(v)) != 2 || ws_ptr(v)[3] == 0) return;
    LocalRoot saved;
    roots_link(&saved, Rarg());
    Rarg() = ws_counted(v);
    sm_make_value(0, true);
    slot_release(&reg_ctx.regs[REG_WORK].value);
    slot_release(&Rarg());
    Rarg() = saved.value;
    roots_unlink(&saved);
}

void sm_geometry_sync() {
    if (Word s = sm_screen_state()) {
        Word image = sm_state_item(s, SMS_IMAGE);
        Word cells = ws_is_block(image) ? ws_array_count(ws_ptr(image)) : 0;
        int32_t rows = sm_state_rows(s), cols = 80;
        if (rows > 0) cols = (int32_t)(cells / rows);
        else rows = (int32_t)(cells / 80);
        if (rows != sm_rows() || cols != sm_cols()) sm_images_resize(rows, cols, sm_rows(), sm_cols());
    }
    sm_reapply();
    sm_screen_sync();
}

// Holds output while the saved screens are rebuilt, whatever way the rebuild ends; each form
// is composed over the screen saved by the localisation outside its own.
struct SmOutputHold {
    SmOutputHold() { sm_output_held++; }
    ~SmOutputHold() {
        sm_output_held--;
        sm_saved_from = -1;
    }
};

// The saved pair's form made current, composed, and its state put back into the pair.
static void sm_rebuild_pair(int k) {
    Word *cell = sysvar_cell(SVN_SM);
    LocalRoot aside;
    roots_link(&aside, *cell);
    *cell = ws_counted(ws_array_data(ws_ptr(sm_saved_pair_at(k)))[0]);
    sm_state_set(0, 0);
    sm_reapply();
    Word &slot = ws_array_data(ws_ptr(sm_saved_pair_at(k)))[1];
    slot_release(&slot);
    slot = ws_counted(sm_screen_state());
    sm_state_set(0, 0);
    cell = sysvar_cell(SVN_SM);
    slot_release(cell);
    *cell = aside.value;
    roots_unlink(&aside);
}

void sm_loaded_screens_rebuild() {
    if (!sm_vars_present()) return;
    int saved = 0;
    while (sm_saved_pair_at(saved))
        if (++saved > SM_REBUILD_MAX) err_raise(EN_LIMIT, 0, 0, SM_UPKEEP_SOURCE, SML_REBUILD_LIMIT);
    {
        SmOutputHold hold;
        for (int k = saved - 1; k >= 0; k--)
            if (sm_saved_state_at(k)) {
                sm_saved_from = k + 1;
                sm_rebuild_pair(k);
            }
        sm_saved_from = 0;
        sm_reapply();
    }
    sm_screen_sync();
}

void sm_read_slots_release() {
    for (int i : {24, 25}) {
        slot_release(&root_slot(i));
        root_slot(i) = 0;
    }
}

void sm_lifecycle(int event) {
    if (event == EVT_LOADED) sm_loaded_screens_rebuild();
    else if (event == EVT_DISCARD) sm_screen_close();
}

// ---- Line endings of text readers ----

static int32_t text_reader_take(TextCharReader *r) {
    if (r->push_back >= 0) {
        int32_t c = r->push_back;
        r->push_back = -1;
        return c;
    }
    return r->next(r->ctx);
}

int32_t text_next_char(TextCharReader *r) {
    int32_t c = text_reader_take(r);
    switch (c) {
    case 10:
        if (!r->ending) r->ending = TRE_LF;
        return 10;
    case 13: {
        if (!r->ending) r->ending = TRE_CR;
        int32_t d = text_reader_take(r);
        if (d != 10 && d >= 0) r->push_back = d;
        return 10;
    }
    case 133:
        if (!r->ending) r->ending = TRE_NEL;
        return 10;
    case 11: case 12: case 0x2028: case 0x2029:
        return 10;
    default:
        return c < 0 ? -1 : c;
    }
}
