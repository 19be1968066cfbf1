// The error display of the console session.
//
// session_show_error: the thread number of an APL thread other than 0, ⍎, the message, the owner,
// the statement of the error-location record and the caret under its failing token; HadError to a
// remote IDE with the diagnostic number.
#include <cstring>
#include <string>

#include "char_macros.h"
#include "cmdline.h"
#include "core/si.h"
#include "display/channel.h"
#include "display/dmx.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "remote/session.h"
#include "session.h"
#include "session/errdm.h"
#include "session/sessionctl.h"
#include "sysfns/errtext.h"
#include "threads/thread_table.h"

// Text on standard error within an error report, as UTF-8.
static void show_chars(const char32_t *chars, Word n) {
    Word bytes = chars_to_utf8(chars, 4, n, nullptr, 0);
    std::string utf8((size_t)bytes, '\0');
    chars_to_utf8(chars, 4, n, utf8.data(), bytes);
    session_write_error(utf8.data(), utf8.size(), 1);
}

void session_show_error(uint32_t n) {
    if (n > 1000) signals_reset();
    term_line_reset();
    // While APL code runs: the number of an APL thread other than 0 and ":", and ⍎ for an
    // error in text being executed.
    Word *top = ws_ptr(reg_ctx.frame_list);
    if (top && thread_current_tid() != 0) {
        std::string tid = std::to_string(thread_current_tid()) + ":";
        session_write_error(tid.data(), tid.size(), 1);
    }
    if (top && si_input_kind(top) == 2) session_write_error("\u234E", 3, 1);
    // The EM: the one ⎕SIGNAL gave, else the error's own; the diagnostic message follows it.
    Word signalled = dmx_signalled_em(n);
    if (signalled) {
        Word count = ws_array_count(ws_ptr(signalled));
        std::u32string em((size_t)count, U' ');
        pk_chars_to_str32(ws_ptr(signalled), em.data(), count);
        show_chars(em.data(), count);
    } else {
        const char16_t *message = error_message_text(n);
        char text[512] = {};
        Word len = utf8_from_utf16(text, sizeof text - 1, message, str16_len(message));
        session_write_error(text, len < 0 ? strlen(text) : (size_t)len, 1);
    }
    remote_had_error((int32_t)n, (int32_t)dmx_output_on_error());
    session_write_error("\n", 1, 1);
    // The statement of the error-location record with the caret under its failing token.
    Word loc = root_slot(RT_ERROR_LOCATION);
    Word *rec = (uint64_t)loc >= SMALL_CODE_LIMIT ? ws_ptr(loc) : nullptr;
    bool reading = session_reading;
    session_reading = 0;
    session_waiting_for_line = 0;  // an error (a time-out, an interrupt) ended the wait
    if (rec && !reading && n != EN_INPUT_INTERRUPT && n != EN_EOF_INTERRUPT && err_has_statement(rec)) {
        // The line, its name list and the text wait in local roots: the buffer allocates.
        LocalRoot line, names, out;
        roots_link(&line, rec[ELW_LINE]);
        ws_add_ref(line.value);
        roots_link(&names, rec[ELW_NAMES]);
        ws_add_ref(names.value);
        roots_link(&out, 0);
        outbuf_open(&out.value);
        rec = ws_ptr(root_slot(RT_ERROR_LOCATION));  // the buffer's allocation may have moved it
        int64_t column = err_statement_out(rec, &line.value, &names.value);
        outbuf_close();
        Word *t = ws_ptr(out.value);
        show_chars(reinterpret_cast<const char32_t *>(ws_array_data(t)), ws_array_count(t));
        if (n != 1001 && n != 1002 && n != EN_CUTBACK) {  // the stops of a stop or trace point
            std::u32string caret = U"\n";
            caret.append((size_t)column, U' ');
            caret += U"∧";
            show_chars(caret.data(), (Word)caret.size());
        }
        session_write_error("\n", 1, 1);
        slot_release(&out.value);
        slot_release(&names.value);
        slot_release(&line.value);
        roots_unlink(&out);
        roots_unlink(&names);
        roots_unlink(&line);
    }
    if (session_exiting || (session_redirected && switch_quiet == 1))
        err_raise(EN_EXIT_FAILED_IO, 0, 0, "iofun", 964);
}
