// The setter's rules for the Grid's own properties: cell values and types, titles, sizes, input
// objects, selection, resizing, lines and tree rows. Most are kept as arrays in the staged value
// vector for the Grid to interpret; the rules check shape, type and range only. Until the Grid's
// own apply step exists, a live Grid takes the staged arrays as held values and the staged flag
// bits into its record (grid_apply_rows; EnterReadOnlyCells and the title switches have rows of
// the common apply table); the staged fields are the Grid's to keep.
//
// Rules: grid_setter_rows (the table rows), grid_apply_rows (the stand-in apply branches), the
// input-property check hook grid_check_input_properties (empty: any value passes).
#include <cmath>

#include "err.h"
#include "controls/views/listview.h"
#include "controls/textconv.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/input/commit.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/move.h"
#include "gui/grid/window/selection.h"
#include "gui/grid/model/sizes.h"
#include "gui/grid/paint/titlewalk.h"
#include "gui/grid/window/tree.h"
#include "gui/grid/model/values.h"
#include "gui/objhelp.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/apply.h"
#include "gui/props/colours.h"
#include "gui/props/getter.h"
#include "gui/props/parsers.h"
#include "gui/props/proprules.h"
#include "gui/vocab.h"
#include "gui/windows/winprops.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/ns.h"
#include "session/pump.h"

int (*grid_check_input_properties)(Word value, Word inputs, Word index) = nullptr;

enum GridLine {
    GRID_L_CELLTYPES = 301, GRID_L_CELLSET = 302, GRID_L_NUMBERS = 303, GRID_L_TITLES = 304, GRID_L_CHAR = 305,
    GRID_L_INPUT = 306, GRID_L_KEY = 307, GRID_L_EXPAND = 308, GRID_L_RESIZE = 309,
};
enum GridProperty {
    GRID_P_VALUES = 7,
    GRID_P_ROWTITLES = 228, GRID_P_COLTITLES = 229, GRID_P_CURCELL = 230, GRID_P_INDEX = 176, GRID_P_TITLEWIDTH = 231,
    GRID_P_CELLHEIGHTS = 232, GRID_P_CELLWIDTHS = 233, GRID_P_TITLEHEIGHT = 234, GRID_P_CELLFONTS = 235,
    GRID_P_INPUT = 236, GRID_P_CELLTYPES = 238, GRID_P_AUTOEXPAND = 239, GRID_P_CELLSELECT = 240,
    GRID_P_RESIZEROWS = 241, GRID_P_RESIZECOLS = 242, GRID_P_RESIZEROWTITLES = 243, GRID_P_RESIZECOLTITLES = 244,
    GRID_P_CLIPCELLS = 245, GRID_P_INPUTMODEKEY = 246, GRID_P_INPUTMODE = 247, GRID_P_SHOWINPUT = 250,
    GRID_P_CELLSET = 251, GRID_P_ROWTITLEFCOL = 252, GRID_P_COLTITLEFCOL = 253, GRID_P_ROWTITLEDEPTH = 254,
    GRID_P_COLTITLEDEPTH = 255, GRID_P_ROWTITLEALIGN = 256, GRID_P_COLTITLEALIGN = 257, GRID_P_OVERFLOWCHAR = 258,
    GRID_P_ALIGNCHAR = 259, GRID_P_ENTERREADONLY = 265, GRID_P_COLTITLE3D = 267,
    GRID_P_ROWTITLEBCOL = 268, GRID_P_COLTITLEBCOL = 269, GRID_P_ROWTREEDEPTH = 270, GRID_P_ROWTREESTYLE = 271,
    GRID_P_ROWTREEIMAGES = 272, GRID_P_COLSORTIMAGES = 273, GRID_P_HIGHLIGHTHEADERS = 277, GRID_P_INPUTPROPERTIES = 422,
    GRID_P_SELECTIONCOLOR = 274, GRID_P_SELECTIONALPHA = 275, GRID_P_SELECTIONBORDER = 276,
};
// Flag word A: AutoExpand rows and columns, ClipCells off, EnterReadOnlyCells, ColTitle3D.
const uint32_t GRID_F_EXPAND_ROWS = 1u << 17, GRID_F_EXPAND_COLS = 1u << 16,
               GRID_F_ENTER_READONLY = 1u << 10, GRID_F_COLTITLE3D = 0x180, GRID_F_HIGHLIGHT_HEADERS = 1u << 12;
const int GRID_COLTITLE3D_SHIFT = 7;

// The items of the staged value vector, by property.
struct GridSlotRow {
    int16_t property, slot;
};
static const GridSlotRow GridSlotTable[] = {
    {GRID_P_ROWTITLES, GRID_S_ROWTITLES},         {GRID_P_COLTITLES, GRID_S_COLTITLES},
    {GRID_P_TITLEWIDTH, GRID_S_TITLEWIDTH},       {GRID_P_CELLHEIGHTS, GRID_S_CELLHEIGHTS},
    {GRID_P_CELLWIDTHS, GRID_S_CELLWIDTHS},       {GRID_P_TITLEHEIGHT, GRID_S_TITLEHEIGHT},
    {GRID_P_CELLFONTS, GRID_S_CELLFONTS},         {GRID_P_INPUT, GRID_S_INPUT},
    {GRID_P_CELLTYPES, GRID_S_CELLTYPES},         {GRID_P_RESIZEROWS, GRID_S_RESIZEROWS},
    {GRID_P_RESIZECOLS, GRID_S_RESIZECOLS},       {GRID_P_SHOWINPUT, GRID_S_SHOWINPUT},
    {GRID_P_CELLSET, GRID_S_CELLSET},             {GRID_P_ROWTITLEFCOL, GRID_S_ROWTITLEFCOL},
    {GRID_P_COLTITLEFCOL, GRID_S_COLTITLEFCOL},   {GRID_P_ROWTITLEDEPTH, GRID_S_ROWTITLEDEPTH},
    {GRID_P_COLTITLEDEPTH, GRID_S_COLTITLEDEPTH}, {GRID_P_ROWTITLEALIGN, GRID_S_ROWTITLEALIGN},
    {GRID_P_COLTITLEALIGN, GRID_S_COLTITLEALIGN}, {GRID_P_GRIDLINEFCOL, GRID_S_GRIDLINEFCOL},
    {GRID_P_GRIDLINEWIDTH, GRID_S_GRIDLINEWIDTH}, {GRID_P_GRIDLINESTYLE, GRID_S_GRIDLINESTYLE},
    {GRID_P_ROWLINETYPES, GRID_S_ROWLINETYPES},   {GRID_P_COLLINETYPES, GRID_S_COLLINETYPES},
    {GRID_P_ROWTITLEBCOL, GRID_S_ROWTITLEBCOL},   {GRID_P_COLTITLEBCOL, GRID_S_COLTITLEBCOL},
    {GRID_P_ROWTREEDEPTH, GRID_S_ROWTREEDEPTH},   {GRID_P_ROWTREEIMAGES, GRID_S_ROWTREEIMAGES},
    {GRID_P_COLSORTIMAGES, GRID_S_COLSORTIMAGES}, {GRID_P_INPUTPROPERTIES, GRID_S_INPUTPROPERTIES},
    {GRID_P_SELECTIONCOLOR, GRID_S_SELECTIONCOLOR}, {GRID_P_SELECTIONALPHA, GRID_S_SELECTIONALPHA},
    {GRID_P_SELECTIONBORDER, GRID_S_SELECTIONBORDER},
};
static int grid_slot(int property) {
    for (const GridSlotRow &row : GridSlotTable)
        if (row.property == property) return row.slot;
    return -1;
}

static Word grid_value() { return gui_property_value(); }
static void grid_stage(int property) { gui_stage_value(grid_slot(property)); }
static bool grid_is_empty(Word v) { return ws_is_block(v) && !ns_space_of(v) && ws_array_count(ws_ptr(v)) == 0; }
// The value squeezed to its most compact type (the same items), so that integral floats read
// as integers and 0 1 as Booleans.
static Word *grid_compacted(Word v) {
    Word *a = gui_value_array(v);
    pk_squeeze(a);
    return a;
}
static bool grid_all_items(Word *a, bool (*ok)(double)) {
    for (Word i = 0, n = ws_array_count(a); i < n; i++)
        if (!ok(pk_item_as_double(a, (int64_t)i, NAN))) return false;
    return true;
}
static bool grid_is_whole(double d) { return d == std::floor(d) && std::fabs(d) <= 2147483647.0; }
static bool grid_is_bool(double d) { return d == 0 || d == 1; }

// ---- Cells and titles ----

// CellTypes: an integer matrix; CellSet: a Boolean matrix.
static void grid_cell_matrix(int property, Word) {
    bool bools = property == GRID_P_CELLSET;
    int line = bools ? GRID_L_CELLSET : GRID_L_CELLTYPES;
    Word *a = grid_compacted(grid_value());
    if (!gui_rule_is_numbers(grid_value()) || !grid_all_items(a, bools ? grid_is_bool : grid_is_whole))
        gui_rule_fail(EN_DOMAIN, line);
    if (ws_rank(a) != 2) gui_rule_fail(EN_RANK, line);
    grid_stage(property);
}

// ShowInput, TitleWidth, TitleHeight, CellWidths, CellHeights: numbers of rank at most 1.
static void grid_numbers(int property, Word) {
    Word *a = property == GRID_P_SHOWINPUT ? grid_compacted(grid_value()) : gui_value_array(grid_value());
    if (!gui_rule_is_numbers(grid_value())) gui_rule_fail(EN_DOMAIN, GRID_L_NUMBERS);
    if (ws_rank(a) > 1) gui_rule_fail(EN_RANK, GRID_L_NUMBERS);
    grid_stage(property);
}

// RowTitles and ColTitles: a vector of titles, each a text of rank at most 2; the empty
// character vector is "no titles" and clears what the batch staged before.
static void grid_titles(int property, Word) {
    Word v = grid_value();
    Word *a = gui_value_array(v);
    if (gui_rule_is_chars(v)) {
        if (ws_array_count(a) != 0 || ws_rank(a) != 1) gui_rule_fail(EN_DOMAIN, GRID_L_TITLES);
        gui_rule_clear_slot(grid_slot(property));
        return;
    }
    if (gui_rule_is_numbers(v)) gui_rule_fail(EN_DOMAIN, GRID_L_TITLES);
    if (ws_rank(a) != 1) gui_rule_fail(EN_RANK, GRID_L_TITLES);
    for (Word i = 0, n = ws_array_count(a); i < n; i++) textproc_check_text(ws_array_data(ws_ptr(v))[i], 2, (Word)-1);
    grid_stage(property);
}

// RowTitleDepth, ColTitleDepth, RowTreeDepth as int16 vectors; the title alignments as codes.
static void grid_converted(int property, Word) {
    bool depth = property == GRID_P_ROWTITLEDEPTH || property == GRID_P_COLTITLEDEPTH || property == GRID_P_ROWTREEDEPTH;
    Word *made = depth ? gui_parse_title_depth(grid_value()) : gui_parse_title_align(grid_value());
    slot_release(&gui_property_value());
    gui_property_value() = ws_word(made);
    grid_stage(property);
}

// The title colours by the colour-array rule in its list form; GridLineFCol also cleared by an
// empty value.
static void grid_colours(int property, Word) {
    if (property == GRID_P_GRIDLINEFCOL && grid_is_empty(grid_value())) {
        gui_rule_clear_slot(grid_slot(property));
        return;
    }
    gui_colour_array_check(grid_value(), false, 1);
    grid_stage(property);
}

// OverflowChar and AlignChar: one character.
static void grid_char(int property, Word) {
    Word v = grid_value();
    if (!gui_rule_is_chars(v) || ws_array_count(ws_ptr(v)) != 1) gui_rule_fail(EN_DOMAIN, GRID_L_CHAR);
    (property == GRID_P_OVERFLOWCHAR ? gui_staging.overflow_char : gui_staging.align_char) = gui_read_char(v);
}

// CurCell: (row, column) from the index origin.
static void grid_cur_cell(int, Word) {
    int32_t row = 0, column = 0;
    gui_read_pair(grid_value(), &row, &column, true);
    gui_staging.cur_cell[0] = row - quad_io();
    gui_staging.cur_cell[1] = column - quad_io();
}

// CellFonts, Input and the image lists: references (or names) normalised in the register.
static void grid_references(int property, Word index) {
    if (property == GRID_P_CELLFONTS) gui_check_cell_fonts(grid_value());
    if (property == GRID_P_INPUT && ws_is_block(grid_value()) && !ns_space_of(grid_value()) &&
        ws_rank(ws_ptr(grid_value())) > 1)
        gui_rule_fail(EN_RANK, GRID_L_INPUT);
    gui_refs_normalise(index, &gui_property_value());
    grid_stage(property);
}

// InputProperties: checked against the inputs staged with it, or else the Grid's own Input.
static void grid_input_properties(int property, Word index) {
    if (grid_check_input_properties) {
        Word inputs = ws_is_block(*gui_staged_values()) ? *gui_stage_slot(grid_slot(GRID_P_INPUT)) : 0;
        if (!inputs && index) inputs = gui_held_value(index, grid_slot(GRID_P_INPUT));
        grid_check_input_properties(grid_value(), inputs, index);
    }
    grid_stage(property);
}

// ---- Input ----

static void grid_input_mode_rule(int, Word) { gui_staging.input_mode = gui_parse_input_mode(grid_value()); }

// InputModeKey: a key code 0-255 and a shift state 0-7.
static void grid_input_mode_key(int, Word) {
    int32_t pair[2] = {0, 0};
    if (ws_rank(gui_value_array(grid_value())) != 1) gui_rule_fail(EN_RANK, GRID_L_KEY);
    gui_rule_ints(grid_value(), 1, 2, 2, 0, 255, pair);
    if (pair[1] > 7) gui_rule_fail(EN_DOMAIN, GRID_L_KEY);
    gui_staging.input_mode_key[0] = pair[0];
    gui_staging.input_mode_key[1] = pair[1];
}

// AutoExpand: rows (bit 17) and columns (bit 16), each 0 or 1; a second not given stays.
static void grid_auto_expand(int, Word) {
    int32_t rows = 0, columns = -1;
    int n = gui_read_pair(grid_value(), &rows, &columns, false);
    if (!grid_is_bool(rows) || (n == 2 && !grid_is_bool(columns))) gui_rule_fail(EN_DOMAIN, GRID_L_EXPAND);
    uint32_t &f = gui_staging.flags;
    gui_rule_bits(&f, GRID_F_EXPAND_ROWS, rows ? GRID_F_EXPAND_ROWS : 0);
    if (n == 2) gui_rule_bits(&f, GRID_F_EXPAND_COLS, columns ? GRID_F_EXPAND_COLS : 0);
}

// The Boolean switches of flag word A: EnterReadOnlyCells, ClipCells (its bit set when off),
// ColTitle3D (bits 7-8 hold 0 or 1). RowTitle3D and HighlightHeaders are geometry rules.
static void grid_switch(int property, Word) {
    int on = gui_read_bool(grid_value());
    uint32_t &f = gui_staging.flags;
    switch (property) {
    case GRID_P_ENTERREADONLY: gui_rule_bits(&f, GRID_F_ENTER_READONLY, on ? GRID_F_ENTER_READONLY : 0); break;
    case GRID_P_CLIPCELLS: gui_rule_bits(&f, GRID_F_NO_CLIP_CELLS, on ? 0 : GRID_F_NO_CLIP_CELLS); break;
    default: gui_rule_bits(&f, GRID_F_COLTITLE3D, on ? 1u << GRID_COLTITLE3D_SHIFT : 0); break;
    }
}

// ---- Selection, resizing, lines and trees ----

static void grid_cell_select(int, Word) { gui_staging.cell_select = gui_parse_cell_select(grid_value()); }

// ResizeRows and ResizeCols: one 0 or 1, or a Boolean vector.
static void grid_resize(int property, Word) {
    Word *a = grid_compacted(grid_value());
    if (!gui_rule_is_numbers(grid_value()) || !grid_all_items(a, grid_is_bool)) gui_rule_fail(EN_DOMAIN, GRID_L_RESIZE);
    if (ws_rank(a) > 1) gui_rule_fail(EN_RANK, GRID_L_RESIZE);
    grid_stage(property);
}
static void grid_resize_titles(int property, Word) {
    (property == GRID_P_RESIZEROWTITLES ? gui_staging.resize_row_titles : gui_staging.resize_col_titles) =
        gui_read_bool(grid_value());
}

// GridLineWidth, GridLineStyle, RowLineTypes, ColLineTypes: integers of at least 0; an empty
// value clears the item.
static void grid_line_numbers(int property, Word) {
    if (grid_is_empty(grid_value())) {
        gui_rule_clear_slot(grid_slot(property));
        return;
    }
    gui_check_nonneg_ints(grid_value());
    grid_stage(property);
}

static void grid_tree_style(int, Word) { gui_staging.row_tree_style = gui_parse_tree_style(grid_value()); }

void grid_setter_rows(GuiSetterRule *table) {
    static const struct {
        int property;
        GuiSetterRule rule;
    } rows[] = {
        {GRID_P_ROWTITLES, grid_titles},          {GRID_P_COLTITLES, grid_titles},
        {GRID_P_CURCELL, grid_cur_cell},          {GRID_P_TITLEWIDTH, grid_numbers},
        {GRID_P_CELLHEIGHTS, grid_numbers},       {GRID_P_CELLWIDTHS, grid_numbers},
        {GRID_P_TITLEHEIGHT, grid_numbers},       {GRID_P_CELLFONTS, grid_references},
        {GRID_P_INPUT, grid_references},          {GRID_P_CELLTYPES, grid_cell_matrix},
        {GRID_P_AUTOEXPAND, grid_auto_expand},    {GRID_P_CELLSELECT, grid_cell_select},
        {GRID_P_RESIZEROWS, grid_resize},         {GRID_P_RESIZECOLS, grid_resize},
        {GRID_P_RESIZEROWTITLES, grid_resize_titles}, {GRID_P_RESIZECOLTITLES, grid_resize_titles},
        {GRID_P_CLIPCELLS, grid_switch},          {GRID_P_INPUTMODEKEY, grid_input_mode_key},
        {GRID_P_INPUTMODE, grid_input_mode_rule},      {GRID_P_SHOWINPUT, grid_numbers},
        {GRID_P_CELLSET, grid_cell_matrix},       {GRID_P_ROWTITLEFCOL, grid_colours},
        {GRID_P_COLTITLEFCOL, grid_colours},      {GRID_P_ROWTITLEDEPTH, grid_converted},
        {GRID_P_COLTITLEDEPTH, grid_converted},   {GRID_P_ROWTITLEALIGN, grid_converted},
        {GRID_P_COLTITLEALIGN, grid_converted},   {GRID_P_OVERFLOWCHAR, grid_char},
        {GRID_P_ALIGNCHAR, grid_char},            {GRID_P_GRIDLINEFCOL, grid_colours},
        {GRID_P_GRIDLINEWIDTH, grid_line_numbers}, {GRID_P_GRIDLINESTYLE, grid_line_numbers},
        {GRID_P_ROWLINETYPES, grid_line_numbers}, {GRID_P_COLLINETYPES, grid_line_numbers},
        {GRID_P_ENTERREADONLY, grid_switch},      {GRID_P_COLTITLE3D, grid_switch},
        {GRID_P_ROWTITLEBCOL, grid_colours},      {GRID_P_COLTITLEBCOL, grid_colours},
        {GRID_P_ROWTREEDEPTH, grid_converted},    {GRID_P_ROWTREESTYLE, grid_tree_style},
        {GRID_P_ROWTREEIMAGES, grid_references},  {GRID_P_COLSORTIMAGES, grid_references},
        {GRID_P_INPUTPROPERTIES, grid_input_properties},
    };
    for (const auto &row : rows) table[row.property] = row.rule;
}

// ---- The stand-in apply step of a live Grid ----

// A staged array becomes the Grid's held value; a flag-word switch its record's bits; a field
// is accepted for the Grid's own apply step. The Grid repaints.
static int grid_apply(Word index, uint8_t *r, int property) {
    if (r[GREC_CLASS] == GC_LISTVIEW && property == GRID_P_COLTITLEALIGN) {  // a list view's column formats
        apply_move_held(index, grid_slot(property));
        listview_set_column_align(index);
        return 0;
    }
    if (r[GREC_CLASS] != GC_GRID) apply_refuse(EN_DOMAIN, GRID_L_INPUT);
    if (int slot = grid_slot(property); slot >= 0) apply_move_held(index, slot);
    switch (property) {
    case GRID_P_OVERFLOWCHAR: gui_rec_set_u32(r, GREC_GRID_OVERFLOW_CHAR, (uint32_t)gui_staging.overflow_char); break;
    case GRID_P_ALIGNCHAR:
        gui_rec_set_u32(r, GREC_GRID_ALIGN_CHAR, (uint32_t)gui_staging.align_char);
        if (uint64_t w = apply_window(r)) wprop_remove(w, GRID_WPROP_ALIGN_WIDTHS);
        break;
    case GRID_P_CELLFONTS: grid_default_row_height(index); break;
    case GRID_P_CELLHEIGHTS: grid_sizes_in_place(index, true, false, false, false); break;
    case GRID_P_CELLWIDTHS: grid_sizes_in_place(index, false, true, false, false); break;
    case GRID_P_TITLEHEIGHT: grid_sizes_in_place(index, false, false, true, false); break;
    case GRID_P_TITLEWIDTH: grid_sizes_in_place(index, false, false, false, true); break;
    case GRID_P_CURCELL:  // a move as the keys make: clamped to Values, the input committed (a
                          // refused value keeps the cell), the cell scrolled into view
        grid_set_current_cell(index, gui_staging.cur_cell[1], gui_staging.cur_cell[0], 3, 0, 0, -1, 1);
        r = gui_object_find(index);
        break;
    case GRID_P_INPUT: grid_input_installed(index); break;
    case GRID_P_INPUTMODE: r[GREC_GRID_INPUT_MODE] = (uint8_t)gui_staging.input_mode; break;
    case GRID_P_INPUTMODEKEY:
        r[GREC_GRID_INPUT_MODE_KEY] = (uint8_t)gui_staging.input_mode_key[0];
        r[GREC_GRID_INPUT_MODE_KEY + 1] = (uint8_t)gui_staging.input_mode_key[1];
        break;
    case GRID_P_CELLSELECT: {
        r[GREC_GRID_CELL_SELECT] = (uint8_t)(gui_staging.cell_select & 0xFF);
        r[GREC_GRID_CELL_SELECT + 1] = (uint8_t)((gui_staging.cell_select >> 8) & 0xFF);
        const TextSelection cell{};  // a new CellSelect leaves only cell (0, 0)
        grid_replace_selection(index, &cell);
        r = gui_object_find(index);
        break;
    }
    case GRID_P_RESIZEROWTITLES: r[GREC_GRID_RESIZE_ROW_TITLES] = (uint8_t)(gui_staging.resize_row_titles != 0); break;
    case GRID_P_RESIZECOLTITLES: r[GREC_GRID_RESIZE_COL_TITLES] = (uint8_t)(gui_staging.resize_col_titles != 0); break;
    case GRID_P_ROWTREESTYLE: gui_rec_set_u32(r, GREC_GRID_ROW_TREE_STYLE, (uint32_t)gui_staging.row_tree_style); break;
    case GRID_P_ROWTREEDEPTH: grid_set_row_tree_depth(index); break;
    case GRID_P_ROWTITLEDEPTH: case GRID_P_COLTITLEDEPTH:
        grid_title_spans_rebuild(index, property == GRID_P_COLTITLEDEPTH);
        break;
    case GRID_P_GRIDLINEFCOL: case GRID_P_GRIDLINEWIDTH: case GRID_P_GRIDLINESTYLE: case GRID_P_ROWLINETYPES:
    case GRID_P_COLLINETYPES:
        grid_lines_changed(index, property);
        return 0;
    case GRID_P_AUTOEXPAND: apply_flag_bits(r, GRID_F_EXPAND_ROWS | GRID_F_EXPAND_COLS); break;
    case GRID_P_CLIPCELLS: apply_flag_bits(r, GRID_F_NO_CLIP_CELLS); break;
    case GRID_P_HIGHLIGHTHEADERS: apply_flag_bits(r, GRID_F_HIGHLIGHT_HEADERS); break;
    default: break;
    }
    if (uint64_t w = apply_window(r)) invalidate_window((QwHwnd)w, nullptr, true);
    return 0;
}

void grid_apply_rows(GuiApplyBranch *table) {
    table[GRID_P_VALUES] = grid_values_apply;
    for (const GridSlotRow &row : GridSlotTable) table[row.property] = grid_apply;
    for (int p : {GRID_P_CURCELL, GRID_P_AUTOEXPAND, GRID_P_CELLSELECT, GRID_P_RESIZEROWTITLES, GRID_P_RESIZECOLTITLES,
                  GRID_P_CLIPCELLS, GRID_P_INPUTMODEKEY, GRID_P_INPUTMODE, GRID_P_OVERFLOWCHAR, GRID_P_ALIGNCHAR,
                  GRID_P_ROWTREESTYLE, GRID_P_HIGHLIGHTHEADERS})
        table[p] = grid_apply;
}

// ---- What ⎕WG reads of a Grid's own line and character properties ----

// The line properties and the title depths as held, ⍬ when none; OverflowChar and AlignChar as a character, '' when none.
// Without a stored value the title colours and depths, the resize switches, ShowInput, the
// tree depths and SelectionColor read 0; the grid lines, Input and the selection's alpha and
// border width empty numbers.
static Word grid_get_held_numbers(GetterCall &c) {
    if (c.cls != GC_GRID) return 0;
    Word v = gui_held_value(c.index, grid_slot(c.property));
    if (v) return ws_counted(v);
    switch (c.property) {
    case GRID_P_RESIZEROWS: case GRID_P_RESIZECOLS: case GRID_P_SHOWINPUT: case GRID_P_ROWTITLEFCOL:
    case GRID_P_COLTITLEFCOL: case GRID_P_ROWTITLEDEPTH: case GRID_P_COLTITLEDEPTH: case GRID_P_ROWTITLEBCOL:
    case GRID_P_COLTITLEBCOL: case GRID_P_ROWTREEDEPTH: case GRID_P_SELECTIONCOLOR:
        return ws_word(pk_int_scalar(0));
    default: return ws_counted(reg_ctx.shared_scalars[2]);
    }
}
// CellTypes: the stored matrix, an empty matrix when none.
static Word grid_get_cell_types(GetterCall &c) {
    if (c.cls != GC_GRID) return 0;
    Word v = gui_held_value(c.index, grid_slot(c.property));
    return v ? ws_counted(v) : ws_word(pk_alloc_matrix(ET_INT16, 0, 0));
}
// CellSet: the marks, an empty Boolean matrix when the Grid holds none.
static Word grid_get_cellset(GetterCall &c) { return c.cls == GC_GRID ? grid_cellset_value(c.index) : 0; }
static Word grid_get_char(GetterCall &c) {
    if (c.cls != GC_GRID) return 0;
    int32_t ch = c.property == GRID_P_OVERFLOWCHAR ? grid_overflow_char(c.index) : grid_align_char(c.index);
    if (!ch) return ws_word(pk_vector_from_wstr(u""));
    Word *v = ws_alloc_array(ET_CHAR16, 0, 1);
    *reinterpret_cast<char16_t *>(ws_array_data(v)) = (char16_t)ch;
    return ws_word(v);
}

// CurCell, and Index (the top-left cell shown), from ⎕IO; AutoExpand as its pair (rows,
// columns); ClipCells 1 unless its bit says 0; CellSelect, InputMode and RowTreeStyle as their names; InputModeKey as its pair;
// the title switches as Booleans.
static GetterBranch grid_index_row;  // Index of the other classes
static Word grid_get_field(GetterCall &c) {
    if (c.cls != GC_GRID) return c.property == GRID_P_INDEX && grid_index_row ? grid_index_row(c) : 0;
    switch (c.property) {
    case GRID_P_CURCELL: {
        int32_t col, row;
        grid_current_cell(c.index, &col, &row);
        return gui_pair_int32(row + quad_io(), col + quad_io());
    }
    case GRID_P_INDEX: return gui_pair_int32(grid_top_row(c.index) + quad_io(), grid_left_col(c.index) + quad_io());
    case GRID_P_AUTOEXPAND: {
        uint32_t f = gui_rec_flags(c.record);
        return gui_pair_int32((f & GRID_F_EXPAND_ROWS) != 0, (f & GRID_F_EXPAND_COLS) != 0);
    }
    case GRID_P_CELLSELECT: return ws_word(gui_cell_select_value((int32_t)grid_cell_select(c.index)));
    case GRID_P_CLIPCELLS: return ws_word(pk_int_scalar((gui_rec_flags(c.record) & GRID_F_NO_CLIP_CELLS) == 0));
    case GRID_P_INPUTMODE: {
        const char16_t *name = gui_keyword_name(gui_parse_input_mode_keywords, grid_stored_input_mode(c.index));
        return ws_word(pk_vector_from_wstr(name ? name : u""));
    }
    case GRID_P_ROWTREESTYLE: {
        const char16_t *name = gui_keyword_name(gui_parse_tree_style_list_keywords, grid_row_tree_style(c.index));
        return ws_word(pk_vector_from_wstr(name ? name : u""));
    }
    case GRID_P_INPUTMODEKEY: {
        int32_t key, shift;
        grid_input_mode_key(c.index, &key, &shift);
        return gui_pair_int32(key, shift);
    }
    default: return ws_word(pk_int_scalar(grid_resize_titles(c.index, c.property == GRID_P_RESIZEROWTITLES)));
    }
}

// CellWidths and CellHeights one item per line with the defaults filled in, TitleWidth and
// TitleHeight as stored, all in the Grid's Coord; ⍬ when not set.
static Word grid_get_sizes(GetterCall &c) {
    if (c.cls != GC_GRID) return 0;
    Word v = 0;
    if (c.property == GRID_P_CELLWIDTHS || c.property == GRID_P_CELLHEIGHTS) {
        v = grid_cell_sizes_converted(c.index, c.property == GRID_P_CELLWIDTHS);
    } else if (Word held = gui_held_value(c.index, grid_slot(c.property));
               ws_is_block(held) && !ns_space_of(held) && gui_rule_is_numbers(held)) {
        v = ws_word(grid_sizes_to_coord(c.index, ws_ptr(held), c.property == GRID_P_TITLEWIDTH));
    }
    return v ? v : ws_counted(reg_ctx.shared_scalars[2]);
}

void grid_getter_rows(GetterBranch *t) {
    for (int p : {GRID_P_GRIDLINEFCOL, GRID_P_GRIDLINEWIDTH, GRID_P_GRIDLINESTYLE, GRID_P_ROWLINETYPES, GRID_P_COLLINETYPES,
                  (int)GRID_P_COLTITLEDEPTH, (int)GRID_P_ROWTITLEDEPTH, (int)GRID_P_RESIZEROWS, (int)GRID_P_RESIZECOLS,
                  (int)GRID_P_ROWTITLEFCOL, (int)GRID_P_COLTITLEFCOL, (int)GRID_P_ROWTITLEBCOL, (int)GRID_P_COLTITLEBCOL,
                  (int)GRID_P_SHOWINPUT, (int)GRID_P_ROWTREEDEPTH, (int)GRID_P_SELECTIONCOLOR, (int)GRID_P_SELECTIONALPHA,
                  (int)GRID_P_SELECTIONBORDER})
        t[p] = grid_get_held_numbers;
    t[GRID_P_CELLSET] = grid_get_cellset;
    t[GRID_P_CELLTYPES] = grid_get_cell_types;
    t[GRID_P_INPUT] = grid_get_held_numbers;  // the input objects as their references
    grid_index_row = t[GRID_P_INDEX];
    t[GRID_P_OVERFLOWCHAR] = t[GRID_P_ALIGNCHAR] = grid_get_char;
    for (int p : {GRID_P_CURCELL, GRID_P_CELLSELECT, GRID_P_INPUTMODE, GRID_P_ROWTREESTYLE, GRID_P_INPUTMODEKEY,
                  GRID_P_RESIZEROWTITLES, GRID_P_RESIZECOLTITLES, GRID_P_INDEX, GRID_P_AUTOEXPAND, GRID_P_CLIPCELLS})
        t[p] = grid_get_field;
    for (int p : {GRID_P_CELLWIDTHS, GRID_P_CELLHEIGHTS, GRID_P_TITLEWIDTH, GRID_P_TITLEHEIGHT}) t[p] = grid_get_sizes;
}
