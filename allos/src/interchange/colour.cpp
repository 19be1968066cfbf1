// JSON and XML colouring for the editor.
//
// Plan:
//  - The JSON dfn cuts the joined lines into tokens with ⎕S (a string, as a member name when a
//    colon follows, a number, true, false, null, white space or punctuation; any other character
//    is a token of its own), classes each token by its last character, then checks the structure
//    on one symbol per token: well-formed objects and arrays collapse into a value until nothing
//    changes, one leading value is taken away, and every symbol left over marks its token as not
//    part of the document (class 9).
//  - The XML dfn classes comments and tags of the joined text, then the pieces inside each tag
//    (all tags in one ⎕S call, one tag per line). A string that is a number with an exponent is
//    tried before the general string, so that it keeps its own class.
//  - Both run through run_now with thread switching suspended; a dfn that fails (an APL error)
//    answers non-zero here, never an error to the user. The dfns localise ⎕IO themselves and
//    name no function of the workspace, so stops, traces and the session are never reached.
#include "interchange/colour.h"

#include <cstdlib>
#include <cstring>

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/regs.h"
#include "names/runnow.h"
#include "threads/thread_table.h"

namespace {

const char JSON_DFN[] = R"apl({⎕IO←0 ⋄ x←∊⍵ ⋄ 0=≢x:⍬ ⋄ s←'"(?:[^"\\\x00-\x1f]|\\["\\/bfnrt]|\\u[0-9a-fA-F]{4})*"(?:[ \t\n\r]*:)?' ⋄ n←'-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+\-]?\d+)?' ⋄ t←(s,'|',n,'|true|false|null|[ \t\n\r]+|[,{}\[\]]')(,'.')⎕S'&'(,'?')⍠('Mode' 'D')('DotAll' 1)⊢x ⋄ e←⊃∘⌽¨t ⋄ k←(0,1,(11⍴2),3 4 5 5 5 5 6 7 7 8 8 9)[(':".0123456789el ',(⎕UCS 9 10 13),',{}[]')⍳e] ⋄ y←'kvvvv ,  !'[k] ⋄ i←(k∊7 8)/⍳≢k ⋄ y[i]←e[i] ⋄ r←{m←'\{ *(?:k *v *(?:, *k *v *)*)?\}' '\[ *(?:v *(?:, *v *)*)?\]'⎕S 0 1⊢⍵ ⋄ 0=≢m:⍵ ⋄ o l←↓⍉↑m ⋄ z←⍵ ⋄ z[∊o+⍳¨l]←' ' ⋄ z[o]←'v' ⋄ ∇ z} ⋄ y←r y ⋄ j←+/∧\y=' ' ⋄ y[j/⍨(j<≢y)∧'v'=⊃j↓y,' ']←' ' ⋄ k←(k×y=' ')+9×y≠' ' ⋄ (≢¨t)/k})apl";

const char XML_DFN[] = R"apl({⎕IO←0 ⋄ c←(≢⍵)⍴'H' ⋄ m←'<!--.*?-->' '\s*<[^!]*?([^-]>|/>\s*)'⎕S 0 1 3⍠('Mode' 'D')('DotAll' 1)⊢⍵ ⋄ 0=≢m:c ⋄ o l p←↓⍉↑m ⋄ c[∊o+⍳¨l]←'AB'[p/⍨l] ⋄ o l←(p=1)∘/¨o l ⋄ 0=≢o:c ⋄ q←'<!--.*?-->' '[a-zA-Z0-9:]*=' '"[-+]?(?:\d+\.?\d*|\.\d+)[eE][-+]?\d+"' '"(?:\\.|[^"\\])*?"' '[a-zA-Z0-9:.]+' '\s+' '.'⎕S 0 1 2 3⍠'Mode' 'L'⊢(⊂⍵){⍺[⍵]}¨o+⍳¨l ⋄ 0=≢q:c ⋄ a b t r←↓⍉↑q ⋄ w←r<6 ⋄ a b t r←w∘/¨a b t r ⋄ c[∊(a+o[t])+⍳¨b]←'ABEDCF'[r/⍨b] ⋄ c})apl";

// The editor's code of each class of the JSON dfn.
const char JSON_CODES[] = "EFHGJDDDDK";

// Characters in all the lines together.
Word joined_length(Word lines) {
    if (!pi_is_block(lines)) return 0;
    Word *p = ws_ptr(lines);
    if (ws_kind(p) != BK_NESTED) return ws_array_count(p);
    Word n = ws_array_count(p), total = 0;
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(p)[i];
        if (pi_is_block(item)) total += ws_array_count(ws_ptr(item));
    }
    return total;
}

// The class codes of a dfn's result: 0 unless it is a simple vector of the given length.
Word *result_of_length(Word result, Word length) {
    if (!pi_is_block(result)) return nullptr;
    Word *p = ws_ptr(result);
    if (ws_kind(p) != BK_SIMPLE || ws_rank(p) != 1 || ws_array_count(p) != length) return nullptr;
    return p;
}

}  // namespace

const char *colour_json_dfn = JSON_DFN;
const char *colour_xml_dfn = XML_DFN;

int colour_run(const char *dfn_text, Word *result, Word *argument) {
    *result = 0;
    uint64_t slice = thread_timeslice;
    thread_timeslice = 0;
    LocalRoot fn;
    roots_link(&fn, run_now_compile(dfn_text));
    int failed = 1;
    if (fn.value) failed = run_now_named(u"[JSON_COLOR]", nullptr, argument, &fn.value, result) != 0;
    slot_release(&fn.value);
    roots_unlink(&fn);
    thread_timeslice = slice;
    if (failed) slot_release(result);
    return failed;
}

Word xml_join_lines(Word lines) {
    LocalRoot in;
    roots_link(&in, lines);
    Word n = joined_length(lines);
    Word *out = ws_alloc_array(ET_CHAR32, 1, n);  // may move the lines
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(out));
    Word *p = pi_is_block(in.value) ? ws_ptr(in.value) : nullptr;
    if (p && ws_kind(p) != BK_NESTED) {
        for (Word i = 0; i < n; i++) *d++ = char_at(p, i);
    } else if (p) {
        for (Word i = 0, m = ws_array_count(p); i < m; i++) {
            Word item = ws_array_data(p)[i];
            if (!pi_is_block(item)) continue;
            const Word *line = ws_ptr(item);
            for (Word j = 0, k = ws_array_count(line); j < k; j++) *d++ = char_at(line, j);
        }
    }
    roots_unlink(&in);
    return ws_word(out);
}

Word json_colour(Word lines) {
    LocalRoot arg, res;
    roots_link(&arg, lines);
    roots_link(&res);
    Word n = joined_length(lines), answer = 0;
    if (colour_run(colour_json_dfn, &res.value, &arg.value) == 0 && result_of_length(res.value, n)) {
        Word *out = ws_alloc_array(ET_INT8, 1, n);
        int8_t *d = reinterpret_cast<int8_t *>(ws_array_data(out));
        const Word *classes = ws_ptr(res.value);
        for (Word i = 0; i < n; i++) {
            int32_t k = pk_item_as_int(classes, (int64_t)i, 9);
            d[i] = (int8_t)JSON_CODES[k >= 0 && k <= 9 ? k : 9];
        }
        answer = ws_word(out);
    }
    slot_release(&res.value);
    roots_unlink(&res);
    roots_unlink(&arg);
    return answer;
}

Word xml_colour(Word lines) {
    LocalRoot text, res;
    roots_link(&text, xml_join_lines(lines));
    roots_link(&res);
    Word n = ws_array_count(ws_ptr(text.value));
    int failed = colour_run(colour_xml_dfn, &res.value, &text.value);
    Word *out = ws_alloc_array(ET_CHAR8, 1, n);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(out));
    const Word *letters = failed ? nullptr : result_of_length(res.value, n);
    if (!letters) {
        memset(d, 'S', (size_t)n);
    } else {
        memset(d, 0, (size_t)n);
        for (Word i = 0; i < n; i++) {
            uint32_t c = char_at(letters, i);
            if (c >= 'A' && c <= 'H') d[i] = (uint8_t)(c - 'A' + 'L');
        }
    }
    slot_release(&res.value);
    roots_unlink(&res);
    slot_release(&text.value);
    roots_unlink(&text);
    return ws_word(out);
}
