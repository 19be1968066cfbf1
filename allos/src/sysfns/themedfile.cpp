// I-beam 10001: the embedding host's themed file selection (see themedfile.h).
#include "sysfns/themedfile.h"

#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "host/system/native.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "controls/textconv.h"
#include "names/runnow.h"

static void *themed_host_module;
static ThemedSelectFileFn themed_select;

void themed_set_host_module(void *module) {
    themed_host_module = module;
    themed_select = nullptr;
}

void ibeam_themed_select_file() {
    Word r = Rarg();
    Word *a = ws_is_block(r) ? ws_ptr(r) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a)))
        err_raise(EN_DOMAIN, 0, 0, "ibeam", 10001);
    char16_t buffer[THEMED_BUFFER + 1];
    gui_text_to_wide(ws_word(a), buffer, THEMED_BUFFER);
    buffer[THEMED_BUFFER] = 0;
    int32_t open = ws_is_block(Larg()) ? 0 : 1;
    if (!themed_select && themed_host_module)
        themed_select = reinterpret_cast<ThemedSelectFileFn>(native_symbol(themed_host_module, "Themed_SelectFile"));
    int32_t code = 0;
    if (themed_select) {
        code = themed_select(open, 0, buffer, THEMED_BUFFER, 0);
        buffer[THEMED_BUFFER - 1] = 0;  // a host that filled the buffer left no end
    }
    LocalRoot result;
    roots_link(&result, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    memset(ws_array_data(ws_ptr(result.value)), 0, 2 * sizeof(Word));
    Word item = ws_word(pk_int_scalar(code));
    ws_array_data(ws_ptr(result.value))[0] = item;
    item = ws_word(buffer[0] ? pk_wstr_vector(buffer) : pk_vector_from_wstr(nullptr));
    ws_array_data(ws_ptr(result.value))[1] = item;
    roots_unlink(&result);
    pi_reg_set(REG_RSLT, result.value);
}
