// Menu templates read into menus and written from item lists (see menutemplate.h).
//
// Plan: the reader walks the block once, keeping a stack of the menus being filled; every item
// is checked against the bytes left before it is read, and the whole menu goes when anything is
// wrong. The writer marks each item that no later item of its level follows with MF_END.
#include "host/window/menutemplate.h"

#include <vector>

namespace {

struct MenuTemplateReader {
    const uint8_t *p, *end;
    bool u16(uint16_t *v) {
        if (end - p < 2) return false;
        *v = (uint16_t)(p[0] | p[1] << 8);
        p += 2;
        return true;
    }
    // A text up to its 0 unit (false when the block ends first).
    bool text(std::u16string *out) {
        out->clear();
        for (uint16_t c; u16(&c);) {
            if (!c) return true;
            out->push_back((char16_t)c);
        }
        return false;
    }
};

void menutemplate_put(std::string *out, uint16_t v) {
    out->push_back((char)(v & 0xFF));
    out->push_back((char)(v >> 8));
}

}  // namespace

QwMenu qw_load_menu_indirect(const uint8_t *bytes, size_t size) {
    MenuTemplateReader r{bytes, bytes + size};
    uint16_t version = 0, offset = 0;
    if (!bytes || !r.u16(&version) || !r.u16(&offset) || version != 0 || offset > size - 4) return 0;
    r.p += offset;
    QwMenu top = qw_create_menu();
    std::vector<QwMenu> open{top};  // the menus being filled, innermost last (0: ended)
    std::u16string text;
    bool ok = top != 0;
    while (ok && !open.empty()) {
        uint16_t flags = 0, id = 0;
        ok = r.u16(&flags) && ((flags & MF_POPUP) || r.u16(&id)) && r.text(&text);
        if (!ok) break;
        QwMenu into = open.back();
        uint32_t state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        if (flags & MF_POPUP) {
            QwMenu popup = qw_create_menu();
            ok = popup && qw_append_menu(into, MF_POPUP | state, popup, text.c_str());
            if (!ok) {
                if (popup) qw_destroy_menu(popup);
                break;
            }
            if (flags & MF_END) open.back() = 0;  // this level ends once the popup is done
            open.push_back(popup);
            continue;
        }
        bool separator = !flags && !id && text.empty();
        ok = qw_append_menu(into, separator ? MF_SEPARATOR : MF_STRING | state, id, text.c_str());
        if (flags & MF_END) {
            // The level ends, and with it every enclosing level whose last item was its popup.
            open.pop_back();
            while (!open.empty() && !open.back()) open.pop_back();
        }
    }
    if (!ok && top) {
        qw_destroy_menu(top);
        return 0;
    }
    return top;
}

std::string qw_menu_template(const QwMenuTemplateItem *items, size_t count) {
    std::string out;
    menutemplate_put(&out, 0);
    menutemplate_put(&out, 0);
    for (size_t i = 0; i < count; i++) {
        const QwMenuTemplateItem &it = items[i];
        bool nests = i ? it.depth >= 0 && it.depth <= items[i - 1].depth + ((items[i - 1].flags & MF_POPUP) ? 1 : 0)
                       : it.depth == 0;
        if (!nests || ((it.flags & MF_POPUP) && (i + 1 == count || items[i + 1].depth != it.depth + 1))) return {};
        // The last of its level: no later item of the same depth before one of a smaller depth.
        bool last = true;
        for (size_t j = i + 1; j < count && items[j].depth >= it.depth; j++)
            if (items[j].depth == it.depth) {
                last = false;
                break;
            }
        menutemplate_put(&out, (uint16_t)((it.flags & ~MF_END) | (last ? MF_END : 0)));
        if (!(it.flags & MF_POPUP)) menutemplate_put(&out, it.id);
        for (const char16_t *c = it.text; c && *c; c++) menutemplate_put(&out, (uint16_t)*c);
        menutemplate_put(&out, 0);
    }
    return out;
}
