// A Grid's input committed into Values. See commit.h.
#include "gui/grid/input/commit.h"

#include <string>

#include "gui/events/evqueue.h"
#include "gui/grid/input/inputprops.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/model/model.h"
#include "gui/grid/model/values.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/fieldvalue.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

static constexpr int COMMIT_EV_CELL_CHANGE = 150, COMMIT_EV_CELL_ERROR = 157;
static constexpr uint8_t COMMIT_STYLE_PUSH = 0;
static constexpr uint32_t COMMIT_VALID_IF_EMPTY = 0x8000000;  // flag word bit 27
static constexpr uint32_t COMMIT_TBM_GETPOS = 0x400;
static constexpr int GC_COLORBUTTON_COMMIT = 73;
static constexpr uint32_t COMMIT_MB_OK = 0;

// Field types whose empty value is the empty numeric vector.
static bool commit_numeric_type(int32_t type) { return (type >= 1 && type <= 5) || type == 7; }

// A window's whole text.
static std::u16string commit_window_text(QwHwnd w) {
    int n = w ? qw_get_window_text_length(w) : 0;
    std::u16string t((size_t)(n > 0 ? n : 0) + 1, u'\0');
    if (n > 0) qw_get_window_text(w, t.data(), n + 1);
    t.resize((size_t)(n > 0 ? n : 0));
    return t;
}

// An Edit's (or Spinner's …) text read for its FieldType: 1 parsed, 0 not.
static int commit_parse_field(Word input, QwHwnd w, Word *value) {
    std::u16string text = commit_window_text(w);
    int32_t type = gui_field_type(input);
    if (type == 0 || type == GUI_FIELD_NONE) {
        *value = gui_text_field_value(input);  // a lone number through ⎕VFI, else the text
        return 1;
    }
    if (type == 6 || type == 8) {
        *value = ws_word(pk_vector_from_wstr(text.c_str()));
        return 1;
    }
    Word number = 0;
    switch (gui_field_parse(input, text.c_str(), &number)) {
    case 1: *value = number; return 1;
    case 2: *value = ws_word(pk_vector_from_wstr(u"")); return 1;  // empty: made typed below
    case 3:
        if ((*value = gui_held_value(input, GS_VALUE))) {
            ws_add_ref(*value);
            return 1;
        }
        [[fallthrough]];
    default: *value = ws_word(pk_vector_from_wstr(text.c_str())); return 0;
    }
}

int grid_take_input_value(Word grid, Word input, Word *value) {
    *value = 0;
    uint8_t *r = gui_object_find(input);
    if (!r) return GRID_TAKE_NONE;
    int cls = r[GREC_CLASS];
    QwHwnd w = grid_input_window(grid, input);
    int32_t c, row;
    grid_current_cell(grid, &c, &row);
    if (grid_input_property_names(grid, c, row)) {  // the value read back from the named properties
        grid_read_input_properties(grid, c, row, value);
        return *value ? GRID_TAKE_VALUE : GRID_TAKE_NONE;
    }
    int answer = GRID_TAKE_VALUE;
    switch (cls) {
    case GC_BUTTON:
        if (r[GREC_STYLE] == COMMIT_STYLE_PUSH) return GRID_TAKE_NONE;
        *value = ws_word(pk_int_scalar(w && qw_send(w, BM_GETCHECK, 0, 0) ? 1 : 0));
        return GRID_TAKE_VALUE;
    case GC_LABEL: return GRID_TAKE_NONE;
    case GC_COMBO: case GC_COMBOEX: *value = gui_text_field_value(input); break;
    case GC_TRACKBAR: *value = ws_word(pk_int_scalar(w ? (int32_t)qw_send(w, COMMIT_TBM_GETPOS, 0, 0) : 0)); break;
    case GC_OCXCONTROL: case GC_NETTYPE: case GC_NETCONTROL:  // the value the control holds for the cell
        grid_read_input_properties(grid, c, row, value);
        if (!*value) return GRID_TAKE_NONE;
        break;
    case GC_COLORBUTTON_COMMIT:
        if ((*value = gui_held_value(input, GS_VALUE))) ws_add_ref(*value);
        else *value = ws_word(pk_vector_from_wstr(u""));
        return GRID_TAKE_VALUE;
    case GC_DATETIMEPICKER:
        if ((*value = gui_held_value(input, GS_VALUE))) ws_add_ref(*value);
        else *value = ws_word(pk_vector_from_wstr(u""));
        break;
    default: answer = commit_parse_field(input, w, value); break;
    }
    Word *a = ws_is_block(*value) && !ns_space_of(*value) ? ws_ptr(*value) : nullptr;
    if (!a || ws_rank(a) > 1) return answer;
    int32_t type = gui_field_type(input);
    if (ws_array_count(a) == 0) {
        slot_release(value);
        *value = commit_numeric_type(type) ? ws_word(ws_alloc_array(ET_BOOL, 1, 0)) : ws_word(pk_vector_from_wstr(u""));
        return (gui_rec_flags(r) & COMMIT_VALID_IF_EMPTY) ? GRID_TAKE_EMPTY_VALID : GRID_TAKE_EMPTY_REFUSED;
    }
    return answer;
}

Word grid_cellset_value(Word grid) {
    Word held = gui_held_value(grid, GRID_S_CELLSET);
    if (ws_is_block(held) && ws_rank(ws_ptr(held)) == 2) return ws_counted(held);
    return ws_word(grid_cell_set_matrix(0, 0));
}

int grid_commit_input(Word grid, int32_t col, int32_t row, Word cause) {
    int32_t c, r;
    grid_current_cell(grid, &c, &r);
    Word input = grid_cell_input_object(grid, c, r);
    if (!input) return 1;
    int cls = gui_object_class(input);
    uint64_t w = gui_object_hwnd(input);
    bool changed = cls == GC_OCXCONTROL || cls == GC_NETTYPE || cls == GC_NETCONTROL ||
                   (w && wprop_get(w, GRID_WPROP_TEXT_CHANGED));
    if (w) wprop_remove(w, GRID_WPROP_TEXT_CHANGED);
    if (grid_cell_formatted(grid, c, r)) return 1;
    LocalRoot held;
    roots_link(&held, 0);
    int code = grid_take_input_value(grid, input, &held.value);
    int answer = 1;
    bool inside = cause == grid;
    switch (code) {
    case GRID_TAKE_VALUE: case GRID_TAKE_EMPTY_VALID:
        if (changed && !qdq_signal_event(COMMIT_EV_CELL_CHANGE, grid, (int64_t)cause, r, c, row, col, held.value)) {
            grid_set_cell_value(grid, c, r, held.value, nullptr, 1);
            if (code == GRID_TAKE_EMPTY_VALID) grid_set_cellset_bit(grid, c, r, 0);
        }
        break;
    case GRID_TAKE_NONE: break;
    default:
        if (!qdq_signal_event(COMMIT_EV_CELL_ERROR, grid, (int64_t)cause, r, c, inside ? row : -1, inside ? col : -1,
                              held.value))
            qw_message_beep(COMMIT_MB_OK);
        if (code == GRID_TAKE_EMPTY_REFUSED) grid_set_cellset_bit(grid, c, r, 0);
        answer = 0;
        break;
    }
    roots_unlink(&held);
    slot_release(&held.value);
    return answer;
}
