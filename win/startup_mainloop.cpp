// The program's entry into the evaluator: the ready loop takes its lines from the session's
// reader and shows errors through the session's error display.
#include "app.h"
#include "core/parse.h"
#include "names/external/host.h"
#include "session.h"

// The next input line's text in Rarg; end of input takes the session's road.
static int program_line() {
    if (!session_read_text_rarg(0, 0)) input_eof();
    return 1;
}

void app_enter_main_loop() {
    host_line_source = program_line;
    host_error_display = session_show_error;
    interp_main_loop(0, LA_ERROR);
}
