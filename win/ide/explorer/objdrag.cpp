// Dragging objects out of an object list (see objdrag.h).
#include "ide/explorer/objdrag.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "ide/explorer/objlist.h"
#include "ide/explorer/wstree.h"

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
    return qw_send(target, WSM_DROP, (uint64_t)under, (int64_t)(intptr_t)drop);
}

int64_t explorer_drag_over(QwPoint at, uint32_t scope) {
    QwHwnd under = qw_window_from_point(at);
    QwHwnd target = explorer_drop_target(under);
    if (!target) return 0;
    DragOverBlock over{0, drag_key_flags(false), scope, at.x, at.y};
    return qw_send(target, WSM_DRAGOVER, (uint64_t)under, (int64_t)(intptr_t)&over);
}
