// The smaller services of GUI objects (see objservices.h).
#include "gui/objservices.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "com/accel.h"
#include "controls/bars/bars.h"
#include "controls/pictures/picobjects.h"
#include "err.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/shadow.h"
#include "gui/windows/winprops.h"
#include "host/draw/image.h"
#include "host/window/cursor.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/nameclass.h"

static const char *const OBJSERVICES_SOURCE = "objects";
static const int32_t OBJSERVICES_STYLE_LONGS[2] = {GWL_STYLE, GWL_EXSTYLE};

// ---- Stored values ----

// The first item of the property-value vector (the 6-item vector), or 0.
static Word objservices_first_item(Word index) {
    Word *b = gui_object_block(index);
    if (!b || !ws_is_block(b[GOB_CLASS_BLOCK])) return 0;
    Word pv = ws_ptr(b[GOB_CLASS_BLOCK])[GCB_PROPERTIES];
    Word first = ws_is_block(pv) ? ws_array_data(ws_ptr(pv))[0] : 0;
    return ws_is_block(first) ? first : 0;
}

static void objservices_store(Word *cell, Word value) {
    ws_add_ref(value);
    Word old = *cell;
    *cell = value;
    slot_release(&old);
}

// The held value of a slot replaced by a counted copy of value (0 clears).
static void objservices_hold(Word index, int slot, Word value) {
    ws_add_ref(value);
    gui_held_set(index, slot, value);
}

// ---- Accelerators ----

int gui_set_accelerator(Word index, Word value, int store) {
    uint8_t *container = gui_container_data(index);
    if (!container) return 0;
    uint64_t window = gui_object_hwnd(gui_rec_index(container));
    if (ws_is_block(value)) {
        Word *a = ws_ptr(value);
        int32_t key = (int16_t)pk_item_as_int(a, 0, 0), shift = (int16_t)pk_item_as_int(a, 1, 0);
        if (!accel_set(window, index, key, shift)) err_raise(EN_LIMIT, 0, 0, OBJSERVICES_SOURCE, 1);
    } else {
        accel_remove(window, index);
    }
    if (store) objservices_hold(index, GS_ACCELERATOR, ws_is_block(value) ? value : 0);
    return 1;
}

// ---- Splitters ----

// The window object a Splitter value names; DOMAIN ERROR when it names none.
static Word objservices_split_window(Word value) {
    Word index = ws_is_block(value) ? gui_index_of_value(value) : 0;
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    if (!r || r[GREC_KIND] != GK_WINDOW) err_raise(EN_DOMAIN, 0, 0, OBJSERVICES_SOURCE, 2);
    return index;
}

void gui_set_split_objects(Word splitter, Word first, Word second) {
    Word *b = splitter ? gui_object_block(splitter) : nullptr;
    if (b && !ws_is_block(first)) first = b[GOB_SPLIT_FIRST];
    if (b && !ws_is_block(second)) second = b[GOB_SPLIT_SECOND];
    Word one = ws_is_block(first) ? objservices_split_window(first) : 0;
    Word two = ws_is_block(second) ? objservices_split_window(second) : 0;
    if (one && two && gui_parent_index(one) != gui_parent_index(two))
        err_raise(EN_DOMAIN, 0, 0, OBJSERVICES_SOURCE, 3);
    if (!b) return;
    for (Word w : {one, two}) {
        if (!w) continue;
        uint8_t *r = gui_object_get(w);
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GF_SPLIT_PENDING);
    }
    if (b[GOB_SPLIT_FIRST] != first) objservices_store(&b[GOB_SPLIT_FIRST], first);
    if (b[GOB_SPLIT_SECOND] != second) objservices_store(&b[GOB_SPLIT_SECOND], second);
    qw_send(gui_object_hwnd(splitter), GUI_MSG_SPLIT, one ? gui_object_hwnd(one) : 0,
            two ? (int64_t)gui_object_hwnd(two) : 0);
}

// ---- Style bits ----

void gui_read_six_ints(Word index, int32_t out[GUI_STYLE_WORDS]) {
    memset(out, 0, GUI_STYLE_WORDS * sizeof(int32_t));
    Word *b = gui_object_block(index);
    Word first = b ? objservices_first_item(index) : 0;
    Word v = first ? ws_array_data(ws_ptr(first))[GPV_STYLE_BITS] : 0;
    if (!ws_is_block(v)) return;
    for (int i = 0; i < GUI_STYLE_WORDS; i++) out[i] = pk_item_as_int(ws_ptr(v), i, 0);
}

void gui_store_style_bits(Word index, const int32_t bits[GUI_STYLE_WORDS]) {
    if (!objservices_first_item(index)) gui_object_extra_ensure(index);
    if (!objservices_first_item(index)) return;
    Word *v = ws_alloc_array(ET_INT32, 1, GUI_STYLE_WORDS);
    memcpy(ws_array_data(v), bits, GUI_STYLE_WORDS * sizeof(int32_t));
    Word held = ws_word(v);
    objservices_store(&ws_array_data(ws_ptr(objservices_first_item(index)))[GPV_STYLE_BITS], held);
    slot_release(&held);
}

void gui_keep_style_words(Word index, const uint32_t bits[3], const uint32_t mask[3]) {
    if (!(mask[0] | mask[1] | mask[2])) return;
    int32_t six[GUI_STYLE_WORDS];
    gui_read_six_ints(index, six);
    for (int i = 0; i < 3; i++) {
        six[2 * i] = (int32_t)(((uint32_t)six[2 * i] & ~mask[i]) | (bits[i] & mask[i]));
        six[2 * i + 1] |= (int32_t)mask[i];
    }
    gui_store_style_bits(index, six);
}

// The window's styles are its window longs; objects of other kinds and the third (class)
// style have none, and read 0.
void gui_apply_style_bits(Word index, const int32_t pairs[GUI_STYLE_WORDS]) {
    uint8_t *r = gui_object_get(index);
    uint64_t window = gui_kind_is_window(r[GREC_KIND]) ? gui_object_hwnd(index) : 0;
    int32_t stored[GUI_STYLE_WORDS];
    gui_read_six_ints(index, stored);
    for (int k = 0; k < 3; k++) {
        uint32_t value = pairs[2 * k], mask = pairs[2 * k + 1];
        uint32_t current = window && k < 2 ? (uint32_t)qw_get_window_long(window, OBJSERVICES_STYLE_LONGS[k]) : 0;
        uint32_t merged = (current & ~mask) | (value & mask);
        stored[2 * k] = (int32_t)merged;
        stored[2 * k + 1] |= (int32_t)mask;
        if (window && k < 2) qw_set_window_long(window, OBJSERVICES_STYLE_LONGS[k], (int64_t)merged);
    }
    gui_store_style_bits(index, stored);
}

// ---- Files ----

struct ObjservicesFileKind {
    const char16_t *extension;
    int kind;
};
static const ObjservicesFileKind ObjservicesFileKindTable[] = {
    {u"EXE", GFK_EXE}, {u"DLL", GFK_DLL}, {u"OCX", GFK_OCX},   {u"PNG", GFK_PNG},
    {u"JPG", GFK_JPEG}, {u"JPEG", GFK_JPEG}, {u"GIF", GFK_GIF}, {u"AVI", GFK_AVI},
    {u"ICO", GFK_ICO}, {u"CUR", GFK_CURSOR}, {u"ANI", GFK_CURSOR}, {u"BMP", GFK_BMP},
    {u"WMF", GFK_WMF},
};

static char16_t objservices_upper(char16_t c) { return c >= u'a' && c <= u'z' ? (char16_t)(c - 32) : c; }

// The extension after the last full stop of the name's last component, or null.
static const char16_t *objservices_extension(const char16_t *name) {
    const char16_t *dot = nullptr;
    for (const char16_t *p = name; *p; p++) {
        if (*p == u'.') dot = p;
        else if (*p == u'/' || *p == u'\\') dot = nullptr;
    }
    return dot ? dot + 1 : nullptr;
}

int gui_file_kind(const char16_t *name) {
    if (!name || !*name) return GFK_EMPTY;
    const char16_t *ext = objservices_extension(name);
    if (!ext) return GFK_OTHER;
    for (const ObjservicesFileKind &row : ObjservicesFileKindTable) {
        size_t i = 0;
        while (row.extension[i] && objservices_upper(ext[i]) == row.extension[i]) i++;
        if (!row.extension[i] && !ext[i]) return row.kind;
    }
    return GFK_OTHER;
}

// The characters of a simple character array into out (NUL-terminated, what fits); answers
// the length, 0 for anything else.
static size_t objservices_chars(Word value, char16_t *out, size_t capacity) {
    out[0] = 0;
    if (!ws_is_block(value) || !capacity) return 0;
    Word *a = ws_ptr(value);
    int t = ws_elem_type(a);
    if (ws_kind(a) != BK_SIMPLE || (t != ET_CHARAV && t != ET_CHAR8 && t != ET_CHAR16 && t != ET_CHAR32)) return 0;
    char32_t wide[256];
    size_t n = (size_t)pk_chars_to_str32(a, wide, 255);
    if (n > capacity - 1) n = capacity - 1;
    for (size_t i = 0; i < n; i++) out[i] = wide[i] > 0xFFFF ? u'?' : (char16_t)wide[i];
    out[n] = 0;
    return n;
}

static void objservices_append(char16_t *out, size_t capacity, const char16_t *tail) {
    size_t n = 0;
    while (out[n]) n++;
    while (*tail && n + 1 < capacity) out[n++] = *tail++;
    out[n] = 0;
}

bool gui_file_readable(const char16_t *path) {
    int fd = open(image_path_utf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void gui_file_small_extension(char16_t *path, const char16_t *extension) {
    size_t n = std::char_traits<char16_t>::length(path), e = std::char_traits<char16_t>::length(extension);
    if (n <= e || std::char_traits<char16_t>::compare(path + n - e, extension, e) || gui_file_readable(path)) return;
    std::u16string lower(path, n);
    for (size_t i = n - e; i < n; i++)
        if (lower[i] >= u'A' && lower[i] <= u'Z') lower[i] = (char16_t)(lower[i] + 32);
    if (gui_file_readable(lower.c_str())) std::char_traits<char16_t>::copy(path, lower.c_str(), n + 1);
}

static char16_t objservices_resource_buffer[256];

int gui_file_property(Word index, char16_t *out, const char16_t *extension, size_t capacity,
                      const char16_t **resource_text, int32_t *resource_number) {
    if (!capacity) return GFK_EMPTY;
    out[0] = 0;
    Word value = gui_held_value(index, GS_FILE);
    Word *a = value ? ws_ptr(value) : nullptr;
    if (a && ws_kind(a) == BK_NESTED && ws_array_count(a) >= 2) {
        Word file = ws_array_data(a)[0], resource = ws_array_data(a)[1];
        Word *res = ws_is_block(resource) ? ws_ptr(resource) : nullptr;
        if (res && objservices_chars(resource, objservices_resource_buffer, 256)) {
            if (resource_text) *resource_text = objservices_resource_buffer;
        } else if (res && resource_number) {
            *resource_number = pk_item_as_int(res, 0, 0);
        }
        if (!objservices_chars(file, out, capacity)) return GFK_EMPTY;
        if (!objservices_extension(out)) objservices_append(out, capacity, u".DLL");
    } else {
        objservices_chars(value, out, capacity);
    }
    if (out[0] && !objservices_extension(out) && extension) objservices_append(out, capacity, extension);
    return gui_file_kind(out);
}

// ---- Property exposure ----

int32_t gui_yield_setting = 0;

int32_t gui_expose_root_swap(int32_t value) {
    uint8_t *r = gui_object_get(GUI_ROOT);
    int32_t previous = (int32_t)gui_rec_u32(r, GREC_VSCROLL);
    gui_rec_set_u32(r, GREC_VSCROLL, (uint32_t)value);
    return previous;
}

// ---- Docking ----

// The symbol that names the object's space, or null.
static Word *objservices_name_symbol(Word index) {
    Word *b = gui_object_block(index);
    Word *space = b ? ns_space_of(b[GOB_SPACE]) : nullptr;
    return space && ws_is_block(space[NS_NAME]) ? ws_ptr(space[NS_NAME]) : nullptr;
}

// Whether the name is free in the host's space: absent, or present without a name class.
static int objservices_name_free(Word host, Word *symbol) {
    Word *name = pk_symbol_name_vector(symbol);
    LocalRoot held;
    roots_link(&held, ws_word(name));
    ns_push_frame();
    gui_enter_object_space(host);
    Word *e = sym_lookup_array(sym_probe, ws_ptr(held.value));
    int free_there = !e || sym_class(e) == NC_UNDEFINED;
    ns_pop_frame();
    roots_unlink(&held);
    slot_release(&held.value);
    return free_there;
}

int gui_dock_accepts(Word host, Word guest) {
    Word *symbol = objservices_name_symbol(guest);
    Word names = gui_object_extra_get(host, 0);
    if (!symbol || !ws_is_block(names)) return 0;
    Word *a = ws_ptr(names);
    int accepted = 0;
    if (ws_kind(a) == BK_NESTED) {
        for (Word i = 0, n = ws_array_count(a); i < n && !accepted; i++) {
            Word item = ws_array_data(a)[i];
            accepted = ws_is_block(item) && pk_chars_equal_name(ws_ptr(item), symbol);
        }
    } else {
        accepted = pk_chars_equal_name(a, symbol);
    }
    if (!accepted) return 0;
    if (gui_parent_index(guest) == host) return 1;
    return objservices_name_free(host, symbol);
}

// ---- Renumbering ----

void gui_renumber_object(Word owner, Word fresh) {
    uint8_t *r = gui_object_get(fresh);
    Word old = (Word)gui_rec_index(r);
    int cls = r[GREC_CLASS], kind = r[GREC_KIND];
    uint8_t *container = gui_class_has_property(GP_ACCELERATOR, cls) ? gui_container_data(owner) : nullptr;
    uint64_t cw = container ? gui_object_hwnd(gui_rec_index(container)) : 0;
    if (cw && wprop_find_window(cw)) {
        if (auto *t = reinterpret_cast<AccelTable *>(wprop_get(cw, WPROP_ACCEL)))
            for (uint32_t i = 0; i < t->allocated; i++)
                if (t->entries[i].object == (int32_t)old) t->entries[i].object = -(int32_t)fresh;
    }
    r = gui_object_get(fresh);
    gui_rec_set_u32(r, GREC_INDEX, (uint32_t)fresh);
    if (cls == GC_COOLBAND) {  // its window field holds its CoolBar's: only the band's id changes
        cband_renumber(old, fresh);
    } else if (cls == GC_TOOLBUTTON) {
        if (QwHwnd bar = tb_bar_of(fresh)) tb_renumber(bar, old, fresh);
    } else if (kind == GK_WINDOW || gui_kind_is_window(kind)) {
        uint64_t w = gui_object_hwnd(fresh);
        if (!w) return;
        bool own_window = cls == GC_FORM || cls == GC_SESSION || cls == GC_SUBFORM;
        if (!own_window) tc_renumber_child(fresh, old);
        wprop_set(w, WPROP_OBJECT, fresh);
        if (!own_window && qw_get_window_long(w, GWL_ID) != 0) qw_set_window_long(w, GWL_ID, (int64_t)fresh);
    } else if (cls == GC_TIMER) {
        int32_t ms = (int32_t)gui_rec_u32(r, GREC_TIMER_INTERVAL);
        timer_object_set(old, 0);
        if (ms > 0) timer_object_set(fresh, ms);
    }
}

void gui_move_to_parent(Word parent, Word index) {
    Word *b = gui_object_block(index), *p = gui_object_block(parent);
    Word *space = b ? ns_space_of(b[GOB_SPACE]) : nullptr;
    Word *target = p ? ns_space_of(p[GOB_SPACE]) : nullptr;
    if (!space || !target || index == GUI_ROOT) return;
    char16_t name[256];
    size_t n = gui_object_name(index, name, 256);
    if (!n) return;
    LocalRoot old;
    roots_link(&old, ws_counted(ws_word(gui_object_symbol(b, 0))));
    ns_push_frame();
    ns_set_current(ws_word(target));
    Word *e = sym_lookup(name, n, ET_CHAR16, sym_insert, 0);
    gui_unlink_object(index);
    gui_link_last_child(index, parent);
    if (ws_is_block(old.value) && e != ws_ptr(old.value)) {
        ns_bind_name(ws_word(space), e, 1);
        space = ns_space_of(gui_object_block(index)[GOB_SPACE]);
        Word prior = space[NS_PARENT];
        space[NS_PARENT] = ws_counted(ns_current()[NS_OWN_REF]);
        slot_release(&prior);
        name_expunge_keeps_gui = 1;
        name_expunge(ws_ptr(old.value));
        name_expunge_keeps_gui = 0;
    }
    // The block and its namespace tied to each other again (the expunge let go of the block).
    b = gui_object_block(index);
    gui_bind_space_object(ns_space_of(b[GOB_SPACE]), b);
    ns_pop_frame();
    roots_unlink(&old);
    slot_release(&old.value);
}

// ---- Icons and cursors ----

uint64_t gui_icon_handle(Word index, Word item) {
    Word value = gui_held_value(index, GS_ICON);
    if (!ws_is_block(value)) {
        // An MDI child without one shows its MDIClient's.
        Word parent = gui_parent_index(index);
        uint8_t *p = gui_object_find(parent);
        return p && p[GREC_CLASS] == GC_MDICLIENT ? gui_icon_handle(parent, item) : 0;
    }
    Word *a = ws_ptr(value);
    bool many = !ns_space_of(value) && ws_kind(a) == BK_NESTED;
    Word n = many ? ws_array_count(a) : 1;
    Word icon = gui_value_to_object(index, many ? ws_array_data(a)[item < n ? item : n - 1] : value);
    return gui_object_class(icon) == GC_ICON ? pic_image(icon) : 0;
}

uint64_t gui_cursor_icon(Word index, int request) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    // A Root CursorObj goes before that of every application object.
    if (index != GUI_ROOT && request == 1 && r[GREC_CLASS] != GC_SESSION && !gui_in_session_tree(index))
        if (uint64_t root = gui_cursor_icon(GUI_ROOT, 1)) return root;
    r = gui_object_find(index);
    Word value = gui_held_value(index, GS_CURSOR);
    uint64_t handle = 0;
    if (ws_is_block(value)) {
        Word *a = ws_ptr(value);
        int t = ws_elem_type(a);
        if (!ns_space_of(value) && ws_kind(a) == BK_SIMPLE && t >= ET_BOOL && t <= ET_DOUBLE) {
            int32_t number = pk_item_as_int(a, 0, -1);
            uint32_t id = bmp_stock_cursor_id(number);
            handle = id ? qw_load_cursor(id) : 0;
            if (number == 1) return handle;  // the wait cursor ends the look-up
        } else {
            Word object = gui_value_to_object(index, value);
            handle = object ? gui_object_hwnd(object) : 0;
        }
        r = gui_object_find(index);
    }
    if (!r) return 0;
    int cls = index == GUI_ROOT ? (int)GC_ROOT : r[GREC_CLASS];
    bool mdi_child = cls == GC_SUBFORM && gui_object_class(gui_parent_index(index)) == GC_MDICLIENT;
    if (cls == GC_FORM || cls == GC_PROPERTYPAGE || mdi_child) return request == 1 || request == -2 ? handle : 0;
    return handle;
}
