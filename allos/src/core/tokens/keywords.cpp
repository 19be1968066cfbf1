// The control-structure keyword table, its two sort orders, and the lookups by key and by code.
#include "core/tokens/keywords.h"

#include "char_macros.h"

#include <algorithm>

const char16_t KW_PLACEHOLDER_KEY[] = u"dodgy";

namespace {
constexpr uint8_t O = KW_OPENS;
constexpr uint8_t KEYWORDS_C = KW_CONTINUES;
}  // namespace

// A keyword row, a dfn row (its own editor layout: no blank of its own), and an internal row
// that cannot be typed.
#define KW(key, disp, code, flags, role, ind, help) \
    { key, disp, { code, flags, role, ind, { 1, 31, 31 }, 0 }, help }
#define KW_DFN(key, disp, code, role) \
    { key, disp, { code, 0, role, 0, { 1, 4, 8 }, 0 }, u"" }
#define KW_INTERNAL(disp, code, role) KW(KW_PLACEHOLDER_KEY, disp, code, 0, role, 0, u"")

// The row order is fixed: the editor and the autocompletion list show rows in this order.
const KeywordRow KeywordTable[KW_ROWS] = {
    KW(u"IF", u":If", 0, 1, O, 1, u"If"),
    KW(u"ANDIF", u":AndIf", 1, 1, KEYWORDS_C, 1, u"If"),
    KW(u"ORIF", u":OrIf", 2, 1, KEYWORDS_C, 1, u"If"),
    KW(u"ELSEIF", u":ElseIf", 3, 1, KEYWORDS_C, 1, u"Control Structures Summary"),
    KW(u"ELSE", u":Else", 4, 3, KEYWORDS_C, 1, u"Control Structures Summary"),
    KW(u"ENDIF", u":EndIf", 5, 3, KEYWORDS_C, 0, u"If"),
    KW(u"WHILE", u":While", 6, 1, O, 1, u"While"),
    KW(u"ENDWHILE", u":EndWhile", 7, 3, KEYWORDS_C, 0, u"While"),
    KW(u"REPEAT", u":Repeat", 8, 3, O, 1, u"Repeat"),
    KW(u"UNTIL", u":Until", 9, 1, KEYWORDS_C, 0, u"Repeat"),
    KW(u"ENDREPEAT", u":EndRepeat", 10, 3, KEYWORDS_C, 0, u"Repeat"),
    KW(u"FOR", u":For", 11, 1, O, 1, u"For"),
    KW(u"IN", u":In", 12, 0, KEYWORDS_C, 0, u"For"),
    KW(u"INEACH", u":InEach", 42, 0, KEYWORDS_C, 0, u"For"),
    KW(u"ENDFOR", u":EndFor", 13, 3, KEYWORDS_C, 0, u"For"),
    KW(u"SELECT", u":Select", 14, 1, O, 1, u"Select"),
    KW(u"CASE", u":Case", 15, 1, KEYWORDS_C, 1, u"Select"),
    KW(u"CASELIST", u":CaseList", 16, 1, KEYWORDS_C, 1, u"Select"),
    KW(u"ENDSELECT", u":EndSelect", 18, 3, KEYWORDS_C, 0, u"Select"),
    KW(u"HOLD", u":Hold", 38, 1, O, 1, u"Hold"),
    KW(u"ENDHOLD", u":EndHold", 39, 3, KEYWORDS_C, 0, u"Hold"),
    KW(u"WITH", u":With", 40, 1, O, 1, u"With"),
    KW(u"ENDWITH", u":EndWith", 41, 3, KEYWORDS_C, 0, u"With"),
    KW(u"DISPOSABLE", u":Disposable", 66, 1, O, 1, u"Disposable"),
    KW(u"ENDDISPOSABLE", u":EndDisposable", 67, 3, KEYWORDS_C, 0, u"Disposable"),
    KW(u"END", u":End", 19, 3, KEYWORDS_C, 0, u"Control Structures Summary"),
    KW_INTERNAL(u"", 17, O),           // end of a condition
    KW_INTERNAL(u":OrIf", 21, KEYWORDS_C),      // the forms that follow :Until
    KW_INTERNAL(u":AndIf", 22, KEYWORDS_C),
    KW(u"GOTO", u":GoTo", 23, 1, O, 0, u"Goto"),
    KW(u"CONTINUE", u":Continue", 25, 3, O, 0, u"Continue"),
    KW(u"LEAVE", u":Leave", 26, 3, O, 0, u"Leave"),
    KW(u"RETURN", u":Return", 24, 3, O, 0, u"Return"),
    KW(u"TRAP", u":Trap", 36, 1, O, 1, u"Trap"),
    KW(u"ENDTRAP", u":EndTrap", 37, 3, KEYWORDS_C, 0, u"Trap"),
    KW(u"ACCESS", u":Access", 43, 1, O, 0, u"Access"),
    KW(u"IMPLEMENTS", u":Implements", 44, 1, O, 0, u"Implements"),
    KW(u"REQUIRE", u":Require", 45, 1, O, 0, u"../Object Oriented Programming/Including Script Files"),
    KW(u"SIGNATURE", u":Signature", 48, 1, O, 0, u"Signature"),
    KW(u"ATTRIBUTE", u":Attribute", 49, 1, O, 0, u"Attribute"),
    KW(u"FIELD", u":Field", 60, 1, O, 0, u"../Object Oriented Programming/Field Statement"),
    KW(u"CLASS", u":Class", 50, 1, O, 1, u"Class"),
    KW(u"ENDCLASS", u":EndClass", 51, 3, KEYWORDS_C, 0, u"Class"),
    KW(u"SECTION", u":Section", 64, 1, O, 1, u"Section"),
    KW(u"ENDSECTION", u":EndSection", 65, 1, KEYWORDS_C, 0, u"Section"),
    KW(u"INTERFACE", u":Interface", 52, 1, O, 1, u"Interface"),
    KW(u"ENDINTERFACE", u":EndInterface", 53, 3, KEYWORDS_C, 0, u"Interface"),
    KW(u"NAMESPACE", u":Namespace", 54, 1, O, 1, u"Namespace"),
    KW(u"ENDNAMESPACE", u":EndNamespace", 55, 3, KEYWORDS_C, 0, u"Namespace"),
    KW(u"PROPERTY", u":Property", 56, 1, O, 1, u"../Object Oriented Programming/Property Section/Property Section"),
    KW(u"ENDPROPERTY", u":EndProperty", 57, 3, KEYWORDS_C, 0, u"../Object Oriented Programming/Property Section/Property Section"),
    KW_INTERNAL(u"∇", 61, O),
    KW(u"PRAGMA", u"", 47, 1, O, 0, u""),
    KW(u"INCLUDE", u":Include", 62, 1, O, 0, u"../Object Oriented Programming/Including Namespaces in Classes"),
    KW(u"USING", u":Using", 63, 1, O, 0, u"Using"),
    KW_DFN(KW_PLACEHOLDER_KEY, u"{", 27, O),
    KW_DFN(KW_PLACEHOLDER_KEY, u"}", 30, KEYWORDS_C),
    KW_DFN(KW_PLACEHOLDER_KEY, u"}", 31, KEYWORDS_C),
    KW_DFN(KW_PLACEHOLDER_KEY, u"}", 32, KEYWORDS_C),
    // The guard, the error guard and ⍺← are laid out as the braces are (no blank of their
    // own: {⍺←⊢ ⋄ ⍵≡0:⍺}, 0::⍵), a dfn's diamond as a keyword (a blank on each side), so that a
    // dfn lists as it is usually typed.
    KW_DFN(u"", u":", 28, O),             // the guard colon
    KW_DFN(u":", u"::", 34, O),
    KW_INTERNAL(u"⋄", 29, O),
    KW_DFN(KW_PLACEHOLDER_KEY, u"⍺←", 33, O),
    KW_INTERNAL(u"", 35, O),           // end of a dfn line
};

#undef KW
#undef KW_DFN
#undef KW_INTERNAL

static bool kw_is_placeholder(const KeywordRow &row) {
    return str16_cmp(row.key, KW_PLACEHOLDER_KEY) == 0;
}

// Thread-safe one-time build through the static local's initialisation.
const KeywordOrder &kw_sort_index() {
    static const KeywordOrder order = [] {
        KeywordOrder o{};
        for (int i = 0; i < KW_ROWS; i++) o.by_key[i] = o.by_code[i] = (uint8_t)i;
        std::stable_sort(o.by_key, o.by_key + KW_ROWS, [](uint8_t a, uint8_t b) {
            return str16_cmp(KeywordTable[a].key, KeywordTable[b].key) < 0;
        });
        std::sort(o.by_code, o.by_code + KW_ROWS, [](uint8_t a, uint8_t b) {
            return KeywordTable[a].attr.code < KeywordTable[b].attr.code;
        });
        return o;
    }();
    return order;
}

// Row number for a key or a code by binary search over the matching order; -1 when absent.
static int kw_find_row(const char16_t *name, int code) {
    const KeywordOrder &o = kw_sort_index();
    const uint8_t *idx = name ? o.by_key : o.by_code;
    int lo = 0, hi = KW_ROWS - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const KeywordRow &row = KeywordTable[idx[mid]];
        int c = name ? str16_cmp(row.key, name) : (int)row.attr.code - code;
        if (c == 0) return idx[mid];
        if (c < 0) lo = mid + 1; else hi = mid - 1;
    }
    return -1;
}

bool kw_lookup(KwLookup *rec) {
    // The placeholder key marks internal codes: typing it must not reach them.
    if (rec->name && str16_cmp(rec->name, KW_PLACEHOLDER_KEY) == 0) return false;
    int r = kw_find_row(rec->name, rec->code);
    if (r < 0) return false;
    const KeywordRow &row = KeywordTable[r];
    rec->code = row.attr.code;
    rec->display = row.display;
    rec->attr = row.attr;
    rec->help = row.help;
    return true;
}

const char16_t *kw_display_text(int code) {
    static char16_t buf[16];
    buf[0] = 0;
    if (code < 0 || code > 255) return buf;
    int r = kw_find_row(nullptr, code);
    if (r >= 0) str16_ncopy(buf, KeywordTable[r].display, sizeof buf / sizeof buf[0] - 1);
    return buf;
}

int kw_name_length(int code) {
    if (code < 0 || code > 255) return 0;
    int r = kw_find_row(nullptr, code);
    if (r < 0) return 0;
    if (kw_is_placeholder(KeywordTable[r])) return 1;
    return (int)str16_len(KeywordTable[r].key) + 1;
}
