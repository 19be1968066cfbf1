// In-process OLE drag and drop: a drop target registered once per window, revoked, and driven
// by the driver's drag with a CF_UNICODETEXT data object (Enter, Over, Drop or Leave, with keys,
// screen points and the answered effects); the text read through GetData and freed by
// ReleaseStgMedium; a target that throws leaves nothing held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/com/dragdrop.h"
#include "host/window/clipboard.h"
#include "qwtest.h"

namespace {

struct QwdropThrown {};
struct QwdropCall {
    std::string what;
    uint32_t keys;
    QwPoint at;
    std::u16string text;
};
std::vector<QwdropCall> qwdrop_calls;
bool qwdrop_throw;

std::u16string qwdrop_read(ComObject *data) {
    ComFormatEtc f{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    ComStgMedium m{};
    if (com_call<HResult>(data, DATAOBJECT_GETDATA, &f, &m) != COM_S_OK) return u"(no data)";
    EXPECT_EQ(m.tymed, TYMED_HGLOBAL);
    QwGlobal g = (QwGlobal)(uintptr_t)m.handle;
    std::u16string text = (const char16_t *)qw_global_lock(g);
    qw_global_unlock(g);
    qw_release_stg_medium(&m);
    EXPECT_EQ(m.handle, nullptr);
    return text;
}

HResult qwdrop_enter(ComObject *, ComObject *data, uint32_t keys, QwPoint at, uint32_t *effect) {
    qwdrop_calls.push_back({"enter", keys, at, qwdrop_read(data)});
    *effect = DROPEFFECT_COPY;
    return COM_S_OK;
}
HResult qwdrop_over(ComObject *, uint32_t keys, QwPoint at, uint32_t *effect) {
    if (qwdrop_throw) throw QwdropThrown{};
    qwdrop_calls.push_back({"over", keys, at, u""});
    *effect = at.x > 150 ? DROPEFFECT_NONE : DROPEFFECT_MOVE;
    return COM_S_OK;
}
HResult qwdrop_leave(ComObject *) {
    qwdrop_calls.push_back({"leave", 0, {0, 0}, u""});
    return COM_S_OK;
}
HResult qwdrop_drop(ComObject *, ComObject *data, uint32_t keys, QwPoint at, uint32_t *effect) {
    qwdrop_calls.push_back({"drop", keys, at, qwdrop_read(data)});
    *effect = *effect & DROPEFFECT_COPY;
    return COM_S_OK;
}
uint32_t qwdrop_release(ComObject *self) { return self->count > 0 ? (uint32_t)--self->count : 0; }

const ComFn QwdropMethodTable[] = {com_fn(com_stub_notimpl), com_fn(com_addref),   com_fn(qwdrop_release),
                                   com_fn(qwdrop_enter),     com_fn(qwdrop_over),  com_fn(qwdrop_leave),
                                   com_fn(qwdrop_drop)};

int64_t qwdrop_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { return qw_def_window_proc(h, msg, wp, lp); }

// The target is a partner object built in C++: its vtable is the table itself, so a method
// that throws unwinds straight back through the layer.
struct QwDragDrop : ::testing::Test {
    ComObject record{QwdropMethodTable, QwdropMethodTable, nullptr, 1, 0, nullptr, 0, 0};
    ComObject *target = &record;
    QwHwnd w = 0, child = 0;
    void SetUp() override {
        qwtest_begin(u"QwDrop", qwdrop_proc);
        qwdrop_calls.clear();
        qwdrop_throw = false;
        w = qw_create_window(0, u"QwDrop", u"", WS_POPUP | WS_VISIBLE, 100, 50, 300, 200, 0, 0, 0);
        child = qw_create_window(0, u"QwDrop", u"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, w, 1, 0);
    }
    void TearDown() override {
        qwtest_end();
        EXPECT_EQ(target->count, 1) << "every reference the layer took is given back";
    }
};

TEST_F(QwDragDrop, RegisterOnceRevokeAndDrive) {
    EXPECT_EQ(qw_register_drag_drop(w, target), COM_S_OK);
    EXPECT_EQ(target->count, 2);
    EXPECT_EQ(qw_register_drag_drop(w, target), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(qw_register_drag_drop(99999, target), DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(qw_register_drag_drop(child, nullptr), COM_E_INVALIDARG);
    // A drag over the child reaches the window's target: Enter with the data, two Overs, Drop,
    // each at its screen point with the keys, each answer read back.
    std::vector<uint32_t> effects;
    EXPECT_EQ(qwt_drag_text(child, u"⍳10", {{5, 5}, {20, 30}, {200, 30}}, MK_LBUTTON | MK_CONTROL, true, &effects),
              COM_S_OK);
    ASSERT_EQ(qwdrop_calls.size(), 4u);
    EXPECT_EQ(qwdrop_calls[0].what, "enter");
    EXPECT_EQ(qwdrop_calls[0].text, u"⍳10");
    EXPECT_EQ(qwdrop_calls[0].keys, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ((std::vector<int32_t>{qwdrop_calls[0].at.x, qwdrop_calls[0].at.y}), (std::vector<int32_t>{115, 65}));
    EXPECT_EQ(qwdrop_calls[1].what, "over");
    EXPECT_EQ((std::vector<int32_t>{qwdrop_calls[2].at.x, qwdrop_calls[2].at.y}), (std::vector<int32_t>{310, 90}));
    EXPECT_EQ(qwdrop_calls[3].what, "drop");
    EXPECT_EQ(qwdrop_calls[3].text, u"⍳10");
    EXPECT_EQ(effects, (std::vector<uint32_t>{DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_NONE, DROPEFFECT_COPY}));
    QwPoint p;
    qw_get_cursor_pos(&p);
    EXPECT_EQ(p.x, 310) << "the pointer moved with the drag";
    EXPECT_EQ(qw_global_count(), 0u) << "every medium was freed";
    // A drag that leaves.
    qwdrop_calls.clear();
    effects.clear();
    EXPECT_EQ(qwt_drag_text(w, u"x", {{1, 1}}, 0, false, &effects), COM_S_OK);
    ASSERT_EQ(qwdrop_calls.size(), 2u);
    EXPECT_EQ(qwdrop_calls[1].what, "leave");
    EXPECT_EQ(effects, (std::vector<uint32_t>{DROPEFFECT_COPY}));
    // Formats other than text are refused.
    ComObject *data = qw_text_data_object(u"t");
    ComFormatEtc bitmap{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    ComStgMedium m{};
    EXPECT_EQ(com_call<HResult>(data, DATAOBJECT_GETDATA, &bitmap, &m), DV_E_FORMATETC);
    EXPECT_EQ(com_call<HResult>(data, DATAOBJECT_QUERYGETDATA, &bitmap), DV_E_FORMATETC);
    ComFormatEtc text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(com_call<HResult>(data, DATAOBJECT_QUERYGETDATA, &text), COM_S_OK);
    com_release(data);
    // Revoked: no target takes the window any more.
    EXPECT_EQ(qw_revoke_drag_drop(w), COM_S_OK);
    EXPECT_EQ(qw_revoke_drag_drop(w), DRAGDROP_E_NOTREGISTERED);
    EXPECT_EQ(target->count, 1);
    EXPECT_EQ(qwt_drag_text(w, u"x", {{1, 1}}, 0, true, nullptr), DRAGDROP_E_NOTREGISTERED);
}

TEST_F(QwDragDrop, AThrowingTargetLeavesNothingHeld) {
    ASSERT_EQ(qw_register_drag_drop(w, target), COM_S_OK);
    qwdrop_throw = true;
    EXPECT_THROW(qwt_drag_text(w, u"abc", {{1, 1}, {2, 2}}, 0, true, nullptr), QwdropThrown);
    EXPECT_EQ(target->count, 2) << "the registration's reference only";
    EXPECT_EQ(qw_global_count(), 0u);
    qwdrop_throw = false;
    EXPECT_EQ(qwt_drag_text(w, u"abc", {{1, 1}}, 0, true, nullptr), COM_S_OK);
    // The reset releases a registration left behind.
    qwt_reset();
    EXPECT_EQ(target->count, 1);
}

}  // namespace
