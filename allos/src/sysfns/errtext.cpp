// The standard texts of error numbers and ⎕EM.
#include "sysfns/errtext.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "char_macros.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/ws.h"

int64_t error_text_length;

struct ErrorText {
    uint32_t number;
    const char16_t *text;
};

// By number; 76 and 101-199 are chosen in error_message_text, every other number is "ERROR n".
static const ErrorText ErrorTextTable[] = {
    {1, u"WS FULL"},
    {2, u"SYNTAX ERROR"},
    {3, u"INDEX ERROR"},
    {4, u"RANK ERROR"},
    {5, u"LENGTH ERROR"},
    {6, u"VALUE ERROR"},
    {7, u"FORMAT ERROR"},
    {10, u"LIMIT ERROR"},
    {11, u"DOMAIN ERROR"},
    {12, u"HOLD ERROR"},
    {13, u"OPTION ERROR"},
    {15, u"LST FULL"},
    {16, u"NONCE ERROR"},
    {17, u"ACCESS ERROR"},
    {18, u"FILE TIE ERROR"},
    {19, u"FILE ACCESS ERROR"},
    {20, u"FILE INDEX ERROR"},
    {21, u"FILE FULL"},
    {22, u"FILE NAME ERROR"},
    {23, u"FILE DAMAGED"},
    {24, u"FILE TIED"},
    {25, u"FILE TIED REMOTELY"},
    {26, u"FILE SYSTEM ERROR"},
    {28, u"FILE SYSTEM NOT AVAILABLE"},
    {30, u"FILE SYSTEM TIES USED UP"},
    {31, u"FILE TIE QUOTA USED UP"},
    {32, u"FILE NAME QUOTA USED UP"},
    {34, u"FILE SYSTEM NO SPACE"},
    {35, u"FILE ACCESS ERROR - CONVERTING FILE"},
    {36, u"INCOMPATIBLE ARRAY"},
    {38, u"FILE COMPONENT DAMAGED"},
    {52, u"FIELD CONTENTS RANK ERROR"},
    {53, u"FIELD CONTENTS TOO MANY COLUMNS"},
    {54, u"FIELD POSITION ERROR"},
    {55, u"FIELD SIZE ERROR"},
    {56, u"FIELD CONTENTS/TYPE MISMATCH"},
    {57, u"FIELD TYPE/BEHAVIOUR UNRECOGNISED"},
    {58, u"FIELD ATTRIBUTES RANK ERROR"},
    {59, u"FIELD ATTRIBUTES LENGTH ERROR"},
    {60, u"FULL-SCREEN ERROR"},
    {61, u"KEY CODE UNRECOGNISED"},
    {62, u"KEY CODE RANK ERROR"},
    {63, u"KEY CODE TYPE ERROR"},
    {70, u"FORMAT FILE ACCESS ERROR"},
    {71, u"FORMAT FILE ERROR"},
    {72, u"NO PIPES"},
    {73, u"LOST SLAVE"},
    {84, u"TRAP ERROR"},
    {86, u"FUTURE ERROR"},
    {90, u"EXCEPTION"},
    {91, u"EXTERNAL DLL EXCEPTION"},
    {92, u"TRANSLATION ERROR"},
    {93, u"UNACCEPTABLE CHARACTER"},
    {94, u"CHARACTER NOT REPRESENTABLE IN CLASSIC"},
    {98, u"AFFIRM ERROR"},
    {99, u"INTERNAL ERROR"},
    {1001, u""},
    {1002, u""},
    {1003, u"INTERRUPT"},
    {1004, u"INPUT INTERRUPT"},
    {1005, u"EOF INTERRUPT"},
    {1006, u"TIMEOUT"},
    {1007, u"RESIZE"},
    {1008, u"DEADLOCK"},
    {32772, u""},
    {32774, u"DEBUG CUTSTACK"},
    {32775, u"DEBUG RESET"},
};

const int ERROR_TEXT_SIZE = 128;  // characters of each buffer, the NUL included
const uint32_t EN_FORK_FAILED = 76;

const char16_t *errno_text_w(int number) {
    static thread_local char16_t text[256];
    char narrow[512];
    const char *s = strerror_r(number, narrow, sizeof narrow);  // glibc: answers its text
    if (utf16_from_utf8(text, sizeof text / sizeof *text, s, strlen(s)) < 0) text[0] = 0;
    return text;
}

// The table's text of a number, or null.
static const char16_t *errtext_find(uint32_t number) {
    const ErrorText *end = std::end(ErrorTextTable);
    const ErrorText *e = std::lower_bound(std::begin(ErrorTextTable), end, number,
                                          [](const ErrorText &t, uint32_t n) { return t.number < n; });
    return e != end && e->number == number ? e->text : nullptr;
}

bool error_text_known(uint32_t number) {
    return number == EN_FORK_FAILED || (number > 100 && number < 200) || errtext_find(number);
}

const char16_t *error_message_text(uint32_t number) {
    static char16_t result[ERROR_TEXT_SIZE];
    static char16_t formatted[ERROR_TEXT_SIZE];
    const char16_t *text;
    if (number == EN_FORK_FAILED) {
        text = errno == EAGAIN   ? u"PROCESSOR TABLE FULL"
               : errno == ENOMEM ? u"INSUFFICIENT SWAP SPACE"
                                 : u"UNABLE TO FORK PROCESS";
    } else if (number > 100 && number < 200) {
        // A text cut at the buffer's end is still what the bound allows.
        wfmt_snprintf(formatted, ERROR_TEXT_SIZE, u"FILE ERROR %u %ls", number - 100,
                      errno_text_w((int)number - 100));
        text = formatted;
    } else {
        text = errtext_find(number);
        if (!text) {
            wfmt_snprintf(formatted, ERROR_TEXT_SIZE, u"ERROR %u", number);
            text = formatted;
        }
    }
    size_t n = str16_ncopy(result, text, ERROR_TEXT_SIZE - 1);
    result[n] = 0;
    result[ERROR_TEXT_SIZE - 1] = 0;
    error_text_length = (int64_t)n;
    return result;
}

// ---- ⎕EM ----

const char QEM_SOURCE[] = "qem";
const int QEM_LINE_RANK = 162, QEM_LINE_NEGATIVE = 177;

[[noreturn]] static void qem_error(uint32_t number, int line) {
    reg_ctx.regs[REG_RARG].acc = nullptr;  // the accessor dies with this frame
    err_raise(number, 0, 0, QEM_SOURCE, line);
}

// A new 16-bit character vector of the standard text of en, counted.
static Word em_text_vector(int16_t en) {
    const char16_t *text = error_message_text((uint32_t)en);
    Word *v = ws_alloc_array(ET_CHAR16, 1, error_text_length);
    chars16_copy(reinterpret_cast<char16_t *>(ws_array_data(v)), text, (size_t)error_text_length);
    return ws_word(v);
}

static int16_t em_next_number(Accessor *acc) {
    acc_next(acc);
    int16_t en;
    memcpy(&en, acc->item, sizeof en);
    if (en < 0) qem_error(EN_DOMAIN, QEM_LINE_NEGATIVE);
    return en;
}

void quad_em() {
    Accessor acc;
    acc_open_as(&acc, &Rarg(), ET_INT16);
    if (acc.rank > 1) qem_error(EN_RANK, QEM_LINE_RANK);
    Word text;
    if (acc.rank == 0) {
        int16_t en = em_next_number(&acc);
        text = em_text_vector(en);
    } else {
        LocalRoot out;
        roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, acc.count)));
        Word *data = ws_array_data(ws_ptr(out.value));
        memset(data, 0, (size_t)(acc.count ? acc.count : 1) * sizeof(Word));
        if (acc.count == 0) data[0] = ws_word(pk_vector_from_wstr(u""));  // the prototype ''
        for (int64_t i = 0; i < acc.count; i++) {
            int16_t en = em_next_number(&acc);
            Word v = em_text_vector(en);  // may move the result: find it again
            ws_array_data(ws_ptr(out.value))[i] = v;
        }
        roots_unlink(&out);
        text = out.value;
    }
    reg_ctx.regs[REG_RARG].acc = nullptr;
    slot_release(&Rslt());
    Rslt() = text;
}
