// The command-processor launcher: a command runs as "/bin/sh -c text" with its standard output
// on a pipe, which the caller reads as a C stream.
//
// Routines: cmd_window_choice, cmd_open_pipe (the shell's text from the command and the settings
// cmd_prefix and cmd_postfix, at most 1023 characters, started through the piped-command table, a C
// stream on its output).
#pragma once

#include <cstdio>

const int CMD_LINE_MAX = 1023;  // characters (UTF-16 units) of the shell's text

// Starts the NUL-terminated command: its text is the command itself, or, when the setting
// cmd_prefix is given, the prefix, the command and cmd_postfix joined with nothing between.
// The settings come from the settings chain only (config_get: the host's callback, then the
// command line, the environment and the store, then the built-in defaults, which hold neither).
// Answers a stream on the command's output, or null with errno set (E2BIG for a text of more
// than CMD_LINE_MAX characters, EMFILE when ten piped commands run already). The caller reads
// the stream to its end, closes it and waits with pipe_command_wait on its descriptor.
FILE *cmd_open_pipe(const char32_t *command);

// The console rule of a command: a visible console (1) when, before the last '#', a '>' comes
// after the last ';' (or there is no ';'); else none, hidden (0). Every command runs through
// /bin/sh -c without a console here, so the answer changes nothing.
int cmd_window_choice(const char16_t *command, size_t n);
