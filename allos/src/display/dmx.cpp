// The diagnostic record (⎕DMX): filling it at an error, the ⎕DMX namespace over a snapshot of
// it, the property table, the help address and the second half of the session's error line.
#include "display/dmx.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "char_macros.h"
#include "config.h"
#include "core/si.h"
#include "display/channel.h"
#include "display/display.h"
#include "err.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "session/errdm.h"
#include "sysfns/errtext.h"
#include "status.h"
#include "sysfns/sysvar.h"
#include "threads/thread_table.h"

static const char SOURCE_DMX[] = "dmx";
static const char16_t HELP_BASE[] = u"https://quorva.example/help";
static const char16_t WS_FULL_MESSAGE[] = u"An error occurred retrieving the error message.";
static const int MESSAGE_ROW_DOTNET = 109;
static const int HELP_CAPACITY = 2048;


// Stores a counted reference in a slot, releasing the old one.
static void slot_put(Word *slot, Word v) {
    Word old = *slot;
    *slot = v;
    slot_release(&old);
}

static Word shared_empty_chars() {
    Word v = root_slot(INTERN_EMPTY_CHAR_SLOT);
    ws_add_ref(v);
    return v;
}

// ---- Records ----

static Word *char_buffer(int type, Word items) {
    Word *v = ws_alloc_array(type, 1, items);
    v[2] |= TF_KEEP_TYPE;
    memset(ws_array_data(v), 0, (size_t)(items * ElementTypeInfoTable[type].size));
    return v;
}

Word *dmx_new_record() {
    LocalRoot r;
    roots_link(&r, ws_word(frame_new(0xD0, DMX_RECORD_WORDS - 5, DMX_RECORD_REFS)));
    Word *m = char_buffer(ET_CHAR16, DMX_MESSAGE_ITEMS);
    ws_ptr(r.value)[DMX_MESSAGE] = ws_word(m);
    Word *s = char_buffer(ET_CHAR8, DMX_SOURCE_ITEMS);
    ws_ptr(r.value)[DMX_SOURCE] = ws_word(s);
    roots_unlink(&r);
    return ws_ptr(r.value);
}

static Word *thread_cell() {
    if (Word *cell = thread_current_cell(TR_DMX)) return cell;
    Word b = root_slot(RT_WSVARS);
    if (!ws_is_block(b)) return nullptr;
    Word *p = ws_ptr(b);
    if (ws_kind(p) != BK_NESTED || ws_array_count(p) <= WSV_DMX) return nullptr;
    return ws_array_data(p) + WSV_DMX;
}

Word *dmx_thread_record() {
    Word *cell = thread_cell();
    return cell && ws_is_block(*cell) ? ws_ptr(*cell) : nullptr;
}

// A fresh record in the thread's cell, EN 0; null when WS FULL (the cell keeps its record).
static Word *fresh_record() {
    Word *made = nullptr;
    if (err_guarded([&] { made = dmx_new_record(); })) return nullptr;
    Word *cell = thread_cell();
    if (!cell) {
        Word v = ws_word(made);
        slot_release(&v);
        return nullptr;
    }
    slot_put(cell, ws_word(made));
    return made;
}

Word *dmx_reset(int n) {
    Word *cell = thread_cell();
    if (!cell) return nullptr;
    slot_release(cell);
    if (n == -1) return nullptr;
    Word *r = fresh_record();
    if (r) r[DMX_EN] = n;
    return r;
}

// ---- Localisations of ⎕DMX ----

// The thread's record, its hold count raised; counted, or 0 when there is none.
Word dmx_hold_thread() {
    Word *rec = dmx_thread_record();
    if (!rec) return 0;
    rec[DMX_HOLD]++;
    ws_add_ref(ws_word(rec));
    return ws_word(rec);
}

// The record in the slot (consumed) becomes the thread's; the hold count drops again.
void dmx_set_thread(Word *slot) {
    Word v = *slot;
    *slot = 0;
    Word *cell = sysvar_cell(SVN_DMX);
    if (v != *cell) {
        Word old = *cell;
        *cell = v;
        slot_release(&old);
    } else {
        slot_release(&v);
    }
    Word *rec = dmx_thread_record();
    if (rec && rec[DMX_HOLD] > 0) rec[DMX_HOLD]--;
}

// ---- Fix-ups after loading a workspace ----

void dmx_upgrade_record(Word *slot) {
    Word *old = ws_is_block(*slot) ? ws_ptr(*slot) : nullptr;
    if (!old || ws_kind(old) != BK_RECORD || (old[2] & 0xFFFF) != DMX_RECORD_TYPE ||
        ws_block_words(old) != DMX_OLD_RECORD_WORDS)
        return;
    slot_release(slot);
    *slot = ws_word(dmx_new_record());
}

void dmx_ns_clear(Word *block) {
    if (ws_kind(block) != BK_RECORD || (block[2] & 0xFFFF) != NS_RECORD_TYPE ||
        !(*frame_extra(block) & NSF_DMX))
        return;
    // The new root may move blocks: the space is held across it.
    LocalRoot ns;
    ws_add_ref(ws_word(block));
    roots_link(&ns, ws_word(block));
    Word *root = symtab_new_root();
    root[1] = 1;
    Word *space = ws_ptr(ns.value);
    ws_add_ref(space[NS_OWN_REF]);
    root[SYM_OWNER] = space[NS_OWN_REF];
    slot_put(&space[NS_TABLE], ws_word(root));
    slot_release(&ns.value);
    roots_unlink(&ns);
}

// The message in the record's buffer, as a NUL-ended string (the buffer always ends in NUL).
static const char16_t *record_message(Word *record) {
    return reinterpret_cast<const char16_t *>(ws_array_data(ws_ptr(record[DMX_MESSAGE])));
}

void dmx_set_message(Word *record, const char16_t *text) {
    size_t len = str16_len(text);
    LocalRoot r;
    roots_link(&r, ws_word(record));
    record[1]++;
    Word n = ws_array_count(ws_ptr(record[DMX_MESSAGE]));
    if ((Word)len >= n) {
        while ((Word)len >= n) n *= 2;
        Word grown = 0;
        if (err_guarded([&] { grown = ws_word(char_buffer(ET_CHAR16, n)); })) {
            text = WS_FULL_MESSAGE;
            len = str16_len(text);
            n = ws_array_count(ws_ptr(ws_ptr(r.value)[DMX_MESSAGE]));
            if ((Word)len >= n) len = (size_t)n - 1;
        } else {
            slot_put(&ws_ptr(r.value)[DMX_MESSAGE], grown);
        }
    }
    Word *m = ws_ptr(ws_ptr(r.value)[DMX_MESSAGE]);
    char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(m));
    memcpy(d, text, len * sizeof(char16_t));
    memset(d + len, 0, (size_t)(ws_array_count(m) - (Word)len) * sizeof(char16_t));
    slot_release(&r.value);
    roots_unlink(&r);
}

void dmx_record_error(uint32_t en, int32_t row, uint64_t os, const char *file, int32_t line,
                      Word signalled, const char16_t *message) {
    LocalRoot held;
    roots_link(&held, signalled);
    ws_add_ref(signalled);
    Word *rec = dmx_thread_record();
    if (!rec || rec[DMX_HOLD] != 0) rec = fresh_record();
    if (rec) {
        if (en == EN_EXCEPTION && row == 0) row = MESSAGE_ROW_DOTNET;
        rec[DMX_EN] = en;
        const DmxRow &r = DmxRowTable[row > 0 && row < DMX_ROWS ? row : 0];
        rec[DMX_ENX] = r.enx;
        rec[DMX_CATEGORY] = r.category;
        rec[DMX_LINE] = line;
        rec[DMX_OS_CODE] = (Word)(os >> 32);
        rec[DMX_OS_KIND] = (Word)(os & 0xFFFFFFFF);
        Word context = root_slot(RT_ERROR_LOCATION);
        ws_add_ref(context);
        slot_put(&rec[DMX_CONTEXT], context);
        slot_put(&rec[DMX_NS], 0);
        slot_put(&rec[DMX_EM_SIGNALLED], 0);
        rec = dmx_thread_record();
        Word *vendor = pk_vector_from_str8("Quorva");
        rec = dmx_thread_record();
        slot_put(&rec[DMX_VENDOR], ws_word(vendor));
        char *src = reinterpret_cast<char *>(ws_array_data(ws_ptr(rec[DMX_SOURCE])));
        memset(src, 0, DMX_SOURCE_ITEMS);
        if (file) strncpy(src, file, DMX_SOURCE_ITEMS - 1);
        Word s = held.value;
        Word *sp = ws_is_block(s) ? ws_ptr(s) : nullptr;
        if (sp && (sp[2] & 0xFFFF) == NS_RECORD_TYPE) {
            ws_add_ref(s);
            slot_put(&rec[DMX_NS], s);
        } else if (sp && (sp[2] & 0xFFFF) == NS_REF_TYPE) {
            ws_add_ref(s);
            slot_put(&rec[DMX_NS], s);
        } else if (sp && ws_kind(sp) == BK_SIMPLE &&
                   (ElementTypeInfoTable[ws_elem_type(sp)].flags & ETF_CHAR)) {
            ws_add_ref(s);
            slot_put(&rec[DMX_EM_SIGNALLED], s);
        }
        if (rec[DMX_NS]) {
            // A signalled namespace supplies the message itself.
            Word m = dmx_signalled_property(rec[DMX_NS], SP_MESSAGE);
            char16_t text[1024] = {};
            if (m) {
                char32_t wide[1024];
                int64_t k = pk_chars_to_str32(ws_ptr(m), wide, 1023);
                for (int64_t i = 0; i < k; i++) text[i] = (char16_t)wide[i];
            }
            dmx_set_message(rec, text);
        } else {
            dmx_set_message(rec, row != 0 && message ? message : u"");
        }
    }
    slot_release(&held.value);
    roots_unlink(&held);
}

// ---- Property values ----

static Word *int_value(Word v) { return pk_int64_scalar(v); }
// The message is copied out of the record first: the result's allocation can move the buffer.
static Word *prop_message(Word *r) { return pk_wstr_vector(std::u16string(record_message(r)).c_str()); }
static Word *prop_en(Word *r) { return int_value(r[DMX_EN]); }
static Word *prop_enx(Word *r) { return int_value(r[DMX_ENX]); }

static Word *pair(Word a, Word b) {
    LocalRoot x, y;
    roots_link(&x, a);
    roots_link(&y, b);
    Word *v = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(v)[0] = x.value;
    ws_array_data(v)[1] = y.value;
    roots_unlink(&y);
    roots_unlink(&x);
    return v;
}

static Word *prop_location(Word *r) {
    LocalRoot rec;
    roots_link(&rec, ws_word(r));
    r[1]++;
    char name[DMX_SOURCE_ITEMS];
    memcpy(name, ws_array_data(ws_ptr(r[DMX_SOURCE])), DMX_SOURCE_ITEMS);
    name[DMX_SOURCE_ITEMS - 1] = 0;
    const char *base = name;
    for (const char *c = name; *c; c++)
        if (*c == '/' || *c == '\\') base = c + 1;
    Word file = *base ? ws_word(pk_vector_from_str8(base)) : shared_empty_chars();
    LocalRoot f;
    roots_link(&f, file);
    Word *line = int_value(ws_ptr(rec.value)[DMX_LINE]);
    roots_unlink(&f);
    Word *v = pair(f.value, ws_word(line));
    slot_release(&rec.value);
    roots_unlink(&rec);
    return v;
}

static Word *prop_help(Word *r) { return dmx_help_url(r); }

static Word *prop_oserror(Word *r) {
    Word kind = r[DMX_OS_KIND], code = r[DMX_OS_CODE];
    // The text first: the scalars below may allocate.
    Word text = code ? ws_word(pk_wstr_vector(errno_text_w((int)code))) : shared_empty_chars();
    LocalRoot t;
    roots_link(&t, text);
    LocalRoot k, c;
    roots_link(&k, ws_word(int_value(kind)));
    roots_link(&c, ws_word(int_value(code)));
    Word *v = ws_alloc_array(ET_POINTER, 1, 3);
    ws_array_data(v)[0] = k.value;
    ws_array_data(v)[1] = c.value;
    ws_array_data(v)[2] = t.value;
    roots_unlink(&c);
    roots_unlink(&k);
    roots_unlink(&t);
    return v;
}

static Word *dmx_empty_numeric() {
    Word v = reg_ctx.shared_scalars[2];
    ws_add_ref(v);
    return ws_ptr(v);
}

// The ⎕DM of the error: ready when the context is a nested vector, else built from the
// error-location record.
static Word *prop_dm(Word *r) { return err_build_dm(r); }

static Word *prop_category(Word *r) {
    Word c = r[DMX_CATEGORY];
    if (c <= 0 || c >= DMX_CATEGORIES) return ws_ptr(shared_empty_chars());
    return pk_wstr_vector(DmxCategoryTable[c].name);
}

static Word *prop_vendor(Word *r) {
    Word v = r[DMX_VENDOR];
    if (!ws_is_block(v) || ws_array_count(ws_ptr(v)) == 0) return ws_ptr(shared_empty_chars());
    ws_add_ref(v);
    return ws_ptr(v);
}

static Word *prop_em(Word *r) {
    Word s = r[DMX_EM_SIGNALLED];
    if (ws_is_block(s)) {
        ws_add_ref(s);
        return ws_ptr(s);
    }
    if (r[DMX_EN] == 0) return ws_ptr(shared_empty_chars());
    return pk_wstr_vector(error_message_text((uint32_t)r[DMX_EN]));
}

static Word *default_chars() { return ws_ptr(shared_empty_chars()); }
static Word *default_zero() { return pk_int_scalar(0); }

const SysPropRow SysPropTable[SP_COUNT] = {
    {0, nullptr, nullptr, nullptr},
    {SP_MESSAGE, u"Message", prop_message, default_chars},
    {SP_EN, u"EN", prop_en, default_zero},
    {SP_ENX, u"ENX", prop_enx, default_zero},
    {SP_LOCATION, u"InternalLocation", prop_location, dmx_empty_numeric},
    {SP_HELPURL, u"HelpURL", prop_help, default_chars},
    {SP_OSERROR, u"OSError", prop_oserror, default_chars},
    {SP_DM, u"DM", prop_dm, dmx_empty_numeric},
    {SP_CATEGORY, u"Category", prop_category, default_chars},
    {SP_VENDOR, u"Vendor", prop_vendor, default_chars},
    {SP_EM, u"EM", prop_em, default_chars},
};

const int SysPropOrder[SP_COUNT - 1] = {SP_MESSAGE, SP_EN,    SP_EM,       SP_ENX, SP_LOCATION,
                                        SP_HELPURL, SP_OSERROR, SP_DM, SP_CATEGORY, SP_VENDOR};

int sysprop_index(const Word *name) {
    if (!name || ws_kind(name) != BK_SIMPLE || ws_rank(name) > 1 ||
        !(ElementTypeInfoTable[ws_elem_type(name)].flags & ETF_CHAR))
        return -1;
    char32_t text[32];
    Word n = ws_array_count(name);
    if (n >= 32) return -1;
    pk_chars_to_str32(name, text, 31);
    for (int i = 1; i < SP_COUNT; i++) {
        const char16_t *p = SysPropTable[i].name;
        Word k = 0;
        while (k < n && p[k] && (char32_t)p[k] == text[k]) k++;
        if (k == n && !p[k]) return i;
    }
    return -1;
}

Word *sysprop_value(Word *record, int number) {
    if (number < 1 || number >= SP_COUNT) err_raise(EN_DOMAIN, 0, 0, "sysprops", SYSPROP_LINE_NUMBER);
    return SysPropTable[number].value(record);
}

Word *sysprop_define(Word *record, int number) {
    LocalRoot r;
    roots_link(&r, ws_word(record));
    record[1]++;
    Word *p = ws_alloc_words(6);
    p[1] = 1;
    p[2] = SYSPROP_TYPE;
    p[SYSPROP_CACHE] = 0;
    p[SYSPROP_NUMBER] = number;
    p[SYSPROP_RECORD] = r.value;  // the local root's reference moves into the block
    roots_unlink(&r);
    return p;
}

void sysprop_resolve(Word *slot) {
    LocalRoot b;
    roots_link(&b, *slot);
    ws_add_ref(*slot);
    Word *p = ws_ptr(b.value);
    if (!p[SYSPROP_CACHE]) {
        Word *v = sysprop_value(ws_ptr(p[SYSPROP_RECORD]), (int)p[SYSPROP_NUMBER]);
        ws_ptr(b.value)[SYSPROP_CACHE] = ws_word(v);
    }
    Word v = ws_ptr(b.value)[SYSPROP_CACHE];
    ws_add_ref(v);
    slot_put(slot, v);
    slot_release(&b.value);
    roots_unlink(&b);
}

// ---- The ⎕DMX namespace ----

// A copy of the record whose buffers are private, so that later errors cannot change it.
static Word *dmx_snapshot(Word *record) {
    LocalRoot src, snap, tmp;
    roots_link(&src, ws_word(record));
    record[1]++;
    roots_link(&snap, ws_word(frame_new(0xD0, DMX_RECORD_WORDS - 5, DMX_RECORD_REFS)));
    roots_link(&tmp);
    for (int w = DMX_EM_SIGNALLED; w <= DMX_SOURCE; w++) {
        tmp.value = ws_ptr(src.value)[w];
        if (!ws_is_block(tmp.value)) continue;
        ws_add_ref(tmp.value);
        if (w == DMX_MESSAGE || w == DMX_SOURCE) ws_unshare(&tmp.value);
        ws_ptr(snap.value)[w] = tmp.value;
        tmp.value = 0;
    }
    for (int w = DMX_OS_KIND; w < DMX_RECORD_WORDS; w++)
        ws_ptr(snap.value)[w] = ws_ptr(src.value)[w];
    ws_ptr(snap.value)[DMX_HOLD] = 0;
    roots_unlink(&tmp);
    roots_unlink(&snap);
    slot_release(&src.value);
    roots_unlink(&src);
    return ws_ptr(snap.value);
}

static Word make_ns() {
    LocalRoot ns, snap;
    roots_link(&ns);
    roots_link(&snap);
    ns_push_frame();
    ns_set_current(root_slot(RT_ROOT_SPACE));
    ns.value = ws_word(ns_create(nullptr));
    ns_set_current(ns.value);
    Word *e = sym_lookup(u"[⎕DMX]", 6, ET_CHAR16, sym_insert, 0);
    e[1]++;
    slot_put(&ws_ptr(ns.value)[NS_NAME], ws_word(e));
    *frame_extra(ws_ptr(ns.value)) |= NSF_DMX;
    snap.value = ws_word(dmx_snapshot(dmx_thread_record()));
    for (int number : SysPropOrder)
        util_define_variable(SysPropTable[number].name,
                             ws_word(sysprop_define(ws_ptr(snap.value), number)), NC_PROPERTY);
    ns_pop_frame();
    Word ref = ws_ptr(ns.value)[NS_OWN_REF];
    ws_add_ref(ref);
    slot_release(&snap.value);
    slot_release(&ns.value);
    roots_unlink(&snap);
    roots_unlink(&ns);
    return ref;
}

Word dmx_current() {
    // The thread's first record is made on first use: before any error it shows EN 0.
    if (!dmx_thread_record() && !fresh_record())
        err_raise(EN_WS_FULL, 0, 0, SOURCE_DMX, DMX_LINE_WS_FULL);
    if (!dmx_thread_record()[DMX_NS]) {
        Word ns = make_ns();
        slot_put(&dmx_thread_record()[DMX_NS], ns);
    }
    Word v = dmx_thread_record()[DMX_NS];
    ws_add_ref(v);
    return v;
}

Word dmx_signalled_property(Word object, int number) {
    if (!ws_is_block(object)) return 0;
    Word *p = ws_ptr(object);
    if (ws_kind(p) == BK_SIMPLE)
        return (ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR) ? object : 0;
    Word *ns = ns_space_of(object);
    if (!ns) return 0;
    if (number < 1 || number >= SP_COUNT) err_raise(EN_DOMAIN, 0, 0, "sysprops", SYSPROP_LINE_NUMBER);
    const char16_t *name = SysPropTable[number].name;
    Word *e = sym_lookup_in(ws_ptr(ns[NS_TABLE]), name, str16_len(name), ET_CHAR16, 1);
    if (!e || !ws_is_block(e[SYM_VALUE])) return 0;
    Word *v = ws_ptr(e[SYM_VALUE]);
    if (ws_kind(v) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(v)].flags & ETF_CHAR))
        return 0;
    return e[SYM_VALUE];
}

Word dmx_signalled_em(uint32_t en) {
    Word *rec = dmx_thread_record();
    if (!rec || (uint32_t)rec[DMX_EN] != en) return 0;
    if (ws_is_block(rec[DMX_EM_SIGNALLED])) return rec[DMX_EM_SIGNALLED];
    return dmx_signalled_property(rec[DMX_NS], SP_EM);
}

// ---- The help address ----

size_t dmx_help_path(uint32_t category, uint32_t enx, char16_t *buf, size_t capacity) {
    static const char16_t HEX[] = u"0123456789abcdef";
    size_t n = 0;
    auto put = [&](char16_t c) {
        if (n + 1 < capacity) buf[n++] = c;
    };
    for (const char16_t *p = u"/dmx/16.0/"; *p; p++) put(*p);
    const char16_t *name = category < DMX_CATEGORIES ? DmxCategoryTable[category].name : u"";
    for (const char16_t *p = name ? name : u""; *p && n + 4 < capacity; p++) {
        char16_t c = *p;
        bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (plain) {
            put(c);
        } else if (c != u' ') {
            put(u'%');
            put(HEX[(c >> 4) & 15]);
            put(HEX[c & 15]);
        }
    }
    put(u'/');
    char digits[24];
    snprintf(digits, sizeof digits, "%u", enx);
    for (const char *d = digits; *d; d++) put((char16_t)*d);
    buf[n] = 0;
    return n;
}

Word *dmx_help_url(Word *record) {
    if (record[DMX_ENX] == 0) return ws_ptr(shared_empty_chars());
    char16_t text[HELP_CAPACITY];
    size_t n = str16_len(HELP_BASE);
    memcpy(text, HELP_BASE, n * sizeof(char16_t));
    dmx_help_path((uint32_t)record[DMX_CATEGORY], (uint32_t)record[DMX_ENX], text + n,
                  HELP_CAPACITY - n);
    return pk_wstr_vector(text);
}

Word *dmx_help_address() {
    Word *rec = dmx_thread_record();
    return rec ? dmx_help_url(rec) : ws_ptr(shared_empty_chars());
}

// ---- The error line ----

static int output_setting = -1;

void dmx_output_setting_reset() { output_setting = -1; }

static void dmx_put_text(const char16_t *s) {
    for (; *s; s++) channel_put_error_char(*s);
}

uint32_t dmx_output_on_error() {
    if (output_setting < 0) {
        const char16_t *v = config_value(u"DMXOUTPUTONERROR");
        output_setting = 2;
        if (v && *v) {
            int x = 0;
            for (; *v >= u'0' && *v <= u'9'; v++) x = x * 10 + (*v - u'0');
            output_setting = x;
        }
    }
    Word *rec = dmx_thread_record();
    if (!rec || output_setting == 0) return rec ? (uint32_t)rec[DMX_ENX] : 0;
    // Error 90 would take the .NET exception's message; there is no .NET bridge.
    const char16_t *message = record_message(rec);
    if (!*message) return (uint32_t)rec[DMX_ENX];
    if (output_setting & 2) {
        dmx_put_text(u": ");
        dmx_put_text(message);
    }
    char16_t os_text[1024] = {};
    if (rec[DMX_OS_CODE]) {
        const char16_t *t = errno_text_w((int)rec[DMX_OS_CODE]);
        size_t n = 0;
        for (const char16_t *p = u" (\""; *p; p++) os_text[n++] = *p;
        for (; *t && n < 1019; t++) os_text[n++] = *t;
        os_text[n++] = u'"';
        os_text[n++] = u')';
        os_text[n] = 0;
        if (output_setting & 2) dmx_put_text(os_text);
    }
    if (output_setting & 1) status_error(u"%ls%ls", message, os_text);
    return (uint32_t)rec[DMX_ENX];
}

// ---- Display ----

// The value of a property of the space (resolved when it is a property block), counted, or 0.
static Word space_value(Word *ns, int number) {
    const char16_t *name = SysPropTable[number].name;
    Word *e = sym_lookup_in(ws_ptr(ns[NS_TABLE]), name, str16_len(name), ET_CHAR16, 1);
    if (!e || !ws_is_block(e[SYM_VALUE])) return 0;
    Word v = e[SYM_VALUE];
    ws_add_ref(v);
    if (ws_kind(ws_ptr(v)) == BK_INDIRECT) {
        LocalRoot r;
        roots_link(&r, v);
        sysprop_resolve(&r.value);
        roots_unlink(&r);
        v = r.value;
    }
    return v;
}

// A 16-bit character vector of a name, counted.
static Word name_vector(const char16_t *name) {
    size_t n = str16_len(name);
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)n);
    memcpy(ws_array_data(v), name, n * sizeof(char16_t));
    return ws_word(v);
}

// The display of the diagnostic record: the shown names beside their values, a nested
// two-column matrix displayed as any other is (empty when no error is recorded).
void dmx_ns_display(Word *slot) {
    LocalRoot space, table;
    roots_link(&space, *slot);
    ws_add_ref(*slot);
    roots_link(&table);
    Word en = 0, os = 0;
    Word v = space_value(ns_space_of(space.value), SP_EN);
    if (v) {
        en = pk_item_as_int(ws_ptr(v), 0, 0);
        slot_release(&v);
    }
    static const int shown[3] = {SP_EM, SP_MESSAGE, SP_OSERROR};
    int count = 0;
    if (en != 0) {
        Word o = space_value(ns_space_of(space.value), SP_OSERROR);
        if (o && ws_kind(ws_ptr(o)) == BK_NESTED && ws_array_count(ws_ptr(o)) == 3)
            os = pk_item_as_int(ws_ptr(ws_array_data(ws_ptr(o))[1]), 0, 0);
        slot_release(&o);
        count = os ? 3 : 2;
    }
    if (!count) {
        slot_release(&space.value);
        roots_pop_to(&space);
        slot_put(slot, ws_word(pk_alloc_matrix(ET_CHAR16, 0, 0)));
        return;
    }
    Word *m = ws_alloc_array(ET_POINTER, 2, (Word)count * 2);
    m[3] = (Word)count;
    m[4] = 2;
    memset(ws_array_data(m), 0, (size_t)count * 2 * sizeof(Word));
    table.value = ws_word(m);
    for (int i = 0; i < count; i++) {
        Word name = name_vector(SysPropTable[shown[i]].name);
        ws_array_data(ws_ptr(table.value))[2 * i] = name;
        Word x = space_value(ns_space_of(space.value), shown[i]);
        if (!x) x = shared_empty_chars();
        ws_array_data(ws_ptr(table.value))[2 * i + 1] = x;
    }
    // Shown through the standard display, in the registers' place for the while.
    LocalRoot right, result;
    roots_link(&right, reg_take(REG_RARG));
    roots_link(&result, reg_take(REG_RSLT));
    reg_ctx.regs[REG_RARG].value = table.value;
    table.value = 0;
    disp_format_matrix(DM_MATRIX);
    Word text = reg_take(REG_RSLT);
    slot_release(&reg_ctx.regs[REG_RARG].value);
    reg_ctx.regs[REG_RARG].value = right.value;
    reg_ctx.regs[REG_RSLT].value = result.value;
    right.value = result.value = 0;
    slot_release(&space.value);
    roots_pop_to(&space);
    slot_put(slot, text);
}
