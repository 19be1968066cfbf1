// The image arrays' checks (see imagechecks.h): grafx_check_bits, grafx_check_bits_items,
// grafx_check_mask, grafx_check_mask_items, grafx_check_cmap, grafx_object_region.
#include "gui/grafx/imagechecks.h"

#include <cmath>

#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/setter.h"
#include "memory/pockutil.h"
#include "names/ns.h"

static const char IMAGECHECKS_SOURCE[] = "grafx";
enum ImageChecksLine { IMAGECHECKS_L_RANK = 701, IMAGECHECKS_L_VALUE = 702, IMAGECHECKS_L_SHAPE = 703,
                       IMAGECHECKS_L_COLUMNS = 704, IMAGECHECKS_L_ROWS = 705 };
// The properties of the arrays and the staged items they fill (a Bitmap's, Icon's and Cursor's;
// an ImageList's Bits, Cmap and Mask have numbers of their own).
enum ImageChecksProperty { IC_P_BITS = 49, IC_P_CMAP = 50, IC_P_MASK = 51, IC_P_CBITS = 347, IC_P_IL_BITS = 307,
                           IC_P_IL_CMAP = 308, IC_P_IL_MASK = 309 };
const int IC_S_BITS = 0, IC_S_CMAP = 2, IC_S_MASK = 3, IC_S_CBITS = 14, IC_CLASS_CURSOR = 27;

[[noreturn]] static void imagechecks_fail(uint32_t en, int line) { err_raise(en, 0, 0, IMAGECHECKS_SOURCE, line); }

// The simple numeric matrix a value is (RANK ERROR for another rank, DOMAIN ERROR for no numbers).
static const Word *imagechecks_matrix(Word value) {
    if (!ws_is_block(value) || ns_space_of(value)) imagechecks_fail(EN_DOMAIN, IMAGECHECKS_L_VALUE);
    const Word *a = ws_ptr(value);
    if (ws_rank(a) != 2) imagechecks_fail(EN_RANK, IMAGECHECKS_L_RANK);
    int t = ws_elem_type(a);
    bool numeric = ws_kind(a) == BK_SIMPLE && ((t >= ET_BOOL && t <= ET_DOUBLE) || t == ET_INT64);
    if (!numeric) imagechecks_fail(EN_DOMAIN, IMAGECHECKS_L_VALUE);
    return a;
}

int64_t grafx_check_bits(Word value, bool cbits) {
    const Word *a = imagechecks_matrix(value);
    if (ws_elem_type(a) == ET_BOOL) return ws_array_count(a) ? 1 : 0;
    double largest = 0;
    for (Word i = 0, n = ws_array_count(a); i < n; i++) {
        double v = pk_item_as_double(a, (int64_t)i, 0);
        if (ws_elem_type(a) == ET_INT64) v = (double)pk_item_as_int(a, (int64_t)i, 0);
        // CBits may be negative: their low 32 bits are the colour, ¯1 a transparent white.
        if (!std::isfinite(v) || v != std::floor(v) || (!cbits && (v < 0 || v > 255))) imagechecks_fail(EN_DOMAIN, IMAGECHECKS_L_VALUE);
        if (v > largest) largest = v;
    }
    return largest >= 9.2e18 ? INT64_MAX : (int64_t)largest;
}

// Calls check on each item of a nested value (all of one shape), else on the value.
template <class Check> static void imagechecks_each(Word value, bool items, Check check) {
    const Word *a = ws_is_block(value) && !ns_space_of(value) ? ws_ptr(value) : nullptr;
    if (!items || !a || ws_kind(a) != BK_NESTED) {
        check(value);
        return;
    }
    Word rows = -1, cols = -1;
    for (Word i = 0, n = ws_array_count(a); i < n; i++) {
        Word item = ws_array_data(const_cast<Word *>(ws_ptr(value)))[i];
        check(item);
        const Word *m = ws_ptr(item);
        if (rows >= 0 && (m[3] != rows || m[4] != cols)) imagechecks_fail(EN_LENGTH, IMAGECHECKS_L_SHAPE);
        rows = m[3], cols = m[4];
    }
}

int64_t grafx_check_bits_items(Word value, bool cbits, bool items) {
    int64_t largest = 0;
    imagechecks_each(value, items, [&](Word v) {
        int64_t x = grafx_check_bits(v, cbits);
        if (x > largest) largest = x;
    });
    return largest;
}

void grafx_check_mask(Word value) {
    const Word *a = imagechecks_matrix(value);
    if (ws_elem_type(a) == ET_BOOL) return;
    for (Word i = 0, n = ws_array_count(a); i < n; i++) {
        double v = pk_item_as_double(a, (int64_t)i, -1);
        if (v != 0 && v != 1) imagechecks_fail(EN_DOMAIN, IMAGECHECKS_L_VALUE);
    }
}

void grafx_check_mask_items(Word value, bool items) { imagechecks_each(value, items, grafx_check_mask); }

int64_t grafx_check_cmap(Word value, int64_t largest) {
    const Word *a = imagechecks_matrix(value);
    if (a[4] != 3) imagechecks_fail(EN_LENGTH, IMAGECHECKS_L_COLUMNS);
    // At least as many rows as the largest value, as the Bitmap builder reads only rows it has.
    if (largest >= 2 && a[3] < largest) imagechecks_fail(EN_LENGTH, IMAGECHECKS_L_ROWS);
    return a[3];
}

int64_t grafx_object_region(Word index) {
    int cls = index ? gui_object_class(index) : gui_staging.cls;
    bool list = cls == GC_IMAGELIST;
    if (cls != GC_BITMAP && cls != GC_ICON && cls != IC_CLASS_CURSOR && !list) return -1;
    if (!ws_is_block(*gui_staged_values())) return -1;
    bool bits_given = GivenPropertyFlags[list ? IC_P_IL_BITS : IC_P_BITS];
    bool cbits_given = !list && cls != IC_CLASS_CURSOR && GivenPropertyFlags[IC_P_CBITS];
    bool cmap_given = GivenPropertyFlags[list ? IC_P_IL_CMAP : IC_P_CMAP];
    bool mask_given = cls != GC_BITMAP && GivenPropertyFlags[list ? IC_P_IL_MASK : IC_P_MASK];
    int64_t hint = -1, largest = -1;
    if (bits_given && ws_is_block(*gui_stage_slot(IC_S_BITS))) hint = largest = grafx_check_bits_items(*gui_stage_slot(IC_S_BITS), false, list);
    else if (index && ws_is_block(gui_held_value(index, IC_S_BITS))) largest = grafx_check_bits_items(gui_held_value(index, IC_S_BITS), false, list);
    if (cbits_given && ws_is_block(*gui_stage_slot(IC_S_CBITS))) {
        int64_t c = grafx_check_bits(*gui_stage_slot(IC_S_CBITS), true);
        if (hint < 0) hint = c;
    }
    if (cmap_given && ws_is_block(*gui_stage_slot(IC_S_CMAP))) grafx_check_cmap(*gui_stage_slot(IC_S_CMAP), largest);
    if (mask_given && ws_is_block(*gui_stage_slot(IC_S_MASK))) grafx_check_mask_items(*gui_stage_slot(IC_S_MASK), list);
    return hint;
}
