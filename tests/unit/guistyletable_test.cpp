// Window-style properties: values staged through the setter's window-style route, values read
// back from style words, and each style word's routine reached by its message (a recording
// window class keeps the word each message sets).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/setter.h"
#include "gui/props/styletable.h"
#include "gui/vocab.h"
#include "gui/windows/winutil.h"
#include "guitest.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "testheap.h"

namespace {

const int GUISTYLE_LISTVIEW = 51, GUISTYLE_CALENDAR = 77, GUISTYLE_MMCONTROL = 53;

// The recording control: every message with its parameters, and one word per style message
// family answered to its get message.
struct GuiStyleCall {
    uint32_t msg;
    uint64_t wp;
    uint32_t value;  // lParam, or the style inside a band or button structure
    uint32_t size;   // the structure's size
};
std::vector<GuiStyleCall> GuiStyleCalls;
std::map<uint32_t, uint32_t> GuiStyleWords;  // by set message

int64_t guistyle_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case TB_SETEXTENDEDSTYLE: case TCM_SETEXTENDEDSTYLE: case LVM_SETEXTENDEDLISTVIEWSTYLE:
    case CBEM_SETEXTENDEDSTYLE: case MCIWNDM_CHANGESTYLES:
        GuiStyleCalls.push_back({msg, wp, (uint32_t)lp, 0});
        GuiStyleWords[msg] = (uint32_t)lp;
        return 0;
    case TB_GETEXTENDEDSTYLE: return GuiStyleWords[TB_SETEXTENDEDSTYLE];
    case TCM_GETEXTENDEDSTYLE: return GuiStyleWords[TCM_SETEXTENDEDSTYLE];
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return GuiStyleWords[LVM_SETEXTENDEDLISTVIEWSTYLE];
    case CBEM_GETEXTENDEDSTYLE: return GuiStyleWords[CBEM_SETEXTENDEDSTYLE];
    case RB_IDTOINDEX: return 0;
    case RB_GETBANDINFOW: reinterpret_cast<StyleBandInfo *>(lp)->style = GuiStyleWords[RB_SETBANDINFOW]; return 1;
    case RB_SETBANDINFOW: {
        auto *info = reinterpret_cast<StyleBandInfo *>(lp);
        GuiStyleCalls.push_back({msg, wp, info->style, info->cb_size});
        GuiStyleWords[msg] = info->style;
        return 1;
    }
    case TB_GETBUTTONINFOW: reinterpret_cast<StyleButtonInfo *>(lp)->style = (uint8_t)GuiStyleWords[TB_SETBUTTONINFOW]; return 0;
    case TB_SETBUTTONINFOW: {
        auto *info = reinterpret_cast<StyleButtonInfo *>(lp);
        GuiStyleCalls.push_back({msg, wp, info->style, info->cb_size});
        GuiStyleWords[msg] = info->style;
        return 1;
    }
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

struct GuiStyleTable : ::testing::Test {
    QwHwnd recorder = 0;
    void SetUp() override {
        guitest_begin();
        GuiStyleCalls.clear();
        GuiStyleWords.clear();
        QwClassInfo info{u"GuiStyleRecorder", guistyle_proc, 0, 0};
        qw_register_class(&info);
        recorder = qw_create_window(0, u"GuiStyleRecorder", u"", 0, 0, 0, 10, 10, 0, 0, 0);
    }
    void TearDown() override {
        slot_release(&gui_property_value());
        guitest_end();
        qw_unregister_class(u"GuiStyleRecorder");
    }
};

// Stages a window-style property of the staged class through the setter; answers the error.
AplErr guistyle_set(const char16_t *name, Word *value) {
    int p = gui_prop_number(name, gui_staging.cls, GPF_WINDOW_STYLE, false);
    EXPECT_GE(p, 0);
    slot_release(&gui_property_value());
    gui_property_value() = ws_word(value);
    return apl_catch([&] { gui_set_property(p, 0); });
}

std::u16string guistyle_value(Word index, int cls, const char16_t *name, int32_t *number = nullptr) {
    const char16_t *keyword = nullptr;
    int32_t n = -1;
    int p = gui_prop_number(name, cls, GPF_WINDOW_STYLE, false);
    if (!style_value(index, cls, p, &keyword, &n)) return u"(none)";
    if (number) *number = n;
    return keyword ? keyword : u"#";
}

TEST_F(GuiStyleTable, StagingAndReading) {
    gui_props_reset_defaults(GC_TABCONTROL, GuiClassTable[GC_TABCONTROL].kind);
    EXPECT_FALSE(guistyle_set(u"Style", pk_vector_from_str8("flatbuttons")).raised);
    EXPECT_EQ(gui_staging.ws_bits[0], 0x108u);
    EXPECT_EQ(gui_staging.ws_mask[0], 0x108u);
    // Two properties of one word combine.
    EXPECT_FALSE(guistyle_set(u"HotTrack", testheap_take_shared(1)).raised);
    EXPECT_EQ(gui_staging.ws_bits[0], 0x148u);
    EXPECT_EQ(gui_staging.ws_mask[0], 0x148u);
    EXPECT_FALSE(guistyle_set(u"Style", pk_vector_from_str8("Buttons")).raised);
    EXPECT_EQ(gui_staging.ws_bits[0], 0x140u);
    EXPECT_FALSE(guistyle_set(u"FlatSeparators", testheap_take_shared(1)).raised);
    EXPECT_EQ(gui_staging.ws_bits[2], 0x1u);
    AplErr e = guistyle_set(u"Style", pk_vector_from_str8("Round"));
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.source, "style");
    EXPECT_EQ(guistyle_set(u"HotTrack", testheap_int_scalar(2)).number, (uint32_t)EN_DOMAIN);

    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word tab = guitest_create(GC_TABCONTROL, form);
    QwHwnd h = (QwHwnd)gui_object_hwnd(tab);
    ASSERT_TRUE(h);
    const struct {
        uint32_t style;
        const char16_t *value;
    } styles[] = {{0x108, u"FlatButtons"}, {0x8, u"FlatTabs"}, {0x100, u"Buttons"}, {0, u"Tabs"}};
    for (const auto &s : styles) {
        qw_set_window_long(h, GWL_STYLE, (int64_t)(WS_CHILD | s.style));
        EXPECT_EQ(guistyle_value(tab, GC_TABCONTROL, u"Style"), s.value) << s.style;
    }

    // HasToday 0 on a Calendar sets the no-today bit, which reads back as 0.
    Word cal = guitest_create(GUISTYLE_CALENDAR, form);
    gui_props_reset_defaults(GUISTYLE_CALENDAR, GuiClassTable[GUISTYLE_CALENDAR].kind);
    EXPECT_FALSE(guistyle_set(u"HasToday", testheap_take_shared(0)).raised);
    EXPECT_EQ(gui_staging.ws_bits[0], 0x10u);
    EXPECT_EQ(gui_staging.ws_mask[0], 0x10u);
    style_push(cal, GUISTYLE_CALENDAR, gui_staging.ws_bits, gui_staging.ws_mask);
    EXPECT_EQ(qw_get_window_long((QwHwnd)gui_object_hwnd(cal), GWL_STYLE) & 0x10, 0x10);
    int32_t n = -1;
    EXPECT_EQ(guistyle_value(cal, GUISTYLE_CALENDAR, u"HasToday", &n), u"#");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(guistyle_value(cal, GUISTYLE_CALENDAR, u"WeekNumbers", &n), u"#");
    EXPECT_EQ(n, 0);
}

TEST_F(GuiStyleTable, EachWordByItsMessage) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    // Each control's window (or its bar's) replaced by the recorder while it is asked.
    struct Case {
        int cls;
        const char16_t *property;
        const char *value;  // a keyword, or "0"/"1"
        bool on_parent;
        uint32_t msg;
        uint64_t wp;
        uint32_t word;
    } cases[] = {
        {GC_TOOLCONTROL, u"ShowDropDown", "1", false, TB_SETEXTENDEDSTYLE, 0, 0x1},
        {GC_TABCONTROL, u"FlatSeparators", "1", false, TCM_SETEXTENDEDSTYLE, 0, 0x1},
        {GUISTYLE_LISTVIEW, u"GridLines", "1", false, LVM_SETEXTENDEDLISTVIEWSTYLE, 0x1, 0x1},
        {GC_COMBOEX, u"EditImage", "0", false, CBEM_SETEXTENDEDSTYLE, 0x1, 0x1},
        {GUISTYLE_MMCONTROL, u"ShowPos", "1", false, MCIWNDM_CHANGESTYLES, 0x20, 0x20},
        {GC_COOLBAND, u"GripperMode", "Never", true, RB_SETBANDINFOW, 0, 0x100},
        {GC_TOOLBUTTON, u"Style", "Check", true, TB_SETBUTTONINFOW, 0, 0x2},
    };
    for (const Case &c : cases) {
        GuiStyleCalls.clear();
        GuiStyleWords.clear();
        int parent_cls = c.cls == GC_COOLBAND ? GC_COOLBAR : c.cls == GC_TOOLBUTTON ? GC_TOOLCONTROL : -1;
        Word parent = parent_cls >= 0 ? guitest_create(parent_cls, form) : form;
        Word o = guitest_create(c.cls, parent);
        Word holder = c.on_parent ? parent : o;
        uint8_t *r = gui_object_find(holder);
        int handle_at = gui_kind_is_window(r[GREC_KIND]) ? GREC_HWND : GREC_OS_HANDLE;
        uint64_t own = gui_rec_u64(r, handle_at);
        gui_rec_set_u64(r, handle_at, recorder);
        gui_props_reset_defaults(c.cls, GuiClassTable[c.cls].kind, parent);
        Word *v = c.value[0] == '0' || c.value[0] == '1' ? testheap_int_scalar(c.value[0] - '0') : pk_vector_from_str8(c.value);
        EXPECT_FALSE(guistyle_set(c.property, v).raised) << c.cls;
        style_push(o, c.cls, gui_staging.ws_bits, gui_staging.ws_mask);
        ASSERT_EQ(GuiStyleCalls.size(), 1u) << c.cls;
        EXPECT_EQ(GuiStyleCalls[0].msg, c.msg) << c.cls;
        EXPECT_EQ(GuiStyleCalls[0].wp, c.msg == TB_SETBUTTONINFOW ? (uint64_t)o : c.wp) << c.cls;
        EXPECT_EQ(GuiStyleCalls[0].value, c.word) << c.cls;
        uint32_t size = c.msg == RB_SETBANDINFOW ? (comctl_major >= 6 ? 128u : 112u) : c.msg == TB_SETBUTTONINFOW ? 48u : 0u;
        EXPECT_EQ(GuiStyleCalls[0].size, size) << c.cls;
        // Read back through the get message: the value given (MMControl has no get answer: 0).
        int32_t n = -1;
        std::u16string back = guistyle_value(o, c.cls, c.property, &n);
        if (c.cls == GUISTYLE_MMCONTROL) {
            EXPECT_EQ(n, 0);
        } else if (back == u"#") {
            EXPECT_EQ(n, c.value[0] - '0') << c.cls;
        } else {
            EXPECT_EQ(back, std::u16string(c.value, c.value + strlen(c.value))) << c.cls;
        }
        gui_rec_set_u64(gui_object_find(holder), handle_at, own);
    }

    // A BrowseBox keeps its flags in its record; a ColorButton in its colour-button record, whose
    // arrow a new one shows.
    Word bb = guitest_create(GC_BROWSEBOX, GUI_ROOT);
    gui_props_reset_defaults(GC_BROWSEBOX, GuiClassTable[GC_BROWSEBOX].kind);
    EXPECT_FALSE(guistyle_set(u"BrowseFor", pk_vector_from_str8("printer")).raised);
    EXPECT_FALSE(guistyle_set(u"HasEdit", testheap_take_shared(1)).raised);
    style_push(bb, GC_BROWSEBOX, gui_staging.ws_bits, gui_staging.ws_mask);
    EXPECT_EQ(gui_rec_u32(gui_object_find(bb), STYLE_BROWSE_FLAGS), 0x2010u);
    EXPECT_EQ(guistyle_value(bb, GC_BROWSEBOX, u"BrowseFor"), u"Printer");
    Word cb = guitest_create(73, form);
    int32_t n = -1;
    EXPECT_EQ(guistyle_value(cb, 73, u"ShowDropDown", &n), u"#");
    EXPECT_EQ(n, 1);
}

// The vocabulary and the table agree: every property the matrix routes to the table for a class
// has values there (read from style words of 0, which every list but a CoolBar's Align answers).
TEST_F(GuiStyleTable, EveryStylePropertyHasValues) {
    int seen = 0;
    for (int c = 0; c < GUI_CLASSES; c++)
        for (int p = 0; p < GUI_PROPERTIES; p++) {
            if (!(gui_prop_flags(p, c) & GPF_WINDOW_STYLE)) continue;
            const char16_t *keyword = nullptr;
            int32_t n = 0;
            bool found = style_value(0, c, p, &keyword, &n) || (c == GC_COOLBAR && p == gui_prop_number(u"Align", c, GPF_WINDOW_STYLE, false));
            seen++;
            std::u16string name = GuiPropertyNameTable[p];
            EXPECT_TRUE(found) << c << " " << p << " " << std::string(name.begin(), name.end());
        }
    EXPECT_GT(seen, 50);
}
}  // namespace
