// The help engine: compiled help files stand unpacked as HTML in the help folder, so a topic
// "<folder>/<file>::/<topic>" is the file "<folder>/<topic>", handed to the shell's open. The
// engine is always loaded; text pop-ups show nothing and succeed.
//
// Holds: the help engine (help_engine: HH_DISPLAY_TOPIC opens <help folder>/<topic> when it exists,
// else "Help topic not found: …" for HH_GET_LAST_ERROR; HH_DISPLAY_TEXT_POPUP shows nothing;
// help_close_popup).
#pragma once

#include <cstdint>

const uint32_t HH_DISPLAY_TOPIC = 0;
const uint32_t HH_DISPLAY_TEXT_POPUP = 14;
const uint32_t HH_GET_LAST_ERROR = 20;

// What HH_GET_LAST_ERROR fills (data points to it): the description of the last failure, or
// null when the last call succeeded.
struct HelpLastError {
    const char16_t *description;
};

// The engine's entry: window, file or address, command, data. Non-zero on success.
typedef intptr_t (*HelpEngineFn)(intptr_t window, const char16_t *file, uint32_t command, uintptr_t data);
// The entry the help lookup calls (help_engine unless replaced, as I-beam 911 does).
extern HelpEngineFn help_engine_fn;
intptr_t help_engine(intptr_t window, const char16_t *file, uint32_t command, uintptr_t data);
// Closes the text pop-up: none is ever shown, so nothing is done.
void help_close_popup();
