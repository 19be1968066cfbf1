// Lines copied to qwin's clipboard: the Unicode text and the "HTML Format" block with its
// header offsets, runs of colour, escaped markup and characters beyond the 16-bit range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/guiobj.h"
#include "gui/windows/htmlclip.h"
#include "gui/objlife.h"
#include "host/window/clipboard.h"
#include "host/window/qwin_test.h"
#include "ide/colours.h"

namespace {

struct HtmlClipLines {
    std::vector<std::u32string> texts;
    std::vector<std::vector<uint8_t>> attrs;
    std::vector<ClipLine> lines;
    explicit HtmlClipLines(std::vector<std::u32string> t, std::vector<std::vector<uint8_t>> a = {})
        : texts(std::move(t)), attrs(std::move(a)) {
        attrs.resize(texts.size());
        lines.resize(texts.size());
        for (size_t i = 0; i < texts.size(); i++) {
            attrs[i].resize(texts[i].size());
            lines[i] = ClipLine{texts[i].data(), texts[i].size(), attrs[i].data(),
                                i + 1 < texts.size() ? &lines[i + 1] : nullptr};
        }
    }
    const ClipLine *first() const { return lines.empty() ? nullptr : &lines[0]; }
};

struct HtmlClip : ::testing::Test {
    std::u16string text;
    std::string html;
    void SetUp() override {
        qwt_reset();
        gui_install_window_hooks();
        gui_main_window_forget();
        saved = colours_session;
    }
    void TearDown() override {
        colours_session = saved;
        qwt_reset();
        gui_main_window_forget();
        gui_window_hooks = GuiWindowHooks{};
    }
    ColourSet saved;
    // Copies the lines and reads both formats back.
    void copy(const HtmlClipLines &l, int colour) {
        clip_put_lines(l.first(), colour);
        ASSERT_TRUE(qw_open_clipboard(0));
        QwGlobal t = qw_get_clipboard_data(CF_UNICODETEXT);
        text = t ? std::u16string(static_cast<const char16_t *>(qw_global_lock(t))) : u"";
        if (t) qw_global_unlock(t);
        QwGlobal h = qw_get_clipboard_data(qw_register_clipboard_format(u"HTML Format"));
        html = h ? std::string(static_cast<const char *>(qw_global_lock(h)), qw_global_size(h)) : "";
        if (h) qw_global_unlock(h);
        qw_close_clipboard();
    }
    size_t field(const char *name) const {
        size_t at = html.find(name);
        return at == std::string::npos ? 0 : strtoul(html.c_str() + at + strlen(name), nullptr, 10);
    }
    std::string fragment() const {
        size_t s = field("StartFragment:"), e = field("EndFragment:");
        const size_t end_marker = strlen("<!--EndFragment-->\n");
        return e >= s + end_marker ? html.substr(s, e - end_marker - s) : "";
    }
};

const char HTMLCLIP_OPEN[] = "<code>\n<span style=\"white-space: pre; font-family: 'monospace';\">";

TEST_F(HtmlClip, OneLineWithoutColours) {
    copy(HtmlClipLines({U"abc"}), 0);
    EXPECT_EQ(text, u"abc");
    EXPECT_EQ(fragment(), std::string(HTMLCLIP_OPEN) + "<span>abc</span></span>\n</code>");
}

// The header's offsets, checked on a block whose text needs escaping.
TEST_F(HtmlClip, HeaderOffsetsAndEscapes) {
    copy(HtmlClipLines({U"a<b & c>"}), 0);
    EXPECT_EQ(html.rfind("Version:0.9\nStartHTML:", 0), 0u);
    size_t header = html.find("<!DOCTYPE");
    EXPECT_EQ(field("StartHTML:"), header);
    EXPECT_NE(html.find("StartHTML:000000"), std::string::npos) << "eight digits";
    size_t sf = field("StartFragment:"), ef = field("EndFragment:");
    const std::string start_marker = "<!--StartFragment-->\n", end_marker = "<!--EndFragment-->\n";
    ASSERT_GE(sf, start_marker.size());
    EXPECT_EQ(html.substr(sf - start_marker.size(), start_marker.size()), start_marker);
    ASSERT_GE(ef, end_marker.size());
    EXPECT_EQ(html.substr(ef - end_marker.size(), end_marker.size()), end_marker);
    EXPECT_EQ(field("EndHTML:"), html.size()) << "the block holds exactly that many bytes";
    EXPECT_EQ(html.substr(html.size() - 7), "</html>");
    EXPECT_EQ(fragment(), std::string(HTMLCLIP_OPEN) + "<span>a&lt;b &amp; c&gt;</span></span>\n</code>");
    EXPECT_EQ(text, u"a<b & c>");
}

TEST_F(HtmlClip, TwoLinesAndWideCharacters) {
    copy(HtmlClipLines({U"line1", U"x\U0001F600"}), 0);
    EXPECT_EQ(text, u"line1\r\nx\U0001F600");
    EXPECT_EQ(text.size(), 10u) << "a surrogate pair";
    EXPECT_EQ(fragment(), std::string(HTMLCLIP_OPEN) + "<span>line1</span><br><span>x\xF0\x9F\x98\x80</span></span>\n</code>");
}

TEST_F(HtmlClip, ColouredRuns) {
    // the session colour set's classes; class 3 looks like class 1: no break between them
    auto set_class = [](int cls, std::initializer_list<uint8_t> fg, std::initializer_list<uint8_t> bg,
                        uint8_t style) {
        std::copy(fg.begin(), fg.end(), colours_session.foreground[cls]);
        std::copy(bg.begin(), bg.end(), colours_session.background[cls]);
        colours_session.style[cls] = style;
    };
    set_class(0, {0, 0, 0}, {255, 255, 255}, 0);
    set_class(1, {0x12, 0x34, 0x56}, {255, 255, 255}, 0x08);
    set_class(2, {0, 0, 0}, {0xAB, 0xCD, 0xEF}, 0x18);
    set_class(3, {0x12, 0x34, 0x56}, {255, 255, 255}, 0x08);
    copy(HtmlClipLines({U"ab+cd"}, {{1, 3, 2, 0, 0}}), 1);
    EXPECT_EQ(fragment(), std::string(HTMLCLIP_OPEN) +
                              "<span style=\"background-color: #ffffff; color: #123456; font-weight: bold;\">ab</span>"
                              "<span style=\"background-color: #abcdef; color: #000000; font-style: italic; font-weight: bold;\">+</span>"
                              "<span style=\"background-color: #ffffff; color: #000000;\">cd</span>"
                              "</span>\n</code>");
    EXPECT_TRUE(clip_span_breaks(1, HtmlClipLines({U"ab"}, {{1, 2}}).attrs[0].data(), 0, 1));
    EXPECT_FALSE(clip_span_breaks(0, HtmlClipLines({U"ab"}, {{1, 2}}).attrs[0].data(), 0, 1));
    // Measuring and writing agree.
    HtmlClipLines l({U"ab+cd", U"<&>"}, {{1, 3, 2, 0, 0}, {2, 2, 1}});
    size_t n = clip_html_spans(nullptr, l.first(), 1);
    std::string buffer(n + 1, '\x7F');
    EXPECT_EQ(clip_html_spans(buffer.data(), l.first(), 1), n);
    EXPECT_EQ(buffer[n], '\x7F');
}

}  // namespace
