// Forms while ⎕DQ runs: window relations and focus notices on qwin windows; message boxes and
// task questions with remembered answers over qwin's scripted answers; form management
// (modality, modal boxes, default and cancel buttons, visibility, the focus given back) with
// ⎕DQ frames pushed as ⎕DQ will push them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ftw.h>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "config.h"
#include "gui/props/coords.h"
#include "gui/create/create.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "host/window/user.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "session/winhelp.h"
#include "sysfns/ibeam/ibeam.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"

namespace {

// ---- Window relations ----

struct GuiformsNotice {
    QwHwnd to;
    uint32_t msg;
    uint64_t receiver, other;
    int32_t relation;
};
std::vector<GuiformsNotice> guiforms_notices;

int64_t guiforms_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_FOCUS_GAINED || msg == WM_FOCUS_LOST) {
        const FocusNotice *n = reinterpret_cast<const FocusNotice *>(lp);
        guiforms_notices.push_back({h, msg, n->receiver, n->other, n->relation});
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

struct GuiRelations : ::testing::Test {
    void SetUp() override {
        qwt_reset();
        wnd_focus_forget();
        guiforms_notices.clear();
        QwClassInfo c{u"GuiformsRel", guiforms_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
    }
    void TearDown() override {
        qwt_reset();
        wnd_focus_forget();
    }
    static QwHwnd top() { return qw_create_window(0, u"GuiformsRel", u"", WS_OVERLAPPED, 0, 0, 100, 100, 0, 0, 0); }
    static QwHwnd child(QwHwnd p) {
        return qw_create_window(0, u"GuiformsRel", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, p, 0, 0);
    }
};

TEST_F(GuiRelations, CodesOfEveryRelation) {
    QwHwnd a = top(), b = top(), c = child(a), d = child(a), g = child(c), x = top();
    ASSERT_TRUE(qw_destroy_window(x));
    struct Case {
        QwHwnd a, b;
        int code;
    } cases[] = {
        {a, a, 6}, {a, c, 1}, {c, a, 2}, {a, b, 5}, {c, d, 5}, {a, g, 3}, {g, a, 4},
        {g, d, 0}, {x, a, 0}, {a, x, 0}, {x, x, 6}, {0, a, 0},
    };
    for (const Case &k : cases) EXPECT_EQ(wnd_relation(k.a, k.b), k.code) << k.a << " " << k.b;
}

TEST_F(GuiRelations, FocusNoticesGoToTheWindowsOrToTheCapture) {
    QwHwnd a = top(), c = child(a), d = child(a), g = child(c);
    wnd_focus_notify(a);  // nothing had the focus: only the gaining window hears
    ASSERT_EQ(guiforms_notices.size(), 1u);
    EXPECT_EQ(guiforms_notices[0].to, a);
    EXPECT_EQ(guiforms_notices[0].msg, WM_FOCUS_GAINED);
    guiforms_notices.clear();
    wnd_focus_notify(c);
    ASSERT_EQ(guiforms_notices.size(), 2u);
    EXPECT_EQ(guiforms_notices[0].to, a);
    EXPECT_EQ(guiforms_notices[0].msg, WM_FOCUS_LOST);
    EXPECT_EQ(guiforms_notices[0].other, c);
    EXPECT_EQ(guiforms_notices[0].relation, 2) << "c is a's child: wnd_relation (c, a)";
    EXPECT_EQ(guiforms_notices[1].to, c);
    EXPECT_EQ(guiforms_notices[1].msg, WM_FOCUS_GAINED);
    EXPECT_EQ(guiforms_notices[1].relation, 1);
    guiforms_notices.clear();
    qw_set_capture(g);
    wnd_focus_notify(d);
    ASSERT_EQ(guiforms_notices.size(), 2u);
    for (const GuiformsNotice &n : guiforms_notices) EXPECT_EQ(n.to, g);
    EXPECT_EQ(guiforms_notices[0].receiver, c);
    EXPECT_EQ(guiforms_notices[1].receiver, d);
    EXPECT_EQ(guiforms_notices[1].relation, 5);
    qw_release_capture();
    guiforms_notices.clear();
    std::thread t([&] { wnd_focus_notify(a); });  // windows of another thread hear nothing
    t.join();
    EXPECT_TRUE(guiforms_notices.empty());
    EXPECT_EQ(wnd_last_focus(), a);
    // The listener hangs the notices on qwin's focus changes.
    wnd_focus_listen();
    qw_set_focus(c);
    ASSERT_EQ(guiforms_notices.size(), 2u);
    EXPECT_EQ(guiforms_notices[1].to, c);
    qw_set_focus_listener(nullptr);
}

// ---- Message boxes and task questions ----

int remove_guiforms_entry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

struct GuiMsgBox : ::testing::Test {
    std::string root;
    int saved_runtime = app_runtime;
    void SetUp() override {
        qwt_reset();
        char tmpl[] = "/tmp/quorva-msgbox-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setenv("XDG_CONFIG_HOME", tmpl, 1);
        app_runtime = 0;
        config_store_reset();
    }
    void TearDown() override {
        qwt_reset();
        nftw(root.c_str(), remove_guiforms_entry, 16, FTW_DEPTH | FTW_PHYS);
        unsetenv("XDG_CONFIG_HOME");
        app_runtime = saved_runtime;
        config_store_reset();
        unsetenv("QUORVA_NOPOPUPS");
        msgbox_help_hook = nullptr;
        task_dialog_entry = task_dialog_qwin;
        ib_scaling_active = 0;
        ib_scaling_percent[0] = ib_scaling_percent[1] = 100;
    }
};

// What the dialog looked like when its answer was taken.
struct GuiformsDialog {
    QwRect dialog, text, check;
    std::vector<int32_t> button_tops;
    bool checked_box;
};
GuiformsDialog guiforms_dialog;
QwHwnd guiforms_dialog_window;
int guiforms_helped;
uint32_t guiforms_help_context;

// Snapshots the dialog when its closing command arrives (the check box exists by then).
int64_t guiforms_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_COMMAND) {
        GuiformsDialog &d = guiforms_dialog;
        qw_get_window_rect(h, &d.dialog);
        d.button_tops.clear();
        d.checked_box = false;
        for (QwHwnd c = qw_get_window(h, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
            int64_t id = qw_get_window_long(c, GWL_ID);
            QwRect r = gui_window_rect_in(h, c);
            if (id == (int64_t)QW_DLG_STATIC_ID) d.text = r;
            else if (id == (int64_t)MSGBOX_CHECK_ID) {
                d.check = r;
                d.checked_box = true;
            } else {
                d.button_tops.push_back(r.top);
            }
        }
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

// A test's own creation hook, chained behind the box's: the dialog's procedure is taken over
// here, and a Help command is posted when asked.
bool guiforms_post_help;
bool guiforms_create_hook(QwHwnd h, const char16_t *cls) {
    if (std::u16string(cls) == u"#32770") {
        guiforms_dialog_window = h;
        if (guiforms_post_help) qw_post(h, WM_COMMAND, IDHELP, 0);
    }
    return true;
}

void guiforms_help(uint32_t context) {
    guiforms_helped++;
    guiforms_help_context = context;
    EXPECT_TRUE(qw_is_window(guiforms_dialog_window)) << "Help keeps the box open";
}

TEST_F(GuiMsgBox, RememberedAnswersAndSuppressedPopups) {
    MsgRemember rec{u"Q1", 0, nullptr, 0, 0, 0};
    ASSERT_TRUE(config_confirm_set(u"Q1", IDNO));
    qwt_answer(IDYES);  // never taken: nothing is shown
    EXPECT_EQ(msgbox_remembering(0, u"T", MB_YESNO, IDYES, &rec, u"Sure?"), IDNO);
    EXPECT_EQ(gui_task_message_box(0, u"Sure. Really.", u"T", MB_YESNO, IDYES, &rec), IDNO);
    EXPECT_EQ(qwt_answers_left(), 1u);
    qwt_reset();
    setenv("QUORVA_NOPOPUPS", "1", 1);
    MsgRemember fresh{u"Q2", 0, nullptr, 0, 0, 0};
    EXPECT_EQ(msgbox_remembering(0, u"T", MB_YESNO, IDNO, &fresh, u"x"), IDNO);
    EXPECT_EQ(gui_task_message_box(0, u"x", u"T", MB_YESNO, 77, nullptr), 77);
    EXPECT_EQ(gui_message_box(0, u"x", u"T", MB_OK, 5), 5);
}

TEST_F(GuiMsgBox, TheCheckBoxGrowsTheBoxAndStoresATickedAnswer) {
    for (int scaled : {0, 1}) {
        ib_scaling_active = scaled;
        ib_scaling_percent[0] = ib_scaling_percent[1] = scaled ? 150 : 100;
        int32_t e = scaled ? 45 : 30;
        // The plain box first, for the places the check box moves.
        qwt_answer(IDYES);
        MsgRemember plain{nullptr, 0, nullptr, 0, 0, 0};
        qw_dialog_classes_ensure();
        QwCreateHook previous = qw_set_create_hook(guiforms_create_hook);
        guiforms_post_help = false;
        // Subclassing below the box's own subclass: the snapshot procedure is the dialog's.
        QwClassInfo c{u"#32770", guiforms_dialog_proc, 0, COLOR_BTNFACE + 1};
        qw_unregister_class(u"#32770");
        ASSERT_NE(qw_register_class(&c), 0u);
        EXPECT_EQ(msgbox_remembering(0, u"T", MB_YESNO, IDNO, &plain, u"%ls %d", u"n", 7), IDYES);
        GuiformsDialog before = guiforms_dialog;
        EXPECT_FALSE(before.checked_box) << "a record without a key shows no check box";
        MsgRemember rec{u"Q3", 0, nullptr, 0, 0, 0};
        qwt_answer(IDNO, MSGBOX_CHECK_ID);
        EXPECT_EQ(msgbox_remembering(0, u"T", MB_YESNO, IDYES, &rec, u"x"), IDNO);
        const GuiformsDialog &d = guiforms_dialog;
        EXPECT_TRUE(d.checked_box);
        EXPECT_EQ(qw_rect_height(d.dialog), qw_rect_height(before.dialog) + e);
        ASSERT_EQ(d.button_tops.size(), before.button_tops.size());
        for (size_t i = 0; i < d.button_tops.size(); i++) EXPECT_EQ(d.button_tops[i], before.button_tops[i] + e);
        EXPECT_EQ(d.check.top, d.text.bottom + 10);
        EXPECT_EQ(d.check.left, d.text.left);
        EXPECT_EQ(qw_rect_width(d.check), qw_rect_width(d.text));
        EXPECT_EQ(rec.flags & MSGR_TICKED, MSGR_TICKED);
        int32_t stored = 0;
        EXPECT_EQ(config_confirm_get(u"Q3", &stored), 1);
        EXPECT_EQ(stored, IDNO);
        EXPECT_EQ(qw_window_count(), 0u) << "the box and its check box are gone";
        config_confirm_delete(u"Q3");
        qw_set_create_hook(previous);
        qwt_reset();
    }
}

TEST_F(GuiMsgBox, HelpKeepsTheBoxOpenAndAnUntickedOrReadOnlyAnswerIsNotStored) {
    msgbox_help_hook = guiforms_help;
    guiforms_helped = 0;
    guiforms_post_help = true;
    qw_set_create_hook(guiforms_create_hook);
    MsgRemember rec{u"Q4", 42, nullptr, 0, MSGR_TICKED, 0};
    qwt_answer(IDOK);
    EXPECT_EQ(msgbox_remembering(0, u"T", MB_OKCANCEL, IDCANCEL, &rec, u"x"), IDOK);
    EXPECT_EQ(guiforms_helped, 1);
    EXPECT_EQ(guiforms_help_context, 42u);
    EXPECT_EQ(rec.flags & MSGR_TICKED, 0u) << "cleared before the box shows";
    int32_t stored;
    EXPECT_EQ(config_confirm_get(u"Q4", &stored), 0);
    // A read-only store takes no remembered answer.
    guiforms_post_help = false;
    app_runtime = 1;
    config_store_reset();
    qwt_answer(IDOK, MSGBOX_CHECK_ID);
    EXPECT_EQ(msgbox_remembering(0, u"T", MB_OKCANCEL, IDCANCEL, &rec, u"x"), IDOK);
    EXPECT_EQ(rec.flags & MSGR_TICKED, MSGR_TICKED);
    EXPECT_EQ(config_confirm_get(u"Q4", &stored), 0);
    qw_set_create_hook(nullptr);
}

// The task dialog's record as the host entry receives it.
TaskDialogConfig guiforms_task;
std::u16string guiforms_heading, guiforms_content, guiforms_verify, guiforms_title;
int guiforms_task_verified;
int guiforms_task_entry(const TaskDialogConfig *c, int32_t *button, int *verified) {
    guiforms_task = *c;
    guiforms_heading = c->heading ? c->heading : u"";
    guiforms_content = c->content ? c->content : u"";
    guiforms_verify = c->verify ? c->verify : u"";
    guiforms_title = c->title ? c->title : u"";
    *button = 7;
    *verified = guiforms_task_verified;
    return 0;
}

TEST_F(GuiMsgBox, TaskQuestionsSplitTheirTextAndMapIconsAndButtons) {
    task_dialog_entry = guiforms_task_entry;
    struct Split {
        const char16_t *text, *heading, *content;
    } splits[] = {
        {u"Save the file. It changed.", u"Save the file", u"It changed."},
        {u"Open \"a.b.c\" now.\r\n  Then go.", u"Open \"a.b.c\" now", u"Then go."},
        {u"No full stop here", u"No full stop here", u""},
    };
    for (const Split &s : splits) {
        EXPECT_EQ(gui_task_message_box(0, s.text, u"", MB_OK, 1, nullptr), 7);
        EXPECT_EQ(guiforms_heading, s.heading);
        EXPECT_EQ(guiforms_content, s.content);
        EXPECT_EQ(guiforms_title, u"Quorva Marlix-64");
        EXPECT_EQ(guiforms_verify, u"") << "no key: no check box";
    }
    struct Icon {
        uint32_t flags, icon;
    } icons[] = {{MB_ICONHAND, TD_ERROR_ICON}, {MB_ICONEXCLAMATION, TD_WARNING_ICON},
                 {MB_ICONQUESTION, TD_WARNING_ICON}, {MB_ICONASTERISK, TD_INFORMATION_ICON}, {0, 0}};
    for (const Icon &i : icons) EXPECT_EQ(task_dialog_icon(i.flags), i.icon) << i.flags;
    const uint32_t buttons[] = {1, 9, 56, 14, 6, 24, 56, 0};
    for (uint32_t code = 0; code < 8; code++) EXPECT_EQ(task_dialog_buttons(code), buttons[code]) << code;
    MsgRemember rec{u"Q5", 0, nullptr, 0, 0, 0};
    guiforms_task_verified = 1;
    EXPECT_EQ(gui_task_message_box(0, u"Go?", u"Mine", MB_YESNO | MB_ICONQUESTION, 6, &rec), 7);
    EXPECT_EQ(guiforms_verify, u"Do not ask this question again");
    EXPECT_EQ(guiforms_title, u"Mine");
    EXPECT_EQ(guiforms_task.common_buttons, 6u);
    int32_t stored = 0;
    EXPECT_EQ(config_confirm_get(u"Q5", &stored), 1);
    EXPECT_EQ(stored, 7);
    guiforms_task_verified = 0;
    MsgRemember other{u"Q6", 0, nullptr, 0, 0, 0};
    gui_task_message_box(0, u"Done.", u"", MB_OKCANCEL, 1, &other);
    EXPECT_EQ(guiforms_verify, u"Do not show this message again");
    EXPECT_EQ(config_confirm_get(u"Q6", &stored), 0);
    // qwin's dialog answers the scripted button, else the default; no host entry answers 0.
    task_dialog_entry = task_dialog_qwin;
    qwt_answer(IDNO);
    EXPECT_EQ(gui_task_message_box(0, u"A. B.", u"", MB_YESNO, IDYES, nullptr), IDNO);
    task_dialog_entry = nullptr;
    EXPECT_EQ(gui_task_message_box(0, u"A. B.", u"", MB_YESNO, IDYES, nullptr), 0);
}

// ---- Form management ----

// Forms get top-level windows owned by the main window, as the controls will make them; every
// object window carries its object index.
uint64_t guiforms_create_child(uint64_t parent, Word index) {
    uint8_t *r = gui_object_find(index);
    bool form = r && r[GREC_CLASS] == GC_FORM && parent == hidden_parent_window();
    uint32_t style = form ? WS_OVERLAPPED : WS_CHILD;
    if (r && (gui_rec_flags(r) & GF_VISIBLE)) style |= WS_VISIBLE;
    if (!qw_class_exists(u"GuiformsObj")) {
        QwClassInfo c{u"GuiformsObj", nullptr, 0, 0};
        qw_register_class(&c);
    }
    QwHwnd w = qw_create_window(0, u"GuiformsObj", u"", style, 0, 0, 200, 100, (QwHwnd)parent, 0, 0);
    wprop_set(w, WPROP_OBJECT, index);
    return w;
}

std::vector<std::pair<Word, uint64_t>> guiforms_boxes;
bool guiforms_box_saw_disabled;
QwHwnd guiforms_other_top;
void guiforms_box(Word index, uint64_t owner) {
    guiforms_boxes.push_back({index, owner});
    EXPECT_EQ(gui_modal_dialog, 1);
    guiforms_box_saw_disabled = !qw_is_window_enabled(guiforms_other_top);
}

std::vector<QwHwnd> guiforms_hidden;
int64_t guiforms_note_hide(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_SHOWWINDOW && wp == 0) guiforms_hidden.push_back(h);
    return qw_def_window_proc(h, msg, wp, lp);
}

struct GuiForms : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        gui_window_hooks.create_child = guiforms_create_child;
        QwClassInfo c{u"GuiformsObj", nullptr, 0, 0};
        qw_register_class(&c);
    }
    void TearDown() override {
        while (gui_dq_frame()) pop_dq();
        guiforms_boxes.clear();
        gui_session_frame = 0;
        guitest_end();
    }
    static Word create(int cls, Word parent, uint8_t style = 0) { return guitest_create(cls, parent, style); }
    static uint8_t *rec(Word index) { return gui_object_get(index); }
    static uint32_t flags(Word index) { return gui_rec_flags(rec(index)); }
    static QwHwnd hwnd(Word index) { return (QwHwnd)gui_object_hwnd(index); }
    static bool reachable(Word index) { return flags(index) & GF_REACHABLE; }
    // The ⎕DQ frame as ⎕DQ pushes it: four slots of its own, the objects, the focus window.
    static void push_dq(std::vector<Word> objects, uint64_t focus = 0) {
        Word n = objects.size() + DQF_OWN_SLOTS;
        Word *f = frame_push(DQ_FRAME_SUBTYPE, n + 1, n);
        for (size_t i = 0; i < objects.size(); i++) {
            Word *b = gui_object_block(objects[i]);
            f[DQF_OBJECTS + i] = ws_counted(ws_word(b));
        }
        f[ws_block_words(f) - 1] = focus;
    }
    static void pop_dq() {
        Word f = reg_ctx.frame_list;
        frame_pop();
        slot_release(&f);
    }
    // A queued event of an object, subject to modality and deliverable.
    static Word *queue_event(Word index, int event) {
        Word *r = gui_event_record_new();
        r[GER_EVENT] = (Word)event;
        r[GER_FLAGS] = EVF_LIVE | EVF_READY;
        gui_event_enqueue(index, r, 0);
        return r;
    }
    static bool deliverable(Word *event) { return event[GER_FLAGS] & EVF_READY; }
};

TEST_F(GuiForms, ModalityOfAFormAndOfAMsgBox) {
    gui_session_frame = qw_create_window(0, u"GuiformsObj", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 9, 9, 0, 0, 0);
    Word session = create(GC_SESSION, GUI_ROOT);
    Word f1 = create(GC_FORM, GUI_ROOT), f2 = create(GC_FORM, GUI_ROOT);
    Word b1 = create(GC_BUTTON, f1), b2 = create(GC_BUTTON, f2);
    Word *e_control = queue_event(b2, 1), *e_form = queue_event(f2, 1), *e_own = queue_event(b1, 1);
    push_dq({f1});
    gui_dq_modality(1, 0);
    EXPECT_TRUE(reachable(f1));
    EXPECT_FALSE(reachable(f2));
    EXPECT_TRUE(qw_is_window_enabled(hwnd(f1)));
    EXPECT_FALSE(qw_is_window_enabled(hwnd(f2)));
    EXPECT_FALSE(qw_is_window_enabled(hwnd(b2))) << "inside a disabled form";
    EXPECT_TRUE(reachable(session));
    EXPECT_TRUE(qw_is_window_enabled(hwnd(session)));
    EXPECT_FALSE(deliverable(e_control)) << "a control of an unreachable form";
    EXPECT_TRUE(deliverable(e_form)) << "events of forms keep their bit";
    EXPECT_TRUE(deliverable(e_own));
    // A nested ⎕DQ on a MsgBox: the Session goes too; the form's control waits. The box is not
    // shown here (showing it restores every object once it is answered).
    GuiModalBoxFn saved_box = gui_msgbox_run;
    gui_msgbox_run = nullptr;
    Word box = create(GC_MSGBOX, GUI_ROOT);
    push_dq({box});
    gui_dq_modality(1, 0);
    gui_msgbox_run = saved_box;
    EXPECT_FALSE(reachable(session));
    EXPECT_FALSE(reachable(f1));
    EXPECT_FALSE(deliverable(e_own));
    pop_dq();
    // Back in the outer ⎕DQ: its frame's modality again.
    gui_frame_modality(gui_dq_frame());
    EXPECT_TRUE(reachable(session));
    EXPECT_TRUE(reachable(f1));
    EXPECT_TRUE(deliverable(e_own));
    EXPECT_FALSE(deliverable(e_control));
    pop_dq();
    // The last ⎕DQ ended: everything enabled by Active, forms reachable, their events too.
    gui_frame_modality(nullptr);
    for (Word i : {f1, f2, b1, b2, session}) EXPECT_TRUE(qw_is_window_enabled(hwnd(i))) << i;
    EXPECT_TRUE(reachable(f2));
    EXPECT_TRUE(deliverable(e_control));
    EXPECT_TRUE(reachable(GUI_ROOT));
}

TEST_F(GuiForms, ARunModalBoxDisablesTheThreadButTheOwner) {
    Word f = create(GC_FORM, GUI_ROOT);
    Word b = create(GC_BUTTON, f);
    Word box = create(GC_MSGBOX, GUI_ROOT);
    guiforms_other_top = qw_create_window(0, u"GuiformsObj", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 9, 9, 0, 0, 0);
    qw_set_focus(hwnd(b));
    push_dq({f}, hwnd(b));
    gui_run_modal_box(box, guiforms_box);
    ASSERT_EQ(guiforms_boxes.size(), 1u);
    EXPECT_EQ(guiforms_boxes[0].first, box);
    EXPECT_EQ(guiforms_boxes[0].second, (uint64_t)hwnd(f)) << "the top form of the saved focus";
    EXPECT_TRUE(guiforms_box_saw_disabled);
    EXPECT_EQ(gui_modal_dialog, 0);
    EXPECT_TRUE(qw_is_window_enabled(guiforms_other_top));
    EXPECT_TRUE(qw_is_window_enabled(hwnd(f)));
    EXPECT_TRUE(reachable(f) && reachable(b));
    pop_dq();
    // Without a frame and with a window of no object active, there is no owner.
    qw_set_active_window(guiforms_other_top);
    gui_run_modal_box(box, guiforms_box);
    EXPECT_EQ(guiforms_boxes[1].second, hidden_parent_window());
}

TEST_F(GuiForms, DefaultAndCancelButtons) {
    Word f = create(GC_FORM, GUI_ROOT);
    Word b1 = create(GC_BUTTON, f), b2 = create(GC_BUTTON, f), check = create(GC_BUTTON, f, 1);
    gui_select_default_button(f, b1);
    EXPECT_EQ(gui_form_default_button(f), b1);
    EXPECT_TRUE(flags(b1) & 0x80);
    qw_move_window(hwnd(b1), 0, 0, 20, 10, false);  // a button of no size has nothing to redraw
    qwt_pump();
    gui_select_default_button(f, b2);
    EXPECT_FALSE(flags(b1) & 0x80) << "the first loses its Default bit";
    EXPECT_TRUE(flags(b2) & 0x80);
    QwRgnRects *upd = &qw_window(hwnd(b1))->update;
    EXPECT_FALSE(upd->rects.empty()) << "and is redrawn";
    EXPECT_FALSE(gui_can_be_default(check));
    // A check box cannot be the default: the form's first Button whose Default was asked.
    gui_rec_set_u32(rec(b1), GREC_FLAGS, flags(b1) | 0x100);
    gui_select_default_button(f, check);
    EXPECT_EQ(gui_form_default_button(f), b1);
    EXPECT_FALSE(flags(check) & 0x80);
    EXPECT_FALSE(flags(b2) & 0x80);
    // The cancel button: one reference in the form's block, moved on.
    gui_set_cancel_button(f, b2);
    Word ref = gui_object_block(f)[14];
    EXPECT_EQ(ws_ptr(ref), gui_object_block(b2));
    Word count = gui_object_block(b2)[1];
    gui_set_cancel_button(f, b1);
    EXPECT_EQ(gui_object_block(b2)[1], count - 1);
    EXPECT_FALSE(flags(b2) & GF_CANCEL);
    EXPECT_TRUE(flags(b1) & GF_CANCEL);
    // A push button taking the focus at the start of a ⎕DQ becomes the default (its window
    // answers 2227 with 0); a check box does not.
    gui_default_on_focus(b2);
    EXPECT_EQ(gui_form_default_button(f), b2);
    gui_default_on_focus(check);
    EXPECT_EQ(gui_form_default_button(f), b2);
    // A destroyed default button leaves no reference behind.
    gui_select_default_button(f, b1);
    gui_delete_object(b1, 0);
    EXPECT_EQ(gui_form_default_button(f), 0u);
    EXPECT_EQ(gui_form_cancel_button(f), 0u);
}

TEST_F(GuiForms, HidingShowingAndThePendingList) {
    Word f1 = create(GC_FORM, GUI_ROOT), f2 = create(GC_FORM, GUI_ROOT);
    qw_set_active_window(hwnd(f1));
    // No dequeued form takes over: the main window is activated.
    gui_rec_set_u32(rec(f1), GREC_FLAGS, flags(f1) & ~GF_VISIBLE);
    gui_sync_visibility(f1, 0);
    EXPECT_FALSE(qw_is_window_visible(hwnd(f1)));
    EXPECT_EQ(qw_get_active_window(), (QwHwnd)hidden_parent_window());
    // With both dequeued, the other form takes over.
    gui_rec_set_u32(rec(f1), GREC_FLAGS, flags(f1) | GF_VISIBLE);
    gui_sync_visibility(f1, 0);
    EXPECT_TRUE(qw_is_window_visible(hwnd(f1)));
    qw_set_active_window(hwnd(f1));
    push_dq({f1, f2});
    gui_dq_modality(1, 0);
    gui_rec_set_u32(rec(f1), GREC_FLAGS, flags(f1) & ~GF_VISIBLE);
    gui_show_object(rec(f1), 0, 0);
    EXPECT_EQ(qw_get_active_window(), hwnd(f2));
    // The pending list grows by ten and is run last-listed first.
    std::vector<Word> forms;
    for (int i = 0; i < 11; i++) forms.push_back(create(GC_FORM, GUI_ROOT));
    for (size_t i = 0; i < forms.size(); i++) {
        gui_rec_set_u32(rec(forms[i]), GREC_FLAGS, flags(forms[i]) & ~GF_VISIBLE);
        EXPECT_EQ(gui_defer_visibility(forms[i]), (int32_t)i);
    }
    EXPECT_EQ(gui_pending_capacity, 20);
    EXPECT_TRUE(qw_is_window_visible(hwnd(forms[0])));
    guiforms_hidden.clear();
    qw_set_window_long(hwnd(forms[0]), GWL_WNDPROC, (int64_t)(intptr_t)guiforms_note_hide);
    qw_set_window_long(hwnd(forms[10]), GWL_WNDPROC, (int64_t)(intptr_t)guiforms_note_hide);
    gui_flush_pending_updates(0);
    EXPECT_EQ(guiforms_hidden, (std::vector<QwHwnd>{hwnd(forms[10]), hwnd(forms[0])})) << "last listed first";
    for (Word f : forms) EXPECT_FALSE(qw_is_window_visible(hwnd(f)));
    EXPECT_EQ(gui_pending_count, 0);
    EXPECT_EQ(gui_pending_list, nullptr);
}

TEST_F(GuiForms, NeighboursOfDequeuedFormsAndTheSavedFocus) {
    Word session = create(GC_SESSION, GUI_ROOT);
    Word f1 = create(GC_FORM, GUI_ROOT), f2 = create(GC_FORM, GUI_ROOT), f3 = create(GC_FORM, GUI_ROOT);
    Word f4 = create(GC_FORM, GUI_ROOT);
    push_dq({f1, session, f2, f3, f4});
    gui_dq_modality(1, 0);
    gui_rec_set_u32(rec(f3), GREC_FLAGS, flags(f3) & ~GF_ACTIVE);
    EXPECT_EQ(gui_dq_neighbour(f1, 0), f2) << "the Session is skipped";
    EXPECT_EQ(gui_dq_neighbour(f2, 0), f4) << "an inactive form is skipped";
    EXPECT_EQ(gui_dq_neighbour(f4, 0), f1) << "round the list";
    EXPECT_EQ(gui_dq_neighbour(f1, 1), f4);
    EXPECT_EQ(gui_dq_neighbour(f4, 1), f2);
    pop_dq();
    EXPECT_EQ(gui_dq_neighbour(f1, 0), gui_next_tab_stop(f1)) << "no ⎕DQ: the tab stops";
    // The saved focus is given back only for its own thread, and forgotten either way.
    Word b = create(GC_BUTTON, f1);
    qw_set_focus(hwnd(f2));
    gui_saved_focus = hwnd(b);
    gui_saved_focus_thread = 5;
    EXPECT_EQ(gui_restore_saved_focus(), 0);
    EXPECT_EQ(gui_saved_focus, 0u);
    EXPECT_EQ(qw_get_focus(), hwnd(f2));
    gui_saved_focus = hwnd(b);
    gui_saved_focus_thread = 0;
    EXPECT_EQ(gui_restore_saved_focus(), 1);
    EXPECT_EQ(qw_get_focus(), hwnd(b));
    EXPECT_EQ(gui_saved_focus, 0u);
}

TEST_F(GuiForms, TheEndOfAGuiThreadFlushesAndGivesTheFocusBack) {
    Word f = create(GC_FORM, GUI_ROOT), f2 = create(GC_FORM, GUI_ROOT);
    Word b = create(GC_BUTTON, f);
    qw_set_focus(hwnd(f2));
    gui_rec_set_u32(rec(f2), GREC_FLAGS, flags(f2) & ~GF_VISIBLE);
    gui_defer_visibility(f2);
    gui_saved_focus = hwnd(b);
    gui_saved_focus_thread = 0;
    // Thread 1 owned GUI objects and ends; thread 0 runs again.
    Word *t = frame_new(0x49, TR_WORDS - 5, TR_COUNTED);
    t[TR_NUMBER] = 1;
    t[TR_WAIT] = WC_SESSION;
    t[TR_GUI] = 1;
    thread_insert_record(t);
    thread_rotate(0);
    ASSERT_EQ(thread_current_tid(), 1u);
    thread_running()[TR_WAIT] = WC_EXITING;
    thread_rotate(0);
    EXPECT_EQ(thread_current_tid(), 0u);
    EXPECT_EQ(thread_count(), 1u);
    EXPECT_FALSE(qw_is_window_visible(hwnd(f2))) << "the pending hide was done";
    EXPECT_EQ(qw_get_focus(), hwnd(b)) << "the focus saved for thread 0 came back";
    EXPECT_EQ(gui_saved_focus, 0u);
}

}  // namespace
