// qwin's rich-edit model: text with CR LF read back and one character a line break in its
// ranges, streams of plain text and of RTF (read bounded, malformed groups refused, unknown
// destinations skipped), character formats, the protected notice, the target device's line
// width and format ranges measured page by page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/controls/comctl.h"
#include "host/controls/richedit.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/window/classes.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "qwtest.h"

namespace {

int64_t qwre_refuse = 0;  // the parent's answer to EN_PROTECTED
std::vector<QwCharRange> qwre_protected;

int64_t qwre_parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NOTIFY && ((const QwNmhdr *)(intptr_t)lp)->code == EN_PROTECTED) {
        qwre_protected.push_back(((const QwEnProtected *)(intptr_t)lp)->chrg);
        return qwre_refuse;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

// A stream's bytes: taken from in (stream in) or appended to out (stream out); fail: the
// callback's answer.
struct QwreStream {
    std::string in, out;
    size_t at = 0;
    uint32_t fail = 0;
};

uint32_t qwre_callback_in(uint64_t c, uint8_t *buf, int32_t cb, int32_t *got) {
    QwreStream *s = (QwreStream *)(uintptr_t)c;
    size_t n = std::min((size_t)cb, s->in.size() - s->at);
    memcpy(buf, s->in.data() + s->at, n);
    s->at += n;
    *got = (int32_t)n;
    return s->fail;
}

uint32_t qwre_callback_out(uint64_t c, uint8_t *buf, int32_t cb, int32_t *got) {
    QwreStream *s = (QwreStream *)(uintptr_t)c;
    s->out.append((const char *)buf, (size_t)cb);
    *got = cb;
    return s->fail;
}

class QwRichEdit : public ::testing::Test {
protected:
    QwHwnd parent = 0, re = 0;
    void SetUp() override {
        qwre_refuse = 0;
        qwre_protected.clear();
        qwtest_begin(u"QwreParent", qwre_parent_proc);
        parent = qw_create_window(0, u"QwreParent", u"p", WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0);
        re = qw_create_window(0, u"RichEdit20W", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 100, parent, 5, 0);
        ASSERT_NE(re, 0u);
    }
    void TearDown() override { qwtest_end(); }
    std::u16string text() {
        std::u16string s((size_t)qw_send(re, WM_GETTEXTLENGTH, 0, 0) + 1, u'\0');
        s.resize((size_t)qw_send(re, WM_GETTEXT, s.size(), (int64_t)(intptr_t)s.data()));
        return s;
    }
    int64_t stream_in(uint32_t format, const std::string &bytes, uint32_t *error = nullptr) {
        QwreStream s;
        s.in = bytes;
        QwEditStream es{(uint64_t)(uintptr_t)&s, 0, qwre_callback_in};
        int64_t r = qw_send(re, EM_STREAMIN, format, (int64_t)(intptr_t)&es);
        if (error) *error = es.error;
        return r;
    }
    std::string stream_out(uint32_t format) {
        QwreStream s;
        QwEditStream es{(uint64_t)(uintptr_t)&s, 0, qwre_callback_out};
        qw_send(re, EM_STREAMOUT, format, (int64_t)(intptr_t)&es);
        return s.out;
    }
    void select(int32_t lo, int32_t hi) {
        QwCharRange r{lo, hi};
        qw_send(re, EM_EXSETSEL, 0, (int64_t)(intptr_t)&r);
    }
    QwCharRange selection() {
        QwCharRange r{-5, -5};
        qw_send(re, EM_EXGETSEL, 0, (int64_t)(intptr_t)&r);
        return r;
    }
    static int64_t lp(const char16_t *s) { return (int64_t)(intptr_t)s; }
};

TEST_F(QwRichEdit, ALineBreakIsOneCharacterInRangesAndCrLfInItsText) {
    qw_send(re, WM_SETTEXT, 0, lp(u"ab\r\ncd\nef"));
    EXPECT_EQ(text(), u"ab\r\ncd\r\nef");
    EXPECT_EQ(qw_send(re, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(qw_send(re, EM_LINEINDEX, 2, 0), 6);
    select(3, -1);
    EXPECT_EQ(selection().cpMin, 3);
    EXPECT_EQ(selection().cpMax, 8);  // "cd", break, "ef"
    qw_send(re, EM_REPLACESEL, 0, lp(u"X"));
    EXPECT_EQ(text(), u"ab\r\nX");
    EXPECT_EQ(stream_out(SF_TEXT), "ab\r\nX");
    std::string wide = stream_out(SF_TEXT | SF_UNICODE);
    EXPECT_EQ(wide.size(), 10u);
    EXPECT_EQ(wide[4], '\r');
    // a window made with a text holds it
    QwHwnd made = qw_create_window(0, u"RichEdit20W", u"made", WS_CHILD, 0, 0, 50, 20, parent, 6, 0);
    EXPECT_EQ(qw_send(made, EM_GETLINECOUNT, 0, 0), 1);
    qw_send(made, EM_SETSEL, 0, -1);
    EXPECT_EQ(qw_send(made, EM_GETSEL, 0, 0) >> 16, 4);
}

TEST_F(QwRichEdit, PlainStreamsReplaceTheTextOrTheSelection) {
    EXPECT_EQ(stream_in(SF_TEXT, "one\r\ntwo\xe9"), 8);
    EXPECT_EQ(text(), u"one\r\ntwo\u00e9");
    select(0, 3);
    std::u16string w = u"1\n";
    EXPECT_EQ(stream_in(SF_TEXT | SF_UNICODE | SFF_SELECTION, std::string((const char *)w.data(), w.size() * 2)), 2);
    EXPECT_EQ(text(), u"1\r\n\r\ntwo\u00e9");
    select(0, 1);
    EXPECT_EQ(stream_out(SF_TEXT | SFF_SELECTION), "1");
}

TEST_F(QwRichEdit, RtfCarriesTheFormatsAndReadsBackAsItWasWritten) {
    const char *rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}"
                      "plain {\\b bold} {\\i\\ul it}\\par {\\fs40\\cf1 big}{\\protect  p}\\'e9\\u8364?\\tab x\\par}";
    EXPECT_GT(stream_in(SF_RTF, rtf), 0);
    EXPECT_EQ(text(), u"plain bold it\r\nbig p\u00e9\u20ac\tx");
    struct Case {
        int32_t at;
        uint32_t effects;  // of bold, italic, underline, protected
        int32_t height;
        QwColor colour;  // CLR_INVALID: automatic
    };
    const Case cases[] = {
        {0, 0, 200, CLR_INVALID},
        {6, CFE_BOLD, 200, CLR_INVALID},
        {11, CFE_ITALIC | CFE_UNDERLINE, 200, CLR_INVALID},
        {14, 0, 400, QW_RGB(255, 0, 0)},
        {18, CFE_PROTECTED, 200, CLR_INVALID},
    };
    for (const Case &c : cases) {
        QwCharFormat f = qwt_richedit_format_at(re, c.at);
        EXPECT_EQ(f.effects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_PROTECTED), c.effects) << c.at;
        EXPECT_EQ(f.height, c.height) << c.at;
        if (c.colour == CLR_INVALID) EXPECT_TRUE(f.effects & CFE_AUTOCOLOR) << c.at;
        else EXPECT_EQ(f.colour, c.colour) << c.at;
    }
    // written out (a NUL after the closing brace) and read again: the same text and formats
    std::string out = stream_out(SF_RTF);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\0');
    EXPECT_EQ(out.compare(0, 6, "{\\rtf1"), 0);
    std::u16string before = text();
    qw_send(re, WM_SETTEXT, 0, lp(u""));
    EXPECT_GT(stream_in(SF_RTF, out), 0);
    EXPECT_EQ(text(), before);
    for (const Case &c : cases) EXPECT_EQ(qwt_richedit_format_at(re, c.at).effects & 0x17, c.effects) << c.at;
    EXPECT_EQ(qwt_richedit_format_at(re, 14).colour, QW_RGB(255, 0, 0));
    EXPECT_EQ(stream_out(SF_RTF), out);
}

TEST_F(QwRichEdit, MalformedRtfIsRefusedWholeAndUnknownGroupsSkipped) {
    qw_send(re, WM_SETTEXT, 0, lp(u"kept"));
    std::string deep = "{\\rtf1 ";
    for (int k = 0; k < QW_RTF_DEPTH + 1; k++) deep += "{";
    for (int k = 0; k < QW_RTF_DEPTH + 1; k++) deep += "}";
    deep += "}";
    const char *const bad[] = {"{\\rtf1 a}}", "{\\rtf1 {a}", "{\\rtf1 \\'4", "{\\rtf1 a\\"};
    for (const char *b : bad) {
        uint32_t error = 0;
        EXPECT_EQ(stream_in(SF_RTF, b, &error), 0) << b;
        EXPECT_NE(error, 0u) << b;
        EXPECT_EQ(text(), u"kept") << b;
    }
    uint32_t error = 0;
    EXPECT_EQ(stream_in(SF_RTF, deep, &error), 0);
    EXPECT_EQ(text(), u"kept");
    // destinations and unknown words skipped, their text kept out; \uc sets the fallback count
    EXPECT_GT(stream_in(SF_RTF, "{\\rtf1{\\*\\generator x;}{\\info{\\title t}}\\shiny7 a\\uc2\\u945 ??b{\\stylesheet s}}"), 0);
    EXPECT_EQ(text(), u"a\u03b1b");
    // not RTF: read as text
    EXPECT_GT(stream_in(SF_RTF, "just text"), 0);
    EXPECT_EQ(text(), u"just text");
    // a failing callback stops the stream and reports its answer
    QwreStream s;
    s.fail = 7;
    QwEditStream es{(uint64_t)(uintptr_t)&s, 0, qwre_callback_out};
    qw_send(re, EM_STREAMOUT, SF_RTF, (int64_t)(intptr_t)&es);
    EXPECT_EQ(es.error, 7u);
}

TEST_F(QwRichEdit, ProtectedTextAsksTheParentFirst) {
    stream_in(SF_RTF, "{\\rtf1 ab{\\protect cd}ef}");
    select(2, 4);
    qw_send(re, EM_REPLACESEL, 0, lp(u"X"));
    EXPECT_EQ(text(), u"abXef") << "no notice asked for: no protection";
    stream_in(SF_RTF, "{\\rtf1 ab{\\protect cd}ef}");
    qw_send(re, EM_SETEVENTMASK, 0, ENM_PROTECTED);
    qwre_refuse = 1;
    select(3, 3);
    qw_send(re, WM_CHAR, 'Z', 0);
    select(1, 3);
    qw_send(re, EM_REPLACESEL, 0, lp(u""));
    EXPECT_EQ(text(), u"abcdef");
    ASSERT_EQ(qwre_protected.size(), 2u);
    EXPECT_EQ(qwre_protected[1].cpMin, 1);
    EXPECT_EQ(qwre_protected[1].cpMax, 3);
    qwre_refuse = 0;
    select(0, 1);
    qw_send(re, WM_CHAR, 'A', 0);  // outside the protected run: not asked
    EXPECT_EQ(qwre_protected.size(), 2u);
    select(3, 3);
    qw_send(re, WM_CHAR, 'Z', 0);
    EXPECT_EQ(text(), u"AbcZdef");
}

TEST_F(QwRichEdit, TheTargetDevicesWidthWrapsAndFormatRangesCountPages) {
    QwHdc screen = qw_get_dc(re);
    int32_t dpi = qw_get_device_caps(screen, LOGPIXELSX);
    qw_send(re, EM_SETTARGETDEVICE, (uint64_t)screen, 7200);
    EXPECT_EQ(qwt_richedit_wrap_width(re), 5 * dpi);
    qw_send(re, EM_SETTARGETDEVICE, (uint64_t)screen, 0);
    QwRect client{};
    qw_get_client_rect(re, &client);
    EXPECT_EQ(qwt_richedit_wrap_width(re), client.right - 2);
    // twenty lines on pages a little over five lines high
    std::u16string lines;
    for (int k = 0; k < 20; k++) lines += u"line\r\n";
    qw_send(re, WM_SETTEXT, 0, lp(lines.c_str()));
    qw_send(re, EM_SETSEL, 0, -1);
    int32_t len = (int32_t)(qw_send(re, EM_GETSEL, 0, 0) >> 16);
    EXPECT_EQ(len, 100);
    QwFormatRange one{screen, screen, {0, 0, 1440 * 4, 1440}, {0, 0, 1440 * 4, 1440}, {0, -1}};
    int64_t first = qw_send(re, EM_FORMATRANGE, 0, (int64_t)(intptr_t)&one);
    EXPECT_GT(first, 0);
    EXPECT_LT(first, len);
    EXPECT_EQ(first % 5, 0) << "whole lines";
    EXPECT_LE(one.rc.bottom, 1440);
    int pages = 0;
    for (int64_t at = 0; at < len && pages < 100; pages++) {
        QwFormatRange fr{screen, screen, {0, 0, 1440 * 4, 1440}, {0, 0, 1440 * 4, 1440}, {(int32_t)at, -1}};
        int64_t next = qw_send(re, EM_FORMATRANGE, 0, (int64_t)(intptr_t)&fr);
        ASSERT_GT(next, at);
        at = next;
    }
    EXPECT_EQ(pages, (int)((20 + first / 5 - 1) / (first / 5)));
    EXPECT_EQ(qw_send(re, EM_FORMATRANGE, 1, 0), 0) << "freeing what was kept";
    // drawn: a page rendered puts its lines on the DC
    size_t before = qw_display_list(re).size();
    QwFormatRange draw{screen, screen, {0, 0, 1440 * 4, 1440}, {0, 0, 1440 * 4, 1440}, {0, -1}};
    qw_send(re, EM_FORMATRANGE, 1, (int64_t)(intptr_t)&draw);
    int drawn = 0;
    for (size_t k = before; k < qw_display_list(re).size(); k++) drawn += qw_display_list(re)[k].text == u"line";
    EXPECT_EQ(drawn, (int)(first / 5));
    qw_release_dc(re, screen);
}

TEST_F(QwRichEdit, LongLinesBreakAfterTheLastBlankThatFits) {
    qw_send(re, WM_SETTEXT, 0, lp(u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm"));
    qw_update_window(re);
    std::vector<std::u16string> runs;
    for (const QwDraw &d : qw_display_list(re))
        if (d.kind == QW_DRAW_TEXT) runs.push_back(d.text);
    ASSERT_GE(runs.size(), 2u);
    for (const std::u16string &r : runs) EXPECT_NE(r.back(), u' ') << "a line does not end in its blank";
    EXPECT_EQ(runs[0].substr(0, 4), u"aaaa");
    EXPECT_EQ(runs[1].substr(0, 1).find_first_of(u"bcdefghijkl"), 0u);
}

// Scrolling a line down stops where the end of the text reaches the bottom of the view (nowhere
// while all of it fits); a format set on an empty selection is what text put there takes.
TEST_F(QwRichEdit, ScrollingStopsAtTheEndAndAnEmptySelectionsFormatColoursWhatIsPutThere) {
    qw_send(re, WM_SETTEXT, 0, lp(u"one\r\n"));
    qw_send(re, EM_LINESCROLL, 0, 1);
    auto first_drawn = [&] {
        qw_invalidate_rect(re, nullptr, true);
        qw_update_window(re);
        for (const QwDraw &d : qw_display_list(re))
            if (d.kind == QW_DRAW_TEXT) return d.text;
        return std::u16string();
    };
    EXPECT_EQ(first_drawn(), u"one") << "all of it fits: no scroll";
    std::u16string many;
    for (int k = 0; k < 30; k++) many += u"line" + std::u16string(1, (char16_t)(u'A' + k)) + u"\r\n";
    qw_send(re, WM_SETTEXT, 0, lp(many.c_str()));
    for (int k = 0; k < 40; k++) qw_send(re, EM_LINESCROLL, 0, 1);
    EXPECT_NE(first_drawn(), u"lineA") << "scrolled";
    QwRect c;
    qw_get_client_rect(re, &c);
    std::u16string last;
    int32_t bottom = 0;
    for (const QwDraw &d : qw_display_list(re))
        if (d.kind == QW_DRAW_TEXT) last = d.text, bottom = d.box.bottom;
    EXPECT_EQ(last, u"line^") << "the last line is shown";
    EXPECT_GT(bottom, c.bottom - 40) << "at the view's bottom";
    qw_send(re, EM_LINESCROLL, 0, -100);
    EXPECT_EQ(first_drawn(), u"lineA");
    // The colour set at the end colours the text put there, and only that text.
    qw_send(re, WM_SETTEXT, 0, lp(u"plain "));
    qw_send(re, EM_SETSEL, 6, 6);
    QwCharFormat red{};
    red.size = sizeof red;
    red.mask = CFM_COLOR;
    red.colour = QW_RGB(200, 0, 0);
    qw_send(re, EM_SETCHARFORMAT, SCF_SELECTION, (int64_t)(intptr_t)&red);
    QwCharFormat now{};
    now.size = sizeof now;
    qw_send(re, EM_GETCHARFORMAT, SCF_SELECTION, (int64_t)(intptr_t)&now);
    EXPECT_EQ(now.colour, QW_RGB(200, 0, 0)) << "the empty selection's format";
    qw_send(re, EM_REPLACESEL, 0, lp(u"red"));
    qw_send(re, EM_SETSEL, 7, 8);
    qw_send(re, EM_GETCHARFORMAT, SCF_SELECTION, (int64_t)(intptr_t)&now);
    EXPECT_EQ(now.colour, QW_RGB(200, 0, 0));
    qw_send(re, EM_SETSEL, 1, 2);
    qw_send(re, EM_GETCHARFORMAT, SCF_SELECTION, (int64_t)(intptr_t)&now);
    EXPECT_NE(now.colour, QW_RGB(200, 0, 0));
    qw_send(re, EM_SETSEL, 9, 9);  // moved away: the set format is gone
    qw_send(re, EM_SETSEL, 6, 6);
    qw_send(re, EM_GETCHARFORMAT, SCF_SELECTION, (int64_t)(intptr_t)&now);
    EXPECT_NE(now.colour, QW_RGB(200, 0, 0));
}

}  // namespace
