// The recently used workspaces (see recentws.h).
//
// Routines: recent_ws_load, recent_ws_push, recent_ws_add, recent_ws_save, recent_ws_free,
// recent_ws_menu_add, recent_ws_menu_remove, recent_ws_label, recent_ws_open.
#include "ide/recentws.h"

#include <vector>

#include "app.h"
#include "config.h"
#include "editor/findrepdlg.h"
#include "editor/status.h"
#include "host/window/keyboard.h"
#include "ide/idecommand.h"
#include "ide/menustate.h"
#include "memory/ws.h"
#include "remote/link.h"
#include "sysfns/sysvar.h"

namespace {

std::vector<std::u16string> recent_list;
size_t recent_length;  // 0: not read
QwMenu recent_menu;

std::u16string decimal(int n) {
    std::u16string digits;
    do digits.insert(digits.begin(), (char16_t)(u'0' + n % 10));
    while (n /= 10);
    return digits;
}

}  // namespace

void recent_ws_load() {
    if (recent_length) return;
    int32_t length = config_value_int(u"files\\file_stack_size", RECENT_WS_DEFAULT_LENGTH);
    if (length >= RECENT_WS_LENGTH_LIMIT || length < 1) length = RECENT_WS_DEFAULT_LENGTH;
    recent_length = (size_t)length;
    recent_list.clear();
    for (size_t i = 0; i < recent_length; i++) {
        const char16_t *v = config_value((u"files\\last_ws" + decimal((int)i)).c_str());
        if (!v || !*v) break;
        recent_list.push_back(v);
    }
}

void recent_ws_push(const std::u16string &path) {
    if (path.empty()) return;
    recent_ws_load();
    mru_insert(recent_list, recent_length, path, [](const std::u16string &a, const std::u16string &b) { return a == b; });
}

void recent_ws_add() {
    Word v = wsid_value();
    if (!ws_is_block(v)) return;
    const Word *r = ws_ptr(v);
    std::u16string path;
    const char32_t *c = reinterpret_cast<const char32_t *>(ws_array_data(const_cast<Word *>(r)));
    for (Word i = 0, n = ws_array_count(r); i < n; i++) {
        char32_t ch = c[i];
        if (ch >= 0x10000) {
            path += (char16_t)(0xD800 + ((ch - 0x10000) >> 10));
            path += (char16_t)(0xDC00 + ((ch - 0x10000) & 0x3FF));
        } else {
            path += (char16_t)ch;
        }
    }
    recent_ws_push(path);
}

int recent_ws_save() {
    int result = 1;
    if (app_runtime) return result;
    for (size_t i = 0; i < recent_list.size(); i++)
        result = config_write_string((u"files\\last_ws" + decimal((int)i)).c_str(), recent_list[i].c_str());
    return result;
}

void recent_ws_free() {
    recent_ws_menu_remove();
    recent_list.clear();
    recent_length = 0;
}

void recent_ws_menu_remove() {
    if (!recent_menu || recent_list.empty()) {
        recent_menu = 0;
        return;
    }
    QwMenu m = recent_menu;
    recent_menu = 0;
    int at = -1;
    for (int i = qw_get_menu_item_count(m); i-- > 0;)
        if (qw_get_menu_item_id(m, i) == RECENT_WS_FIRST) {
            at = i;
            break;
        }
    if (at < 1) return;
    while (qw_remove_menu(m, (uint32_t)(at - 1), MF_BYPOSITION)) {}
}

void recent_ws_menu_add(QwMenu menu) {
    if (!menu || recent_list.empty()) return;
    if (!menu_find_item(menu, IDE_CMD_WSLOAD)) return;
    recent_ws_menu_remove();
    recent_menu = menu;
    qw_append_menu(menu, MF_SEPARATOR, (uint64_t)RECENT_WS_SEPARATOR, nullptr);
    for (size_t i = 0; i < recent_list.size(); i++)
        qw_append_menu(menu, 0, (uint64_t)(RECENT_WS_FIRST + (int32_t)i), recent_ws_label(recent_list[i], (int)i).c_str());
}

std::u16string recent_ws_label(const std::u16string &path, int index) {
    if (index >= 0 && index <= 8) return u"&" + decimal(index + 1) + u" " + path;
    if (index == 9) return u"1&0 " + path;
    if (index >= 10) return path;
    if (remote_link_up()) return u"\"" + path + u"\"";
    size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string::npos || slash + 1 == path.size()) return path;
    std::u16string file = path.substr(slash + 1), folder = path.substr(0, slash);
    size_t dot = file.find(u'.');
    if (dot != std::u16string::npos) file.resize(dot);
    return file + u" in " + folder;
}

void recent_ws_open(int32_t command) {
    int index = command - RECENT_WS_FIRST;
    if (index < 0 || (size_t)index >= recent_list.size()) return;
    std::u32string name;
    const std::u16string &p = recent_list[(size_t)index];
    for (size_t i = 0; i < p.size() && name.size() < (size_t)IDE_FILE_NAME_MAX - 1; i++) {
        char32_t c = p[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < p.size()) c = 0x10000 + ((c - 0xD800) << 10) + (char32_t)(p[++i] - 0xDC00);
        name += c;
    }
    bool shift = (qw_get_key_state(VK_SHIFT) & 0x8000) != 0;
    ide_post_session_command(shift ? IDE_CMD_WSXLOAD : IDE_CMD_WSLOAD, name.c_str());
}

int recent_ws_count() { return (int)recent_list.size(); }

const std::u16string *recent_ws_entry(int index) {
    return index >= 0 && (size_t)index < recent_list.size() ? &recent_list[(size_t)index] : nullptr;
}
