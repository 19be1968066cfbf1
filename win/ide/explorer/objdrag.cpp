// Dragging objects out of an object list (see objdrag.h).
#include "ide/explorer/objdrag.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "controls/pictures/resources.h"
#include "controls/views/lvtv.h"
#include "host/draw/gdihandles.h"
#include "host/system/filemap.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/popupmenu.h"
#include "ide/explorer/objlist.h"

namespace {

// A new page-file mapping holding the bytes; 0 when the system refuses one.
QwFileMapping objdrag_share(const void *bytes, size_t n) {
    QwFileMapping m = qw_create_file_mapping(QW_PAGE_FILE, PAGE_READWRITE, 0, (uint32_t)n, nullptr);
    void *view = m ? qw_map_view_of_file(m, FILE_MAP_WRITE, 0, 0, n) : nullptr;
    if (!view) {
        if (m) qw_close_file_mapping(m);
        return 0;
    }
    memcpy(view, bytes, n);
    qw_unmap_view_of_file(view);
    return m;
}

// The message sent with the bytes in a mapping that lives only while it is sent.
int64_t objdrag_send_shared(QwHwnd to, uint32_t msg, QwHwnd under, const void *bytes, size_t n) {
    QwFileMapping m = objdrag_share(bytes, n);
    if (!m) return 0;
    int64_t reply = qw_send(to, msg, (uint64_t)under, (int64_t)m);
    qw_close_file_mapping(m);
    return reply;
}

// A drag cursor, the program's own first, else the resource library's.
QwCursor objdrag_cursor(const char16_t *name) {
    QwCursor c = qw_load_cursor_named(name);
    return c ? c : (QwCursor)res_load_cursor(name);
}

// The command of a right-button drop: the first menu of "WSlistDrag" at the cursor, Move the
// default; Cancel when the menu cannot be had or nothing was chosen.
int64_t objdrag_menu_command(QwHwnd list, QwPoint at) {
    QwMenu menu = res_load_menu_anywhere(u"WSlistDrag");
    QwMenu popup = menu ? qw_get_sub_menu(menu, 0) : 0;
    int64_t command = 0;
    if (popup) {
        qw_set_menu_default_item(popup, (uint32_t)OBJDRAG_MOVE, false);
        command = qw_track_popup_menu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, list);
    }
    if (menu) qw_destroy_menu(menu);
    return command ? command : OBJDRAG_CANCEL;
}

}  // namespace

int64_t objlist_drag(QwHwnd list, int32_t item, bool right, uint32_t scope) {
    if (!list || !qw_is_window(list) || item < 0) return 0;
    DragTrackRecord d{};
    d.right = right;
    d.value = scope;
    d.callback = explorer_drag_over;
    qw_get_cursor_pos(&d.origin);
    QwPoint pointer = d.origin, corner{0, 0}, at{0, 0};
    qw_screen_to_client(list, &pointer);
    d.image = (QwImageList)qw_send(list, LVM_CREATEDRAGIMAGE, (uint64_t)item, (int64_t)(intptr_t)&corner);
    qw_send(list, LVM_GETITEMPOSITION, (uint64_t)item, (int64_t)(intptr_t)&at);
    d.hotspot = {pointer.x - corner.x, pointer.y - corner.y};
    d.offset = {pointer.x - at.x, pointer.y - at.y};
    if (objlist_selected_count(list) > 1) {
        d.move_cursor = objdrag_cursor(u"ExMulti");
        d.copy_cursor = objdrag_cursor(u"ExMultiC");
    } else {
        d.copy_cursor = objdrag_cursor(u"Copy");
    }
    uint32_t en = drag_track_run(list, &d);
    if (d.image) qw_image_list_destroy(d.image);
    if (d.move_cursor) qw_destroy_cursor(d.move_cursor);
    if (d.copy_cursor) qw_destroy_cursor(d.copy_cursor);
    if (en || d.dragging || !qw_is_window(list)) return 0;  // refused, ended by an error, or the list went
    // The drop point: the pointer where the button was released.
    QwPoint drop = d.release;
    qw_client_to_screen(list, &drop);
    QwHwnd under = qw_window_from_point(drop);
    int64_t command = right ? objdrag_menu_command(list, drop)
                            : qw_get_key_state(VK_CONTROL) < 0 ? OBJDRAG_COPY : OBJDRAG_MOVE;
    if (command != OBJDRAG_MOVE && command != OBJDRAG_COPY) return 0;
    if (under != list || command == OBJDRAG_COPY)
        return explorer_send_drop(under, list, drag_key_flags(command == OBJDRAG_COPY), drop, scope);
    // A move within the list: the item's icon goes to the drop point, less where it was held.
    QwPoint to{d.release.x - d.offset.x, d.release.y - d.offset.y};
    qw_send(list, LVM_SETITEMPOSITION32, (uint64_t)item, (int64_t)(intptr_t)&to);
    return 0;
}

uint32_t drag_key_flags(bool copy) {
    uint32_t keys = 0;
    if (copy || qw_get_key_state(VK_CONTROL) < 0) keys |= DROP_KEY_COPY;
    if (qw_get_key_state(VK_SHIFT) < 0) keys |= DROP_KEY_SHIFT;
    return keys;
}

QwHwnd explorer_drop_target(QwHwnd w) {
    for (; w && qw_is_window(w); w = qw_get_parent(w))
        if (qw_send(w, WSM_IS_DROP_TARGET, 0, 0)) return w;
    return 0;
}

int64_t explorer_send_drop(QwHwnd under, QwHwnd source_list, uint32_t keys, QwPoint at, uint32_t scope) {
    QwHwnd target = explorer_drop_target(under);
    if (!target) return 0;
    int32_t length = 0;
    char16_t *names = objlist_selected_names(source_list, &length);
    if (!names) return 0;
    // The head, then the names short enough to go, each ended by NUL, and one more NUL.
    std::vector<char16_t> list;
    for (const char16_t *p = names; *p; p += std::char_traits<char16_t>::length(p) + 1) {
        size_t n = std::char_traits<char16_t>::length(p);
        if (n < (size_t)OBJDRAG_NAME_LIMIT) list.insert(list.end(), p, p + n + 1);
    }
    free(names);
    list.push_back(0);
    std::vector<uint8_t> block(sizeof(DropBlock) + list.size() * sizeof(char16_t), 0);
    DropBlock *drop = reinterpret_cast<DropBlock *>(block.data());
    drop->names_offset = sizeof(DropBlock) / sizeof(char16_t);
    drop->keys = keys;
    drop->scope = scope;
    drop->x = at.x;
    drop->y = at.y;
    memcpy(block.data() + sizeof(DropBlock), list.data(), list.size() * sizeof(char16_t));
    return objdrag_send_shared(target, WSM_DROP, under, block.data(), block.size());
}

int64_t explorer_drag_over(QwPoint at, uint32_t scope) {
    QwHwnd under = qw_window_from_point(at);
    QwHwnd target = explorer_drop_target(under);
    if (!target) return 0;
    DragOverBlock over{0, drag_key_flags(false), scope, at.x, at.y};
    return objdrag_send_shared(target, WSM_DRAGOVER, under, &over, sizeof over);
}

std::vector<uint8_t> drop_block_take(int64_t handle) {
    std::vector<uint8_t> bytes;
    if (handle <= 0 || handle > UINT32_MAX) return bytes;
    const uint8_t *view = (const uint8_t *)qw_map_view_of_file((QwFileMapping)handle, FILE_MAP_READ, 0, 0, 0);
    if (!view) return bytes;
    size_t size = qw_view_size(view), units = size / sizeof(char16_t);
    uint32_t offset = 0;
    if (size >= sizeof(DropBlock)) memcpy(&offset, view, sizeof offset);
    // Each name up to its NUL, then the NUL that ends the list, all inside the block.
    bool ended = false;
    if (size >= sizeof(DropBlock) && offset >= sizeof(DropBlock) / sizeof(char16_t)) {
        const char16_t *text = reinterpret_cast<const char16_t *>(view);
        for (size_t k = offset; k < units && !ended;) {
            if (!text[k]) {
                ended = true;
                break;
            }
            while (k < units && text[k]) k++;
            k++;  // past the name's NUL
        }
    }
    if (ended) bytes.assign(view, view + size);
    qw_unmap_view_of_file(view);
    return bytes;
}

bool drag_over_block_take(int64_t handle, DragOverBlock *out) {
    if (handle <= 0 || handle > UINT32_MAX || !out) return false;
    const void *view = qw_map_view_of_file((QwFileMapping)handle, FILE_MAP_READ, 0, 0, 0);
    if (!view) return false;
    bool ok = qw_view_size(view) >= sizeof(DragOverBlock);
    if (ok) memcpy(out, view, sizeof *out);
    qw_unmap_view_of_file(view);
    return ok;
}
