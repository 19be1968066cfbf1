// The session actions (see actions.h).
#include "session/actions.h"

#include "config.h"
#include "controls/pictures/resources.h"
#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/scalarprops.h"
#include "host/window/classes.h"
#include "host/draw/font.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "session/keycmds.h"
#include "session/keytable.h"
#include "session/logring.h"

namespace {

const int32_t ACTION_KEY_SELECTOR = 3;  // the configured key, else the default one
const uint32_t ACTION_TB_CHECKBUTTON = 1026, ACTION_TB_GETBUTTONINFOW = 1087, ACTION_TBIF_STYLE = 0x8;
const int32_t ACTION_QUORVA_WEB = 16459, ACTION_QUORVA_EMAIL = 16461;

int32_t actions_no_state(int32_t) { return -1; }

const SessionAction *actions_row(int32_t command) {
    for (const SessionAction *a = SessionActionTable; a->name; a++)
        if (a->command == command) return a;
    return nullptr;
}

Word actions_binding(Word index, int64_t event) {
    Word *b = gui_object_block(index);
    for (Word e = b ? b[GOB_BINDINGS] : 0; ws_is_block(e); e = ws_ptr(e)[GEB_NEXT]) {
        if (ws_ptr(e)[GEB_EVENT] == (Word)event) return e;
        if (ws_ptr(e)[GEB_EVENT] > (Word)event) break;
    }
    return 0;
}

// A Menu's menu handle is its OS handle.
QwMenu actions_menu_handle(Word menu) {
    uint8_t *r = gui_object_find(menu);
    return r ? (QwMenu)gui_rec_u64(r, GREC_OS_HANDLE) : 0;
}

// The 0-based place of the first child of the menu bound to the command; -1 for none.
int32_t actions_menu_position(Word menu, int32_t command) {
    struct Find {
        int32_t command, at, found;
    } f{command, 0, -1};
    gui_find_child(menu, [](Word child, void *arg) -> Word {
        Find &f = *(Find *)arg;
        if (gui_object_command_id(child) == f.command) {
            f.found = f.at;
            return 1;
        }
        f.at++;
        return 0;
    }, &f);
    return f.found;
}

}  // namespace

int32_t (*session_command_state)(int32_t command) = actions_no_state;
QwMenu (*session_menu_load)() = res_session_menu;
int32_t session_expose_properties;

const SessionAction SessionActionTable[] = {
    {17385, u"[About]", 0}, {16397, u"[SELoad]", 0}, {16398, u"[SESave]", 0}, {16399, u"[SESaveAs]", 0},
    {16385, u"[WSClear]", 0}, {16386, u"[WSLoad]", 0}, {16400, u"[WSXLoad]", 0}, {16387, u"[WSSave]", 0},
    {16388, u"[WSSaveAs]", 0}, {16389, u"[WSCopy]", 0}, {16390, u"[WSDrop]", 0}, {16391, u"[Continue]", 0},
    {16392, u"[Off]", 0}, {16393, u"[Edit]", SK_ED}, {16394, u"[Off]", 0}, {16395, u"[Abort]", SK_QT},
    {16402, u"[ObjDelete]", 0}, {17386, u"[Help]", 0}, {16404, u"[Undo]", SK_BK}, {16405, u"[Redo]", SK_FD},
    {16406, u"[Cut]", SK_CT}, {16407, u"[Paste]", SK_PT}, {16417, u"[PasteUnicode]", 0},
    {16416, u"[PasteAnsi]", 0}, {16408, u"[Copy]", SK_CP}, {16409, u"[Move]", SK_MV}, {16410, u"[Delete]", SK_DK},
    {16411, u"[Open]", -31}, {16414, u"[Find]", -37}, {16415, u"[Replace]", -38}, {16424, u"[Edit]", SK_ED},
    {16425, u"[Trace]", SK_TC}, {16426, u"[Execute]", SK_ER}, {16413, u"[Reformat]", -28},
    {16427, u"[Interrupt]", 0}, {16428, u"[ObjCopy]", 0}, {16429, u"[ObjPaste]", 0}, {16434, u"[ToolsShow]", 0},
    {16435, u"[ToolsAuto]", 0}, {16436, u"[LineNumbers]", SK_LN}, {16673, u"[FunctionLineNumbers]", SK_LN},
    {16437, u"[Configure]", 0}, {16439, u"[Ontop]", 0}, {16441, u"[Explorer]", 0}, {16672, u"[LanguageBar]", 0},
    {16442, u"[ObjProps]", 0}, {16443, u"[WSSearch]", 0}, {16444, u"[ClearTSM]", 0}, {16445, u"[CloseAll]", 0},
    {16446, u"[Status]", 0}, {16458, u"[EventViewer]", 0}, {16496, u"[Threads]", 0}, {16494, u"[Debugger]", 0},
    {16497, u"[TokenPool]", 0}, {16495, u"[Stack]", 0}, {16653, u"[DisableTraps]", 0},
    {16707, u"[DisableTrapsAtSuspension]", 0}, {ACTION_QUORVA_WEB, u"[QuorvaWeb]", 0},
    {ACTION_QUORVA_EMAIL, u"[QuorvaEmail]", 0}, {16447, u"[AutoStatus]", 0}, {16448, u"[ChooseColors]", 0},
    {16448, u"[ChooseColours]", 0}, {16452, u"[MakeOCX]", 0}, {16453, u"[AutoMakeOCX]", 0},
    {16455, u"[MakeAssembly]", 0}, {16460, u"[MakeMemoryAssembly]", 0}, {16457, u"[MakeExe]", 0},
    {16784, u"[LangHelp]", 0}, {16785, u"[SeshHelp]", 0}, {16786, u"[GUIHelp]", 0}, {16787, u"[RelNotes]", 0},
    {16788, u"[DocCenter]", 0}, {16790, u"[ReadMe]", 0}, {16484, u"[NewLog]", 0}, {16485, u"[OpenLog]", 0},
    {16486, u"[SaveLog]", 0}, {16487, u"[SaveLogAs]", 0}, {16488, u"[PrintLog]", 0}, {16489, u"[PrintSetup]", 0},
    {16490, u"[PrintFnsInNS]", 0}, {16491, u"[ObjPrint]", 0}, {16492, u"[Reset]", 0}, {16493, u"[Editor]", 0},
    {16494, u"[Debugger]", 0}, {1101, u"[ExposeSession]", 0}, {1102, u"[ExposeRoot]", 0},
    {1104, u"[ExposeGui]", 0}, {16456, u"[ResetDocking]", 0}, {263, u"[ThreadsPauseOnError]", 0},
    {259, u"[ThreadsResumeAll]", 0}, {258, u"[ThreadsPauseAll]", 0}, {265, u"[ThreadsRestartAll]", 0},
    {262, u"[ThreadsAutoRefresh]", 0}, {16654, u"[DataBreakpoint]", 0}, {16664, u"[ChangeEditorType]", 0},
    {16665, u"[CloseAppDomain]", 0}, {16666, u"[ReExport]", 0}, {16670, u"[ObjStop]", 0}, {16671, u"[ObjHelp]", 0},
    {16674, u"[AddAsField]", 0}, {16675, u"[AddAsProperty]", 0}, {16676, u"[AddAsMethod]", 0},
    {16677, u"[MoveToClass]", 0}, {16692, u"[OpenLink]", 0}, {16693, u"[CopyLink]", 0},
    {16694, u"[AlignComments]", 0}, {16655, u"[SelectAll]", 0}, {16710, u"[EditTextFile]", SK_OF},
    {0, nullptr, 0},
};

int32_t session_action_id_chars(const char32_t *name, size_t length) {
    for (const SessionAction *a = SessionActionTable; a->name; a++) {
        size_t i = 0;
        while (i < length && a->name[i] && (char32_t)a->name[i] == name[i]) i++;
        if (i == length && !a->name[i]) return a->command;
    }
    return 0;
}

int32_t session_action_id(const Word *array) {
    if (!array || ws_kind(array) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(array))) return 0;
    Word n = ws_array_count(array);
    std::u32string s((size_t)n, U'\0');
    for (Word i = 0; i < n; i++) s[(size_t)i] = session_char_at(array, i);
    return session_action_id_chars(s.data(), s.size());
}

int32_t gui_object_command_id(Word index) {
    Word e = actions_binding(index, SESSION_SELECT_EVENT);
    if (!e || gui_event_load_entry(0, ws_ptr(e)) != EA_OPERATION) return 0;
    Word cb = ws_ptr(e)[GEB_CALLBACK];
    return ws_is_block(cb) ? pk_item_as_int(ws_ptr(cb), 0, 0) : 0;
}

std::u16string session_action_key_text(Word index) {
    const SessionAction *a = actions_row(gui_object_command_id(index));
    if (!a || !a->key_code) return u"";
    const char16_t *text = kbd_code_key_text(a->key_code, ACTION_KEY_SELECTOR);
    if (!text || std::u16string(text) == u"(None)") return u"";
    return text;
}

size_t session_caption_with_key(Word index, std::u16string &caption) {
    std::u16string key = session_action_key_text(index);
    if (!key.empty()) caption += u"\t" + key;
    return caption.size();
}

void session_menu_enable(Word menu, int32_t command, uint32_t flags) {
    int32_t at = actions_menu_position(menu, command);
    if (at >= 0) qw_enable_menu_item(actions_menu_handle(menu), (uint32_t)at, MF_BYPOSITION | flags);
}

void session_menu_check(Word menu, int32_t command, int32_t checked) {
    int32_t at = actions_menu_position(menu, command);
    if (at >= 0)
        qw_check_menu_item(actions_menu_handle(menu), (uint32_t)at, MF_BYPOSITION | (checked ? MF_CHECKED : 0));
}

int session_sync_object(Word index, int32_t command, int32_t state) {
    if (!command || gui_object_command_id(index) != command) return 1;
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    switch (r[GREC_CLASS]) {
    case GC_BUTTON:
        if (QwHwnd w = (QwHwnd)gui_object_hwnd(index)) qw_send(w, BM_SETCHECK, (uint64_t)state, 0);
        break;
    case GC_MENUITEM: gui_apply_property(r, state, SP_CHECKED); break;
    case GC_TOOLBUTTON: {
        Word *b = gui_object_block(index);
        Word parent = b && ws_is_block(b[GOB_PARENT]) ? gui_block_index(ws_ptr(b[GOB_PARENT])) : 0;
        QwHwnd bar = parent ? (QwHwnd)gui_object_hwnd(parent) : 0;
        uint32_t info[8] = {sizeof info, ACTION_TBIF_STYLE};
        if (bar && qw_send(bar, ACTION_TB_GETBUTTONINFOW, (uint64_t)index, (int64_t)(intptr_t)info))
            qw_send(bar, ACTION_TB_CHECKBUTTON, (uint64_t)index, state);
        break;
    }
    default: break;
    }
    return 1;
}

void session_set_command_checked(int32_t command, int32_t state) {
    for (Word i = 1; i <= gui_object_vector_length(); i++)
        if (gui_object_find(i) && !session_sync_object(i, command, state)) break;
}

void session_sync_object_state(Word index) {
    int32_t command = gui_object_command_id(index);
    int32_t state = command ? session_command_state(command) : -1;
    if (state >= 0) session_sync_object(index, command, state);
}

Word session_find_session_object() {
    return gui_find_child(GUI_ROOT, [](Word child, void *) -> Word {
        return gui_object_class(child) == GC_SESSION ? child : 0;
    }, nullptr);
}

Word session_default_object(int force) {
    if (!gui_session_frame && !force) return 0;
    if (!ws_is_block(root_slot(RT_GUI_OBJECTS))) gui_object_table_new();
    // ⎕SE's space is the object's space: its properties are read and set by name, and what
    // ⎕WC makes in it is the object's child (the frame's bars among them).
    Word *space = ns_session_space();
    Word index = gui_create_internal_object(GUI_ROOT, GC_SESSION, space ? nullptr : u"⎕SE", nullptr, 0);
    if (space) gui_bind_space_object(space, gui_object_block(index));
    const char16_t *expose = config_value(u"PropertyExposeSE");
    session_expose_properties = expose && *expose ? config_int32(config_decimal(expose, nullptr)) : 0;
    if (QwHwnd w = (QwHwnd)gui_object_hwnd(index)) qw_send(w, WM_SETFONT, 0, 0);
    session_frame_menu();
    if (Word s = session_find_session_object()) gui_realize_object(s, 1, 0);
    return index;
}

void session_frame_menu() {
    if (QwMenu menu = session_menu_load()) {
        QwHwnd frame = (QwHwnd)gui_session_frame;
        if (frame && !qw_send(frame, SESSION_MENU_RESOURCE_MESSAGE, (uint64_t)menu, 0)) qw_set_menu(frame, menu);
    }
}

void session_after_file_load() {
    QwHwnd frame = (QwHwnd)gui_session_frame;
    Word s = session_find_session_object();
    if (!frame || !qw_is_window(frame) || !s) return;
    bool menu_bar = false;
    for (Word c = gui_first_child(s), n = gui_object_vector_length() + 1; c && n-- && !menu_bar; c = gui_next_sibling(c, 0))
        menu_bar = gui_object_class(c) == GC_MENUBAR;
    if (!menu_bar && !qw_get_menu(frame)) {
        // The frame was sized for the object's client area without a menu: it grows by the
        // menu's rows, so that the client area stays what the file holds.
        QwRect before{}, after{}, outer{};
        qw_get_client_rect(frame, &before);
        session_frame_menu();
        qw_get_client_rect(frame, &after);
        qw_get_window_rect(frame, &outer);
        if (int32_t grow = (before.bottom - before.top) - (after.bottom - after.top); grow > 0)
            qw_move_window(frame, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top + grow, true);
    }
    qw_send(frame, SESSION_MSG_RELAYOUT, 0, 0);
}

bool session_action_does_nothing(int32_t command) {
    return command == ACTION_QUORVA_WEB || command == ACTION_QUORVA_EMAIL;
}
