// Dialogs over the link: while the IDE is connected, the questions the interpreter would put to
// its user (options, task and string dialogs, the message box of I-beam 3503) are sent to the
// IDE as OptionsDialog, TaskDialog and StringDialog, and the interpreter thread sleeps until
// the reply with the dialog's token arrives, the link goes or a strong interrupt comes.
//
// Threads: the reply is recognised on the transport's thread (remote_accept_dialog_reply),
// which never touches the workspace: it keeps a copy of the text and clears the awaited token,
// in that order. The interpreter thread reads the kept reply only after its wait ended, and
// only when the reply carries its own token, so a reply that came late for an earlier dialog is
// never taken for the current one. Each kept text is owned by whoever takes it out of the
// state (an exchange), so none is freed twice or lost.
//
// The waiting thread sleeps in ppoll on an eventfd that the reply, the loss of the link and
// the IDE's strong interrupt write; interrupt signals are let through only inside that sleep,
// so a second SIGINT can neither be missed between the test and the sleep nor need a wake-up
// from the signal handler.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct TaskDialogButton;
struct WfmtArg;

// The counter starts here: the first dialog of a process carries token 1234.
const int32_t DIALOG_TOKEN_START = 1233;

struct DialogState {
    std::atomic<int32_t> counter;   // the token of the last dialog sent
    std::atomic<int32_t> awaited;   // the token of the dialog now waiting, 0 when none
    std::atomic<char *> kept;       // the accepted reply (malloc'd, NUL-terminated) or null
};
extern DialogState remote_dialog_state;

// The interpreter's button codes (msgbox_result_index): 0 Abort, 1 Cancel, 2 Continue, 3 Ignore,
// 4 No, 5 OK, 6 Retry, 7 Try again, 8 Yes. The button-set codes are those of
// mb_option_from_type: 0 Abort/Retry/Ignore, 1 Cancel/Retry/Continue, 2 Help (not sent),
// 3 OK, 4 OK/Cancel, 5 Retry/Cancel, 6 Yes/No, 7 Yes/No/Cancel.
const int32_t DIALOG_CANCEL = 1, DIALOG_NO = 4, DIALOG_OK = 5, DIALOG_YES = 8;
const int32_t DIALOG_SET_YES_NO = 6;
// The icon codes sent as an OptionsDialog's type.
const int32_t DIALOG_ICON_NONE = 0, DIALOG_ICON_WARNING = 1, DIALOG_ICON_INFORMATION = 2,
              DIALOG_ICON_QUESTION = 3, DIALOG_ICON_ERROR = 4;

// OptionsDialog: the button code answered, the default when none was (or the message could not
// be built), -1 for set 2 and unknown sets (nothing sent).
int32_t remote_options_dialog(const char16_t *text, const char16_t *title, int32_t set,
                              int32_t icon, int32_t default_result);
// TaskDialog: the id of the custom button answered (index 100 + its position), 1 for any
// smaller index or no answer, the default when the message could not be built or the index
// names no custom button. The buttons end at the first null text; the footnote format (null:
// none) is formatted with its count inserts.
int32_t remote_task_dialog(const char16_t *title, int32_t default_result, const TaskDialogButton *buttons,
                           const char16_t *main_text, const char16_t *footnote, const WfmtArg *inserts,
                           size_t count);
// StringDialog: the buffer's text is the initial value; 5 with the answer in the buffer (cut to
// size - 1 characters), else 1 with the buffer empty.
int32_t remote_string_dialog(const char16_t *title, const char16_t *prompt, char16_t *buffer, size_t size);

// The transport's thread: keeps the reply when it carries the awaited token, else drops it.
void remote_accept_dialog_reply(const char *text, int length);
// The token after the first "token": in the text when digits follow at once, else -1.
int32_t dialog_reply_token(const char *text);
// Sleeps until the awaited token changes, the link goes or a strong interrupt comes; then no
// token is awaited.
void remote_wait_dialog_reply();
// Delivers the kept reply of the current dialog: its index (-1 when none) and its value (empty
// when none) cut to size - 1 characters; answers how many were delivered (0, 1 or 2).
int remote_take_dialog_reply(int32_t *index, char16_t *value, size_t size);
// Ends a wait so that it looks at the link and the interrupt flags again (any thread).
void remote_dialog_wake();

void remote_message_box();  // I-beam 3503
