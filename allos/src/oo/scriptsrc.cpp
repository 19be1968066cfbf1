// From fixed objects back to their source: ⎕SRC, the lines of a stored source (read again from
// its file when the script came from one), and the I-beams on the kind of a text (5175), the
// script files of the workspace (5176) and the objects linked to them (5177).
//
// Routines: quad_src, oo_script_source, source_text, ibeam_script_kind (5175), ibeam_script_files
// (5176), ibeam_linked_objects (5177).
#include "oo/script.h"

#include "core/defn.h"
#include "core/parseint.h"
#include "core/standins.h"
#include "files/textfile.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/wfmt.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "structural/srclink.h"
#include "err.h"

static const char SRC_SOURCE[] = "oo_src";
enum SrcLine {
    SRC_LINE_NOT_SPACE = 101,  // DOMAIN ERROR: ⎕SRC of anything but a space
    SRC_LINE_NO_SOURCE = 102,  // NONCE ERROR: a space made without a script
    SRC_LINE_FILE = 103,       // the error of reading the script's file again
    SRC_LINE_KIND_ARG = 104,   // DOMAIN ERROR: 5175 of anything but a vector of lines
    SRC_LINE_EXPAND = 105,     // the error of expanding the stored lines
};

// Whether v is a SourceInfo (six items, the kinds as simple scalars) rather than plain lines.
static bool src_is_info(Word v) {
    if (pi_kind(v) != BK_NESTED || ws_array_count(ws_ptr(v)) != 6) return false;
    Word k = ws_array_data(ws_ptr(v))[4];
    return pi_kind(k) == BK_SIMPLE && ws_rank(ws_ptr(k)) == 0 &&
           (ElementTypeInfoTable[ws_elem_type(ws_ptr(k))].flags & ETF_NUMERIC);
}

Word *source_text(Word info) {
    if (!src_is_info(info)) return pi_kind(info) == BK_NESTED ? ws_ptr(ws_counted(info)) : nullptr;
    if (oo_is_compressed_source(ws_array_data(ws_ptr(info))[0])) {
        LocalRoot packed;
        roots_link(&packed, ws_counted(ws_array_data(ws_ptr(info))[0]));
        uint32_t en = err_guarded([&] { oo_expand_source(&packed.value); });
        if (en) {
            slot_release(&packed.value);
            roots_unlink(&packed);
            err_raise(en, 0, 0, SRC_SOURCE, SRC_LINE_EXPAND);
        }
        roots_unlink(&packed);
        return ws_ptr(packed.value);
    }
    LocalRoot in, file, text;
    roots_link(&in, ws_counted(info));
    roots_link(&file, ws_counted(ws_array_data(ws_ptr(info))[0]));
    roots_link(&text);
    Word *answer = nullptr;
    if (script_file_is_record(file.value)) {
        uint32_t en = script_file_read(U"", &file.value, 1, &text.value, true);
        if (en == SCRIPT_READ_DECLINED) en = 0;
        if (en) {
            slot_release(&file.value);
            slot_release(&in.value);
            roots_unlink(&text);
            roots_unlink(&file);
            roots_unlink(&in);
            err_raise(en, 0, 0, SRC_SOURCE, SRC_LINE_FILE);
        }
        if (script_file_is_record(file.value)) {
            // The record read becomes the source's, so the file is compared with what was read.
            Word *slot = &ws_array_data(ws_ptr(in.value))[0];
            Word old = *slot;
            *slot = ws_counted(file.value);
            slot_release(&old);
        }
        if (text.value) answer = ws_ptr(text.value);
        text.value = 0;
    } else if (pi_kind(file.value) == BK_NESTED) {
        answer = ws_ptr(file.value);
        file.value = 0;
    }
    slot_release(&file.value);
    slot_release(&in.value);
    roots_unlink(&text);
    roots_unlink(&file);
    roots_unlink(&in);
    return answer;
}

Word *oo_script_source(Word space, bool own) {
    Word *slot = src_slot(space);
    if (!slot || !pi_is_block(*slot) || ws_kind(ws_ptr(*slot)) == BK_RAW) return nullptr;
    Word *ref = ws_ptr(*slot);
    Word script = ref[SRC_SCRIPT];
    Word first = (uint32_t)ref[SRC_FIRST], count = (uint32_t)ref[SRC_COUNT];
    Word *lines = source_text(script);
    if (!lines) return nullptr;
    Word n = ws_array_count(lines);
    if (!own || first == 0 || count == 0 || n == 0) return lines;
    if (first >= n) first = n;
    if (count > n - first) count = n - first;
    LocalRoot all;
    roots_link(&all, ws_word(lines));
    Word *part = ws_alloc_array(ET_POINTER, 1, count);
    for (Word i = 0; i < count; i++) ws_array_data(part)[i] = ws_counted(ws_array_data(ws_ptr(all.value))[first + i]);
    slot_release(&all.value);
    roots_unlink(&all);
    return part;
}

void quad_src() {
    if (!ns_space_of(Rarg())) err_raise(EN_DOMAIN, 0, 0, SRC_SOURCE, SRC_LINE_NOT_SPACE);
    Word *lines = oo_script_source(Rarg(), true);
    if (!lines) err_raise(EN_NONCE, 0, 0, SRC_SOURCE, SRC_LINE_NO_SOURCE);
    slot_release(&Rarg());
    pi_reg_set(REG_RSLT, ws_word(lines));
}

// ---- The script around a function ----

// The SourceInfo of the nearest space from space outwards that has one, or 0.
static Word src_enclosing_info(Word *space) {
    for (; space; space = ns_space_of(space[NS_PARENT])) {
        Word *slot = src_slot(ws_word(space));
        if (!slot || !pi_is_block(*slot) || (ws_ptr(*slot)[2] & 0xFFFF) != SOURCE_REF_TYPE) continue;
        Word info = ws_ptr(*slot)[SRC_SCRIPT];
        if (src_is_info(info)) return info;
    }
    return 0;
}

Word *fn_script_position(Word *symbol, uint32_t *first, uint32_t *count) {
    *first = *count = 0;
    Word v = symbol[SYM_VALUE];
    if (!pi_is_block(v) || ws_kind(ws_ptr(v)) != BK_FNBODY) return nullptr;
    Word info = src_enclosing_info(ns_space_of(ws_ptr(v)[FNH_SPACE]));
    if (!info) return nullptr;
    LocalRoot in, sym, lines, name;
    roots_link(&in, ws_counted(info));
    roots_link(&sym, ws_counted(ws_word(symbol)));
    roots_link(&lines, ws_counted(ws_array_data(ws_ptr(info))[0]));
    roots_link(&name);
    if (oo_is_compressed_source(lines.value) && err_guarded([&] { oo_expand_source(&lines.value); }))
        slot_release(&lines.value);
    if (script_file_is_record(lines.value)) {
        // Lines kept in a file are read again quietly; a changed or missing file gives none.
        LocalRoot file;
        roots_link(&file, lines.value);
        lines.value = 0;
        if (script_file_read(U"", &file.value, 1, &lines.value, false)) slot_release(&lines.value);
        slot_release(&file.value);
        roots_unlink(&file);
    }
    name.value = ws_word(pk_symbol_name_vector(ws_ptr(sym.value)));
    chars_convert_type(&name.value, ET_CHAR32, 0);
    bool found = false;
    Word n = pi_kind(lines.value) == BK_NESTED ? ws_array_count(ws_ptr(lines.value)) : 0;
    LocalRoot line;
    roots_link(&line);
    for (Word i = 0; i < n && !found; i++) {
        slot_release(&line.value);
        line.value = ws_counted(ws_array_data(ws_ptr(lines.value))[i]);
        if (pi_kind(line.value) != BK_SIMPLE) continue;
        chars_convert_type(&line.value, ET_CHAR32, 0);
        const char32_t *t = reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(line.value)));
        Word k = ws_array_count(ws_ptr(line.value)), p = 0;
        while (p < k && (t[p] == U' ' || t[p] == U'\t')) p++;
        if (p >= k || t[p] != U'∇') continue;
        Word start = 0, len = oo_header_name(t + p, k - p, &start);
        Word *nm = ws_ptr(name.value);
        if (len != ws_array_count(nm)) continue;
        bool same = true;
        for (Word j = 0; j < len && same; j++) same = t[p + start + j] == char_at(nm, j);
        if (!same) continue;
        // The lines up to the closing ∇.
        Word j = i + 1;
        for (; j < n; j++) {
            Word *l = ws_ptr(ws_array_data(ws_ptr(lines.value))[j]);
            if (ws_kind(l) != BK_SIMPLE) continue;
            Word q = 0, m = ws_array_count(l);
            while (q < m && (char_at(l, q) == U' ' || char_at(l, q) == U'\t')) q++;
            if (q < m && char_at(l, q) == U'∇') break;
        }
        *first = (uint32_t)i;
        *count = (uint32_t)(j - i);
        found = true;
    }
    slot_release(&line.value);
    roots_unlink(&line);
    slot_release(&name.value);
    slot_release(&lines.value);
    slot_release(&sym.value);
    roots_unlink(&name);
    roots_unlink(&lines);
    roots_unlink(&sym);
    Word *answer = found ? ws_ptr(in.value) : nullptr;
    slot_release(&in.value);  // the space's link still holds it
    roots_unlink(&in);
    return answer;
}

// ---- 5175: the kind of a text ----

void ibeam_script_kind() {
    Word a = Rarg();
    bool lines = pi_kind(a) == BK_NESTED && ws_rank(ws_ptr(a)) == 1;
    for (Word i = 0; lines && i < ws_array_count(ws_ptr(a)); i++) {
        Word item = ws_array_data(ws_ptr(a))[i];
        lines = pi_kind(item) == BK_SIMPLE && ws_rank(ws_ptr(item)) <= 1 &&
                (ElementTypeInfoTable[ws_elem_type(ws_ptr(item))].flags & ETF_CHAR);
    }
    if (!lines) err_raise(EN_DOMAIN, 0, 0, SRC_SOURCE, SRC_LINE_KIND_ARG);
    bool found = false;
    ScriptKinds k = oo_classify_lines(a, &found);
    Word *r = ws_alloc_array(ET_INT32, 1, 3);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(r));
    d[0] = found;
    d[1] = k.object;
    d[2] = k.content;
    pi_reg_set(REG_RSLT, ws_word(r));
}

// ---- Heap walks ----

// The script file of an object's source link, or 0.
static Word src_linked_file(Word object) {
    Word *slot = src_slot(object);
    if (!slot || !pi_is_block(*slot) || ws_kind(ws_ptr(*slot)) == BK_RAW) return 0;
    Word *ref = ws_ptr(*slot);
    if ((ref[2] & 0xFFFF) != SOURCE_REF_TYPE) return 0;
    Word info = ref[SRC_SCRIPT];
    if (!src_is_info(info)) return 0;
    Word f = ws_array_data(ws_ptr(info))[0];
    return script_file_is_record(f) ? f : 0;
}

// What a walk picks: script file records, or objects linked to one.
static bool src_walk_files;
static Word *src_walk_into;  // the vector being filled (null: only counting)
static Word src_walk_count;

static bool src_walk_picks(Word *p) {
    if (src_walk_files) return ws_kind(p) == BK_RECORD && p[2] == SCRIPT_FILE_TAG;
    if (ws_kind(p) == BK_FNBODY) return src_linked_file(ws_word(p)) != 0;
    if ((p[2] & 0xFFFF) == NS_RECORD_TYPE) return src_linked_file(ws_word(p)) != 0;
    return false;
}

static Word *src_walk_block(Word *p) {
    if (src_walk_picks(p)) {
        // Pushed at the head: the list ends in the reverse of the heap's order.
        if (src_walk_into) ws_array_data(src_walk_into)[ws_array_count(src_walk_into) - 1 - src_walk_count] = ws_counted(ws_word(p));
        src_walk_count++;
    }
    return p;
}

// A nested vector of the blocks picked (counted), newest in the heap first.
static Word *src_walk(bool files) {
    ws_collect_cycles();
    src_walk_files = files;
    src_walk_into = nullptr;
    src_walk_count = 0;
    ws_walk_blocks(src_walk_block);
    Word *v = ws_alloc_array(ET_POINTER, 1, src_walk_count);
    for (Word i = 0; i < src_walk_count; i++) ws_array_data(v)[i] = 0;
    src_walk_into = v;
    src_walk_count = 0;
    ws_walk_blocks(src_walk_block);  // nothing is allocated on the way
    src_walk_into = nullptr;
    return v;
}

// Stores v (a new array, its count given up) as item i of the vector in *row.
static void src_put(Word *row, Word i, Word *v) { ws_array_data(ws_ptr(*row))[i] = ws_word(v); }

// ---- 5176: the script files ----

static Word *src_file_row(Word record) {
    LocalRoot rec, row;
    roots_link(&rec, ws_counted(record));
    roots_link(&row, ws_word(ws_alloc_array(ET_POINTER, 1, 5)));
    for (int i = 0; i < 5; i++) ws_array_data(ws_ptr(row.value))[i] = 0;
    char32_t name[SCRIPT_NAME_MAX + 1];
    script_file_name32(rec.value, name);
    bool have = script_file_is_record(rec.value);
    Word *r = have ? ws_ptr(rec.value) : nullptr;
    int encoding = have ? (int)r[SF_ENCODING] : -1;
    int ending = have ? (int)r[SF_ENDING] : LE_EMPTY;
    uint32_t checksum = have ? (uint32_t)r[SF_CHECKSUM] : 0;
    int32_t last = have ? (int32_t)r[SF_LAST] : 0;
    src_put(&row.value, 0, pk_vector_from_str32(name));
    src_put(&row.value, 1, encoding < 0 ? pk_vector_from_str32(U"") : text_encoding_name(encoding));
    char16_t hex[16];
    wfmt_snprintf(hex, 16, u"%08x", (unsigned)checksum);
    src_put(&row.value, 2, pk_vector_from_wstr(hex));
    src_put(&row.value, 3, text_line_ending_value(ending));
    src_put(&row.value, 4, pk_int_scalar(last));
    slot_release(&rec.value);
    roots_unlink(&row);
    roots_unlink(&rec);
    return ws_ptr(row.value);
}

// The rows of a walk's blocks, each made by row_of, as a new nested vector.
static Word *src_rows(Word *blocks, Word *(*row_of)(Word)) {
    LocalRoot b, out;
    roots_link(&b, ws_word(blocks));
    Word n = ws_array_count(blocks);
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    for (Word i = 0; i < n; i++) ws_array_data(ws_ptr(out.value))[i] = 0;
    for (Word i = 0; i < n; i++) {
        Word *row = row_of(ws_array_data(ws_ptr(b.value))[i]);
        ws_array_data(ws_ptr(out.value))[i] = ws_word(row);
    }
    slot_release(&b.value);
    roots_unlink(&out);
    roots_unlink(&b);
    return ws_ptr(out.value);
}

void ibeam_script_files() {
    Word *rows = src_rows(src_walk(true), src_file_row);
    if (ws_array_count(rows) == 0) {
        Word w = ws_word(rows);
        slot_release(&w);
        LocalRoot row;
        roots_link(&row, ws_word(src_file_row(0)));
        rows = ws_alloc_array(ET_POINTER, 1, 1);
        ws_array_data(rows)[0] = row.value;
        roots_unlink(&row);
    }
    pi_reg_set(REG_RSLT, ws_word(rows));
}

// ---- 5177: the objects linked to script files ----

static Word *src_object_row(Word object) {
    LocalRoot obj, row;
    roots_link(&obj, ws_counted(object));
    roots_link(&row, ws_word(ws_alloc_array(ET_POINTER, 1, 6)));
    for (int i = 0; i < 6; i++) ws_array_data(ws_ptr(row.value))[i] = 0;
    Word *p = ws_ptr(obj.value);
    bool function = ws_kind(p) == BK_FNBODY;
    char32_t name[SCRIPT_NAME_MAX + 1];
    script_file_name32(src_linked_file(obj.value), name);
    Word *ref = ws_ptr(src_slot(obj.value)[0]);
    int32_t first = (int32_t)(uint32_t)ref[SRC_FIRST], count = (int32_t)(uint32_t)ref[SRC_COUNT];
    if (function) {
        Word *sym = fn_name_entry(obj.value);
        src_put(&row.value, 0, sym ? pk_symbol_name_vector(sym) : pk_vector_from_str32(U""));
        Word owner = ws_ptr(obj.value)[FNH_SPACE];
        Word *space = ns_space_of(owner);
        Word r = oo_ref_of(ws_word(space ? space : ns_current()));
        ws_array_data(ws_ptr(row.value))[1] = ws_counted(r);
        bool op = ws_ptr(obj.value)[2] & FNT_OPERATOR;
        src_put(&row.value, 2, pk_int_scalar(op ? 4 : 3));
    } else {
        ws_array_data(ws_ptr(row.value))[0] = ws_counted(oo_ref_of(obj.value));
        Word parent = ws_ptr(obj.value)[NS_PARENT];
        Word *ps = ns_space_of(parent);
        Word r = oo_ref_of(ws_word(ps ? ps : ns_current()));
        ws_array_data(ws_ptr(row.value))[1] = ws_counted(r);
        src_put(&row.value, 2, pk_int_scalar(9));
        count = 0;
    }
    src_put(&row.value, 3, pk_vector_from_str32(name));
    src_put(&row.value, 4, pk_int_scalar(first));
    src_put(&row.value, 5, pk_int_scalar(count));
    slot_release(&obj.value);
    roots_unlink(&row);
    roots_unlink(&obj);
    return ws_ptr(row.value);
}

void ibeam_linked_objects() {
    Word *rows = src_rows(src_walk(false), src_object_row);
    pi_reg_set(REG_RSLT, ws_word(rows));
}
