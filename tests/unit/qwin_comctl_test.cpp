// qwin's common controls: the ComboBoxEx, the tree and list views, the tab control, the MDI
// client, property sheets with pages from in-memory dialog templates, and image lists.
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/controls/comctl.h"
#include "host/controls/toolbar.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdihandles.h"
#include "host/draw/icon.h"
#include "host/window/dlgtemplate.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "qwtest.h"

namespace {

// What the parent heard of WM_NOTIFY: the code, the item (or lParam) and the mask asked.
struct QwccHeard {
    int32_t code;
    int64_t item, sub, param;
    uint32_t mask;
};
std::vector<QwccHeard> qwcc_heard;
int64_t qwcc_refuse_change;
int64_t qwcc_refuse_label, qwcc_take_label;  // the answers to the tree's label notices
std::u16string qwcc_label_text;             // the text the last one carried

void qwcc_put(char16_t *buf, int32_t size, const std::u16string &s) {
    comctl_copy_text(s.c_str(), buf, size);
}

std::u16string qwcc_num(int64_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

std::vector<QwDrawItem> qwcc_drawn;  // WM_DRAWITEM records the parent was sent
int64_t qwcc_parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_DRAWITEM && lp) {
        qwcc_drawn.push_back(*(const QwDrawItem *)(intptr_t)lp);
        return 1;
    }
    if (msg != WM_NOTIFY) return qw_def_window_proc(h, msg, wp, lp);
    QwNmhdr *hdr = (QwNmhdr *)(intptr_t)lp;
    switch (hdr->code) {
    case CBEN_GETDISPINFOW: {
        QwComboExItem &it = ((QwNmComboEx *)hdr)->item;
        qwcc_heard.push_back({hdr->code, it.item, 0, it.param, it.mask});
        if (it.mask & CBEIF_TEXT) qwcc_put(it.text, it.text_max, u"cb" + qwcc_num(it.item));
        if (it.mask & CBEIF_INDENT) it.indent = 2;
        if (it.mask & CBEIF_IMAGE) it.image = 7;
        return 0;
    }
    case TVN_GETDISPINFOW: {
        QwTvItem &it = ((QwNmTvDispInfo *)hdr)->item;
        qwcc_heard.push_back({hdr->code, (int64_t)it.item, 0, it.param, it.mask});
        if (it.mask & TVIF_TEXT) qwcc_put(it.text, it.text_max, u"tv" + qwcc_num(it.param));
        if (it.mask & TVIF_CHILDREN) it.children = 1;
        return 0;
    }
    case TVN_BEGINLABELEDITW:
    case TVN_ENDLABELEDITW: {
        QwTvItem &it = ((QwNmTvDispInfo *)hdr)->item;
        qwcc_heard.push_back({hdr->code, (int64_t)it.item, 0, it.param, it.mask});
        qwcc_label_text = it.text ? it.text : u"(none)";
        return hdr->code == TVN_BEGINLABELEDITW ? qwcc_refuse_label : qwcc_take_label;
    }
    case LVN_GETDISPINFOW: {
        QwLvItem &it = ((QwNmLvDispInfo *)hdr)->item;
        qwcc_heard.push_back({hdr->code, it.item, it.sub_item, it.param, it.mask});
        if (it.mask & LVIF_TEXT) qwcc_put(it.text, it.text_max, u"lv" + qwcc_num(it.item) + u"." + qwcc_num(it.sub_item));
        if (it.mask & LVIF_IMAGE) it.image = 5;
        return 0;
    }
    default:
        qwcc_heard.push_back({hdr->code, 0, 0, 0, 0});
        return hdr->code == TCN_SELCHANGING ? qwcc_refuse_change : 0;
    }
}

// MDI children and property pages: what they were told.
std::vector<uint32_t> qwcc_child_msgs;
int64_t qwcc_page_param, qwcc_sibling_answer;
std::vector<int32_t> qwcc_sheet_calls;
QwHwnd qwcc_sheet_seen;

int64_t qwcc_child_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_MDIACTIVATE && (QwHwnd)lp == h) qwcc_child_msgs.push_back(msg);
    return qw_def_window_proc(h, msg, wp, lp);
}

int64_t qwcc_page_proc(QwHwnd, uint32_t msg, uint64_t, int64_t lp) {
    if (msg == WM_INITDIALOG) qwcc_page_param = ((const QwPropSheetPage *)(intptr_t)lp)->param;
    if (msg == PSM_QUERYSIBLINGS) return qwcc_sibling_answer;
    return 0;
}

int64_t qwcc_answering_page_proc(QwHwnd, uint32_t msg, uint64_t, int64_t) {
    return msg == PSM_QUERYSIBLINGS ? 42 : 0;
}

int32_t qwcc_sheet_callback(QwHwnd sheet, uint32_t msg, int64_t) {
    qwcc_sheet_calls.push_back((int32_t)msg);
    if (msg == PSCB_INITIALIZED) qwcc_sheet_seen = sheet;
    return 0;
}

// A classic in-memory dialog template of cx by cy units with a static placeholder of id 1
// and an edit field of id 100.
std::vector<uint16_t> qwcc_template(const std::u16string &title) {
    std::vector<uint16_t> t;
    auto dword = [&](uint32_t v) { t.push_back((uint16_t)v); t.push_back((uint16_t)(v >> 16)); };
    auto text = [&](const std::u16string &s) { t.insert(t.end(), s.begin(), s.end()); t.push_back(0); };
    auto align = [&] { if (t.size() % 2) t.push_back(0); };
    dword(WS_CHILD);
    dword(0);
    t.insert(t.end(), {2, 0, 0, 200, 100, 0, 0});  // two items, x, y, cx, cy, no menu, no class
    text(title);
    align();
    dword(WS_CHILD | WS_VISIBLE);
    dword(0);
    t.insert(t.end(), {4, 4, 40, 10, 1, 0xFFFF, 0x82});  // a Static of id 1
    text(u"placeholder");
    t.push_back(0);
    align();
    dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    dword(0);
    t.insert(t.end(), {4, 20, 80, 12, 100});
    text(u"Edit");
    text(u"typed");
    t.push_back(0);
    return t;
}

QwHwnd qwcc_child_by_id(QwHwnd h, uint64_t id) {
    for (QwHwnd c = qw_get_window(h, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if ((uint64_t)qw_get_window_long(c, GWL_ID) == id) return c;
    return 0;
}

std::u16string qwcc_class(QwHwnd h) {
    char16_t buf[64];
    int n = qw_get_class_name(h, buf, 64);
    return std::u16string(buf, (size_t)n);
}

std::u16string qwcc_text(QwHwnd h) {
    char16_t buf[512];
    int n = qw_get_window_text(h, buf, 512);
    return std::u16string(buf, (size_t)n);
}

int64_t qwcc_lp(const void *p) { return (int64_t)(intptr_t)p; }

class QwComctl : public ::testing::Test {
protected:
    QwHwnd parent = 0;
    void SetUp() override {
        qwcc_heard.clear();
        qwcc_child_msgs.clear();
        qwcc_sheet_calls.clear();
        qwcc_refuse_change = 0;
        qwcc_sibling_answer = 0;
        qwtest_begin(u"QwccParent", qwcc_parent_proc);
        QwClassInfo child{u"QwccChild", qwcc_child_proc, 0, COLOR_WINDOW + 1};
        ASSERT_NE(qw_register_class(&child), 0u);
        parent = qw_create_window(0, u"QwccParent", u"p", WS_VISIBLE, 0, 0, 500, 400, 0, 0, 0);
        ASSERT_NE(parent, 0u);
    }
    void TearDown() override {
        qwtest_end();
        EXPECT_EQ(qw_property_page_count(), 0u);
        EXPECT_EQ(qw_image_list_count(), 0u);
    }
    QwHwnd make(const char16_t *cls, uint32_t style, int32_t w = 200, int32_t h = 150) {
        return qw_create_window(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, w, h, parent, 7, 0);
    }
    size_t heard(int32_t code) {
        size_t n = 0;
        for (const QwccHeard &x : qwcc_heard) n += x.code == code;
        return n;
    }
    // Paints the window now; answers the texts it drew.
    std::vector<std::u16string> painted(QwHwnd h) {
        qw_invalidate_rect(h, nullptr, true);
        qw_update_window(h);
        std::vector<std::u16string> out;
        for (const QwDraw &d : qw_display_list(h))
            if (d.kind == QW_DRAW_TEXT) out.push_back(d.text);
        return out;
    }
};

// ---- ComboBoxEx ----

TEST_F(QwComctl, ComboExHoldsAComboWhoseEditItAnswers) {
    QwHwnd ex = make(u"ComboBoxEx32", CBS_DROPDOWN);
    ASSERT_NE(ex, 0u);
    QwHwnd combo = qw_get_window(ex, GW_CHILD);
    EXPECT_EQ(qwcc_class(combo), u"ComboBox");
    EXPECT_EQ((QwHwnd)qw_send(ex, CBEM_GETCOMBOCONTROL, 0, 0), combo);
    QwHwnd edit = (QwHwnd)qw_send(ex, CBEM_GETEDITCONTROL, 0, 0);
    EXPECT_EQ(qwcc_class(edit), u"Edit");
    EXPECT_EQ(qw_get_parent(edit), combo);
    QwHwnd list_only = make(u"ComboBoxEx32", CBS_DROPDOWNLIST);
    EXPECT_EQ(qw_send(list_only, CBEM_GETEDITCONTROL, 0, 0), 0);
}

// A drop-down list ComboBoxEx: as high as its field, the chosen item drawn in the field by the
// ComboBoxEx, a click drops the inner combo's list.
TEST_F(QwComctl, ComboExShowsItsChoiceAndDropsOnAClick) {
    QwHwnd ex = make(u"ComboBoxEx32", CBS_DROPDOWNLIST);
    char16_t one[] = u"one", two[] = u"two";
    QwComboExItem a{CBEIF_TEXT, -1, one, 0, 0, 0, 0, 0, 0}, b{CBEIF_TEXT, -1, two, 0, 0, 0, 0, 0, 0};
    qw_send(ex, CBEM_INSERTITEMW, 0, qwcc_lp(&a));
    qw_send(ex, CBEM_INSERTITEMW, 0, qwcc_lp(&b));
    qw_send(ex, CB_SETCURSEL, 1, 0);
    QwRect w;
    qw_get_window_rect(ex, &w);
    EXPECT_EQ(w.bottom - w.top, 20);
    QwHwnd combo = (QwHwnd)qw_send(ex, CBEM_GETCOMBOCONTROL, 0, 0);
    EXPECT_EQ(painted(combo), std::vector<std::u16string>{u"two"});
    ASSERT_TRUE(qwt_click(combo, 10, 10));
    qwt_pump();
    EXPECT_EQ(qw_send(ex, CB_GETDROPPEDSTATE, 0, 0), 1);
    qw_send(ex, CB_SHOWDROPDOWN, 0, 0);
}

TEST_F(QwComctl, ComboExAsksItsParentForCallbackItemsWheneverShownOrRead) {
    QwHwnd ex = make(u"ComboBoxEx32", CBS_DROPDOWN);
    QwHwnd edit = (QwHwnd)qw_send(ex, CBEM_GETEDITCONTROL, 0, 0);
    char16_t plain[] = u"plain";
    QwComboExItem a{CBEIF_TEXT | CBEIF_LPARAM, -1, plain, 0, 0, 0, 0, 0, 11};
    QwComboExItem b{CBEIF_TEXT | CBEIF_INDENT | CBEIF_IMAGE | CBEIF_LPARAM, 0, LPSTR_TEXTCALLBACKW, 0,
                    I_IMAGECALLBACK, 0, 0, I_INDENTCALLBACK, 22};
    EXPECT_EQ(qw_send(ex, CBEM_INSERTITEMW, 0, qwcc_lp(&a)), 0);
    EXPECT_EQ(qw_send(ex, CBEM_INSERTITEMW, 0, qwcc_lp(&b)), 0);  // before "plain"
    EXPECT_EQ(qw_send(ex, CB_GETCOUNT, 0, 0), 2);
    char16_t buf[64];
    EXPECT_EQ(qw_send(ex, CB_GETLBTEXT, 1, qwcc_lp(buf)), 5);
    EXPECT_EQ(std::u16string(buf), u"plain");
    EXPECT_TRUE(qwcc_heard.empty());
    EXPECT_EQ(qw_send(ex, CB_GETLBTEXT, 0, qwcc_lp(buf)), 3);
    EXPECT_EQ(std::u16string(buf), u"cb0");
    ASSERT_EQ(qwcc_heard.size(), 1u);
    EXPECT_EQ(qwcc_heard[0].item, 0);
    EXPECT_EQ(qwcc_heard[0].mask, CBEIF_TEXT);
    EXPECT_EQ(qwcc_heard[0].param, 22);
    // Indent and image asked together, and the answers used.
    QwComboExItem got{CBEIF_INDENT | CBEIF_IMAGE | CBEIF_LPARAM, 0, nullptr, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(qw_send(ex, CBEM_GETITEMW, 0, qwcc_lp(&got)), 1);
    EXPECT_EQ(got.indent, 2);
    EXPECT_EQ(got.image, 7);
    EXPECT_EQ(got.param, 22);
    EXPECT_EQ(qwcc_heard.back().mask, CBEIF_INDENT | CBEIF_IMAGE);
    // Chosen: the field shows the parent's text; the dropped list, whose items the ComboBoxEx
    // draws, asks again as it paints.
    qwcc_heard.clear();
    EXPECT_EQ(qw_send(ex, CB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(qwcc_text(edit), u"cb0");
    EXPECT_EQ(heard(CBEN_GETDISPINFOW), 1u);
    qw_send(ex, CB_SHOWDROPDOWN, 1, 0);
    QwHwnd combo = qw_get_window(ex, GW_CHILD), list = 0;
    for (QwHwnd k = qw_get_window(combo, GW_CHILD); k; k = qw_get_window(k, GW_HWNDNEXT))
        if (qw_get_window_long(k, GWL_ID) == 1000) list = k;
    ASSERT_NE(list, 0u);
    std::vector<std::u16string> texts = painted(list);
    EXPECT_GE(heard(CBEN_GETDISPINFOW), 2u);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], u"cb0");
    EXPECT_EQ(texts[1], u"plain");
    qw_send(ex, CB_SHOWDROPDOWN, 0, 0);
    // Cleared and emptied through to the inner combo; bad input fails.
    EXPECT_EQ(qw_send(ex, CB_SETCURSEL, (uint64_t)-1, 0), CB_ERR);
    EXPECT_EQ(qw_send(ex, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(qwcc_text(edit), u"");
    EXPECT_EQ(qw_send(ex, CB_GETLBTEXT, 2, qwcc_lp(buf)), CB_ERR);
    EXPECT_EQ(qw_send(ex, CBEM_INSERTITEMW, 0, 0), CB_ERR);
    QwComboExItem far{CBEIF_TEXT, 9, plain, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(qw_send(ex, CBEM_INSERTITEMW, 0, qwcc_lp(&far)), CB_ERR);
    EXPECT_EQ(qw_send(ex, CB_RESETCONTENT, 0, 0), CB_OKAY);
    EXPECT_EQ(qw_send(ex, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(qw_send(ex, CBEM_GETITEMW, 0, qwcc_lp(&got)), 0);
}

// ---- Tree view ----

struct QwccTree {
    QwHwnd h;
    QwTreeItem insert(QwTreeItem parent, QwTreeItem after, const char16_t *text, int64_t param = 0) {
        QwTvInsert ins{parent, after, {TVIF_TEXT | TVIF_PARAM, 0, 0, 0, const_cast<char16_t *>(text), 0, 0, 0, 0, param}};
        return (QwTreeItem)qw_send(h, TVM_INSERTITEMW, 0, qwcc_lp(&ins));
    }
    QwTreeItem next(uint32_t how, QwTreeItem t = 0) { return (QwTreeItem)qw_send(h, TVM_GETNEXTITEM, how, (int64_t)t); }
    std::u16string text(QwTreeItem t) {
        char16_t buf[64] = {0};
        QwTvItem it{TVIF_TEXT, t, 0, 0, buf, 64, 0, 0, 0, 0};
        return qw_send(h, TVM_GETITEMW, 0, qwcc_lp(&it)) ? std::u16string(buf) : u"?";
    }
    // The top level's texts in order.
    std::u16string top() {
        std::u16string s;
        for (QwTreeItem t = next(TVGN_ROOT); t; t = next(TVGN_NEXT, t)) s += text(t);
        return s;
    }
};

TEST_F(QwComctl, TreeInsertsAtTheEndsAndAfterAnItem) {
    QwccTree tv{make(u"SysTreeView32", 0)};
    QwTreeItem a = tv.insert(TVI_ROOT, TVI_LAST, u"a");
    tv.insert(TVI_ROOT, TVI_LAST, u"b");
    tv.insert(TVI_ROOT, TVI_LAST, u"c");
    EXPECT_NE(a, 0u);
    EXPECT_EQ(tv.top(), u"abc");
    tv.insert(TVI_ROOT, TVI_FIRST, u"z");
    tv.insert(TVI_ROOT, a, u"x");
    EXPECT_EQ(tv.top(), u"zaxbc");
    QwTreeItem kid = tv.insert(a, TVI_LAST, u"k");
    EXPECT_EQ(tv.insert(0x7FFFFFF0u, TVI_LAST, u"no"), 0u);  // a parent that is not an item
    EXPECT_EQ(tv.insert(TVI_ROOT, kid, u"no"), 0u);          // after an item of another parent
    EXPECT_EQ(qw_send(tv.h, TVM_INSERTITEMW, 0, 0), 0);
    EXPECT_EQ(qw_send(tv.h, TVM_GETCOUNT, 0, 0), 6);
}

TEST_F(QwComctl, TreeWalksCountsAndDeletesSubtrees) {
    QwccTree tv{make(u"SysTreeView32", 0)};
    QwTreeItem a = tv.insert(TVI_ROOT, TVI_LAST, u"a");
    QwTreeItem b = tv.insert(TVI_ROOT, TVI_LAST, u"b");
    QwTreeItem a1 = tv.insert(a, TVI_LAST, u"a1");
    QwTreeItem a2 = tv.insert(a, TVI_LAST, u"a2");
    QwTreeItem a11 = tv.insert(a1, TVI_LAST, u"a11");
    EXPECT_EQ(tv.next(TVGN_ROOT), a);
    EXPECT_EQ(tv.next(TVGN_CHILD, a), a1);
    EXPECT_EQ(tv.next(TVGN_NEXT, a1), a2);
    EXPECT_EQ(tv.next(TVGN_NEXT, a2), 0u);
    EXPECT_EQ(tv.next(TVGN_PARENT, a11), a1);
    EXPECT_EQ(tv.next(TVGN_PARENT, a), 0u);
    EXPECT_EQ(tv.next(TVGN_CHILD, b), 0u);
    EXPECT_EQ(qw_send(tv.h, TVM_GETCOUNT, 0, 0), 5);
    // Painting draws every item, indented by depth.
    std::vector<std::u16string> texts = painted(tv.h);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"a", u"a1", u"a11", u"a2", u"b"}));
    EXPECT_EQ(qw_send(tv.h, TVM_DELETEITEM, 0, (int64_t)a1), 1);
    EXPECT_EQ(qw_send(tv.h, TVM_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(tv.next(TVGN_CHILD, a), a2);
    EXPECT_EQ(qw_send(tv.h, TVM_DELETEITEM, 0, (int64_t)a11), 0);  // gone with its parent
    EXPECT_EQ(tv.next(TVGN_NEXT, a11), 0u);
    EXPECT_EQ(qw_send(tv.h, TVM_DELETEITEM, 0, (int64_t)TVI_ROOT), 1);
    EXPECT_EQ(qw_send(tv.h, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(tv.next(TVGN_ROOT), 0u);
    EXPECT_NE(tv.insert(TVI_ROOT, TVI_LAST, u"again"), 0u);
}

TEST_F(QwComctl, TreeKeepsParamAndChildrenAndAsksForCallbackText) {
    QwccTree tv{make(u"SysTreeView32", 0)};
    QwTreeItem t = tv.insert(TVI_ROOT, TVI_LAST, LPSTR_TEXTCALLBACKW, 31);
    QwTvItem set{TVIF_CHILDREN | TVIF_PARAM, t, 0, 0, nullptr, 0, 0, 0, 1, 99};
    EXPECT_EQ(qw_send(tv.h, TVM_SETITEMW, 0, qwcc_lp(&set)), 1);
    QwTvItem get{TVIF_CHILDREN | TVIF_PARAM, t, 0, 0, nullptr, 0, 0, 0, 0, 0};
    EXPECT_EQ(qw_send(tv.h, TVM_GETITEMW, 0, qwcc_lp(&get)), 1);
    EXPECT_EQ(get.children, 1);
    EXPECT_EQ(get.param, 99);
    EXPECT_TRUE(qwcc_heard.empty());
    EXPECT_EQ(tv.text(t), u"tv99");
    ASSERT_EQ(heard(TVN_GETDISPINFOW), 1u);
    EXPECT_EQ(qwcc_heard[0].item, (int64_t)t);
    EXPECT_EQ(qwcc_heard[0].param, 99);
    EXPECT_EQ(tv.text(t), u"tv99");
    EXPECT_EQ(heard(TVN_GETDISPINFOW), 2u);  // asked every time
    EXPECT_EQ(painted(tv.h), std::vector<std::u16string>{u"tv99"});
    EXPECT_EQ(heard(TVN_GETDISPINFOW), 3u);
    set.item = t + 1000;
    EXPECT_EQ(qw_send(tv.h, TVM_SETITEMW, 0, qwcc_lp(&set)), 0);
    EXPECT_EQ(qw_send(tv.h, TVM_GETITEMW, 0, 0), 0);
}

// A label edited in place: only with TVS_EDITLABELS and when the parent agrees; the edit over
// the item's row after its indent, holding the text, focused; Return keeps the text (set when
// the parent agrees), Escape drops it, TVM_ENDEDITLABELNOW and deleting the item end it.
TEST_F(QwComctl, TreeLabelsAreEditedInPlace) {
    QwccTree plain{make(u"SysTreeView32", 0)};
    QwTreeItem p = plain.insert(TVI_ROOT, TVI_LAST, u"p");
    EXPECT_EQ(qw_send(plain.h, TVM_EDITLABELW, 0, (int64_t)p), 0) << "not editable";
    QwccTree tv{make(u"SysTreeView32", TVS_EDITLABELS)};
    QwTreeItem a = tv.insert(TVI_ROOT, TVI_LAST, u"a", 5);
    QwTreeItem kid = tv.insert(a, TVI_LAST, u"kid", 6);
    qwcc_heard.clear();
    qwcc_refuse_label = 1;
    EXPECT_EQ(qw_send(tv.h, TVM_EDITLABELW, 0, (int64_t)kid), 0) << "the parent refuses";
    ASSERT_EQ(heard(TVN_BEGINLABELEDITW), 1u);
    EXPECT_EQ(qwcc_label_text, u"kid");
    qwcc_refuse_label = 0;
    auto edit_of = [&](QwTreeItem t) {
        QwHwnd e = (QwHwnd)qw_send(tv.h, TVM_EDITLABELW, 0, (int64_t)t);
        EXPECT_EQ((QwHwnd)qw_send(tv.h, TVM_GETEDITCONTROL, 0, 0), e);
        return e;
    };
    QwHwnd e = edit_of(kid);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(qw_get_parent(e), tv.h);
    EXPECT_EQ(qw_get_focus(), e);
    char16_t shown[16] = {};
    qw_get_window_text(e, shown, 16);
    EXPECT_EQ(std::u16string(shown), u"kid");
    QwRect r{};
    qw_get_window_rect(e, &r);
    QwPoint at{r.left, r.top};
    qw_screen_to_client(tv.h, &at);
    EXPECT_EQ(at.x, 2 + 16) << "after one level's indent";
    EXPECT_EQ(at.y, 1 + QW_LIST_ITEM_HEIGHT) << "on the second row";
    // Return keeps the text; a parent that does not agree keeps the old label.
    qw_set_window_text(e, u"child");
    qw_input_key(e, true, VK_RETURN, 0);
    qwt_pump();
    EXPECT_FALSE(qw_is_window(e));
    EXPECT_EQ(qw_send(tv.h, TVM_GETEDITCONTROL, 0, 0), 0);
    ASSERT_EQ(heard(TVN_ENDLABELEDITW), 1u);
    EXPECT_EQ(qwcc_label_text, u"child");
    EXPECT_EQ(tv.text(kid), u"kid");
    qwcc_take_label = 1;
    e = edit_of(kid);
    qw_set_window_text(e, u"child");
    qw_input_key(e, true, VK_RETURN, 0);
    qwt_pump();
    EXPECT_EQ(tv.text(kid), u"child");
    // Escape drops the text: the parent hears none.
    e = edit_of(a);
    qw_set_window_text(e, u"zzz");
    qw_input_key(e, true, VK_ESCAPE, 0);
    qwt_pump();
    EXPECT_EQ(qwcc_label_text, u"(none)");
    EXPECT_EQ(tv.text(a), u"a");
    // Ended at once, keeping or dropping; the item deleted under the edit ends it.
    e = edit_of(a);
    qw_set_window_text(e, u"b");
    EXPECT_EQ(qw_send(tv.h, TVM_ENDEDITLABELNOW, 0, 0), 1);
    EXPECT_EQ(tv.text(a), u"b");
    e = edit_of(a);
    EXPECT_EQ(qw_send(tv.h, TVM_ENDEDITLABELNOW, 1, 0), 1);
    EXPECT_EQ(qwcc_label_text, u"(none)");
    e = edit_of(kid);
    qw_send(tv.h, TVM_DELETEITEM, 0, (int64_t)a);
    EXPECT_FALSE(qw_is_window(e));
    EXPECT_EQ(qw_send(tv.h, TVM_GETEDITCONTROL, 0, 0), 0);
    qwcc_take_label = 0;
}

TEST_F(QwComctl, TreeRefusesInsertsPastItsCapacity) {
    QwccTree tv{make(u"SysTreeView32", 0)};
    qwt_treeview_capacity(2);
    EXPECT_NE(tv.insert(TVI_ROOT, TVI_LAST, u"a"), 0u);
    EXPECT_NE(tv.insert(TVI_ROOT, TVI_LAST, u"b"), 0u);
    EXPECT_EQ(tv.insert(TVI_ROOT, TVI_LAST, u"c"), 0u);
    EXPECT_EQ(qw_send(tv.h, TVM_GETCOUNT, 0, 0), 2);
}

// ---- List view ----

// The views keep colours of their own: the default until set (a tree answers -1 for it), the
// previous one answered by a tree's setter; the background is what they paint under the items.
TEST_F(QwComctl, TreeAndListViewColours) {
    QwccTree tv{make(u"SysTreeView32", 0)};
    tv.insert(TVI_ROOT, TVI_LAST, u"a");
    EXPECT_EQ(qw_send(tv.h, TVM_GETBKCOLOR, 0, 0), -1);
    EXPECT_EQ(qw_send(tv.h, TVM_SETBKCOLOR, 0, (int64_t)QW_RGB(0, 0, 255)), -1);
    EXPECT_EQ(qw_send(tv.h, TVM_SETBKCOLOR, 0, (int64_t)QW_RGB(0, 255, 0)), (int64_t)QW_RGB(0, 0, 255));
    EXPECT_EQ(qw_send(tv.h, TVM_SETTEXTCOLOR, 0, (int64_t)QW_RGB(255, 0, 0)), -1);
    EXPECT_EQ(qw_send(tv.h, TVM_GETTEXTCOLOR, 0, 0), (int64_t)QW_RGB(255, 0, 0));
    QwHwnd lv = make(u"SysListView32", 0);
    EXPECT_EQ(qw_send(lv, LVM_GETBKCOLOR, 0, 0), (int64_t)qw_get_sys_color(COLOR_WINDOW));
    EXPECT_EQ(qw_send(lv, LVM_SETBKCOLOR, 0, (int64_t)QW_RGB(0, 255, 0)), 1);
    EXPECT_EQ(qw_send(lv, LVM_SETTEXTBKCOLOR, 0, (int64_t)CLR_NONE), 1);
    EXPECT_EQ(qw_send(lv, LVM_GETBKCOLOR, 0, 0), (int64_t)QW_RGB(0, 255, 0));
    EXPECT_EQ(qw_send(lv, LVM_GETTEXTBKCOLOR, 0, 0), (int64_t)CLR_NONE);
    for (QwHwnd w : {tv.h, lv}) {
        qw_invalidate_rect(w, nullptr, true);
        qw_update_window(w);
        QwHdc dc = qw_get_dc(w);
        QwRect c;
        qw_get_client_rect(w, &c);
        EXPECT_EQ(qw_get_pixel(dc, c.right - 4, c.bottom - 4), QW_RGB(0, 255, 0));
        qw_release_dc(w, dc);
    }
}

TEST_F(QwComctl, ListViewColumns) {
    QwHwnd lv = make(u"SysListView32", LVS_REPORT);
    const char16_t *names[] = {u"Name", u"Size", u"Kind"};
    for (int32_t k = 0; k < 3; k++) {
        QwLvColumn c{LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM, k == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT, 50 + k,
                     const_cast<char16_t *>(names[k]), 0, k};
        EXPECT_EQ(qw_send(lv, LVM_INSERTCOLUMNW, (uint64_t)k, qwcc_lp(&c)), k);
    }
    QwLvColumn width_only{LVCF_WIDTH, 9, 80, nullptr, 0, 9};
    EXPECT_EQ(qw_send(lv, LVM_SETCOLUMNW, 1, qwcc_lp(&width_only)), 1);
    char16_t renamed[] = u"Bytes";
    QwLvColumn text_only{LVCF_TEXT, 0, 0, renamed, 0, 0};
    EXPECT_EQ(qw_send(lv, LVM_SETCOLUMNW, 1, qwcc_lp(&text_only)), 1);
    char16_t buf[32];
    QwLvColumn got{LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM, 0, 0, buf, 32, 0};
    EXPECT_EQ(qw_send(lv, LVM_GETCOLUMNW, 1, qwcc_lp(&got)), 1);
    EXPECT_EQ(got.fmt, LVCFMT_RIGHT);
    EXPECT_EQ(got.cx, 80);
    EXPECT_EQ(std::u16string(buf), u"Bytes");
    EXPECT_EQ(got.sub_item, 1);
    EXPECT_EQ(qw_send(lv, LVM_GETCOLUMNWIDTH, 2, 0), 52);
    int32_t count = 0;
    while (qw_send(lv, LVM_GETCOLUMNW, (uint64_t)count, qwcc_lp(&got))) count++;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(qw_send(lv, LVM_SETCOLUMNW, 3, qwcc_lp(&width_only)), 0);
    EXPECT_EQ(qw_send(lv, LVM_INSERTCOLUMNW, 0, 0), -1);
    int32_t deleted = 0;
    while (qw_send(lv, LVM_DELETECOLUMN, 0, 0)) deleted++;
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(qw_send(lv, LVM_GETCOLUMNW, 0, qwcc_lp(&got)), 0);
}

TEST_F(QwComctl, ListViewItemsTakeTheirCallbackTextsFromTheParent) {
    QwHwnd lv = make(u"SysListView32", LVS_REPORT);
    for (int32_t k = 0; k < 3; k++) {
        QwLvColumn c{LVCF_WIDTH | LVCF_SUBITEM, 0, 60, nullptr, 0, k};
        qw_send(lv, LVM_INSERTCOLUMNW, (uint64_t)k, qwcc_lp(&c));
    }
    for (int32_t i = 0; i < 3; i++) {
        QwLvItem it{LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, 100, 0, 0, 0, LPSTR_TEXTCALLBACKW, 0, I_IMAGECALLBACK, 40 + i, 0};
        EXPECT_EQ(qw_send(lv, LVM_INSERTITEMW, 0, qwcc_lp(&it)), i);  // past the end: appended
        for (int32_t k = 1; k < 3; k++) {
            QwLvItem sub{LVIF_TEXT, i, k, 0, 0, LPSTR_TEXTCALLBACKW, 0, 0, 0, 0};
            EXPECT_EQ(qw_send(lv, LVM_SETITEMW, 0, qwcc_lp(&sub)), 1);
        }
    }
    EXPECT_EQ(qw_send(lv, LVM_GETITEMCOUNT, 0, 0), 3);
    char16_t buf[32];
    QwLvItem get{0, 0, 2, 0, 0, buf, 32, 0, 0, 0};
    EXPECT_EQ(qw_send(lv, LVM_GETITEMTEXTW, 1, qwcc_lp(&get)), 5);
    EXPECT_EQ(std::u16string(buf), u"lv1.2");
    ASSERT_EQ(heard(LVN_GETDISPINFOW), 1u);
    EXPECT_EQ(qwcc_heard[0].param, 41);
    EXPECT_EQ(qwcc_heard[0].sub, 2);
    QwLvItem img{LVIF_IMAGE | LVIF_PARAM, 2, 0, 0, 0, nullptr, 0, 0, 0, 0};
    EXPECT_EQ(qw_send(lv, LVM_GETITEMW, 0, qwcc_lp(&img)), 1);
    EXPECT_EQ(img.image, 5);
    EXPECT_EQ(img.param, 42);
    // A label set is kept; a sub-item set to the callback text is asked for.
    char16_t hello[] = u"hello";
    QwLvItem label{LVIF_TEXT, 0, 0, 0, 0, hello, 0, 0, 0, 0};
    EXPECT_EQ(qw_send(lv, LVM_SETITEMW, 0, qwcc_lp(&label)), 1);
    char16_t kept[] = u"kept";
    QwLvItem sub{LVIF_TEXT, 1, 2, 0, 0, kept, 0, 0, 0, 0};
    EXPECT_EQ(qw_send(lv, LVM_SETITEMW, 0, qwcc_lp(&sub)), 1);
    qwcc_heard.clear();
    get.sub_item = 0;
    qw_send(lv, LVM_GETITEMTEXTW, 0, qwcc_lp(&get));
    EXPECT_EQ(std::u16string(buf), u"hello");
    EXPECT_TRUE(qwcc_heard.empty());
    std::vector<std::u16string> texts = painted(lv);
    EXPECT_EQ(texts.size(), 3u + 9u);  // three headers, then three cells a row
    EXPECT_EQ(texts[3], u"hello");
    EXPECT_EQ(texts[4], u"lv0.1");
    EXPECT_EQ(texts[8], u"kept");
    EXPECT_EQ(texts[11], u"lv2.2");
    // Bad input, capacity, and emptying.
    QwLvItem stale{LVIF_TEXT, 7, 0, 0, 0, hello, 0, 0, 0, 0};
    EXPECT_EQ(qw_send(lv, LVM_SETITEMW, 0, qwcc_lp(&stale)), 0);
    EXPECT_EQ(qw_send(lv, LVM_GETITEMTEXTW, 9, qwcc_lp(&get)), 0);
    EXPECT_EQ(qw_send(lv, LVM_INSERTITEMW, 0, 0), -1);
    qwt_listview_capacity(3);
    EXPECT_EQ(qw_send(lv, LVM_INSERTITEMW, 0, qwcc_lp(&label)), -1);
    EXPECT_EQ(qw_send(lv, LVM_DELETEALLITEMS, 0, 0), 1);
    EXPECT_EQ(qw_send(lv, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(qw_send(lv, LVM_INSERTITEMW, 0, qwcc_lp(&label)), 0);
}

TEST_F(QwComctl, ListViewRowsScrollToShowAnItemAndFollowTheBar) {
    QwHwnd lv = make(u"SysListView32", LVS_REPORT | WS_VSCROLL, 200, 120);
    QwLvColumn c{LVCF_WIDTH | LVCF_TEXT, 0, 120, const_cast<char16_t *>(u"Name"), 0, 0};
    qw_send(lv, LVM_INSERTCOLUMNW, 0, qwcc_lp(&c));
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < 20; i++) names.push_back(u"i" + std::u16string(1, (char16_t)(u'A' + i)));
    for (int32_t i = 0; i < 20; i++) {
        QwLvItem it{LVIF_TEXT, i, 0, 0, 0, const_cast<char16_t *>(names[(size_t)i].c_str()), 0, 0, 0, 0};
        qw_send(lv, LVM_INSERTITEMW, 0, qwcc_lp(&it));
    }
    int32_t page = (int32_t)qw_send(lv, LVM_GETCOUNTPERPAGE, 0, 0);
    ASSERT_GT(page, 1);
    ASSERT_LT(page, 20);
    QwPoint a{}, b{};
    qw_send(lv, LVM_GETITEMPOSITION, 0, qwcc_lp(&a));
    qw_send(lv, LVM_GETITEMPOSITION, 1, qwcc_lp(&b));
    int32_t row = b.y - a.y;
    // What shows, and what the bar and a click find, for the first row shown.
    auto shows = [&](int32_t top) {
        EXPECT_EQ(qw_send(lv, LVM_GETTOPINDEX, 0, 0), top);
        std::vector<std::u16string> texts = painted(lv);
        // The header, then a page of whole rows from the first shown (and a row partly shown).
        ASSERT_GE(texts.size(), 1u + (size_t)page) << top;
        ASSERT_LE(texts.size(), 2u + (size_t)page) << top;
        EXPECT_EQ(texts[1], names[(size_t)top]);
        EXPECT_EQ(texts[(size_t)page], names[(size_t)(top + page - 1)]);
        QwScrollInfo si{SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(qw_get_scroll_info(lv, SB_VERT, &si));
        EXPECT_EQ(si.pos, top);
        EXPECT_EQ(si.page, (uint32_t)page);
        EXPECT_EQ(si.max, 19);
        QwLvHitTestInfo hit{{5, a.y + 1}, 0, 0, 0};
        EXPECT_EQ(qw_send(lv, LVM_HITTEST, 0, qwcc_lp(&hit)), top);
        QwPoint at{};
        qw_send(lv, LVM_GETITEMPOSITION, (uint64_t)top, qwcc_lp(&at));
        EXPECT_EQ(at.y, a.y);
    };
    shows(0);
    EXPECT_EQ(qw_send(lv, LVM_ENSUREVISIBLE, page - 1, 0), 1);  // already shown: nothing moves
    shows(0);
    EXPECT_EQ(qw_send(lv, LVM_ENSUREVISIBLE, 15, 0), 1);  // the least scroll: 15 the last row
    shows(15 - page + 1);
    EXPECT_EQ(qw_send(lv, LVM_ENSUREVISIBLE, 2, 0), 1);
    shows(2);
    EXPECT_EQ(qw_send(lv, LVM_ENSUREVISIBLE, 20, 0), 0);
    EXPECT_EQ(qw_send(lv, LVM_ENSUREVISIBLE, (uint64_t)-1, 0), 0);
    shows(2);
    qw_send(lv, WM_VSCROLL, SB_BOTTOM, 0);  // the last page, never past it
    shows(20 - page);
    qw_send(lv, WM_VSCROLL, SB_LINEUP, 0);
    shows(19 - page);
    qw_send(lv, WM_VSCROLL, SB_THUMBPOSITION | 3 << 16, 0);
    shows(3);
    EXPECT_EQ(qw_send(lv, LVM_SCROLL, 0, 2 * row), 1);
    shows(5);
    qw_send(lv, WM_MOUSEWHEEL, (uint64_t)WHEEL_DELTA << 16, 0);  // a notch up: three rows
    shows(2);
    qw_send(lv, WM_VSCROLL, SB_TOP, 0);
    shows(0);
    // Down past the last row shown selects the next item and brings it into view.
    QwLvItem sel{LVIF_STATE, page - 1, 0, LVIS_SELECTED, LVIS_SELECTED, nullptr, 0, 0, 0, 0};
    qw_send(lv, LVM_SETITEMSTATE, (uint64_t)(page - 1), qwcc_lp(&sel));
    qw_send(lv, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(qw_send(lv, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED), page);
    shows(1);
    // Fewer items than a page: back to the top, the bar with nothing to scroll.
    for (int32_t i = 19; i >= page / 2; i--) qw_send(lv, LVM_DELETEITEM, (uint64_t)i, 0);
    EXPECT_EQ(qw_send(lv, LVM_GETTOPINDEX, 0, 0), 0);
}

// ---- Tab control ----

TEST_F(QwComctl, TabsKeepTheirTextsAndTellAClickedChoice) {
    QwHwnd tab = make(u"SysTabControl32", 0, 400, 100);
    const char16_t *names[] = {u"One", u"Two", u"Three"};
    for (const char16_t *n : names) {
        QwTcItem it{TCIF_TEXT, 0, 0, const_cast<char16_t *>(n), 0, 0, 0};
        int64_t count = qw_send(tab, TCM_GETITEMCOUNT, 0, 0);
        EXPECT_EQ(qw_send(tab, TCM_INSERTITEMW, (uint64_t)count, qwcc_lp(&it)), count);
    }
    EXPECT_EQ(qw_send(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    std::u16string long_text(511, u'w');
    long_text[0] = u'A';
    long_text[510] = u'Z';
    QwTcItem set{TCIF_TEXT, 0, 0, long_text.data(), 0, 0, 0};
    EXPECT_EQ(qw_send(tab, TCM_SETITEMW, 1, qwcc_lp(&set)), 1);
    std::vector<char16_t> buf(512, u'#');
    QwTcItem get{TCIF_TEXT, 0, 0, buf.data(), 512, 0, 0};
    EXPECT_EQ(qw_send(tab, TCM_GETITEMW, 1, qwcc_lp(&get)), 1);
    EXPECT_EQ(std::u16string(buf.data()), long_text);
    EXPECT_EQ(qw_send(tab, TCM_GETITEMW, 3, qwcc_lp(&get)), 0);
    EXPECT_EQ(qw_send(tab, TCM_SETITEMW, 0, 0), 0);
    // A click on the third tab.
    EXPECT_EQ(qw_send(tab, TCM_GETCURSEL, 0, 0), 0);
    QwRect r;
    ASSERT_EQ(qw_send(tab, TCM_GETITEMRECT, 2, qwcc_lp(&r)), 1);
    qwcc_refuse_change = 1;
    ASSERT_TRUE(qwt_click(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    qwt_pump();
    EXPECT_EQ(heard(TCN_SELCHANGING), 1u);
    EXPECT_EQ(heard(TCN_SELCHANGE), 0u);
    EXPECT_EQ(qw_send(tab, TCM_GETCURSEL, 0, 0), 0);
    qwcc_refuse_change = 0;
    qwt_click(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    qwt_pump();
    EXPECT_EQ(heard(TCN_SELCHANGE), 1u);
    EXPECT_EQ(qw_send(tab, TCM_GETCURSEL, 0, 0), 2);
    std::vector<std::u16string> texts = painted(tab);
    // The newest paint's tabs (the long one reaches past the window, so earlier pictures of it
    // stay on the list).
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[texts.size() - 3], u"One");
    EXPECT_EQ(texts.back(), u"Three");
}

// A rectangle as its four numbers, for the messages of a failed comparison.
static std::string qwcc_rect(const QwRect &r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

// TCM_SETITEMSIZE with TCS_FIXEDWIDTH gives every tab its width and the rows their height; with
// TCS_MULTILINE tabs that do not fit wrap into a further row, the first row nearest the display
// area, which TCM_ADJUSTRECT leaves beside the rows on the tabs' side.
TEST_F(QwComctl, TabSizesRowsAndSides) {
    const struct {
        uint32_t style;
        QwRect first, third, area;  // tab 0, tab 2 (the second row), the display area
    } cases[] = {
        {TCS_FIXEDWIDTH | TCS_MULTILINE, {0, 24, 90, 48}, {0, 0, 90, 24}, {2, 50, 198, 198}},
        {TCS_FIXEDWIDTH | TCS_MULTILINE | TCS_BOTTOM, {0, 152, 90, 176}, {0, 176, 90, 200}, {2, 2, 198, 150}},
        {TCS_FIXEDWIDTH | TCS_MULTILINE | TCS_VERTICAL, {24, 0, 48, 90}, {0, 0, 24, 90}, {50, 2, 198, 198}},
        {TCS_FIXEDWIDTH | TCS_MULTILINE | TCS_VERTICAL | TCS_RIGHT, {152, 0, 176, 90}, {176, 0, 200, 90}, {2, 2, 150, 198}},
        {TCS_FIXEDWIDTH, {0, 0, 90, 24}, {180, 0, 270, 24}, {2, 26, 198, 198}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.style);
        QwHwnd tab = make(u"SysTabControl32", c.style, 200, 200);
        for (int i = 0; i < 3; i++) {
            QwTcItem it{TCIF_TEXT | TCIF_STATE, 1u << i, 0xFFFF, const_cast<char16_t *>(u"x"), 0, 0, 0};
            qw_send(tab, TCM_INSERTITEMW, (uint64_t)i, qwcc_lp(&it));
        }
        EXPECT_EQ(qw_send(tab, TCM_SETITEMSIZE, 0, 90 | 24 << 16), 0);
        EXPECT_EQ(qw_send(tab, TCM_GETROWCOUNT, 0, 0), c.style & TCS_MULTILINE ? 2 : 1);
        QwRect r{};
        ASSERT_EQ(qw_send(tab, TCM_GETITEMRECT, 0, qwcc_lp(&r)), 1);
        EXPECT_EQ(qwcc_rect(r), qwcc_rect(c.first));
        ASSERT_EQ(qw_send(tab, TCM_GETITEMRECT, 2, qwcc_lp(&r)), 1);
        EXPECT_EQ(qwcc_rect(r), qwcc_rect(c.third));
        QwRect area{0, 0, 200, 200};
        qw_send(tab, TCM_ADJUSTRECT, 0, qwcc_lp(&area));
        EXPECT_EQ(qwcc_rect(area), qwcc_rect(c.area));
        qw_send(tab, TCM_ADJUSTRECT, 1, qwcc_lp(&area));
        EXPECT_EQ(qwcc_rect(area), "0 0 200 200");
        // A click on the second row's tab selects it.
        QwRect third = c.third;
        ASSERT_TRUE(qwt_click(tab, (third.left + third.right) / 2, (third.top + third.bottom) / 2));
        qwt_pump();
        EXPECT_EQ(qw_send(tab, TCM_GETCURSEL, 0, 0), 2);
        QwTcItem st{TCIF_STATE, 0, 0xFFFF, nullptr, 0, 0, 0};
        ASSERT_EQ(qw_send(tab, TCM_GETITEMW, 1, qwcc_lp(&st)), 1);
        EXPECT_EQ(st.state, 2u);
        EXPECT_EQ(qw_send(tab, TCM_SETITEMSIZE, 0, 0), 90 | 24 << 16);
        qw_destroy_window(tab);
    }
}

// ---- MDI client ----

struct QwccMdi {
    QwHwnd client;
    QwHwnd create(int32_t x, int32_t y, int32_t cx, int32_t cy, const char16_t *title = u"doc", uint32_t style = 0) {
        QwMdiCreate cs{u"QwccChild", title, 0, x, y, cx, cy, style, 0};
        return (QwHwnd)qw_send(client, WM_MDICREATE, 0, qwcc_lp(&cs));
    }
    QwRect rect(QwHwnd c) { return qw_window(c)->rect; }
};

// A client made with scroll bars shows each only while a child lies beyond its side: none
// empty (the minimised editor's strip), the vertical one for a child reaching below, none again
// once that child goes.
TEST_F(QwComctl, MdiClientScrollBarsShowOnlyForChildrenBeyondIt) {
    QwClientCreate ccs{0, 0x4000};
    QwHwnd client = qw_create_window(0, u"MDIClient", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, 400,
                                     300, parent, 1, qwcc_lp(&ccs));
    ASSERT_NE(client, 0u);
    auto bars = [&] { return (uint32_t)qw_get_window_long(client, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL); };
    EXPECT_EQ(bars(), 0u) << "empty";
    QwccMdi mdi{client};
    QwHwnd inside = mdi.create(10, 10, 100, 100);
    EXPECT_EQ(bars(), 0u) << "a child that fits";
    QwHwnd below = mdi.create(10, 250, 100, 100);
    EXPECT_EQ(bars(), WS_VSCROLL);
    qw_send(client, WM_MDIDESTROY, below, 0);
    EXPECT_EQ(bars(), 0u);
    qw_send(client, WM_MDIDESTROY, inside, 0);
    QwHwnd plain = qw_create_window(0, u"MDIClient", u"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, parent, 2, 0);
    QwccMdi other{plain};
    other.create(300, 250, 200, 200);
    EXPECT_EQ((uint32_t)qw_get_window_long(plain, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), 0u) << "none it was not made with";
}

TEST_F(QwComctl, MdiCreatesChildrenWhereAskedOrOnTheCascade) {
    QwClientCreate ccs{0, 0x4000};
    QwHwnd client = qw_create_window(0, u"MDIClient", u"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, parent, 1,
                                     qwcc_lp(&ccs));
    ASSERT_NE(client, 0u);
    QwccMdi mdi{client};
    QwHwnd first = mdi.create(10, 20, 100, 80, u"First", WS_CAPTION);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(qw_get_parent(first), client);
    EXPECT_EQ(qwcc_class(first), u"QwccChild");
    EXPECT_EQ(qwcc_text(first), u"First");
    EXPECT_TRUE(qw_get_window_long(first, GWL_STYLE) & WS_CAPTION);
    EXPECT_EQ(qw_get_window_long(first, GWL_ID), 0x4000);
    QwRect r = mdi.rect(first);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{10, 20, 110, 100}));
    QwHwnd second = mdi.create(CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    r = mdi.rect(second);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{20, 20, 320, 245}));
    for (int k = 2; k < 20; k++) mdi.create(CW_USEDEFAULT, CW_USEDEFAULT, 10, 10);
    QwHwnd twentieth = mdi.create(CW_USEDEFAULT, CW_USEDEFAULT, 10, 10);
    r = mdi.rect(twentieth);
    EXPECT_EQ(r.left, 0);    // 400 modulo 400
    EXPECT_EQ(r.top, 100);   // 400 modulo 300
    // The cascade steps by the children there: one made after others went takes the place of the
    // first gone, and one made in an emptied client is at its top-left again.
    QwHwnd other = qw_create_window(0, u"MDIClient", u"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, parent, 2, 0);
    QwccMdi again{other};
    QwHwnd a = again.create(CW_USEDEFAULT, CW_USEDEFAULT, 10, 10), b = again.create(CW_USEDEFAULT, CW_USEDEFAULT, 10, 10);
    qw_send(other, WM_MDIDESTROY, b, 0);
    QwHwnd c = again.create(CW_USEDEFAULT, CW_USEDEFAULT, 10, 10);
    EXPECT_EQ((std::vector<int32_t>{again.rect(a).left, again.rect(c).left, again.rect(c).top}), (std::vector<int32_t>{0, 20, 20}));
    qw_send(other, WM_MDIDESTROY, a, 0);
    qw_send(other, WM_MDIDESTROY, c, 0);
    r = again.rect(again.create(CW_USEDEFAULT, CW_USEDEFAULT, 10, 10));
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top}), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(qw_send(client, WM_MDICREATE, 0, 0), 0);
    QwMdiCreate bad{u"NoSuchClass", u"", 0, 0, 0, 10, 10, 0, 0};
    EXPECT_EQ(qw_send(client, WM_MDICREATE, 0, qwcc_lp(&bad)), 0);
}

TEST_F(QwComctl, MdiMaximisesDestroysAndActivates) {
    QwHwnd client = qw_create_window(0, u"MDIClient", u"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, parent, 1, 0);
    QwccMdi mdi{client};
    QwHwnd a = mdi.create(0, 0, 50, 50), b = mdi.create(60, 0, 50, 50);
    bool zoomed = true;
    EXPECT_EQ((QwHwnd)qw_send(client, WM_MDIGETACTIVE, 0, qwcc_lp(&zoomed)), b);
    EXPECT_FALSE(zoomed);
    qw_send(client, WM_MDIMAXIMIZE, a, 0);
    QwRect r = mdi.rect(a);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{0, 0, 400, 300}));
    EXPECT_EQ((QwHwnd)qw_send(client, WM_MDIGETACTIVE, 0, qwcc_lp(&zoomed)), a);
    EXPECT_TRUE(zoomed);
    qwcc_child_msgs.clear();
    EXPECT_EQ(qw_send(client, WM_MDIDESTROY, a, 0), 0);
    EXPECT_FALSE(qw_is_window(a));
    EXPECT_EQ((QwHwnd)qw_send(client, WM_MDIGETACTIVE, 0, 0), b);
    EXPECT_EQ(qwcc_child_msgs.size(), 1u);  // b told it is active again
    EXPECT_EQ(qw_send(client, WM_MDIREFRESHMENU, 0, 0), 0);
    EXPECT_EQ(qw_send(client, WM_MDIDESTROY, a, 0), 0);  // stale: nothing happens
    qw_destroy_window(b);                                 // gone behind the client's back
    EXPECT_EQ(qw_send(client, WM_MDIGETACTIVE, 0, 0), 0);
}

// ---- Property sheets ----

struct QwccSheet {
    std::vector<uint16_t> tmpl = qwcc_template(u"Page");
    QwPropSheetPage page(int64_t param, QwWndProc proc = qwcc_page_proc) {
        return QwPropSheetPage{sizeof(QwPropSheetPage), PSP_DLGINDIRECT | PSP_USETITLE, tmpl.data(), u"General", proc,
                               param, nullptr, nullptr, nullptr};
    }
    int64_t open(uint32_t flags, const QwPropSheetPage *pages, uint32_t n, QwHwnd owner) {
        QwPropSheetHeader psh{sizeof(QwPropSheetHeader), flags, owner, u"Sheet", n, 0, pages, nullptr,
                              qwcc_sheet_callback, 0, 0};
        return qw_property_sheet(&psh);
    }
};

TEST_F(QwComctl, PropertySheetsAnswerAModelessWindowWithTheButtonsOfTheirKind) {
    QwccSheet s;
    QwPropSheetPage p = s.page(5);
    const uint32_t base = PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_MODELESS;
    int64_t sheet = s.open(base, &p, 1, parent);
    ASSERT_GT(sheet, 0);
    EXPECT_EQ(qwcc_class((QwHwnd)sheet), u"#32770");
    EXPECT_EQ(qwcc_text((QwHwnd)sheet), u"Sheet");
    EXPECT_EQ(qwcc_sheet_calls, (std::vector<int32_t>{PSCB_PRECREATE, PSCB_INITIALIZED}));
    EXPECT_EQ(qwcc_sheet_seen, (QwHwnd)sheet);
    QwHwnd tab = (QwHwnd)qw_send((QwHwnd)sheet, PSM_GETTABCONTROL, 0, 0);
    EXPECT_EQ(qwcc_class(tab), u"SysTabControl32");
    EXPECT_EQ(qw_send(tab, TCM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(qwcc_page_param, 5);
    struct Kind {
        uint32_t flags;
        std::vector<uint64_t> present, absent;
    };
    const Kind kinds[] = {
        {0, {IDOK, IDCANCEL, ID_APPLY_NOW}, {IDHELP, ID_PSBACK}},
        {PSH_NOAPPLYNOW | PSH_HASHELP, {IDOK, IDCANCEL, IDHELP}, {ID_APPLY_NOW}},
        {PSH_WIZARD, {ID_PSBACK, ID_PSNEXT, ID_PSFINISH}, {IDOK, ID_APPLY_NOW}},
        {PSH_WIZARD97 | PSH_NOAPPLYNOW | PSH_HEADER | PSH_WATERMARK, {ID_PSBACK, ID_PSNEXT, ID_PSFINISH}, {IDOK}},
    };
    for (const Kind &k : kinds) {
        QwHwnd h = (QwHwnd)s.open(base | k.flags, &p, 1, parent);
        ASSERT_NE(h, 0u) << k.flags;
        for (uint64_t id : k.present) EXPECT_NE(qwcc_child_by_id(h, id), 0u) << k.flags << " " << id;
        for (uint64_t id : k.absent) EXPECT_EQ(qwcc_child_by_id(h, id), 0u) << k.flags << " " << id;
        qw_destroy_window(h);
    }
    EXPECT_EQ(s.open(base, &p, 0, parent), -1);                // no pages
    EXPECT_EQ(qw_property_sheet(nullptr), -1);
    QwPropSheetPage no_template = p;
    no_template.flags = PSP_USETITLE;
    EXPECT_EQ(s.open(base, &no_template, 1, parent), -1);
    qw_destroy_window((QwHwnd)sheet);
    EXPECT_EQ(qw_property_page_count(), 0u);
}

TEST_F(QwComctl, PropertyPagesAreAddedSelectedAskedAndRemoved) {
    QwccSheet s;
    QwPropSheetPage first = s.page(1);
    QwHwnd sheet = (QwHwnd)s.open(PSH_PROPSHEETPAGE | PSH_MODELESS, &first, 1, parent);
    ASSERT_NE(sheet, 0u);
    QwHwnd tab = (QwHwnd)qw_send(sheet, PSM_GETTABCONTROL, 0, 0);
    QwHwnd first_window = (QwHwnd)qw_send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    ASSERT_NE(first_window, 0u);
    QwPropSheetPage second = s.page(2, qwcc_answering_page_proc);
    second.title = u"Second";
    QwPropPage added = qw_create_property_sheet_page(&second);
    QwPropPage spare = qw_create_property_sheet_page(&second);
    ASSERT_NE(added, 0u);
    EXPECT_EQ(qw_send(sheet, PSM_ADDPAGE, 0, added), 1);
    EXPECT_EQ(qw_send(sheet, PSM_ADDPAGE, 0, added), 0);  // held already
    EXPECT_EQ(qw_send(tab, TCM_GETITEMCOUNT, 0, 0), 2);
    char16_t buf[32];
    QwTcItem it{TCIF_TEXT, 0, 0, buf, 32, 0, 0};
    qw_send(tab, TCM_GETITEMW, 1, qwcc_lp(&it));
    EXPECT_EQ(std::u16string(buf), u"Second");
    EXPECT_EQ(qw_send(sheet, PSM_SETCURSEL, 0, added), 1);
    QwHwnd second_window = (QwHwnd)qw_send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    EXPECT_NE(second_window, first_window);
    EXPECT_TRUE(qw_is_window_visible(second_window));
    EXPECT_FALSE(qw_is_window_visible(first_window));
    EXPECT_EQ(qw_send(tab, TCM_GETCURSEL, 0, 0), 1);
    // The template's controls, with their ids: the placeholder can be destroyed.
    QwHwnd edit = qwcc_child_by_id(second_window, 100);
    EXPECT_EQ(qwcc_class(edit), u"Edit");
    EXPECT_EQ(qwcc_text(edit), u"typed");
    EXPECT_TRUE(qw_destroy_window(qwcc_child_by_id(second_window, 1)));
    // The first nonzero answer of the pages.
    EXPECT_EQ(qw_send(sheet, PSM_QUERYSIBLINGS, 3, 4), 42);
    qwcc_sibling_answer = 9;
    EXPECT_EQ(qw_send(sheet, PSM_QUERYSIBLINGS, 3, 4), 9);
    // Removed by handle, then by index.
    EXPECT_EQ(qw_send(sheet, PSM_REMOVEPAGE, 0, added), 1);
    EXPECT_FALSE(qw_is_window(second_window));
    EXPECT_EQ(qw_send(tab, TCM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ((QwHwnd)qw_send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), first_window);
    EXPECT_EQ(qw_send(sheet, PSM_REMOVEPAGE, 0, added), 0);
    EXPECT_EQ(qw_send(sheet, PSM_REMOVEPAGE, 5, 0), 0);
    EXPECT_EQ(qw_send(sheet, PSM_REMOVEPAGE, 0, 0), 1);
    EXPECT_FALSE(qw_is_window(first_window));
    EXPECT_EQ(qw_send(tab, TCM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(qw_send(sheet, PSM_SETCURSEL, 0, 0), 0);
    // A page never added is freed by its own call; one held is not.
    EXPECT_EQ(qw_property_page_count(), 1u);
    EXPECT_EQ(qw_send(sheet, PSM_ADDPAGE, 0, spare), 1);
    EXPECT_FALSE(qw_destroy_property_sheet_page(spare));
    qw_destroy_window(sheet);
    EXPECT_EQ(qw_property_page_count(), 0u);
    QwPropPage lone = qw_create_property_sheet_page(&second);
    EXPECT_TRUE(qw_destroy_property_sheet_page(lone));
    EXPECT_FALSE(qw_destroy_property_sheet_page(lone));
    EXPECT_EQ(qw_create_property_sheet_page(nullptr), 0u);
}

// Pages that record the notifications they get (page param, code, lParam) and answer from a
// table: a code found there is handled, its answer left in DWLP_MSGRESULT.
struct QwccNote {
    int64_t page;
    int32_t code;
    int64_t lparam;
    bool operator==(const QwccNote &) const = default;
};
std::vector<QwccNote> qwcc_notes;
std::vector<std::pair<int32_t, int64_t>> qwcc_answers;  // (code, answer) of page 2
std::unordered_map<QwHwnd, int64_t> qwcc_page_of;

int64_t qwcc_noting_page_proc(QwHwnd h, uint32_t msg, uint64_t, int64_t lp) {
    if (msg == WM_INITDIALOG) qwcc_page_of[h] = ((const QwPropSheetPage *)(intptr_t)lp)->param;
    if (msg != WM_NOTIFY) return 0;
    const QwPshNotify *n = (const QwPshNotify *)(intptr_t)lp;
    qwcc_notes.push_back({qwcc_page_of[h], n->hdr.code, n->lparam});
    qw_set_window_long(h, DWLP_MSGRESULT, 77);  // left over: an unhandled answer is 0, not this
    if (qwcc_page_of[h] != 2) return 0;
    for (auto &[code, answer] : qwcc_answers)
        if (code == n->hdr.code) {
            qw_set_window_long(h, DWLP_MSGRESULT, answer);
            return 1;
        }
    return 0;
}

struct QwccNotedSheet : QwccSheet {
    QwPropSheetPage pages[3] = {page(1, qwcc_noting_page_proc), page(2, qwcc_noting_page_proc),
                                page(3, qwcc_noting_page_proc)};
    QwHwnd open(uint32_t flags, QwHwnd owner) {
        qwcc_notes.clear();
        qwcc_answers.clear();
        qwcc_page_of.clear();
        QwHwnd h = (QwHwnd)QwccSheet::open(PSH_PROPSHEETPAGE | PSH_MODELESS | flags, pages, 3, owner);
        qwcc_notes.clear();
        return h;
    }
};

bool qwcc_shown(QwHwnd sheet, uint64_t id) {
    QwHwnd b = qwcc_child_by_id(sheet, id);
    return b && qw_is_window_visible(b);
}
bool qwcc_enabled(QwHwnd sheet, uint64_t id) {
    QwHwnd b = qwcc_child_by_id(sheet, id);
    return b && qw_is_window_enabled(b);
}
int64_t qwcc_current(QwHwnd sheet) {
    QwHwnd w = (QwHwnd)qw_send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    return w ? qwcc_page_of[w] : 0;
}

TEST_F(QwComctl, PropertySheetPagesAreToldOfTabChangesAndTheirAnswersRead) {
    QwccNotedSheet s;
    QwHwnd sheet = s.open(0, parent);
    ASSERT_NE(sheet, 0u);
    EXPECT_EQ(qwcc_page_of[(QwHwnd)qw_send(sheet, PSM_INDEXTOHWND, 2, 0)], 3);
    EXPECT_EQ(qw_send(sheet, PSM_INDEXTOHWND, 3, 0), 0);
    EXPECT_EQ(qwcc_child_by_id(sheet, 12326), 0u) << "a tabbed sheet has no divider";
    // A click on the second tab: the first may go (its answer 77 is not read: it did not
    // handle the notification), the second is shown.
    QwHwnd tab = (QwHwnd)qw_send(sheet, PSM_GETTABCONTROL, 0, 0);
    QwRect r;
    ASSERT_EQ(qw_send(tab, TCM_GETITEMRECT, 1, qwcc_lp(&r)), 1);
    ASSERT_TRUE(qwt_click(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    qwt_pump();
    EXPECT_EQ(qwcc_notes, (std::vector<QwccNote>{{1, PSN_KILLACTIVE, 0}, {2, PSN_SETACTIVE, 0}}));
    EXPECT_EQ(qwcc_current(sheet), 2);
    // The second refuses to be left: by a click and by PSM_SETCURSEL.
    qwcc_answers = {{PSN_KILLACTIVE, 1}};
    qwcc_notes.clear();
    ASSERT_EQ(qw_send(tab, TCM_GETITEMRECT, 2, qwcc_lp(&r)), 1);
    qwt_click(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    qwt_pump();
    EXPECT_EQ(qw_send(sheet, PSM_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(qwcc_notes, (std::vector<QwccNote>{{2, PSN_KILLACTIVE, 0}, {2, PSN_KILLACTIVE, 0}}));
    EXPECT_EQ(qwcc_current(sheet), 2);
    EXPECT_EQ(qw_send(tab, TCM_GETCURSEL, 0, 0), 1);
    qw_destroy_window(sheet);
}

TEST_F(QwComctl, PropertySheetButtonsApplyCancelAndFollowTheChangedPages) {
    QwccNotedSheet s;
    QwHwnd sheet = s.open(0, parent);
    ASSERT_NE(sheet, 0u);
    QwHwnd first = (QwHwnd)qw_send(sheet, PSM_INDEXTOHWND, 0, 0), second = (QwHwnd)qw_send(sheet, PSM_INDEXTOHWND, 1, 0);
    // Apply follows the pages marked changed; disabled, it cannot be pressed.
    EXPECT_FALSE(qwcc_enabled(sheet, ID_APPLY_NOW));
    EXPECT_FALSE(qwt_press_sheet_button(sheet, ID_APPLY_NOW));
    qw_send(sheet, PSM_CHANGED, (uint64_t)first, 0);
    qw_send(sheet, PSM_CHANGED, (uint64_t)second, 0);
    qw_send(sheet, PSM_UNCHANGED, (uint64_t)first, 0);
    EXPECT_TRUE(qwcc_enabled(sheet, ID_APPLY_NOW));
    qw_send(sheet, PSM_UNCHANGED, (uint64_t)second, 0);
    EXPECT_FALSE(qwcc_enabled(sheet, ID_APPLY_NOW));
    // Apply: the current page may be left, then every page applies; the marks are cleared.
    qw_send(sheet, PSM_CHANGED, (uint64_t)second, 0);
    ASSERT_TRUE(qwt_press_sheet_button(sheet, ID_APPLY_NOW));
    EXPECT_EQ(qwcc_notes, (std::vector<QwccNote>{{1, PSN_KILLACTIVE, 0}, {1, PSN_APPLY, 0}, {2, PSN_APPLY, 0},
                                                 {3, PSN_APPLY, 0}}));
    EXPECT_FALSE(qwcc_enabled(sheet, ID_APPLY_NOW));
    EXPECT_EQ(qwcc_current(sheet), 1);
    // OK with the second page answering INVALID_NOCHANGEPAGE: it is shown and the sheet stays;
    // INVALID stays too; Cancel asks the current page, then every page is reset.
    struct Case {
        uint64_t button;
        std::vector<std::pair<int32_t, int64_t>> answers;
        std::vector<QwccNote> notes;
        int64_t current;  // 0: the sheet ended
    };
    const Case cases[] = {
        {IDOK, {{PSN_APPLY, PSNRET_INVALID_NOCHANGEPAGE}},
         {{1, PSN_KILLACTIVE, 0}, {1, PSN_APPLY, 1}, {2, PSN_APPLY, 1}}, 2},
        {IDOK, {{PSN_APPLY, PSNRET_INVALID}}, {{2, PSN_KILLACTIVE, 0}, {1, PSN_APPLY, 1}, {2, PSN_APPLY, 1}}, 2},
        {IDCANCEL, {{PSN_QUERYCANCEL, 1}}, {{2, PSN_QUERYCANCEL, 0}}, 2},
        {IDCANCEL, {{PSN_QUERYCANCEL, 0}}, {{2, PSN_QUERYCANCEL, 0}, {1, PSN_RESET, 0}, {2, PSN_RESET, 0}, {3, PSN_RESET, 0}}, 0},
    };
    for (const Case &c : cases) {
        if (!qwcc_current(sheet)) {
            qw_destroy_window(sheet);
            sheet = s.open(0, parent);
            qw_send(sheet, PSM_SETCURSEL, 1, 0);
        }
        qwcc_answers = c.answers;
        qwcc_notes.clear();
        ASSERT_TRUE(qwt_press_sheet_button(sheet, c.button)) << c.button;
        EXPECT_EQ(qwcc_notes, c.notes) << c.button;
        EXPECT_EQ(qwcc_current(sheet), c.current) << c.button;
    }
    // OK granted: no current page; the sheet's owner destroys it.
    qw_destroy_window(sheet);
    sheet = s.open(0, parent);
    ASSERT_TRUE(qwt_press_sheet_button(sheet, IDOK));
    EXPECT_EQ(qwcc_current(sheet), 0);
    EXPECT_TRUE(qw_is_window(sheet));
    // Once changes cannot be undone, OK reads Close and Cancel is disabled.
    qw_destroy_window(sheet);
    sheet = s.open(0, parent);
    qw_send(sheet, PSM_CANCELTOCLOSE, 0, 0);
    EXPECT_EQ(qwcc_text(qwcc_child_by_id(sheet, IDOK)), u"Close");
    EXPECT_FALSE(qwcc_enabled(sheet, IDCANCEL));
    qw_destroy_window(sheet);
}

// A modal sheet runs its own loop with its owner disabled, until the test driver's presses end
// it: OK answers 1 once every page agreed, Cancel 0; a sheet nobody can answer is cancelled.
QwHwnd qwcc_modal_owner;
std::vector<uint64_t> qwcc_modal_presses;
bool qwcc_owner_was_disabled;
void qwcc_modal_driver(QwHwnd sheet) {
    qwcc_owner_was_disabled = !qw_is_window_enabled(qwcc_modal_owner);
    for (uint64_t id : qwcc_modal_presses) {
        // A key typed into the sheet's page, read by the sheet's loop.
        if (id == VK_RETURN || id == VK_ESCAPE) qw_post((QwHwnd)qw_send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), WM_KEYDOWN, id, 0);
        else qwt_press_sheet_button(sheet, id);
    }
}

TEST_F(QwComctl, ModalPropertySheetsRunUntilOkOrCancel) {
    QwccNotedSheet s;
    qwcc_modal_owner = parent;
    struct Case {
        std::vector<uint64_t> presses;
        std::vector<std::pair<int32_t, int64_t>> answers;
        int64_t result;
        int32_t last_note;
    } cases[] = {
        {{IDOK}, {}, 1, PSN_APPLY},
        {{IDCANCEL}, {}, 0, PSN_RESET},
        {{IDOK, IDCANCEL}, {{PSN_APPLY, PSNRET_INVALID}}, 0, PSN_RESET},  // a refusal keeps it open
        {{}, {}, 0, PSN_RESET},                                           // nobody answers: cancelled
        {{VK_RETURN}, {}, 1, PSN_APPLY},                                  // Enter is OK
    };
    for (const Case &c : cases) {
        qwcc_modal_presses = c.presses;
        qwcc_owner_was_disabled = false;
        qwt_dialog_driver = qwcc_modal_driver;
        QwPropSheetHeader psh{sizeof(QwPropSheetHeader), PSH_PROPSHEETPAGE, parent, u"Modal", 3, 0, s.pages, nullptr,
                              nullptr, 0, 0};
        qwcc_notes.clear();
        qwcc_answers = c.answers;
        qwcc_page_of.clear();
        EXPECT_EQ(qw_property_sheet(&psh), c.result) << c.presses.size();
        EXPECT_TRUE(qwcc_owner_was_disabled);
        EXPECT_TRUE(qw_is_window_enabled(parent));
        ASSERT_FALSE(qwcc_notes.empty());
        EXPECT_EQ(qwcc_notes.back().code, c.last_note);
        EXPECT_EQ(qw_property_page_count(), 0u);  // the sheet and its pages are gone
    }
    qwt_dialog_driver = nullptr;
}

TEST_F(QwComctl, WizardButtonsAreSetAndMoveBetweenThePages) {
    QwccNotedSheet s;
    QwHwnd sheet = s.open(PSH_WIZARD, parent);
    ASSERT_NE(sheet, 0u);
    // The divider line runs above the buttons; Finish waits hidden.
    QwHwnd divider = qwcc_child_by_id(sheet, 12326);
    ASSERT_NE(divider, 0u);
    QwRect line, next;
    qw_get_window_rect(divider, &line);
    qw_get_window_rect(qwcc_child_by_id(sheet, ID_PSNEXT), &next);
    EXPECT_LT(line.bottom, next.top);
    EXPECT_TRUE(qwcc_shown(sheet, ID_PSNEXT));
    EXPECT_FALSE(qwcc_shown(sheet, ID_PSFINISH));
    struct Case {
        uint32_t buttons;
        bool back, next_shown, next, finish_shown, finish;
    };
    const Case cases[] = {
        {PSWIZB_NEXT, false, true, true, false, true},
        {PSWIZB_BACK, true, true, false, false, true},
        {PSWIZB_BACK | PSWIZB_FINISH, true, false, false, true, true},
        {PSWIZB_DISABLEDFINISH, false, false, false, true, false},
    };
    for (const Case &c : cases) {
        qw_send(sheet, PSM_SETWIZBUTTONS, 0, c.buttons);
        EXPECT_EQ(qwcc_enabled(sheet, ID_PSBACK), c.back) << c.buttons;
        EXPECT_EQ(qwcc_shown(sheet, ID_PSNEXT), c.next_shown) << c.buttons;
        EXPECT_EQ(qwcc_enabled(sheet, ID_PSNEXT), c.next) << c.buttons;
        EXPECT_EQ(qwcc_shown(sheet, ID_PSFINISH), c.finish_shown) << c.buttons;
        EXPECT_EQ(qwcc_enabled(sheet, ID_PSFINISH), c.finish) << c.buttons;
    }
    // The finish text goes on Finish, shown and enabled in Next's place.
    qw_send(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_NEXT);
    qw_send(sheet, PSM_SETFINISHTEXTW, 0, qwcc_lp(u"Done"));
    EXPECT_EQ(qwcc_text(qwcc_child_by_id(sheet, ID_PSFINISH)), u"Done");
    EXPECT_TRUE(qwcc_shown(sheet, ID_PSFINISH));
    EXPECT_TRUE(qwcc_enabled(sheet, ID_PSFINISH));
    EXPECT_FALSE(qwcc_shown(sheet, ID_PSNEXT));
    EXPECT_TRUE(qwcc_enabled(sheet, ID_PSBACK));
    // Next asks the page and moves; an answer of -1 stays. Back the same way.
    qw_send(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_NEXT);
    qwcc_notes.clear();
    ASSERT_TRUE(qwt_press_sheet_button(sheet, ID_PSNEXT));
    EXPECT_EQ(qwcc_current(sheet), 2);
    qwcc_answers = {{PSN_WIZNEXT, -1}};
    ASSERT_TRUE(qwt_press_sheet_button(sheet, ID_PSNEXT));
    EXPECT_EQ(qwcc_current(sheet), 2);
    ASSERT_TRUE(qwt_press_sheet_button(sheet, ID_PSBACK));
    EXPECT_EQ(qwcc_current(sheet), 1);
    EXPECT_EQ(qwcc_notes, (std::vector<QwccNote>{{1, PSN_WIZNEXT, 0}, {1, PSN_KILLACTIVE, 0}, {2, PSN_SETACTIVE, 0},
                                                 {2, PSN_WIZNEXT, 0}, {2, PSN_WIZBACK, 0}, {2, PSN_KILLACTIVE, 0},
                                                 {1, PSN_SETACTIVE, 0}}));
    // Finish: a nonzero answer keeps the sheet; 0 ends it.
    qw_send(sheet, PSM_SETCURSEL, 1, 0);
    qw_send(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_FINISH);
    qwcc_answers = {{PSN_WIZFINISH, 1}};
    ASSERT_TRUE(qwt_press_sheet_button(sheet, ID_PSFINISH));
    EXPECT_EQ(qwcc_current(sheet), 2);
    qwcc_answers.clear();
    ASSERT_TRUE(qwt_press_sheet_button(sheet, ID_PSFINISH));
    EXPECT_EQ(qwcc_current(sheet), 0);
    qw_destroy_window(sheet);
}

TEST_F(QwComctl, DialogTemplatesOfBothFormsAreRead) {
    QwDlgTemplate t;
    std::vector<uint16_t> classic = qwcc_template(u"Classic");
    ASSERT_TRUE(qw_dlg_template_read(classic.data(), &t));
    EXPECT_EQ(t.title, u"Classic");
    ASSERT_EQ(t.items.size(), 2u);
    EXPECT_EQ(t.items[0].cls, u"Static");
    EXPECT_EQ(t.items[1].id, 100u);
    // The extended form with a font: one button of a 32-bit id, with two bytes of creation data.
    std::vector<uint16_t> ex = {1, 0xFFFF, 0, 0, 0, 0, (uint16_t)DS_SETFONT, (uint16_t)(WS_POPUP >> 16), 1, 0, 0, 100, 50,
                                0, 0};
    for (char16_t c : std::u16string(u"Ex")) ex.push_back(c);
    ex.insert(ex.end(), {0, 8, 400, 0});  // the title's end, point size, weight, italic and charset
    for (char16_t c : std::u16string(u"Face")) ex.push_back(c);
    ex.push_back(0);
    while (ex.size() % 2) ex.push_back(0);
    ex.insert(ex.end(), {0, 0, 0, 0, 0, (uint16_t)(WS_CHILD >> 16), 5, 6, 50, 14, 0x1234, 1, 0xFFFF, 0x80});
    for (char16_t c : std::u16string(u"Go")) ex.push_back(c);
    ex.insert(ex.end(), {0, 2, 0xABCD});
    ASSERT_TRUE(qw_dlg_template_read(ex.data(), &t));
    EXPECT_EQ(t.style, (uint32_t)(DS_SETFONT | WS_POPUP));
    EXPECT_EQ(t.title, u"Ex");
    EXPECT_EQ(t.cx * 1000 + t.cy, 100050);
    ASSERT_EQ(t.items.size(), 1u);
    EXPECT_EQ(t.items[0].id, 0x11234u);
    EXPECT_EQ(t.items[0].cls, u"Button");
    EXPECT_EQ(t.items[0].text, u"Go");
    EXPECT_EQ(t.items[0].style, WS_CHILD);
    EXPECT_EQ(t.items[0].x * 1000 + t.items[0].cy, 5014);
    EXPECT_FALSE(qw_dlg_template_read(nullptr, &t));
}

// ---- Image lists ----

// A w by h bitmap filled with one colour.
QwGdiObj qwcc_bitmap(int32_t w, int32_t h, QwColor c) {
    QwGdiObj b = qw_create_bitmap(w, h, 1, 32, nullptr);
    QwHdc dc = qw_create_compatible_dc(0);
    QwGdiObj old = qw_select_object(dc, b), brush = qw_create_solid_brush(c);
    QwRect all{0, 0, w, h};
    qw_fill_rect(dc, &all, brush);
    qw_select_object(dc, old);
    qw_delete_object(brush);
    qw_delete_dc(dc);
    return b;
}

TEST_F(QwComctl, ImageListsAddCountAndFree) {
    for (uint32_t code : {ILC_COLOR32 | ILC_MASK, 254u, 255u}) {
        QwImageList l = qw_image_list_create(16, 12, code, 4, 4);
        ASSERT_NE(l, 0u) << code;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(qw_image_list_get_icon_size(l, &w, &h));
        EXPECT_EQ(w * 100 + h, 1612);
        EXPECT_TRUE(qw_image_list_destroy(l));
        EXPECT_FALSE(qw_image_list_destroy(l));
    }
    EXPECT_EQ(qw_image_list_create(0, 16, ILC_COLOR32, 1, 1), 0u);
    QwImageList l = qw_image_list_create(16, 16, ILC_COLOR32, 1, 1);
    QwGdiObj strip = qwcc_bitmap(32, 16, QW_RGB(255, 0, 0)), one = qwcc_bitmap(16, 16, QW_RGB(0, 0, 255));
    EXPECT_EQ(qw_image_list_add(l, strip, 0), 0);  // two images
    EXPECT_EQ(qw_image_list_add_masked(l, one, QW_RGB(0, 0, 255)), 2);
    // An icon brings its mask: each image it replaces or appends is two bitmaps.
    QwGdiObj mask = qw_create_bitmap(16, 16, 1, 1, nullptr);
    QwIconInfo info{true, 0, 0, mask, one};
    QwGdiObj icon = qw_create_icon_indirect(&info);
    qw_delete_object(mask);
    EXPECT_EQ(qw_image_list_replace_icon(l, -1, icon), 3);
    EXPECT_EQ(qw_image_list_replace_icon(l, 0, icon), 0);
    EXPECT_EQ(qw_image_list_replace_icon(l, 9, icon), -1);
    EXPECT_EQ(qw_image_list_replace_icon(l, 1, one), -1);  // a bitmap is no icon
    EXPECT_EQ(qw_image_list_get_image_count(l), 4);
    qwt_image_list_capacity(4);
    EXPECT_EQ(qw_image_list_add(l, one, 0), -1);
    EXPECT_EQ(qw_image_list_add_masked(l, one, 0), -1);
    EXPECT_EQ(qw_image_list_replace_icon(l, -1, icon), -1);
    EXPECT_EQ(qw_image_list_add(l + 1000, one, 0), -1);
    EXPECT_EQ(qw_image_list_add(l, 0, 0), -1);
    EXPECT_EQ(qw_image_list_get_image_count(l), 4);
    size_t objects = qw_gdi_live_objects();
    EXPECT_TRUE(qw_image_list_destroy(l));
    EXPECT_EQ(qw_gdi_live_objects(), objects - 6);
    EXPECT_EQ(qw_image_list_get_image_count(l), 0);
    EXPECT_TRUE(qw_destroy_icon(icon));
    qw_delete_object(strip);
    qw_delete_object(one);
}

TEST_F(QwComctl, ImageListDrawRecordsABlitIntoTheTarget) {
    QwtestCanvas c = qwtest_canvas(40, 40);
    QwImageList l = qw_image_list_create(8, 8, ILC_COLOR32, 2, 2);
    QwGdiObj red = qwcc_bitmap(8, 8, QW_RGB(255, 0, 0));
    qw_image_list_add(l, red, 0);
    qw_image_list_add_masked(l, red, QW_RGB(255, 0, 0));
    EXPECT_TRUE(qw_image_list_draw(l, 0, c.dc, 4, 4, ILD_NORMAL));
    EXPECT_EQ(qwt_dc_records(c.dc).back().kind, QW_DRAW_IMAGE);
    EXPECT_EQ(qwt_dc_pixel(c.dc, 5, 5), QW_RGB(255, 0, 0));
    EXPECT_EQ(qwt_dc_pixel(c.dc, 12, 12), QW_RGB(255, 255, 255));
    EXPECT_TRUE(qw_image_list_draw(l, 1, c.dc, 20, 20, ILD_TRANSPARENT));  // all key colour
    EXPECT_EQ(qwt_dc_pixel(c.dc, 21, 21), QW_RGB(255, 255, 255));
    EXPECT_FALSE(qw_image_list_draw(l, 2, c.dc, 0, 0, ILD_NORMAL));
    EXPECT_TRUE(qw_image_list_destroy(l));
    qw_delete_object(red);
    qwtest_canvas_end(c);
}

}  // namespace

namespace {

// Parts (400, -1) whose rectangles follow the bar's width; an owner-drawn part is drawn by the
// parent on every paint with its rectangle and value; a part beyond the count is refused; the
// simple mode; WM_SIZE lays the bar along the parent's bottom, from the first one it hears as
// it is made.
TEST_F(QwComctl, StatusBarPartsOwnerDrawingAndLayout) {
    QwHwnd bar = qw_create_window(0, u"msctls_statusbar32", u"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 32, 500, 24,
                                  parent, 4, 0);
    ASSERT_NE(bar, 0u);
    {
        QwRect pc{}, at{};
        qw_get_client_rect(parent, &pc);
        qw_get_window_rect(bar, &at);
        QwPoint corner{at.left, at.top};
        qw_screen_to_client(parent, &corner);
        EXPECT_EQ(corner.y, pc.bottom - 24) << "made along the bottom, not where it was asked to be";
        EXPECT_EQ(corner.x, 0);
    }
    const int32_t parts[2] = {400, -1};
    EXPECT_EQ(qw_send(bar, SB_SETPARTS, 2, qwcc_lp(parts)), 1);
    int32_t got[2] = {0, 0};
    EXPECT_EQ(qw_send(bar, SB_GETPARTS, 2, qwcc_lp(got)), 2);
    EXPECT_EQ(got[0], 400);
    EXPECT_EQ(got[1], -1);
    QwRect r0{}, r1{}, none{};
    EXPECT_EQ(qw_send(bar, SB_GETRECT, 0, qwcc_lp(&r0)), 1);
    EXPECT_EQ(qw_send(bar, SB_GETRECT, 1, qwcc_lp(&r1)), 1);
    EXPECT_EQ(qw_send(bar, SB_GETRECT, 2, qwcc_lp(&none)), 0) << "beyond the parts";
    EXPECT_EQ(qw_send(bar, SB_SETTEXTW, 2, qwcc_lp(u"x")), 0);
    EXPECT_EQ(r0.left, 0);
    EXPECT_EQ(r0.right, 400);
    EXPECT_EQ(r1.left, 400);
    EXPECT_EQ(r1.right, 500);
    // The parent made wider: the bar told of it follows, and its last part with it.
    qw_move_window(parent, 0, 0, 700, 400, true);
    qw_send(bar, WM_SIZE, 0, 0);
    QwRect pc{};
    qw_get_client_rect(parent, &pc);
    qw_send(bar, SB_GETRECT, 1, qwcc_lp(&r1));
    EXPECT_EQ(r1.right, pc.right) << "the last part follows the width";
    EXPECT_EQ(r1.left, 400);

    qwcc_drawn.clear();
    EXPECT_EQ(qw_send(bar, SB_SETTEXTW, 1 | SBT_OWNERDRAW, 77), 1);
    for (int paint = 0; paint < 2; paint++) {
        qw_invalidate_rect(bar, nullptr, true);
        qw_update_window(bar);
    }
    ASSERT_EQ(qwcc_drawn.size(), 2u) << "on every paint";
    EXPECT_EQ(qwcc_drawn[0].item_id, 1u);
    EXPECT_EQ(qwcc_drawn[0].item_data, 77u);
    EXPECT_EQ(qwcc_drawn[0].item, bar);
    EXPECT_GE(qwcc_drawn[0].rect.left, r1.left);
    EXPECT_LE(qwcc_drawn[0].rect.right, r1.right);
    qw_send(bar, SB_SIMPLE, 1, 0);
    EXPECT_EQ(qw_send(bar, SB_ISSIMPLE, 0, 0), 1);
    qw_send(bar, SB_GETRECT, 0, qwcc_lp(&r0));
    EXPECT_EQ(r0.right, pc.right) << "one part across the bar";
    qwcc_drawn.clear();
    qw_invalidate_rect(bar, nullptr, true);
    qw_update_window(bar);
    EXPECT_TRUE(qwcc_drawn.empty()) << "the simple mode draws no owner-drawn part";
    qw_send(bar, SB_SIMPLE, 0, 0);

    // Sized, it lies along its parent's client bottom.
    QwRect at{};
    qw_get_window_rect(bar, &at);
    QwPoint tl{at.left, at.top};
    qw_screen_to_client(parent, &tl);
    EXPECT_EQ(tl.x, 0);
    EXPECT_EQ(tl.y, pc.bottom - 24);
    EXPECT_EQ(at.right - at.left, pc.right);
    qw_destroy_window(bar);
}

// A bar is as high as its font's line and the parts' frames and margins, whatever height it is
// made with (a form that lays out its bars keeps that height); a bigger font makes it higher;
// with CCS_NORESIZE it keeps the height it was made with.
TEST_F(QwComctl, StatusBarHeightFollowsItsFont) {
    auto height = [](QwHwnd bar) {
        QwRect r{};
        qw_get_window_rect(bar, &r);
        return r.bottom - r.top;
    };
    auto line = [&](QwGdiObj font) {
        QwHdc dc = qw_get_dc(parent);
        QwGdiObj old = qw_select_object(dc, font);
        QwTextMetric tm{};
        qw_get_text_metrics(dc, &tm);
        qw_select_object(dc, old);
        qw_release_dc(parent, dc);
        return tm.tmHeight;
    };
    QwHwnd bar = qw_create_window(0, u"msctls_statusbar32", u"", WS_CHILD | WS_VISIBLE, 0, 32, 500, 32, parent, 4, 0);
    ASSERT_NE(bar, 0u);
    int32_t gui = line(qw_get_stock_object(DEFAULT_GUI_FONT));
    EXPECT_EQ(height(bar), gui + 8) << "made 32 high";
    QwLogFont lf{};
    lf.lfHeight = -2 * gui;
    QwGdiObj big = qw_create_font_indirect(&lf);
    qw_send(bar, WM_SETFONT, (uint64_t)big, 0);
    EXPECT_EQ(height(bar), line(big) + 8);
    EXPECT_GT(height(bar), gui + 8);
    qw_send(bar, WM_SIZE, 0, 0);
    EXPECT_EQ(height(bar), line(big) + 8) << "laid along the bottom at that height";
    qw_destroy_window(bar);
    qw_delete_object(big);
    QwHwnd fixed = qw_create_window(0, u"msctls_statusbar32", u"", WS_CHILD | WS_VISIBLE | CCS_NORESIZE, 0, 32, 500, 32,
                                    parent, 5, 0);
    ASSERT_NE(fixed, 0u);
    EXPECT_EQ(height(fixed), 32);
    qw_send(fixed, WM_SIZE, 0, 0);
    EXPECT_EQ(height(fixed), 32);
    qw_destroy_window(fixed);
}

}  // namespace
