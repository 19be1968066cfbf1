// Fonts of GUI objects (see fonts.h): the Font object's description and handle
// (font_desc_read, font_desc_write, gui_create_font, font_create_handle, font_face_and_metrics,
// font_desc_from_handle, font_props_from_handle, font_block_face, font_scaling_factor), Font
// vectors (font_parse_vector), private Font objects (font_object_from_desc,
// font_object_from_handle), the FontObj and its resolution (gui_fontobj_slot, gui_font_named,
// gui_font_ref_of, gui_font_record, gui_font_desc_of, gui_fontobj_index, gui_font_handle,
// gui_set_font_value, gui_set_fontobj, gui_resolve_fontobj, gui_release_font_ref,
// gui_get_font_value, gui_clear_fontobj, gui_font_loaded), applying fonts (gui_set_font,
// gui_pass_font_down, gui_font_apply_staged, gui_font_from_handle), gui_font_list, font_get_property, gui_set_pname,
// gui_staged_font_handle, and the stand-ins font_object_dc, font_release_dc and
// gui_font_change_notice.
#include "controls/fonts.h"
#include "gui/geometry/relayout.h"

#include <cmath>
#include <cstring>
#include <string>

#include "err.h"
#include "gui/glue.h"
#include "gui/grafx/measure.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "gui/props/setter.h"
#include "gui/windows/repaint.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/window/user.h"
#include "kernels/fpx.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "session/pump.h"
#include "sysfns/ibeam/ibeam.h"

namespace {

// Byte offsets of the description's fields in a record.
const int FONTS_AT_HANDLE = GREC_HEAD, FONTS_AT_WEIGHT = FONTS_AT_HANDLE + 8, FONTS_AT_ROTATE = FONTS_AT_WEIGHT + 4, FONTS_AT_SIZE = FONTS_AT_ROTATE + 4,
          FONTS_AT_CHARSET = FONTS_AT_SIZE + 4, FONTS_AT_STYLE = FONTS_AT_CHARSET + 4, FONTS_AT_PIXEL = FONTS_AT_STYLE + 4;
static_assert(FONTS_AT_PIXEL + 1 - GREC_HEAD == FONT_DESC_BYTES, "the packed description");

// Property numbers a Font object answers and the ones the staging marks as given.
enum FontsProperty {
    FONTS_P_PNAME = 8, FONTS_P_SIZE = 20, FONTS_P_COORD = 59, FONTS_P_HEIGHT = 157, FONTS_P_FIXED = 158, FONTS_P_ITALIC = 159,
    FONTS_P_UNDERLINE = 160, FONTS_P_WEIGHT = 161, FONTS_P_ROTATE = 162, FONTS_P_CHARSET = 163,
};
// The staging record's font bits (the setter's rule writes them so).
const uint32_t FONTS_STAGED_ITALIC = 1, FONTS_STAGED_UNDERLINE = 2, FONTS_STAGED_FIXED = 8;
const int32_t FONTS_DEFAULT_WEIGHT = FW_NORMAL, FONTS_DEFAULT_CHARSET = DEFAULT_CHARSET;
const int FONTS_VECTOR_ITEMS = 8;
const int FONTS_GC_TIPFIELD = 39, FONTS_GC_TOOLCONTROL = 67, FONTS_GC_ACTIVEXCONTAINER = 74, FONTS_GC_CURSOR = 27;

bool fonts_keeps_own(int cls) {
    switch (cls) {
    case GC_MENUBAR: case GC_MENU: case GC_TOOLBAR: case GC_STATUSBAR: case FONTS_GC_TIPFIELD: case GC_SESSION:
    case GC_COOLBAR: case FONTS_GC_TOOLCONTROL:
        return true;
    default: return false;
    }
}

// Windows that take a new font in place; the others are hidden while it changes.
bool fonts_repaints_in_place(int cls) {
    switch (cls) {
    case GC_FORM: case GC_BUTTON: case GC_EDIT: case GC_TOOLBAR: case GC_STATUSBAR: case GC_TABBAR: case GC_SESSION:
    case GC_GRID: case GC_SUBFORM: case GC_PROPERTYSHEET: case GC_PROPERTYPAGE:
        return true;
    default: return false;
    }
}

int fonts_object_class(Word index) { return index == GUI_ROOT ? (int)GC_ROOT : gui_object_class(index); }

bool fonts_is_font_block(Word value) {
    return ws_is_block(value) && gui_is_object_block(ws_ptr(value)) && gui_record_of(ws_ptr(value))[GREC_CLASS] == GC_FONT;
}

bool fonts_is_chars(const Word *a) { return ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)); }

[[noreturn]] void fonts_fail(uint32_t number, int line, int detail = 0) { err_raise(number, detail, 0, FONTS_SOURCE, line); }

// The text of a character array as UTF-16 into out (capacity units with the 0).
void fonts_chars_to_face(const Word *a, char16_t *out, Word capacity) {
    Word n = utf16_from_array(out, capacity - 1, a, 1);
    out[n] = 0;
}

// A pixel type as the Coord it stands for: Pixel is the default pixel type.
int fonts_pixel_in_force(uint8_t pixel_type) {
    return pixel_type == FONT_SCALED || pixel_type == FONT_REAL ? pixel_type : gui_default_pixel_type();
}

int32_t fonts_scale_up(int32_t size, int coord) {
    int32_t factor = font_scaling_factor();
    return coord == COORD_SCALED && factor != 100 ? qw_mul_div(size, factor, 100) : size;
}
int32_t fonts_scale_back(int32_t height, int coord) {
    int32_t factor = font_scaling_factor();
    return coord == COORD_SCALED && factor != 100 && factor > 0 ? qw_mul_div(height, 100, factor) : height;
}

// The Coord a private Font takes for the object at index: ScaledPixel, else Pixel.
uint8_t fonts_pixel_for_object(Word index) {
    uint8_t *r = gui_object_find(index);
    if (r && r[GREC_CLASS] == GC_FONT && r[GREC_KIND] == GC_FONT) return font_desc_read(r).pixel_type;
    return r && gui_effective_coord(r) == COORD_SCALED ? FONT_SCALED : FONT_PIXEL;
}

// A handle of a description and face for the object at index.
QwGdiObj fonts_handle_of(Word index, const FontDesc &d, const char16_t *face, int coord) {
    struct Match {
        QwLogFont lf;
        bool found;
    } m{};
    if (face[0]) {
        QwHdc dc = font_object_dc(index);
        qw_enum_fonts(
            dc, face,
            [](const QwLogFont *lf, const QwTextMetric *, uint32_t, int64_t data) -> int32_t {
                Match *match = reinterpret_cast<Match *>(data);
                match->lf = *lf;
                match->found = true;
                return 0;
            },
            reinterpret_cast<int64_t>(&m));
        fp_clear_exceptions();
        font_release_dc(index, dc);
    }
    QwLogFont lf = m.found ? m.lf : QwLogFont{};
    lf.lfHeight = fonts_scale_up(d.size, coord);
    lf.lfWidth = 0;
    lf.lfEscapement = d.rotate;
    lf.lfOrientation = 0;
    lf.lfWeight = d.weight;
    lf.lfItalic = (d.style & FONT_ITALIC) ? 1 : 0;
    lf.lfUnderline = (d.style & FONT_UNDERLINE) ? 1 : 0;
    lf.lfStrikeOut = (d.style & FONT_STRIKEOUT) ? 1 : 0;
    lf.lfCharSet = (uint8_t)d.charset;
    lf.lfOutPrecision = lf.lfClipPrecision = lf.lfQuality = 0;
    lf.lfPitchAndFamily = (d.style & FONT_FIXED) ? FIXED_PITCH : VARIABLE_PITCH;
    return qw_create_font_indirect(&lf);
}

// The 8-item Font vector of a description and face into slot.
void fonts_vector_of_desc(const FontDesc &d, const char16_t *face, Word *slot) {
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, FONTS_VECTOR_ITEMS)));
    memset(ws_array_data(ws_ptr(v.value)), 0, FONTS_VECTOR_ITEMS * sizeof(Word));
    const int32_t numbers[FONTS_VECTOR_ITEMS - 1] = {
        d.size, (d.style & FONT_FIXED) ? 1 : 0, (d.style & FONT_ITALIC) ? 1 : 0, (d.style & FONT_UNDERLINE) ? 1 : 0,
        d.weight, d.rotate, d.charset};
    Word *first = pk_vector_from_wstr(face);
    ws_array_data(ws_ptr(v.value))[0] = ws_word(first);
    for (int k = 0; k < FONTS_VECTOR_ITEMS - 1; k++) {
        Word *n = pk_int_scalar(numbers[k]);
        ws_array_data(ws_ptr(v.value))[k + 1] = ws_word(n);
    }
    roots_unlink(&v);
    slot_release(slot);
    *slot = v.value;
}

// The object a value names in the current space; 0 also for a value no name can be.
Word fonts_index_of_value_quietly(Word value) {
    LocalRoot hold;
    roots_link(&hold, ws_counted(value));
    Word f = 0;
    if (err_guarded([&] { f = gui_index_of_value(hold.value); })) f = 0;
    roots_unlink(&hold);
    slot_release(&hold.value);
    return f;
}

// The space a name is looked up in at an object: the Root's is the root space.
void fonts_enter_space_of(Word index) {
    if (index == GUI_ROOT) ns_set_current(root_slot(RT_ROOT_SPACE));
    else gui_enter_object_space(index);
}

// The GUI object a value names from start's space outwards (the first space in which it names
// one), or a reference's object; 0 when none. Never raises: a value that is no name names none.
Word fonts_named_object(Word start, Word value) {
    if (!ws_is_block(value)) return 0;
    if (ns_space_of(value)) return gui_index_of_ref(value);
    Word *a = ws_ptr(value);
    if (!fonts_is_chars(a) || ws_rank(a) > 1 || ws_array_count(a) == 0) return 0;
    LocalRoot hold;
    roots_link(&hold, ws_counted(value));
    Word found = 0;
    ns_push_frame();
    for (Word p = start, n = gui_object_vector_length() + 1; gui_object_find(p) && n; n--) {
        fonts_enter_space_of(p);
        if (Word f = fonts_index_of_value_quietly(hold.value)) {
            found = f;
            break;
        }
        if (p == GUI_ROOT) break;
        p = gui_parent_index(p);
    }
    ns_pop_frame();
    roots_unlink(&hold);
    slot_release(&hold.value);
    return found;
}

Word fonts_or_none(Word index) { return gui_object_class(index) == GC_FONT ? index : 0; }


// A FontObj value let go: a private Font that only the cell holds (with a table entry of its own
// while a rebuild registered it) takes its handle with it.
void fonts_release_font_value(Word *cell) {
    Word v = *cell;
    if (fonts_is_font_block(v)) {
        Word *b = ws_ptr(v);
        Word index = gui_block_index(b);
        if ((index && (uint64_t)b[1] == 2) || (!index && (uint64_t)b[1] == 1)) {
            uint8_t *r = gui_record_of(b);
            if (uint64_t h = gui_rec_u64(r, FONTS_AT_HANDLE)) qw_delete_object((QwGdiObj)h);
            gui_rec_set_u64(r, FONTS_AT_HANDLE, 0);
            if (index) gui_object_clear_slot(index);
        }
    }
    slot_release(cell);
}

// The staged value's Coord in force: the Coord given with it, else the object's own (the
// parent's for an object being made or with Inherit).
bool fonts_staged_scaled(Word index) {
    const GuiPropStaging &s = gui_staging;
    int c;
    if (index && !GivenPropertyFlags[FONTS_P_COORD]) {
        uint8_t *r = gui_object_find(index);
        c = r ? gui_effective_coord(r) : -1;
    } else {
        c = s.coord;
        if (c == COORD_INHERIT) {
            uint8_t *p = gui_object_find(index ? gui_parent_index(index) : (s.parent ? s.parent : GUI_ROOT));
            c = p ? gui_effective_coord(p) : -1;
        } else if (c == COORD_PIXEL) {
            c = gui_default_pixel_type();
        }
    }
    return c == COORD_SCALED;
}

int fonts_child_takes_font(Word child, void *arg, Word *) {
    QwGdiObj handle = *static_cast<QwGdiObj *>(arg);
    int cls = gui_object_class(child);
    if (cls < 0 || !gui_class_has_property(GP_FONT, cls) || fonts_keeps_own(cls)) return 1;
    Word *fo = gui_fontobj_slot(child);
    if (fo && ws_is_block(*fo)) return 1;
    gui_set_font(child, handle);
    gui_pass_font_down(child, handle);
    return 1;
}

// The font list's walk: counting, then filling.
struct FontsListWalk {
    LocalRoot *vector;
    Word count, filled;
};

}  // namespace

// ---- Descriptions ----

FontDesc font_desc_read(const uint8_t *r) {
    FontDesc d{};
    d.handle = gui_rec_u64(r, FONTS_AT_HANDLE);
    d.weight = (int32_t)gui_rec_u32(r, FONTS_AT_WEIGHT);
    d.rotate = (int32_t)gui_rec_u32(r, FONTS_AT_ROTATE);
    d.size = (int32_t)gui_rec_u32(r, FONTS_AT_SIZE);
    d.charset = (int32_t)gui_rec_u32(r, FONTS_AT_CHARSET);
    d.style = gui_rec_u32(r, FONTS_AT_STYLE);
    d.pixel_type = r[FONTS_AT_PIXEL];
    return d;
}

void font_desc_write(uint8_t *r, const FontDesc &d) {
    gui_rec_set_u64(r, FONTS_AT_HANDLE, d.handle);
    gui_rec_set_u32(r, FONTS_AT_WEIGHT, (uint32_t)d.weight);
    gui_rec_set_u32(r, FONTS_AT_ROTATE, (uint32_t)d.rotate);
    gui_rec_set_u32(r, FONTS_AT_SIZE, (uint32_t)d.size);
    gui_rec_set_u32(r, FONTS_AT_CHARSET, (uint32_t)d.charset);
    gui_rec_set_u32(r, FONTS_AT_STYLE, d.style);
    r[FONTS_AT_PIXEL] = d.pixel_type;
}

int32_t font_scaling_factor() {
    if (ib_scaling_active) return ib_scaling_percent[0];
    QwHdc dc = qw_get_dc(0);
    int32_t dpi = dc ? qw_get_device_caps(dc, LOGPIXELSX) : 96;
    if (dc) qw_release_dc(0, dc);
    return dpi == 96 || dpi <= 0 ? 100 : qw_mul_div(dpi, 100, 96);
}

void font_block_face(Word *block, char16_t *face) {
    Word v = gui_block_held(block, GS_TEXT);
    face[0] = 0;
    if (ws_is_block(v) && fonts_is_chars(ws_ptr(v))) fonts_chars_to_face(ws_ptr(v), face, FONT_FACE_MAX + 1);
}

QwTextMetric *font_face_and_metrics(Word index, QwGdiObj handle, QwTextMetric *metrics, char16_t *face, int length) {
    QwHdc dc = font_object_dc(index);
    QwGdiObj old = qw_select_object(dc, handle);
    if (metrics && !qw_get_text_metrics(dc, metrics)) *metrics = QwTextMetric{};
    if (face && length > 0 && qw_get_text_face(dc, length, face) == 0) face[0] = 0;
    if (old) qw_select_object(dc, old);
    font_release_dc(index, dc);
    return metrics;
}

FontDesc font_desc_from_handle(Word index, QwGdiObj handle, uint8_t pixel_type, char16_t *face) {
    QwTextMetric tm{};
    font_face_and_metrics(index, handle, &tm, face, FONT_FACE_MAX + 1);
    QwLogFont lf{};
    qw_get_object_font(handle, sizeof lf, &lf);
    FontDesc d{};
    d.handle = handle;
    d.pixel_type = (uint8_t)fonts_pixel_in_force(pixel_type);
    d.size = fonts_scale_back(tm.tmHeight, d.pixel_type);
    d.charset = tm.tmCharSet;
    d.weight = lf.lfWeight;
    d.rotate = lf.lfEscapement;
    d.style = (tm.tmItalic ? FONT_ITALIC : 0) | (tm.tmUnderlined ? FONT_UNDERLINE : 0) |
              (tm.tmStruckOut ? FONT_STRIKEOUT : 0) | ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? 0 : FONT_FIXED);
    return d;
}

// The Font vector of a handle whose size is read in a pixel type: the weight is the one obtained.
static void fonts_vector_of_handle(Word index, QwGdiObj handle, uint8_t pixel_type, Word *slot) {
    char16_t face[FONT_FACE_MAX + 1];
    FontDesc d = font_desc_from_handle(index, handle, pixel_type, face);
    QwTextMetric tm{};
    font_face_and_metrics(index, handle, &tm, nullptr, 0);
    d.weight = tm.tmWeight;
    fonts_vector_of_desc(d, face, slot);
}

void font_props_from_handle(Word index, QwGdiObj handle, Word *slot) {
    fonts_vector_of_handle(index, handle, fonts_pixel_for_object(index), slot);
}

QwGdiObj font_create_handle(Word index, Word *block) {
    FontDesc d = font_desc_read(gui_record_of(block));
    char16_t face[FONT_FACE_MAX + 1];
    font_block_face(block, face);
    Word own = gui_block_index(block);
    uint8_t *r = own ? gui_object_find(own) : nullptr;
    int coord = r ? gui_effective_coord(r) : fonts_pixel_in_force(d.pixel_type);
    return fonts_handle_of(index, d, face, coord);
}

// ---- Font vectors and private Font objects ----

int font_parse_vector(Word value, FontDesc *d, char16_t *face) {
    if (!ws_is_block(value)) fonts_fail(EN_DOMAIN, FONTS_L_NO_VALUE);
    d->size = 0;
    d->style = 0;
    d->weight = FONTS_DEFAULT_WEIGHT;
    d->rotate = 0;
    d->charset = FONTS_DEFAULT_CHARSET;
    d->handle = 0;
    Word *a = ws_ptr(value);
    Word n = 1;
    Word first = value;
    if (ws_kind(a) == BK_NESTED) {
        if (ws_rank(a) > 1) fonts_fail(EN_RANK, FONTS_L_ITEM);
        n = ws_array_count(a);
        if (n > (Word)FONTS_VECTOR_ITEMS) fonts_fail(EN_LENGTH, FONTS_L_LENGTH);
        if (n == 0) fonts_fail(EN_DOMAIN, FONTS_L_ITEM);
        first = ws_array_data(a)[0];
    }
    if (!ws_is_block(first) || !fonts_is_chars(ws_ptr(first)) || ws_rank(ws_ptr(first)) > 1) fonts_fail(EN_DOMAIN, FONTS_L_ITEM);
    fonts_chars_to_face(ws_ptr(first), face, FONT_FACE_MAX + 1);
    for (Word k = 1; k < n; k++) {
        Word item = ws_array_data(ws_ptr(value))[k];
        Word *b = ws_is_block(item) ? ws_ptr(item) : nullptr;
        if (!b || ws_kind(b) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(b)].flags & ETF_NUMERIC) ||
            ws_array_count(b) != 1)
            fonts_fail(EN_DOMAIN, FONTS_L_ITEM);
        int32_t v = pk_item_as_int(b, 0, 0);
        switch (k) {
        case 1: d->size = v; break;
        case 2: d->style |= v ? FONT_FIXED : 0; break;
        case 3: d->style |= v ? FONT_ITALIC : 0; break;
        case 4: d->style |= v ? FONT_UNDERLINE : 0; break;
        case 5: d->weight = v; break;
        case 6: d->rotate = v; break;
        default: d->charset = v; break;
        }
    }
    return n == 1 && face[0] == 0 ? 0 : 1;
}

Word font_object_from_desc(const FontDesc &d, const char16_t *face, bool keep, Word *slot) {
    // The block is made in the work register: what the register held waits aside.
    RegSlot &work = reg_ctx.regs[REG_WORK];
    RegSlot saved = work;
    LocalRoot aside, hold;
    roots_link(&aside, saved.value);
    work = RegSlot{0, 0, nullptr};
    gui_object_create(nullptr, GC_FONT, GC_FONT, 0);
    roots_link(&hold, work.value);
    work = saved;
    work.value = aside.value;
    font_desc_write(gui_record_of(ws_ptr(hold.value)), d);
    gui_set_items_text(&hold.value, face, std::char_traits<char16_t>::length(face));
    Word index = 0;
    if (keep) {
        index = gui_object_register(&hold.value);
        gui_rec_set_u32(gui_record_of(ws_ptr(hold.value)), GREC_INDEX, (uint32_t)index);
    }
    roots_unlink(&hold);
    roots_unlink(&aside);
    slot_release(slot);
    *slot = hold.value;
    return index;
}

void font_object_from_handle(Word index, QwGdiObj handle, Word *slot) {
    char16_t face[FONT_FACE_MAX + 1];
    FontDesc d = font_desc_from_handle(index, handle, fonts_pixel_for_object(index), face);
    font_object_from_desc(d, face, false, slot);
}

// ---- Font objects ----

int gui_create_font(Word index, int fresh) {
    uint8_t *r = gui_object_get(index);
    FontDesc d = font_desc_read(r);
    uint64_t old = d.handle;
    if (fresh) {
        const GuiPropStaging &s = gui_staging;
        d.size = s.height;
        d.weight = GivenPropertyFlags[FONTS_P_WEIGHT] ? s.weight : FONTS_DEFAULT_WEIGHT;
        d.rotate = s.rotate;
        d.charset = s.charset;
        d.style = ((s.font_bits & FONTS_STAGED_ITALIC) ? FONT_ITALIC : 0) | ((s.font_bits & FONTS_STAGED_UNDERLINE) ? FONT_UNDERLINE : 0) |
                  ((s.font_bits & FONTS_STAGED_FIXED) ? FONT_FIXED : 0);
        d.pixel_type = s.coord == FONT_SCALED || s.coord == FONT_REAL ? s.coord : FONT_PIXEL;
        old = 0;
    }
    d.handle = old;
    font_desc_write(r, d);  // the Coord in force is read from the record
    char16_t face[FONT_FACE_MAX + 1];
    font_block_face(gui_object_block(index), face);
    QwGdiObj h = fonts_handle_of(index, d, face, gui_effective_coord(gui_object_get(index)));
    if (!h) return 0;
    FontDesc got = font_desc_from_handle(index, h, d.pixel_type, face);
    font_desc_write(gui_object_get(index), got);
    gui_set_pname(index, face);
    if (old) {  // made again while live: the users move to the new handle first
        gui_notify_resource_users(index, false);
        qw_delete_object((QwGdiObj)old);
    }
    return 1;
}

int gui_font_apply_staged(Word index) {
    const GuiPropStaging &s = gui_staging;
    char16_t face[FONT_FACE_MAX + 1];
    Word staged = GivenPropertyFlags[FONTS_P_PNAME] ? *gui_stage_slot(GS_TEXT) : 0;
    uint8_t *r = gui_object_get(index);
    FontDesc d = font_desc_read(r);
    if (ws_is_block(staged) && fonts_is_chars(ws_ptr(staged))) fonts_chars_to_face(ws_ptr(staged), face, FONT_FACE_MAX + 1);
    else if (GivenPropertyFlags[FONTS_P_PNAME]) face[0] = 0;
    else font_block_face(gui_object_block(index), face);
    if (GivenPropertyFlags[FONTS_P_SIZE] || GivenPropertyFlags[FONTS_P_HEIGHT]) d.size = s.height;
    auto bit = [&](int property, uint32_t staged_bit, uint32_t bit) {
        if (GivenPropertyFlags[property]) d.style = (s.font_bits & staged_bit) ? d.style | bit : d.style & ~bit;
    };
    bit(FONTS_P_FIXED, FONTS_STAGED_FIXED, FONT_FIXED);
    bit(FONTS_P_ITALIC, FONTS_STAGED_ITALIC, FONT_ITALIC);
    bit(FONTS_P_UNDERLINE, FONTS_STAGED_UNDERLINE, FONT_UNDERLINE);
    if (GivenPropertyFlags[FONTS_P_WEIGHT]) d.weight = s.weight;
    if (GivenPropertyFlags[FONTS_P_ROTATE]) d.rotate = s.rotate;
    if (GivenPropertyFlags[FONTS_P_CHARSET]) d.charset = s.charset;
    QwGdiObj h = fonts_handle_of(index, d, face, gui_effective_coord(r));
    if (!h) fonts_fail(EN_LIMIT, FONTS_L_HANDLE);  // the Font keeps its handle and description
    uint64_t old = d.handle;
    FontDesc got = font_desc_from_handle(index, h, d.pixel_type, face);
    font_desc_write(gui_object_get(index), got);
    gui_set_pname(index, face);
    gui_notify_resource_users(index, false);
    if (old) qw_delete_object((QwGdiObj)old);
    return 1;
}

void gui_font_from_handle(Word index, QwGdiObj handle, uint8_t pixel_type) {
    char16_t face[FONT_FACE_MAX + 1];
    FontDesc d = font_desc_from_handle(index, handle, pixel_type ? pixel_type : fonts_pixel_for_object(index), face);
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    if (r[GREC_CLASS] == GC_FONT && r[GREC_KIND] == GC_FONT) {
        uint64_t old = font_desc_read(r).handle;
        font_desc_write(r, d);
        gui_set_pname(index, face);
        gui_notify_resource_users(index, false);
        if (old && old != handle) qw_delete_object((QwGdiObj)old);
        return;
    }
    LocalRoot font;
    roots_link(&font);
    font_object_from_desc(d, face, false, &font.value);
    gui_set_fontobj(index, &font.value, 1);
    roots_unlink(&font);
    slot_release(&font.value);
}

void gui_set_pname(Word index, const char16_t *face) {
    LocalRoot block;
    roots_link(&block, ws_counted(ws_word(gui_object_block(index))));
    gui_set_items_text(&block.value, face, std::char_traits<char16_t>::length(face));
    roots_unlink(&block);
    slot_release(&block.value);
}

bool font_get_property(Word index, int property, Word *out) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_CLASS] != GC_FONT || r[GREC_KIND] != GC_FONT) return false;
    FontDesc d = font_desc_read(r);
    switch (property) {
    case FONTS_P_PNAME: {
        char16_t face[FONT_FACE_MAX + 1];
        font_block_face(gui_object_block(index), face);
        *out = ws_word(pk_vector_from_wstr(face));
        return true;
    }
    case FONTS_P_SIZE: case FONTS_P_HEIGHT: *out = ws_word(pk_int_scalar(d.size)); return true;
    case FONTS_P_FIXED: *out = ws_word(pk_int_scalar((d.style & FONT_FIXED) ? 1 : 0)); return true;
    case FONTS_P_ITALIC: *out = ws_word(pk_int_scalar((d.style & FONT_ITALIC) ? 1 : 0)); return true;
    case FONTS_P_UNDERLINE: *out = ws_word(pk_int_scalar((d.style & FONT_UNDERLINE) ? 1 : 0)); return true;
    case FONTS_P_WEIGHT: *out = ws_word(pk_int_scalar(d.weight)); return true;
    case FONTS_P_CHARSET: *out = ws_word(pk_int_scalar(d.charset)); return true;
    case FONTS_P_ROTATE: *out = ws_word(pk_float_scalar(d.rotate / 3600.0 * 2 * M_PI + 0.0)); return true;
    default: return false;
    }
}

// ---- FontObj ----

Word *gui_fontobj_slot(Word index) {
    int cls = fonts_object_class(index);
    if (cls < 0 || !gui_class_has_property(GP_FONT, cls)) return nullptr;
    return gui_class_word(index, GUI_FONTOBJ_WORD);
}

Word gui_font_named(Word index, Word value) {
    Word start = index == GUI_ROOT ? GUI_ROOT : gui_parent_index(index);
    return fonts_or_none(fonts_named_object(start ? start : GUI_ROOT, value));
}

Word *gui_font_ref_of(Word index) {
    for (Word i = index, n = gui_object_vector_length() + 1; gui_object_find(i) && n; n--) {
        int cls = fonts_object_class(i);
        if (gui_class_has_property(GP_FONT, cls)) {
            Word *fo = gui_fontobj_slot(i);
            if (fo && ws_is_block(*fo)) {
                if (fonts_is_font_block(*fo)) return ws_ptr(*fo);
                Word f = gui_font_named(i, *fo);
                return f ? gui_object_block(f) : nullptr;
            }
        }
        if (fonts_keeps_own(cls) || i == GUI_ROOT) return nullptr;
        i = gui_parent_index(i);
    }
    return nullptr;
}

bool gui_font_record(Word index, FontDesc *out) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_CLASS] != GC_FONT || r[GREC_KIND] != GC_FONT) return false;
    *out = font_desc_read(r);
    return true;
}

bool gui_font_desc_of(Word owner, Word value, FontDesc *out) {
    if (fonts_is_font_block(value)) {
        *out = font_desc_read(gui_record_of(ws_ptr(value)));
        return true;
    }
    return gui_font_record(gui_font_named(owner, value), out);
}

Word gui_fontobj_index(Word index) {
    Word *b = gui_font_ref_of(index);
    return b ? gui_block_index(b) : 0;
}

QwGdiObj gui_font_handle(Word index) {
    if (Word *b = gui_font_ref_of(index)) {
        if (uint64_t h = gui_rec_u64(gui_record_of(b), FONTS_AT_HANDLE)) return (QwGdiObj)h;
    }
    for (Word i = index, n = gui_object_vector_length() + 1; gui_object_find(i) && n; n--) {
        uint8_t *r = gui_object_find(i);
        if (r[GREC_KIND] == GC_PRINTER) return 0;
        if (i == GUI_ROOT) break;
        i = gui_parent_index(i);
    }
    if (gui_in_menu(index) || gui_object_class(index) == GC_SESSION) return 0;
    if (QwGdiObj a = ambient_font(index)) return a;
    return qw_get_stock_object(DEFAULT_GUI_FONT);
}

void gui_set_font(Word index, QwGdiObj handle) {
    uint8_t *r = gui_object_find(index);
    if (!r || index == GUI_ROOT) return;
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    if (kind == GK_STATUSFIELD || kind == GK_TABBTN) {
        gui_repaint_window(index, false, true);
        return;
    }
    if (gui_kind_is_window(kind)) {
        QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_HWND);
        if (!w) return;
        bool hide = !fonts_repaints_in_place(cls) && qw_is_window_visible(w);
        if (hide) qw_show_window(w, SW_HIDE);
        gui_font_change_notice(index, 1);
        qw_send(w, WM_SETFONT, handle, 0);
        gui_font_change_notice(index, 0);
        invalidate_window(w, nullptr, cls != GC_TABBAR);
        if (hide) qw_show_window(w, SW_SHOWNORMAL);
        return;
    }
    if (kind != GK_GRAPHIC || cls == GC_BITMAP || cls == GC_ICON || cls == FONTS_GC_CURSOR || cls == GC_IMAGELIST) return;
    QwHwnd parent = (QwHwnd)gui_parent_window(r);
    if (!parent) return;
    QwRect box{0, 0, 0, 0};
    if (grafx_object_box(r, &box)) invalidate_window(parent, &box, true);
    if (uint64_t region = gui_rec_u64(r, GREC_OS_HANDLE)) qw_delete_object((QwGdiObj)region);
    gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
    QwRect area{0, 0, 0, 0};
    if (grafx_measure_object(index, &area, 1) && area.right > area.left && area.bottom > area.top)
        invalidate_window(parent, &area, true);
    else invalidate_window(parent, nullptr, true);
    gui_paint_cache_drop(parent);
}

void gui_pass_font_down(Word index, QwGdiObj handle) { gui_for_each_child(index, fonts_child_takes_font, &handle); }

int gui_set_font_value(Word index) {
    if (!ws_is_block(gui_property_value())) fonts_fail(EN_DOMAIN, FONTS_L_NO_VALUE);
    LocalRoot value, staged;
    roots_link(&value, gui_property_value());
    gui_property_value() = 0;
    roots_link(&staged);
    Word *a = ws_ptr(value.value);
    Word start = index ? gui_parent_index(index) : (gui_staging.parent ? gui_staging.parent : GUI_ROOT);
    if (ns_space_of(value.value)) {
        if (!fonts_or_none(gui_index_of_ref(value.value))) fonts_fail(EN_DOMAIN, FONTS_L_NOT_FONT, FONTS_DETAIL_SPECIFIER);
        staged.value = ws_counted(value.value);
    } else if (fonts_is_chars(a) && ws_rank(a) <= 1 && ws_array_count(a) > 0 && fonts_or_none(fonts_named_object(start, value.value))) {
        staged.value = ws_counted(value.value);  // a name, looked up again whenever it is used
    } else if (Word f = fonts_is_chars(a) && ws_rank(a) <= 1 ? fonts_or_none(fonts_index_of_value_quietly(value.value)) : 0) {
        // Named where the call runs but not from the object's spaces: held by its reference.
        staged.value = ws_counted(gui_object_block(f)[GOB_SPACE]);
    } else {
        FontDesc d{};
        char16_t face[FONT_FACE_MAX + 1];
        if (!font_parse_vector(value.value, &d, face)) {
            roots_unlink(&staged);
            roots_unlink(&value);
            slot_release(&value.value);
            return 0;
        }
        d.pixel_type = fonts_staged_scaled(index) ? FONT_SCALED : FONT_PIXEL;
        font_object_from_desc(d, face, false, &staged.value);
    }
    gui_property_value() = staged.value;
    staged.value = 0;
    gui_stage_value(GS_FONT);
    roots_unlink(&staged);
    roots_unlink(&value);
    slot_release(&value.value);
    return 1;
}

// The FontObj replaced by the value in slot (0: none; the slot cleared), resolved; with apply
// the font shown set and passed down before the old FontObj goes.
static void fonts_replace(Word index, Word *slot, int apply) {
    if (!gui_fontobj_slot(index)) return;
    LocalRoot old;
    roots_link(&old, *gui_fontobj_slot(index));
    *gui_fontobj_slot(index) = *slot;
    *slot = 0;
    gui_resolve_fontobj(index);
    if (apply) {
        QwGdiObj h = gui_font_handle(index);
        gui_set_font(index, h);
        gui_pass_font_down(index, h);
    }
    roots_unlink(&old);
    fonts_release_font_value(&old.value);
}

void gui_set_fontobj(Word index, Word *slot, int apply) {
    if (!fonts_is_font_block(*slot) && !gui_font_named(index, *slot))
        fonts_fail(EN_DOMAIN, FONTS_L_NOT_FONT, FONTS_DETAIL_SPECIFIER);
    fonts_replace(index, slot, apply);
}

void gui_clear_fontobj(Word index) {
    Word *own = gui_fontobj_slot(index);
    Word none = 0;
    if (own && ws_is_block(*own)) fonts_replace(index, &none, 1);
}

int gui_resolve_fontobj(Word index) {
    Word *fo = gui_fontobj_slot(index);
    if (!fo) return 0;
    if (!ws_is_block(*fo) && ws_is_block(gui_held_value(index, GS_FONT))) {  // staged with the object
        Word v = gui_held_value(index, GS_FONT);
        ws_add_ref(v);
        *gui_fontobj_slot(index) = v;
        gui_held_set(index, GS_FONT, 0);
        fo = gui_fontobj_slot(index);
    }
    if (!ws_is_block(*fo)) return 0;
    if (!fonts_is_font_block(*fo)) return 1;
    Word *b = ws_ptr(*fo);
    Word own = gui_block_index(b);
    if (!own && gui_rec_u64(gui_record_of(b), FONTS_AT_HANDLE)) return 1;  // made here, and still its own
    QwGdiObj h = font_create_handle(own ? own : index, b);
    if (!h) fonts_fail(EN_LIMIT, FONTS_L_HANDLE);
    LocalRoot old, fresh;
    roots_link(&old, ws_counted(*gui_fontobj_slot(index)));
    roots_link(&fresh);
    font_object_from_handle(own ? own : index, h, &fresh.value);
    Word *cell = gui_fontobj_slot(index);
    Word previous = *cell;
    *cell = fresh.value;
    fresh.value = 0;
    slot_release(&previous);
    // A Font that only this word and its own table entry held leaves the table.
    if (own && gui_block_index(ws_ptr(old.value)) == own && (uint64_t)ws_ptr(old.value)[1] == 2) gui_object_clear_slot(own);
    roots_unlink(&fresh);
    roots_unlink(&old);
    slot_release(&old.value);
    return 1;
}

void gui_font_loaded(Word index) {
    Word *fo = gui_fontobj_slot(index);
    if (fo && fonts_is_font_block(*fo)) gui_rec_set_u64(gui_record_of(ws_ptr(*fo)), FONTS_AT_HANDLE, 0);
}

void gui_release_font_ref(Word index) {
    Word *fo = gui_fontobj_slot(index);
    if (!fo || !ws_is_block(*fo)) return;
    LocalRoot v;
    roots_link(&v, *fo);
    *fo = 0;
    roots_unlink(&v);
    fonts_release_font_value(&v.value);
}

int gui_get_font_value(Word index, Word *out) {
    if (fonts_object_class(index) == FONTS_GC_ACTIVEXCONTAINER) {
        QwGdiObj a = ambient_font(index);
        if (!a) return 0;
        font_props_from_handle(index, a, out);
        return 1;
    }
    Word *fo = gui_fontobj_slot(index);
    if (!fo || !ws_is_block(*fo)) return 0;
    if (!fonts_is_font_block(*fo)) {
        slot_release(out);
        *out = ws_counted(*fo);
        return 1;
    }
    LocalRoot font;
    roots_link(&font, ws_counted(*fo));
    FontDesc d = font_desc_read(gui_record_of(ws_ptr(font.value)));
    if (d.handle) {
        fonts_vector_of_handle(index, (QwGdiObj)d.handle, d.pixel_type, out);
    } else {  // not made yet: as it was given
        char16_t face[FONT_FACE_MAX + 1];
        font_block_face(ws_ptr(font.value), face);
        fonts_vector_of_desc(d, face, out);
    }
    roots_unlink(&font);
    slot_release(&font.value);
    return 1;
}

QwGdiObj gui_staged_font_handle(Word parent, bool *owned) {
    *owned = false;
    Word v = *gui_stage_slot(GS_FONT);
    if (fonts_is_font_block(v)) {
        QwGdiObj h = font_create_handle(parent, ws_ptr(v));
        *owned = h != 0;
        return h;
    }
    if (Word f = ws_is_block(v) ? fonts_or_none(fonts_named_object(parent, v)) : 0) {
        FontDesc d{};
        if (gui_font_record(f, &d) && d.handle) return (QwGdiObj)d.handle;
    }
    return gui_font_handle(parent);
}

// ---- The font list ----

Word gui_font_list(Word index) {
    QwHdc dc = font_object_dc(index);
    LocalRoot vector;
    roots_link(&vector);
    FontsListWalk walk{&vector, 0, 0};
    qw_enum_fonts(
        dc, nullptr,
        [](const QwLogFont *, const QwTextMetric *, uint32_t, int64_t data) -> int32_t {
            reinterpret_cast<FontsListWalk *>(data)->count++;
            return 1;
        },
        reinterpret_cast<int64_t>(&walk));
    vector.value = ws_word(ws_alloc_array(ET_POINTER, 1, walk.count));
    memset(ws_array_data(ws_ptr(vector.value)), 0, (size_t)walk.count * sizeof(Word));
    qw_enum_fonts(
        dc, nullptr,
        [](const QwLogFont *lf, const QwTextMetric *, uint32_t, int64_t data) -> int32_t {
            FontsListWalk *w = reinterpret_cast<FontsListWalk *>(data);
            if (w->filled >= w->count) return 0;
            FontDesc d{};
            d.size = lf->lfHeight;
            d.style = ((lf->lfPitchAndFamily & FIXED_PITCH) ? FONT_FIXED : 0) | (lf->lfItalic ? FONT_ITALIC : 0) |
                      (lf->lfUnderline ? FONT_UNDERLINE : 0);
            d.weight = lf->lfWeight;
            d.rotate = lf->lfEscapement;
            d.charset = lf->lfCharSet;
            char16_t face[LF_FACESIZE + 1] = {};
            memcpy(face, lf->lfFaceName, sizeof lf->lfFaceName);
            LocalRoot item;
            roots_link(&item);
            fonts_vector_of_desc(d, face, &item.value);
            ws_array_data(ws_ptr(w->vector->value))[w->filled++] = item.value;
            roots_unlink(&item);
            return 1;
        },
        reinterpret_cast<int64_t>(&walk));
    fp_clear_exceptions();
    font_release_dc(index, dc);
    if (walk.filled < walk.count) vector_truncate(ws_ptr(vector.value), walk.filled);
    roots_unlink(&vector);
    return vector.value;
}

// ---- Stand-ins ----

QwHdc font_object_dc(Word) { return qw_get_dc(0); }
void font_release_dc(Word, QwHdc dc) {
    if (dc) qw_release_dc(0, dc);
}
void gui_font_change_notice(Word index, int on) {
    if (on) return;
    gui_font_relayout(index, false);  // a list measures its lines again
    gui_font_relayout(index, true);   // a combo takes the new edit height
}
