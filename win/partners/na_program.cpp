// The marshalling program: the compiler (na_compile) and the runner (na_run) with its opcode
// table.
//
// Plan: the compiler writes the byte code of a parse: header, argument count with the plain
// flags, the input code of every argument, the passing code, the call, then the output walk
// whose stop bytes 47 and 48 say whether the walk descends into the value just built. The
// runner keeps the right argument in Rarg and reads each argument's item from it afresh (one
// argument: Rarg itself), so nothing it holds moves with compaction; native buffers live in
// the machine's arena or on the C heap, never in the workspace, and the input stage allocates
// nothing in the workspace. The output walk fills the nested result made by opcode 25 place by
// place, running the program at every place up to its next stop byte.
//
// Holds: the compiler na_compile, the runner na_run with its opcode table NaOpTable and the output
// walk; PP arguments (opcodes 29, 39, 41, 56: 40-byte local-root records on the chain while the
// call runs).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "err.h"
#include "memory/pockutil.h"
#include "partners/na.h"
#include "partners/na_machine.h"

NaMachine na_machine;

enum NaProgramLine {
    NPL_LIMIT = 500, NPL_SLOTS = 510, NPL_NONCE = 520, NPL_DIRECTION = 530, NPL_RANK = 540,
    NPL_LENGTH = 550, NPL_OPERAND = 560, NPL_LOOPS = 570, NPL_ALLOCS = 580, NPL_BUFFER = 590,
};

void na_fail(uint32_t en, int line) { err_raise(en, 0, 0, NA_SOURCE, line); }

// ---- Types ----

int na_type_code(char16_t type, uint32_t width) {
    static const int8_t table[5][7] = {
        {0, 1, 2, -1, -1, -1, -1},    {3, 4, 5, -1, -1, -1, -1},   {6, 7, 8, 9, -1, -1, -1},
        {-1, 12, 13, 10, -1, -1, 6},  {-1, -1, -1, -1, 14, 15, 6},
    };
    int group;
    switch (type) {
    case u'C': case u'T': group = 0; break;
    case u'I': group = 1; break;
    case u'P': case u'U': group = 2; break;
    case u'F': group = 3; break;
    case u'J': group = 4; break;
    case u'D': group = 5; break;
    case u'u': return 6;
    default: return NA_TYPE_NONE;
    }
    int w = width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : width == 8 ? 3 : width == 16 ? 4 : -1;
    if (w < 0) return NA_TYPE_NONE;
    int t = table[w][group];
    return t < 0 ? NA_TYPE_NONE : t;
}

// ---- The compiler ----

struct NaEmit {
    uint8_t *out;
    size_t cap, n;
    void byte(int b) {
        if (n + 1 >= cap) na_fail(EN_LIMIT, NPL_LIMIT);
        out[n++] = (uint8_t)b;
    }
    void operand(uint64_t v) {
        int bytes = v < 256 ? 1 : v < 65536 ? 2 : v < 4294967296ull ? 4 : 8;
        byte(bytes == 1 ? NAO_LIT1 : bytes == 2 ? NAO_LIT2 : bytes == 4 ? NAO_LIT4 : NAO_LIT8);
        for (int k = bytes - 1; k >= 0; k--) byte((int)((v >> (8 * k)) & 0xFF));
    }
    void op(int code, uint64_t v) {
        byte(code);
        operand(v);
    }
};

static bool np_takes_whole(const NaArgSpec *a) {
    return a->type == u'A' || a->type == u'Z' || a->type == u'p' || a->type == NA_CALLBACK;
}

// A dynamic count: the item's value for output-only arguments, else its number of items.
static void np_count_operand(NaEmit &e, const NaArgSpec *a, uint64_t count) {
    if (count) e.operand(count);
    else e.byte(a->direction == '>' ? NAO_DYN_VALUE : NAO_DYN_COUNT);
}

static void np_conversion_code(NaEmit &e, const NaArgSpec *a) {
    if (a->type == u'{') {
        if (a->array) {
            e.byte(NAO_LOOP);
            np_count_operand(e, a, a->count);
        }
        for (const NaArgSpec *m = a->members; m; m = m->next) {
            e.op(NAO_COUNT, m->array ? m->count : 1);
            np_conversion_code(e, m);
        }
        if (a->array) e.byte(NAO_LOOP_END);
        return;
    }
    e.op(NAO_TYPE_IN, (uint64_t)na_type_code(a->type, a->width));
    if (a->type == u'T') e.byte(NAO_TEXT);
    if (a->marker == u'#') e.byte(NAO_PREFIX);
    e.byte(NAO_CONVERT);
    if (a->marker == u'0') e.byte(NAO_ZERO);
}

static void np_input_code(NaEmit &e, const NaArgSpec *a) {
    if (np_takes_whole(a)) return;
    e.byte(NAO_ITEM_RANK);
    if (a->marker) e.byte(NAO_EXTRA);
    if (a->type == u'u') e.op(NAO_UTF, a->width);
    e.op(NAO_WIDTH, a->type == u'u' ? 4 : a->width);
    if ((a->array || a->marker) && !a->direction) na_fail(EN_DOMAIN, NPL_DIRECTION);
    e.byte(NAO_COUNT);
    if (!a->array && !a->marker) e.operand(1);
    else np_count_operand(e, a, a->count);
    e.byte(NAO_BUFFER);
    // A value passed without direction is input like '<'.
    if (a->direction != '>') np_conversion_code(e, a);
    if (a->direction != '>') e.byte(NAO_CONSUMED);
}

static void np_passing_code(NaEmit &e, const NaArgSpec *a) {
    char16_t t = a->type;
    int memory = t == u'A' ? NAO_MEMORY_A : t == u'Z' ? NAO_MEMORY_Z : t == u'p' ? NAO_MEMORY_PP : NAO_MEMORY;
    switch (a->direction) {
    case 0:
        if (t == u'I') e.byte(NAO_PUSH_SIGNED);
        else if (t == u'C' || t == u'T' || t == u'U') e.byte(NAO_PUSH_UNSIGNED);
        else if (t == u'F') e.byte(NAO_PUSH_FLOAT);
        else if (t == u'D' || t == u'J' || t == u'{') {
            e.byte(NAO_MEMORY);
            e.byte(NAO_COPY);
        } else if (t == NA_CALLBACK) e.byte(NAO_CALLBACK);
        else e.byte(NAO_PUSH_RAW);
        return;
    case '<':
        e.byte(memory);
        e.byte(t == u'A' ? NAO_WRITE_A : t == u'Z' ? NAO_WRITE_Z : t == u'p' ? NAO_ROOT_PP : NAO_COPY);
        return;
    case '=':
        e.byte(memory);
        e.byte(t == u'A' ? NAO_WRITE_A : t == u'Z' ? NAO_WRITE_Z : t == u'p' ? NAO_ROOT_PP : NAO_COPY);
        e.op(NAO_OUTPUT_KIND, t == u'A' || t == u'Z' ? 2 : 1);
        return;
    default:
        e.byte(memory);
        if (t == u'A' || t == u'Z') e.byte(NAO_OUTPUT_AZ);
        else if (t == u'p') e.byte(NAO_OUTPUT_PP);
        e.op(NAO_OUTPUT_KIND, t == u'A' || t == u'Z' ? 2 : 1);
        return;
    }
}

static void np_output_code(NaEmit &e, const NaArgSpec *a, bool result) {
    if (!result && (a->direction == '=' || a->direction == '>')) e.byte(NAO_COPY_BACK);
    if (a->type == u'A' || a->type == u'Z' || a->type == u'p') {
        e.byte(a->type == u'A' ? NAO_READ_A : a->type == u'Z' ? NAO_READ_Z : NAO_READ_PP);
        e.byte(NAO_LEAF);
        return;
    }
    auto out_count = [&](uint64_t count) {
        if (count) e.operand(count);
        else e.byte(a->direction == '=' ? NAO_DYN_COUNT : NAO_DYN_VALUE);
    };
    if (a->type == u'{') {
        if (a->array) {
            e.byte(NAO_NEST);
            out_count(a->count);
            e.byte(NAO_DESCEND);
            e.byte(NAO_LOOP);
            out_count(a->count);
        }
        uint64_t members = 0;
        for (const NaArgSpec *m = a->members; m; m = m->next) members++;
        e.op(NAO_NEST, members);
        e.byte(NAO_DESCEND);
        for (const NaArgSpec *m = a->members; m; m = m->next) np_output_code(e, m, false);
        if (a->array) e.byte(NAO_LOOP_END);
        return;
    }
    e.op(NAO_TYPE_OUT, (uint64_t)na_type_code(a->type, a->width));
    if (a->type == u'u') e.op(NAO_UTF, a->width);
    if (a->marker == u'#') e.byte(NAO_COUNT_PREFIX);
    else if (a->marker == u'0') e.byte(NAO_COUNT_ZERO);
    else {
        e.byte(NAO_COUNT);
        if (!a->array) e.operand(1);
        else out_count(a->count);
    }
    if (a->type == u'T') e.byte(NAO_TEXT);
    e.byte(NAO_BUILD);
    e.byte(NAO_DESCEND);
}

size_t na_compile(const NaParse &ps, uint8_t *out, size_t cap) {
    NaEmit e{out, cap, 0};
    e.byte(NAO_HEADER);
    e.operand(ps.reg_width);
    e.operand(ps.async ? 1 : 0);
    uint64_t n = 0, outputs = ps.result ? 1 : 0;
    for (const NaArgSpec *a = ps.args; a; a = a->next) {
        n++;
        if (a->direction == '=' || a->direction == '>') outputs++;
    }
    if (n + ps.extra_slots > 255) na_fail(EN_LIMIT, NPL_SLOTS);
    e.op(NAO_ARGS, n);
    for (const NaArgSpec *a = ps.args; a; a = a->next) e.operand(np_takes_whole(a) ? 0 : 1);
    for (const NaArgSpec *a = ps.args; a; a = a->next) {
        if (a != ps.args) e.byte(NAO_NEXT);
        np_input_code(e, a);
    }
    e.byte(NAO_REWIND);
    for (const NaArgSpec *a = ps.args; a; a = a->next) {
        if (a != ps.args) e.byte(NAO_NEXT);
        np_passing_code(e, a);
    }
    if (ps.result && ps.result->type == u'{') na_fail(EN_NONCE, NPL_NONCE);
    e.op(NAO_CALL, ps.result ? (uint64_t)na_type_code(ps.result->type, ps.result->width)
                             : (uint64_t)NA_RESULT_NONE);
    e.byte(NAO_WALK);
    e.op(NAO_NEST, outputs);
    e.byte(NAO_DESCEND);
    if (ps.result) np_output_code(e, ps.result, true);
    e.byte(NAO_REWIND);
    for (const NaArgSpec *a = ps.args; a; a = a->next) {
        if (a != ps.args) e.byte(NAO_NEXT);
        if (a->direction == '=' || a->direction == '>') np_output_code(e, a, false);
    }
    e.byte(NAO_END);
    return e.n;
}

// ---- The runner ----

static NaMachine &NP = na_machine;

static uint8_t np_prog_byte() {
    if (NP.ip >= NP.length) sys_error(299);
    return NP.program[NP.ip++];
}

void na_row_item(int row, Word *holder, Word *index) {
    Word r = Rarg();
    if (NP.whole) {
        *holder = r;
        *index = -1;
        return;
    }
    Word *p = ws_ptr(r);
    if (ws_kind(p) == BK_NESTED) {
        *holder = ws_array_data(p)[row];
        *index = -1;
    } else {
        *holder = r;
        *index = row;
    }
}

// Items of the current row's item, and its value as a count.
static uint64_t np_item_count() {
    Word holder, index;
    na_row_item(NP.row, &holder, &index);
    if (index >= 0 || !ws_is_block(holder)) return 1;
    return (uint64_t)ws_array_count(ws_ptr(holder));
}
static uint64_t np_item_value() {
    Word holder, index;
    na_row_item(NP.row, &holder, &index);
    NaLeaves l;
    na_leaves_open(&l, holder, index);
    NaValue v;
    if (!na_leaf_next(&l, &v)) na_fail(EN_DOMAIN, NPL_OPERAND);
    double x;
    switch (v.kind) {
    case NAV_INT: x = (double)v.i; break;
    case NAV_DOUBLE: x = v.d; break;
    case NAV_COMPLEX: if (v.im != 0) na_fail(EN_DOMAIN, NPL_OPERAND); x = v.d; break;
    case NAV_DECIMAL: {
        uint8_t b[8];
        na_convert_in(13, v, b);
        uint64_t u;
        memcpy(&u, b, 8);
        return u;
    }
    default: na_fail(EN_DOMAIN, NPL_OPERAND);
    }
    double r = std::nearbyint(x);
    if (!(x > -1e-14) || std::fabs(x - r) > 1e-14 || r >= 18446744073709551616.0)
        na_fail(EN_DOMAIN, NPL_OPERAND);
    return (uint64_t)r;
}

static uint64_t np_operand() {
    uint8_t prefix = np_prog_byte();
    int bytes;
    switch (prefix) {
    case NAO_LIT1: bytes = 1; break;
    case NAO_LIT2: bytes = 2; break;
    case NAO_LIT4: bytes = 4; break;
    case NAO_LIT8: bytes = 8; break;
    case NAO_DYN_VALUE: return np_item_value();
    case NAO_DYN_COUNT: return np_item_count();
    default: sys_error(299);
    }
    uint64_t v = 0;
    for (int k = 0; k < bytes; k++) v = v << 8 | np_prog_byte();
    return v;
}

// Skips one instruction with its operands (for a loop of count 0).
static void np_skip_operand() {
    uint8_t prefix = np_prog_byte();
    int bytes = prefix == NAO_LIT1 ? 1 : prefix == NAO_LIT2 ? 2 : prefix == NAO_LIT4 ? 4 : prefix == NAO_LIT8 ? 8 : 0;
    NP.ip += (size_t)bytes;
}
static void np_skip_instruction() {
    uint8_t op = np_prog_byte();
    switch (op) {
    case NAO_WIDTH: case NAO_COUNT: case NAO_UTF: case NAO_TYPE_IN: case NAO_LOOP: case NAO_NEST:
    case NAO_OUTPUT_KIND: case NAO_CALL: case NAO_TYPE_OUT:
        np_skip_operand();
        break;
    default: break;
    }
}

static void np_conversion_clear() {
    NP.count = 0;
    NP.item_width = 0;
    NP.extra = 0;
    NP.utf = 0;
    NP.type = NA_TYPE_NONE;
}

static void nop_invalid() { sys_error(299); }
static void nop_header() {
    NP.width = (uint32_t)np_operand();
    NP.async = (uint32_t)np_operand();
}
static void nop_args() {
    uint64_t n = np_operand();
    for (uint64_t k = 0; k < n; k++) np_operand();
    NP.nrows = (int)n;
    NP.whole = n == 1;
    if (n != 1) {
        Word *r = ws_ptr(Rarg());
        if (ws_rank(r) > 1) na_fail(EN_RANK, NPL_RANK);
        if ((uint64_t)ws_array_count(r) != n) na_fail(EN_LENGTH, NPL_LENGTH);
    }
    NP.row = 0;
}
static void nop_rewind() {
    NP.row = 0;
    NP.from_result = false;
    np_conversion_clear();
}
static void nop_next() {
    np_conversion_clear();
    NP.row++;
}
static void nop_item_rank() {
    Word holder, index;
    na_row_item(NP.row, &holder, &index);
    if (index < 0 && ws_is_block(holder) && ws_rank(ws_ptr(holder)) > 1) na_fail(EN_RANK, NPL_RANK);
}
static void nop_width() { NP.item_width = (uint32_t)np_operand(); }
static void nop_count() { NP.count = np_operand(); }
static void nop_extra() { NP.extra = 1; }
static void nop_utf() { NP.utf = (uint32_t)np_operand(); }
static void nop_text() {}
static void nop_type_in() { NP.type = (int)np_operand(); }

static void nop_buffer() {
    uint64_t columns = NP.utf == 8 ? 5 : NP.utf == 16 ? 4 : NP.item_width;
    uint64_t items = NP.count + NP.extra;
    if (items < NP.count || (columns && items > (UINT64_MAX >> 1) / columns)) na_fail(EN_LIMIT, NPL_BUFFER);
    size_t size = (size_t)(items * columns);
    NaRow &row = NP.rows[NP.row];
    size_t room = (size + 15) & ~(size_t)15;
    // An asynchronous call's buffers are its own: the worker runs on a copy of the machine.
    if (!NP.async && size <= 256 && NP.arena_used + room <= sizeof NP.arena) {
        row.buf = NP.arena + NP.arena_used;
        row.owned = false;
        NP.arena_used += room;
        memset(row.buf, 0, room);
    } else {
        row.buf = static_cast<uint8_t *>(calloc(1, size ? size : 1));
        if (!row.buf) err_raise(EN_WS_FULL, 0, 0, NA_SOURCE, NPL_BUFFER);
        row.owned = true;
    }
    row.size = size;
    row.cursor = 0;
    Word holder, index;
    na_row_item(NP.row, &holder, &index);
    na_leaves_open(&NP.leaves, holder, index);
}
static void nop_prefix() { na_write_prefix(); }
static void nop_zero() { na_write_zero(); }
static void nop_loop() {
    uint64_t c = np_operand();
    if (NP.depth >= NA_LOOPS) na_fail(EN_LIMIT, NPL_LOOPS);
    if (c == 0) {
        int level = 0;
        for (;;) {
            uint8_t op = NP.program[NP.ip];
            if (op == NAO_LOOP) level++;
            if (op == NAO_LOOP_END && level-- == 0) {
                NP.ip++;
                return;
            }
            if (op == NAO_END) sys_error(299);
            np_skip_instruction();
        }
    }
    NP.loops[NP.depth].pos = NP.ip;
    NP.loops[NP.depth].remain = c;
    NP.depth++;
}
static void nop_loop_end() {
    if (NP.depth == 0) sys_error(299);
    if (--NP.loops[NP.depth - 1].remain > 0) NP.ip = NP.loops[NP.depth - 1].pos;
    else NP.depth--;
}
static void nop_convert() { na_convert_items(); }
static void nop_consumed() {
    NaValue v;
    if (na_leaf_next(&NP.leaves, &v)) na_fail(EN_LENGTH, NPL_LENGTH);
}
static void nop_nest() {
    uint64_t m = np_operand();
    slot_release(&Rslt());
    Word *p = ws_alloc_array(ET_POINTER, m == 1 ? 0 : 1, (Word)m);
    if (m == 0) {
        ws_array_data(p)[0] = reg_ctx.shared_scalars[0];
        ws_add_ref(reg_ctx.shared_scalars[0]);
    }
    Rslt() = ws_word(p);
}

static void np_push_slot(uint64_t v, uint8_t cls) {
    if (NP.nslots >= NA_SLOTS - 1) na_fail(EN_LIMIT, NPL_SLOTS);
    NP.slot_class[NP.nslots] = cls;
    NP.slots[NP.nslots++] = v;
}
static void nop_memory() {
    if (NP.nallocs >= NA_ALLOCS - 1) na_fail(EN_LIMIT, NPL_ALLOCS);
    NaRow &row = NP.rows[NP.row];
    NP.allocs[NP.nallocs++] = NaAlloc{row.buf, row.size, 0, NP.row, false, false, false};
    np_push_slot(reinterpret_cast<uint64_t>(row.buf), NASC_INTEGER);
}
// PP: a 40-byte local-root record of its own, entered and passed by address; linked on the
// chain (holding the item, or nothing for an output) so that compaction keeps it current.
static void nop_memory_pp() {
    if (NP.nallocs >= NA_ALLOCS - 1) na_fail(EN_LIMIT, NPL_ALLOCS);
    uint8_t *mem = static_cast<uint8_t *>(calloc(1, sizeof(LocalRoot)));
    if (!mem) err_raise(EN_WS_FULL, 0, 0, NA_SOURCE, NPL_BUFFER);
    NP.allocs[NP.nallocs++] = NaAlloc{mem, sizeof(LocalRoot), 0, NP.row, true, false, false};
    np_push_slot(reinterpret_cast<uint64_t>(mem), NASC_INTEGER);
}
static void np_link_pp(Word value) {
    LocalRoot *r = reinterpret_cast<LocalRoot *>(NP.allocs[NP.nallocs - 1].mem);
    if (!NP.pp_records++) NP.pp_mark = roots_head;
    roots_link(r, value);
}
static void nop_root_pp() {
    Word holder, index;
    na_row_item(NP.row, &holder, &index);
    if (index >= 0 || !ws_is_block(holder)) na_fail(EN_DOMAIN, NPL_OPERAND);
    int kind = ws_kind(ws_ptr(holder));
    if (kind != BK_SIMPLE && kind != BK_NESTED) na_fail(EN_DOMAIN, NPL_OPERAND);
    np_link_pp(ws_counted(holder));
}
static void nop_output_pp() { np_link_pp(0); }
static void nop_read_pp() {
    LocalRoot *r = reinterpret_cast<LocalRoot *>(NP.allocs[NP.out_iter - 1].mem);
    slot_release(&Rslt());
    Rslt() = r->value ? r->value : ws_word(ws_alloc_array(ET_BOOL, 1, 0));
    // An array reshaped in place keeps its old block: the output's checks want it exact.
    ws_trim_array(ws_ptr(Rslt()));
    r->value = 0;
    r->acc = nullptr;
}
static void nop_memory_a() { na_memory_xfer(false); }
static void nop_memory_z() { na_memory_xfer(true); }
static void nop_write_a() { na_write_xfer(false); }
static void nop_write_z() { na_write_xfer(true); }
static void nop_output_az() {
    // The block was sized from the item; native code fills it or puts its own in.
    na_write_xfer(NP.allocs[NP.nallocs - 1].z);
}
static void nop_read_a() { na_read_xfer(false); }
static void nop_read_z() { na_read_xfer(true); }
static void nop_push_raw() {
    NaRow &row = NP.rows[NP.row];
    uint64_t v = 0;
    memcpy(&v, row.buf, row.size < 8 ? row.size : 8);
    np_push_slot(v, NASC_INTEGER);
}
static void nop_push_signed() {
    NaRow &row = NP.rows[NP.row];
    uint64_t v;
    switch (row.size) {
    case 1: v = (uint64_t)(int64_t)*reinterpret_cast<int8_t *>(row.buf); break;
    case 2: { int16_t x; memcpy(&x, row.buf, 2); v = (uint64_t)(int64_t)x; break; }
    case 4: { int32_t x; memcpy(&x, row.buf, 4); v = (uint64_t)(int64_t)x; break; }
    case 8: memcpy(&v, row.buf, 8); break;
    default: na_fail(EN_NONCE, NPL_NONCE);
    }
    np_push_slot(v, NASC_INTEGER);
}
static void nop_push_unsigned() {
    NaRow &row = NP.rows[NP.row];
    uint64_t v = 0;
    if (row.size != 1 && row.size != 2 && row.size != 4 && row.size != 8) na_fail(EN_NONCE, NPL_NONCE);
    memcpy(&v, row.buf, row.size);
    np_push_slot(v, NASC_INTEGER);
}
static void nop_push_float() {
    NaRow &row = NP.rows[NP.row];
    uint64_t v = 0;
    memcpy(&v, row.buf, row.size == 4 ? 4 : 8);
    np_push_slot(v, row.size == 4 ? NASC_FLOAT : NASC_DOUBLE);
}
static void nop_copy() {}  // the buffer is the memory native code sees
static void nop_output_kind() {
    uint64_t k = np_operand();
    if (NP.nallocs) NP.allocs[NP.nallocs - 1].kind = (int)k;
}
static void nop_call() { na_op_call((int)np_operand()); }
static void nop_copy_back() {
    // The memory is the buffer: the output reads it from its start. The output iterator moves
    // to this argument's entry (entries of input-only arguments are passed over).
    NP.rows[NP.row].cursor = 0;
    while (NP.out_iter < NP.nallocs && NP.allocs[NP.out_iter].kind == 0) NP.out_iter++;
    if (NP.out_iter >= NP.nallocs) sys_error(299);
    NP.out_iter++;
}
static void nop_type_out() { NP.type = (int)np_operand(); }
static void nop_count_prefix() { na_count_prefix(); }
static void nop_count_zero() { na_count_zero(); }
static void nop_build() { na_build_output(); }
static void nop_walk();

typedef void (*NaOpFn)();
static const NaOpFn NaOpTable[NAO_OPCODES] = {
    nop_invalid, nop_header, nop_args, nop_rewind, nop_next, nop_item_rank,                   // 0-5
    nop_invalid, nop_invalid, nop_invalid, nop_invalid, nop_invalid, nop_invalid,             // 6-11
    nop_width, nop_count, nop_extra, nop_utf, nop_text, nop_type_in, nop_buffer, nop_prefix,    // 12-19
    nop_zero, nop_loop, nop_loop_end, nop_convert, nop_consumed, nop_nest, nop_memory,         // 20-26
    nop_memory_a, nop_memory_z, nop_memory_pp, nop_push_raw, nop_push_signed,                 // 27-31
    nop_push_unsigned, nop_push_float, nop_invalid, nop_invalid, nop_copy, nop_write_a,        // 32-37
    nop_write_z, nop_root_pp, nop_output_az, nop_output_pp, na_op_callback_arg, nop_invalid, nop_output_kind, // 38-44
    nop_call, nop_walk, nop_invalid, nop_invalid, nop_copy_back, nop_type_out,                 // 45-50
    nop_count_prefix, nop_count_zero, nop_build, nop_read_a, nop_read_z, nop_read_pp,         // 51-56
    nop_invalid, nop_invalid,                                                                  // 57-58
};

// Runs until the end byte or a stop byte; answers the byte that stopped it.
static int np_run_to_stop() {
    for (;;) {
        uint8_t op = np_prog_byte();
        if (op == NAO_END || op == NAO_DESCEND || op == NAO_LEAF) return op;
        if (op >= NAO_OPCODES) sys_error(299);
        NaOpTable[op]();
    }
}

// One place of the output walk: the value the program builds there, and the places inside it
// when its stop byte says to descend.
static void np_walk_place(LocalRoot *holder, Word index) {
    int stop = np_run_to_stop();
    if (stop == NAO_END) sys_error(299);
    Word v = Rslt();  // its reference moves to the place
    Rslt() = 0;
    bool descend = stop == NAO_DESCEND && ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_NESTED;
    if (holder) ws_array_data(ws_ptr(holder->value))[index] = v;
    if (!descend) {
        if (!holder) Rslt() = v;
        return;
    }
    LocalRoot inner;
    roots_link(&inner, holder ? ws_counted(v) : v);
    Word n = ws_array_count(ws_ptr(inner.value));
    for (Word i = 0; i < n; i++) np_walk_place(&inner, i);
    if (holder) slot_release(&inner.value);
    else Rslt() = inner.value;
    roots_unlink(&inner);
}

// The walk over the outputs made by "25 m 47": one output is the value itself and none is no
// value, so neither needs the nested array.
static void nop_walk() {
    size_t at = NP.ip;
    if (np_prog_byte() == NAO_NEST) {
        uint8_t prefix = np_prog_byte();
        if (prefix == NAO_LIT1) {
            uint8_t m = np_prog_byte();
            if (m <= 1 && np_prog_byte() == NAO_DESCEND) {
                slot_release(&Rslt());
                if (m == 1) np_walk_place(nullptr, 0);
                return;
            }
        }
    }
    NP.ip = at;
    np_walk_place(nullptr, 0);
}

void na_run() {
    for (;;) {
        uint8_t op = np_prog_byte();
        if (op == NAO_END || op == NAO_DESCEND || op == NAO_LEAF) break;
        if (op >= NAO_OPCODES) sys_error(299);
        NaOpTable[op]();
    }
    na_release_buffers();
}
