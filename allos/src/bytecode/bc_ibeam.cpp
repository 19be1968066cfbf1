// I-beam 400, the user's handle on the compiler: the compiler mode, whether functions are
// compiled, compilation with diagnostics, discarding code, and the listing of a code array.
//
// Routines: bc_ibeam, bc_dump.
#include <cstdlib>
#include <cstring>

#include "bytecode/bc.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/wfmt.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/avu.h"
#include "sysfns/ibeam/ibeam.h"
#include "sysfns/sysnames.h"
#include "wsimage/xws.h"

static const char *const BC_IBEAM_SOURCE = "bytecode";
enum BcIbeamLine { BIL_LEFT = 40, BIL_OP = 41, BIL_MODE_LENGTH = 50, BIL_MODE = 51, BIL_NAMES = 60,
                   BIL_RANK = 61 };

// ---- The dump ----

// The listing is built in one buffer kept between calls (interpreter thread only).
static char16_t *dump_text;
static size_t dump_length, dump_room;

static void put(const char16_t *s) {
    size_t n = 0;
    while (s[n]) n++;
    if (dump_length + n > dump_room) {
        size_t room = (dump_length + n) * 2 + 2048;
        char16_t *t = static_cast<char16_t *>(realloc(dump_text, room * sizeof(char16_t)));
        if (!t) err_raise(EN_WS_FULL, 0, 0, BC_IBEAM_SOURCE, 1);
        dump_text = t;
        dump_room = room;
    }
    memcpy(dump_text + dump_length, s, n * sizeof(char16_t));
    dump_length += n;
}

template <class... A> static void putf(const char16_t *fmt, const A &...a) {
    char16_t buf[2048];
    wfmt_snprintf(buf, 2048, fmt, a...);
    put(buf);
}

static const char16_t *const RegNames[8] = {
    u"???", u"Larg", u"Rarg", u"Rslt", u"???", u"PFUNCTION->LPFUN", u"PFUNCTION",
    u"PFUNCTION->RPFUN",
};

static void put_sysname(int code, int cls) {
    const char16_t *t = sysname_text(code, cls);
    put(t && t[0] ? t : u"⎕???");
}

static void put_function_code(uint32_t c) {
    putf(u"0x%02X", c);
    if (c < 112) {
        char16_t g = tok_glyph(c);
        if (g) {
            char16_t s[4] = {u' ', u'/', u'/', 0};
            put(s);
            char16_t t[3] = {u' ', g, 0};
            put(t);
        }
    } else if (c < 240) {
        put(u" // ");
        put_sysname((int)(239 - c), 0);
    } else if (c < 256) {
        put(u" // ");
        put_sysname((int)(c - 240), 3);
    } else {
        putf(u" // idiom %02x", c - 256);
    }
}

static void put_operand(uint32_t w) {
    uint32_t k = bc_kind(w), i = bc_index(w);
    switch (k) {
    case BCK_SYM_ARRAY: case BCK_SYM_FN: case BCK_SYM_NILADIC: case BCK_SYM_MONOP:
    case BCK_SYM_DYOP:
        putf(u"sym[%d]", i & ~BC_SYM_LOCAL);
        break;
    case BCK_CODE: put_function_code(i); break;
    case BCK_SLOT: putf(u"slot[%d]", i); break;
    case BCK_LST: putf(u"lst[%d]", i); break;
    case BCK_PARENT: put(u"##"); break;
    case BCK_ROOT: put(u"#"); break;
    case BCK_NAMEDCONST: putf(u"namedconst[%d]", i); break;
    case BCK_OPERAND: putf(u"operand[%d]", i); break;
    case BCK_RAWLST: putf(u"rawlst[%d]", i); break;
    case BCK_RAWSYM: putf(u"rawsym[%d]", i & ~BC_SYM_LOCAL); break;
    default: put(RegNames[i & 7]); break;
    }
}

static void put_instruction(uint32_t w) {
    uint32_t f = bc_field(w);
    switch (bc_op(w)) {
    case BC_SYSVARS: {
        put(u"// localised system variables:");
        uint32_t mask = w >> 5;
        if (!mask) put(u" none");
        for (int n = 0; n < 27; n++)
            if (mask >> n & 1) {
                put(u" ");
                put_sysname(n, 1);
            }
        break;
    }
    case BC_SLOTS: putf(u"// %d slots", f); break;
    case BC_USLOTS: putf(u"// %d uslots", f); break;
    case BC_RET: put(bc_flag5(w) ? u"ret shy" : u"ret"); break;
    case BC_EVAL:
        put(u"eval");
        if (bc_flag6(w)) put(u"niladic");
        if (f) {
            put(u" ");
            put_function_code(f);
        }
        break;
    case BC_LOAD:
        if (!bc_reg(w)) {
            put(u"rel ");
            put_operand(w);
            break;
        }
        put(bc_copy(w) ? u"cpy " : u"mov ");
        put(RegNames[bc_reg(w)]);
        put(u", ");
        put_operand(w);
        break;
    case BC_STORE:
        put(bc_copy(w) ? u"cpy " : u"mov ");
        put_operand(w);
        put(u", ");
        put(RegNames[bc_reg(w)]);
        break;
    case BC_OPTOS: putf(u"optos %04X", f); break;
    case BC_DERV:
        put(u"derv");
        if (f) {
            put(u" ");
            put_function_code(f);
        }
        break;
    case BC_STRAND: put(u"strand"); break;
    case BC_VELT: putf(u"velt %u, %u", f & 0xFFF, f >> 12); break;
    case BC_QUADCONS: putf(u"quadcons %u // ", f); put_sysname((int)f, 2); break;
    case BC_QUADVAR: putf(u"quadvar %u // ", f); put_sysname((int)f, 1); break;
    case BC_SETQUADVAR: putf(u"setquadvar %u // ", f); put_sysname((int)f, 1); break;
    case BC_JUMPFALSE: putf(u"jumpfalse %04X", f); break;
    case BC_JUMPTRUE: putf(u"jumptrue %04X", f); break;
    case BC_TAILRECURSE: putf(u"tailrecurse %04X", f); break;
    case BC_TOKOFF: putf(u"tokoff %04X", f); break;
    case BC_BRACKETINDEX: put(bc_flag5(w) ? u"bracketindex leftval" : u"bracketindex"); break;
    case BC_ARGUMENT:
        put(bc_copy(w) ? u"cpy argument, " : u"mov argument, ");
        put_operand(w);
        if (bc_flag5(w)) put(u" // (primitive)");
        break;
    case BC_JUMP: putf(u"jump %04X", f); break;
    case BC_DEFINED: put(bc_flag5(w) ? u"undefined" : u"defined"); break;
    case BC_BRANCH: putf(u"branch %04X", f); break;
    case BC_TARGET: putf(u"target %04X", f); break;
    case BC_FORIN: case BC_FORCOND: case BC_FORVELT: {
        uint32_t op = bc_op(w), u = bc_index(w);
        put(op == BC_FORIN ? (bc_flag5(w) ? u"forineach" : u"forin")
            : op == BC_FORCOND ? u"forcond" : u"forvelt");
        putf(u" uslot[%u, %u]", u, u + 1);
        break;
    }
    case BC_ERROR: putf(u"error %u", f); break;
    case BC_WRAP: put(u"wrap"); break;
    case BC_UNWRAP: put(u"unwrap"); break;
    default: break;
    }
}

// The name of a function value into the dump (at most 256 characters).
static void put_fn_name(Word fn) {
    char16_t name[257];
    bc_symbol_name(fn_name_entry(fn), name, 257);
    if (!name[0]) return;
    put(u" for ");
    put(name);
}

void bc_dump(Word fn) {
    Word code = bc_code_of(fn);
    if (!code) return;
    dump_length = 0;
    put(u"Dump of bytecode");
    put_fn_name(fn);
    put(u":\n");
    Word *c = ws_ptr(code);
    const uint32_t *w = reinterpret_cast<const uint32_t *>(ws_array_data(c));
    Word n = ws_array_count(c);
    putf(u"  %04X: %08X // version %d", 0, w[0], (int32_t)w[0]);
    // A fused group's first word is listed as the load it stands for.
    for (Word i = 1; i < n; i++) {
        put(u"\n");
        putf(u"  %04X: %08X ", (uint32_t)i, bc_unfused(w[i]));
        put_instruction(bc_unfused(w[i]));
    }
    // Appended to the text already in Rslt.
    Word before = Rslt() ? ws_array_count(ws_ptr(Rslt())) : 0;
    Word *r = ws_alloc_array(ET_CHAR16, 1, before + (Word)dump_length);
    r[3] = before + (Word)dump_length;
    char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(r));
    if (before) {
        Word *old = ws_ptr(Rslt());
        for (Word i = 0; i < before; i++) d[i] = (char16_t)pk_item_as_int(old, i, 0);
    }
    memcpy(d + before, dump_text, dump_length * sizeof(char16_t));
    // Line ends are the character the current ⎕AVU gives classic position 3.
    AvuStackEntry *avu = avu_stack(AVU_PUSH);
    char16_t eol = (char16_t)avu->codes[3];
    avu_stack(AVU_POP);
    for (size_t i = 0; i < dump_length; i++)
        if (d[before + i] == u'\n') d[before + i] = eol;
    slot_release(&Rslt());
    Rslt() = ws_word(r);
}

// ---- I-beam 400 ----

static bool is_compilable(Word v) {
    if (!pi_is_block(v)) return false;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_FNBODY || (ws_kind(p) == BK_RECORD && pi_tag(p) == DFN_TYPE);
}

static Word *discard_block(Word *p) {
    if (ws_kind(p) == BK_FNBODY || (ws_kind(p) == BK_RECORD && pi_tag(p) == DFN_TYPE))
        bc_discard(ws_word(p));
    return p;
}

static bool bc_ibeam_is_char_type(int et) {
    return et == ET_CHARAV || et == ET_CHAR8 || et == ET_CHAR16 || et == ET_CHAR32;
}

// The function or operator named by row r of the names in Rarg (0 for anything else).
static Word named_function(Word r) {
    Word *a = ws_ptr(Rarg());
    int et = ws_elem_type(a);
    Word width = ws_rank(a) == 2 ? a[4] : ws_array_count(a);
    int size = et == ET_CHAR16 ? 2 : et == ET_CHAR32 ? 4 : 1;
    const uint8_t *text = reinterpret_cast<const uint8_t *>(ws_array_data(a)) + r * width * size;
    Word n = width;
    while (n > 0 && pk_item_as_int(a, r * width + n - 1, 0) == ' ') n--;
    Word start = 0;
    while (start < n && pk_item_as_int(a, r * width + start, 0) == ' ') start++;
    if (start == n) return 0;
    Word *s = sym_resolve_path(text + start * size, n - start, et, nullptr);
    if (!s) return 0;
    // A function of a mapped external workspace is compiled as the workspace's own copy.
    if (xws_attached()) xws_privatise_value(s);
    Word v = s[SYM_VALUE];
    // A dfn operator's name may hold a node that only wraps it.
    while (pi_is_node(v) && !ws_ptr(v)[FNN_LEFT] && !ws_ptr(v)[FNN_RIGHT] &&
           pi_is_block(ws_ptr(v)[FNN_CODE]))
        v = ws_ptr(v)[FNN_CODE];
    int c = value_name_class(v);
    return c == NC_FUNCTION || c == NC_OPERATOR ? v : 0;
}

static int32_t one_int(Word *a, int length_line, int detail) {
    if (ws_kind(a) != BK_SIMPLE || ws_array_count(a) != 1)
        err_raise(EN_LENGTH, 0, 0, BC_IBEAM_SOURCE, length_line);
    return pk_scalar_to_int(a, detail);
}

void bc_ibeam() {
    int op = 0;
    Word hooks = 1;
    if (Larg()) {
        Word *l = ws_ptr(Larg());
        int c = value_name_class(Larg());
        if (c == NC_NAMESPACE) {
            op = 2;
            hooks = 0;  // its functions quadNC, quadAT and getValue: Larg, read afresh
        } else {
            op = one_int(l, BIL_LEFT, 41);
        }
    }
    if (op == 0) {
        int32_t mode = one_int(ws_ptr(Rarg()), BIL_MODE_LENGTH, 42);
        if (mode < 0 || mode > 7) err_raise(EN_DOMAIN, 42, 0, BC_IBEAM_SOURCE, BIL_MODE);
        int previous = bc_mode();
        root_slot(RT_OPTION_WORD) = (root_slot(RT_OPTION_WORD) & ~(Word)0xE) | (Word)mode << 1;
        slot_release(&Rslt());
        Rslt() = ws_word(pk_int_scalar(previous));
        return;
    }
    if (op < 1 || op > 4) err_raise(EN_DOMAIN, 41, 0, BC_IBEAM_SOURCE, BIL_OP);
    Word *a = ws_ptr(Rarg());
    if (op == 3 && ws_kind(a) == BK_SIMPLE && ws_rank(a) == 1 && ws_array_count(a) == 0) {
        ws_walk_blocks(discard_block);
        slot_release(&Rslt());
        Rslt() = ws_word(pk_int_scalar(0));
        return;
    }
    if (ws_kind(a) != BK_SIMPLE || !bc_ibeam_is_char_type(ws_elem_type(a)))
        err_raise(EN_DOMAIN, 0, 0, BC_IBEAM_SOURCE, BIL_NAMES);
    if (ws_rank(a) > 2) err_raise(EN_RANK, 0, 0, BC_IBEAM_SOURCE, BIL_RANK);
    Word rows = ws_rank(a) == 2 ? a[3] : 1;
    bool matrix = ws_rank(a) == 2;
    // Per name: the result goes into Rslt; a matrix of names collects them in the work slot.
    LocalRoot results;
    roots_link(&results, 0);
    if (matrix) {
        Word *v = ws_alloc_array(ET_POINTER, 1, rows);
        v[3] = rows;
        results.value = ws_word(v);
    }
    for (Word r = 0; r < rows; r++) {
        slot_release(&Rslt());
        Word fn = named_function(r);
        if (op == 1) {
            Rslt() = ws_word(pk_int_scalar(is_compilable(fn) && bc_code_of(fn) ? 1 : 0));
        } else if (op == 3) {
            if (is_compilable(fn)) bc_discard(fn);
            Rslt() = ws_word(pk_int_scalar(0));
        } else if (op == 2) {
            if (!is_compilable(fn)) {
                Rslt() = ws_word(pk_int_scalar(0));
            } else {
                // Hooks may run APL, which may move the space: Larg is read for each name.
                int en = bc_compile_fn(fn, 3, 3, 1, hooks ? hooks : Larg());
                if (en) err_raise((uint32_t)en, 0, 0, BC_IBEAM_SOURCE, BIL_OP);
                // Asked for by a hook of a compilation under way: refused, answering 0.
                if (!Rslt()) Rslt() = ws_word(pk_int_scalar(0));
            }
        } else {
            if (is_compilable(fn)) bc_dump(fn);
            if (!Rslt()) Rslt() = ws_word(pk_vector_from_wstr(u""));
        }
        if (matrix) {
            ws_array_data(ws_ptr(results.value))[r] = Rslt();
            Rslt() = 0;
        }
    }
    if (matrix) {
        Rslt() = results.value;
        results.value = 0;
        pk_simplify(&Rslt());
    }
    roots_unlink(&results);
    if (op == 3) {
        slot_release(&Rslt());
        Rslt() = ws_word(pk_int_scalar(0));
    }
}
