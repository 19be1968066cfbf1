// The setter's rules for colours, fonts, pictures, icons, cursors, image lists and image indices.
// A single colour is staged as its ColorSpec (colours.h); colour arrays, pictures and image lists
// are kept whole in the staged value vector, object references normalised to the objects' own
// namespaces (gui_ref_normalise).
//
// Rules: FCol, BCol, the colour-array rule (gui_colour_array_check), gui_colour_matrix
// (DefaultColors, CustomColors), MaskCol, Selection colours, fonts, Picture and Bitmap, Icon,
// Cursor, BtnPix, image lists and indices.
#include <cmath>
#include <vector>

#include "controls/fonts.h"
#include "err.h"
#include "gui/props/colours.h"
#include "host/draw/syscolor.h"
#include "gui/props/getter.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/parsers.h"
#include "gui/props/proprules.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/ns.h"

enum ColourLine {
    COLOUR_L_ARRAY = 51, COLOUR_L_MATRIX = 52, COLOUR_L_ALPHA = 53, COLOUR_L_PICTURE = 54, COLOUR_L_CURSOR = 55,
    COLOUR_L_BTNPIX = 56, COLOUR_L_INDEX = 57,
};

enum ColourProperty {
    COLOUR_P_CURRENTCOLOR = 23, COLOUR_P_DEFAULTCOLORS = 24, COLOUR_P_CUSTOMCOLORS = 25, COLOUR_P_FCOL_ITEMS = 29,
    COLOUR_P_BCOL_ITEMS = 30, COLOUR_P_IMAGELIST = 93, COLOUR_P_IMAGELISTOBJ = 94, COLOUR_P_IMAGEINDEX = 97,
    COLOUR_P_SELIMAGEINDEX = 98, COLOUR_P_REPORTIMAGELIST = 99, COLOUR_P_REPORTIMAGEINDEX = 100,
    COLOUR_P_REPORTBCOL = 101, COLOUR_P_HEADERIMAGELIST = 102, COLOUR_P_HEADERIMAGEINDEX = 103,
    COLOUR_P_WATERMARK = 109, COLOUR_P_HEADERBITMAP = 110, COLOUR_P_STRETCH = 111, COLOUR_P_FONT = 153,
    COLOUR_P_FONTOBJ = 154, COLOUR_P_FIXED = 158, COLOUR_P_ITALIC = 159, COLOUR_P_UNDERLINE = 160,
    COLOUR_P_WEIGHT = 161, COLOUR_P_ROTATE = 162, COLOUR_P_CHARSET = 163, COLOUR_P_FCOL = 165, COLOUR_P_BCOL = 166,
    COLOUR_P_BITMAP = 167, COLOUR_P_PICTURE = 168, COLOUR_P_BTNPIX = 170, COLOUR_P_ICON = 171,
    COLOUR_P_ICONOBJ = 172, COLOUR_P_CURSOR = 173, COLOUR_P_CURSOROBJ = 174, COLOUR_P_GRIDFCOL = 248,
    COLOUR_P_GRIDBCOL = 249, COLOUR_P_SELECTIONCOLOR = 274, COLOUR_P_SELECTIONALPHA = 275,
    COLOUR_P_SELECTIONBORDER = 276, COLOUR_P_TOOLBOXBITMAP = 329, COLOUR_P_MENU_IMAGELISTOBJ = 385,
    COLOUR_P_MENU_IMAGEINDEX = 386, COLOUR_P_MASKCOL = 387, COLOUR_P_ALPHABLEND = 388, COLOUR_P_FONTSPACING = 432,
};

// Items of the staged value vector written here besides those of objlife.h.
const int
    COLOUR_S_IMAGE_PICTURE = 2, COLOUR_S_DEFAULTCOLORS = 3, COLOUR_S_BCOL = 5, COLOUR_S_SELIMAGEINDEX = 7,
    COLOUR_S_BTNPIX = 14, COLOUR_S_TOOLBOX = 50, COLOUR_S_WATERMARK = 58, COLOUR_S_HEADERBITMAP = 59,
    COLOUR_S_MENU_IMAGELIST = 61, COLOUR_S_REPORTIMAGELIST = 75, COLOUR_S_REPORTIMAGEINDEX = 76,
    COLOUR_S_REPORTBCOL = 77, COLOUR_S_HEADERIMAGELIST = 79, COLOUR_S_HEADERIMAGEINDEX = 80,
    COLOUR_S_SELECTIONCOLOR = 81, COLOUR_S_SELECTIONALPHA = 82, COLOUR_S_SELECTIONBORDER = 83;
const int COLOUR_CUSTOM_MAX = 16;
const uint32_t COLOUR_FONT_ITALIC = 1, COLOUR_FONT_UNDERLINE = 2, COLOUR_FONT_FIXED = 8;
const int COLOUR_CLASS_IMAGE = 28;

static Word colour_value() { return gui_property_value(); }

// ---- Colours ----

// The ColorSpec of one colour: an empty value is the default (mode 0), not "none".
static uint32_t colour_spec(Word value, QwColor *colour = nullptr) {
    ResolvedColor rc{};
    rc.options = RC_DEFAULT_OK;
    if (ws_is_block(value) && !ns_space_of(value) && ws_array_count(ws_ptr(value)) == 0) {
        if (colour) *colour = qw_get_sys_color(0);
        return 0;
    }
    gui_parse_color(value, &rc);
    if (colour) *colour = rc.colour;
    return gui_color_spec_pack(&rc);
}

static void colour_fcol(int, Word) { gui_staging.fcol = colour_spec(colour_value()); }
static void colour_bcol(int, Word) { gui_staging.bcol = colour_spec(colour_value()); }
static void colour_mask_col(int, Word) { gui_staging.mask_col = colour_spec(colour_value()); }
// CurrentColor: the resolved colour, in the field colour pickers share with HScroll.
static void colour_current(int, Word) {
    QwColor c = 0;
    colour_spec(colour_value(), &c);
    gui_staging.hscroll = (int32_t)c;
}

void gui_colour_array_check(Word value, bool single, int rank_limit) {
    bool list_form = !single;
    if (!ws_is_block(value) || ns_space_of(value)) gui_rule_fail(EN_DOMAIN, COLOUR_L_ARRAY);
    Word *a = ws_ptr(value);
    if (ws_kind(a) == BK_NESTED) {
        if (ws_rank(a) > rank_limit) gui_rule_fail(EN_RANK, COLOUR_L_ARRAY);
        for (Word i = 0, n = ws_array_count(a); i < n; i++) colour_spec(ws_array_data(ws_ptr(value))[i]);
        return;
    }
    if (!gui_rule_is_numbers(value)) gui_rule_fail(EN_DOMAIN, COLOUR_L_ARRAY);
    Word n = ws_array_count(a);
    for (Word i = 0; i < n; i++) {
        double d = pk_item_as_double(a, (int64_t)i, NAN);
        if (d != std::floor(d)) gui_rule_fail(EN_DOMAIN, COLOUR_L_ARRAY);
        if (list_form && d > 0) gui_rule_fail(EN_DOMAIN, COLOUR_L_ARRAY);
    }
    if (list_form) {
        if (ws_rank(a) > rank_limit) gui_rule_fail(EN_RANK, COLOUR_L_ARRAY);
    } else {
        colour_spec(value);
    }
}

static void colour_items(int property, Word) {
    bool grid = gui_staging.cls == GC_GRID;
    gui_colour_array_check(colour_value(), !grid, 1);
    gui_stage_value(property == COLOUR_P_FCOL_ITEMS ? GS_FCOL : grid ? GS_BCOL_GRID : COLOUR_S_BCOL);
}
static void colour_report_bcol(int, Word) {
    gui_colour_array_check(colour_value(), false, 2);
    gui_stage_value(COLOUR_S_REPORTBCOL);
}

std::vector<QwColor> gui_colour_matrix(Word value) {
    if (!ws_is_block(value) || ns_space_of(value)) gui_rule_fail(EN_DOMAIN, COLOUR_L_MATRIX);
    Word *a = ws_ptr(value);
    if (ws_rank(a) != 2) gui_rule_fail(EN_RANK, COLOUR_L_MATRIX);
    if (ws_kind(a) != BK_NESTED) gui_rule_fail(EN_DOMAIN, COLOUR_L_MATRIX);
    std::vector<QwColor> colours;
    for (Word i = 0, n = ws_array_count(a); i < n; i++) {
        Word item = ws_array_data(a)[i];
        if (!gui_rule_is_numbers(item)) gui_rule_fail(EN_DOMAIN, COLOUR_L_MATRIX);
        Word *p = ws_ptr(item);
        if (ws_rank(p) != 1) gui_rule_fail(EN_RANK, COLOUR_L_MATRIX);
        if (ws_array_count(p) != 3) gui_rule_fail(EN_LENGTH, COLOUR_L_MATRIX);
        uint32_t rgb[3];
        for (int k = 0; k < 3; k++) {
            double d = pk_item_as_double(p, k, -1);
            if (!(d >= 0 && d <= 255) || d != std::floor(d)) gui_rule_fail(EN_DOMAIN, COLOUR_L_MATRIX);
            rgb[k] = (uint32_t)d;
        }
        colours.push_back(rgb[0] | rgb[1] << 8 | rgb[2] << 16);
    }
    return colours;
}

static void colour_default_colors(int, Word) {
    gui_colour_matrix(colour_value());
    gui_stage_value(COLOUR_S_DEFAULTCOLORS);
}
static void colour_custom_colors(int, Word) {
    std::vector<QwColor> colours = gui_colour_matrix(colour_value());
    if (ws_ptr(colour_value())[3] != 1) gui_rule_fail(EN_RANK, COLOUR_L_MATRIX);  // the first axis
    if (colours.size() > COLOUR_CUSTOM_MAX) gui_rule_fail(EN_LENGTH, COLOUR_L_MATRIX);
    gui_stage_value(GS_ITEMS);
}

static void colour_selection_color(int, Word) {
    colour_spec(colour_value());
    gui_stage_value(COLOUR_S_SELECTIONCOLOR);
}
// SelectionColorAlpha and SelectionBorderWidth: one or two numbers 0 to 255.
static void colour_selection_pair(int property, Word) {
    gui_rule_ints(colour_value(), 1, 0, 2, 0, 255);
    gui_stage_value(property == COLOUR_P_SELECTIONALPHA ? COLOUR_S_SELECTIONALPHA : COLOUR_S_SELECTIONBORDER);
}

// ---- Fonts ----

// Font and FontObj: a name or reference of a Font object, or a Font vector made a private Font.
static void colour_font(int, Word index) { gui_set_font_value(index); }
static void colour_font_bit(int property, Word) {
    uint32_t bit = property == COLOUR_P_FIXED ? COLOUR_FONT_FIXED : property == COLOUR_P_ITALIC ? COLOUR_FONT_ITALIC : COLOUR_FONT_UNDERLINE;
    gui_rule_bits(&gui_staging.font_bits, bit, gui_read_bool(colour_value()) ? bit : 0);
}
static void colour_weight(int, Word) { gui_staging.weight = gui_read_int16(colour_value()); }
static void colour_charset(int, Word) { gui_staging.charset = gui_read_int16(colour_value()); }
// Rotate: radians to tenths of a degree, truncated.
static void colour_rotate(int, Word) {
    double tenths = std::trunc(gui_read_double(colour_value()) / (2 * M_PI) * 3600);
    if (!(std::fabs(tenths) <= INT32_MAX)) gui_rule_fail(EN_DOMAIN, COLOUR_L_ARRAY);
    gui_staging.rotate = (int32_t)tenths;
}
static void colour_font_spacing(int, Word) {
    gui_rule_ints(colour_value(), 1, 2, 2, INT32_MIN, INT32_MAX, gui_staging.font_spacing);
}

// ---- Pictures, icons and cursors ----

// One picture given by reference or name: normalised in the register.
static void colour_refs(int slot, Word index) {
    gui_refs_normalise(index, &gui_property_value());
    gui_stage_value(slot);
}
static void colour_ref_one(int slot, Word index, bool leave_others) {
    gui_ref_normalise(index, &gui_property_value(), leave_others);
    gui_stage_value(slot);
}

static bool colour_is_picture_item(Word w) { return (ws_is_block(w) && ns_space_of(w)) || gui_rule_is_chars(w); }

// Picture and Bitmap: an Image keeps a list of pictures; other classes one picture and a mode.
static void colour_picture(int, Word index) {
    if (gui_staging.cls == COLOUR_CLASS_IMAGE) {
        colour_refs(COLOUR_S_IMAGE_PICTURE, index);
        return;
    }
    GuiPropStaging &s = gui_staging;
    Word v = colour_value();
    LocalRoot picture;
    roots_link(&picture);
    int32_t mode = 3;
    if (ws_is_block(v) && !ns_space_of(v) && ws_kind(ws_ptr(v)) == BK_NESTED) {
        Word *a = ws_ptr(v);
        if (ws_rank(a) > 1) gui_rule_fail(EN_RANK, COLOUR_L_PICTURE);
        if (ws_array_count(a) != 2) gui_rule_fail(EN_LENGTH, COLOUR_L_PICTURE);
        Word first = ws_array_data(a)[0];
        if (!colour_is_picture_item(first) && !(ws_is_block(first) && ws_array_count(ws_ptr(first)) == 0))
            gui_rule_fail(EN_DOMAIN, COLOUR_L_PICTURE);
        mode = gui_read_int16(ws_array_data(a)[1]);
        if (mode < 0 || mode > 3) gui_rule_fail(EN_DOMAIN, COLOUR_L_PICTURE);
        picture.value = ws_counted(ws_array_data(ws_ptr(colour_value()))[0]);
    } else if (colour_is_picture_item(v) || (ws_is_block(v) && ws_array_count(ws_ptr(v)) == 0)) {
        picture.value = ws_counted(v);
    } else {
        gui_rule_fail(EN_DOMAIN, COLOUR_L_PICTURE);
    }
    if (ws_is_block(picture.value) && !ns_space_of(picture.value) && ws_array_count(ws_ptr(picture.value)) == 0) {
        slot_release(&picture.value);
    } else {
        gui_ref_normalise(index, &picture.value, false);
    }
    roots_unlink(&picture);
    s.picture_mode = picture.value ? mode : -1;
    slot_release(&gui_property_value());
    gui_property_value() = picture.value;
    if (picture.value) gui_stage_value(GS_PICTURE);
    else gui_rule_clear_slot(GS_PICTURE);
}

static void colour_icon(int, Word index) { colour_refs(GS_ICON, index); }

// Cursor: an object, or a predefined cursor's number; 0 and the empty name the default.
static void colour_cursor(int, Word index) {
    Word v = colour_value();
    if (gui_rule_is_numbers(v)) {
        if (ws_array_count(ws_ptr(v)) > 1) gui_rule_fail(EN_LENGTH, COLOUR_L_CURSOR);
        if (gui_read_int32(v) == 0) {
            gui_rule_clear_slot(GS_CURSOR);
            return;
        }
        gui_stage_value(GS_CURSOR);
        return;
    }
    gui_ref_normalise(index, &gui_property_value(), false);
    if (gui_property_value()) gui_stage_value(GS_CURSOR);
    else gui_rule_clear_slot(GS_CURSOR);
}

// BtnPix: one to three pictures, staged as three (the missing ones the first).
static void colour_btnpix(int, Word index) {
    Word v = colour_value();
    Word n = 1;
    bool nested = ws_is_block(v) && !ns_space_of(v) && ws_kind(ws_ptr(v)) == BK_NESTED;
    if (nested) {
        n = ws_array_count(ws_ptr(v));
        if (ws_rank(ws_ptr(v)) > 1) gui_rule_fail(EN_RANK, COLOUR_L_BTNPIX);
        if (n > 3) gui_rule_fail(EN_LENGTH, COLOUR_L_BTNPIX);
        if (n == 0) gui_rule_fail(EN_LENGTH, COLOUR_L_BTNPIX);
    }
    LocalRoot three;
    roots_link(&three, ws_word(ws_alloc_array(ET_POINTER, 1, 3)));
    bool any = false;
    for (Word i = 0; i < 3; i++) {
        Word from = colour_value();
        Word item = nested ? ws_array_data(ws_ptr(from))[i < n ? i : 0] : from;
        if (!colour_is_picture_item(item)) gui_rule_fail(EN_DOMAIN, COLOUR_L_BTNPIX);
        LocalRoot one;
        roots_link(&one, ws_counted(item));
        gui_ref_normalise(index, &one.value, false);
        roots_unlink(&one);
        ws_array_data(ws_ptr(three.value))[i] = one.value;
        any = any || one.value;
    }
    roots_unlink(&three);
    slot_release(&gui_property_value());
    gui_property_value() = three.value;
    if (any) gui_stage_value(COLOUR_S_BTNPIX);
    else gui_rule_clear_slot(COLOUR_S_BTNPIX);
}

static void colour_watermark(int property, Word index) {
    colour_ref_one(property == COLOUR_P_WATERMARK ? COLOUR_S_WATERMARK : COLOUR_S_HEADERBITMAP, index, false);
}
static void colour_toolbox(int, Word index) { colour_ref_one(COLOUR_S_TOOLBOX, index, true); }
static void colour_stretch(int, Word) { gui_staging.scroll[1] = gui_read_bool(colour_value()); }

// ---- Image lists and indices ----

static void colour_image_list(int property, Word index) {
    int slot = property == COLOUR_P_MENU_IMAGELISTOBJ ? COLOUR_S_MENU_IMAGELIST
               : property == COLOUR_P_REPORTIMAGELIST ? COLOUR_S_REPORTIMAGELIST
               : property == COLOUR_P_HEADERIMAGELIST ? COLOUR_S_HEADERIMAGELIST
                                                      : GS_IMAGELIST;
    colour_refs(slot, index);
}

// ImageIndex and SelImageIndex: whole indices of rank at most 1, none below the index origin,
// kept from 0 (the getter adds the origin in force when they are read).
static void colour_image_index(int property, Word) {
    gui_rule_ints(colour_value(), 1, 0, INT64_MAX, quad_io(), INT32_MAX);
    gui_add_index_origin(-quad_io());
    gui_stage_value(property == COLOUR_P_IMAGEINDEX ? GS_IMAGEINDEX : COLOUR_S_SELIMAGEINDEX);
}
static void colour_menu_image_index(int, Word) { gui_staging.image_index = gui_read_int16(colour_value()) - quad_io(); }
static void colour_report_image_index(int property, Word) {
    Word v = colour_value();
    int rank = property == COLOUR_P_REPORTIMAGEINDEX ? 2 : 1;
    if (ws_rank(gui_value_array(v)) != rank) gui_rule_fail(EN_RANK, COLOUR_L_INDEX);
    gui_stage_value(rank == 2 ? COLOUR_S_REPORTIMAGEINDEX : COLOUR_S_HEADERIMAGEINDEX);
}
static void colour_alpha_blend(int, Word) { gui_staging.alpha_blend = gui_read_int16(colour_value()); }

// ---- The rows ----

void colour_setter_rows(GuiSetterRule *table) {
    static const struct {
        int16_t property;
        GuiSetterRule rule;
    } rows[] = {
        {COLOUR_P_FCOL, colour_fcol}, {COLOUR_P_GRIDFCOL, colour_fcol}, {COLOUR_P_BCOL, colour_bcol},
        {COLOUR_P_GRIDBCOL, colour_bcol}, {COLOUR_P_MASKCOL, colour_mask_col}, {COLOUR_P_CURRENTCOLOR, colour_current},
        {COLOUR_P_FCOL_ITEMS, colour_items}, {COLOUR_P_BCOL_ITEMS, colour_items},
        {COLOUR_P_REPORTBCOL, colour_report_bcol}, {COLOUR_P_DEFAULTCOLORS, colour_default_colors},
        {COLOUR_P_CUSTOMCOLORS, colour_custom_colors}, {COLOUR_P_SELECTIONCOLOR, colour_selection_color},
        {COLOUR_P_SELECTIONALPHA, colour_selection_pair}, {COLOUR_P_SELECTIONBORDER, colour_selection_pair},
        {COLOUR_P_FONT, colour_font}, {COLOUR_P_FONTOBJ, colour_font}, {COLOUR_P_FIXED, colour_font_bit},
        {COLOUR_P_ITALIC, colour_font_bit}, {COLOUR_P_UNDERLINE, colour_font_bit}, {COLOUR_P_WEIGHT, colour_weight},
        {COLOUR_P_ROTATE, colour_rotate}, {COLOUR_P_CHARSET, colour_charset},
        {COLOUR_P_FONTSPACING, colour_font_spacing}, {COLOUR_P_BITMAP, colour_picture},
        {COLOUR_P_PICTURE, colour_picture}, {COLOUR_P_ICON, colour_icon}, {COLOUR_P_ICONOBJ, colour_icon},
        {COLOUR_P_CURSOR, colour_cursor}, {COLOUR_P_CURSOROBJ, colour_cursor}, {COLOUR_P_BTNPIX, colour_btnpix},
        {COLOUR_P_WATERMARK, colour_watermark}, {COLOUR_P_HEADERBITMAP, colour_watermark},
        {COLOUR_P_TOOLBOXBITMAP, colour_toolbox}, {COLOUR_P_STRETCH, colour_stretch},
        {COLOUR_P_IMAGELIST, colour_image_list}, {COLOUR_P_IMAGELISTOBJ, colour_image_list},
        {COLOUR_P_MENU_IMAGELISTOBJ, colour_image_list}, {COLOUR_P_REPORTIMAGELIST, colour_image_list},
        {COLOUR_P_HEADERIMAGELIST, colour_image_list}, {COLOUR_P_IMAGEINDEX, colour_image_index},
        {COLOUR_P_SELIMAGEINDEX, colour_image_index}, {COLOUR_P_MENU_IMAGEINDEX, colour_menu_image_index},
        {COLOUR_P_REPORTIMAGEINDEX, colour_report_image_index},
        {COLOUR_P_HEADERIMAGEINDEX, colour_report_image_index}, {COLOUR_P_ALPHABLEND, colour_alpha_blend},
    };
    for (const auto &row : rows) table[row.property] = row.rule;
}
