// Control-structure links: the table-driven matcher that links every control record of a
// function (or a session line) to its partners and numbers the nesting levels.
//
// Plan: the records of a buffer form one chain in text order before linking. ctrl_construct
// scans one construct from its opener along that chain; CtrlLinkStateTable gives, for the
// construct's state and the code met, one of the actions below (a clause continues the
// construct, 43 a nested construct, 44 the closer, 45 a keyword not allowed there). A closer is
// linked back to its opener; the clause rotations then turn the chain of an :If, :Select,
// :Trap and :For into the links the execution reads (core/control.cpp). An error stops all linking:
// the records after it keep link 0, which execution reports as SYNTAX ERROR.
//
// The keyword codes are those of the keyword table; 21 and 22 are the :OrIf and :AndIf that
// follow an :Until (the table's display texts for them).
//
// Routines: CtrlLinkStateTable, ctrl_construct and its actions, ctrl_link_top, link_chain_reverse,
// ctrl_link_line, ctrl_link_records (the colourer's item-numbered links).
#include <array>

#include "core/defn.h"
#include "core/tokens/tokens.h"

namespace {

enum Kw : uint8_t {
    K_IF = 0, K_ANDIF = 1, K_ORIF = 2, K_ELSEIF = 3, K_ELSE = 4, K_ENDIF = 5, K_WHILE = 6,
    K_ENDWHILE = 7, K_REPEAT = 8, K_UNTIL = 9, K_ENDREPEAT = 10, K_FOR = 11, K_IN = 12,
    K_ENDFOR = 13, K_SELECT = 14, K_CASE = 15, K_CASELIST = 16, K_COND = 17, K_ENDSELECT = 18,
    K_END = 19, K_TEXT_END = 20, K_UNTIL_ORIF = 21, K_UNTIL_ANDIF = 22, K_GOTO = 23,
    K_RETURN = 24, K_CONTINUE = 25, K_LEAVE = 26, K_LBRACE = 27, K_GUARD = 28, K_DIAMOND = 29,
    K_RBRACE = 30, K_RBRACE_MOP = 31, K_RBRACE_DOP = 32, K_ALPHA = 33, K_ERROR_GUARD = 34,
    K_DFN_END = 35, K_TRAP = 36, K_ENDTRAP = 37, K_HOLD = 38, K_ENDHOLD = 39, K_WITH = 40,
    K_ENDWITH = 41, CONTROL_LINKS_K_INEACH = 42, K_ACCESS = 43, K_IMPLEMENTS = 44, K_REQUIRE = 45,
    K_MARK46 = 46, K_PRAGMA = 47, K_SIGNATURE = 48, K_ATTRIBUTE = 49, CONTROL_LINKS_K_CLASS = 50,
    K_ENDCLASS = 51, K_INTERFACE = 52, K_ENDINTERFACE = 53, K_NAMESPACE = 54,
    K_ENDNAMESPACE = 55, K_PROPERTY = 56, K_ENDPROPERTY = 57, K_INTERNAL58 = 58,
    K_INTERNAL59 = 59, K_FIELD = 60, K_DEL = 61, K_INCLUDE = 62, K_USING = 63, K_SECTION = 64,
    K_ENDSECTION = 65, K_DISPOSABLE = 66, K_ENDDISPOSABLE = 67,
};

const int STATES = 38, CODES = 68;
const uint8_t A_NESTED = 43, A_CLOSER = 44, A_ERROR = 45;
typedef std::array<std::array<uint8_t, CODES>, STATES> LinkTable;

constexpr uint8_t Openers[] = {K_IF,     K_WHILE, K_REPEAT, K_FOR,  K_SELECT, K_GOTO, K_RETURN,
                               K_CONTINUE, K_LEAVE, K_LBRACE, K_TRAP, K_HOLD,   K_WITH, K_DISPOSABLE};
// What ends an :Until condition (state 12): every statement keyword and closer.
constexpr uint8_t UntilEnds[] = {
    K_IF,     K_ELSEIF, K_ELSE,    K_ENDIF,  K_WHILE,    K_ENDWHILE, K_REPEAT, K_UNTIL,
    K_ENDREPEAT, K_FOR, K_ENDFOR,  K_SELECT, K_CASE,     K_CASELIST, K_ENDSELECT, K_END,
    K_TEXT_END, K_GOTO, K_RETURN, K_CONTINUE, K_LEAVE,  K_LBRACE,   K_TRAP,   K_ENDTRAP,
    K_HOLD,   K_ENDHOLD, K_WITH,   K_ENDWITH, K_DEL,     K_DISPOSABLE};

constexpr LinkTable build_link_table() {
    LinkTable t{};
    for (auto &row : t)
        for (auto &b : row) b = A_ERROR;
    auto set = [&](int state, uint8_t action, std::initializer_list<uint8_t> codes) {
        for (uint8_t c : codes) t[state][c] = action;
    };
    auto openers = [&](int state) {
        for (uint8_t c : Openers) t[state][c] = A_NESTED;
    };
    set(0, 2, {K_IF});
    set(0, 8, {K_WHILE});
    set(0, 11, {K_REPEAT});
    set(0, 15, {K_FOR});
    set(0, 17, {K_SELECT});
    set(0, 21, {K_TRAP});
    set(0, 25, {K_HOLD});
    set(0, 27, {K_LBRACE});
    set(0, 29, {K_WITH});
    set(0, 30, {CONTROL_LINKS_K_CLASS});
    set(0, 31, {K_INTERFACE});
    set(0, 32, {K_NAMESPACE});
    set(0, 33, {K_PROPERTY});
    set(0, 34, {K_INTERNAL58});
    set(0, 35, {K_DEL});
    set(0, 36, {K_SECTION});
    set(0, 37, {K_DISPOSABLE});
    set(0, 38, {K_GOTO});
    set(0, 39, {K_RETURN});
    set(0, 40, {K_CONTINUE});
    set(0, 41, {K_LEAVE});
    set(0, 42, {K_ACCESS, K_IMPLEMENTS, K_REQUIRE, K_MARK46, K_PRAGMA, K_SIGNATURE, K_ATTRIBUTE,
                K_FIELD, K_INCLUDE, K_USING});
    set(1, 27, {K_LBRACE});
    for (int s : {2, 6}) {
        set(s, 3, {K_ANDIF});
        set(s, 4, {K_ORIF});
    }
    set(3, 3, {K_ANDIF});
    set(4, 4, {K_ORIF});
    for (int s : {2, 3, 4, 6}) {
        set(s, 5, {K_ELSEIF});
        set(s, 7, {K_ELSE});
    }
    for (int s : {2, 3, 4, 6, 7}) {
        openers(s);
        set(s, A_CLOSER, {K_ENDIF, K_END});
    }
    set(5, 6, {K_COND});
    set(5, A_NESTED, {K_LBRACE});
    for (int s : {8, 9}) set(s, 9, {K_ANDIF});
    for (int s : {8, 10}) set(s, 10, {K_ORIF});
    for (int s : {8, 9, 10, 11}) {
        set(s, 12, {K_UNTIL});
        openers(s);
    }
    for (int s : {8, 9, 10}) set(s, A_CLOSER, {K_ENDWHILE, K_END});
    set(11, A_CLOSER, {K_ENDREPEAT, K_END});
    for (int s : {12, 13, 14}) {
        for (uint8_t c : UntilEnds) t[s][c] = A_CLOSER;
    }
    for (int s : {12, 13}) set(s, 13, {K_ANDIF});
    for (int s : {12, 14}) set(s, 14, {K_ORIF});
    set(15, 16, {K_IN, CONTROL_LINKS_K_INEACH});
    openers(16);
    set(16, A_CLOSER, {K_ENDFOR, K_END});
    set(17, 18, {K_CASE, K_CASELIST});
    set(17, 20, {K_ELSE});
    set(17, A_NESTED, {K_LBRACE});
    set(17, A_CLOSER, {K_ENDSELECT, K_END});
    set(18, 19, {K_COND});
    set(18, A_NESTED, {K_LBRACE});
    openers(19);
    set(19, 18, {K_CASE, K_CASELIST});
    set(19, 20, {K_ELSE});
    set(19, A_CLOSER, {K_ENDSELECT, K_END});
    openers(20);
    set(20, A_CLOSER, {K_ENDSELECT, K_END});
    for (int s : {21, 23}) {
        openers(s);
        set(s, 22, {K_CASE, K_CASELIST});
        set(s, 24, {K_ELSE});
        set(s, A_CLOSER, {K_END, K_ENDTRAP});
    }
    set(22, 23, {K_COND});
    set(22, A_NESTED, {K_LBRACE});
    openers(24);
    set(24, A_CLOSER, {K_END, K_ENDTRAP});
    openers(25);
    set(25, 26, {K_ELSE});
    set(25, A_CLOSER, {K_END, K_ENDHOLD});
    openers(26);
    set(26, A_CLOSER, {K_END, K_ENDHOLD});
    for (int s : {27, 28}) {
        openers(s);
        set(s, 28, {K_GUARD, K_DIAMOND, K_ALPHA, K_ERROR_GUARD, K_DFN_END});
        set(s, A_CLOSER, {K_RBRACE, K_RBRACE_MOP, K_RBRACE_DOP});
    }
    openers(29);
    set(29, A_CLOSER, {K_END, K_ENDWITH});
    set(30, A_NESTED, {K_LBRACE, K_ACCESS, K_REQUIRE, K_PRAGMA, K_ATTRIBUTE, CONTROL_LINKS_K_CLASS, K_INTERFACE,
                       K_NAMESPACE, K_PROPERTY, K_INTERNAL58, K_FIELD, K_DEL, K_INCLUDE, K_USING,
                       K_SECTION});
    set(30, A_CLOSER, {K_ENDCLASS});
    set(31, A_NESTED, {K_ACCESS, K_PRAGMA, K_ATTRIBUTE, K_PROPERTY, K_FIELD, K_DEL, K_USING});
    set(31, A_CLOSER, {K_ENDINTERFACE});
    set(32, A_NESTED, {K_LBRACE, K_PRAGMA, CONTROL_LINKS_K_CLASS, K_INTERFACE, K_NAMESPACE, K_DEL, K_USING,
                       K_SECTION});
    set(32, A_CLOSER, {K_ENDNAMESPACE});
    set(33, A_NESTED, {K_ACCESS, K_IMPLEMENTS, K_DEL, K_USING});
    set(33, A_CLOSER, {K_ENDPROPERTY});
    set(34, A_NESTED, {K_ACCESS, K_DEL, K_USING});
    set(34, A_CLOSER, {K_INTERNAL59});
    openers(35);
    set(35, A_NESTED, {K_ACCESS, K_IMPLEMENTS, K_PRAGMA, K_SIGNATURE, K_ATTRIBUTE, K_USING,
                       K_SECTION});
    set(35, A_CLOSER, {K_DEL});
    for (int c = 0; c < CODES; c++) t[36][c] = A_NESTED;
    set(36, A_CLOSER, {K_ENDSECTION});
    openers(37);
    set(37, A_NESTED, {K_ENDWITH});
    set(37, A_CLOSER, {K_END, K_ENDDISPOSABLE});
    return t;
}

}  // namespace

constinit const LinkTable CtrlLinkStateTable = build_link_table();

// The matcher's state: the buffer's depth counter.
static int ctrl_depth;

// The link accessors in use: a function's or a line's links are block offsets; the colourer's
// records of 20-byte items hold item numbers instead (item n's code byte at 20n + 31).
static int link_offset_get(const uint8_t *buf, int p) { return ctrl_link(buf, p); }
static void link_offset_put(uint8_t *buf, int p, int to) { ctrl_set_link(buf, p, to); }
static int link_item_get(const uint8_t *buf, int p) {
    int n = ctrl_link(buf, p);
    return n ? n * CTRL_RECORD_ITEM_BYTES + CTRL_RECORD_ITEM_BASE : 0;
}
static void link_item_put(uint8_t *buf, int p, int to) {
    ctrl_set_link(buf, p, to ? (to - CTRL_RECORD_ITEM_BASE) / CTRL_RECORD_ITEM_BYTES : 0);
}
static int (*link_get)(const uint8_t *, int) = link_offset_get;
static void (*link_put)(uint8_t *, int, int) = link_offset_put;

static int link_action(int action, uint8_t *buf, int p, int pos, int loop);

static inline void store_depth(uint8_t *buf, int p) { buf[p - 3] = (uint8_t)ctrl_depth; }
static inline int control_links_code_at(const uint8_t *buf, int p) { return p ? buf[p] : (int)K_TEXT_END; }

// Clears every link from p onward along the chain.
static void clear_from(uint8_t *buf, int p) {
    while (p) {
        int next = link_get(buf, p);
        link_put(buf, p, 0);
        p = next;
    }
}

// Scans one construct from the opener at pos; answers the closer's position, or 0.
static int ctrl_construct(int state, uint8_t *buf, int pos, int loop) {
    store_depth(buf, pos);
    int next = link_get(buf, pos);
    while (next) {
        int action = CtrlLinkStateTable[state][control_links_code_at(buf, next)];
        int r = link_action(action, buf, next, pos, loop);
        if (action != A_NESTED) return r;
        next = r;
    }
    clear_from(buf, pos);
    return 0;
}

// The closer links back to the opener; answers the position after the construct.
static int close_step(uint8_t *buf, int opener, int closer) {
    if (!closer) return 0;
    store_depth(buf, closer);
    int after = link_get(buf, closer);
    link_put(buf, closer, opener);
    return after;
}

// At X linking Y, Y to Z, Z to W: X links Z, Y links W, Z links Y. Answers Y.
static int clause_rotate(uint8_t *buf, int x) {
    int y = link_get(buf, x), z = link_get(buf, y), w = link_get(buf, z);
    link_put(buf, x, z);
    link_put(buf, y, w);
    link_put(buf, z, y);
    return y;
}

static int link_action(int action, uint8_t *buf, int p, int pos, int loop) {
    switch (action) {
    case 2: {  // :If; then each :ElseIf's condition marker goes before it
        int closer = ctrl_construct(2, buf, p, loop);
        int after = close_step(buf, p, closer);
        if (!closer) return 0;
        for (int q = p; q != closer;)
            q = buf[link_get(buf, q)] == K_ELSEIF ? clause_rotate(buf, q) : link_get(buf, q);
        return after;
    }
    case 8: case 11: case 27:  // loops and braces: :Leave and :Continue link to the opener
        return close_step(buf, p, ctrl_construct(action, buf, p, p));
    case 25: case 29: case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37:
        return close_step(buf, p, ctrl_construct(action, buf, p, loop));
    case 15: {  // :For: the :For links the end, the :In the :For, the end the :In
        int closer = ctrl_construct(15, buf, p, loop);
        int after = close_step(buf, p, closer);
        if (!closer) return 0;
        int y = link_get(buf, p), z = link_get(buf, y);
        link_put(buf, p, z);
        link_put(buf, y, p);
        link_put(buf, z, y);
        return after;
    }
    case 17: case 21: {  // :Select, :Trap: each :Case's condition marker goes before it
        int closer = ctrl_construct(action, buf, p, loop);
        int after = close_step(buf, p, closer);
        if (!closer) return 0;
        for (int q = p;;) {
            int c = buf[link_get(buf, q)];
            if (c != K_CASE && c != K_CASELIST) break;
            q = clause_rotate(buf, q);
        }
        return after;
    }
    case 3: case 4: case 5: case 6: case 7: case 9: case 10: case 18: case 19: case 20:
    case 22: case 23: case 24: case 26: case 28:
        return ctrl_construct(action, buf, p, loop);
    case 16: return ctrl_construct(16, buf, p, p);
    case 12: case 13: case 14: {  // :Until and the :AndIf/:OrIf of its condition
        store_depth(buf, p);
        if (buf[p] == K_ANDIF) buf[p] = K_UNTIL_ANDIF;
        if (buf[p] == K_ORIF) buf[p] = K_UNTIL_ORIF;
        int next = link_get(buf, p);
        int a = CtrlLinkStateTable[action][control_links_code_at(buf, next)];
        if (a == A_CLOSER) return p;
        return link_action(a, buf, next, p, loop);
    }
    case 38: case 39: case 42: {  // linked to themselves
        store_depth(buf, p);
        int after = link_get(buf, p);
        link_put(buf, p, p);
        return after;
    }
    case 40: case 41: {  // :Continue, :Leave: linked to the enclosing loop
        store_depth(buf, p);
        int after = link_get(buf, p);
        link_put(buf, p, loop);
        return after;
    }
    case A_NESTED: {
        ctrl_depth++;
        int after = link_action(CtrlLinkStateTable[0][buf[p]], buf, p, pos, loop);
        ctrl_depth--;
        link_put(buf, pos, after);
        return after;
    }
    case A_CLOSER: return p;
    default:
        clear_from(buf, p);
        return 0;
    }
}

void ctrl_link_top(uint8_t *buf, int first, int row) {
    for (int p = first; p;) {
        ctrl_depth = 0;
        p = link_action(CtrlLinkStateTable[row][buf[p]], buf, p, 0, 0);
    }
}

int link_chain_reverse(uint8_t *buf, int first) {
    int prev = 0;
    for (int p = first; p;) {
        int next = link_get(buf, p);
        link_put(buf, p, prev);
        prev = p;
        p = next;
    }
    return prev;
}

void ctrl_link_records(uint8_t *record, int first) {
    link_get = link_item_get;
    link_put = link_item_put;
    ctrl_link_top(record, first, 0);
    link_get = link_offset_get;
    link_put = link_offset_put;
}

void ctrl_link_line(Word *line) {
    TokenLineHeader *h = tok_header(line);
    if (!h->last_control) return;
    uint8_t *buf = reinterpret_cast<uint8_t *>(line);
    ctrl_link_top(buf, link_chain_reverse(buf, h->last_control), 1);
}
