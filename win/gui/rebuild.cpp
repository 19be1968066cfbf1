// Rebuilding GUI objects after a load (see rebuild.h).
#include "gui/rebuild.h"

#include <cstring>
#include <new>
#include <utility>
#include <unordered_set>
#include <vector>

#include "app.h"
#include "com/accel.h"
#include "controls/fonts.h"
#include "editor/open.h"
#include "gui/dialogs/docking.h"
#include "gui/events/forms.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/props/objref.h"
#include "gui/create/create.h"
#include "gui/rebuilddlg.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "host/window/user.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "session.h"
#include "session/actions.h"
#include "status.h"
#include "sysfns/sysvar.h"
#include "threads/xthread.h"
#include "wsimage/copy.h"
#include "wsimage/guiupgrade.h"
#include "wsimage/upgrade.h"

RebuildError *gui_rebuild_errors;

static const int REBUILD_CLASS_KIND = 34, REBUILD_CLASS_CLASS = 34;  // Class objects

void gui_rebuild_note_error(Word index) {
    Word *b = gui_object_block(index);
    if (!b) return;
    RebuildError *e = new (std::nothrow) RebuildError{};
    if (!e) return;
    char16_t *name = gui_object_space_name_wide(index);
    e->name = name;
    delete[] name;
    char16_t cls[64];
    size_t n = gui_class_name_of(b, cls, 64);
    e->cls.assign(cls, n < 63 ? n : 63);
    uint8_t *r = gui_object_get(index);
    int c = r[GREC_KIND] == GK_OCXCONTROL ? (int)GK_OCXCONTROL : (int)r[GREC_CLASS];
    e->message = gui_child_allowed(0, r[GREC_KIND], c) ? u"Could not rebuild object" : u"Unsupported object type";
    e->next = gui_rebuild_errors;
    gui_rebuild_errors = e;
}

size_t gui_rebuild_error_text(const RebuildError *e, char16_t *buf, size_t size, int padded) {
    if (!size) return 0;
    std::u16string line((size_t)GUI_REBUILD_NAME_COLUMN, u' ');
    if (e->name.size() > (size_t)GUI_REBUILD_NAME_COLUMN) {
        line = e->name.substr(0, GUI_REBUILD_NAME_COLUMN - 3) + u"...";
    } else {
        line.replace(0, e->name.size(), e->name);
        if (!padded) line.resize(e->name.size());
    }
    line += u" (" + e->cls + u"). " + e->message + u"\r\n";
    size_t limit = (size < GUI_REBUILD_LINE ? size : GUI_REBUILD_LINE) - 1;
    size_t n = line.size() < limit ? line.size() : limit;
    line.copy(buf, n);
    buf[n] = 0;
    return n;
}

std::u16string gui_rebuild_report_text(int padded) {
    std::u16string text;
    char16_t line[GUI_REBUILD_LINE];
    while (RebuildError *e = gui_rebuild_errors) {
        text.append(line, gui_rebuild_error_text(e, line, GUI_REBUILD_LINE, padded));
        gui_rebuild_errors = e->next;
        delete e;
    }
    return text;
}

int message_mode;

// The dialog only where someone can answer it: the session's windows, not a runtime. A script,
// the console program and the terminal session report as message mode does, also on standard
// error in a console, and the load goes on.
static bool rebuild_to_status() { return message_mode || app_runtime || jedit_ide_mode != 1; }

void gui_rebuild_report() {
    if (!gui_rebuild_errors) return;
    bool status = rebuild_to_status();
    std::u16string text = gui_rebuild_report_text(status ? 0 : 1);
    if (xthread_hosted) return;
    if (!status) {
        rebuild_errors_show(text.c_str());
        return;
    }
    if (text.size() >= 2) text.resize(text.size() - 2);  // the last line end
    status_output(text.c_str(), STATUS_ERROR | STATUS_ECHO);
}

// ---- The rebuild list ----

static bool rebuild_is_class(Word w) {
    if (!ws_is_block(w) || !gui_is_object_block(ws_ptr(w))) return false;
    const uint8_t *r = gui_record_of(ws_ptr(w));
    return r[GREC_KIND] == REBUILD_CLASS_KIND && r[GREC_CLASS] == REBUILD_CLASS_CLASS;
}

// The list with at least one empty slot at the end when full (grown by 10).
static Word *rebuild_list_room() {
    Word *cell = gui_table_cell(GUI_TABLE_REBUILD);
    Word n = ws_is_block(*cell) ? ws_array_count(ws_ptr(*cell)) : 0;
    if (n && !ws_array_data(ws_ptr(*cell))[n - 1]) return ws_ptr(*cell);
    Word *grown = ws_alloc_array(ET_POINTER, 1, n + 10);
    Word *d = ws_array_data(grown);
    cell = gui_table_cell(GUI_TABLE_REBUILD);
    for (Word i = 0; i < n; i++) {
        d[i] = ws_array_data(ws_ptr(*cell))[i];
        ws_array_data(ws_ptr(*cell))[i] = 0;
    }
    for (Word i = n; i < n + 10; i++) d[i] = 0;
    Word old = *cell;
    *cell = ws_word(grown);
    slot_release(&old);
    return grown;
}

void gui_rebuild_list_add(Word index) {
    if (!gui_object_block(index)) return;
    Word *list = rebuild_list_room();
    Word carry = ws_counted(ws_word(gui_object_block(index)));
    bool shifting = rebuild_is_class(carry);
    Word *d = ws_array_data(list);
    for (Word i = 0, n = ws_array_count(list); i < n; i++) {
        if (!d[i]) {
            d[i] = carry;
            return;
        }
        if (shifting && !rebuild_is_class(d[i])) std::swap(carry, d[i]);
    }
}

void gui_renumber_after_load() {
    std::unordered_set<Word> seen;
    for (Word i = 1; i <= gui_object_vector_length(); i++) {
        Word *slot = gui_object_slot(i);
        if (!ws_is_block(*slot)) continue;
        if (!seen.insert(*slot).second) {
            gui_object_clear_slot(i);
            continue;
        }
        if (gui_is_object_block(ws_ptr(*slot))) gui_rec_set_u32(gui_record_of(ws_ptr(*slot)), GREC_INDEX, (uint32_t)i);
    }
    for (Word i = 2; i <= gui_object_vector_length(); i++) {
        Word *slot = gui_object_slot(i);
        if (ws_is_block(*slot) && ws_ptr(*slot)[1] == 1) gui_object_clear_slot(i);
    }
}

// ---- Adopting loaded trees ----

Word gui_dropped_objects;
int gui_adopting_session;

static const int SESSION_PART_FIRST = 85, SESSION_PART_LAST = 87;
static const int GOB_FONT_WORD = GOB_BINDINGS + 2;  // a class's second own word: its font object

static bool is_session_class(int cls) {
    return cls == GC_SESSION || (cls >= SESSION_PART_FIRST && cls <= SESSION_PART_LAST);
}

// A word of a dropped image released; with count set, an object other than the Root, the
// Session or a session part that it held is counted. Each object counts once: at its table
// slot, or at its namespace's word when the table does not hold it.
static void drop_word(Word *word, bool count) {
    if (count && ws_is_block(*word) && gui_is_object_block(ws_ptr(*word))) {
        const uint8_t *r = gui_record_of(ws_ptr(*word));
        if (r[GREC_KIND] != GK_ROOT && !is_session_class(r[GREC_CLASS])) gui_dropped_objects++;
    }
    slot_release(word);
}

void gui_report_dropped_objects() {
    if (!gui_dropped_objects) return;
    static const char text[] = "GUI objects could not be recreated; the file is from an incompatible architecture\n";
    session_write_result(text, sizeof text - 1);
    gui_dropped_objects = 0;
}

void gui_detach_objects_for_load() {
    // The namespaces first (gathered, since releasing may free blocks of the walk).
    std::vector<Word> spaces;
    ws_walk_blocks_until(
        [](Word *p, void *data) {
            if ((p[2] & 0xFFFF) == NS_RECORD_TYPE && ws_block_words(p) >= NS_RECORD_WORDS && ws_is_block(p[NS_GUI]) &&
                gui_is_object_block(ws_ptr(p[NS_GUI])))
                static_cast<std::vector<Word> *>(data)->push_back(ws_counted(ws_word(p)));
            return p;
        },
        &spaces);
    for (Word &s : spaces) {
        Word *ns = ws_ptr(s);
        drop_word(&ns[NS_GUI], !gui_block_index(ws_ptr(ns[NS_GUI])));
        slot_release(&s);
    }
    // Then every object's words and slot: nothing of the old trees stays linked.
    for (Word i = 1; i <= gui_object_vector_length(); i++) {
        Word *slot = gui_object_slot(i);
        if (!ws_is_block(*slot) || !gui_is_object_block(ws_ptr(*slot))) continue;
        LocalRoot hold;
        roots_link(&hold, ws_counted(*slot));
        Word *b = ws_ptr(hold.value);
        for (Word w = 0; w < b[GOB_SLOTS]; w++) drop_word(&ws_ptr(hold.value)[GOB_PREV + w], false);
        drop_word(gui_object_slot(i), true);
        roots_unlink(&hold);
        slot_release(&hold.value);
    }
}

void gui_reset_table_for_load() {
    if (ws_is_block(root_slot(RT_GUI_OBJECTS))) slot_release(gui_table_cell(GUI_TABLE_EVENTS));
    gui_object_table_reset();
}

// Stores a counted reference (0: none) in a link word, releasing what it held.
static void rebuild_link(Word *word, Word target) {
    if (ws_is_block(target)) ws_ptr(target)[1]++;
    Word old = *word;
    *word = ws_is_block(target) ? target : 0;
    slot_release(&old);
}

// Takes the child c out of its parent's chain: the previous sibling's next word (or the
// parent's first-child word) and the next sibling's previous word pass it by.
static void rebuild_unchain(Word *parent, Word c) {
    Word *cb = ws_ptr(c);
    Word prev = cb[GOB_PREV], next = cb[GOB_NEXT];
    Word *from = ws_is_block(prev) ? &ws_ptr(prev)[GOB_NEXT] : &parent[GOB_FIRST_CHILD];
    if (ws_is_block(next)) rebuild_link(&ws_ptr(next)[GOB_PREV], prev);
    cb[1]++;  // held while its words go
    rebuild_link(from, next);
    slot_release(&cb[GOB_NEXT]);
    slot_release(&cb[GOB_PREV]);
    Word gone = c;
    slot_release(&gone);
}

// Whether the child c is in the parent's chain where its previous word says.
static bool rebuild_in_chain(Word *parent, Word c) {
    Word prev = ws_ptr(c)[GOB_PREV];
    return ws_is_block(prev) ? ws_ptr(prev)[GOB_NEXT] == c : parent[GOB_FIRST_CHILD] == c;
}

void gui_unlink_unbound(Word *block) {
    if (!block || !gui_is_object_block(block)) return;
    LocalRoot c;
    roots_link(&c, ws_counted(block[GOB_FIRST_CHILD]));
    while (ws_is_block(c.value)) {
        gui_unlink_unbound(ws_ptr(c.value));
        Word next = ws_counted(ws_ptr(c.value)[GOB_NEXT]);
        if (!ws_is_block(ws_ptr(c.value)[GOB_SPACE])) rebuild_unchain(block, c.value);
        slot_release(&c.value);
        c.value = next;
    }
    roots_unlink(&c);
}

static Word *font_object(Word *b) {
    if (b[GOB_SLOTS] <= (Word)(GOB_FONT_WORD - GOB_PREV)) return nullptr;
    if (!gui_class_has_property(GP_FONT, gui_record_of(b)[GREC_CLASS])) return nullptr;
    Word w = b[GOB_FONT_WORD];
    return ws_is_block(w) && gui_is_object_block(ws_ptr(w)) ? ws_ptr(w) : nullptr;
}

Word gui_count_subtree(Word *block) {
    Word n = 0;
    for (Word *b = block; b && gui_is_object_block(b); b = ws_is_block(b[GOB_NEXT]) ? ws_ptr(b[GOB_NEXT]) : nullptr) {
        n += 1 + (font_object(b) ? 1 : 0);
        if (ws_is_block(b[GOB_FIRST_CHILD])) n += gui_count_subtree(ws_ptr(b[GOB_FIRST_CHILD]));
    }
    return n;
}

static Word rebuild_object(Word *slot, Word p, int deferred, Word prev);

// The children from first under the rebuilt object p: each with a namespace rebuilt (in live
// mode a Class or OCXClass object re-created at once), the others, and those whose rebuild
// failed, taken out of the chain.
static void rebuild_children(Word p, int deferred) {
    LocalRoot c, prev;
    roots_link(&c, ws_counted(gui_object_block(p)[GOB_FIRST_CHILD]));
    roots_link(&prev, 0);
    while (ws_is_block(c.value)) {
        Word next = ws_counted(ws_ptr(c.value)[GOB_NEXT]);
        Word l = 0;
        if (ws_is_block(ws_ptr(c.value)[GOB_SPACE])) {
            l = rebuild_object(&c.value, p, deferred, prev.value);
            int kind = gui_object_find(l) ? gui_object_get(l)[GREC_KIND] : -1;
            if (!deferred && (kind == GC_OCXCLASS || kind == REBUILD_CLASS_KIND))
                gui_recreate_object(l, nullptr, gui_rebuild_note_error);
        }
        if (l && gui_object_find(l) && gui_object_block(l) == ws_ptr(c.value)) {
            if (deferred) gui_defer_visibility(l);
            rebuild_link(&prev.value, c.value);
        } else if (rebuild_in_chain(gui_object_block(p), c.value)) {  // a failed re-creation unlinked it
            rebuild_unchain(gui_object_block(p), c.value);
        }
        slot_release(&c.value);
        c.value = next;
    }
    roots_unlink(&prev);
    slot_release(&prev.value);
    roots_unlink(&c);
}

// One object (the block in slot) registered and linked under p after the rebuilt sibling prev,
// then its children; answers its index.
static Word rebuild_object(Word *slot, Word p, int deferred, Word prev) {
    Word d = gui_object_register(slot);
    Word *b = ws_ptr(*slot);
    rebuild_link(&b[GOB_PREV], prev);
    if (d != GUI_ROOT) rebuild_link(&b[GOB_PARENT], ws_word(gui_object_block(p)));
    gui_object_extra_ensure(d);
    if (!deferred && (Word)gui_rec_index(gui_object_get(d)) != d) gui_renumber_object(p, d);
    gui_rec_set_u32(gui_object_get(d), GREC_INDEX, (uint32_t)d);
    Word r = 0;
    if (Word *f = font_object(gui_object_block(d)); f && !gui_block_index(f)) {
        LocalRoot font;
        roots_link(&font, ws_counted(ws_word(f)));
        r = gui_object_register(&font.value);
        gui_rec_set_u32(gui_object_get(r), GREC_INDEX, (uint32_t)r);
        roots_unlink(&font);
        slot_release(&font.value);
    }
    dock_reregister_alternates(d);
    gui_slot_tables_rebuild(d);
    if (r) gui_slot_tables_rebuild(r);
    gui_object_post_load(gui_object_block(d));
    if (deferred) gui_clear_record_handles(d);
    if (r) gui_clear_record_handles(r);  // a private Font's handle came with the image: never ours
    rebuild_children(d, deferred);
    gui_slot_tables_finish(d);
    return d;
}

Word gui_rebuild_subtree(Word p, int deferred) {
    Word *q = ws_is_block(reg_ctx.scratch) ? ws_ptr(reg_ctx.scratch) : nullptr;
    if (!q || !gui_is_object_block(q)) return 0;
    if (Word i = gui_block_index(q)) return i;
    reg_save(1, 10);
    if (!gui_object_vector()) gui_root_reset();
    // The adopted block comes alone: its old siblings are no part of the tree.
    q = ws_ptr(reg_ctx.scratch);
    slot_release(&q[GOB_NEXT]);
    slot_release(&q[GOB_PREV]);
    slot_release(&q[GOB_PARENT]);
    gui_object_vector_reserve(gui_count_subtree(q));
    LocalRoot hold;
    roots_link(&hold, ws_counted(reg_ctx.scratch));
    Word b = rebuild_object(&hold.value, p, deferred, 0);
    roots_unlink(&hold);
    slot_release(&hold.value);
    if (b != GUI_ROOT) {
        // The parent word alone would make the chain look linked already: it is put in afresh.
        slot_release(&gui_object_block(b)[GOB_PARENT]);
        gui_link_last_child(b, p);
    }
    if (deferred) gui_rebuild_list_add(b);
    else gui_for_each_object(gui_object_post_load_fix, nullptr);
    reg_restore(1, 10);
    return b;
}

// Every object reference's cached index forgotten: they are found again on first use.
static void forget_ref_indices() {
    ws_walk_blocks_until(
        [](Word *p, void *) {
            if (gui_is_object_ref(ws_word(p))) p[GOR_INDEX] = 0;
            return p;
        },
        nullptr);
}

// The session's block: the GUI object of ⎕SE's space.
static Word *session_block() {
    Word s = root_slot(RT_SESSION);
    if (!ws_is_block(s) || ws_array_count(ws_ptr(s)) <= SSV_SE) return nullptr;
    Word *ns = ns_space_of(ws_array_data(ws_ptr(s))[SSV_SE]);
    if (!ns || ws_block_words(ns) < NS_RECORD_WORDS || !ws_is_block(ns[NS_GUI])) return nullptr;
    return ws_ptr(ns[NS_GUI]);
}

Word gui_adopt_loaded_objects(Word *block, int deferred) {
    if (!block) return 0;
    bool session = block == session_block();
    if (session) gui_adopting_session++;
    reg_ctx.scratch = ws_counted(ws_word(block));
    Word i = gui_rebuild_subtree(session ? GUI_ROOT : gui_index_of_space(ns_current()), deferred);
    slot_release(&reg_ctx.scratch);
    // References found their objects under the old numbers, which may now name others (a copied
    // tree's numbers come from another workspace): each is looked up again on first use.
    if (i) forget_ref_indices();
    if (session && i) {
        uint8_t *r = gui_object_get(i);
        gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~0x20000000u) | 0x10000000u);
        gui_refresh_image_list_users();
        gui_renumber_after_load();
    }
    if (session) gui_adopting_session--;
    gui_rebuild_report();
    return i;
}

// ---- Re-creating windows ----

static bool rebuild_class_kind(const uint8_t *r) { return r[GREC_KIND] == GC_OCXCLASS || r[GREC_KIND] == REBUILD_CLASS_KIND; }

void gui_rebuild_listed() {
    if (!gui_object_vector()) return;
    if (!ws_is_block(*gui_table_cell(GUI_TABLE_REBUILD))) return;
    reg_save(1, 4);  // its frame may move the table: the cell is read after it
    LocalRoot list;
    roots_link(&list, ws_counted(*gui_table_cell(GUI_TABLE_REBUILD)));
    for (Word k = 0; k < ws_array_count(ws_ptr(list.value)); k++) {
        Word w = ws_array_data(ws_ptr(list.value))[k];
        if (!ws_is_block(w) || !gui_is_object_block(ws_ptr(w))) continue;
        Word i = gui_block_index(ws_ptr(w));
        if (!i) continue;
        gui_recreate_object(i, nullptr, gui_rebuild_note_error);
    }
    roots_unlink(&list);
    slot_release(&list.value);
    slot_release(gui_table_cell(GUI_TABLE_REBUILD));
    reg_restore(1, 4);
    gui_rebuild_report();
}

struct TopPass {
    bool classes;  // Class and OCXClass objects, or the others
};

static int rebuild_top(Word index, void *arg) {
    const TopPass *pass = static_cast<const TopPass *>(arg);
    uint8_t *r = gui_object_find(index);
    if (index < 2 || !r || gui_parent_index(index) != GUI_ROOT || is_session_class(r[GREC_CLASS])) return 0;
    if (rebuild_class_kind(r) != pass->classes || (!pass->classes && gui_server_running(r))) return 0;
    gui_recreate_object(index, nullptr, gui_rebuild_note_error);
    return 0;
}

void gui_rebuild_top_level() {
    uint8_t *root = gui_object_get(GUI_ROOT);
    gui_rec_set_u32(root, GREC_FLAGS, (gui_rec_flags(root) & ~0x20000000u) | 0x10002000u);
    TopPass classes{true}, others{false};
    gui_find_object(rebuild_top, &classes);
    gui_find_object(rebuild_top, &others);
    gui_rebuild_report();
    gui_flush_pending_updates(0);
}

void gui_slot_tables_rebuild(Word) {}
void gui_object_post_load(Word *) {}
void gui_slot_tables_finish(Word) {}

int gui_object_post_load_fix(Word index, void *) {
    uint8_t *r = gui_object_find(index);
    if (!r || !gui_class_has_property(GP_ACCELERATOR, r[GREC_CLASS])) return 1;
    uint8_t *container = gui_container_data(index);
    uint64_t cw = container ? gui_object_hwnd(gui_rec_index(container)) : 0;
    if (cw && wprop_find_window(cw))
        if (auto *t = reinterpret_cast<AccelTable *>(wprop_get(cw, WPROP_ACCEL)))
            for (uint32_t k = 0; k < t->allocated; k++)
                if (t->entries[k].object < 0) t->entries[k].object = -t->entries[k].object;
    return 1;
}

// ---- The upgrade ladder's GUI rows ----

static int upgrade_one(Word index, void *) {
    gui_record_upgrade(index);
    gui_object_upgrade(index);
    return 1;
}

static int slot_tables_one(Word index, void *) {
    gui_slot_tables_rebuild(index);
    return 1;
}

// 0x0B00 and 0x0B01: every object of the table brought to the current layout once, then the
// Root's class block; the per-object system tables at 0x0B0D. Nothing without a table.
static const bool gui_upgrade_installed = [] {
    UpgradeOwnerTable[UPG_GUI_OBJECTS] = [](int) {
        if (!gui_object_vector()) return;
        gui_for_each_object(upgrade_one, nullptr);
        gui_root_upgrade();
    };
    UpgradeOwnerTable[UPG_SYSTEM_TABLES] = [](int) {
        if (gui_object_vector()) gui_for_each_object(slot_tables_one, nullptr);
    };
    return true;
}();

// ---- The workspace being replaced ----

static int discard_top(Word index, void *) {
    uint8_t *r = gui_object_find(index);
    if (index >= 2 && r && gui_parent_index(index) == GUI_ROOT && !is_session_class(r[GREC_CLASS]))
        gui_destroy_object(index);
    return 1;
}

void gui_discard_objects() {
    if (gui_object_vector()) gui_for_each_object(discard_top, nullptr);
}

// Whether the object's space lies in the session space's tree.
static bool in_session_space(Word index) {
    Word *b = gui_object_block(index);
    Word *session = ns_session_space();
    for (Word *s = b && session ? ns_space_of(b[GOB_SPACE]) : nullptr; s; s = ns_space_of(s[NS_PARENT]))
        if (s == session) return true;
    return false;
}

static int discard_session_top(Word index, void *) {
    if (index >= 2 && gui_object_find(index) && gui_parent_index(index) == GUI_ROOT && in_session_space(index))
        gui_destroy_object(index);
    return 1;
}

void gui_discard_session_objects() {
    if (gui_object_vector()) gui_for_each_object(discard_session_top, nullptr);
}

// ---- The loader's step ----

static int clear_handles(Word index, void *) {
    if (index != GUI_ROOT) gui_clear_record_handles(index);
    gui_font_loaded(index);
    return 1;
}

static void gui_table_after_clear() {
    if (!gui_object_vector()) gui_object_table_reset();
    else if (!gui_object_block(GUI_ROOT)) gui_root_reset();
}

// The session's frame keeps a session object over a load or a clear: the one ⎕SE's space
// brings (adopted with its children), else the default one. Without one the frame's window
// names an object that is gone, so every message to it is dropped: the frame is never painted
// again and the pump turns on its paint request for ever.
static void gui_session_object_keep() {
    if (!gui_session_frame || !qw_is_window((QwHwnd)gui_session_frame) || session_find_session_object()) return;
    if (Word *s = session_block(); s && gui_is_object_block(s)) gui_adopt_loaded_objects(s, 0);
    if (!session_find_session_object()) session_default_object(0);
}

void ws_gui_after_load(int incompatible) {
    (void)gui_upgrade_installed;
    if (incompatible) {
        gui_reset_table_for_load();
        gui_report_dropped_objects();
    } else if (!gui_object_vector() || !gui_object_block(GUI_ROOT)) {
        gui_table_after_clear();
    } else {
        gui_for_each_object(clear_handles, nullptr);
        gui_rec_set_u64(gui_object_get(GUI_ROOT), GREC_HWND, hidden_parent_window());
        gui_unlink_unbound(gui_object_block(GUI_ROOT));
        if (Word *s = session_block(); s && gui_is_object_block(s)) gui_adopt_loaded_objects(s, 0);
        gui_renumber_after_load();
        if (hidden_parent_window()) gui_rebuild_top_level();
    }
    gui_session_object_keep();
}

void ws_gui_after_clear() {
    gui_table_after_clear();
    gui_session_object_keep();
}

void gui_stage_root(Word ws_table) {
    Word *t = ws_is_block(ws_table) ? ws_ptr(ws_table) : nullptr;
    Word v = t && ws_array_count(t) > GUI_TABLE_OBJECTS ? ws_array_data(t)[GUI_TABLE_OBJECTS] : 0;
    Word *vec = ws_is_block(v) && ws_array_count(ws_ptr(v)) >= GUI_ROOT ? ws_ptr(v) : nullptr;
    Word w = vec ? ws_array_data(vec)[GUI_ROOT - 1] : 0;
    Word *from = ws_is_block(w) && gui_is_object_block(ws_ptr(w)) ? ws_ptr(w) : nullptr;
    int32_t interval = set_pump_interval(0);
    set_pump_interval(interval);
    gui_object_table_reset();
    set_pump_interval(interval);  // the new Root's set-up told the process its default
    if (!from) return;
    Word *to = gui_object_block(GUI_ROOT);
    if (ws_block_words(to) == ws_block_words(from) && to[GOB_SLOTS] == from[GOB_SLOTS]) {
        uint8_t *r = gui_record_of(to);
        memcpy(r, gui_record_of(from), (size_t)(ws_block_words(to) - GOB_PREV - to[GOB_SLOTS]) * 8);
        gui_rec_set_u64(r, GREC_HWND, 0);
    }
    for (int word : {GOB_CLASS_BLOCK, GOB_BINDINGS}) {
        LocalRoot c;
        roots_link(&c, cy_copy_value(from[word]));
        Word *b = gui_object_block(GUI_ROOT);
        Word old = b[word];
        b[word] = c.value;
        roots_unlink(&c);
        slot_release(&old);
    }
}

void gui_adopt_copied(Word tops) {
    bool live = ws_current_heap() == HEAP_WS;
    int32_t pending = gui_pending_count;
    // The list is read through a root: making the table and adopting each tree can move it.
    LocalRoot held;
    roots_link(&held, ws_counted(tops));
    if (!gui_object_vector()) gui_table_after_clear();
    for (Word i = 0; i < ws_array_count(ws_ptr(held.value)); i++) {
        Word b = ws_array_data(ws_ptr(held.value))[i];
        if (ws_is_block(b) && gui_is_object_block(ws_ptr(b))) gui_adopt_loaded_objects(ws_ptr(b), 1);
    }
    roots_unlink(&held);
    slot_release(&held.value);
    if (live) {
        gui_rebuild_listed();
        gui_flush_pending_updates(0);
        return;
    }
    slot_release(gui_table_cell(GUI_TABLE_REBUILD));
    if (gui_pending_count > pending) gui_pending_count = pending;  // no windows to show there
}
