// The help engine: compiled help files stand unpacked as HTML in the help folder, so a topic
// "<folder>/<file>::/<topic>" is the file "<folder>/<topic>", handed to the shell's open. The
// engine is always loaded; text pop-ups show nothing and succeed.
//
// Holds: the help engine (help_engine: HH_DISPLAY_TOPIC opens <help folder>/<topic> when it exists,
// else "Help topic not found: …" for HH_GET_LAST_ERROR; HH_DISPLAY_TEXT_POPUP shows nothing;
// help_close_popup); the WinHelp requests (help_winhelp), which no viewer shows here; the requests
// made, recorded for tests (help_requests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

const uint32_t HH_DISPLAY_TOPIC = 0;
const uint32_t HH_DISPLAY_TEXT_POPUP = 14;
const uint32_t HH_GET_LAST_ERROR = 20;
const uint32_t HH_HELP_CONTEXT = 15;
// WinHelp commands.
const uint32_t HELP_CONTEXT = 1, HELP_CONTENTS = 3;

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
// A WinHelp request: recorded; there is no WinHelp viewer, so the answer is 0.
intptr_t help_winhelp(intptr_t window, const char16_t *file, uint32_t command, uintptr_t data);
// The requests made of the engine and of WinHelp, oldest first (tests read and clear them).
struct HelpRequest {
    bool winhelp;
    std::u16string file;
    uint32_t command;
    uintptr_t data;
};
extern std::vector<HelpRequest> help_requests;
// Closes the text pop-up: none is ever shown, so nothing is done.
void help_close_popup();
