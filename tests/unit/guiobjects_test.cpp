// The creators of the objects that are no windows: MsgBox defaults, the file boxes' settings,
// the Clipboard's viewer thread, Clip's region, and the OCX and OLE objects' result codes as
// APL errors (only when fresh).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include "controls/pictures/imagelists.h"
#include "controls/pictures/picobjects.h"
#include "app.h"
#include "err.h"
#include "gui/windows/winprops.h"
#include "ide/dpi.h"
#include "sysfns/ibeam/ibeam.h"
#include "host/draw/gdiobj.h"
#include "testheap.h"
#include "gui/create/create.h"
#include "gui/windows/auxwin.h"
#include "gui/create/ctlservices.h"
#include "gui/destroy/destroy.h"
#include "gui/objlife.h"
#include "gui/objrefs.h"
#include "gui/props/coords.h"
#include "gui/props/keptvals.h"
#include "gui/props/scalarprops.h"
#include "gui/props/setter.h"
#include "guitest.h"
#include "host/draw/gdiobj.h"
#include "testheap.h"
#include "host/controls/comctl.h"
#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/window/qwin_test.h"
#include "names/ns.h"
#include "testheap.h"
#include "memory/pockutil.h"

namespace {

int guiobjects_viewer_starts;
bool guiobjects_fake_viewer() {
    guiobjects_viewer_starts++;
    return true;
}

struct GuiObjects : ::testing::Test {
    bool (*saved_start)() = nullptr;
    void SetUp() override {
        guitest_begin();
        ctl_services_forget();
        saved_start = clip_viewer_start;
        clip_viewer_start = guiobjects_fake_viewer;
        guiobjects_viewer_starts = 0;
    }
    void TearDown() override {
        clip_viewer_start = saved_start;
        ctl_services_forget();
        guitest_end();
    }
    // An object of the class made from the staging record as ⎕WC makes it, not yet realised.
    static Word made(int cls, Word parent = GUI_ROOT) {
        gui_props_reset_defaults(cls, GuiClassTable[cls].kind, parent);
        gui_staging.parent = parent;
        gui_stage_slot(0);
        return gui_new_object();
    }
    // A rebuild's answer; its guarded steps catch errors as they do once the main loop runs.
    static int rebuilt(Word index) {
        int saved = err_main_started;
        err_main_started = 1;
        int answer = gui_class_create(index, 0);
        err_main_started = saved;
        return answer;
    }
    // The creator's error and its detail and line: 0 when it answered.
    static uint32_t raised(Word index, int fresh, int32_t *detail, int32_t *line) {
        AplErr e = apl_catch([&] { gui_class_create(index, fresh); });
        *detail = e.detail;
        *line = e.line;
        if (e.raised && e.number != 102) {  // 102 comes from the system's error
            EXPECT_EQ(e.source, "w3create");
        }
        return e.number;
    }
};

std::string guiobjects_text(Word v) {
    const Word *a = ws_ptr(v);
    char32_t text[64];
    int64_t n = pk_chars_to_str32(a, text, 64);
    return std::string(text, text + n);
}

// Style, Btns and Default as the box gets them: with nothing given, with a Style alone, with a
// button set alone, and with both.
TEST_F(GuiObjects, MsgBoxDefaults) {
    const struct {
        uint8_t style;
        int32_t btns;
        uint8_t want_style;
        int32_t want_type;
        Word want_rows;  // 0: a vector
        const char *want_text;
    } cases[] = {
        {0, -1, 20, 0, 0, "OK"},            // nothing: Msg with OK
        {21, -1, 21, 0, 0, "OK"},           // Info
        {22, -1, 22, 1, 2, "OK    CANCEL"}, // Warn
        {23, -1, 23, 1, 2, "OK    CANCEL"}, // Error
        {24, -1, 24, 4, 2, "YESNO "},       // Query
        {0, 4, 24, 4, 0, nullptr},          // YES/NO alone: Query, the buttons as given
        {0, 1, 24, 1, 0, nullptr},
        {0, 0, 20, 0, 0, nullptr},          // OK alone: Msg
        {22, 3, 22, 3, 0, nullptr},         // both: kept
    };
    for (const auto &c : cases) {
        gui_props_reset_defaults(GC_MSGBOX, GuiClassTable[GC_MSGBOX].kind, GUI_ROOT);
        gui_staging.style = c.style;
        gui_staging.btns = c.btns;
        gui_stage_slot(0);
        Word box = gui_new_object();
        EXPECT_EQ(gui_class_create(box, 1), 1);
        uint8_t *r = gui_object_get(box);
        EXPECT_EQ(r[GREC_STYLE], c.want_style) << (int)c.style << " " << c.btns;
        EXPECT_EQ((int32_t)gui_rec_u32(r, GREC_MSGBOX_BUTTONS), c.want_type) << (int)c.style << " " << c.btns;
        EXPECT_EQ(gui_rec_flags(r) & GF_DEFAULT, 1u << 7);
        Word btns = gui_held_value(box, GS_ITEMS);
        if (!c.want_text) {
            EXPECT_FALSE(ws_is_block(btns)) << "buttons given are not replaced";
            continue;
        }
        ASSERT_TRUE(ws_is_block(btns));
        EXPECT_EQ(ws_rank(ws_ptr(btns)), c.want_rows ? 2u : 1u);
        if (c.want_rows) {
            EXPECT_EQ(ws_ptr(btns)[3], c.want_rows);
        }
        EXPECT_EQ(guiobjects_text(btns), c.want_text);
    }
    // A Default given stays; a rebuilt box keeps the type it was saved with.
    gui_props_reset_defaults(GC_MSGBOX, GuiClassTable[GC_MSGBOX].kind, GUI_ROOT);
    gui_staging.flags = (gui_staging.flags & ~GF_DEFAULT) | 3u << 7;
    gui_stage_slot(0);
    Word box = gui_new_object();
    gui_class_create(box, 1);
    EXPECT_EQ(gui_rec_flags(gui_object_get(box)) & GF_DEFAULT, 3u << 7);
    gui_staging.btns = 4;  // another batch's staging is not the rebuilt box's
    EXPECT_EQ(gui_class_create(box, 0), 1);
    EXPECT_EQ((int32_t)gui_rec_u32(gui_object_get(box), GREC_MSGBOX_BUTTONS), 0);
}

// The settings given with a file box are stored once, when fresh; none given, nothing stored.
TEST_F(GuiObjects, FileBoxStoresGivenSettings) {
    for (int cls : {GC_FILEBOX, GC_BROWSEBOX}) {
        ctl_services_forget();
        Word plain = made(cls);
        EXPECT_EQ(gui_class_create(plain, 1), 1);
        EXPECT_EQ(ctl_services_seen.file_dialog_stores, 0) << cls;
        Word given = made(cls);
        GivenPropertyFlags[47] = 1;  // Filters
        EXPECT_EQ(gui_class_create(given, 0), 1);
        EXPECT_EQ(ctl_services_seen.file_dialog_stores, 0) << "a rebuild stores nothing";
        EXPECT_EQ(gui_class_create(given, 1), 1);
        GivenPropertyFlags[47] = 0;
        EXPECT_EQ(ctl_services_seen.file_dialog_stores, 1) << cls;
        EXPECT_EQ(ctl_services_seen.file_dialog_given, 1u << 5);
    }
}

// None of these classes makes a window or another qwin handle (a Clip its one region).
TEST_F(GuiObjects, NoWindowIsMade) {
    ctl_services_seen.com_scripted = true;
    ctl_services_seen.com_answer = 0;
    for (int cls : {GC_MSGBOX, GC_FILEBOX, GC_CLIPBOARD, GC_OCXCLASS, GC_OLESERVER, GC_OLECLIENT, GC_BROWSEBOX}) {
        Word index = made(cls);
        size_t live = qwt_live();
        EXPECT_NE(gui_class_create(index, 1), 0) << cls;
        EXPECT_EQ(qwt_live(), live) << cls;
        EXPECT_EQ(gui_object_hwnd(index), 0u) << cls;
    }
    for (int c : {15, 17, 29, 33, 58, 59, 61, 62, 80}) {
        EXPECT_NE(GuiClassCreateTable[c], GuiClassCreateTable[6]) << c << " is no plain window";
    }
    Word clip = made(33);
    size_t live = qwt_live();
    EXPECT_EQ(gui_class_create(clip, 1), 1);
    EXPECT_EQ(qwt_live(), live + 1);
    QwGdiObj region = (QwGdiObj)gui_rec_u64(gui_object_get(clip), GREC_OS_HANDLE);
    QwRect box{1, 1, 1, 1};
    ASSERT_NE(region, 0u);
    qw_get_rgn_box(region, &box);
    EXPECT_EQ(qw_rect_width(box), 0);
    EXPECT_EQ(qw_rect_height(box), 0);
    gui_class_destroy(clip);
    EXPECT_EQ(qwt_live(), live);
}

// The first Clipboard starts the viewer; later ones start nothing.
TEST_F(GuiObjects, ClipboardViewerStartsOnce) {
    int before = clip_viewer_starts();
    Word a = made(GC_CLIPBOARD), b = made(GC_CLIPBOARD);
    gui_class_create(a, 1);
    gui_class_create(b, 1);
    EXPECT_EQ(clip_viewer_starts(), 1);
    EXPECT_EQ(guiobjects_viewer_starts, before ? 0 : 1);
}

// The real viewer thread: its window exists once it has started, and once the Root's end has
// told it to leave and waited, its window is gone and nothing of it runs on.
TEST_F(GuiObjects, ClipboardViewerEndsBeforeTheRootGoesOn) {
    ASSERT_TRUE(saved_start && saved_start());
    QwHwnd viewer = clipboard_viewer_window.load();
    ASSERT_NE(viewer, 0u);
    EXPECT_TRUE(qw_is_window(viewer));
    qw_post(viewer, CLIP_VIEWER_MSG_LEAVE, 0, 0);
    clip_viewer_join();
    EXPECT_EQ(clipboard_viewer_window.load(), 0u);
    EXPECT_FALSE(qw_is_window(viewer));
    clip_viewer_join();  // a second join (no thread) does nothing
}

// The COM services' answers on creation: success keeps the object (an OCXClass in the
// reference table), each failure code its error when fresh and a quiet 0 on a rebuild.
TEST_F(GuiObjects, ComResultCodes) {
    const struct {
        int cls, answer;
        uint32_t en;
        int32_t line;
    } cases[] = {
        {GC_OCXCLASS, 414, EN_DOMAIN, 1610}, {GC_OCXCLASS, 417, EN_DOMAIN, 1610},
        {GC_OCXCLASS, 420, EN_LIMIT, 1614},  {GC_OLECLIENT, 416, EN_DOMAIN, 2263},
        {GC_OLECLIENT, 418, EN_DOMAIN, 2263}, {GC_OLECLIENT, 419, EN_LIMIT, 2268},
        {GC_OLECLIENT, 420, EN_LIMIT, 2268},
    };
    ctl_services_seen.com_scripted = true;
    for (const auto &c : cases) {
        ctl_services_seen.com_answer = c.answer;
        Word index = made(c.cls);
        int32_t detail, line;
        EXPECT_EQ(raised(index, 1, &detail, &line), c.en) << c.cls << " " << c.answer;
        EXPECT_EQ(detail, c.answer);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(gui_class_create(index, 0), 0);
    }
    // Without a script: an OCX class or OLE client without a name resolves to nothing (415).
    ctl_services_seen.com_scripted = false;
    int32_t detail, line;
    EXPECT_EQ(raised(made(GC_OCXCLASS), 1, &detail, &line), EN_DOMAIN);
    EXPECT_EQ(detail, 415);
    EXPECT_EQ(raised(made(GC_OLECLIENT), 1, &detail, &line), EN_DOMAIN);
    EXPECT_EQ(detail, 415);
    // A loaded class takes a reference slot; a control made from it answers its index, 421 is
    // LIMIT ERROR.
    ctl_services_seen.com_scripted = true;
    ctl_services_seen.com_answer = 0;
    Word cls = made(GC_OCXCLASS);
    EXPECT_EQ(gui_class_create(cls, 1), (int)cls);
    int slot = (int)gui_rec_u32(gui_object_get(cls), GREC_OCX_REF_SLOT);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(gui_object_ref_index(slot), cls);
    EXPECT_EQ(GuiClassCreateTable[GC_OCXCONTROL](cls, 1), (int)cls);
    ctl_services_seen.com_answer = COM_CONTROL_NOT_AVAILABLE;
    EXPECT_EQ(GuiClassCreateTable[GC_OCXCONTROL](cls, 0), 0);
    AplErr e = apl_catch([&] { GuiClassCreateTable[GC_OCXCONTROL](cls, 1); });
    EXPECT_EQ(e.number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(e.detail, 421);
    EXPECT_EQ(e.line, 1649);
    // An OLEServer is served: its record made, not running until a client holds it.
    Word server = made(GC_OLESERVER);
    gui_rec_set_u32(gui_object_get(server), GREC_HEAD + 24, 1);
    EXPECT_EQ(gui_class_create(server, 1), 1);
    EXPECT_EQ(gui_rec_u32(gui_object_get(server), GREC_HEAD + 24), 0u);
    EXPECT_NE(gui_server_record(server), nullptr);
    EXPECT_GE(ctl_services_seen.com_prepared, 1);
}


// A loader's answer, for the Bitmap's own hook.
int guiobjects_load_answer;
int guiobjects_loader(Word, ImageLoadResult *out) {
    *out = ImageLoadResult{};
    return guiobjects_load_answer;
}

// A matrix of rows by columns of zeros (int8), or with its shape alone when it is empty.
Word guiobjects_matrix(Word rows, Word cols) {
    Word *m = ws_alloc_array(ET_INT8, 2, rows * cols);
    m[3] = rows;
    m[4] = cols;
    if (rows != 0 && cols != 0) memset(ws_array_data(m), 0, (size_t)(rows * cols));
    return ws_word(m);
}
Word guiobjects_nested(std::initializer_list<Word> items) {
    Word *v = ws_alloc_array(ET_POINTER, 1, (Word)items.size());
    Word i = 0;
    for (Word w : items) ws_array_data(v)[i++] = w;
    return ws_word(v);
}

// The loaders' failures: -3 DOMAIN ERROR at the class's line, -1 and -2 error 102 with ENOENT,
// all when fresh; on a rebuild -3 keeps the object and -1 and -2 fail quietly; a Bitmap with a picture is not loaded again.
TEST_F(GuiObjects, LoaderFailures) {
    for (auto [cls, line] : {std::pair<int, int>{GC_BITMAP, 1429}, {GC_ICON, 1502}, {27, 1543}, {GC_METAFILE, 1704}}) {
        AplErr e = apl_catch([&] { gui_raise_load_failure(cls, -3); });
        EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN) << cls;
        EXPECT_EQ(e.source, "w3create");
        EXPECT_EQ(e.line, line);
        for (int result : {-1, -2}) {
            e = apl_catch([&] { gui_raise_load_failure(cls, result); });
            EXPECT_EQ(e.number, 102u) << cls;
            EXPECT_EQ(e.os, (uint64_t)ENOENT << 32 | 1);
        }
    }
    BmpImageHook saved = bmp_ibeam_load_hook;
    bmp_ibeam_load_hook = guiobjects_loader;
    for (int answer : {-3, -2, -1}) {
        guiobjects_load_answer = answer;
        Word b = made(GC_BITMAP);
        int32_t detail, line;
        EXPECT_EQ(raised(b, 1, &detail, &line), answer == -3 ? (uint32_t)EN_DOMAIN : 102u) << answer;
        EXPECT_EQ(rebuilt(b), answer == -3 ? 1 : 0) << answer;  // a rebuild keeps the object without its picture
    }
    Word b = made(GC_BITMAP);
    gui_rec_set_u64(gui_object_get(b), GREC_PIC_IMAGE, 12345);
    guiobjects_load_answer = -3;
    EXPECT_EQ(gui_class_create(b, 1), 1) << "a picture there is kept, nothing loaded";
    gui_rec_set_u64(gui_object_get(b), GREC_PIC_IMAGE, 0);
    bmp_ibeam_load_hook = saved;
}

// An ImageList takes its size and count from its Bits, a ScaledPixel Size grows with the
// display's scaling, and a shape past 32 bits is LIMIT ERROR 95 when fresh.
TEST_F(GuiObjects, ImageListShape) {
    Word il = made(GC_IMAGELIST);
    gui_held_set(il, PIC_S_BITS, guiobjects_nested({guiobjects_matrix(10, 30), guiobjects_matrix(10, 30)}));
    EXPECT_EQ(gui_class_create(il, 1), 1);
    QwImageList list = (QwImageList)gui_rec_u64(gui_object_get(il), GREC_OS_HANDLE);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(qw_image_list_get_icon_size(list, &w, &h));
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(qw_image_list_get_image_count(list), 2);
    // A Size of 16 16 in ScaledPixel at 150 %.
    int32_t mode = dpi_scaling_mode, percent = dpi_scaling_percent;
    dpi_scaling_mode = 1;
    dpi_scaling_percent = 150;
    Word scaled = made(GC_IMAGELIST);
    *gui_coord_field(scaled) = COORD_SCALED;
    Word *size = ws_alloc_array(ET_INT32, 1, 2);
    reinterpret_cast<int32_t *>(ws_array_data(size))[0] = 16;
    reinterpret_cast<int32_t *>(ws_array_data(size))[1] = 16;
    gui_held_set(scaled, GUI_IMAGE_SIZE_SLOT, ws_word(size));
    EXPECT_EQ(gui_class_create(scaled, 1), 1);
    ASSERT_TRUE(qw_image_list_get_icon_size((QwImageList)gui_rec_u64(gui_object_get(scaled), GREC_OS_HANDLE), &w, &h));
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 24);
    dpi_scaling_mode = mode;
    dpi_scaling_percent = percent;
    // Rows, then columns, past 2147483647.
    for (auto [rows, cols, line] : {std::tuple{(Word)3000000000LL, (Word)0, 1919}, {(Word)0, (Word)3000000000LL, 1920}}) {
        Word big = made(GC_IMAGELIST);
        gui_held_set(big, PIC_S_BITS, guiobjects_nested({guiobjects_matrix(rows, cols)}));
        int32_t detail, at;
        EXPECT_EQ(raised(big, 1, &detail, &at), (uint32_t)EN_LIMIT);
        EXPECT_EQ(detail, 95);
        EXPECT_EQ(at, line);
        EXPECT_EQ(rebuilt(big), 0);
        EXPECT_EQ(gui_rec_u64(gui_object_get(big), GREC_OS_HANDLE), 0u);
    }
}

// The display's scaling: AutoDPI 0 keeps the process unaware but the screen's percentage is
// still taken; at 96 dots per inch nothing scales unless I-beam 2034 configured a percentage; at
// 144 the IDE's sizes scale only while the current object is in ScaledPixel (or edit-only).
TEST_F(GuiObjects, DisplayScaling) {
    int asked = 0;
    static int *ask_count;
    ask_count = &asked;
    dpi_set_process_aware = [] { return ++*ask_count; };
    int32_t saved_active = ib_scaling_active, saved_percent = ib_scaling_percent[0];
    ib_scaling_active = 0;
    for (auto [autodpi, dpi, aware, mode, percent] :
         {std::tuple{"0", 144, 0, 1, 150}, {"", 96, 1, 0, 100}, {"1", 120, 1, 1, 125}, {nullptr, 96, 1, 0, 100}}) {
        asked = 0;
        if (autodpi) setenv("AutoDPI", autodpi, 1);
        else unsetenv("AutoDPI");
        qwt_set_dpi(dpi);
        dpi_init();
        EXPECT_EQ(asked, aware) << dpi;
        EXPECT_EQ(dpi_scaling_mode, mode) << dpi;
        EXPECT_EQ(dpi_scaling_percent, percent) << dpi;
        EXPECT_EQ(ib_scaling_percent[0], percent) << "the configured percentage follows until set";
    }
    unsetenv("AutoDPI");
    dpi_set_process_aware = nullptr;
    // 96: the argument as it is, even from dpi_scale_always; a configured 200 % then scales.
    EXPECT_EQ(dpi_scale_always(10), 10);
    ib_scaling_active = 1;
    ib_scaling_percent[0] = ib_scaling_percent[1] = 200;
    EXPECT_EQ(dpi_scale_always(10), 20);
    // 144 and an object in ScaledPixel current, then one in Pixel, then edit-only.
    qwt_set_dpi(144);
    dpi_init();
    EXPECT_EQ(ib_scaling_percent[0], 200) << "a configured percentage is kept";
    ib_scaling_active = 0;
    ib_scaling_percent[0] = ib_scaling_percent[1] = 150;
    Word scaled = made(GC_IMAGELIST), plain = made(GC_IMAGELIST);
    *gui_coord_field(scaled) = COORD_SCALED;
    *gui_coord_field(plain) = COORD_PIXEL;
    QwClassInfo c{u"GuiObjectsDpi", qw_def_window_proc, 0, 0};
    qw_register_class(&c);
    QwHwnd w = qw_create_window(0, u"GuiObjectsDpi", u"", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0);
    uint64_t saved_window = gui_current_window;
    gui_current_window = (uint64_t)w;
    wprop_set((uint64_t)w, WPROP_OBJECT, (uint64_t)scaled);
    EXPECT_EQ(dpi_scale(10), 15);
    EXPECT_EQ(dpi_scale(-10), -15);
    wprop_set((uint64_t)w, WPROP_OBJECT, (uint64_t)plain);
    EXPECT_EQ(dpi_scale(10), 10);
    EXPECT_EQ(dpi_scale_always(10), 15);
    app_edit_only = 1;
    EXPECT_EQ(dpi_scale(10), 15);
    app_edit_only = 0;
    wprop_remove((uint64_t)w, WPROP_OBJECT);
    gui_current_window = saved_window;
    qw_destroy_window(w);
    qwt_set_dpi(96);
    dpi_init();
    ib_scaling_active = saved_active;
    ib_scaling_percent[0] = ib_scaling_percent[1] = saved_percent;
}

// A Bitmap made in an ImageList is added to it: with the ImageList's MaskCol made transparent
// when it has one; a list that refuses it fails the creation.
TEST_F(GuiObjects, BitmapJoinsItsImageList) {
    const QwColor red = 0x0000FF, green = 0x00FF00;
    auto colour_of = [&](bool masked) {
        Word il = made(GC_IMAGELIST);
        if (masked) gui_set_maskcol(il, 1u | 255u << 8);  // RGB 255 0 0
        EXPECT_EQ(gui_class_create(il, 1), 1);
        Word b = made(GC_BITMAP, il);
        Word *cbits = ws_alloc_array(ET_INT32, 2, 4);
        cbits[3] = cbits[4] = 2;
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(cbits));
        d[0] = d[2] = 0xFF0000;  // red, as APL numbers colours
        d[1] = d[3] = 0x00FF00;
        gui_held_set(b, PIC_S_CBITS, ws_word(cbits));
        EXPECT_EQ(gui_class_create(b, 1), 1);
        QwImageList list = (QwImageList)gui_rec_u64(gui_object_get(il), GREC_OS_HANDLE);
        EXPECT_EQ(qw_image_list_get_image_count(list), 1);
        QwHdc dc = qw_create_compatible_dc(0);
        QwGdiObj canvas = qw_create_bitmap(4, 4, 1, 32, nullptr);
        QwGdiObj old = qw_select_object(dc, canvas);
        QwRect all{0, 0, 4, 4};
        qw_fill_rect(dc, &all, qw_get_stock_object(WHITE_BRUSH));
        qw_image_list_draw(list, 0, dc, 0, 0, ILD_TRANSPARENT);
        QwColor first = qwt_dc_pixel(dc, 0, 0), second = qwt_dc_pixel(dc, 1, 0);
        qw_select_object(dc, old);
        qw_delete_dc(dc);
        qw_delete_object(canvas);
        EXPECT_EQ(second, green);
        return first;
    };
    EXPECT_EQ(colour_of(false), red);
    EXPECT_EQ(colour_of(true), 0xFFFFFFu) << "the mask colour is transparent";
    // A full list refuses the Bitmap: no image, the creation fails.
    Word il = made(GC_IMAGELIST);
    EXPECT_EQ(gui_class_create(il, 1), 1);
    qwt_image_list_capacity(0);
    qwt_image_list_capacity(1);
    Word first = made(GC_BITMAP, il), second = made(GC_BITMAP, il);
    for (Word b : {first, second}) gui_held_set(b, PIC_S_BITS, guiobjects_matrix(2, 2));
    EXPECT_EQ(gui_class_create(first, 1), 1);
    EXPECT_EQ(gui_class_create(second, 1), 0);
    EXPECT_EQ(qw_image_list_get_image_count((QwImageList)gui_rec_u64(gui_object_get(il), GREC_OS_HANDLE)), 1);
    qwt_image_list_capacity(0);
}


int guiobjects_draws;
int guiobjects_draw(Word) {
    guiobjects_draws++;
    return 1;
}

// A graphical object on a Bitmap, Printer or Metafile, or bound to no namespace, is drawn at
// once and keeps no region; a bound one on a Form waits for the Form's painting.
TEST_F(GuiObjects, GraphicsDrawnAtOnceOnSurfaces) {
    guitest_run({u"'F'⎕WC'Form'", u"'B'⎕WC'Bitmap' ('Bits' (4 4⍴0))"});
    Word form = guitest_index(u"F"), bitmap = guitest_index(u"B");
    int (*saved)(Word) = gui_draw_graphic_now;
    gui_draw_graphic_now = guiobjects_draw;
    const int circle = 20;
    auto make = [&](Word parent, const char16_t *name) {
        gui_props_reset_defaults(circle, GuiClassTable[circle].kind, parent);
        gui_staging.parent = parent;
        if (name) std::u16string(name).copy(gui_staging.name, 255);
        gui_staging.region = qw_create_rect_rgn(0, 0, 2, 2);
        ns_push_frame();
        gui_enter_object_space(parent);
        Word index = gui_create_object(1);
        ns_pop_frame();
        return index;
    };
    const struct {
        Word parent;
        const char16_t *name;
        bool drawn;
    } cases[] = {{bitmap, u"C1", true}, {form, u"C2", false}, {form, nullptr, true}};
    for (const auto &c : cases) {
        guiobjects_draws = 0;
        size_t live = qwt_live();
        Word index = make(c.parent, c.name);
        ASSERT_NE(index, 0u);
        EXPECT_EQ(guiobjects_draws, c.drawn ? 1 : 0) << (c.name ? "named" : "unnamed");
        EXPECT_EQ(gui_rec_u64(gui_object_get(index), GREC_OS_HANDLE) == 0, c.drawn);
        EXPECT_EQ(qwt_live(), c.drawn ? live : live + 1) << "a drawn object's region is deleted";
    }
    gui_draw_graphic_now = saved;
}

// RadiusMode: the Circle's own bits, else the Root's, else 2 (RadiusMode 0).
TEST_F(GuiObjects, CircleRadiusMode) {
    const int circle = 20;
    uint8_t *root = gui_object_get(GUI_ROOT);
    uint32_t root_flags = gui_rec_flags(root);
    auto radius_of = [&](uint32_t own, uint32_t of_root, int fresh) {
        gui_rec_set_u32(gui_object_get(GUI_ROOT), GREC_FLAGS, (root_flags & ~0x180u) | of_root << 7);
        Word c = made(circle, guitest_index(u"F") ? guitest_index(u"F") : GUI_ROOT);
        gui_rec_set_u32(gui_object_get(c), GREC_FLAGS, (gui_rec_flags(gui_object_get(c)) & ~0x180u) | own << 7);
        EXPECT_EQ(gui_class_create(c, fresh), 1);
        return (gui_rec_flags(gui_object_get(c)) & 0x180u) >> 7;
    };
    EXPECT_EQ(radius_of(0, 0, 1), 2u);
    EXPECT_EQ(radius_of(0, 3, 1), 3u);
    EXPECT_EQ(radius_of(1, 3, 1), 1u);
    EXPECT_EQ(radius_of(0, 1, 0), 1u) << "an unbound Circle takes them on a rebuild too";
    gui_rec_set_u32(gui_object_get(GUI_ROOT), GREC_FLAGS, root_flags);
}

// The COM layer's OLEClient for a server it has: flags bits 10 and 12, the server kept.
TEST_F(GuiObjects, OleClientFromStaging) {
    for (int fresh : {1, 0}) {
        Word index = gui_ole_client_from_staging(0x1234, fresh);
        uint8_t *r = gui_object_get(index);
        EXPECT_EQ(r[GREC_CLASS], GC_OLECLIENT);
        EXPECT_EQ(gui_rec_flags(r) & 0x400u, 0u);
        EXPECT_EQ((gui_rec_flags(r) & 0x1000u) != 0, fresh == 0);
        EXPECT_EQ(gui_rec_u64(r, GREC_HEAD + 4), 0x1234u);
        EXPECT_EQ(gui_parent_index(index), (Word)GUI_ROOT);
    }
}

// A block of an older, shorter layout is made current once; a current one is left.
TEST_F(GuiObjects, OlderBlocksUpgraded) {
    Word printer = made(GC_PRINTER);
    EXPECT_EQ(gui_block_upgrade(printer, 0), 0);
    // A Printer saved with a record of four words, in a slot of its own outside the tree.
    const Word index = 8;
    ASSERT_FALSE(gui_object_find(index));
    Word slots = gui_object_block(printer)[GOB_SLOTS];
    Word *old = gui_block_new(5 + slots + 4, GUI_OBJECT_TYPE, slots);
    uint8_t *r = gui_record_of(old);
    r[GREC_KIND] = r[GREC_CLASS] = GC_PRINTER;
    gui_rec_set_u32(r, GREC_INDEX, (uint32_t)index);
    Word *slot = gui_object_slot(index);
    slot_release(slot);
    *slot = ws_word(old);
    Word want = gui_record_bytes(gui_object_block(printer));
    EXPECT_LT(gui_record_bytes(gui_object_block(index)), want);
    EXPECT_EQ(gui_block_upgrade(index, 0), 1);
    EXPECT_EQ(gui_record_bytes(gui_object_block(index)), want);
    EXPECT_EQ(gui_object_get(index)[GREC_CLASS], GC_PRINTER);
    EXPECT_EQ(gui_block_upgrade(index, 0), 0);
    slot = gui_object_slot(index);
    slot_release(slot);
    *slot = 0;
}

}  // namespace
