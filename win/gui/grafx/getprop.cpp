// ⎕WG of the graphics code's values (see getprop.h).
#include "gui/grafx/getprop.h"

#include "err.h"
#include "gui/grafx/model.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/setter.h"
#include "gui/props/coords.h"
#include "gui/props/setter.h"
#include "memory/pockutil.h"

static const char GRAFX_GET_SOURCE[] = "grafx";
enum GrafxGetLine { GRAFX_L_GET_PROPERTY = 31 };

enum GrafxGetDefault { GRAFX_D_INT, GRAFX_D_EMPTY_MATRIX, GRAFX_D_RADIUS };
struct GrafxGetRow {
    int16_t property;
    int8_t slot;
    int8_t kind;
    int32_t value;  // the default of GRAFX_D_INT
};
const int GRAFX_P_BITMAP = 167, GRAFX_P_PICTURE = 168;
static const GrafxGetRow GrafxGetTable[] = {
    {18, GRAFX_S_POINTS, GRAFX_D_EMPTY_MATRIX, 0},  // Points
    {19, GRAFX_S_FSTYLE, GRAFX_D_INT, 0},           // a Marker's Style
    {36, GRAFX_S_FSTYLE, GRAFX_D_INT, -1},          // FStyle
    {28, GRAFX_S_RADIUS, GRAFX_D_RADIUS, 0},        // Radius: 0 for a Circle, 0 0 for a Rect
    {31, GRAFX_S_START, GRAFX_D_INT, 0},            // Start
    {32, GRAFX_S_END, GRAFX_D_INT, 0},              // End
    {33, GRAFX_S_ARCMODE, GRAFX_D_INT, 0},          // ArcMode
    {34, GRAFX_S_LSTYLE, GRAFX_D_INT, 0},           // LStyle
    {35, GRAFX_S_LWIDTH, GRAFX_D_INT, 1},           // LWidth
    {40, GRAFX_S_VALIGN, GRAFX_D_INT, 4},           // VAlign
    {41, GRAFX_S_HALIGN, GRAFX_D_INT, 0},           // HAlign
    {GRAFX_P_BITMAP, GRAFX_S_PICTURE, GRAFX_D_INT, -1},   // an Image's Bitmap
    {GRAFX_P_PICTURE, GRAFX_S_PICTURE, GRAFX_D_INT, -1},  // an Image's Picture
};

static const GrafxGetRow *grafx_get_row(int property) {
    for (const GrafxGetRow &row : GrafxGetTable)
        if (row.property == property) return &row;
    return nullptr;
}

bool grafx_keeps_property(int property) { return grafx_get_row(property) != nullptr; }

// A window's picture (the empty text for none) and its mode.
static Word grafx_window_picture(Word index) {
    uint8_t *r = gui_object_get(index);
    int32_t mode = (int32_t)((gui_rec_u32(r, GREC_OPTIONS) & GUI_OPT_PICTURE_MODE) >> GUI_OPT_PICTURE_SHIFT);
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    ws_array_data(ws_ptr(out.value))[0] = 0;
    ws_array_data(ws_ptr(out.value))[1] = 0;
    Word picture = gui_held_value(index, GS_PICTURE);
    Word first = ws_is_block(picture) ? ws_counted(picture) : ws_word(pk_vector_from_wstr(u""));
    ws_array_data(ws_ptr(out.value))[0] = first;
    Word second = ws_word(pk_int_scalar(mode));
    ws_array_data(ws_ptr(out.value))[1] = second;
    roots_unlink(&out);
    return out.value;
}

Word grafx_get_property(Word index, int property) {
    const GrafxGetRow *row = grafx_get_row(property);
    if (!row) err_raise(EN_DOMAIN, 0, 0, GRAFX_GET_SOURCE, GRAFX_L_GET_PROPERTY);
    uint8_t *r = gui_object_get(index);
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    bool picture = property == GRAFX_P_BITMAP || property == GRAFX_P_PICTURE;
    if (picture && (kind == GK_WINDOW || kind == GK_STATUSFIELD)) return grafx_window_picture(index);
    Word v = kind == GK_GRAPHIC ? gui_held_value(index, row->slot) : 0;
    if (ws_is_block(v) && (row->slot == GRAFX_S_POINTS || row->slot == GRAFX_S_RADIUS)) {
        // The reply of a RealPixel object: whole pixels.
        gui_property_value() = ws_counted(v);
        coord_round_for_get(index, COORD_LAYOUT_PAIRS);
        Word out = gui_property_value();
        gui_property_value() = 0;
        return out;
    }
    if (ws_is_block(v)) return ws_counted(v);
    switch (row->kind) {
    case GRAFX_D_EMPTY_MATRIX: {
        Word *m = ws_alloc_array(ET_INT32, 2, 0);
        m[3] = 0, m[4] = 0;
        return ws_word(m);
    }
    case GRAFX_D_RADIUS:
        if (cls == GRAFX_RECT) {
            Word *pair = ws_alloc_array(ET_INT32, 1, 2);
            int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(pair));
            d[0] = d[1] = 0;
            return ws_word(pair);
        }
        return ws_word(pk_int_scalar(0));
    default: return ws_word(pk_int_scalar(row->value));
    }
}
