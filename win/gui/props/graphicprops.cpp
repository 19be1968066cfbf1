// The setter's rules for the drawn graphical objects, drawing ranges, bitmap data, the file and
// browse dialogs, the Printer settings and the Clipboard formats. A graphical object may draw
// several items at once, so most of its properties are kept whole in the staged value vector and
// taken apart when it is drawn; the checks here are only those of the rules themselves.
//
// Rules: graphical objects' arrays (their held slots, graphic_stored_slot, which the getter reads
// too), DrawMode, RadiusMode, YRange and XRange, bitmap data and sizes, File, dialogs' paths and
// Filters, the Printer settings with the print-range reader (print_range_code, print_range_read),
// the Clipboard formats, the read-only and NONCE properties.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "err.h"
#include "controls/textconv.h"
#include "gui/dialogs/sysdialogs.h"
#include "gui/grafx/measure.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/parsers.h"
#include "gui/shadow.h"
#include "gui/props/proprules.h"
#include "gui/vocab.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "names/ns.h"

enum GraphicLine {
    GRAPHIC_L_LSTYLE = 81, GRAPHIC_L_DRAWMODE = 82, GRAPHIC_L_RANGE = 83, GRAPHIC_L_READONLY = 84, GRAPHIC_L_NONCE = 85,
    GRAPHIC_L_PAIR = 86, GRAPHIC_L_MASKED = 87, GRAPHIC_L_FILE = 88, GRAPHIC_L_PATH = 89, GRAPHIC_L_COPIES = 90,
    GRAPHIC_L_PAPER = 91, GRAPHIC_L_RESOLUTION = 92, GRAPHIC_L_PRINTRANGE = 93,
};

enum GraphicProperty {
    GRAPHIC_P_POINTS = 18, GRAPHIC_P_MARKER_STYLE = 19, GRAPHIC_P_POINTS2 = 27, GRAPHIC_P_RADIUS = 28,
    GRAPHIC_P_FCOL = 29, GRAPHIC_P_BCOL = 30, GRAPHIC_P_START = 31, GRAPHIC_P_END = 32, GRAPHIC_P_ARCMODE = 33, GRAPHIC_P_LSTYLE = 34, GRAPHIC_P_LWIDTH = 35,
    GRAPHIC_P_FSTYLE = 36, GRAPHIC_P_FILLCOL = 37, GRAPHIC_P_FBCOL = 38, GRAPHIC_P_DEVCAPS = 39,
    GRAPHIC_P_VALIGN = 40, GRAPHIC_P_HALIGN = 41, GRAPHIC_P_DIRECTORY = 42, GRAPHIC_P_TARGET = 44,
    GRAPHIC_P_STARTIN = 45, GRAPHIC_P_FILTERS = 47, GRAPHIC_P_FILE = 48, GRAPHIC_P_BITS = 49, GRAPHIC_P_CMAP = 50,
    GRAPHIC_P_MASK = 51, GRAPHIC_P_HOTSPOT = 52, GRAPHIC_P_FILEMODE = 53, GRAPHIC_P_KEEPBITS = 57,
    GRAPHIC_P_IMAGE_SIZE = 58, GRAPHIC_P_EXCLUSIVE = 71, GRAPHIC_P_YRANGE = 177, GRAPHIC_P_XRANGE = 178,
    GRAPHIC_P_CLIP_TEXT = 183, GRAPHIC_P_CLIP_BITS = 184, GRAPHIC_P_CLIP_CMAP = 185, GRAPHIC_P_CLIP_BITMAP = 186,
    GRAPHIC_P_CLIP_CBITS = 187, GRAPHIC_P_CLIP_METAFILE = 188, GRAPHIC_P_CLIP_METAFILEOBJ = 189,
    GRAPHIC_P_CLIP_PICTURE = 190, GRAPHIC_P_CLIP_ARRAY = 191, GRAPHIC_P_TEXTSIZE = 192, GRAPHIC_P_YIELD = 193,
    GRAPHIC_P_CLIPMODE = 198, GRAPHIC_P_HANDLE = 199, GRAPHIC_P_ORIENTATION = 200, GRAPHIC_P_COPIES = 201,
    GRAPHIC_P_PRINTRANGE = 202, GRAPHIC_P_COLLATE = 203, GRAPHIC_P_PAPERSIZE = 204, GRAPHIC_P_PAPERSOURCE = 206, GRAPHIC_P_COLORMODE = 208,
    GRAPHIC_P_RESOLUTION = 209, GRAPHIC_P_DUPLEX = 211, GRAPHIC_P_MASKED = 305, GRAPHIC_P_BITS2 = 307,
    GRAPHIC_P_CMAP2 = 308, GRAPHIC_P_MASK2 = 309, GRAPHIC_P_DRAWMODE = 343, GRAPHIC_P_RADIUSMODE = 344,
    GRAPHIC_P_CBITS = 347, GRAPHIC_P_BITMAPSIZE = 371, GRAPHIC_P_BITMAP = 167, GRAPHIC_P_PICTURE = 168,
    GRAPHIC_P_IMAGE_OBJ_SIZE = 279,
};
// Items of the staged value vector, by what fills them.
const int
    GRAPHIC_S_0 = 0, GRAPHIC_S_1 = 1, GRAPHIC_S_2 = 2, GRAPHIC_S_3 = 3, GRAPHIC_S_4 = 4, GRAPHIC_S_5 = 5, GRAPHIC_S_6 = 6,
    GRAPHIC_S_7 = 7, GRAPHIC_S_8 = 8, GRAPHIC_S_9 = 9, GRAPHIC_S_10 = 10, GRAPHIC_S_11 = 11, GRAPHIC_S_12 = 12, GRAPHIC_S_14 = 14;
const int GRAPHIC_PATH_MAX = 260, GRAPHIC_PATH_DETAIL = 53;
const int GRAPHIC_CLASS_BITMAP = 25, GRAPHIC_CLASS_CURSOR = 27, GRAPHIC_CLASS_ANIMATION = 82;
const uint32_t GRAPHIC_RADIUSMODE = 0x180, GRAPHIC_CLIPMODE = 0x30000, GRAPHIC_KEEPBITS = 0x400,
               GRAPHIC_MASKED = 0xC, GRAPHIC_FILEMODE = 0x1000, GRAPHIC_ORIENTATION = 0x6000000;

static Word graphic_value() { return gui_property_value(); }
static const char GRAPHIC_QDQ_SOURCE[] = "qdq";

// ---- Graphical objects ----

// A property and the item of the object's record it fills.
struct GraphicSlotRow {
    int16_t property;
    int8_t slot;
};

// The properties kept whole: the item each one fills.
static const GraphicSlotRow GraphicWholeTable[] = {
    {GRAPHIC_P_POINTS, GRAPHIC_S_3}, {GRAPHIC_P_POINTS2, GRAPHIC_S_3}, {GRAPHIC_P_RADIUS, GRAPHIC_S_4},
    {GRAPHIC_P_START, GRAPHIC_S_10}, {GRAPHIC_P_END, GRAPHIC_S_11}, {GRAPHIC_P_ARCMODE, GRAPHIC_S_12},
    {GRAPHIC_P_LWIDTH, GRAPHIC_S_8}, {GRAPHIC_P_FILLCOL, GRAPHIC_S_0}, {GRAPHIC_P_FBCOL, GRAPHIC_S_7},
    {GRAPHIC_P_VALIGN, GRAPHIC_S_2}, {GRAPHIC_P_HALIGN, GRAPHIC_S_1}, {GRAPHIC_P_BITS, GRAPHIC_S_0},
    {GRAPHIC_P_BITS2, GRAPHIC_S_0}, {GRAPHIC_P_CMAP, GRAPHIC_S_2}, {GRAPHIC_P_CMAP2, GRAPHIC_S_2},
    {GRAPHIC_P_MASK, GRAPHIC_S_3}, {GRAPHIC_P_MASK2, GRAPHIC_S_3}, {GRAPHIC_P_CBITS, GRAPHIC_S_14},
    {GRAPHIC_P_CLIP_TEXT, GRAPHIC_S_1}, {GRAPHIC_P_CLIP_BITS, GRAPHIC_S_0}, {GRAPHIC_P_CLIP_CMAP, GRAPHIC_S_2},
    {GRAPHIC_P_CLIP_CBITS, GRAPHIC_S_7}, {GRAPHIC_P_CLIP_ARRAY, GRAPHIC_S_6},
};

// Kept whole as well, but staged by rules of their own: the colours, the line and fill styles, a
// Marker's Style, an Image's pictures and its Size.
static const GraphicSlotRow GraphicOwnRuleTable[] = {
    {GRAPHIC_P_MARKER_STYLE, GRAPHIC_S_2}, {GRAPHIC_P_FCOL, GRAPHIC_S_6}, {GRAPHIC_P_BCOL, GRAPHIC_S_5},
    {GRAPHIC_P_LSTYLE, GRAPHIC_S_1}, {GRAPHIC_P_FSTYLE, GRAPHIC_S_2}, {GRAPHIC_P_BITMAP, GRAPHIC_S_2},
    {GRAPHIC_P_PICTURE, GRAPHIC_S_2}, {GRAPHIC_P_IMAGE_OBJ_SIZE, GRAPHIC_S_9},
};

int graphic_stored_slot(int property) {
    for (const auto &row : GraphicWholeTable)
        if (row.property == property) return row.slot;
    for (const auto &row : GraphicOwnRuleTable)
        if (row.property == property) return row.slot;
    return -1;
}

// Any array, but an array: a namespace is no drawing's points or image's bits.
static void graphic_whole(int property, Word) {
    gui_value_array(graphic_value());
    bool points = property == GRAPHIC_P_POINTS || property == GRAPHIC_P_POINTS2;
    if (points && gui_staging.kind == GK_GRAPHIC && grafx_is_drawn_class(gui_staging.cls)) grafx_check_points(graphic_value());
    for (const auto &row : GraphicWholeTable)
        if (row.property == property) gui_stage_value(row.slot);
}

// FStyle, and Style of a Marker: references and names normalised, other values kept.
static void graphic_fstyle(int, Word index) {
    gui_refs_normalise(index, &gui_property_value());
    gui_stage_value(GRAPHIC_S_2);
}

static void graphic_lstyle(int, Word) {
    if (gui_staging.cls != GC_LOCATOR) {
        gui_value_array(graphic_value());
        gui_stage_value(GRAPHIC_S_1);
        return;
    }
    int32_t style = gui_read_int16(graphic_value());
    if (style < 0 || style > 6) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_LSTYLE);
    gui_staging.scroll[0] = style;
}

static void graphic_draw_mode(int, Word) {
    int32_t mode = gui_read_int16(graphic_value());
    if (mode < 0) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_DRAWMODE);
    gui_staging.scroll[2] = -mode;
}
static void graphic_radius_mode(int, Word) {
    int32_t mode = gui_read_int16(graphic_value());
    if (mode < -1 || mode > 1) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_DRAWMODE);
    gui_rule_bits(&gui_staging.flags, GRAPHIC_RADIUSMODE, (uint32_t)(mode + 2) << 7);
}

// ---- Drawing surfaces ----

static void graphic_range(int property, Word) {
    double *range = property == GRAPHIC_P_YRANGE ? gui_staging.yrange : gui_staging.xrange;
    double pair[2] = {range[0], range[1]};
    gui_read_real_pair(graphic_value(), &pair[0], &pair[1], false);
    if (std::fabs(pair[0] - pair[1]) <= 1e-14) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_RANGE);
    range[0] = pair[0];
    range[1] = pair[1];
}
static void graphic_yield(int, Word) { gui_staging.yield = gui_read_int32(graphic_value()); }
static void graphic_read_only(int, Word) { gui_rule_fail(EN_DOMAIN, GRAPHIC_L_READONLY); }
static void graphic_nonce(int, Word) { gui_rule_fail(EN_NONCE, GRAPHIC_L_NONCE); }
static void graphic_clip_mode(int, Word) {
    gui_rule_bits(&gui_staging.flags, GRAPHIC_CLIPMODE, (uint32_t)gui_read_bool(graphic_value()) << 16);
}

// ---- Bitmaps, icons, cursors ----

// HotSpot, Size (58), BitmapSize: a vector of two numbers 0 to 32767.
static void graphic_pair(int, Word) {
    Word v = graphic_value();
    if (ws_rank(gui_value_array(v)) != 1) gui_rule_fail(EN_RANK, GRAPHIC_L_PAIR);
    gui_rule_ints(v, 1, 2, 2, 0, 32767, &gui_staging.scroll[1]);
}
static void graphic_keep_bits(int, Word) {
    gui_rule_bits(&gui_staging.flags, GRAPHIC_KEEPBITS, gui_read_bool(graphic_value()) ? GRAPHIC_KEEPBITS : 0);
}
static void graphic_masked(int, Word) {
    int32_t m = gui_read_int16(graphic_value());
    if (m < 0 || m > 3) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_MASKED);
    gui_rule_bits(&gui_staging.flags, GRAPHIC_MASKED, (uint32_t)m << 2);
}

// A path: characters of rank at most 1 and at most 260 of them (DOMAIN ERROR detail 53).
static void graphic_check_path(Word v) {
    if (!gui_rule_is_chars(v)) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_FILE);
    if (ws_rank(ws_ptr(v)) > 1) gui_rule_fail(EN_RANK, GRAPHIC_L_FILE);
    if (ws_array_count(ws_ptr(v)) > GRAPHIC_PATH_MAX) err_raise(EN_DOMAIN, GRAPHIC_PATH_DETAIL, 0, GUI_SETTER_SOURCE, GRAPHIC_L_PATH);
}
// A resource number: a number of at most one item.
static void graphic_check_resource_number(Word v) {
    if (ws_rank(ws_ptr(v)) > 1) gui_rule_fail(EN_RANK, GRAPHIC_L_FILE);
    if (ws_array_count(ws_ptr(v)) > 1) gui_rule_fail(EN_LENGTH, GRAPHIC_L_FILE);
}

// File and StartIn: a file name; an Icon or Animation also takes a resource number, and a Bitmap,
// Icon, Cursor or Animation a pair (file name, resource name or number).
static void graphic_file(int property, Word) {
    Word v = graphic_value();
    int cls = gui_staging.cls;
    bool numbered = property == GRAPHIC_P_FILE && (cls == GC_ICON || cls == GRAPHIC_CLASS_ANIMATION);
    bool paired = numbered || (property == GRAPHIC_P_FILE && (cls == GRAPHIC_CLASS_BITMAP || cls == GRAPHIC_CLASS_CURSOR));
    if (gui_rule_is_chars(v)) {
        graphic_check_path(v);
    } else if (gui_rule_is_numbers(v)) {
        if (!numbered) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_FILE);
        graphic_check_resource_number(v);
    } else if (ws_is_block(v) && !ns_space_of(v) && ws_kind(ws_ptr(v)) == BK_NESTED) {
        Word *a = ws_ptr(v);
        if (!paired) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_FILE);
        if (ws_rank(a) > 1) gui_rule_fail(EN_RANK, GRAPHIC_L_FILE);
        if (ws_array_count(a) != 2) gui_rule_fail(EN_LENGTH, GRAPHIC_L_FILE);
        graphic_check_path(ws_array_data(a)[0]);
        Word resource = ws_array_data(a)[1];
        if (gui_rule_is_chars(resource)) graphic_check_path(resource);
        else if (gui_rule_is_numbers(resource)) graphic_check_resource_number(resource);
        else gui_rule_fail(EN_DOMAIN, GRAPHIC_L_FILE);
    } else {
        gui_rule_fail(EN_DOMAIN, GRAPHIC_L_FILE);
    }
    gui_stage_value(GS_FILE);
}

// ---- File and browse dialogs ----

static void graphic_directory(int, Word) {
    graphic_check_path(graphic_value());
    gui_stage_value(GRAPHIC_S_4);
}
// Filters: a text, or a vector of texts and of (pattern description) pairs.
static void graphic_filters(int, Word) {
    filebox_check_filters(graphic_value());
    gui_stage_value(GRAPHIC_S_3);
}
static void graphic_file_mode(int, Word) {
    gui_rule_bits(&gui_staging.flags, GRAPHIC_FILEMODE, gui_parse_file_mode(graphic_value()) ? GRAPHIC_FILEMODE : 0);
}

// ---- Printer ----

static int32_t graphic_keyword(Word value, const char16_t *message, std::initializer_list<const char16_t *> names,
                               const int32_t *codes) {
    const GuiKeywordList list = {names.begin(), codes, (int)names.size(), GUI_KW_NO_EMPTY, message};
    return gui_parse_keyword(list, value);
}

static void graphic_orientation(int, Word) {
    int32_t code = graphic_keyword(graphic_value(), u"Invalid orientation type: ", {u"Portrait", u"Landscape"}, nullptr);
    gui_rule_bits(&gui_staging.flags, GRAPHIC_ORIENTATION, (uint32_t)code << 25);
}
static void graphic_copies(int, Word) {
    int32_t n = gui_read_int32(graphic_value());
    if (n < 1) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_COPIES);
    gui_staging.copies = n > 32767 ? 32767 : n;  // a 16-bit field
}
static void graphic_collate(int, Word) { gui_staging.collate = gui_read_bool(graphic_value()); }
static void graphic_color_mode(int, Word) { gui_staging.color_mode = gui_read_bool(graphic_value()) + 1; }

// Up to room - 1 characters of a character vector of at most limit, NUL-ended.
static void graphic_name(Word v, char16_t *to, size_t room, Word limit) {
    Word *a = ws_ptr(v);
    if (ws_array_count(a) > limit) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_PAPER);
    Word n = std::min<Word>(ws_array_count(a), room - 1);
    for (Word i = 0; i < n; i++) {
        uint32_t c = char_at(a, i);
        to[i] = c > 0xFFFF ? u'\xFFFD' : (char16_t)c;
    }
    to[n] = 0;
}

static void graphic_paper_size(int, Word) {
    Word v = graphic_value();
    GuiPropStaging &s = gui_staging;
    if (!ws_is_block(v) || ns_space_of(v)) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_PAPER);
    if (ws_rank(ws_ptr(v)) != 1) gui_rule_fail(EN_RANK, GRAPHIC_L_PAPER);
    if (gui_rule_is_chars(v)) {
        graphic_name(v, s.paper_name, 64, 64);
        s.paper_dims[0] = s.paper_dims[1] = 0;
        return;
    }
    if (!gui_rule_is_numbers(v) || ws_array_count(ws_ptr(v)) != 2) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_PAPER);
    gui_rule_ints(v, 1, 2, 2, 1, INT32_MAX, s.paper_dims);
    s.paper_name[0] = 0;
}
static void graphic_paper_source(int, Word) {
    Word v = graphic_value();
    if (ws_rank(gui_value_array(v)) != 1) gui_rule_fail(EN_RANK, GRAPHIC_L_PAPER);
    if (!gui_rule_is_chars(v)) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_PAPER);
    graphic_name(v, gui_staging.paper_source, 24, 24);
}

static void graphic_resolution(int, Word) {
    Word v = graphic_value();
    GuiPropStaging &s = gui_staging;
    if (!gui_is_array(v) || ws_rank(ws_ptr(v)) != 1) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_RESOLUTION);
    if (gui_rule_is_chars(v)) {
        static const int32_t codes[] = {-1, -2, -3, -4};
        s.resolution[0] = graphic_keyword(v, u"Invalid printer resolution: ", {u"Draft", u"Low", u"Medium", u"High"}, codes);
        s.resolution[1] = 0;
        return;
    }
    if (!gui_rule_is_numbers(v) || ws_array_count(ws_ptr(v)) != 2) gui_rule_fail(EN_DOMAIN, GRAPHIC_L_RESOLUTION);
    gui_rule_ints(v, 1, 2, 2, 1, INT32_MAX, s.resolution);
}
static void graphic_duplex(int, Word) {
    static const int32_t codes[] = {1, 2, 3};
    gui_staging.duplex = graphic_keyword(graphic_value(), u"Invalid duplex mode: ", {u"Simplex", u"Vertical", u"Horizontal"}, codes);
}

int32_t print_range_code(Word value) {
    char16_t word[256];
    if (gui_rule_is_chars(value) && ws_rank(ws_ptr(value)) <= 1 && ws_array_count(ws_ptr(value)) <= 32) {
        gui_read_word(value, word);
        static const char16_t *const names[] = {u"All", u"Selection", u"Pages"};
        for (int32_t i = 0; i < 3; i++)
            if (!gui_name_cmp(names[i], word)) return i;
    }
    err_raise(EN_DOMAIN, 0, 0, GRAPHIC_QDQ_SOURCE, GRAPHIC_L_PRINTRANGE);
}

int32_t print_range_read(Word value, Word index, int32_t *first, int32_t *last, int32_t *maximum, Word *object) {
    *first = *last = 0;
    *maximum = 65535;
    *object = 0;
    if (gui_rule_is_chars(value)) return print_range_code(value);
    auto fail = [] { err_raise(EN_DOMAIN, 0, 0, GRAPHIC_QDQ_SOURCE, GRAPHIC_L_PRINTRANGE); };
    if (!ws_is_block(value) || ns_space_of(value) || ws_kind(ws_ptr(value)) != BK_NESTED || ws_rank(ws_ptr(value)) != 1) fail();
    Word *a = ws_ptr(value);
    Word n = ws_array_count(a);
    if (n < 3 || n > 4) fail();
    int32_t kind = print_range_code(ws_array_data(a)[0]);
    int32_t pages[2];
    for (int i = 0; i < 2; i++) {
        Word item = ws_array_data(a)[1 + i];
        if (!gui_rule_is_numbers(item) || ws_array_count(ws_ptr(item)) != 1) fail();
        double d = pk_item_as_double(ws_ptr(item), 0, 0);
        if (d != std::floor(d) || d < 1 || d > INT32_MAX) fail();
        pages[i] = (int32_t)d;
    }
    if (pages[0] > pages[1]) fail();
    if (n == 4) {
        Word item = ws_array_data(a)[3];
        if (gui_rule_is_numbers(item) && ws_array_count(ws_ptr(item)) == 1) {
            double d = pk_item_as_double(ws_ptr(item), 0, 0);
            if (d != std::floor(d) || d < pages[1] || d > INT32_MAX) fail();
            *maximum = (int32_t)d;
        } else {
            Word found = gui_value_to_object(index, item);
            int cls = gui_object_class(found);
            if (cls != GC_PRINTER && cls != GC_RICHEDIT) fail();
            *object = found;
        }
    }
    *first = pages[0];
    *last = pages[1];
    return kind;
}

static void graphic_print_range(int, Word index) {
    int32_t *range = gui_staging.print_range, first, last, maximum;
    Word object;
    range[0] = print_range_read(graphic_value(), index, &first, &last, &maximum, &object);
    range[1] = first;
    range[2] = last;
    range[3] = maximum;
    range[4] = (int32_t)object;
}

// ---- Clipboard ----

static void graphic_clip_object(int property, Word index) {
    bool metafile = property == GRAPHIC_P_CLIP_METAFILE || property == GRAPHIC_P_CLIP_METAFILEOBJ;
    gui_ref_normalise(index, &gui_property_value(), false);
    gui_stage_value(metafile ? GRAPHIC_S_4 : GRAPHIC_S_3);
}

// ---- The rows ----

void graphic_setter_rows(GuiSetterRule *table) {
    static const struct {
        int16_t property;
        GuiSetterRule rule;
    } rows[] = {
        {GRAPHIC_P_FSTYLE, graphic_fstyle}, {GRAPHIC_P_MARKER_STYLE, graphic_fstyle}, {GRAPHIC_P_LSTYLE, graphic_lstyle},
        {GRAPHIC_P_DRAWMODE, graphic_draw_mode}, {GRAPHIC_P_RADIUSMODE, graphic_radius_mode},
        {GRAPHIC_P_YRANGE, graphic_range}, {GRAPHIC_P_XRANGE, graphic_range}, {GRAPHIC_P_YIELD, graphic_yield},
        {GRAPHIC_P_DEVCAPS, graphic_read_only}, {GRAPHIC_P_TEXTSIZE, graphic_nonce}, {GRAPHIC_P_HANDLE, graphic_nonce},
        {GRAPHIC_P_EXCLUSIVE, graphic_nonce}, {GRAPHIC_P_CLIPMODE, graphic_clip_mode},
        {GRAPHIC_P_HOTSPOT, graphic_pair}, {GRAPHIC_P_IMAGE_SIZE, graphic_pair}, {GRAPHIC_P_BITMAPSIZE, graphic_pair},
        {GRAPHIC_P_KEEPBITS, graphic_keep_bits}, {GRAPHIC_P_MASKED, graphic_masked}, {GRAPHIC_P_FILE, graphic_file},
        {GRAPHIC_P_STARTIN, graphic_file}, {GRAPHIC_P_DIRECTORY, graphic_directory},
        {GRAPHIC_P_TARGET, graphic_directory}, {GRAPHIC_P_FILTERS, graphic_filters},
        {GRAPHIC_P_FILEMODE, graphic_file_mode}, {GRAPHIC_P_ORIENTATION, graphic_orientation},
        {GRAPHIC_P_COPIES, graphic_copies}, {GRAPHIC_P_PRINTRANGE, graphic_print_range}, {GRAPHIC_P_COLLATE, graphic_collate},
        {GRAPHIC_P_COLORMODE, graphic_color_mode}, {GRAPHIC_P_PAPERSIZE, graphic_paper_size},
        {GRAPHIC_P_PAPERSOURCE, graphic_paper_source}, {GRAPHIC_P_RESOLUTION, graphic_resolution},
        {GRAPHIC_P_DUPLEX, graphic_duplex}, {GRAPHIC_P_CLIP_BITMAP, graphic_clip_object},
        {GRAPHIC_P_CLIP_PICTURE, graphic_clip_object}, {GRAPHIC_P_CLIP_METAFILE, graphic_clip_object},
        {GRAPHIC_P_CLIP_METAFILEOBJ, graphic_clip_object},
    };
    for (const auto &row : GraphicWholeTable) table[row.property] = graphic_whole;
    for (const auto &row : rows) table[row.property] = row.rule;
}
