// Help lookup: the kind of a word (symbol, system name, control-structure keyword, system
// command, user command, GUI name), its topic in the help files, and the opening of topics,
// user-command help and external help. I-beam 911 answers the address a word would open.
//
// Every failure goes to the status line (status_error), never to APL.
//
// Routines (help_): help_classify (symbols, system names, keywords, system commands, user
// commands), help_topic_path, help_symbol_topic, help_directory, help_set_file, help_show over the
// help engine, help_for_word with user-command and external help (the word URL-encoded into
// ExternalHelpURL), help_open_error_url (the last error's help address), ibeam_help_url
// (I-beam 911).
#pragma once

#include <cstddef>
#include <cstdint>

// Kinds: bits of a 32-bit word whose low 16 bits carry the id.
enum HelpKind : uint32_t {
    HK_SYMBOL = 0x10000000,      // id: the code point
    HK_SYSFN = 0x20000000,       // system names by class; id: the code byte
    HK_SYSVAR = 0x40000000,
    HK_SYSNILADIC = 0x80000000,
    HK_SYSOP = 0x00400000,
    HK_KEYWORD = 0x08000000,     // id: the keyword code
    HK_SYSCMD = 0x00100000,      // id: the command's row
    HK_GUICLASS = 0x01000000,
    HK_GUIPROP = 0x02000000,
    HK_GUIEVENT = 0x04000000,
    HK_GUIEVENT_GIVEN = 0x00200000,
    HK_USERCMD = 0x00800000,     // a word beginning with "]"
};
const size_t HELP_TOPIC_MAX = 1024;

// help_show's commands.
enum HelpCommand { HELP_TOPIC = 1, HELP_NOTHING = 2, HELP_POPUP = 8, HELP_RAW = 11 };

// The topic path of a symbol ("Symbols/Iota"), or null when it has none.
const char16_t *help_symbol_topic(char32_t c);
// The kind of the last segment (after the last ".") of the NUL-terminated word, its id in *id;
// 0 when none. The segment after a leading "⎕", ":" or ")" is upper-cased (a-z) in place.
uint32_t help_classify(char32_t *word, int32_t *id);
// The topic path of kind | id into out (HELP_TOPIC_MAX characters); empty when it has none.
const char16_t *help_topic_path(uint32_t kind_id, char16_t *out);
// The help folder: setting QUORVAHELPDIR, else QUORVA; empty when neither is set.
const char16_t *help_directory();
// Sets the help path to the folder and file index's file (a negative index: the folder only).
void help_set_file(int index);
// The help path help_set_file last set.
const char16_t *help_path();
// Runs a help command (HelpCommand) through the help engine; the engine's result.
intptr_t help_show(intptr_t window, int command, uintptr_t argument);
// The help request of a dialog (WM_HELP): unless the control is -1, the text pop-up of the
// control's id from the dialogs file, any pop-up shown before closed first. Answers 1.
intptr_t help_dialog_help(intptr_t dialog, int32_t control_id);
// The F1 action on a word (NUL-terminated, modified as help_classify does).
intptr_t help_for_word(char32_t *word);
// Opens the help address of the running thread's last error (at most HELP_URL_MAX - 1
// characters); nothing without one.
const size_t HELP_URL_MAX = 260;
void help_open_error_url();
// I-beam 911: Rslt := the address the word in Rarg would open, opening nothing.
void ibeam_help_url();
