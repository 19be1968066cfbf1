// The session actions: the names' look-up in every character type, binding an unknown name,
// captions with their keys, the checked and enabled states of the objects bound to a command,
// and the default session object.
#include <gtest/gtest.h>

#include <string>

#include "controls/pictures/resources.h"
#include "config.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/props/scalarprops.h"
#include "guitest.h"
#include "ide/debugger.h"
#include "ide/ideoptions.h"
#include "ide/threadswnd.h"
#include "host/window/classes.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "session/actions.h"
#include "session/keycmds.h"
#include "session/keytable.h"
#include "session/mousesel.h"
#include "sysfns/errtext.h"
#include "sysfns/sysvar.h"
#include "testheap.h"

namespace {

Word sessaction_vector(int type, const std::u32string &s, int rank = 1) {
    Word *a = ws_alloc_array(type, rank, (Word)s.size());
    if (rank == 2) a[3] = 1, a[4] = (Word)s.size();
    for (size_t i = 0; i < s.size(); i++) {
        if (type == ET_CHAR8) ((uint8_t *)ws_array_data(a))[i] = (uint8_t)s[i];
        else if (type == ET_CHAR16) ((char16_t *)ws_array_data(a))[i] = (char16_t)s[i];
        else ((char32_t *)ws_array_data(a))[i] = s[i];
    }
    return ws_word(a);
}

QwMenu sessaction_menu;
QwMenu sessaction_load_menu() { return sessaction_menu = qw_create_menu(); }

struct SessAction : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        unsetenv("PropertyExposeSE");
        gui_session_frame = 0;
        session_menu_load = res_session_menu;
        guitest_end();
    }
    // Binds the object's Select event to an action text.
    static void bind(Word index, const char16_t *action) {
        LocalRoot v;
        roots_link(&v, ws_word(pk_vector_from_wstr(action)));
        gui_event_set(index, SESSION_SELECT_EVENT, v.value);
        roots_unlink(&v);
        slot_release(&v.value);
    }
};

TEST_F(SessAction, NamesInEveryCharacterType) {
    struct Case {
        const char32_t *name;
        int32_t id;
    } cases[] = {{U"[WSSave]", 16387}, {U"[Off]", 16392}, {U"[ChooseColours]", 16448}, {U"[ChooseColors]", 16448},
                 {U"[WSLoad]", 16386}, {U"[Edit]", 16393}, {U"[NoSuchThing]", 0}, {U"[WSSave", 0}, {U"", 0}};
    for (const Case &c : cases)
        for (int type : {ET_CHAR8, ET_CHAR16, ET_CHAR32}) {
            LocalRoot v;
            roots_link(&v, sessaction_vector(type, c.name));
            EXPECT_EQ(session_action_id(ws_ptr(v.value)), c.id) << type;
            roots_unlink(&v);
            slot_release(&v.value);
        }
    LocalRoot m, n;
    roots_link(&m, sessaction_vector(ET_CHAR16, U"[WSSave]", 2));  // a 1-row matrix
    EXPECT_EQ(session_action_id(ws_ptr(m.value)), 16387);
    roots_link(&n, ws_word(pk_int_scalar(16387)));
    EXPECT_EQ(session_action_id(ws_ptr(n.value)), 0);
    EXPECT_EQ(session_action_id(nullptr), 0);
    roots_unlink(&n);
    roots_unlink(&m);
    slot_release(&n.value);
    slot_release(&m.value);
    EXPECT_TRUE(session_action_does_nothing(session_action_id_chars(U"[QuorvaWeb]", 11)));
}

TEST_F(SessAction, BindingAnUnknownNameIsAnError) {
    Word item = guitest_create(GC_BUTTON, GUI_ROOT);
    bind(item, u"[WSLoad]");
    EXPECT_EQ(gui_object_command_id(item), 16386);
    AplErr e = apl_catch([item] { SessAction::bind(item, u"[NoSuchThing]"); });
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(std::u16string(dmx_last_message()), u"Invalid System Operation: [NoSuchThing]");
    EXPECT_EQ(gui_object_command_id(item), 16386);  // the binding stays as it was
    bind(item, u"callback");
    EXPECT_EQ(gui_object_command_id(item), 0);
}

TEST_F(SessAction, TheCopyToolIsAnObjectWhoseSelectRunsCopy) {
    Word item = guitest_create(GC_BUTTON, GUI_ROOT);
    QwHwnd h = (QwHwnd)gui_object_hwnd(item);
    ASSERT_NE(h, (QwHwnd)0);
    EXPECT_FALSE(sel_is_copy_tool(h));  // nothing bound
    bind(item, u"[Copy]");
    EXPECT_TRUE(sel_is_copy_tool(h));
    EXPECT_EQ(sel_copy_tool_hook, &sel_is_copy_tool);
    bind(item, u"[Cut]");
    EXPECT_FALSE(sel_is_copy_tool(h));
    EXPECT_FALSE(sel_is_copy_tool(0));
    EXPECT_FALSE(sel_is_copy_tool(qw_get_parent(h) ? qw_get_parent(h) : h + 0x7777));  // a window of no object
}

TEST_F(SessAction, CaptionsWithTheirKeys) {
    Word del = guitest_create(GC_BUTTON, GUI_ROOT), about = guitest_create(GC_BUTTON, GUI_ROOT);
    bind(del, u"[Delete]");
    bind(about, u"[About]");
    std::u16string key = kbd_code_key_text(SK_DK, 3);
    ASSERT_NE(key, u"(None)");
    std::u16string caption = u"Delete";
    EXPECT_EQ(session_caption_with_key(del, caption), 7 + key.size());
    EXPECT_EQ(caption, u"Delete\t" + key);
    caption = u"About";
    EXPECT_EQ(session_caption_with_key(about, caption), 5u);
    EXPECT_EQ(caption, u"About");
    EXPECT_EQ(session_action_key_text(guitest_create(GC_BUTTON, GUI_ROOT)), u"");
}

TEST_F(SessAction, CheckedAndEnabledStatesFollowTheCommand) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word button = guitest_create(GC_BUTTON, form, 2);  // a check box
    Word other = guitest_create(GC_BUTTON, form, 2);
    bind(button, u"[LineNumbers]");
    bind(other, u"[Status]");
    Word bar = guitest_create(GC_MENUBAR, form);
    Word menu = guitest_create(GC_MENU, bar);
    Word first = guitest_create(GC_MENUITEM, menu), item = guitest_create(GC_MENUITEM, menu);
    bind(first, u"[About]");
    bind(item, u"[LineNumbers]");
    session_set_command_checked(16436, 1);
    EXPECT_EQ(gui_get_scalar_property(gui_object_get(item), SP_CHECKED), 1);
    EXPECT_EQ(gui_get_scalar_property(gui_object_get(first), SP_CHECKED), 0);
    ASSERT_TRUE(guitest_hwnd(button));
    EXPECT_EQ(qw_send(guitest_hwnd(button), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(qw_send(guitest_hwnd(other), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    session_set_command_checked(16436, 0);
    EXPECT_EQ(gui_get_scalar_property(gui_object_get(item), SP_CHECKED), 0);
    EXPECT_EQ(qw_send(guitest_hwnd(button), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // The object's state from the command's, after its window is built.
    session_command_state = [](int32_t c) { return c == 16436 ? 1 : -1; };
    session_sync_object_state(button);
    session_sync_object_state(other);
    session_command_state = [](int32_t) { return -1; };
    EXPECT_EQ(qw_send(guitest_hwnd(button), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(qw_send(guitest_hwnd(other), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // Greying and checking by the command on the menu's own handle, at the item's place.
    QwMenu handle = (QwMenu)gui_rec_u64(gui_object_get(menu), GREC_OS_HANDLE);
    if (!handle) {  // until the menu creators make it
        handle = qw_create_menu();
        qw_append_menu(handle, 0, 1, u"About");
        qw_append_menu(handle, 0, 2, u"Line numbers");
        gui_rec_set_u64(gui_object_get(menu), GREC_OS_HANDLE, (uint64_t)handle);
    }
    session_menu_enable(menu, 16436, MF_GRAYED);
    EXPECT_TRUE(qw_get_menu_state(handle, 1, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_FALSE(qw_get_menu_state(handle, 0, MF_BYPOSITION) & MF_GRAYED);
    session_menu_check(menu, 16436, 1);
    EXPECT_TRUE(qw_get_menu_state(handle, 1, MF_BYPOSITION) & MF_CHECKED);
}

// An APL menu whose items are bound to the thread commands gets the Debugger's checks through
// those items: by the settings' flags and by the windows shown; its enabled states stay its own.
TEST_F(SessAction, TheThreadCommandsOfAnAplMenu) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word bar = guitest_create(GC_MENUBAR, form);
    Word menu = guitest_create(GC_MENU, bar);
    struct Item {
        const char16_t *action;
        Word index;
    } items[] = {{u"[ThreadsAutoRefresh]", 0}, {u"[ThreadsPauseOnError]", 0}, {u"[Debugger]", 0}, {u"[ThreadsResumeAll]", 0}};
    for (Item &i : items) {
        i.index = guitest_create(GC_MENUITEM, menu);
        bind(i.index, i.action);
    }
    QwMenu handle = (QwMenu)gui_rec_u64(gui_object_get(menu), GREC_OS_HANDLE);
    if (!handle) {  // as the menu creators make it: the items' ids are their objects
        handle = qw_create_menu();
        for (Item &i : items) qw_append_menu(handle, 0, (uint64_t)i.index, i.action);
        gui_rec_set_u64(gui_object_get(menu), GREC_OS_HANDLE, (uint64_t)handle);
    }
    int32_t kept = ide_options.thread_flags;
    ide_options.thread_flags = THREADS_FLAG_PAUSE_FOCUS;
    debugger_menu_state((int32_t)menu, handle);
    auto state = [&](int at) { return qw_get_menu_state(handle, (uint32_t)at, MF_BYPOSITION); };
    EXPECT_FALSE(state(0) & MF_CHECKED);
    EXPECT_TRUE(state(1) & MF_CHECKED);
    EXPECT_FALSE(state(2) & MF_CHECKED) << "no Debugger window";
    EXPECT_FALSE(state(3) & (MF_CHECKED | MF_GRAYED));
    // A menu without the thread commands is left alone.
    QwMenu plain = qw_create_menu();
    qw_append_menu(plain, 0, 5, u"x");
    debugger_menu_state(0, plain);
    EXPECT_FALSE(qw_get_menu_state(plain, 0, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED));
    qw_destroy_menu(plain);
    ide_options.thread_flags = kept;
}

TEST_F(SessAction, TheDefaultSessionObject) {
    sysvar_make_value(SVN_SE);  // the harness's clear workspace has no session space
    EXPECT_EQ(session_default_object(0), 0);  // no session window
    EXPECT_EQ(session_find_session_object(), 0);
    setenv("PropertyExposeSE", "1", 1);
    QwClassInfo c{u"SessActionFrame", nullptr, 0, 0};
    qw_register_class(&c);
    QwHwnd frame = qw_create_window(0, u"SessActionFrame", u"", WS_POPUP, 0, 0, 300, 200, 0, 0, 0);
    gui_session_frame = frame;
    session_menu_load = sessaction_load_menu;
    Word se = session_default_object(0);
    ASSERT_NE(se, 0);
    EXPECT_EQ(gui_object_class(se), GC_SESSION);
    EXPECT_EQ(session_find_session_object(), se);
    EXPECT_EQ(session_expose_properties, 1);
    EXPECT_EQ(qw_get_menu(frame), sessaction_menu);  // the frame took no message 2221
    char16_t name[16] = {};
    gui_object_name(se, name, 16);
    EXPECT_EQ(std::u16string(name), u"⎕SE");
    // ⎕SE's space is the object's: the name, in any case of its letters, and the space find it.
    ASSERT_NE(ns_session_space(), nullptr);
    EXPECT_EQ(gui_space_object(ns_session_space()), se);
    for (const char16_t *text : {u"⎕SE", u"⎕se"}) {
        LocalRoot v;
        roots_link(&v, ws_word(pk_vector_from_wstr(text)));
        EXPECT_EQ(gui_index_of_value(v.value), se);
        roots_unlink(&v);
        slot_release(&v.value);
    }
}

}  // namespace
