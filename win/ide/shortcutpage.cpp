// The keyboard-shortcut page (see shortcutpage.h).
#include "host/draw/font.h"
#include "ide/shortcutpage.h"

#include <cstring>
#include <string>

#include "config.h"
#include "controls/hotkey.h"
#include "editor/prompts.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/font.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/keyboard.h"
#include "ide/dpi.h"

namespace {

// The procedure each subclassed window had before (the page's and the list's).
const int32_t WPROP_SHORTCUT_OLD_PROC = 49;
const uint32_t SHORTCUT_DLGC_WANTALLKEYS = 0x4;
const uint32_t SHORTCUT_HOTKEY_CHANGED = 768;  // the hot-key control's change notice
const size_t SHORTCUT_TEXT_MAX = 1024, SHORTCUT_SORT_TEXT = 256;
const int32_t SHORTCUT_COLUMNS = 3;

QwHwnd shortcut_list(QwHwnd page) { return qw_get_dlg_item(page, KBD_DLG_LIST); }
QwHwnd shortcut_hotkey(QwHwnd page) { return qw_get_dlg_item(page, KBD_DLG_HOTKEY); }

// The key as far as commands compare keys: the virtual key and the modifiers.
uint32_t shortcut_key_part(uint32_t number) { return number & 0xFFFF; }
uint32_t shortcut_row_key(const KeyCommand &r) { return kbd_key_number(r.vk, r.mods); }

void shortcut_column_text(QwHwnd list, int32_t item, int32_t column, char16_t *out, int32_t size) {
    QwLvItem rec{};
    rec.sub_item = column;
    rec.text = out;
    rec.text_max = size;
    out[0] = 0;
    qw_send(list, LVM_GETITEMTEXTW, (uint64_t)item, (int64_t)(intptr_t)&rec);
}

// The table row of a command name, between the opening and the closing rows; null for none.
KeyCommand *shortcut_row_named(const std::u16string &name) {
    if (name.empty()) return nullptr;
    for (size_t i = 1; i < KEY_COMMAND_ROWS && KeyCommandTable[i].name; i++)
        if (name == KeyCommandTable[i].name) return &KeyCommandTable[i];
    return nullptr;
}

// Sorting by a column: the list, the column and the direction of the click that asked.
struct ShortcutSort {
    QwHwnd list;
    int32_t column;
    bool descending;
};

int32_t shortcut_compare(int64_t a, int64_t b, int64_t datum) {
    const ShortcutSort *s = (const ShortcutSort *)(intptr_t)datum;
    char16_t ta[SHORTCUT_SORT_TEXT + 1], tb[SHORTCUT_SORT_TEXT + 1];
    shortcut_column_text(s->list, (int32_t)a, s->column, ta, SHORTCUT_SORT_TEXT + 1);
    shortcut_column_text(s->list, (int32_t)b, s->column, tb, SHORTCUT_SORT_TEXT + 1);
    int32_t c = std::u16string_view(ta).compare(std::u16string_view(tb));  // by 16-bit value
    c = c < 0 ? -1 : c > 0;
    return s->descending ? -c : c;
}

void shortcut_save_columns(QwHwnd page) {
    QwHwnd list = shortcut_list(page);
    if (!list) return;
    int32_t order[SHORTCUT_COLUMNS], widths[SHORTCUT_COLUMNS];
    if (!qw_send(list, LVM_GETCOLUMNORDERARRAY, SHORTCUT_COLUMNS, (int64_t)(intptr_t)order)) return;
    for (int32_t k = 0; k < SHORTCUT_COLUMNS; k++) widths[k] = (int32_t)qw_send(list, LVM_GETCOLUMNWIDTH, (uint64_t)k, 0);
    config_save_list_columns(KBD_DLG_COLUMNS_NAME, order, widths, SHORTCUT_COLUMNS);
}

int64_t shortcut_call_old(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc old = (QwWndProc)(uintptr_t)wprop_get(h, WPROP_SHORTCUT_OLD_PROC);
    return old ? qw_call_window_proc(old, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

int64_t shortcut_page_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NOTIFY && lp) {
        const QwNmListView *nm = (const QwNmListView *)(intptr_t)lp;
        if (nm->hdr.id == (uint64_t)KBD_DLG_LIST && nm->hdr.code == LVN_COLUMNCLICK) {
            ShortcutSort s{nm->hdr.from, nm->sub_item, qw_get_key_state(VK_SHIFT) < 0};
            qw_send(nm->hdr.from, LVM_SORTITEMSEX, (uint64_t)(intptr_t)&s, (int64_t)(intptr_t)shortcut_compare);
        } else if (nm->hdr.id == (uint64_t)KBD_DLG_LIST && nm->hdr.code == LVN_ITEMCHANGED &&
                   (nm->changed & LVIF_STATE) && (nm->new_state & ~nm->old_state & LVIS_SELECTED)) {
            // An item the user selected: the key pressed for the command left goes to it first.
            if (kbd_dlg_apply_key(h)) kbd_dlg_select_row(h, nm->item);
        }
    } else if (msg == WM_COMMAND || msg == WM_DESTROY) {
        if (msg == WM_COMMAND && (wp & 0xFFFF) == (uint64_t)KBD_DLG_HOTKEY && (wp >> 16 & 0xFFFF) == SHORTCUT_HOTKEY_CHANGED)
            kbd_dlg_show_conflicts(h);
        shortcut_save_columns(h);
    }
    return shortcut_call_old(h, msg, wp, lp);
}

// Every key but a plain arrow is the hot-key control's: the user presses the new key with
// the list focused.
int64_t shortcut_list_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_GETDLGCODE) return SHORTCUT_DLGC_WANTALLKEYS;
    if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
        bool mods = qw_get_key_state(VK_SHIFT) < 0 || qw_get_key_state(VK_CONTROL) < 0 || qw_get_key_state(VK_MENU) < 0;
        bool arrow = wp >= VK_LEFT && wp <= VK_DOWN;
        if (!arrow || mods) {
            if (QwHwnd hk = shortcut_hotkey(qw_get_parent(h))) qw_send(hk, msg, wp, lp);
            return 0;
        }
    }
    return shortcut_call_old(h, msg, wp, lp);
}

void shortcut_subclass(QwHwnd h, QwWndProc proc) {
    int64_t old = qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)proc);
    wprop_set(h, WPROP_SHORTCUT_OLD_PROC, (uint64_t)old);
}

}  // namespace

QwHwnd config_use_hotkey_control(QwHwnd dialog, int32_t item) {
    QwHwnd old = qw_get_dlg_item(dialog, item);
    if (!old) return 0;
    QwRect r{};
    qw_get_window_rect(old, &r);
    QwPoint at{r.left, r.top};
    qw_screen_to_client(dialog, &at);
    int64_t font = qw_send(old, WM_GETFONT, 0, 0);
    qw_destroy_window(old);
    QwHwnd hk = hotkey_create(at.x, at.y, r.right - r.left, r.bottom - r.top, dialog, (uint64_t)item);
    if (hk && font) qw_send(hk, WM_SETFONT, (uint64_t)font, 0);
    return hk;
}

void kbd_dlg_init(QwHwnd page) {
    config_use_hotkey_control(page, KBD_DLG_HOTKEY);
    kbd_dlg_fill_list(page);
    shortcut_subclass(page, shortcut_page_proc);
    if (QwHwnd list = shortcut_list(page)) shortcut_subclass(list, shortcut_list_proc);
    const char16_t *v = config_value(u"KeyboardShortcuts\\ConfirmOverwrite");
    bool checked = !v || !*v || config_decimal(v, nullptr) != 0;
    qw_check_dlg_button(page, KBD_DLG_CONFIRM, checked ? BST_CHECKED : BST_UNCHECKED);
}

void kbd_dlg_fill_list(QwHwnd page) {
    QwHwnd list = shortcut_list(page);
    if (!list) return;
    static const char16_t *const titles[SHORTCUT_COLUMNS] = {u"Code", u"Description", u"Shortcut"};
    static const int32_t widths[SHORTCUT_COLUMNS] = {50, 100, 100};
    for (int32_t k = 0; k < SHORTCUT_COLUMNS; k++) {
        QwLvColumn c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.text = (char16_t *)titles[k];
        c.cx = dpi_scale(widths[k]);
        c.sub_item = k;
        qw_send(list, LVM_INSERTCOLUMNW, (uint64_t)k, (int64_t)(intptr_t)&c);
    }
    int32_t order[SHORTCUT_COLUMNS], saved[SHORTCUT_COLUMNS];
    int got = config_load_list_columns(KBD_DLG_COLUMNS_NAME, order, saved, SHORTCUT_COLUMNS);
    if (got & 1) qw_send(list, LVM_SETCOLUMNORDERARRAY, SHORTCUT_COLUMNS, (int64_t)(intptr_t)order);
    for (int32_t k = 0; (got & 2) && k < SHORTCUT_COLUMNS; k++)
        qw_send(list, LVM_SETCOLUMNWIDTH, (uint64_t)k, saved[k]);
    qw_send(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    int32_t at = 0;
    for (const KeyCommand &r : KeyCommandTable) {
        if (!r.name || !(r.flags & KEYF_CONFIG) || (r.flags & KEYF_UNLISTED)) continue;
        QwLvItem item{};
        item.mask = LVIF_TEXT;
        item.item = at;
        item.text = (char16_t *)r.name;
        at = (int32_t)qw_send(list, LVM_INSERTITEMW, 0, (int64_t)(intptr_t)&item);
        if (at < 0) break;
        const char16_t *texts[2] = {r.description, kbd_code_key_text(r.code, 1)};
        for (int32_t k = 1; k <= 2; k++) {
            QwLvItem sub{};
            sub.sub_item = k;
            sub.text = (char16_t *)texts[k - 1];
            qw_send(list, LVM_SETITEMTEXTW, (uint64_t)at, (int64_t)(intptr_t)&sub);
        }
        at++;
    }
}

KeyCommand *kbd_dlg_current_row(QwHwnd page) {
    char16_t text[SHORTCUT_TEXT_MAX + 1] = {0};
    QwHwnd edit = qw_get_dlg_item(page, KBD_DLG_COMMAND);
    if (!edit) return nullptr;
    qw_get_window_text(edit, text, SHORTCUT_TEXT_MAX + 1);
    std::u16string name(text);
    size_t colon = name.find(u':');
    if (colon != std::u16string::npos) name.resize(colon);
    return shortcut_row_named(name);
}

void kbd_dlg_select_row(QwHwnd page, int32_t item) {
    QwHwnd list = shortcut_list(page);
    if (!list) return;
    char16_t name[SHORTCUT_SORT_TEXT + 1], description[SHORTCUT_SORT_TEXT + 1];
    shortcut_column_text(list, item, 0, name, SHORTCUT_SORT_TEXT + 1);
    shortcut_column_text(list, item, 1, description, SHORTCUT_SORT_TEXT + 1);
    KeyCommand *row = shortcut_row_named(name);
    if (!row) return;
    if (QwHwnd hk = shortcut_hotkey(page)) qw_send(hk, HKM_SETHOTKEY, shortcut_row_key(*row), 0);
    std::u16string text = std::u16string(name) + u":" + description;
    qw_set_dlg_item_text(page, KBD_DLG_COMMAND, text.c_str());
}

bool kbd_dlg_apply_key(QwHwnd page) {
    KeyCommand *row = kbd_dlg_current_row(page);
    QwHwnd hk = shortcut_hotkey(page);
    if (!row || !hk) return true;
    uint32_t key = shortcut_key_part((uint32_t)qw_send(hk, HKM_GETHOTKEY, 0, 0));
    if (key == shortcut_key_part(shortcut_row_key(*row))) return true;
    if (qw_get_dlg_item(page, KBD_DLG_CONFIRM) && qw_is_dlg_button_checked(page, KBD_DLG_CONFIRM) == BST_CHECKED) {
        char16_t command[SHORTCUT_TEXT_MAX + 1] = {0};
        qw_get_window_text(qw_get_dlg_item(page, KBD_DLG_COMMAND), command, SHORTCUT_TEXT_MAX + 1);
        std::u16string question = u"Overwrite hotkey for \"" + std::u16string(command) + u"\"?";
        if (!ide_ask_yes_no(page, question.c_str())) return false;
    }
    kbd_set_configured_key(row->code, (int32_t)(key & 0xFF), (int32_t)(key >> 8 & 0xFF));
    QwHwnd list = shortcut_list(page);
    QwLvFindInfo find{LVFI_STRING, row->name};
    int64_t item = list ? qw_send(list, LVM_FINDITEMW, (uint64_t)-1, (int64_t)(intptr_t)&find) : -1;
    if (item >= 0) {
        QwLvItem sub{};
        sub.sub_item = 2;
        sub.text = (char16_t *)kbd_code_key_text(row->code, 1);
        qw_send(list, LVM_SETITEMTEXTW, (uint64_t)item, (int64_t)(intptr_t)&sub);
    }
    return true;
}

void kbd_dlg_show_conflicts(QwHwnd page) {
    qw_set_dlg_item_text(page, KBD_DLG_CONFLICTS, u"<nothing>");
    QwHwnd hk = shortcut_hotkey(page);
    uint32_t key = hk ? shortcut_key_part((uint32_t)qw_send(hk, HKM_GETHOTKEY, 0, 0)) : 0;
    if (!key) return;
    const KeyCommand *current = kbd_dlg_current_row(page);
    int found = 0;
    for (const KeyCommand &r : KeyCommandTable) {
        if (!r.name || !(r.flags & KEYF_CONFIG)) continue;
        // Rows sharing the current command's code are that command.
        if (current && r.code == current->code) continue;
        if (shortcut_key_part(shortcut_row_key(r)) != key) continue;
        std::u16string text = std::u16string(r.name) + u":\t" + r.description + u"\t(" +
                              kbd_code_key_text(r.code, 1) + u")";
        if (++found > 1) text += u" (and others)";
        qw_set_dlg_item_text(page, KBD_DLG_CONFLICTS, text.c_str());
    }
}
