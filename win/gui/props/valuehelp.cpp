// Value helpers (see valuehelp.h).
#include "gui/props/valuehelp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "controls/fonts.h"
#include "display/fmt.h"
#include "err.h"
#include "gui/dialogs/sysdialogs.h"
#include "gui/guiobj.h"
#include "gui/vocab.h"
#include "host/draw/font.h"
#include "display/locale.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

static bool num_scalar_of_record_type(int type) {
    return (type >= ET_BOOL && type <= ET_DOUBLE) || type == ET_COMPLEX || type == ET_DEC128;
}

Word num_scalar_of_record(const NumRecord *r) {
    Word *s;
    switch (r->type) {
    case ET_BOOL: case ET_INT8: case ET_INT16: case ET_INT32: case ET_DOUBLE: {
        decQuad d;
        dec_from_double(&d, r->value[0]);
        s = ws_alloc_array(ET_DEC128, 0, 1);
        memcpy(ws_array_data(s), &d, sizeof d);
        return ws_word(s);
    }
    case ET_COMPLEX:
        s = ws_alloc_array(ET_COMPLEX, 0, 1);
        memcpy(ws_array_data(s), r->value, 2 * sizeof(double));
        return ws_word(s);
    case ET_DEC128:
        s = ws_alloc_array(ET_DEC128, 0, 1);
        memcpy(ws_array_data(s), &r->dec, sizeof r->dec);
        return ws_word(s);
    default: return 0;
    }
}

// d ⍕ the record's scalar as a character vector (counted), with registers 1 to 4 as they were.
static Word valuehelp_format(const NumRecord *r, int d) {
    if (!num_scalar_of_record_type(r->type)) return 0;
    reg_save(1, 4);
    Rarg() = num_scalar_of_record(r);
    Word *left = ws_alloc_array(ET_INT32, 1, 2);
    reinterpret_cast<int32_t *>(ws_array_data(left))[0] = 64;
    reinterpret_cast<int32_t *>(ws_array_data(left))[1] = d;
    Larg() = ws_word(left);
    prim_format_dyadic();
    Word text = Rslt();
    Rslt() = 0;
    LocalRoot hold;
    roots_link(&hold, text);
    reg_restore(1, 4);
    roots_unlink(&hold);
    return hold.value;
}

size_t num_format_fixed(const NumRecord *r, char16_t *buf, size_t size, int a, int b, int trim) {
    if (!size) return 0;
    buf[0] = 0;
    Word text = valuehelp_format(r, b == -1 ? a : b);
    if (!text) return 0;
    Word *t = ws_ptr(text);
    std::u32string s(ws_array_count(t), U'\0');
    s.resize((size_t)pk_chars_to_str32(t, s.data(), (int64_t)s.size()));
    slot_release(&text);
    size_t from = s.find_first_not_of(U' ');
    s.erase(0, from == std::u32string::npos ? s.size() : from);
    while (!s.empty() && s.back() == U'_') s.pop_back();
    if ((b == -1 || trim) && s.find(U'.') != std::u32string::npos) {
        while (!s.empty() && s.back() == U'0') s.pop_back();
        if (!s.empty() && s.back() == U'.') s.pop_back();
    }
    size_t n = 0;
    for (char32_t c : s) {
        if (n + 1 >= size) break;
        buf[n++] = c == U'¯' ? u'-' : (char16_t)c;
    }
    buf[n] = 0;
    return n;
}

size_t num_format_text(const NumRecord *r, char16_t *buf, size_t size, int a, int b, int trim) {
    if (r->type != ET_COMPLEX) return num_format_fixed(r, buf, size, a, b, trim);
    NumRecord part{ET_DOUBLE, {r->value[0], 0}, {}};
    size_t n = num_format_fixed(&part, buf, size, a, b, trim);
    if (size - n < 2) {
        buf[0] = 0;
        return 0;
    }
    buf[n++] = u'J';
    part.value[0] = r->value[1];
    return n + num_format_fixed(&part, buf + n, size - n, a, b, trim);
}

size_t num_value_text(Word array, char16_t *buf, size_t size, int a) {
    if (!size) return 0;
    buf[0] = 0;
    if (!ws_is_block(array)) return 0;
    Word *p = ws_ptr(array);
    if (ws_kind(p) != BK_SIMPLE || ws_array_count(p) == 0) return 0;
    int type = ws_elem_type(p);
    NumRecord r{type, {0, 0}, {}};
    size_t n;
    if (type >= ET_BOOL && type <= ET_DOUBLE) {
        r.value[0] = pk_item_as_double(p, 0, 0);
    } else if (type == ET_COMPLEX) {
        memcpy(r.value, ws_array_data(p), 2 * sizeof(double));
    } else if (type == ET_DEC128) {
        memcpy(&r.dec, ws_array_data(p), sizeof r.dec);
    } else if (type == ET_INT64 || type == ET_RATIONAL) {
        char16_t digits[16];
        n = int32_to_wstr(digits, pk_item_as_int(p, 0, 0));
        n = n < size - 1 ? n : size - 1;
        memcpy(buf, digits, n * sizeof(char16_t));
        buf[n] = 0;
        return n;
    } else {
        return 0;
    }
    n = num_format_text(&r, buf, size, a, -1, 0);
    for (size_t i = 0; i < n; i++)
        if (buf[i] == u'.') {
            buf[i] = locale_read_separators().decimal;
            break;
        }
    return n;
}

// ---- External-call frames ----

static uint32_t valuehelp_frame_flag(const Word *f) {
    if (frame_class(f) != 5) return 0;
    switch (frame_subtype(f)) {
    case 0x13: return XF_NATIVE_IN;
    case 0x41: return XF_NATIVE_OUT;
    case 0x8E: return XF_NET_IN;
    case 0x8F: return XF_NET_OUT;
    case 0xBF: return XF_CALLBACK;
    default: return 0;
    }
}

int frame_external_subtype(const Word *frame) {
    int s = frame_subtype(frame);
    return frame_class(frame) == 5 && (s == 0x8E || s == 0x8F || s == 0xBF) ? s : 0;
}

Word *frame_find_external(Word *frame) {
    for (Word *f = frame; f; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr)
        if (frame_external_subtype(f)) return f;
    return nullptr;
}

uint32_t frame_external_flags(const Word *frame) {
    uint32_t flags = 0;
    for (const Word *f = frame; f; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr) flags |= valuehelp_frame_flag(f);
    return flags;
}

uint32_t external_call_flags() {
    Word list = reg_ctx.frame_list;
    uint32_t flags = ws_is_block(list) ? frame_external_flags(ws_ptr(list)) : 0;
    Word *running = thread_running();
    Word count = running ? thread_count() : 0;
    for (Word i = 0; i < count; i++) {
        Word *rec = thread_entry(i);
        if (rec && rec != running && ws_is_block(rec[TR_FRAMES])) flags |= frame_external_flags(ws_ptr(rec[TR_FRAMES]));
    }
    return flags | xthread_busy_flags();
}

size_t gui_font_desc(Word index, char16_t *buffer, size_t capacity) {
    if (!buffer || !capacity) return 0;
    buffer[0] = 0;
    int cls = gui_object_class(index);
    if (cls < 0) return 0;
    std::u16string text;
    if (gui_class_has_property(GP_CAPTION, cls)) {
        int property = gui_prop_number(u"Caption", cls, -1, false);
        if (property >= 0) err_guarded([&] { text = gui_property_text(index, property, capacity - 1); });
    } else if (cls == GC_FONT) {
        uint8_t *r = gui_object_find(index);
        QwGdiObj handle = r ? (QwGdiObj)font_desc_read(r).handle : 0;
        char16_t face[64] = {};
        QwTextMetric tm{};
        if (handle && font_face_and_metrics(index, handle, &tm, face, 64)) {
            char height[16];
            int n = snprintf(height, sizeof height, " %i", (int)tm.tmHeight);
            text = std::u16string(face) + std::u16string(height, height + n);
        }
    }
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    memcpy(buffer, text.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return n;
}
