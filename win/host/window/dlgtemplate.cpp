// The in-memory dialog template reader: 16-bit little-endian words as the platform lays
// them out, read unit by unit from the template's start.
#include "host/window/dlgtemplate.h"

#include <cstring>

namespace {

struct DlgTemplateCursor {
    const uint8_t *base;
    size_t at;
    uint16_t word() {
        uint16_t v;
        std::memcpy(&v, base + at, 2);
        at += 2;
        return v;
    }
    uint32_t dword() {
        uint32_t v;
        std::memcpy(&v, base + at, 4);
        at += 4;
        return v;
    }
    std::u16string text() {
        std::u16string s;
        for (uint16_t c = word(); c; c = word()) s.push_back((char16_t)c);
        return s;
    }
    // A name or an ordinal (0xFFFF and a word); ordinals answer through *ordinal.
    std::u16string name_or_ordinal(uint16_t *ordinal) {
        *ordinal = 0;
        uint16_t first;
        std::memcpy(&first, base + at, 2);
        if (first == 0xFFFF) {
            at += 2;
            *ordinal = word();
            return u"";
        }
        return text();
    }
    void align4() { at = (at + 3) & ~(size_t)3; }
};

const char16_t *const DlgTemplateClasses[] = {u"Button", u"Edit", u"Static", u"ListBox", u"ScrollBar", u"ComboBox"};

std::u16string dlgtemplate_class(DlgTemplateCursor &c) {
    uint16_t ord;
    std::u16string s = c.name_or_ordinal(&ord);
    if (ord >= 0x80 && ord <= 0x85) return DlgTemplateClasses[ord - 0x80];
    return s;
}

}  // namespace

bool qw_dlg_template_read(const void *p, QwDlgTemplate *out) {
    if (!p || !out) return false;
    DlgTemplateCursor c{(const uint8_t *)p, 0};
    uint16_t version = c.word(), signature = c.word();
    bool ex = version == 1 && signature == 0xFFFF;
    if (ex) {
        c.dword();  // the help id
        out->ex_style = c.dword();
        out->style = c.dword();
    } else {
        c.at = 0;
        out->style = c.dword();
        out->ex_style = c.dword();
    }
    uint16_t count = c.word();
    out->x = (int16_t)c.word();
    out->y = (int16_t)c.word();
    out->cx = (int16_t)c.word();
    out->cy = (int16_t)c.word();
    uint16_t ord;
    c.name_or_ordinal(&ord);  // the menu
    out->cls = dlgtemplate_class(c);
    out->title = c.text();
    if (out->style & DS_SETFONT) {
        c.word();  // the point size
        if (ex) {
            c.word();       // the weight
            c.at += 2;      // italic and character set
        }
        c.text();  // the face
    }
    out->items.clear();
    for (uint16_t k = 0; k < count; k++) {
        c.align4();
        QwDlgItem it;
        if (ex) {
            c.dword();  // the help id
            it.ex_style = c.dword();
            it.style = c.dword();
        } else {
            it.style = c.dword();
            it.ex_style = c.dword();
        }
        it.x = (int16_t)c.word();
        it.y = (int16_t)c.word();
        it.cx = (int16_t)c.word();
        it.cy = (int16_t)c.word();
        it.id = ex ? c.dword() : c.word();
        it.cls = dlgtemplate_class(c);
        it.text = c.name_or_ordinal(&ord);
        c.at += c.word();  // the creation data
        out->items.push_back(std::move(it));
    }
    return true;
}

QwRect qw_dlg_units_to_pixels(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    return QwRect{x * QW_DLG_UNIT_X / 4, y * QW_DLG_UNIT_Y / 8, (x + cx) * QW_DLG_UNIT_X / 4,
                  (y + cy) * QW_DLG_UNIT_Y / 8};
}

bool qw_dlg_template_create_items(QwHwnd dlg, const QwDlgTemplate &t) {
    for (const QwDlgItem &it : t.items) {
        QwRect r = qw_dlg_units_to_pixels(it.x, it.y, it.cx, it.cy);
        uint32_t style = (it.style & ~(uint32_t)WS_POPUP) | WS_CHILD;
        if (!qw_create_window(it.ex_style, it.cls.c_str(), it.text.c_str(), style, r.left, r.top, qw_rect_width(r),
                              qw_rect_height(r), dlg, it.id, 0))
            return false;
    }
    return true;
}
