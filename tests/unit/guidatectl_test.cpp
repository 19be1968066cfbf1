// The Calendar, DateTimePicker, Spinner and ButtonEdit objects made by ⎕WC on qwin's models:
// the dates the controls take, the colours and formats sent to them, the bold days and their
// realignment, the Spinner's range record, layout and acceleration, and the ButtonEdit's
// children, drop-down and keys; each looked at in the windows the objects made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/buttonedit.h"
#include "controls/calendar.h"
#include "controls/ctlinput.h"
#include "controls/spinner.h"
#include "gui/create/create.h"
#include "gui/events/evmessage.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "host/window/dialogbox.h"
#include "host/window/keyboard.h"
#include "session/winhelp.h"

namespace {

Word gdc_index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }
QwHwnd gdc_hwnd(const char16_t *name) { return (QwHwnd)gui_object_hwnd(gdc_index(name)); }

std::vector<int> gdc_run(const std::vector<std::u16string> &lines) {
    std::vector<int> numbers;
    for (const HarnessError &e : harness_run(lines).errors) numbers.push_back((int)e.number);
    return numbers;
}

// The place of a child in its parent's client area.
QwRect gdc_rect_in_parent(QwHwnd w) {
    QwRect r{};
    qw_get_window_rect(w, &r);
    QwPoint a{r.left, r.top}, b{r.right, r.bottom};
    qw_screen_to_client(qw_get_parent(w), &a);
    qw_screen_to_client(qw_get_parent(w), &b);
    return QwRect{a.x, a.y, b.x, b.y};
}

std::vector<std::u16string> gdc_bold_texts(QwHwnd w) {
    qw_invalidate_rect(w, nullptr, true);
    qw_update_window(w);
    std::vector<std::u16string> bold;
    for (const QwDraw &r : qw_display_list(w))
        if (r.kind == QW_DRAW_TEXT && r.font_weight >= 700) bold.push_back(r.text);
    return bold;
}

}  // namespace

struct GuiDateControls : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        ASSERT_TRUE(gdc_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Posn' 0 0)('Size' 300 400)"}).empty());
    }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
    }
};

// The dates the controls take: IDN 1 is Monday 1 January 1900 at 08:00 (Sunday is weekday 0).
TEST(GuiDates, IdnToControlDates) {
    const struct {
        int32_t idn;
        uint16_t year, month, day, weekday;
    } cases[] = {{1, 1900, 1, 1, 1}, {60, 1900, 3, 1, 4}, {36525, 2000, 1, 1, 6}, {-109206, 1601, 1, 1, 1}};
    for (const auto &c : cases) {
        QwSystemTime t;
        cal_systemtime_from_idn(c.idn, &t);
        EXPECT_EQ(t.wYear, c.year);
        EXPECT_EQ(t.wMonth, c.month);
        EXPECT_EQ(t.wDay, c.day);
        EXPECT_EQ(t.wDayOfWeek, c.weekday) << c.idn;
        EXPECT_EQ(t.wHour, 8);
        EXPECT_EQ(t.wMinute, 0);
        EXPECT_EQ(cal_idn_from_date(c.year, c.month, c.day), c.idn);
    }
}

// Realigning the bold days to new months keeps the masks of the months still shown, at their
// new places, and never reads beyond fourteen months.
TEST(GuiDates, RealignedDayStates) {
    auto record = [] {
        DayStateRecord r{};
        r.first = cal_idn_from_date(2000, 1, 1);
        r.last = cal_idn_from_date(2000, 3, 1);
        for (int i = 0; i < QW_MONTHS_MAX; i++) r.masks[i] = 1u << i;
        return r;
    };
    DayStateRecord r = record();
    cal_realign_day_states(&r, cal_idn_from_date(2000, 1, 31), cal_idn_from_date(2000, 4, 9));  // a month on
    EXPECT_EQ(r.first, cal_idn_from_date(2000, 1, 1)) << "day 1 of the first month shown";
    EXPECT_EQ(r.last, cal_idn_from_date(2000, 4, 1));
    EXPECT_EQ(r.masks[0], 1u);
    EXPECT_EQ(r.masks[1], 2u);
    EXPECT_EQ(r.masks[2], 4u);
    r = record();
    cal_realign_day_states(&r, cal_idn_from_date(2000, 2, 27), cal_idn_from_date(2000, 4, 9));
    EXPECT_EQ(r.masks[0], 2u) << "February, the old second month";
    EXPECT_EQ(r.masks[1], 4u);
    EXPECT_EQ(r.masks[12], 1u << 13) << "the old last month";
    EXPECT_EQ(r.masks[13], 0u) << "nothing read beyond the old fourteen";
    r = record();
    cal_realign_day_states(&r, cal_idn_from_date(1999, 11, 28), cal_idn_from_date(2000, 1, 8));  // back two
    EXPECT_EQ(r.masks[0], 0u);
    EXPECT_EQ(r.masks[1], 0u);
    EXPECT_EQ(r.masks[2], 1u) << "January moves to the third place";
    r = record();
    cal_realign_day_states(&r, cal_idn_from_date(2001, 1, 1), cal_idn_from_date(2001, 2, 10));  // far on
    for (uint32_t m : r.masks) EXPECT_EQ(m, 0u);
}

// A Calendar's colours: six MCM_SETCOLOR, a default standing for its listed system colour (the
// sixth COLOR_MENU); the selected day is drawn in the highlight colour, bold days bold, and the
// event messages' hook answers the stored states.
TEST_F(GuiDateControls, CalendarColoursAndBoldDays) {
    ASSERT_TRUE(gdc_run({u"'F.C'⎕WC'Calendar'('Posn' 0 0)('FirstDay' 0)('SelDate' 36530)"}).empty());
    QwHwnd w = gdc_hwnd(u"F.C");
    EXPECT_EQ((QwColor)qw_send(w, MCM_GETCOLOR, MCSC_TRAILINGTEXT, 0), qw_get_sys_color(COLOR_MENU));
    EXPECT_EQ((QwColor)qw_send(w, MCM_GETCOLOR, MCSC_BACKGROUND, 0), qw_get_sys_color(COLOR_ACTIVECAPTION));
    EXPECT_EQ((QwColor)qw_send(w, MCM_GETCOLOR, MCSC_TITLETEXT, 0), qw_get_sys_color(COLOR_CAPTIONTEXT));
    ASSERT_TRUE(gdc_run({u"'F.C'⎕WS'CalendarCols'((255 0 0) 0 0 0 0 ¯9)"}).empty());
    EXPECT_EQ((QwColor)qw_send(w, MCM_GETCOLOR, MCSC_BACKGROUND, 0), 0x0000FFu);
    EXPECT_EQ((QwColor)qw_send(w, MCM_GETCOLOR, MCSC_TRAILINGTEXT, 0), qw_get_sys_color(8)) << "system colour ~¯9";

    ASSERT_TRUE(gdc_run({u"2⎕NQ'F.C' 'GetDayStates' 0 0 (36530 36535 99999)"}).empty());
    EXPECT_EQ(gdc_bold_texts(w), (std::vector<std::u16string>{u"6", u"11"}));
    Word list = qdq_message_hooks.day_states(gdc_index(u"F.C"), 36531, 36600);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(ws_array_count(ws_ptr(list)), 1u);
    EXPECT_EQ(pk_item_as_int(ws_ptr(list), 0, 0), 36535);
    slot_release(&list);
    // The selected day's cell in the window's pixels: 6 January 2000, a Thursday, in the second
    // week shown (Monday first; the first begins on 27 December).
    QwMcHitTest hit{sizeof hit, {4 + 3 * 31 + 5, 40 + 16 + 5}, 0, {}};
    ASSERT_EQ(qw_send(w, MCM_HITTEST, 0, (int64_t)(intptr_t)&hit), (int64_t)MCHT_CALENDARDATE);
    EXPECT_EQ(comctl_day_number(hit.st), 36530);
    QwHdc dc = qw_get_dc(w);
    EXPECT_EQ(qwt_dc_pixel(dc, hit.pt.x, hit.pt.y), qw_get_sys_color(COLOR_HIGHLIGHT));
    qw_release_dc(w, dc);
    // The record goes with the window.
    ASSERT_NE(wprop_get(w, WPROP_DAY_STATES), 0u);
    ASSERT_TRUE(gdc_run({u"⎕EX'F.C'"}).empty());
    EXPECT_FALSE(qw_is_window(w));
}

// A picker's FieldType: Custom with a CustomFormat sends the format; the other types set the
// style's format bits and the style's own format comes back. The drop-down flags reach the
// open drop-down.
TEST_F(GuiDateControls, PickerFormatsAndDropDownFlags) {
    ASSERT_TRUE(gdc_run({u"'F.P'⎕WC'DateTimePicker'('Posn' 0 0)('Size' 24 200)('DateTime' (36526 9 5 0))"
                         u"('FieldType' 'Custom')('CustomFormat' 'd MMM yy HH:mm')"})
                    .empty());
    QwHwnd w = gdc_hwnd(u"F.P");
    EXPECT_EQ(qwt_datetime_text(w), u"2 Jan 00 09:05");
    ASSERT_TRUE(gdc_run({u"'F.P'⎕WS'FieldType' 'LongDate'"}).empty());
    EXPECT_EQ(qwt_datetime_text(w), u"Sunday, 2 January 2000");
    EXPECT_EQ(qw_get_window_long(w, GWL_STYLE) & 0xD, (int64_t)DTS_LONGDATEFORMAT);
    ASSERT_TRUE(gdc_run({u"'F.P'⎕WS'FieldType' 'Time'"}).empty());
    EXPECT_EQ(qwt_datetime_text(w), u"09:05:00");
    EXPECT_EQ(qw_get_window_long(w, GWL_STYLE) & 0xD, (int64_t)DTS_TIMEFORMAT);
    ASSERT_TRUE(gdc_run({u"'F.P'⎕WS'FieldType' 'Date'"}).empty());
    EXPECT_EQ(qwt_datetime_text(w), u"2000-01-02");
    ASSERT_TRUE(gdc_run({u"'F.P'⎕WS'FieldType' 'Custom'"}).empty());
    EXPECT_EQ(qwt_datetime_text(w), u"2 Jan 00 09:05") << "the kept CustomFormat";

    ASSERT_TRUE(gdc_run({u"'F.P'⎕WS('WeekNumbers' 1)('HasToday' 0)"}).empty());
    EXPECT_EQ(cal_month_calendar_window(guitest_rec(gdc_index(u"F.P"))), 0u) << "closed";
    qw_set_focus(w);
    qwt_key(w, VK_F4, 0);
    qwt_pump();
    QwHwnd cal = cal_month_calendar_window(guitest_rec(gdc_index(u"F.P")));
    ASSERT_NE(cal, 0u);
    uint32_t style = (uint32_t)qw_get_window_long(cal, GWL_STYLE);
    EXPECT_TRUE(style & MCS_WEEKNUMBERS);
    EXPECT_TRUE(style & MCS_NOTODAY);
    EXPECT_FALSE(style & MCS_NOTODAYCIRCLE) << "CircleToday not set: left alone";
    QwRect r{};
    qw_get_window_rect(cal, &r);
    EXPECT_EQ(qw_rect_width(r), QW_MONTH_WIDTH + QW_WEEKNUMBER_WIDTH + 2) << "grown for the week numbers";
    EXPECT_EQ(qw_get_focus(), cal);
    QwSystemTime sel;
    ASSERT_TRUE(qw_send(cal, MCM_GETCURSEL, 0, (int64_t)(intptr_t)&sel));
    EXPECT_EQ(comctl_day_number(sel), 36526);
}

// The Spinner's range record: Thumb raised to the low limit then lowered to the high one (low
// above high gives the high limit), a four-item float vector updated in place; an integer record
// is read item by item.
TEST_F(GuiDateControls, SpinnerRangeRecord) {
    ASSERT_TRUE(gdc_run({u"'F.S'⎕WC'Spinner'('Posn' 0 0)('Size' 24 100)"}).empty());
    Word s = gdc_index(u"F.S");
    const struct {
        double in[4], thumb;
    } cases[] = {{{1, 10, 5, 1}, 5}, {{1, 10, -3, 1}, 1}, {{1, 10, 30, 1}, 10}, {{10, 1, 5, 1}, 1}, {{0, 1, 0.5, 0.25}, 0.5}};
    for (const auto &c : cases) {
        gui_range_set(s, c.in);
        double out[4];
        gui_range_get(s, out);
        EXPECT_EQ(out[SPIN_THUMB], c.thumb) << c.in[0] << " " << c.in[1] << " " << c.in[2];
        EXPECT_EQ(out[SPIN_STEP], c.in[3]);
    }
    Word *cell = gui_class_word(s, GOB_SPIN_RANGE);
    ASSERT_TRUE(ws_is_block(*cell));
    Word *before = ws_ptr(*cell);
    EXPECT_EQ(ws_elem_type(before), ET_DOUBLE);
    EXPECT_EQ(ws_array_count(before), 4u);
    const double again[4] = {2, 3, 2.5, 0.5};
    gui_range_set(s, again);
    EXPECT_EQ(ws_ptr(*gui_class_word(s, GOB_SPIN_RANGE)), before) << "in place";
    EXPECT_EQ(harness_shown({u"'F.S'⎕WG'Limits' 'Thumb' 'Step'"}), " 2 3  2.5 0.5\n");
    slot_release(cell);
    Word *ints = ws_alloc_array(ET_INT32, 1, 3);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(ints));
    d[0] = 4, d[1] = 9, d[2] = 6;
    *gui_class_word(s, GOB_SPIN_RANGE) = ws_word(ints);
    double out[4];
    gui_range_get(s, out);
    EXPECT_EQ(out[SPIN_LOW], 4);
    EXPECT_EQ(out[SPIN_THUMB], 6);
    EXPECT_EQ(out[SPIN_STEP], 0) << "missing";
}

// The up-down is SM_CXVSCROLL wide at the right (at the left with Align Left); the edit is 1.2
// times the height of "X", centred in the height. The acceleration table doubles the step until
// a quarter of the range: Limits 0 100 and Step 1 give six entries, also for an UpDown.
TEST_F(GuiDateControls, SpinnerLayoutAndAcceleration) {
    ASSERT_TRUE(gdc_run({u"'F.S'⎕WC'Spinner'('Posn' 0 0)('Size' 31 120)('Limits' 0 100)('Step' 1)",
                         u"'F.L'⎕WC'Spinner'('Posn' 40 0)('Size' 31 120)('Align' 'Left')",
                         u"'F.U'⎕WC'UpDown'('Limits' 0 100)('Step' 1)",
                         u"'F.Z'⎕WC'Spinner'('Step' 0)"})
                    .empty());
    int32_t arrow = qw_get_system_metrics(SM_CXVSCROLL);
    for (const char16_t *name : {u"F.S", u"F.L"}) {
        QwHwnd w = gdc_hwnd(name), edit = qw_get_dlg_item(w, 1), updown = qw_get_dlg_item(w, 2);
        ASSERT_NE(w, 0u);
        ASSERT_NE(edit, 0u);
        ASSERT_NE(updown, 0u);
        QwRect c{}, e = gdc_rect_in_parent(edit), u = gdc_rect_in_parent(updown);
        qw_get_client_rect(w, &c);
        bool left = name[2] == u'L';
        int32_t t = (int32_t)(ctl_x_height(edit) * 1.2);
        EXPECT_EQ(qw_rect_width(u), arrow);
        EXPECT_EQ(qw_rect_height(u), c.bottom);
        EXPECT_EQ(u.left, left ? 0 : c.right - arrow + 1);
        EXPECT_EQ(e.left, left ? arrow : 0);
        EXPECT_EQ(qw_rect_width(e), c.right - arrow);
        EXPECT_EQ(qw_rect_height(e), t);
        EXPECT_EQ(e.top, (c.bottom - t) / 2 + (c.bottom & 1));
    }
    auto table = [](QwHwnd w) {
        std::vector<QwUdAccel> t(40);
        t.resize((size_t)qw_send(w, UDM_GETACCEL, t.size(), (int64_t)(intptr_t)t.data()));
        return t;
    };
    for (QwHwnd w : {qw_get_dlg_item(gdc_hwnd(u"F.S"), 2), gdc_hwnd(u"F.U")}) {
        std::vector<QwUdAccel> t = table(w);
        ASSERT_EQ(t.size(), 6u);
        for (uint32_t j = 0; j < 6; j++) {
            EXPECT_EQ(t[j].sec, j);
            EXPECT_EQ(t[j].inc, 1u << j);
        }
    }
    EXPECT_EQ(table(qw_get_dlg_item(gdc_hwnd(u"F.Z"), 2)).size(), 1u) << "a step of 0 never doubles";
}

// A ButtonEdit: its button child on the right (left with Align Left, the edit H pixels in); a
// click on the button or Alt+Down in the edit raises DropDown once with the focus in the edit;
// typing raises the ButtonEdit's KeyPress; disabled, both children are and the face colour
// fills it; WM_GETTEXT answers the edit's text; its Style words are the button's.
TEST_F(GuiDateControls, ButtonEdit) {
    ASSERT_TRUE(gdc_run({u"'F'⎕WS'Event' 'Select' 1",
                         u"'F.B'⎕WC'ButtonEdit'('Posn' 0 0)('Size' 24 150)('Text' 'abc')",
                         u"'F.L'⎕WC'ButtonEdit'('Posn' 40 0)('Size' 24 150)('Align' 'Left')",
                         u"n←0", u"drop←{n+←1 ⋄ 1}", u"keys←⍬", u"key←{keys,←⊂2↓⍵ ⋄ 1}",
                         u"'F.B'⎕WS'Event' 'DropDown' 'drop'"})
                    .empty());
    QwHwnd w = gdc_hwnd(u"F.B"), edit = qw_get_dlg_item(w, 2), button = qw_get_dlg_item(w, 1);
    ASSERT_NE(edit, 0u);
    ASSERT_NE(button, 0u);
    QwRect c{};
    qw_get_client_rect(w, &c);
    int32_t H = c.bottom;
    EXPECT_EQ(gdc_rect_in_parent(button).left, c.right - H);
    EXPECT_EQ(qw_rect_width(gdc_rect_in_parent(button)), H);
    QwHwnd lw = gdc_hwnd(u"F.L");
    EXPECT_EQ(gdc_rect_in_parent(qw_get_dlg_item(lw, 1)).left, 0);
    EXPECT_EQ(gdc_rect_in_parent(qw_get_dlg_item(lw, 2)).left, H);

    char16_t text[16] = {};
    EXPECT_EQ(qw_send(w, WM_GETTEXT, 16, (int64_t)(intptr_t)text), 3);
    EXPECT_EQ(std::u16string(text), u"abc");

    ASSERT_TRUE(qwt_click(button, 5, 5));
    qwt_pump();
    EXPECT_EQ(harness_shown({u"n"}), "1\n");
    EXPECT_EQ(qw_get_focus(), edit);
    // Alt+Down is a KeyPress of the ButtonEdit (queued for ⎕DQ), whose default drops it down.
    qwt_set_key_state(VK_MENU, (int16_t)0x8000);
    qwt_key(edit, VK_DOWN, 0);
    qwt_pump();
    qwt_set_key_state(VK_MENU, 0);
    ASSERT_TRUE(gdc_run({u"⎕NQ'F' 'Select'", u"r←⎕DQ'F'"}).empty());
    EXPECT_EQ(harness_shown({u"n"}), "2\n");
    EXPECT_EQ(qw_get_focus(), edit);

    // Typing: KeyPress is the ButtonEdit's; its default action types into the edit.
    ASSERT_TRUE(gdc_run({u"'F.B'⎕WS'Event' 'KeyPress' 'key'"}).empty());
    qw_send(edit, EM_SETSEL, 3, 3);
    qwt_key(edit, 'X', u'x');
    qwt_pump();
    ASSERT_TRUE(gdc_run({u"⎕NQ'F' 'Select'", u"r←⎕DQ'F'"}).empty());
    EXPECT_EQ(harness_shown({u"↑keys"}), "x 120 0 0\n");
    EXPECT_EQ(harness_shown({u"'F.B'⎕WG'Text'"}), "abcx\n");

    // Disabled: both children are; the background is the button face.
    ASSERT_TRUE(gdc_run({u"'F.B'⎕WS'Active' 0"}).empty());
    EXPECT_FALSE(qw_is_window_enabled(edit));
    EXPECT_FALSE(qw_is_window_enabled(button));
    qw_invalidate_rect(w, nullptr, true);
    qw_update_window(w);
    bool face = false;
    for (const QwDraw &r : qw_display_list(w))
        if (r.kind == QW_DRAW_FILL && r.colors[0] == qw_get_sys_color(COLOR_BTNFACE)) face = true;
    EXPECT_TRUE(face);

    // Style words: the button child's.
    ASSERT_TRUE(gdc_run({u"'F.B'⎕WS'Transparent' 1"}).empty());
    EXPECT_TRUE(qw_get_window_long(button, GWL_STYLE) & 0x8000);
    EXPECT_EQ(harness_shown({u"'F.B'⎕WG'Transparent'"}), "1\n");
}

namespace {
// The tool bar a ButtonEdit makes, watched from its creation: the first button's image.
int32_t gdc_bar_image = -1;
QwWndProc gdc_bar_base = nullptr;
int64_t gdc_bar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_USER + 68 && lp) gdc_bar_image = *(const int32_t *)(intptr_t)lp;  // TB_ADDBUTTONSW
    return qw_call_window_proc(gdc_bar_base, h, msg, wp, lp);
}
bool gdc_bar_hook(QwHwnd h, const char16_t *cls) {
    if (qw_names_equal(cls, u"ToolbarWindow32")) {
        QwClassInfo info{};
        qw_get_class_info(u"ToolbarWindow32", &info);
        gdc_bar_base = info.proc;
        qw_set_window_long(h, GWL_WNDPROC, (int64_t)gdc_bar_proc);
    }
    return true;
}
}  // namespace

// With visual styles on under 6.1 or later the button is a one-button tool bar: its button added
// with the ImageIndex, placed 3 pixels up and 5 taller, and the ImageListObj's lists sent to it.
TEST_F(GuiDateControls, ButtonEditToolBarButton) {
    uint32_t version = os_version;
    os_version = 10u << 16;
    qw_set_themed(true);
    QwCreateHook before = qw_set_create_hook(gdc_bar_hook);
    HarnessRun run = harness_run({u"'F.I'⎕WC'ImageList'", u"'F.B'⎕WC'ButtonEdit'('Posn' 0 0)('Size' 24 150)('ImageIndex' 3)",
                                  u"'F.B'⎕WS'ImageListObj' 'F.I'"});
    qw_set_create_hook(before);
    qw_set_themed(false);
    os_version = version;
    ASSERT_TRUE(run.errors.empty());
    QwHwnd w = gdc_hwnd(u"F.B"), bar = qw_get_dlg_item(w, 1);
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(guitest_class_of(bar), u"ToolbarWindow32");
    QwRect c{}, b = gdc_rect_in_parent(bar);
    qw_get_client_rect(w, &c);
    EXPECT_EQ(b.left, c.right - c.bottom + 1);
    EXPECT_EQ(b.top, -3);
    EXPECT_EQ(qw_rect_height(b), c.bottom + 5);
    btnedit_apply_image_lists(gdc_index(u"F.B"));
    uint64_t list = 0;
    for (const QwShellMsg &m : qwt_shell_messages(bar))
        if (m.msg == WM_USER + 48) list = (uint64_t)m.lp;  // TB_SETIMAGELIST
    EXPECT_EQ(gdc_bar_image, 2) << "ImageIndex 3 less ⎕IO";
    EXPECT_EQ(list, gui_rec_u64(guitest_rec(gdc_index(u"F.I")), GREC_OS_HANDLE));
}
