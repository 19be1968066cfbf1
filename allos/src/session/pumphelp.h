// Where long interpreter work meets the session: one raw input character for ⎕ARBIN, a key
// read through the translate tables from the keyboard queue, clearing the console input line,
// and the names of the terminal system commands.
//
// Routines: arbin_read_char (one character of a descriptor's text record, a line feed as 13, 0 at
// the end), kbd_translate_read (a key through the input table with the keyboard queue as the raw
// source), tty_clear_line, syscmd_name_list (the 32 command names with ")").
#pragma once

#include <cstdint>

// One input character of fd: the program is a console program, so it comes from the
// descriptor's text record; a line feed is answered as 13 and the end of input as 0 (wait is
// for a session window's keyboard queue, which a console program does not read).
int32_t arbin_read_char(int fd, int wait);
// One key through the input translate table with the session's keyboard queue as the source
// of raw keys: the translated code, or TT_CODE_NONE (-87023) at once when the queue holds no
// key (code -2 and 18 count as none). The translate reader's source is restored afterwards.
int32_t kbd_translate_read(int fd, int raw);
// Whether kbd_translate_read is reading now (the key queue is the translate reader's source).
bool kbd_translate_read_active();
// When the console input line holds text, a new line is written; the line is cleared. 0.
int tty_clear_line();
// Rslt: the 32 terminal system commands' names with ")" before each, in table order, as
// 16-bit character vectors.
void syscmd_name_list();
