// The Animation object's methods and window procedure. See animation.h.
#include "controls/animation.h"

#include "controls/pictures/resources.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/events/evmessage.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/props/coords.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "memory/pockutil.h"
#include "status.h"

bool anim_opening = false;

namespace {

const char ANIM_SOURCE[] = "animatio";
enum AnimationLine {
    ANIM_L_MISSING = 701, ANIM_L_MODULE = 702, ANIM_L_RESOURCE = 703, ANIM_L_VERSION = 704, ANIM_L_NO_SOURCE = 705
};
const uint32_t ANIM_FILE_ERROR_2 = 102;
// The longest path of a clip, with its terminating 0.
const size_t ANIM_PATH_UNITS = 300;

QwHwnd animation_window(Word index) { return (QwHwnd)gui_object_hwnd(index); }

// The control took the clip's size: the object's stored Posn and Size follow its window.
void animation_keep_extent(Word index, QwHwnd w) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    uint8_t *p = gui_parent_record(r);
    QwHwnd pw = p && gui_kind_is_window(p[GREC_KIND]) ? (QwHwnd)gui_rec_u64(p, GREC_HWND) : 0;
    QwRect rect = gui_frame_inner_rect(r, w, gui_window_rect_in(pw, w));
    float ps[4];
    int coord = gui_effective_coord(r);
    pixels_to_coord_rect(r, &rect, ps, nullptr, coord < 0 ? COORD_REAL : coord);
    for (int i = 0; i < 4; i++) gui_rec_set_float(r, GREC_POSN + 4 * i, ps[i]);
}

// The message's source made the object's File: a file name (3 items) or (module, resource)
// (4 items), both checked by the method's reader.
void animation_take_source(Word index) {
    Word n = qdq_message_length();
    if (n == 3) {
        gui_held_set(index, GS_FILE, ws_counted(qdq_message_param(1)));
    } else if (n == 4) {
        Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(pair)[0] = ws_counted(qdq_message_param(1));
        ws_array_data(pair)[1] = ws_counted(qdq_message_param(2));
        gui_held_set(index, GS_FILE, ws_word(pair));
    }
}

// A File of a resource number alone names the program's own resource of that number.
int32_t animation_number_file(Word index) {
    Word v = gui_held_value(index, GS_FILE);
    Word *a = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE || ws_is_char_type(ws_elem_type(a)) || ws_array_count(a) != 1)
        return ANIM_NO_RESOURCE;
    return pk_item_as_int(a, 0, ANIM_NO_RESOURCE);
}

// The object's File: the path (".AVI" added to a name without an extension, or ".avi" when only
// that file is there), a resource by name or number (a number alone names one of the program's
// own), and the kind.
int animation_file(Word index, char16_t path[ANIM_PATH_UNITS], const char16_t **resource, int32_t *number) {
    *resource = nullptr;
    *number = ANIM_NO_RESOURCE;
    int kind = gui_file_property(index, path, u".AVI", ANIM_PATH_UNITS, resource, number);
    gui_file_small_extension(path, u".AVI");
    if (kind == GFK_EMPTY && !*resource && *number == ANIM_NO_RESOURCE) *number = animation_number_file(index);
    return kind;
}

struct AnimationOpeningFlag {
    AnimationOpeningFlag() { anim_opening = true; }
    ~AnimationOpeningFlag() { anim_opening = false; }
};

bool animation_comctl_takes_resources() {
    int32_t major = 0, minor = 0;
    qw_comctl_version(&major, &minor);
    return major > 4 || (major == 4 && minor > 70);
}

}  // namespace

void animation_open_at_creation(QwHwnd w) {
    Word index = gui_window_object(w);
    if (!index || gui_object_class(index) != GC_ANIMATION) return;
    char16_t path[ANIM_PATH_UNITS];
    const char16_t *resource;
    int32_t number;
    int kind = animation_file(index, path, &resource, &number);
    int64_t source = 0;
    if (kind == GFK_AVI) {
        source = (int64_t)(intptr_t)path;
    } else if (kind == GFK_EMPTY && animation_comctl_takes_resources()) {
        qw_animate_resource = anim_find_resource;
        source = resource ? (int64_t)(intptr_t)resource : number > 0 && number <= 0xFFFF ? number : 0;
    }
    if (!source) return;
    AnimationOpeningFlag opening;
    if (qw_send(w, ACM_OPENW, 0, source) && !(qw_get_window_long(w, GWL_STYLE) & ACS_CENTER))
        animation_keep_extent(index, w);
}

uint8_t *anim_find_resource(const char16_t *name, size_t *length) {
    return res_find(RES_PROGRAM, RES_T_AVI, name, length);
}

int anim_open_resource(const char16_t *module, const char16_t *resource, int32_t number, int kind, Word index) {
    QwHwnd w = animation_window(index);
    switch (kind) {
    case GFK_DLL: case GFK_OCX: case GFK_EXE:
        (void)module;  // no module can be loaded here
        err_raise(ANIM_FILE_ERROR_2, 0, 0, ANIM_SOURCE, ANIM_L_MODULE);
    case GFK_EMPTY: {
        if (!resource && (number <= 0 || number > 0xFFFF))
            err_raise(EN_DOMAIN, 0, 0, ANIM_SOURCE, ANIM_L_NO_SOURCE);
        if (!animation_comctl_takes_resources()) {
            status_output(u"Version 4.71 or above of COMCTL32.DLL is required to load an AVI resource.", STATUS_ERROR);
            err_raise(EN_NONCE, 0, 0, ANIM_SOURCE, ANIM_L_VERSION);
        }
        qw_animate_resource = anim_find_resource;
        int64_t source = resource ? (int64_t)(intptr_t)resource : number;
        if (!w || !qw_send(w, ACM_OPENW, 0, source)) err_raise(EN_DOMAIN, 0, 0, ANIM_SOURCE, ANIM_L_RESOURCE);
        return 1;
    }
    default: return 0;
    }
}

int anim_open(Word index) {
    anim_close(index);
    QwHwnd w = animation_window(index);
    if (!w) return 0;
    char16_t path[ANIM_PATH_UNITS];
    const char16_t *resource;
    int32_t number;
    int kind = animation_file(index, path, &resource, &number);
    AnimationOpeningFlag opening;  // cleared however the open ends, errors included
    if (kind != GFK_AVI) return anim_open_resource(path, resource, number, kind, index);
    if (qw_send(w, ACM_OPENW, 0, (int64_t)(intptr_t)path)) {
        if (!(qw_get_window_long(w, GWL_STYLE) & ACS_CENTER)) animation_keep_extent(index, w);
        return 1;
    }
    if (!gui_file_readable(path)) err_raise(ANIM_FILE_ERROR_2, 0, 0, ANIM_SOURCE, ANIM_L_MISSING);
    status_output(u"AVI file includes sound data or is in a format not supported by the Animation object.", STATUS_ERROR);
    return 0;
}

void anim_close(Word index) {
    QwHwnd w = animation_window(index);
    if (!w) return;
    qw_send(w, ACM_STOP, 0, 0);
    wprop_remove(w, WPROP_ANIM_MODULE);  // its module, were one loaded, would be freed here
    qw_send(w, ACM_OPENW, 0, 0);
}

void animation_stop(Word index) { anim_close(index); }

int anim_method(Word index, int64_t event, const int32_t numbers[3]) {
    QwHwnd w = animation_window(index);
    if (!w) return 0;
    switch (event) {
    case ANIM_EV_OPEN:
        animation_take_source(index);
        return anim_open(index);
    case ANIM_EV_CLOSE:
        anim_close(index);
        qw_invalidate_rect(w, nullptr, true);
        return 1;
    case ANIM_EV_PLAY: {
        uint32_t from = (uint32_t)numbers[1] & 0xFFFF, to = numbers[2] < 0 ? 0xFFFF : (uint32_t)numbers[2] & 0xFFFF;
        return (int)qw_send(w, ACM_PLAY, (uint64_t)(int64_t)numbers[0], (int64_t)(from | to << 16));
    }
    case ANIM_EV_STOP: return (int)qw_send(w, ACM_STOP, 0, 0);
    default: return 0;
    }
}

