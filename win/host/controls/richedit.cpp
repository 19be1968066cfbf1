// The RichEdit20W class: qwin's rich-edit model (richedit.h). The model keeps its text with CR
// as the line break and one format per character (an index into the window's table of distinct
// formats); the window record's own text is the same text with CR LF, so that WM_GETTEXT and
// WM_GETTEXTLENGTH are the default procedure's. Lines are laid out by measuring each character
// in its format's font (face of WM_SETFONT's font, size from the format) and breaking after the
// last blank that fits, or before the character that does not fit in a word longer than a line.
//
// Holds: qw_richedit_proc (text, selection, typing, formats, colours, streams, target device,
// format ranges, EN_PROTECTED, painting), the RTF reader (re_rtf_read) and writer
// (re_rtf_write), the line layout (re_lay_lines), qwt_richedit_format_at, qwt_richedit_wrap_width.
#include "host/controls/richedit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/ctlface.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/caret.h"

namespace {

const int32_t RE_DEFAULT_HEIGHT = 200;  // 10 points in twips
const int32_t RE_MARGIN = 1;            // pixels left of the text
const int32_t RE_STREAM_CHUNK = 4096;

struct ReFormat {
    uint32_t effects = 0;  // CFE_ without CFE_AUTOCOLOR
    int32_t height = RE_DEFAULT_HEIGHT;
    QwColor colour = CLR_INVALID;  // automatic
    bool operator==(const ReFormat &o) const { return effects == o.effects && height == o.height && colour == o.colour; }
};

// Text with formats, as the reader gives it and the model holds it.
struct ReRuns {
    std::u16string text;
    std::vector<ReFormat> formats;
};

struct ReModel {
    std::u16string text;         // CR line breaks
    std::vector<uint16_t> fmt;   // per character, into table
    std::vector<ReFormat> table{ReFormat{}};
    ReFormat def;
    int32_t anchor = 0, caret = 0;
    uint32_t mask = 0;
    QwColor background = CLR_INVALID;
    QwHdc target = 0;
    int32_t target_width = 0;  // twips; 0 wraps at the window
    int32_t top_line = 0;
    int32_t limit = 0x7FFFFFFE;
    // A format set on an empty selection: what text put at that place takes (-1: none).
    ReFormat insertion;
    int32_t insertion_at = -1;
};
std::unordered_map<QwHwnd, ReModel> re_models;

ReModel &re_model(QwHwnd h) { return re_models[h]; }

uint16_t re_format_index(ReModel &m, const ReFormat &f) {
    for (size_t k = 0; k < m.table.size(); k++)
        if (m.table[k] == f) return (uint16_t)k;
    if (m.table.size() >= 0xFFFF) return 0;
    m.table.push_back(f);
    return (uint16_t)(m.table.size() - 1);
}

const ReFormat &re_format_of(const ReModel &m, int32_t at) {
    if (at < 0 || at >= (int32_t)m.fmt.size()) return m.def;
    return m.table[m.fmt[(size_t)at]];
}

int32_t re_len(const ReModel &m) { return (int32_t)m.text.size(); }
int32_t re_lo(const ReModel &m) { return std::min(m.anchor, m.caret); }
int32_t re_hi(const ReModel &m) { return std::max(m.anchor, m.caret); }

std::u16string re_crlf(const std::u16string &t) {
    std::u16string out;
    out.reserve(t.size());
    for (char16_t c : t) {
        out += c;
        if (c == u'\r') out += u'\n';
    }
    return out;
}

// CR LF and lone LF become CR.
std::u16string re_breaks(const char16_t *s, size_t n) {
    std::u16string out;
    out.reserve(n);
    for (size_t k = 0; k < n; k++) {
        if (s[k] == u'\n' && k > 0 && s[k - 1] == u'\r') continue;
        out += s[k] == u'\n' ? u'\r' : s[k];
    }
    return out;
}

void re_sync(QwHwnd h, const ReModel &m) {
    std::u16string shown = re_crlf(m.text);
    qw_def_window_proc(h, WM_SETTEXT, 0, (int64_t)(intptr_t)shown.c_str());
    qw_invalidate_rect(h, nullptr, true);
}

// Asks the parent before protected characters in [lo, hi) (or around an insertion point) change;
// true when the change may go ahead.
bool re_may_change(QwHwnd h, ReModel &m, int32_t lo, int32_t hi, uint32_t msg, uint64_t wp, int64_t lp) {
    if (!(m.mask & ENM_PROTECTED)) return true;
    bool guarded = false;
    for (int32_t k = lo; k < hi && !guarded; k++) guarded = (re_format_of(m, k).effects & CFE_PROTECTED) != 0;
    if (lo == hi && lo > 0 && lo < re_len(m))
        guarded = (re_format_of(m, lo - 1).effects & re_format_of(m, lo).effects & CFE_PROTECTED) != 0;
    if (!guarded) return true;
    QwEnProtected n{};
    n.msg = msg;
    n.wp = wp;
    n.lp = lp;
    n.chrg = {lo, hi};
    return comctl_notify(h, &n.hdr, EN_PROTECTED) == 0;
}

// Replaces [lo, hi) by the runs (their formats, or f for each when the runs have none) and puts
// the caret after them.
void re_replace(QwHwnd h, ReModel &m, int32_t lo, int32_t hi, const ReRuns &r, const ReFormat &f) {
    std::vector<uint16_t> ids(r.text.size());
    uint16_t one = re_format_index(m, f);
    for (size_t k = 0; k < r.text.size(); k++) ids[k] = k < r.formats.size() ? re_format_index(m, r.formats[k]) : one;
    m.text.replace((size_t)lo, (size_t)(hi - lo), r.text);
    m.fmt.erase(m.fmt.begin() + lo, m.fmt.begin() + hi);
    m.fmt.insert(m.fmt.begin() + lo, ids.begin(), ids.end());
    m.anchor = m.caret = lo + (int32_t)r.text.size();
    m.insertion_at = -1;
    re_sync(h, m);
    sysclass_notify(h, EN_UPDATE);
    sysclass_notify(h, EN_CHANGE);
}

// The format typed text takes: the one set on the empty selection there, else the one before the
// caret, else the default.
ReFormat re_insert_format(const ReModel &m, int32_t at) {
    if (at == m.insertion_at) return m.insertion;
    return at > 0 ? re_format_of(m, at - 1) : m.def;
}

bool re_edit(QwHwnd h, ReModel &m, int32_t lo, int32_t hi, const std::u16string &s, uint32_t msg, uint64_t wp, int64_t lp) {
    if (qw_get_window_long(h, GWL_STYLE) & ES_READONLY) return false;
    if (!re_may_change(h, m, lo, hi, msg, wp, lp)) return false;
    if (re_len(m) - (hi - lo) + (int64_t)s.size() > m.limit) return false;
    re_replace(h, m, lo, hi, ReRuns{s, {}}, re_insert_format(m, lo));
    return true;
}

// ---- RTF ----

struct RtfGroup {
    ReFormat f;
    int skip = 0;  // 1 a skipped destination, 2 the colour table
    int32_t uc = 1;
};

struct RtfReader {
    const uint8_t *p, *end;
    ReFormat base;
    std::vector<QwColor> colours;
    ReRuns out;
    int32_t pending = 0;  // fallback characters of \u still to skip
    QwColor red = 0, green = 0, blue = 0;
    bool colour_set = false;
};

void rtf_put(RtfReader &rd, const RtfGroup &g, char16_t c) {
    if (g.skip) return;
    if (rd.pending > 0) {
        rd.pending--;
        return;
    }
    ReFormat f = g.f;
    if (f.colour != CLR_INVALID) {
        size_t k = (size_t)f.colour;  // a colour-table index while reading
        f.colour = k < rd.colours.size() ? rd.colours[k] : CLR_INVALID;
    }
    rd.out.text += c;
    rd.out.formats.push_back(f);
}

int rtf_hex(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char *const RTF_SKIPPED[] = {"fonttbl", "stylesheet", "info", "pict", "header", "footer", "headerl", "headerr",
                                   "footerl", "footerr", "object", "fldinst", "themedata", "listtable", "listoverridetable",
                                   "xmlnstbl", "rsidtbl", "generator", "filetbl", "revtbl", "latentstyles"};

struct RtfSymbol {
    const char *word;
    char16_t c;
};
const RtfSymbol RTF_SYMBOLS[] = {{"par", u'\r'},     {"line", u'\r'},     {"tab", u'\t'},      {"emdash", 0x2014},
                                 {"endash", 0x2013}, {"bullet", 0x2022},  {"lquote", 0x2018},  {"rquote", 0x2019},
                                 {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002}};

void rtf_word(RtfReader &rd, RtfGroup &g, const std::string &w, bool has, int32_t n) {
    for (const char *s : RTF_SKIPPED)
        if (w == s) {
            g.skip = 1;
            return;
        }
    if (w == "colortbl") {
        g.skip = 2;
        return;
    }
    if (g.skip == 2) {
        if (w == "red") rd.red = (QwColor)std::clamp(n, 0, 255);
        if (w == "green") rd.green = (QwColor)std::clamp(n, 0, 255);
        if (w == "blue") rd.blue = (QwColor)std::clamp(n, 0, 255);
        rd.colour_set = true;
        return;
    }
    for (const RtfSymbol &s : RTF_SYMBOLS)
        if (w == s.word) {
            rtf_put(rd, g, s.c);
            return;
        }
    bool on = !has || n != 0;
    auto effect = [&](uint32_t bit) { g.f.effects = on ? g.f.effects | bit : g.f.effects & ~bit; };
    if (w == "b") effect(CFE_BOLD);
    else if (w == "i") effect(CFE_ITALIC);
    else if (w == "ul") effect(CFE_UNDERLINE);
    else if (w == "ulnone") g.f.effects &= ~CFE_UNDERLINE;
    else if (w == "protect") effect(CFE_PROTECTED);
    else if (w == "fs" && has && n > 0) g.f.height = std::min(n, 3276) * 10;
    else if (w == "cf") g.f.colour = has && n > 0 ? (QwColor)n : CLR_INVALID;
    else if (w == "plain") g.f = rd.base;
    else if (w == "uc" && has) g.uc = std::clamp(n, 0, 10);
    else if (w == "u" && has) {
        rtf_put(rd, g, (char16_t)(n < 0 ? n + 65536 : n));
        rd.pending = g.uc;
    }
}

// Reads RTF into runs; false for malformed groups (an unbalanced brace, or nesting deeper than
// QW_RTF_DEPTH). Never reads past end.
bool re_rtf_read(const uint8_t *p, size_t n, const ReFormat &base, ReRuns *out) {
    RtfReader rd{p, p + n, base, {}, {}, 0, 0, 0, 0, false};
    std::vector<RtfGroup> stack{RtfGroup{base, 0, 1}};
    bool opened = false;
    while (rd.p < rd.end) {
        uint8_t c = *rd.p++;
        RtfGroup &g = stack.back();
        if (c == '{') {
            if ((int32_t)stack.size() > QW_RTF_DEPTH) return false;
            RtfGroup inner = g;
            stack.push_back(inner);
            opened = true;
            continue;
        }
        if (c == '}') {
            if (stack.size() <= 1) return false;
            stack.pop_back();
            if (stack.size() == 1 && rd.p < rd.end) {
                // text after the document's group is not the document's
                while (rd.p < rd.end && (*rd.p == '\r' || *rd.p == '\n' || *rd.p == 0 || *rd.p == ' ')) rd.p++;
                if (rd.p < rd.end) return false;
            }
            continue;
        }
        if (c == '\r' || c == '\n') continue;
        if (c == ';' && g.skip == 2) {
            rd.colours.push_back(rd.colour_set ? QW_RGB(rd.red, rd.green, rd.blue) : CLR_INVALID);
            rd.red = rd.green = rd.blue = 0;
            rd.colour_set = false;
            continue;
        }
        if (c != '\\') {
            rtf_put(rd, g, c);
            continue;
        }
        if (rd.p >= rd.end) return false;
        uint8_t d = *rd.p;
        if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
            std::string w;
            while (rd.p < rd.end && w.size() < 32 && ((*rd.p >= 'a' && *rd.p <= 'z') || (*rd.p >= 'A' && *rd.p <= 'Z')))
                w += (char)*rd.p++;
            bool has = false, negative = false;
            int64_t num = 0;
            if (rd.p < rd.end && *rd.p == '-') {
                negative = true;
                rd.p++;
            }
            while (rd.p < rd.end && *rd.p >= '0' && *rd.p <= '9') {
                has = true;
                if (num < 0x7FFFFFFF) num = num * 10 + (*rd.p - '0');
                rd.p++;
            }
            num = std::min<int64_t>(num, 0x7FFFFFFF);
            if (rd.p < rd.end && *rd.p == ' ') rd.p++;
            rtf_word(rd, g, w, has, (int32_t)(negative ? -num : num));
            continue;
        }
        rd.p++;
        if (d == '\'') {
            int hi = rd.p < rd.end ? rtf_hex(*rd.p) : -1, lo = rd.p + 1 < rd.end ? rtf_hex(rd.p[1]) : -1;
            if (hi < 0 || lo < 0) return false;
            rd.p += 2;
            rtf_put(rd, g, (char16_t)(hi * 16 + lo));
        } else if (d == '*') {
            g.skip = 1;
        } else if (d == '\\' || d == '{' || d == '}') {
            rtf_put(rd, g, d);
        } else if (d == '~') {
            rtf_put(rd, g, 0xA0);
        } else if (d == '\r' || d == '\n') {
            rtf_put(rd, g, u'\r');
        }
    }
    if (!opened || stack.size() != 1) return false;
    out->text = std::move(rd.out.text);
    out->formats = std::move(rd.out.formats);
    return true;
}

void rtf_append(std::string &s, const char *w, int32_t n) { s += "\\" + std::string(w) + std::to_string(n); }

// The contents from lo to hi as RTF of the model's subset, a NUL after its closing brace.
std::string re_rtf_write(const ReModel &m, const std::u16string &face, int32_t lo, int32_t hi) {
    std::vector<QwColor> colours;
    for (int32_t k = lo; k < hi; k++) {
        QwColor c = re_format_of(m, k).colour;
        if (c != CLR_INVALID && std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    }
    std::string s = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil ";
    for (char16_t c : face) s += c < 0x80 && c != '\\' && c != '{' && c != '}' && c != ';' ? (char)c : '?';
    s += ";}}\n{\\colortbl ;";
    for (QwColor c : colours)
        s += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string(c >> 8 & 0xFF) + "\\blue" + std::to_string(c >> 16 & 0xFF) + ";";
    s += "}\n";
    ReFormat now;
    now.height = 0;  // forces the first size
    auto set = [&](const ReFormat &f) {
        bool any = false;
        auto flag = [&](uint32_t bit, const char *on, const char *off) {
            if ((f.effects & bit) == (now.effects & bit)) return;
            s += (f.effects & bit) ? on : off;
            any = true;
        };
        flag(CFE_BOLD, "\\b", "\\b0");
        flag(CFE_ITALIC, "\\i", "\\i0");
        flag(CFE_UNDERLINE, "\\ul", "\\ulnone");
        flag(CFE_PROTECTED, "\\protect", "\\protect0");
        if (f.height != now.height) {
            rtf_append(s, "fs", f.height / 10);
            any = true;
        }
        if (f.colour != now.colour) {
            int32_t k = f.colour == CLR_INVALID ? 0 : (int32_t)(std::find(colours.begin(), colours.end(), f.colour) - colours.begin()) + 1;
            rtf_append(s, "cf", k);
            any = true;
        }
        if (any) s += ' ';
        now = f;
    };
    set(m.def);
    for (int32_t k = lo; k < hi; k++) {
        const ReFormat &f = re_format_of(m, k);
        if (!(f == now)) set(f);
        char16_t c = m.text[(size_t)k];
        if (c == u'\r') s += "\\par\n";
        else if (c == u'\t') s += "\\tab ";
        else if (c == u'\\' || c == u'{' || c == u'}') (s += '\\') += (char)c;
        else if (c >= 0x20 && c < 0x7F) s += (char)c;
        else if (c >= 0xA0 && c <= 0xFF) {
            const char *hex = "0123456789abcdef";
            s += "\\'";
            s += hex[c >> 4];
            s += hex[c & 15];
        } else if (c >= 0x80) {
            rtf_append(s, "u", (int32_t)(int16_t)c);
            s += '?';
        }
    }
    // the document's last paragraph mark
    s += "\\par\n}\n";
    s += '\0';
    return s;
}

// ---- Layout ----

struct ReLine {
    int32_t start, end, next;  // end: before the break; next: the next line's start
    int32_t height, ascent;
};

// The fonts and character widths of one layout on one DC, scaled by the DC's LOGPIXELSY.
struct ReFonts {
    QwHdc dc;
    std::u16string face;
    int32_t dpi;
    std::unordered_map<uint32_t, QwGdiObj> fonts;  // by effects and height
    std::unordered_map<uint64_t, int32_t> widths;
    std::unordered_map<uint32_t, QwTextMetric> metrics;
    ~ReFonts() {
        for (auto &f : fonts) qw_delete_object(f.second);
    }
    uint32_t key(const ReFormat &f) const { return (uint32_t)(f.effects & 7) << 24 | (uint32_t)(f.height & 0xFFFFFF); }
    QwGdiObj font(const ReFormat &f) {
        uint32_t k = key(f);
        auto it = fonts.find(k);
        if (it != fonts.end()) return it->second;
        QwLogFont lf{};
        lf.lfHeight = -std::max(1, qw_mul_div(f.height, dpi, 1440));
        lf.lfWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = (f.effects & CFE_ITALIC) ? 1 : 0;
        lf.lfUnderline = (f.effects & CFE_UNDERLINE) ? 1 : 0;
        size_t n = std::min(face.size(), (size_t)LF_FACESIZE - 1);
        std::copy(face.begin(), face.begin() + (ptrdiff_t)n, lf.lfFaceName);
        QwGdiObj font = qw_create_font_indirect(&lf);
        fonts[k] = font;
        QwGdiObj old = qw_select_object(dc, font);
        QwTextMetric tm{};
        qw_get_text_metrics(dc, &tm);
        metrics[k] = tm;
        qw_select_object(dc, old);
        return font;
    }
    const QwTextMetric &metric(const ReFormat &f) {
        font(f);
        return metrics[key(f)];
    }
    int32_t width(const ReFormat &f, char16_t c) {
        uint64_t k = (uint64_t)key(f) << 16 | c;
        auto it = widths.find(k);
        if (it != widths.end()) return it->second;
        QwGdiObj old = qw_select_object(dc, font(f));
        QwSize sz{0, 0};
        if (c == u'\t') {
            uint32_t e = qw_get_tabbed_text_extent(dc, u"\t", 1, 0, nullptr);
            sz.cx = (int32_t)(e & 0xFFFF);
        } else {
            qw_get_text_extent_point32(dc, &c, 1, &sz);
        }
        qw_select_object(dc, old);
        return widths[k] = sz.cx;
    }
};

// The lines of [from, to) at width pixels (none or less: no wrapping).
std::vector<ReLine> re_lay_lines(const ReModel &m, ReFonts &fonts, int32_t from, int32_t to, int32_t width) {
    std::vector<ReLine> lines;
    int32_t at = from;
    while (at < to) {
        ReLine l{at, at, at, 0, 0};
        int32_t x = 0, blank = -1, k = at;
        l.end = l.next = -1;
        for (; k < to; k++) {
            char16_t c = m.text[(size_t)k];
            if (c == u'\r') break;
            int32_t w = fonts.width(re_format_of(m, k), c);
            if (width > 0 && x + w > width && k > at) {
                // the line ends before the blank that does not fit, else at its last blank
                int32_t cut = c == u' ' ? k : blank >= 0 ? blank : -1;
                if (cut >= 0) l.end = cut, l.next = cut + 1;
                break;
            }
            if (c == u' ') blank = k;
            x += w;
        }
        if (l.end < 0) {
            l.end = k;
            l.next = k < to && m.text[(size_t)k] == u'\r' ? k + 1 : k;
        }
        const ReFormat &lead = re_format_of(m, l.start < l.end ? l.start : (l.start > 0 ? l.start - 1 : l.start));
        l.height = fonts.metric(lead).tmHeight;
        l.ascent = fonts.metric(lead).tmAscent;
        for (int32_t j = l.start; j < l.end; j++) {
            const QwTextMetric &tm = fonts.metric(re_format_of(m, j));
            l.ascent = std::max(l.ascent, tm.tmAscent);
            l.height = std::max(l.height, tm.tmHeight);
        }
        lines.push_back(l);
        if (l.next <= at) break;
        at = l.next;
    }
    // a text ending in a break has an empty last line
    if (to == re_len(m) && to > from && m.text[(size_t)to - 1] == u'\r') {
        const QwTextMetric &tm = fonts.metric(re_format_of(m, to - 1));
        lines.push_back({to, to, to, tm.tmHeight, tm.tmAscent});
    }
    return lines;
}

// Draws one line with its top-left at (x, y); the characters in [sel_lo, sel_hi) highlighted.
void re_draw_line(const ReModel &m, ReFonts &fonts, const ReLine &l, int32_t x, int32_t y, int32_t sel_lo, int32_t sel_hi,
                  QwColor text_colour) {
    uint32_t align = qw_set_text_align(fonts.dc, TA_BASELINE);
    for (int32_t k = l.start; k < l.end;) {
        const ReFormat &f = re_format_of(m, k);
        bool selected = k >= sel_lo && k < sel_hi;
        int32_t j = k + 1;
        while (j < l.end && re_format_of(m, j) == f && (j >= sel_lo && j < sel_hi) == selected && m.text[(size_t)j] != u'\t') j++;
        int32_t w = 0;
        for (int32_t q = k; q < j; q++) w += fonts.width(f, m.text[(size_t)q]);
        QwGdiObj old = qw_select_object(fonts.dc, fonts.font(f));
        if (selected) {
            qw_set_bk_mode(fonts.dc, OPAQUE);
            qw_set_bk_color(fonts.dc, qw_get_sys_color(COLOR_HIGHLIGHT));
            qw_set_text_color(fonts.dc, qw_get_sys_color(COLOR_HIGHLIGHTTEXT));
        } else {
            qw_set_bk_mode(fonts.dc, TRANSPARENT);
            qw_set_text_color(fonts.dc, f.colour == CLR_INVALID ? text_colour : f.colour);
        }
        if (m.text[(size_t)k] != u'\t') qw_text_out(fonts.dc, x, y + l.ascent, m.text.data() + k, j - k);
        qw_select_object(fonts.dc, old);
        x += w;
        k = j;
    }
    qw_set_text_align(fonts.dc, align);
}

// The face of the window's font (the DC's own when it has none).
std::u16string re_face(QwHwnd h) {
    QwGdiObj font = (QwGdiObj)qw_send(h, WM_GETFONT, 0, 0);
    QwLogFont lf{};
    if (font && qw_get_object_font(font, (int32_t)sizeof lf, &lf) > 0) return lf.lfFaceName;
    char16_t face[LF_FACESIZE] = {};
    QwHdc dc = qw_get_dc(h);
    qw_get_text_face(dc, LF_FACESIZE, face);
    qw_release_dc(h, dc);
    return face;
}

// The line width in pixels of the window's DC: the target device's width, else the client's.
int32_t re_wrap_width(QwHwnd h, const ReModel &m, QwHdc dc) {
    if (m.target_width > 0) return qw_mul_div(m.target_width, qw_get_device_caps(dc, LOGPIXELSX), 1440);
    QwRect r{0, 0, 0, 0};
    qw_get_client_rect(h, &r);
    return std::max(1, r.right - r.left - 2 * RE_MARGIN);
}

void re_paint(QwHwnd h, ReModel &m) {
    QwPaint ps;
    QwRect r;
    QwHdc dc = ctlface_begin(h, &ps, &r, WM_CTLCOLOREDIT);
    if (!dc) return;
    if (m.background != CLR_INVALID) {
        QwGdiObj brush = qw_create_solid_brush(m.background);
        qw_fill_rect(dc, &r, brush);
        qw_delete_object(brush);
    }
    QwColor text = qw_get_text_color(dc);
    ReFonts fonts{dc, re_face(h), qw_get_device_caps(dc, LOGPIXELSY), {}, {}, {}};
    std::vector<ReLine> lines = re_lay_lines(m, fonts, 0, re_len(m), re_wrap_width(h, m, dc));
    bool show = qw_get_focus() == h || (qw_get_window_long(h, GWL_STYLE) & ES_NOHIDESEL);
    int32_t y = r.top, caret_x = -1, caret_y = 0, caret_h = 0;
    for (size_t k = (size_t)std::max(0, m.top_line); k < lines.size() && y < r.bottom; k++) {
        const ReLine &l = lines[k];
        re_draw_line(m, fonts, l, r.left + RE_MARGIN, y, show ? re_lo(m) : 0, show ? re_hi(m) : 0, text);
        if (m.caret >= l.start && (m.caret <= l.end) && caret_x < 0) {
            caret_x = r.left + RE_MARGIN;
            for (int32_t q = l.start; q < m.caret; q++) caret_x += fonts.width(re_format_of(m, q), m.text[(size_t)q]);
            caret_y = y;
            caret_h = l.height;
        }
        y += l.height;
    }
    if (qw_get_focus() == h && caret_x >= 0) ctlface_caret(h, dc, std::min(caret_x, r.right - 1), caret_y, std::min(caret_y + caret_h, r.bottom));
    qw_end_paint(h, &ps);
}

// The last line that may stand at the top: the one from which the rest of the text just fills the
// client area, 0 while the whole text fits (scrolling never leaves the end of the text above the
// bottom of the view).
int32_t re_top_line_max(QwHwnd h, const ReModel &m) {
    QwHdc dc = qw_get_dc(h);
    if (!dc) return 0;
    QwRect r{0, 0, 0, 0};
    qw_get_client_rect(h, &r);
    int32_t top = 0;
    {
        ReFonts fonts{dc, re_face(h), qw_get_device_caps(dc, LOGPIXELSY), {}, {}, {}};
        std::vector<ReLine> lines = re_lay_lines(m, fonts, 0, re_len(m), re_wrap_width(h, m, dc));
        int32_t below = 0;
        top = (int32_t)lines.size();
        while (top > 0 && below + lines[(size_t)top - 1].height <= r.bottom - r.top) below += lines[(size_t)--top].height;
    }
    qw_release_dc(h, dc);
    return top;
}

// EM_FORMATRANGE: lays out from chrg.cpMin into rc (twips on the record's DC), draws when
// render; answers the first character that did not fit.
int64_t re_format_range(QwHwnd h, ReModel &m, bool render, QwFormatRange *fr) {
    QwHdc dc = fr->dc ? fr->dc : fr->target;
    if (!dc) return -1;
    int32_t len = re_len(m);
    int32_t from = std::clamp(fr->chrg.cpMin, 0, len);
    int32_t to = fr->chrg.cpMax < 0 || fr->chrg.cpMax > len ? len : std::max(fr->chrg.cpMax, from);
    int32_t dx = qw_get_device_caps(dc, LOGPIXELSX), dy = qw_get_device_caps(dc, LOGPIXELSY);
    if (dx <= 0 || dy <= 0) return -1;
    int32_t left = qw_mul_div(fr->rc.left, dx, 1440), top = qw_mul_div(fr->rc.top, dy, 1440);
    int32_t width = qw_mul_div(fr->rc.right - fr->rc.left, dx, 1440), height = qw_mul_div(fr->rc.bottom - fr->rc.top, dy, 1440);
    ReFonts fonts{dc, re_face(h), dy, {}, {}, {}};
    std::vector<ReLine> lines = re_lay_lines(m, fonts, from, to, width);
    int32_t y = 0, next = from;
    for (const ReLine &l : lines) {
        if (l.start >= to && l.start > from) break;
        if (y > 0 && y + l.height > height) break;
        if (render) re_draw_line(m, fonts, l, left, top + y, 0, 0, QW_RGB(0, 0, 0));
        y += l.height;
        next = std::min(l.next, to);
        if (l.next == l.start) break;
    }
    fr->rc.bottom = fr->rc.top + qw_mul_div(y, 1440, dy);
    return next;
}

// ---- Streams ----

int64_t re_stream_in(QwHwnd h, ReModel &m, uint32_t format, QwEditStream *es) {
    if (!es || !es->callback) return 0;
    std::vector<uint8_t> bytes;
    es->error = 0;
    for (;;) {
        size_t at = bytes.size();
        bytes.resize(at + RE_STREAM_CHUNK);
        int32_t got = 0;
        uint32_t e = es->callback(es->cookie, bytes.data() + at, RE_STREAM_CHUNK, &got);
        got = std::clamp(got, 0, RE_STREAM_CHUNK);
        bytes.resize(at + (size_t)got);
        if (e) {
            es->error = e;
            break;
        }
        if (got == 0) break;
    }
    bool selection = (format & SFF_SELECTION) != 0;
    ReRuns runs;
    const uint8_t *b = bytes.data();
    size_t n = bytes.size();
    bool rtf = (format & SF_RTF) && n >= 5 && std::memcmp(b, "{\\rtf", 5) == 0;
    if (rtf) {
        if (!re_rtf_read(b, n, m.def, &runs)) {
            es->error = 1;
            return 0;
        }
        // the document's last paragraph mark is the model's end of text
        if (!selection && !runs.text.empty() && runs.text.back() == u'\r') {
            runs.text.pop_back();
            runs.formats.pop_back();
        }
    } else if ((format & SF_UNICODE) && !(format & SF_RTF)) {
        std::u16string t(n / 2, u'\0');
        std::memcpy(t.data(), b, t.size() * 2);
        size_t z = t.find(u'\0');
        if (z != std::u16string::npos) t.resize(z);
        runs.text = re_breaks(t.data(), t.size());
    } else {
        std::u16string t;
        for (size_t k = 0; k < n && b[k]; k++) t += (char16_t)b[k];
        runs.text = re_breaks(t.data(), t.size());
    }
    int32_t lo = selection ? re_lo(m) : 0, hi = selection ? re_hi(m) : re_len(m);
    re_replace(h, m, lo, hi, runs, selection ? re_insert_format(m, lo) : m.def);
    if (!selection) m.anchor = m.caret = 0;
    return (int64_t)runs.text.size();
}

int64_t re_stream_out(QwHwnd h, ReModel &m, uint32_t format, QwEditStream *es) {
    if (!es || !es->callback) return 0;
    bool selection = (format & SFF_SELECTION) != 0;
    int32_t lo = selection ? re_lo(m) : 0, hi = selection ? re_hi(m) : re_len(m);
    std::string bytes;
    if (format & SF_RTF) {
        // nothing to write of no text
        if (lo < hi) bytes = re_rtf_write(m, re_face(h), lo, hi);
    } else {
        std::u16string t = re_crlf(m.text.substr((size_t)lo, (size_t)(hi - lo)));
        if (format & SF_UNICODE) bytes.assign((const char *)t.data(), t.size() * 2);
        else
            for (char16_t c : t) bytes += c <= 0xFF ? (char)c : '?';
    }
    es->error = 0;
    size_t at = 0;
    while (at < bytes.size()) {
        int32_t cb = (int32_t)std::min<size_t>(RE_STREAM_CHUNK, bytes.size() - at), got = 0;
        uint32_t e = es->callback(es->cookie, (uint8_t *)bytes.data() + at, cb, &got);
        if (e) {
            es->error = e;
            break;
        }
        if (got <= 0) break;
        at += (size_t)std::min(got, cb);
    }
    return (int64_t)((format & SF_UNICODE) && !(format & SF_RTF) ? at / 2 : at);
}

// ---- Formats ----

void re_apply_format(ReFormat &f, const QwCharFormat &cf) {
    if (cf.mask & CFM_BOLD) f.effects = (f.effects & ~CFE_BOLD) | (cf.effects & CFE_BOLD);
    if (cf.mask & CFM_ITALIC) f.effects = (f.effects & ~CFE_ITALIC) | (cf.effects & CFE_ITALIC);
    if (cf.mask & CFM_UNDERLINE) f.effects = (f.effects & ~CFE_UNDERLINE) | (cf.effects & CFE_UNDERLINE);
    if (cf.mask & CFM_PROTECTED) f.effects = (f.effects & ~CFE_PROTECTED) | (cf.effects & CFE_PROTECTED);
    if ((cf.mask & CFM_SIZE) && cf.height > 0) f.height = cf.height;
    if (cf.mask & CFM_COLOR) f.colour = (cf.effects & CFE_AUTOCOLOR) ? CLR_INVALID : cf.colour;
}

QwCharFormat re_char_format(const ReFormat &f) {
    QwCharFormat cf{};
    cf.size = sizeof cf;
    cf.mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_PROTECTED | CFM_SIZE | CFM_COLOR;
    cf.effects = f.effects | (f.colour == CLR_INVALID ? CFE_AUTOCOLOR : 0);
    cf.height = f.height;
    cf.colour = f.colour == CLR_INVALID ? 0 : f.colour;
    return cf;
}

int64_t re_set_char_format(QwHwnd h, ReModel &m, uint64_t scope, const QwCharFormat *cf) {
    if (!cf) return 0;
    if (scope & SCF_ALL) {
        re_apply_format(m.def, *cf);
        for (uint16_t &id : m.fmt) {
            ReFormat f = m.table[id];
            re_apply_format(f, *cf);
            id = re_format_index(m, f);
        }
    } else if ((scope & SCF_SELECTION) && re_lo(m) == re_hi(m)) {
        ReFormat f = re_insert_format(m, re_lo(m));
        re_apply_format(f, *cf);
        m.insertion = f;
        m.insertion_at = re_lo(m);
    } else if (scope & SCF_SELECTION) {
        for (int32_t k = re_lo(m); k < re_hi(m); k++) {
            ReFormat f = m.table[m.fmt[(size_t)k]];
            re_apply_format(f, *cf);
            m.fmt[(size_t)k] = re_format_index(m, f);
        }
    } else {
        re_apply_format(m.def, *cf);
    }
    qw_invalidate_rect(h, nullptr, true);
    return 1;
}

// ---- Lines of the text ----

int32_t re_line_of(const ReModel &m, int32_t at) {
    at = std::clamp(at, 0, re_len(m));
    return (int32_t)std::count(m.text.begin(), m.text.begin() + at, u'\r');
}

int32_t re_line_index(const ReModel &m, int32_t line) {
    if (line == 0) return 0;
    int32_t seen = 0;
    for (int32_t k = 0; k < re_len(m); k++)
        if (m.text[(size_t)k] == u'\r' && ++seen == line) return k + 1;
    return -1;
}

void re_key(QwHwnd h, ReModel &m, int32_t key) {
    int32_t len = re_len(m);
    switch (key) {
    case VK_LEFT: m.anchor = m.caret = std::max(0, re_lo(m) == re_hi(m) ? m.caret - 1 : re_lo(m)); break;
    case VK_RIGHT: m.anchor = m.caret = std::min(len, re_lo(m) == re_hi(m) ? m.caret + 1 : re_hi(m)); break;
    case VK_HOME: m.anchor = m.caret = std::max(0, re_line_index(m, re_line_of(m, m.caret))); break;
    case VK_END: {
        int32_t at = m.caret;
        while (at < len && m.text[(size_t)at] != u'\r') at++;
        m.anchor = m.caret = at;
        break;
    }
    case VK_DELETE: {
        int32_t lo = re_lo(m), hi = re_hi(m);
        if (lo == hi) hi = std::min(len, hi + 1);
        if (lo < hi) re_edit(h, m, lo, hi, u"", WM_KEYDOWN, (uint64_t)key, 0);
        return;
    }
    default: return;
    }
    qw_invalidate_rect(h, nullptr, true);
}

void re_char(QwHwnd h, ReModel &m, char16_t c) {
    int32_t lo = re_lo(m), hi = re_hi(m);
    if (c == VK_BACK) {
        if (lo == hi) lo = std::max(0, lo - 1);
        if (lo < hi) re_edit(h, m, lo, hi, u"", WM_CHAR, c, 0);
        return;
    }
    if (c == u'\r' && !(qw_get_window_long(h, GWL_STYLE) & ES_MULTILINE)) return;
    if (c < 0x20 && c != u'\r' && c != u'\t') return;
    re_edit(h, m, lo, hi, std::u16string(1, c), WM_CHAR, c, 0);
}

}  // namespace

QwCharFormat qwt_richedit_format_at(QwHwnd h, int32_t at) { return re_char_format(re_format_of(re_model(h), at)); }

int32_t qwt_richedit_wrap_width(QwHwnd h) {
    QwHdc dc = qw_get_dc(h);
    int32_t w = re_wrap_width(h, re_model(h), dc);
    qw_release_dc(h, dc);
    return w;
}

int64_t qw_richedit_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (!qw_window(h)) return 0;
    if (msg == WM_NCDESTROY) {
        re_models.erase(h);
        return qw_def_window_proc(h, msg, wp, lp);
    }
    ReModel &m = re_model(h);
    int32_t len = re_len(m);
    switch (msg) {
    case WM_CREATE: {
        // the text the window was made with
        std::u16string given = qw_window(h)->text;
        m.text = re_breaks(given.data(), given.size());
        m.fmt.assign(m.text.size(), 0);
        re_sync(h, m);
        return qw_def_window_proc(h, msg, wp, lp);
    }
    case WM_SETTEXT: {
        const char16_t *s = (const char16_t *)(intptr_t)lp;
        std::u16string t = s ? re_breaks(s, std::char_traits<char16_t>::length(s)) : std::u16string();
        re_replace(h, m, 0, len, ReRuns{t, {}}, m.def);
        m.anchor = m.caret = 0;
        m.top_line = 0;
        return 1;
    }
    case WM_CHAR: re_char(h, m, (char16_t)wp); return 0;
    case WM_KEYDOWN: re_key(h, m, (int32_t)wp); return 0;
    case WM_LBUTTONDOWN: qw_set_focus(h); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (msg == WM_KILLFOCUS && qw_caret()->window == h) qw_destroy_caret();
        qw_invalidate_rect(h, nullptr, true);
        sysclass_notify(h, msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
    case WM_SETFONT: qw_invalidate_rect(h, nullptr, true); return qw_def_window_proc(h, msg, wp, lp);
    case WM_PAINT: re_paint(h, m); return 0;
    case EM_GETSEL: {
        uint32_t lo = (uint32_t)re_lo(m), hi = (uint32_t)re_hi(m);
        if (wp) *(uint32_t *)(uintptr_t)wp = lo;
        if (lp) *(uint32_t *)(intptr_t)lp = hi;
        return (int64_t)((lo & 0xFFFF) | (hi & 0xFFFF) << 16);
    }
    case EM_EXGETSEL:
        if (lp) *(QwCharRange *)(intptr_t)lp = {re_lo(m), re_hi(m)};
        return 0;
    case EM_SETSEL:
    case EM_EXSETSEL: {
        int32_t s = (int32_t)wp, e = (int32_t)lp;
        if (msg == EM_EXSETSEL) {
            if (!lp) return re_hi(m);
            s = ((const QwCharRange *)(intptr_t)lp)->cpMin;
            e = ((const QwCharRange *)(intptr_t)lp)->cpMax;
        }
        m.insertion_at = -1;
        if (s < 0) {
            m.anchor = m.caret;
        } else {
            m.anchor = std::min(s, len);
            m.caret = e < 0 ? len : std::min(e, len);
        }
        qw_invalidate_rect(h, nullptr, true);
        return re_hi(m);
    }
    case EM_REPLACESEL: {
        const char16_t *s = (const char16_t *)(intptr_t)lp;
        std::u16string t = s ? re_breaks(s, std::char_traits<char16_t>::length(s)) : std::u16string();
        if (!re_may_change(h, m, re_lo(m), re_hi(m), msg, wp, lp)) return 0;
        re_replace(h, m, re_lo(m), re_hi(m), ReRuns{t, {}}, re_insert_format(m, re_lo(m)));
        return 0;
    }
    case EM_SETREADONLY: {
        uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
        qw_set_window_long(h, GWL_STYLE, wp ? style | ES_READONLY : style & ~ES_READONLY);
        return 1;
    }
    case EM_EXLIMITTEXT: m.limit = lp > 0 ? (int32_t)std::min<int64_t>(lp, 0x7FFFFFFE) : 32767; return 0;
    case EM_LIMITTEXT: m.limit = wp ? (int32_t)std::min<uint64_t>(wp, 0x7FFFFFFE) : 32767; return 0;
    case EM_GETLIMITTEXT: return m.limit;
    case EM_GETLINECOUNT: return re_line_of(m, len) + 1;
    case EM_LINEFROMCHAR: return re_line_of(m, (int32_t)wp < 0 ? m.caret : (int32_t)wp);
    case EM_EXLINEFROMCHAR: return re_line_of(m, (int32_t)lp < 0 ? m.caret : (int32_t)lp);
    case EM_LINEINDEX: return re_line_index(m, (int32_t)wp < 0 ? re_line_of(m, m.caret) : (int32_t)wp);
    case EM_LINELENGTH: {
        int32_t at = (int32_t)wp < 0 ? m.caret : std::min((int32_t)wp, len);
        int32_t start = re_line_index(m, re_line_of(m, at)), end = start;
        while (end < len && m.text[(size_t)end] != u'\r') end++;
        return end - start;
    }
    case EM_LINESCROLL:
        m.top_line = std::clamp(m.top_line + (int32_t)lp, 0, std::max(m.top_line, re_top_line_max(h, m)));
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case EM_SCROLLCARET: return 0;
    case EM_SETCHARFORMAT: return re_set_char_format(h, m, wp, (const QwCharFormat *)(intptr_t)lp);
    case EM_GETCHARFORMAT:
        if (lp)
            *(QwCharFormat *)(intptr_t)lp = re_char_format(!(wp & SCF_SELECTION)  ? m.def
                                                           : re_lo(m) == re_hi(m) ? re_insert_format(m, re_lo(m))
                                                                                  : re_format_of(m, re_lo(m)));
        return 0;
    case EM_SETBKGNDCOLOR: {
        QwColor old = m.background == CLR_INVALID ? qw_get_sys_color(COLOR_WINDOW) : m.background;
        m.background = wp ? CLR_INVALID : (QwColor)lp;
        qw_invalidate_rect(h, nullptr, true);
        return old;
    }
    case EM_SETEVENTMASK: {
        uint32_t old = m.mask;
        m.mask = (uint32_t)lp;
        return old;
    }
    case EM_GETEVENTMASK: return m.mask;
    case EM_SETTARGETDEVICE:
        m.target = (QwHdc)wp;
        m.target_width = std::max<int32_t>(0, (int32_t)lp);
        qw_invalidate_rect(h, nullptr, true);
        return 1;
    case EM_FORMATRANGE: return lp ? re_format_range(h, m, wp != 0, (QwFormatRange *)(intptr_t)lp) : 0;
    case EM_STREAMIN: return re_stream_in(h, m, (uint32_t)wp, (QwEditStream *)(intptr_t)lp);
    case EM_STREAMOUT: return re_stream_out(h, m, (uint32_t)wp, (QwEditStream *)(intptr_t)lp);
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
