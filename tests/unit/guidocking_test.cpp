// Docking of GUI objects: the dock-state store (placement records, saved dock flags, splitter
// layouts) kept with the object in the workspace.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config.h"
#include "configsandbox.h"
#include "controls/splittree.h"
#include "controls/tabcontrol.h"
#include "gui/create/create.h"
#include "gui/dialogs/docking.h"
#include "gui/guiobj.h"
#include "guitest.h"
#include "host/window/cursor.h"
#include "host/window/qwin_test.h"
#include "ide/dockcaption.h"
#include "ide/dockdrag.h"
#include "ide/dockhost.h"
#include "ide/docknode.h"
#include "testtext.h"

namespace {

struct GuiDocking : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override { guitest_end(); }
};

TEST_F(GuiDocking, PlacementWithoutARecordGivesTheDefault) {
    guitest_run({u"'f'⎕WC'Form'"});
    Word f = guitest_index(u"f");
    QwRect r{1, 2, 3, 4};
    uint32_t style = 0x1234;
    EXPECT_EQ(placement_load(f, DOCK_KEY_SELF, &r, &style), 0);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 500);
    EXPECT_EQ(style, 0x1234u);
    // Saved dock flags alone make a node but no placement record.
    placement_set_flags(f, 7, 0x608);
    EXPECT_EQ(placement_load(f, 7, &r, &style), 0);
    PlacementRecord p;
    ASSERT_TRUE(placement_find(f, 7, &p));
    EXPECT_EQ(p.dock_flags, 0x608);
    EXPECT_FALSE(placement_find(f, 8, &p));
}

TEST_F(GuiDocking, PlacementOfMaximisedAndNormalForms) {
    guitest_run({u"'f'⎕WC'Form'('Coord' 'Pixel')('Posn' 30 40)('Size' 200 300)"});
    Word f = guitest_index(u"f");
    QwHwnd w = guitest_hwnd(f);
    ASSERT_TRUE(w);
    QwPlacement before{};
    ASSERT_TRUE(qw_get_window_placement(w, &before));
    ASSERT_EQ(placement_save(f, w, DOCK_KEY_SELF), 1);
    QwRect r;
    uint32_t style = WS_VISIBLE;
    ASSERT_EQ(placement_load(f, DOCK_KEY_SELF, &r, &style), 1);
    EXPECT_EQ(r.left, before.normal.left);
    EXPECT_EQ(r.top, before.normal.top);
    EXPECT_EQ(r.right, before.normal.right);
    EXPECT_EQ(r.bottom, before.normal.bottom);
    EXPECT_EQ(style, 0u) << "a valid state replaces the style output";
    // Maximised: the normal rectangle stays the restored one, the state sets WS_MAXIMIZE.
    qw_show_window(w, SW_SHOWMAXIMIZED);
    ASSERT_EQ(placement_save(f, w, 5), 1);
    style = 0;
    ASSERT_EQ(placement_load(f, 5, &r, &style), 1);
    EXPECT_EQ(style, WS_MAXIMIZE);
    EXPECT_EQ(r.right - r.left, before.normal.right - before.normal.left);
    // The window answers the same through its messages.
    QwRect sent{};
    EXPECT_EQ(qw_send(w, PLACEMENT_MSG_LOAD, 5, (int64_t)(intptr_t)&sent), 1);
    EXPECT_EQ(sent.left, r.left);
    EXPECT_EQ(qw_send(w, PLACEMENT_MSG_LOAD, 6, (int64_t)(intptr_t)&sent), 0);
    EXPECT_EQ(sent.right, 800);
    EXPECT_EQ(qw_send(w, PLACEMENT_MSG_SAVE, 6, 0), 1);
    EXPECT_EQ(qw_send(w, PLACEMENT_MSG_LOAD, 6, (int64_t)(intptr_t)&sent), 1);
    // The earlier key's record is untouched.
    style = 0;
    placement_load(f, DOCK_KEY_SELF, &r, &style);
    EXPECT_EQ(style, 0u);
}

TEST_F(GuiDocking, ChildWindowsRecordNoPlacement) {
    guitest_run({u"'f'⎕WC'Form'", u"'f.s'⎕WC'SubForm'"});
    Word s = guitest_index(u"f.s");
    EXPECT_EQ(placement_save(s, guitest_hwnd(s), DOCK_KEY_SELF), 1);
    PlacementRecord p;
    EXPECT_FALSE(placement_find(s, DOCK_KEY_SELF, &p));
}

TEST_F(GuiDocking, StoreGoesWithClearStore) {
    guitest_run({u"'f'⎕WC'Form'"});
    Word f = guitest_index(u"f");
    placement_save(f, guitest_hwnd(f), 1);
    placement_save(f, guitest_hwnd(f), 2);
    PlacementRecord p;
    ASSERT_TRUE(placement_find(f, 1, &p));
    ASSERT_TRUE(placement_find(f, 2, &p));
    dock_clear_store(f);
    EXPECT_FALSE(placement_find(f, 1, &p));
    EXPECT_FALSE(placement_find(f, 2, &p));
}

// A stored layout of a root split into two panes whose identities are a and b.
std::string guidocking_layout(uint64_t a, uint64_t b) {
    std::string s(8 + 3 * SPLIT_RECORD_SIZE, '\0');
    int32_t head[2] = {3, SPLIT_RECORD_SIZE};
    memcpy(&s[0], head, 8);
    int64_t links[3][3] = {{-1, 1, 2}, {0, -1, -1}, {0, -1, -1}};
    uint64_t ids[3] = {0, a, b};
    for (int i = 0; i < 3; i++) {
        SplitNode n{};
        memcpy(&n, links[i], sizeof links[i]);
        n.content = ids[i];
        n.position = 50;
        memcpy(&s[8 + (size_t)i * SPLIT_RECORD_SIZE], &n, sizeof n);
    }
    return s;
}

TEST_F(GuiDocking, LayoutRenameFollowsTheNewIndex) {
    guitest_run({u"'f'⎕WC'Form'", u"'f.s'⎕WC'SubForm'"});
    Word f = guitest_index(u"f"), s = guitest_index(u"f.s");
    std::string layout = guidocking_layout(77, 78);
    ASSERT_TRUE(split_layout_check(layout));
    // The parent's layout stored as dock_layout_save stores one.
    Word *v = ws_alloc_array(ET_INT8, 1, (Word)layout.size());
    memcpy(ws_array_data(v), layout.data(), layout.size());
    placement_set_flags(f, 0, -1);
    Word store = gui_object_extra_get(f, DOCK_EXTRA_STORE);
    Word node = ws_array_data(ws_ptr(store))[0];
    ws_array_data(ws_ptr(node))[2] = ws_word(v);
    dock_layout_rename(s, 77);
    auto *bytes = reinterpret_cast<const uint8_t *>(ws_array_data(v));
    uint64_t first, second;
    memcpy(&first, bytes + 8 + SPLIT_RECORD_SIZE + offsetof(SplitNode, content), 8);
    memcpy(&second, bytes + 8 + 2 * SPLIT_RECORD_SIZE + offsetof(SplitNode, content), 8);
    EXPECT_EQ(first, (uint64_t)s);
    EXPECT_EQ(second, 78u);
}

TEST_F(GuiDocking, SavedFlagsGoBackToTheDockFrame) {
    guitest_run({u"'f'⎕WC'Form'"});
    Word f = guitest_index(u"f");
    QwHwnd w = guitest_hwnd(f);
    const uint32_t id = 0x80000040u;
    DockNode *frame = dock_register(w, nullptr, id, 0x7E);
    ASSERT_TRUE(frame);
    placement_set_flags(f, (int32_t)id, 0x608 | 0x1);
    placement_set_flags(f, 3, 0x608);  // a positive key is no dock id
    gui_current_window = w;
    dock_apply_all_saved();
    gui_current_window = 0;
    EXPECT_EQ(frame->flags & DOCK_SAVED_FLAG_MASK, 0x608u);
    EXPECT_EQ(frame->flags & 0x76u, 0x76u & 0x7Eu) << "the other flags stay";
    dock_unregister(id);
}

// ---- Floating and docking ----

// A Form f holding a SubForm f.s with a Button inside, all in pixels.
void guidocking_form_with_subform() {
    guitest_run({u"'f'⎕WC'Form'('Coord' 'Pixel')('Posn' 50 60)('Size' 300 400)",
                 u"'f.s'⎕WC'SubForm'('Coord' 'Pixel')('Posn' 10 20)('Size' 100 150)('BCol' 255 0 0)",
                 u"'f.s.b'⎕WC'Button'('Caption' 'Go')('Coord' 'Pixel')('Posn' 5 5)"});
}

GuiDockRequest guidocking_request(QwHwnd host, QwRect rect) {
    GuiDockRequest q{};
    q.rect = rect;
    q.host = host;
    q.target = -1;
    q.edge = -1;
    return q;
}

// A request to dock into the Form f, 100 by 80 pixels near its top left corner.
GuiDockRequest guidocking_into_form() {
    QwRect fr;
    QwHwnd f = guitest_hwnd(guitest_index(u"f"));
    qw_get_window_rect(f, &fr);
    return guidocking_request(f, QwRect{fr.left + 30, fr.top + 40, fr.left + 130, fr.top + 120});
}

int guidocking_count_walked(Word index, void *count) {
    (void)index;
    ++*static_cast<int *>(count);
    return 1;
}

TEST_F(GuiDocking, FloatingASubFormMakesAFormAndDockingBackReusesIt) {
    guidocking_form_with_subform();
    Word s = guitest_index(u"f.s"), f = guitest_index(u"f");
    int walked_before = 0;
    gui_for_each_object(guidocking_count_walked, &walked_before);
    GuiDockRequest q = guidocking_request(0, QwRect{300, 200, 500, 350});
    ASSERT_NE(dock_object(s, &q), -1);
    Word floated = guitest_index(u"f.s");
    ASSERT_NE(floated, s);
    EXPECT_EQ(gui_object_class(floated), GC_FORM);
    EXPECT_EQ(gui_parent_index(floated), f);
    // The alternate keeps its index: no other object gets it, and walks pass it by.
    ASSERT_TRUE(gui_object_find(s));
    EXPECT_TRUE(dock_is_alternate(gui_object_block(s)));
    int walked = 0;
    gui_for_each_object(guidocking_count_walked, &walked);
    EXPECT_EQ(walked, walked_before);
    // The same name, children and property values; a top-level window where the request put it.
    EXPECT_EQ(guitest_run({u"'f.s'⎕WG'Type'", u"'f.s.b'⎕WG'Caption'", u"'f.s'⎕WG'BCol'", u"'f.s'⎕WG'Size'"}),
              "Form\nGo\n255 0 0\n150 200\n");
    QwHwnd w = guitest_hwnd(floated);
    ASSERT_TRUE(w);
    EXPECT_FALSE(qw_get_window_long(w, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(gui_parent_index(guitest_index(u"f.s.b")), floated);
    EXPECT_TRUE(guitest_hwnd(guitest_index(u"f.s.b")));
    // Docked back into the Form: the SubForm it came from.
    q = guidocking_into_form();
    ASSERT_NE(dock_object(floated, &q), -1);
    EXPECT_EQ(guitest_index(u"f.s"), s);
    EXPECT_EQ(gui_object_class(s), GC_SUBFORM);
    EXPECT_TRUE(dock_is_alternate(gui_object_block(floated)));
    EXPECT_EQ(gui_parent_index(guitest_index(u"f.s.b")), s);
    EXPECT_TRUE(qw_get_window_long(guitest_hwnd(s), GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(guitest_run({u"'f.s'⎕WG'Type'", u"'f.s.b'⎕WG'Caption'", u"'f.s'⎕WG'BCol'"}), "SubForm\nGo\n255 0 0\n");
    // The object goes with its alternates: both indices are free again.
    guitest_run({u"⎕EX'f'"});
    EXPECT_FALSE(gui_object_find(s));
    EXPECT_FALSE(gui_object_find(floated));
}

TEST_F(GuiDocking, RefusedDocksLeaveTheObjectWhereItWas) {
    guidocking_form_with_subform();
    Word s = guitest_index(u"f.s");
    struct Case {
        const char16_t *bind;
    } cases[] = {
        {u"'f'⎕WS'Event' 'DockAccept' 'refuse'"},
        {u"'f'⎕WS'Event' 'DockRequest' 'zero'"},
    };
    guitest_run({u"refuse←{m←⍵ ⋄ m[4]←¯1 ⋄ m}", u"zero←{0}"});
    for (const Case &c : cases) {
        guitest_run({u"'f'⎕WS'Event' 'DockAccept' 0", u"'f'⎕WS'Event' 'DockRequest' 0", c.bind});
        GuiDockRequest q = guidocking_request(0, QwRect{300, 200, 500, 350});
        EXPECT_EQ(dock_object(s, &q), -1);
        EXPECT_EQ(guitest_index(u"f.s"), s);
        EXPECT_EQ(gui_object_class(s), GC_SUBFORM);
        EXPECT_TRUE(guitest_hwnd(s));
    }
    // DockStart answering 0 refuses the drag; without a callback it goes on. The window answers
    // the drag's question the same.
    EXPECT_EQ(dock_start_event(s), 1);
    EXPECT_EQ(qw_send(guitest_hwnd(s), DOCK_MSG_START, 0, 0), 1);
    guitest_run({u"'f.s'⎕WS'Event' 'DockStart' 'zero'"});
    EXPECT_EQ(dock_start_event(s), -1);
    EXPECT_EQ(qw_send(guitest_hwnd(s), DOCK_MSG_START, 0, 0), -1);
}

TEST_F(GuiDocking, AcceptCallbackSeesTheRequestAndMayMoveIt) {
    guidocking_form_with_subform();
    Word s = guitest_index(u"f.s"), f = guitest_index(u"f");
    guitest_run({u"seen←⍬", u"take←{seen∘←⍵ ⋄ m←⍵ ⋄ m[7]←⊂20 30 60 70 ⋄ m}", u"'f'⎕WS'Event' 'DockAccept' 'take'"});
    QwRect fr;
    qw_get_window_rect(guitest_hwnd(f), &fr);
    QwPoint origin{0, 0};
    qw_client_to_screen(guitest_hwnd(f), &origin);
    GuiDockRequest q = guidocking_request(guitest_hwnd(f), QwRect{origin.x + 1, origin.y + 2, origin.x + 41, origin.y + 32});
    q.edge = 3;
    ASSERT_NE(dock_signal_event(f, s, EV_DOCKACCEPT, &q), -1);
    EXPECT_EQ(guitest_run({u"(2⊃seen)(4⊃seen)(7⊃seen)"}), " DockAccept  Top  2 1 30 40 \n");
    EXPECT_EQ(q.rect.left, origin.x + 30);
    EXPECT_EQ(q.rect.top, origin.y + 20);
    EXPECT_EQ(q.rect.right, origin.x + 100);
    EXPECT_EQ(q.rect.bottom, origin.y + 80);
}

TEST_F(GuiDocking, AlternatesSurviveSaveAndLoad) {
    char dir[] = "/tmp/guidock_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::u16string saved = ascii_u16(std::string("'") + dir + "/floated'");
    guidocking_form_with_subform();
    Word s = guitest_index(u"f.s");
    GuiDockRequest q = guidocking_request(0, QwRect{300, 200, 500, 350});
    ASSERT_NE(dock_object(s, &q), -1);
    guitest_run({u"⎕SAVE " + saved, u"⎕EX'f'", u"⎕LOAD " + saved});
    Word floated = guitest_index(u"f.s");
    ASSERT_EQ(gui_object_class(floated), GC_FORM);
    // The SubForm it came from is in the table again, bound to the same namespace.
    Word *fb = gui_object_block(floated);
    Word alternate = 0;
    for (Word i = 1; i <= gui_object_vector_length(); i++)
        if (Word *b = gui_object_block(i); b && i != floated && dock_is_alternate(b)) alternate = i;
    ASSERT_NE(alternate, 0);
    EXPECT_EQ(gui_object_class(alternate), GC_SUBFORM);
    EXPECT_EQ(ns_space_of(gui_object_block(alternate)[GOB_SPACE]), ns_space_of(fb[GOB_SPACE]));
    EXPECT_EQ(gui_rec_index(gui_object_get(alternate)), (int32_t)alternate);
    q = guidocking_into_form();
    ASSERT_NE(dock_object(floated, &q), -1);
    EXPECT_EQ(guitest_index(u"f.s"), alternate);
    EXPECT_EQ(guitest_run({u"'f.s'⎕WG'Type'", u"'f.s.b'⎕WG'Caption'"}), "SubForm\nGo\n");
    std::string rm = std::string("rm -rf ") + dir;
    EXPECT_EQ(system(rm.c_str()), 0);
}


// A dockable kind of the environment keeps its floating placement and its flags in the record of
// the object it is shown for; the reset of the docking layout floats the docked ones and clears
// the records and the WindowRects key.
QwHwnd guidock_kind_create(uint32_t, const DockCreate *c) {
    int32_t w = c->width == CW_USEDEFAULT ? 200 : c->width, h = c->height == CW_USEDEFAULT ? 100 : c->height;
    int32_t x = c->left == CW_USEDEFAULT ? 0 : c->left, y = c->top == CW_USEDEFAULT ? 0 : c->top;
    return qw_create_window(0, u"STATIC", u"Kind", c->style, x, y, w, h, c->parent, 0, 0);
}

TEST_F(GuiDocking, KindsKeepTheirPlacementsInTheObjectsRecord) {
    ConfigSandbox sandbox{};
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "guidock", [](int, const char *) {}));
    guitest_run({u"'f'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)"});
    Word f = guitest_index(u"f");
    QwHwnd form = guitest_hwnd(f);
    ASSERT_TRUE(form);
    uint64_t saved_current = gui_current_window;
    gui_current_window = form;  // as while the form's own message runs
    ASSERT_EQ(dock_placement_object(0), f);
    QwHwnd kind = 0;
    const uint32_t ID = 0x80004000u;
    dock_register_kind(&kind, u"Kind", guidock_kind_create, ID, 0x7E, 3);
    ASSERT_TRUE(dock_show(0, ID, nullptr));
    QwRect r;
    qw_get_window_rect(kind, &r);
    EXPECT_EQ(r.left, 100) << "no record: the default";
    qw_move_window(kind, 150, 120, 320, 210, true);  // saved as it moves
    qw_destroy_window(kind);
    ASSERT_TRUE(dock_show(0, ID, nullptr));
    qw_get_window_rect(kind, &r);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.right - r.left, 320);
    // The flags are kept with it (5125) and come back when it is shown.
    DockNode *n = dock_find(ID);
    n->flags |= DF_ABOVE_SESSION;
    qw_send(kind, DOCK_MSG_SAVE_STATE, 0, 0);
    n->flags &= ~DF_ABOVE_SESSION;
    ASSERT_TRUE(dock_show(0, ID, nullptr));
    EXPECT_TRUE(n->flags & DF_ABOVE_SESSION);
    n->flags &= ~DF_ABOVE_SESSION;
    qw_send(kind, DOCK_MSG_SAVE_STATE, 0, 0);
    // The reset: docked into the session form, it floats; records and WindowRects go.
    dock_host_attach(form, 0, 0xFFFFFFFFu, 0, 0, 0);
    dock_session_form = form;
    ASSERT_TRUE(dock_show(form, ID, nullptr));
    ASSERT_TRUE(is_child_window(kind));
    // The host keeps its site's layout in its object's record under its host id.
    EXPECT_EQ(qw_send(form, SPLIT_NOTE_SAVE, 0, 0), 1);
    PlacementRecord layout;
    EXPECT_TRUE(placement_find(f, 0, &layout)) << "a node under host id 0";
    ConfigRect cr{1, 2, 3, 4};
    ASSERT_TRUE(config_save_window_rect(&cr, u"Other"));
    dock_reset_docking();
    EXPECT_FALSE(is_child_window(kind));
    EXPECT_FALSE(n->flags & DF_DOCKED);
    PlacementRecord p;
    EXPECT_FALSE(placement_find(f, (int32_t)ID, &p));
    EXPECT_EQ(config_load_window_rect(u"Other", &cr), 0u);
    dock_session_form = 0;
    qw_destroy_window(kind);
    dock_reset_all();
    gui_current_window = saved_current;
    config_sandbox_end(&sandbox);
}


// Dragged off its Form by its caption and dropped where no host is, a dockable SubForm is
// floated by the GUI as a Form; when the Form's DockAccept refuses, it stays where it was.
TEST_F(GuiDocking, ADraggedSubFormFloatsUnlessTheGuiRefuses) {
    guidocking_form_with_subform();
    guitest_run({u"'f.s'⎕WS'Dockable' 'Always'", u"refuse←{m←⍵ ⋄ m[4]←¯1 ⋄ m}"});
    Word s = guitest_index(u"f.s");
    auto drag_away = [&] {
        QwHwnd w = guitest_hwnd(guitest_index(u"f.s"));
        DockNode *n = dock_node_of(w);
        ASSERT_NE(n, nullptr);
        QwRect r;
        qw_get_window_rect(w, &r);
        QwRect bar = dock_caption_rect(w, n);
        ASSERT_GT(bar.bottom, bar.top) << "a docked SubForm has its caption bar";
        QwPoint at{r.left + 20, r.top + bar.top + 3};
        qw_set_cursor_pos(at.x, at.y);
        QwPoint away{at.x + 700, at.y + 500};
        int64_t lp = ((int64_t)(uint16_t)away.y << 16) | (uint16_t)away.x;
        qw_post(w, WM_NCMOUSEMOVE, HTCAPTION, lp);
        qw_post(w, WM_NCLBUTTONUP, HTCAPTION, lp);
        dock_drag_loop(w, n->dock_id, 0);
    };
    guitest_run({u"'f'⎕WS'Event' 'DockAccept' 'refuse'"});
    drag_away();
    EXPECT_EQ(guitest_index(u"f.s"), s);
    EXPECT_EQ(gui_object_class(s), GC_SUBFORM);
    guitest_run({u"'f'⎕WS'Event' 'DockAccept' 0"});
    drag_away();
    Word floated = guitest_index(u"f.s");
    EXPECT_NE(floated, s);
    EXPECT_EQ(gui_object_class(floated), GC_FORM);
    EXPECT_TRUE(gui_object_find(guitest_index(u"f.s.b"))) << "its children came along";
}

TEST_F(GuiDocking, TheDragsDropFloatsAndDocksADockableObject) {
    guidocking_form_with_subform();
    guitest_run({u"'f.s'⎕WS'Dockable' 'Always'"});
    Word s = guitest_index(u"f.s");
    DockNode *node = dock_find((uint32_t)s);
    ASSERT_TRUE(node);
    // Dropped where no host is: the docked SubForm floats as a Form.
    DockRequest r{0, 300, 200, 500, 350, 0};
    EXPECT_EQ(dock_drop(guitest_hwnd(s), node, 0, &r), 1);
    Word floated = guitest_index(u"f.s");
    ASSERT_EQ(gui_object_class(floated), GC_FORM);
    QwRect at;
    qw_get_window_rect(guitest_hwnd(floated), &at);
    EXPECT_EQ(at.left, 300);
    EXPECT_EQ(at.top, 200);
    // Still dockable; dropped onto the Form: docked again as the SubForm it was.
    node = dock_find((uint32_t)floated);
    ASSERT_TRUE(node);
    GuiDockRequest q = guidocking_into_form();
    DockRequest back{DOCK_SIDE_TOP, q.rect.left, q.rect.top, q.rect.right, q.rect.bottom, 0};
    EXPECT_EQ(dock_drop(guitest_hwnd(floated), node, q.host, &back), 1);
    EXPECT_EQ(guitest_index(u"f.s"), s);
    EXPECT_EQ(gui_object_class(s), GC_SUBFORM);
}

TEST_F(GuiDocking, DockingIntoATabControlGivesThePageItsButton) {
    guitest_run({u"'f'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)", u"'f.tc'⎕WC'TabControl'",
                 u"'f.tools'⎕WC'Form'('Caption' 'Tool box')('Coord' 'Pixel')('Size' 80 90)"});
    Word tools = guitest_index(u"f.tools"), tc = guitest_index(u"f.tc");
    QwRect r;
    qw_get_window_rect(guitest_hwnd(tc), &r);
    GuiDockRequest q = guidocking_request(guitest_hwnd(tc), QwRect{r.left + 10, r.top + 30, r.left + 110, r.top + 130});
    ASSERT_NE(dock_object(tools, &q), -1);
    Word page = guitest_index(u"f.tools");
    ASSERT_EQ(gui_object_class(page), GC_SUBFORM);
    EXPECT_EQ(gui_parent_index(page), tc);
    Word button = guitest_index(u"f.tc.tools");
    ASSERT_EQ(gui_object_class(button), GC_TABBUTTON);
    EXPECT_EQ(guitest_run({u"'f.tc.tools'⎕WG'Caption'"}), "Tool box\n");
    EXPECT_EQ(tab_of_page(page), button);
    EXPECT_EQ(tab_page_of_button(button), page);
    // Floated again: the page's tab goes, the Form it was comes back.
    q = guidocking_request(0, QwRect{400, 300, 500, 400});
    ASSERT_NE(dock_object(page, &q), -1);
    EXPECT_EQ(guitest_index(u"f.tools"), tools);
    EXPECT_FALSE(gui_object_find(button));
    EXPECT_EQ(guitest_run({u"'f.tools'⎕WG'Caption'"}), "Tool box\n");
}

TEST_F(GuiDocking, AFloatedBandGetsAFormsBorderAndTheDefaultBackground) {
    guitest_run({u"'f'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)", u"'f.cb'⎕WC'CoolBar'",
                 u"'f.cb.b'⎕WC'CoolBand'('Caption' 'Band')('BCol' 0 255 0)"});
    Word band = guitest_index(u"f.cb.b");
    GuiDockRequest q = guidocking_request(0, QwRect{200, 200, 400, 300});
    ASSERT_NE(dock_object(band, &q), -1);
    Word form = guitest_index(u"f.cb.b");
    ASSERT_EQ(gui_object_class(form), GC_FORM);
    uint8_t *r = gui_object_get(form);
    EXPECT_EQ((gui_rec_flags(r) & GF_BORDER) >> GF_BORDER_SHIFT, 3u);
    EXPECT_EQ(gui_rec_flags(r) & 0x3u, 0x3u);
    EXPECT_EQ(r[GREC_BCOL], DOCK_DEFAULT_BCOL);
    EXPECT_EQ(guitest_run({u"'f.cb.b'⎕WG'Border'"}), "3\n");
    EXPECT_TRUE(guitest_hwnd(form));
}

TEST_F(GuiDocking, CopiedObjectsRegisterTheirAlternates) {
    char dir[] = "/tmp/guidock_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::u16string saved = ascii_u16(std::string("'") + dir + "/copied'");
    guidocking_form_with_subform();
    GuiDockRequest q = guidocking_request(0, QwRect{300, 200, 500, 350});
    ASSERT_NE(dock_object(guitest_index(u"f.s"), &q), -1);
    guitest_run({u"⎕SAVE " + saved, u"⎕EX'f'", u"⎕CY " + saved});
    Word floated = guitest_index(u"f.s");
    ASSERT_EQ(gui_object_class(floated), GC_FORM);
    Word alternate = 0;
    for (Word i = 1; i <= gui_object_vector_length(); i++)
        if (Word *b = gui_object_block(i); b && dock_is_alternate(b)) alternate = i;
    ASSERT_NE(alternate, 0);
    EXPECT_EQ(gui_rec_index(gui_object_get(alternate)), (int32_t)alternate);
    q = guidocking_into_form();
    ASSERT_NE(dock_object(floated, &q), -1);
    EXPECT_EQ(guitest_index(u"f.s"), alternate);
    std::string rm = std::string("rm -rf ") + dir;
    EXPECT_EQ(system(rm.c_str()), 0);
}

}  // namespace
