// The command table, the dispatcher with its guarded handler runs, and I-beam 3553 (see
// dispatch.h). Rows of the messages the engine only sends point at remote_no_action.
#include "remote/dispatch.h"

#include <cstdlib>
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "remote/identify.h"
#include "remote/messages.h"
#include "remote/session.h"
#include "remote/windows.h"
#include "remote/workspace.h"
#include "sysfns/syscmds/wscmds.h"
#include "sysfns/errtext.h"

namespace {

const char *const CMD_SOURCE = "tavo_cmd";
const int32_t CMD_LINE_ARGUMENT = 401, CMD_LINE_COPY = 402;
const int FIRST_SAVED_REG = 1, SAVED_REGS = 10;

// The replies captured while I-beam 3553 runs, newest first (a nested vector, or 0).
LocalRoot *cmd_capture_list = nullptr;

}  // namespace

void remote_no_action(int, Word *) {}

#define NONE remote_no_action
const RemoteCommand RemoteCommandTable[REMOTE_COMMANDS] = {
    {0, "_unknown", NONE},                 {1, "_invalid", NONE},
    {2, "UnknownCommand", NONE},             {3, "Identify", remote_identify},
    {4, "Execute", remote_execute},                    {5, "WeakInterrupt", remote_weak_interrupt},
    {6, "StrongInterrupt", remote_strong_interrupt},            {7, "Edit", remote_edit},
    {8, "FixAndClose", remote_save_or_fix},                {9, "FixFunction", remote_fix_function},
    {10, "GetLog", remote_get_log},                    {11, "SaveLog", remote_save_log},
    {12, "GetSIStack", remote_get_si_stack},                {13, "Disconnect", NONE},
    {14, "SetPW", remote_set_pw},                     {15, "GetLanguageFlags", NONE},
    {16, "GetAutocomplete", remote_get_autocomplete},           {17, "TraceBackward", remote_window_key},
    {18, "TraceForward", remote_window_key},              {19, "Cutback", remote_window_key},
    {20, "RunCurrentLine", remote_window_key},            {21, "StepInto", remote_window_key},
    {22, "Continue", remote_window_key},                  {23, "ContinueTrace", remote_window_key},
    {24, "RestartThreads", remote_window_key},            {25, "SaveChanges", remote_save_or_fix},
    {26, "FormatCode", remote_format_code},                {27, "MessageBox", NONE},
    {28, "OpenWindow", NONE},                {29, "CloseWindow", remote_close_window},
    {30, "HighlightLine", NONE},             {31, "UpdateWindow", NONE},
    {32, "StatusOutput", NONE},              {33, "SysError", NONE},
    {34, "FocusWindow", NONE},               {35, "FocusThread", NONE},
    {36, "GetThreads", remote_get_threads},    {37, "SetThread", remote_set_thread},
    {38, "GetWindowLayout", remote_get_window_layout},           {39, "Connect", remote_connect},
    {40, "SetPromptType", NONE},             {41, "WindowTypeChanged", NONE},
    {42, "SetLineAttributes", remote_set_line_attributes},         {43, "ShowHTML", NONE},
    {44, "UpdateWsid", NONE},                {45, "HadError", NONE},
    {46, "InternalError", NONE},             {47, "CanSessionAcceptInput", remote_can_accept_input},
    {48, "Exit", remote_exit},                      {49, "NotificationMessage", NONE},
    {50, "MakeWindowReadOnly", NONE},        {51, "GetValueTip", remote_get_value_tip},
    {52, "TreeList", remote_tree_list},                  {53, "CloseAllWindows", remote_close_all_windows},
    {54, "GetEngineState", remote_get_engine_state},
};
#undef NONE

const RemoteCommand *remote_find_command(const char *name) {
    for (const RemoteCommand &row : RemoteCommandTable)
        if (strcmp(row.name, name) == 0) return &row;
    return &RemoteCommandTable[0];
}

void remote_reply_unknown_command(const char *name) {
    FieldRecord field{};
    field.name = "name";
    field.type = FIELD_STRING;
    field.value.s = name;
    remote_send("UnknownCommand", &field, nullptr);
}

void remote_internal_error(const char *name, uint32_t en) {
    if (LinkState.load() == LINK_DOWN || en == EN_THREAD_QUIT) return;
    const char16_t *text = error_message_text(en);
    int64_t units = 0;
    while (text[units]) units++;
    FieldRecord error{}, error_text{}, dmx{}, message{};
    error.name = "error";
    error.type = FIELD_INT;
    error.value.i = (int32_t)en;
    error_text.name = "error_text";
    error_text.type = FIELD_WIDE;
    error_text.value.count = units;
    error_text.data = text;
    dmx.name = "dmx";
    dmx.type = FIELD_INT;
    message.name = "message";
    message.type = FIELD_STRING;
    message.value.s = name;
    remote_send("InternalError", &error, &error_text, &dmx, &message, nullptr);
}

void remote_run_handler(const RemoteCommand *row, Word *fields, const char *name) {
    int heap = ws_current_heap();
    bool saved = false;
    Word depth = 0;
    uint32_t en = err_guarded([&] {
        if (row->id != REMOTE_SET_THREAD) {
            reg_save(FIRST_SAVED_REG, SAVED_REGS);
            saved = true;
            depth = frame_list_depth();
            frame_push_mark();
        }
        if (row->id == 0) remote_reply_unknown_command(name);
        else row->handler((int)row->id, fields);
    });
    if (en) ws_select_heap(heap);
    if (saved) {
        remote_pop_marks(depth);
        reg_clear_range(FIRST_SAVED_REG, FIRST_SAVED_REG + SAVED_REGS - 1);
        reg_restore(FIRST_SAVED_REG, SAVED_REGS);
    }
    if (en) remote_internal_error(row->name, en);
}

void remote_dispatch(const char *text, int64_t length) {
    LocalRoot fields;
    roots_link(&fields);
    int status = 0;
    const char *name = remote_parse(text, (size_t)length, &fields.value, &status);
    if (status) remote_send("InvalidSyntax", nullptr);
    else remote_run_handler(remote_find_command(name), &fields.value, name);
    roots_unlink(&fields);
    slot_release(&fields.value);
    // Exit ends the interpreter once its message is done, outside the handler's recovery point.
    if (remote_exit_requested) {
        remote_exit_requested = 0;
        interp_exit(nullptr, 1);
    }
}

int remote_capture_send(const char *, const char *text, int64_t length) {
    if (!cmd_capture_list) return remote_transport_send(nullptr, text, length);
    LocalRoot reply;
    roots_link(&reply, ws_word(ws_alloc_array(ET_CHAR8, 1, length)));
    if (length) memcpy(ws_array_data(ws_ptr(reply.value)), text, (size_t)length);
    Word old_count = ws_is_block(cmd_capture_list->value) ? ws_array_count(ws_ptr(cmd_capture_list->value)) : 0;
    Word *list = ws_alloc_array(ET_POINTER, 1, old_count + 1);
    Word *items = ws_array_data(list);
    items[0] = reply.value;
    reply.value = 0;
    if (old_count) {
        Word *old = ws_array_data(ws_ptr(cmd_capture_list->value));
        for (Word i = 0; i < old_count; i++) items[i + 1] = ws_counted(old[i]);
    }
    slot_release(&cmd_capture_list->value);
    cmd_capture_list->value = ws_word(list);
    roots_unlink(&reply);
    remote_transport_send(nullptr, text, length);
    return 0;
}

void remote_process_text() {
    Word *arg = ws_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (arg) pk_squeeze(arg);
    if (!arg || ws_kind(arg) != BK_SIMPLE || ws_rank(arg) != 1 || ws_elem_type(arg) != ET_CHAR8)
        err_raise(EN_DOMAIN, 0, 0, CMD_SOURCE, CMD_LINE_ARGUMENT);
    Word n = ws_array_count(arg);
    char *copy = static_cast<char *>(malloc((size_t)n + 1));
    if (!copy) err_raise(EN_DOMAIN, 0, 0, CMD_SOURCE, CMD_LINE_COPY);
    memcpy(copy, ws_array_data(arg), (size_t)n);
    copy[n] = 0;

    LocalRoot replies;
    roots_link(&replies);
    LocalRoot *outer_list = cmd_capture_list;
    RemoteSendFn outer_send = send_function;
    cmd_capture_list = &replies;
    send_function = remote_capture_send;
    remote_guarded([&] { remote_dispatch(copy, n); });
    send_function = outer_send;
    cmd_capture_list = outer_list;
    free(copy);

    if (!ws_is_block(replies.value)) {  // no reply: an empty vector with prototype ''
        replies.value = ws_word(ws_alloc_array(ET_POINTER, 1, 0));
        ws_array_data(ws_ptr(replies.value))[0] = ws_word(pk_vector_from_wstr(u""));
    }
    roots_unlink(&replies);
    pi_reg_set(REG_RSLT, replies.value);
}
