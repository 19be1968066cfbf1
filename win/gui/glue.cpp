// The GUI object glue's small services (see glue.h).
//
// The property, method and event lists answer from the vocabulary (vocab.h).
#include "gui/glue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "char_macros.h"
#include "com/ocx/ocxclass.h"
#include "com/ocx/ocxevents.h"
#include "com/tlib/tlib.h"
#include "core/parseint.h"
#include "core/standins.h"
#include "dotnet/netobjects.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/vocab.h"
#include "host/window/clipboard.h"
#include "host/draw/gdi.h"
#include "host/draw/image.h"
#include "host/window/user.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/silist.h"
#include "names/symtab.h"
#include "threads/thread_table.h"
#include "sysfns/errtext.h"

// ---- The lists ----

// The class whose rows an object lists: the Root's kind uses the Root, no object NameSpace.
static int glue_list_class(Word index) {
    uint8_t *r = index ? gui_object_find_checked(index) : nullptr;
    if (!r) return GC_NAMESPACE;
    return r[GREC_KIND] == GK_ROOT ? (int)GC_ROOT : r[GREC_CLASS];
}

// The rows of an object's class (OCX and OLE objects with type information and .NET objects
// list their own members: glue_member_list).
size_t gui_member_names(Word index, int kind, void (*fn)(const char16_t *, void *), void *arg) {
    int cls = glue_list_class(index);
    switch (kind) {
    case GM_PROPERTY: return gui_prop_list_fill(cls, 0, fn, arg);
    case GM_METHOD: return gui_class_list_names(gui_class_method_table(), cls, fn, arg);
    case GM_EVENT: return gui_class_list_names(gui_class_event_table(), cls, fn, arg);
    case GM_CHILD: return gui_child_class_names(index, fn, arg);
    default: return 0;
    }
}

// What a list walks: the object, the list, and whether every name gets "on" in front.
struct GlueListSource {
    Word index;
    int kind;
    bool with_on;
};

static size_t glue_list_walk(const void *source, void (*fn)(const char16_t *, void *), void *arg) {
    const GlueListSource *s = static_cast<const GlueListSource *>(source);
    if (!fn || !s->with_on) return gui_member_names(s->index, s->kind, fn, arg);
    struct On {
        void (*fn)(const char16_t *, void *);
        void *arg;
    } on{fn, arg};
    return gui_member_names(s->index, s->kind, [](const char16_t *name, void *a) {
        On *o = static_cast<On *>(a);
        char16_t text[GUI_NAME_MAX + 3] = u"on";
        size_t n = std::min(str16_len(name), (size_t)GUI_NAME_MAX);
        memcpy(text + 2, name, n * sizeof(char16_t));
        text[n + 2] = 0;
        o->fn(text, o->arg);
    }, &on);
}

static size_t glue_names_walk(const void *source, void (*fn)(const char16_t *, void *), void *arg) {
    const auto *names = static_cast<const std::vector<std::u16string> *>(source);
    if (fn)
        for (const std::u16string &name : *names) fn(name.c_str(), arg);
    return names->size();
}

static void glue_member_list(Word index, int kind, bool with_on) {
    // A .NET object lists the members the bridge gives.
    if (gui_is_net(index)) return net_object_member_list(index, kind == GM_PROPERTY ? 2 : kind == GM_METHOD ? 3 : 8);
    // An OCX or OLE object with type information lists its interface's members (an ActiveX
    // control without its own, its class's).
    if (Word iface = with_on ? 0 : tlib_object_names_interface(index)) {
        if (kind == GM_PROPERTY) {  // "Type", the control's properties, the class's own
            slot_release(&Rslt());
            Rslt() = ocx_prop_list(index);
            return;
        }
        if (kind == GM_METHOD) tlib_method_names(iface);
        else if (kind == GM_EVENT) tlib_event_names(iface, index, glue_list_class(index) == GC_OCXCLASS);
        else tlib_prop_names(iface);
        slot_release(&Rslt());
        Rslt() = reg_ctx.scratch;
        reg_ctx.scratch = 0;
        return;
    }
    // An ActiveX control its class's library does not describe lists the events of the
    // interfaces it connected, as it names them.
    if (kind == GM_EVENT && !with_on && glue_list_class(index) == GC_OCXCONTROL) {
        std::vector<std::u16string> names;
        ocx_member_event_names(index, &names);
        return gui_names_vector(glue_names_walk, &names);
    }
    GlueListSource s{index, kind, with_on};
    gui_names_vector(glue_list_walk, &s);
}

void gui_prop_list(Word index, int) { glue_member_list(index, GM_PROPERTY, false); }
void gui_event_list(Word index, int with_on) { glue_member_list(index, GM_EVENT, with_on != 0); }
void gui_method_list(Word index, int) { glue_member_list(index, GM_METHOD, false); }

// ---- The system commands ----

void syscmd_list_names(char32_t first, char32_t last) {
    std::vector<std::u16string> names;
    Word v = Rslt();
    if (ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_NESTED) {
        Word *a = ws_ptr(v);
        for (Word i = 0, n = ws_array_count(a); i < n; i++) {
            Word item = ws_array_data(a)[i];
            if (!ws_is_block(item)) continue;
            char32_t text[256];
            int64_t k = pk_chars_to_str32(ws_ptr(item), text, 255);
            if (k <= 0) continue;
            if (text[0] < first || text[0] > last) continue;
            std::u16string s;
            for (int64_t j = 0; j < k; j++) s.push_back((char16_t)text[j]);
            names.push_back(s);
        }
    }
    slot_release(&Rslt());
    std::sort(names.begin(), names.end());
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
    for (const std::u16string &s : names)
        listing_put_item(s.data(), ET_CHAR16, (int64_t)s.size(), LPI_PAD_AFTER);
}

// The GUI object of the current space, the Root when it is none.
static Word glue_current_object() {
    Word index = gui_space_object(ns_current());
    return index ? index : (Word)GUI_ROOT;
}

void syscmd_list_props(char32_t first, char32_t last) {
    gui_prop_list(glue_current_object(), 0);
    syscmd_list_names(first, last);
}
void syscmd_list_methods(char32_t first, char32_t last) {
    gui_method_list(glue_current_object(), 0);
    syscmd_list_names(first, last);
}
void syscmd_list_events(char32_t first, char32_t last) {
    gui_event_list(glue_current_object(), 0);
    syscmd_list_names(first, last);
}


// ---- Objects ----

bool sr_in_progress_on(Word) { return false; }
void sr_end_read(Word) {}

static Word glue_first_sm(Word child, void *) { return gui_object_class(child) == 14 ? child : 0; }

void gui_object_close(Word index) {
    if (!gui_object_find(index)) return;
    Word sm = gui_find_child(index, glue_first_sm, nullptr);
    if (sm && gui_rec_index(gui_object_find(sm)) != 0 && sr_in_progress_on(sm)) {
        sr_end_read(sm);
        return;
    }
    uint32_t front = thread_current_tid();
    uint32_t owner = (uint32_t)gui_object_thread(index);
    bool switched = owner != front && thread_by_number(owner);
    if (switched) thread_activate(owner);
    uint32_t en = err_guarded([&] {
        uint8_t *r = gui_object_find(index);
        if (r && !(gui_rec_flags(r) & GF_KEEP_NAME)) {
            gui_expunge_space_name(index);
            gui_run_deferred();
        }
        if (gui_object_find(index)) gui_destroy_object(index);
    });
    if (switched) thread_activate(front);
    if (en) err_raise_again(en);
}

// The object's block of four range doubles, null when it keeps none.
static double *glue_ranges_of(Word index) {
    uint8_t *r = gui_object_find(index);
    int cls = r ? r[GREC_CLASS] : -1;
    bool has = r && (cls == GC_FORM || r[GREC_KIND] == GK_OCXCONTROL || gui_class_has_property(GP_XRANGE, cls));
    Word *b = has ? gui_object_block(index) : nullptr;
    Word *props = b && ws_is_block(b[GOB_CLASS_BLOCK]) ? ws_ptr(b[GOB_CLASS_BLOCK]) : nullptr;
    if (!props || ws_block_words(props) * 8 < (Word)(GCB_RANGES_BYTE + 32)) return nullptr;
    return reinterpret_cast<double *>(reinterpret_cast<uint8_t *>(props) + GCB_RANGES_BYTE);
}

void gui_object_ranges(Word index, double out[4]) {
    static const double DEFAULT_RANGES[4] = {0, 100, 0, 100};
    const double *kept = glue_ranges_of(index);
    std::copy(kept ? kept : DEFAULT_RANGES, (kept ? kept : DEFAULT_RANGES) + 4, out);
}

bool gui_set_object_ranges(Word index, const double in[4]) {
    double *kept = glue_ranges_of(index);
    if (kept) std::copy(in, in + 4, kept);
    return kept != nullptr;
}

static int glue_running_server(Word index, void *) {
    uint8_t *r = gui_object_find(index);
    return r && gui_server_running(r) ? 1 : 0;
}

Word gui_first_running_server() { return gui_find_object(glue_running_server, nullptr); }

// A class space whose chain of parents reaches the root space.
static bool glue_class_under_root() {
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p)) {
        if (p[0] >= 0 || (p[2] & 0xFFFF) != NS_RECORD_TYPE || !(p[NS_FLAGS] & NSF_CLASS)) continue;
        Word *s = p;
        for (int depth = 0; s && depth < 4096; depth++) {
            if (s[NS_FLAGS] & NSF_ROOT) return true;
            s = ns_space_of(s[NS_PARENT]);
        }
    }
    return false;
}

int gui_server_kind() {
    bool server = false;
    for (Word index = 1, n = gui_object_vector_length(); index <= n; index++) {
        uint8_t *r = gui_object_find(index);
        if (!r) continue;
        if (r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == GC_ACTIVEXCONTROL) return 0;
        if (r[GREC_KIND] == GC_NETTYPE) return 2;
        if (r[GREC_KIND] == GC_OLESERVER) server = true;
    }
    if (server) return 4;
    return glue_class_under_root() ? 2 : 3;
}

Word gui_com_object_of_symbol(Word *symbol) {
    if (!symbol || sym_class(symbol) != NC_NAMESPACE) return 0;
    Word *space = ns_space_of(symbol[SYM_VALUE]);
    Word index = space ? gui_space_object(space) : 0;
    uint8_t *r = gui_object_find(index);
    if (!r || (r[GREC_KIND] != GK_OCXCONTROL && r[GREC_KIND] != GC_OLECLIENT)) return 0;
    Word *b = gui_object_block(index);
    const Word COM_WORD = 15;
    return ws_block_words(b) > COM_WORD ? b[COM_WORD] : 0;
}

int ide_window_for_level(int) {
    // No window table (slot 16) and no editor to open exist yet: no window shows the frame.
    return 0;
}

static int glue_refresh_bar(Word child, void *, Word *) {
    uint8_t *r = gui_object_find(child);
    if (r && r[GREC_KIND] == GK_WINDOW && (r[GREC_CLASS] == GC_TOOLBAR || r[GREC_CLASS] == GC_STATUSBAR)) {
        QwHwnd w = (QwHwnd)gui_object_hwnd(child);
        if (w) {
            qw_invalidate_rect(w, nullptr, true);
            qw_set_window_pos(w, 0, 0, 0, 0, 0,
                              SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
        }
    }
    return 1;
}

void gui_refresh_bars() {
    // The session has no window to lay out here; the bars of the current object do.
    Word index = gui_current_object_index();
    if (index) gui_for_each_child(index, glue_refresh_bar, nullptr);
}

// ---- The workspace explorer ----

bool ns_has_name_class(uint32_t mask) {
    for (Word *e = sym_next(nullptr); e; e = sym_next(e))
        if ((mask >> sym_class(e)) & 1) return true;
    return false;
}

// The test of mask in the space a value stands for.
static bool glue_space_has(Word value, uint32_t mask) {
    if (!ns_space_of(value)) return false;
    LocalRoot hold;
    roots_link(&hold, ws_counted(value));
    ns_push_frame();
    ns_set_current(hold.value);
    bool has = ns_has_name_class(mask);
    ns_pop_frame();
    roots_unlink(&hold);
    slot_release(&hold.value);
    return has;
}

bool ns_name_has_name_class(const char16_t *name, size_t length, uint32_t mask) {
    if (length == 1 && name[0] == u'#') return glue_space_has(root_slot(RT_ROOT_SPACE), mask);
    Word *e = sym_resolve_path(name, (Word)length, ET_CHAR16, nullptr);
    return e && glue_space_has(e[SYM_VALUE], mask);
}

bool ns_symbol_has_members(Word *symbol) {
    const uint32_t MEMBERS = 1u << NC_VARIABLE | 1u << NC_FUNCTION | 1u << NC_OPERATOR | 1u << NC_NAMESPACE;
    return symbol && glue_space_has(symbol[SYM_VALUE], MEMBERS);
}

// ---- Walk flags ----

int block_walk_flags(const Word *block) {
    if (ws_kind(block) != BK_RECORD) return 0;
    Word type = block[2] & 0xFFFF;
    if (type == NS_REF_TYPE) return 1;
    if (type == NS_RECORD_TYPE) return 17;
    if (!gui_is_object_block(block)) return 0;
    const uint8_t *r = gui_record_of(const_cast<Word *>(block));
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    if (cls == GC_FORM && kind == GK_WINDOW) return 0x60A;
    if (kind == GC_OLESERVER || (kind == GK_WINDOW && cls == GC_ACTIVEXCONTROL))
        return gui_server_running(r) ? 0x200B : 0x200A;
    if (kind == GC_OCXCLASS || kind == GK_OCXCONTROL || kind == GC_OLECLIENT) return 10 | 0xC00;
    return 10;
}

// ---- Values ----

void clip_offer_result() {
    if (!Rslt()) return;
    Word v = reg_take(REG_RSLT);
    slot_release(&root_slot(RT_CLIP_OFFER));
    root_slot(RT_CLIP_OFFER) = v;
    clip_offer_value();
}

void gui_item_or_row(Word array, int64_t i) {
    pi_reg_set(REG_WORK, 0);
    if (!ws_is_block(array)) return;
    Word *a = ws_ptr(array);
    int kind = ws_kind(a);
    bool chars = kind == BK_SIMPLE && ws_is_char_type(ws_elem_type(a));
    if (!chars) {
        int64_t n = (int64_t)ws_array_count(a);
        if (n == 0 && (kind == BK_SIMPLE || kind == BK_NESTED)) return;
        Word v = 0;
        pk_item_scalar(&v, a, i < 0 ? 0 : i >= n ? n - 1 : i);
        pi_reg_set(REG_WORK, v);
        return;
    }
    if (ws_rank(a) != 2) {
        pi_reg_set(REG_WORK, ws_counted(array));
        return;
    }
    int type = ws_elem_type(a);
    Word rows = a[3], cols = rows ? a[4] : 0;
    Word row = i < 0 ? 0 : (Word)i >= rows ? rows - 1 : (Word)i;
    LocalRoot hold;
    roots_link(&hold, ws_counted(array));
    Word *v = ws_alloc_array(type, 1, cols);
    a = ws_ptr(hold.value);  // the allocation may have moved it
    size_t size = ElementTypeInfoTable[type].size;
    memcpy(ws_array_data(v), reinterpret_cast<uint8_t *>(ws_array_data(a)) + row * cols * size, cols * size);
    roots_unlink(&hold);
    slot_release(&hold.value);
    pi_reg_set(REG_WORK, ws_word(v));
}

// ---- Bitmap image encoding ----

static const char PNGAPL_SOURCE[] = "pngapl";
enum PngAplLine { PNGAPL_LINE_NOTHING = 1, PNGAPL_LINE_BITMAP = 2, PNGAPL_LINE_FORMAT_RANK = 3,
                  PNGAPL_LINE_FORMAT = 4 };

int (*bitmap_socket_send)(Word socket, const uint8_t *bytes, size_t count);

Word bitmap_encode(Word bitmap, Word socket, int format) {
    if (gui_object_class(bitmap) != GC_BITMAP) return 0;
    QwGlobal h = (QwGlobal)gui_object_hwnd(bitmap);
    const uint8_t *dib = h ? static_cast<const uint8_t *>(qw_global_lock(h)) : nullptr;
    if (!dib) return 0;
    size_t n = 0;
    uint8_t *bytes = image_encode(format, dib, qw_global_size(h), &n);
    qw_global_unlock(h);
    if (!bytes || n > (size_t)INT32_MAX) {
        free(bytes);
        return 0;
    }
    uint32_t en = err_guarded([&] {
        if (socket) {
            if (bitmap_socket_send) bitmap_socket_send(socket, bytes, n);
            return;
        }
        Word *v = ws_alloc_array(ET_INT8, 1, (Word)n);
        memcpy(ws_array_data(v), bytes, n);
        pi_reg_set(REG_RSLT, ws_word(v));
    });
    free(bytes);
    if (en) err_raise_again(en);
    return (Word)n;
}

void gui_make_image(Word bitmap, int event) {
    if (bitmap_encode(bitmap, 0, event == EV_MAKEGIF ? IMAGE_GIF : IMAGE_PNG)) return;
    if (event == EV_MAKEGIF) err_raise(EN_LIMIT, 0, 0, PNGAPL_SOURCE, PNGAPL_LINE_NOTHING);
    pi_reg_set(REG_RSLT, ws_word(ws_alloc_array(ET_INT8, 1, 0)));
}

void gui_tcp_send_picture(Word socket, Word message) {
    Word *m = ws_is_block(message) ? ws_ptr(message) : nullptr;
    Word count = m && ws_kind(m) == BK_NESTED ? ws_array_count(m) : 0;
    Word bitmap = count >= 3 ? gui_index_of_value(ws_array_data(m)[2]) : 0;
    if (gui_object_class(bitmap) != GC_BITMAP) err_raise(EN_DOMAIN, 0, 0, PNGAPL_SOURCE, PNGAPL_LINE_BITMAP);
    int format = IMAGE_GIF;  // without a format the picture goes as GIF
    if (count >= 4) {
        Word f = ws_array_data(m)[3];
        Word *a = ws_is_block(f) ? ws_ptr(f) : nullptr;
        if (a && ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, PNGAPL_SOURCE, PNGAPL_LINE_FORMAT_RANK);
        char32_t text[5] = {};
        int64_t n = a && ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)) ? pk_chars_to_str32(a, text, 4) : -1;
        if (n == 3 && std::u32string(text, 3) == U"PNG") format = IMAGE_PNG;
        else if (n != 3 || std::u32string(text, 3) != U"GIF") err_raise(EN_DOMAIN, 0, 0, PNGAPL_SOURCE, PNGAPL_LINE_FORMAT);
    }
    Word sent = bitmap_encode(bitmap, socket, format);
    pi_reg_set(REG_RSLT, ws_word(pk_int_scalar((int32_t)sent)));
}
