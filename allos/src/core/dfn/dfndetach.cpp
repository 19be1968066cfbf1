// Named dfns: a dfn assigned to a name while its tokens lie in the code of the running defined
// function gets a token block of its own, so that it outlives changes to that function.
//
// Plan: the dfn's tokens run from its opening-brace record to its closing one (found through
// the structure links from its body start). They are copied, with every line boundary they
// span, into a block shaped like a function body: a line table with one entry per line the
// dfn spans, then the tokens, the first byte turned into the line-start byte 103 (after a
// prefix byte when the function's lines carry one). Every offset moves by one displacement:
// the line entries, the links of the copied control records and the dfn's body start.
//
// Routines: dfn_detach, dfn_detach_code (the new block gets its own fix time and author); the
// naming symbol a dfn keeps (dfn_record_name, dfn_naming_symbol).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/external/host.h"
#include "names/symtab.h"

// Bits 17-23 of the function's token block that the dfn's block keeps.
const Word DETACH_KEPT_BITS = (Word)0x7F << 17;
// Entries of the dfn's offset list that hold a block offset (low five bits), and its shift.
const uint32_t OFFSET_ENTRY_MARK = 0x11, OFFSET_ENTRY_MASK = 0x1F;
const int OFFSET_ENTRY_SHIFT = 8;

// Follows the structure links of buf from at to the first record whose code lies in lo..hi;
// 0 when the chain ends or loops first.
static Word chain_find(const uint8_t *buf, Word bytes, Word at, int lo, int hi) {
    for (Word steps = 0; at >= 3 && at < bytes && steps < bytes; steps++) {
        if (buf[at] >= lo && buf[at] <= hi) return at;
        at = ctrl_link(buf, (int)at);
    }
    return 0;
}

// The name token of the assignment left of the first copied byte: past the ←, parentheses and
// a dotted name's end; an escaped name gives its index plus 112. 0 when none is found.
static int target_name_token(const uint8_t *c, const uint8_t *start) {
    if (c < start || *c != TK_ASSIGN) return 0;
    for (c--; c >= start; c--) {
        if (*c == TK_RPAREN || *c == TK_LPAREN) continue;
        if (*c == TK_DOTTED_END) {
            c -= 2;
            continue;
        }
        break;
    }
    if (c < start) return 0;
    if (*c >= TOKEN_FIRST_NAME) return *c;
    if (c - 3 >= start && *c == TK_ESCAPE && c[-3] == TOKEN_ESC_NAME)
        return (c[-2] << 8 | c[-1]) + TOKEN_FIRST_NAME;
    return 0;
}

// Moves every marked block offset of the dfn's offset list by the displacement; a shared
// list is copied in a root first (the copy's allocation may move the dfn block).
static void relocate_offset_list(Word *dfn_slot, Word displacement) {
    Word *d = ws_ptr(*dfn_slot);
    if (!pi_is_array(d[DFN_OFFSETS])) return;
    LocalRoot own;
    roots_link(&own, d[DFN_OFFSETS]);  // the block's count moves into the root
    d[DFN_OFFSETS] = 0;
    ws_unshare(&own.value);
    ws_ptr(*dfn_slot)[DFN_OFFSETS] = own.value;
    roots_unlink(&own);
    Word *list = ws_ptr(ws_ptr(*dfn_slot)[DFN_OFFSETS]);
    if (ws_elem_type(list) != ET_INT32) return;
    int32_t *e = reinterpret_cast<int32_t *>(ws_array_data(list));
    for (Word i = 0; i < ws_array_count(list); i++)
        if (((uint32_t)e[i] & OFFSET_ENTRY_MASK) == OFFSET_ENTRY_MARK)
            e[i] = (int32_t)((uint32_t)e[i] + ((uint32_t)displacement << OFFSET_ENTRY_SHIFT));
}

void dfn_detach_code(Word *dfn_slot) {
    Word *d = ws_ptr(*dfn_slot);
    Word *code = ws_ptr(d[DFN_LINE]);
    if (!pi_is_block(d[DFN_LINE]) || ws_kind(code) != BK_RAW) return;
    const uint8_t *buf = fn_body_bytes(code);
    Word bytes = ws_block_words(code) * 8;
    Word close = chain_find(buf, bytes, d[DFN_BODY_START], CTL_RBRACE_DFN, CTL_RBRACE_DYADIC_OP);
    Word open = close ? chain_find(buf, bytes, ctrl_link(buf, (int)close), CTL_LBRACE, CTL_LBRACE) : 0;
    if (!open) return;
    Word first = open - 3, last = close + 1;  // the records' depth byte and 111 byte
    Word line0 = fn_line_of_offset(code, open), line1 = fn_line_of_offset(code, close);
    Word lines = line1 - line0 + 1;
    int prefix = (code[2] & FNB_PREFIX) ? 1 : 0;
    Word start = FN_BODY_TABLE_BYTE + 4 * lines + prefix;  // where the copied tokens begin
    Word size = start + (last - first + 1);
    Word words = (size + 7) / 8;
    Word *b = ws_alloc_words(words);
    d = ws_ptr(*dfn_slot);
    code = ws_ptr(d[DFN_LINE]);
    buf = fn_body_bytes(code);
    b[words - 1] = 0;
    b[1] = 1;
    b[2] = BK_RAW | lines << 4 | (code[2] & (FNB_PREFIX | DETACH_KEPT_BITS));
    uint8_t *nb = fn_body_bytes(b);
    memcpy(nb + start, buf + first, (size_t)(last - first + 1));
    nb[start] = TK_LINE_START;
    if (prefix) nb[start - 1] = 0;
    Word displacement = start - first;
    Word stops = 0;
    for (Word i = 0; i < lines; i++) {
        uint32_t e = fn_line_entry(code, line0 + i);
        Word end = i == lines - 1 ? last + displacement : (Word)(e >> 16) + displacement;
        uint32_t entry = (uint32_t)end << 16 | (e & LINE_STOP);
        if (i == 0) entry |= (uint32_t)(target_name_token(buf + first - 1, buf) & 0xFFF) << 4;
        stops |= e & LINE_STOP;
        fn_set_line_entry(b, i, entry);
    }
    tokens_relocate(nb + start - prefix, nb + start + (last - first), (int)displacement, prefix);
    // The block goes in before the old one is released: the release may free the function.
    Word old = d[DFN_LINE];
    d[DFN_LINE] = ws_word(b);
    d[DFN_BODY_START] += displacement;
    if (stops) d[DFN_FLAGS] |= DFNF_STOPS;
    slot_release(&old);
    relocate_offset_list(dfn_slot, displacement);
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    ws_ptr(*dfn_slot)[DFN_FIX_TIME] = (Word)now.tv_sec;
    LocalRoot author;
    roots_link(&author, ws_word(user_name_vector()));
    Word *node = array_tree_lookup(INTERN_INSERT, ws_ptr(author.value));
    Word name = node ? node[INTERN_ARRAY] : author.value;
    ws_add_ref(name);
    slot_release(&ws_ptr(*dfn_slot)[DFN_AUTHOR]);
    ws_ptr(*dfn_slot)[DFN_AUTHOR] = name;
    slot_release(&author.value);
    roots_unlink(&author);
}

// The dfn a value stands for: itself, or the dfn a plain wrapper node holds (a function's in
// its left operand, an operator's in its code word); else 0.
static Word dfn_in(Word v) {
    if (pi_is_node(v) && ws_ptr(v)[FNN_RIGHT] == 0) {
        Word *n = ws_ptr(v);
        v = n[FNN_CODE] == 0 ? n[FNN_LEFT] : n[FNN_LEFT] == 0 ? n[FNN_CODE] : 0;
    }
    return pi_kind(v) == BK_RECORD && pi_tag(ws_ptr(v)) == DFN_TYPE ? v : 0;
}

void dfn_detach() {
    Word v = dfn_in(Rarg());
    if (!v) return;
    // Only tokens in the running defined function's code: a dfn frame nearer the top means
    // the code is a dfn's own.
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (pi_is_dfn_frame(f) || frame_class(f) == FC_BASE) return;
        if (frame_class(f) != FC_FN || frame_subtype(f) != FNF_RUNNING) continue;
        Word fn = f[FNW_FUNCTION];
        if (!pi_is_block(fn) || ws_kind(ws_ptr(fn)) != BK_FNBODY ||
            ws_ptr(fn)[FNH_BODY] != ws_ptr(v)[DFN_LINE])
            return;
        // The block is changed in place; a root keeps it while the copy allocates.
        LocalRoot dfn;
        ws_add_ref(v);
        roots_link(&dfn, v);
        dfn_detach_code(&dfn.value);
        slot_release(&dfn.value);
        roots_unlink(&dfn);
        return;
    }
}

// Names the dfn in the slot with the symbol in Larg, copying it first when it is shared.
static void name_dfn(Word *slot) {
    Word *d = ws_ptr(*slot);
    if ((d[DFN_FLAGS] & DFNF_NAMED) && d[DFN_NAME] == Larg()) return;
    ws_unshare(slot);
    d = ws_ptr(*slot);
    Word old = d[DFN_NAME];
    ws_add_ref(Larg());
    d[DFN_NAME] = Larg();
    d[DFN_FLAGS] |= DFNF_NAMED;
    slot_release(&old);
}

void dfn_record_name() {
    Word v = dfn_in(Rarg());
    if (!v || pi_kind(Larg()) != BK_SYMBOL) return;
    if (v == Rarg()) return name_dfn(&Rarg());
    // A dfn operator inside its node: the node is copied when shared, and the dfn named in a
    // root before it goes back into the node's slot (found before either allocation moves it).
    int field = ws_ptr(Rarg())[FNN_CODE] == v ? FNN_CODE : FNN_LEFT;
    LocalRoot dfn;
    ws_add_ref(v);
    roots_link(&dfn, v);
    name_dfn(&dfn.value);
    ws_unshare(&Rarg());
    Word *n = ws_ptr(Rarg());
    Word old = n[field];
    n[field] = dfn.value;
    dfn.value = 0;
    roots_unlink(&dfn);
    slot_release(&old);
}

Word *dfn_naming_symbol(const Word *dfn) {
    if (!(dfn[DFN_FLAGS] & DFNF_NAMED) || pi_kind(dfn[DFN_NAME]) != BK_SYMBOL) return nullptr;
    return sym_follow_alias(ws_ptr(dfn[DFN_NAME]));
}
