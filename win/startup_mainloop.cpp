// Stand-in main loop until the evaluator's arrives: reads lines, runs only )OFF and end of input.
#include "app.h"
#include "err.h"
#include "session.h"
#include "si.h"

static RecoveryPoint mainloop_point;
static int mainloop_error;  // an error arrived: show it and finish the trap first

// Lines cannot run yet: each one read is dropped with its frame.
static void mainloop_body() {
    if (mainloop_error) {
        mainloop_error = 0;
        session_show_error(err_last.number);
        err_trap_finish();
    }
    for (;;) {
        if (session_read_line(0, 0)) input_eof();
        si_pop_fn_frame();
    }
}

void app_enter_main_loop() {
    err_main_point = &mainloop_point;
    for (;;)
        if (err_try(&mainloop_point, mainloop_body) == 1) mainloop_error = 1;
}
