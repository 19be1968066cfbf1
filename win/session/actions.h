// The session actions: the names in square brackets ("[WSLoad]") that the session object's
// menus and buttons bind to, with the IDE command each stands for and the keyboard command
// whose key is shown beside its caption; the checked and enabled states of the objects bound to
// a command; the default session object.
//
// Routines: SessionActionTable ("[WSLoad]" and the rest, with their keyboard commands);
// session_action_id and session_action_id_chars (the binding's look-up); gui_object_command_id;
// session_action_key_text; session_caption_with_key; session_menu_enable, session_menu_check;
// session_sync_object; session_set_command_checked (the dialog subclass's sync_checked_state);
// session_sync_object_state (from gui_realize_object); session_find_session_object;
// session_default_object (⎕SE of class Session, PropertyExposeSE, the session menu through a
// stand-in loader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/window/user.h"
#include "memory/ws.h"

struct SessionAction {
    int32_t command;
    const char16_t *name;
    int32_t key_code;  // the keyboard command, 0 for none
};
extern const SessionAction SessionActionTable[];  // ended by a row with a null name

const int64_t SESSION_SELECT_EVENT = 30;
const int SESSION_MENU_RESOURCE_MESSAGE = 2221;

// The command of the first row named by the characters (0 for none).
int32_t session_action_id_chars(const char32_t *name, size_t length);
// The same for a simple character array of any character type and rank (0 for null, a
// non-character array or no match).
int32_t session_action_id(const Word *array);
// The command an object's Select event is bound to as a system operation; 0 for none.
int32_t gui_object_command_id(Word index);
// The text of the key of the object's action's keyboard command; empty when there is none.
std::u16string session_action_key_text(Word index);
// Appends TAB and the key text to the caption when there is one; answers its length.
size_t session_caption_with_key(Word index, std::u16string &caption);
// The first child of the menu object bound to the command, enabled (EnableMenuItem flags)
// or checked on the menu's handle by its position.
void session_menu_enable(Word menu, int32_t command, uint32_t flags);
void session_menu_check(Word menu, int32_t command, int32_t checked);
// One object bound to the command: a Button with a window gets BM_SETCHECK, a MenuItem its
// Checked, a ToolButton its tool bar's check. Answers 1 (the walk goes on).
int session_sync_object(Word index, int32_t command, int32_t state);
// Every GUI object bound to the command.
void session_set_command_checked(int32_t command, int32_t state);
// After an object's window is built: the command's current state (stand-in: none known).
void session_sync_object_state(Word index);
extern int32_t (*session_command_state)(int32_t command);  // negative: none
// The index of the Root's first Session child, 0 for none.
Word session_find_session_object();
// Makes ⎕SE (class Session) when there is a session window or force, with PropertyExposeSE as
// its expose flag and the session menu. Answers its index (0: nothing made).
Word session_default_object(int force);
// To the session frame: lay yourself out again, the session object's bars first.
const uint32_t SESSION_MSG_RELAYOUT = 1538;
// The session menu given to the session frame (unless the frame takes it as its resource).
void session_frame_menu();
// After a session file was loaded into ⎕SE: a session object that brings no MenuBar of its own
// leaves the frame the session menu, and the frame lays its text out round the object's bars.
void session_after_file_load();
extern int32_t session_expose_properties;  // PropertyExposeSE as the session object took it
// The session menu: the program's own resource "SessionMenu" (res_session_menu), 0 without it.
extern QwMenu (*session_menu_load)();
// The commands of "[QuorvaWeb]" and "[QuorvaEmail]": no outside address here.
bool session_action_does_nothing(int32_t command);
