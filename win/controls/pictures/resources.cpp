// The program's and the resource library's resources (see resources.h): res_find,
// res_load_image, res_load_icon, res_load_cursor, res_load_menu, res_library_menu,
// res_session_menu, res_library_loaded, popup_menu_choose, popup_menu_show.
#include "controls/pictures/resources.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "controls/pictures/dib.h"
#include "controls/pictures/imageload.h"
#include "host/draw/icon.h"
#include "host/system/resource.h"
#include "host/draw/image.h"
#include "host/window/menutemplate.h"
#include "host/window/popupmenu.h"

static bool resources_name_is(const char *line, size_t n, const char16_t *name) {
    std::string want = image_path_utf8(name);
    if (want.size() != n) return false;
    for (size_t i = 0; i < n; i++) {
        char a = line[i], b = want[i];
        if (a >= 'a' && a <= 'z') a = (char)(a - 32);
        if (b >= 'a' && b <= 'z') b = (char)(b - 32);
        if (a != b) return false;
    }
    return true;
}

uint8_t *res_find(int module, uint32_t type, const char16_t *name, size_t *length) {
    *length = 0;
    if ((module != RES_PROGRAM && module != RES_LIBRARY) || !name || !name[0]) return nullptr;
    size_t n = 0;
    uint8_t *names = resource_read(module == RES_LIBRARY ? RES_LIBRARY_NAMES : RES_NAMES, &n);
    if (!names) return nullptr;
    uint32_t id = 0;
    // Lines "type<TAB>name<TAB>id".
    for (const char *p = reinterpret_cast<const char *>(names), *end = p + n; p < end && !id;) {
        const char *eol = static_cast<const char *>(memchr(p, '\n', (size_t)(end - p)));
        if (!eol) eol = end;
        const char *t1 = static_cast<const char *>(memchr(p, '\t', (size_t)(eol - p)));
        const char *t2 = t1 ? static_cast<const char *>(memchr(t1 + 1, '\t', (size_t)(eol - t1 - 1))) : nullptr;
        if (t2 && strtoul(p, nullptr, 10) == type && resources_name_is(t1 + 1, (size_t)(t2 - t1 - 1), name))
            id = (uint32_t)strtoul(t2 + 1, nullptr, 10);
        p = eol + 1;
    }
    free(names);
    return id ? resource_read(id, length) : nullptr;
}

QwGlobal res_load_image(int module, const char16_t *name, int recolour, bool premultiply) {
    size_t n = 0;
    if (uint8_t *bytes = res_find(module, RES_T_BITMAP, name, &n)) {
        // The resource is a packed DIB: copied whole into a block when its header fits it,
        // recoloured, then uncompressed.
        DibLayout l;
        QwGlobal dib = dib_layout(bytes, n, &l) ? qw_global_alloc(GMEM_MOVEABLE, n) : 0;
        if (uint8_t *d = dib ? static_cast<uint8_t *>(qw_global_lock(dib)) : nullptr) {
            memcpy(d, bytes, n);
            if (recolour) dib_map_syscolors(d, n, recolour);
            qw_global_unlock(dib);
        }
        free(bytes);
        if (dib && !dib_uncompress(&dib)) {
            qw_global_free(dib);
            dib = 0;
        }
        if (dib) return dib;
    }
    if (uint8_t *bytes = res_find(module, RES_T_RCDATA, name, &n)) {
        QwGlobal dib = image_memory_to_dib(bytes, n, premultiply);
        free(bytes);
        return dib;
    }
    return 0;
}

// An icon or cursor of a group resource of the program, then of the library.
static QwGdiObj resources_icon(uint32_t type, uint32_t as, const char16_t *name) {
    for (int module : {RES_PROGRAM, RES_LIBRARY}) {
        size_t n = 0;
        uint8_t *bytes = res_find(module, type, name, &n);
        if (!bytes) continue;
        QwGdiObj icon = qw_icon_from_file_bytes(bytes, n, as, 0, 0);
        free(bytes);
        if (icon) return icon;
    }
    return 0;
}

QwGdiObj res_load_icon(const char16_t *name) { return resources_icon(RES_T_GROUP_ICON, IMAGE_ICON, name); }
QwGdiObj res_load_cursor(const char16_t *name) { return resources_icon(RES_T_GROUP_CURSOR, IMAGE_CURSOR, name); }

QwMenu res_load_menu(int module, const char16_t *name) {
    size_t n = 0;
    uint8_t *bytes = res_find(module, RES_T_MENU, name, &n);
    QwMenu menu = bytes ? qw_load_menu_indirect(bytes, n) : 0;
    free(bytes);
    return menu;
}

QwMenu res_library_menu(const char16_t *name) { return res_load_menu(RES_LIBRARY, name); }
bool res_library_loaded() { return resource_find(RES_LIBRARY_NAMES) != nullptr; }
QwMenu res_session_menu() { return res_load_menu(RES_PROGRAM, u"SessionMenu"); }

QwMenu res_load_menu_anywhere(const char16_t *name) {
    QwMenu menu = res_load_menu(RES_LIBRARY, name);
    return menu ? menu : res_load_menu(RES_PROGRAM, name);
}

int64_t popup_menu_choose(QwHwnd owner, const char16_t *name, int32_t x, int32_t y) {
    QwMenu menu = res_load_menu_anywhere(name);
    if (!menu) return -1;
    QwMenu popup = qw_get_sub_menu(menu, 0);
    int64_t command = popup ? qw_track_popup_menu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, owner) : 0;
    qw_destroy_menu(menu);
    return command;
}

int64_t popup_menu_show(QwHwnd owner, const char16_t *name, int32_t x, int32_t y) {
    QwMenu menu = res_load_menu_anywhere(name);
    if (!menu) return -1;
    QwMenu popup = qw_get_sub_menu(menu, 0);
    int64_t shown = popup ? qw_track_popup_menu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, owner) : 0;
    qw_destroy_menu(menu);
    return shown;
}
