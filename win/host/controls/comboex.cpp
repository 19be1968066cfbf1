// The ComboBoxEx ("ComboBoxEx32"): a COMBOBOX model as its first child, of the combo type its
// own style asks for, whose field's text is the ComboBoxEx's window text and whose list holds
// one empty string per item in step with the items kept here (text or LPSTR_TEXTCALLBACKW,
// images, indent, lParam). The CB_ messages go through to the inner combo; an item's text,
// when read (CB_GETLBTEXT, CBEM_GETITEMW) or shown (the
// field after CB_SETCURSEL, painting), is the kept one or, for a callback item, the answer of
// the parent to CBEN_GETDISPINFOW. The inner combo is owner-drawn: its items and a drop-down
// list's field are drawn here with their images, indents and texts; the ComboBoxEx is as high
// as its field, as the inner combo is.
//
// Holds: the ComboBoxEx model (qw_comboex_proc): an owner-drawn COMBOBOX as first child kept in
// step with the items (text or callback, images, indent, lParam), its items drawn with their images
// and indents (comboex_draw_item), CBEN_GETDISPINFOW whenever a callback item is read or shown, the
// CB_ messages through to the inner combo, as high as its field, its own extended style kept
// (CBEM_SET/GETEXTENDEDSTYLE).
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/comctl.h"
#include "host/controls/ctlface.h"
#include "host/draw/dc.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"

namespace {

struct ComboExItem {
    std::u16string text;
    bool callback;
    int32_t image, selected_image, overlay, indent;
    int64_t param;
};
struct ComboExModel {
    QwHwnd combo = 0;
    QwImageList images = 0;
    std::vector<ComboExItem> items;
    uint32_t ex_style = 0;  // CBEM_SETEXTENDEDSTYLE's word, kept
};
std::unordered_map<QwHwnd, ComboExModel> comboex_models;

// Fills rec from item i for the fields of mask, asking the parent for what is a callback.
// The text lands in buf (COMCTL_TEXT_BUFFER units) unless the parent points elsewhere.
void comboex_resolve(QwHwnd h, ComboExModel &m, int32_t i, uint32_t mask, QwComboExItem *rec, char16_t *buf) {
    ComboExItem &it = m.items[(size_t)i];
    *rec = QwComboExItem{mask, i, buf, COMCTL_TEXT_BUFFER, it.image, it.selected_image, it.overlay, it.indent, it.param};
    comctl_copy_text(it.text.c_str(), buf, COMCTL_TEXT_BUFFER);
    uint32_t ask = 0;
    if ((mask & CBEIF_TEXT) && it.callback) ask |= CBEIF_TEXT;
    if ((mask & CBEIF_IMAGE) && it.image == I_IMAGECALLBACK) ask |= CBEIF_IMAGE;
    if ((mask & CBEIF_SELECTEDIMAGE) && it.selected_image == I_IMAGECALLBACK) ask |= CBEIF_SELECTEDIMAGE;
    if ((mask & CBEIF_INDENT) && it.indent == I_INDENTCALLBACK) ask |= CBEIF_INDENT;
    if (!ask) return;
    QwNmComboEx nm{};
    nm.item = *rec;
    nm.item.mask = ask;
    buf[0] = 0;
    comctl_notify(h, &nm.hdr, CBEN_GETDISPINFOW);
    // The parent may have destroyed the control or taken the item away meanwhile.
    if (!qw_window(h) || i >= (int32_t)m.items.size()) return;
    ComboExItem &kept = m.items[(size_t)i];
    if (ask & CBEIF_TEXT) rec->text = nm.item.text ? nm.item.text : buf;
    if (ask & CBEIF_IMAGE) rec->image = nm.item.image;
    if (ask & CBEIF_SELECTEDIMAGE) rec->selected_image = nm.item.selected_image;
    if (ask & CBEIF_INDENT) rec->indent = nm.item.indent;
    if (nm.item.mask & CBEIF_DI_SETITEM) {
        if (ask & CBEIF_TEXT) kept = ComboExItem{rec->text, false, kept.image, kept.selected_image, kept.overlay, kept.indent, kept.param};
        if (ask & CBEIF_IMAGE) kept.image = rec->image;
        if (ask & CBEIF_SELECTEDIMAGE) kept.selected_image = rec->selected_image;
        if (ask & CBEIF_INDENT) kept.indent = rec->indent;
    }
}

std::u16string comboex_text(QwHwnd h, ComboExModel &m, int32_t i) {
    char16_t buf[COMCTL_TEXT_BUFFER];
    QwComboExItem rec;
    comboex_resolve(h, m, i, CBEIF_TEXT, &rec, buf);
    return rec.text;
}

void comboex_store(ComboExItem &it, const QwComboExItem *rec) {
    if (rec->mask & CBEIF_TEXT) {
        it.callback = rec->text == LPSTR_TEXTCALLBACKW;
        it.text = it.callback || !rec->text ? u"" : rec->text;
    }
    if (rec->mask & CBEIF_IMAGE) it.image = rec->image;
    if (rec->mask & CBEIF_SELECTEDIMAGE) it.selected_image = rec->selected_image;
    if (rec->mask & CBEIF_OVERLAY) it.overlay = rec->overlay;
    if (rec->mask & CBEIF_INDENT) it.indent = rec->indent;
    if (rec->mask & CBEIF_LPARAM) it.param = rec->param;
}

int64_t comboex_insert(ComboExModel &m, const QwComboExItem *rec) {
    if (!rec) return CB_ERR;
    int64_t at = rec->item < 0 ? (int64_t)m.items.size() : rec->item;
    if (at > (int64_t)m.items.size()) return CB_ERR;
    int64_t got = qw_send(m.combo, CB_INSERTSTRING, (uint64_t)at, (int64_t)(intptr_t)u"");
    if (got < 0) return CB_ERR;
    ComboExItem it{u"", false, 0, 0, 0, 0, 0};
    comboex_store(it, rec);
    m.items.insert(m.items.begin() + at, std::move(it));
    return at;
}

// The ComboBoxEx's own text follows its field's.
void comboex_sync_text(QwHwnd h, const ComboExModel &m) {
    QwWindow *inner = qw_window(m.combo);
    if (inner && qw_window(h)) qw_def_window_proc(h, WM_SETTEXT, 0, (int64_t)(intptr_t)inner->text.c_str());
}

// The field shows the chosen item's text.
void comboex_show_choice(QwHwnd h, ComboExModel &m) {
    int64_t i = qw_send(m.combo, CB_GETCURSEL, 0, 0);
    if (i < 0 || i >= (int64_t)m.items.size()) return;
    std::u16string t = comboex_text(h, m, (int32_t)i);
    if (!qw_window(h)) return;
    qw_send(m.combo, WM_SETTEXT, 0, (int64_t)(intptr_t)t.c_str());
    comboex_sync_text(h, m);
}

// An item of the inner combo's owner-drawn list, or the chosen one in its field: the image (the
// selected image while selected) and the text, indented by the item's indent, highlighted while
// selected.
void comboex_draw_item(QwHwnd h, ComboExModel &m, const QwDrawItem *d) {
    if (!d || d->item_id >= m.items.size()) return;
    char16_t buf[COMCTL_TEXT_BUFFER];
    QwComboExItem rec;
    comboex_resolve(h, m, (int32_t)d->item_id, CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT, &rec, buf);
    if (!qw_window(h)) return;
    bool selected = d->state & ODS_SELECTED;
    QwRect r = d->rect;
    qw_fill_rect(d->dc, &r, qw_get_sys_color_brush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    int32_t x = r.left + 2 + (d->state & ODS_COMBOBOXEDIT ? 0 : (rec.indent > 0 ? rec.indent * 10 : 0));
    int32_t image = selected ? rec.selected_image : rec.image, iw = 0, ih = 0;
    if (m.images && image >= 0 && qw_image_list_get_icon_size(m.images, &iw, &ih)) {
        qw_image_list_draw(m.images, image, d->dc, x, r.top + (r.bottom - r.top - ih) / 2, ILD_TRANSPARENT);
        x += iw + 3;
    }
    qw_set_bk_mode(d->dc, TRANSPARENT);
    qw_set_text_color(d->dc, qw_get_sys_color(d->state & ODS_DISABLED ? COLOR_GRAYTEXT
                                              : selected              ? COLOR_HIGHLIGHTTEXT
                                                                      : COLOR_WINDOWTEXT));
    QwRect t{x, r.top, r.right - 2, r.bottom};
    qw_draw_text(d->dc, rec.text, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (d->state & ODS_FOCUS) qw_draw_focus_rect(d->dc, &r);
}

void comboex_paint(QwHwnd h) {
    QwPaint ps;
    QwRect r;
    if (ctlface_begin(h, &ps, &r, WM_CTLCOLOREDIT)) qw_end_paint(h, &ps);
}

}  // namespace

int64_t qw_comboex_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    ComboExModel *mp = qw_window(h) ? sysclass_model(comboex_models, h, msg) : nullptr;
    if (!mp) return qw_def_window_proc(h, msg, wp, lp);
    ComboExModel &m = *mp;
    if (msg == WM_CREATE) {
        QwRect r;
        qw_get_client_rect(h, &r);
        uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE) & CBS_TYPEMASK;
        m.combo = qw_create_window(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_OWNERDRAWFIXED | (style ? style : CBS_DROPDOWN),
                                   0, 0, r.right, r.bottom, h, 0, 0);
        if (!m.combo) return -1;
        qw_set_window_pos(h, 0, 0, 0, r.right, r.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    if (!m.combo) return qw_def_window_proc(h, msg, wp, lp);
    int32_t i = (int32_t)wp;
    bool in_range = i >= 0 && i < (int32_t)m.items.size();
    switch (msg) {
    case CBEM_GETCOMBOCONTROL: return m.combo;
    case CBEM_GETEDITCONTROL: {
        QwHwnd child = qw_get_window(m.combo, GW_CHILD);
        for (; child; child = qw_get_window(child, GW_HWNDNEXT))
            if ((uint64_t)qw_get_window_long(child, GWL_ID) == QW_COMBO_EDIT_ID) return child;
        return 0;
    }
    case CBEM_SETIMAGELIST: qw_invalidate_rect(h, nullptr, true); return comctl_swap_image_list(&m.images, lp);
    case CBEM_GETIMAGELIST: return m.images;
    case CBEM_SETEXTENDEDSTYLE: return comctl_set_ex_style(&m.ex_style, wp, lp);
    case CBEM_GETEXTENDEDSTYLE: return m.ex_style;
    case CBEM_INSERTITEMW: return comboex_insert(m, (const QwComboExItem *)(intptr_t)lp);
    case CBEM_SETITEMW: {
        const QwComboExItem *rec = (const QwComboExItem *)(intptr_t)lp;
        if (!rec || rec->item < 0 || rec->item >= (int64_t)m.items.size()) return 0;
        comboex_store(m.items[(size_t)rec->item], rec);
        if (qw_send(m.combo, CB_GETCURSEL, 0, 0) == rec->item) comboex_show_choice(h, m);
        return 1;
    }
    case CBEM_GETITEMW: {
        QwComboExItem *rec = (QwComboExItem *)(intptr_t)lp;
        if (!rec || rec->item < 0 || rec->item >= (int64_t)m.items.size()) return 0;
        char16_t buf[COMCTL_TEXT_BUFFER];
        QwComboExItem got;
        comboex_resolve(h, m, (int32_t)rec->item, rec->mask, &got, buf);
        if (rec->mask & CBEIF_TEXT) comctl_copy_text(got.text, rec->text, rec->text_max);
        rec->image = got.image;
        rec->selected_image = got.selected_image;
        rec->overlay = got.overlay;
        rec->indent = got.indent;
        rec->param = got.param;
        return 1;
    }
    case CBEM_DELETEITEM: {
        if (!in_range) return CB_ERR;
        m.items.erase(m.items.begin() + i);
        return qw_send(m.combo, CB_DELETESTRING, wp, 0);
    }
    case CB_RESETCONTENT:
        m.items.clear();
        return qw_send(m.combo, msg, wp, lp);
    case CB_GETLBTEXT: {
        if (!in_range || !lp) return CB_ERR;
        std::u16string t = comboex_text(h, m, i);
        std::copy(t.c_str(), t.c_str() + t.size() + 1, (char16_t *)(intptr_t)lp);
        return (int64_t)t.size();
    }
    case CB_GETLBTEXTLEN: return in_range ? (int64_t)comboex_text(h, m, i).size() : CB_ERR;
    case CB_SETCURSEL: {
        int64_t got = qw_send(m.combo, msg, wp, lp);
        if (got >= 0) comboex_show_choice(h, m);
        qw_invalidate_rect(h, nullptr, true);
        return got;
    }
    case CB_ADDSTRING: case CB_INSERTSTRING: case CB_FINDSTRING: case CB_FINDSTRINGEXACT:
        return CB_ERR;  // items come through CBEM_INSERTITEMW only
    case WM_COMMAND:
        // The inner combo's notices go on to the parent as the ComboBoxEx's own.
        if ((QwHwnd)lp == m.combo) {
            if ((wp >> 16 & 0xFFFF) == CBN_SELCHANGE) comboex_show_choice(h, m);
            else comboex_sync_text(h, m);
            return sysclass_notify(h, (uint32_t)(wp >> 16 & 0xFFFF));
        }
        return 0;
    case WM_SIZE: {
        QwRect r;
        qw_get_client_rect(h, &r);
        qw_move_window(m.combo, 0, 0, r.right, r.bottom, true);
        return 0;
    }
    case WM_WINDOWPOSCHANGING: {
        // As high as the inner combo's field; the rest goes to its list.
        QwWindowPos *p = (QwWindowPos *)(intptr_t)lp;
        int64_t field = qw_send(m.combo, CB_GETITEMHEIGHT, (uint64_t)-1, 0);
        if (p && !(p->flags & SWP_NOSIZE) && (qw_get_window_long(m.combo, GWL_STYLE) & CBS_TYPEMASK) != CBS_SIMPLE &&
            p->cy != field) {
            qw_move_window(m.combo, 0, 0, p->cx, p->cy, true);
            p->cy = (int32_t)field;
        }
        return 0;
    }
    case WM_SETFOCUS: qw_set_focus(m.combo); return 0;
    // Its text is its field's: the inner combo's.
    case WM_SETTEXT: {
        int64_t got = qw_send(m.combo, msg, wp, lp);
        comboex_sync_text(h, m);
        return got;
    }
    case WM_GETTEXT: case WM_GETTEXTLENGTH: return qw_send(m.combo, msg, wp, lp);
    case WM_DRAWITEM:
        if (lp && ((const QwDrawItem *)(intptr_t)lp)->item == m.combo) comboex_draw_item(h, m, (const QwDrawItem *)(intptr_t)lp);
        return 1;
    case WM_PAINT: comboex_paint(h); return 0;
    default:
        if ((msg >= CB_GETEDITSEL && msg <= CB_FINDSTRINGEXACT) || msg == CB_GETDROPPEDWIDTH || msg == CB_SETDROPPEDWIDTH)
            return qw_send(m.combo, msg, wp, lp);
        return qw_def_window_proc(h, msg, wp, lp);
    }
}
