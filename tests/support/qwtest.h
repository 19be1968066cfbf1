// The qwin tests' fixture steps: a fresh window layer with one window class of the test's own,
// and at the end the layer reset, the clock as the settings give it, and nothing left alive.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "host/window/user.h"

inline void qwtest_begin(const char16_t *class_name, QwWndProc proc) {
    qwt_reset();
    QwClassInfo c{class_name, proc, 0, COLOR_WINDOW + 1};
    ASSERT_NE(qw_register_class(&c), 0u);
}

inline void qwtest_end() {
    qwt_reset();
    qwt_clock_from_setting();
    EXPECT_EQ(qwt_live(), 0u);
}

// A memory DC drawing into a white 32-bit bitmap of w by h, and its end (both freed).
struct QwtestCanvas {
    QwHdc dc;
    QwGdiObj bitmap, old;
};

inline QwtestCanvas qwtest_memdc(int32_t w, int32_t h) {
    QwtestCanvas c{qw_create_compatible_dc(0), qw_create_bitmap(w, h, 1, 32, nullptr), 0};
    c.old = qw_select_object(c.dc, c.bitmap);
    QwRect all{0, 0, w, h};
    qw_fill_rect(c.dc, &all, qw_get_stock_object(WHITE_BRUSH));
    return c;
}

inline void qwtest_memdc_end(const QwtestCanvas &c) {
    qw_select_object(c.dc, c.old);
    EXPECT_TRUE(qw_delete_dc(c.dc));
    EXPECT_TRUE(qw_delete_object(c.bitmap));
}

// The same on a fresh window layer; the end also resets the layer and checks that nothing is
// left alive.
inline QwtestCanvas qwtest_canvas(int32_t w, int32_t h) {
    qwt_reset();
    return qwtest_memdc(w, h);
}

inline void qwtest_canvas_end(const QwtestCanvas &c) {
    qwtest_memdc_end(c);
    qwt_reset();
    EXPECT_EQ(qwt_live(), 0u);
}

// The records of one kind among a display list's.
inline std::vector<QwDraw> qwtest_of_kind(const std::vector<QwDraw> &records, QwDrawKind kind) {
    std::vector<QwDraw> out;
    for (const QwDraw &d : records)
        if (d.kind == kind) out.push_back(d);
    return out;
}
