// Lines to the clipboard as Unicode text and as HTML (see htmlclip.h). One writer serves the
// measuring pass (no buffer: only the count grows) and the writing pass, so the two always
// agree on every byte.
#include "gui/windows/htmlclip.h"

#include <cstring>

#include "gui/guiobj.h"
#include "host/window/clipboard.h"
#include "ide/colours.h"

char16_t session_font[64] = u"monospace";


// ---- Code points ----

// A code point that UTF-8 and UTF-16 cannot carry (a surrogate, or beyond U+10FFFF) is written
// as the replacement character.
static char32_t htmlclip_scalar(char32_t c) {
    return (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? 0xFFFD : c;
}

static size_t htmlclip_utf16_units(char32_t c) { return htmlclip_scalar(c) > 0xFFFF ? 2 : 1; }

static char16_t *htmlclip_put_utf16(char16_t *out, char32_t c) {
    c = htmlclip_scalar(c);
    if (c > 0xFFFF) {
        c -= 0x10000;
        *out++ = (char16_t)(0xD800 + (c >> 10));
        *out++ = (char16_t)(0xDC00 + (c & 0x3FF));
    } else {
        *out++ = (char16_t)c;
    }
    return out;
}

// ---- The fragment ----

namespace {

struct HtmlOut {
    char *buffer;  // null: measure only
    size_t length;
    void put(const char *s, size_t n) {
        if (buffer) memcpy(buffer + length, s, n);
        length += n;
    }
    void put(const char *s) { put(s, strlen(s)); }
    // A colour as six lower-case hex digits.
    void put_hex(const uint8_t rgb[3]) {
        static const char DIGITS[] = "0123456789abcdef";
        char h[6];
        for (int k = 0; k < 3; k++) {
            h[2 * k] = DIGITS[rgb[k] >> 4];
            h[2 * k + 1] = DIGITS[rgb[k] & 15];
        }
        put(h, 6);
    }
    void put_utf8(const char16_t *s) {
        for (; *s; s++) put_code(*s);
    }
    // One character of text: markup characters as entities, the rest as UTF-8.
    void put_text(char32_t c) {
        switch (c) {
        case U'<': put("&lt;"); return;
        case U'>': put("&gt;"); return;
        case U'&': put("&amp;"); return;
        default: put_code(c);
        }
    }
    void put_code(char32_t c) {
        if (c < 0x80) {  // most text: one byte
            if (buffer) buffer[length] = (char)c;
            length++;
            return;
        }
        c = htmlclip_scalar(c);
        char b[4];
        size_t n;
        if (c < 0x80) {
            b[0] = (char)c;
            n = 1;
        } else if (c < 0x800) {
            b[0] = (char)(0xC0 | (c >> 6));
            b[1] = (char)(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            b[0] = (char)(0xE0 | (c >> 12));
            b[1] = (char)(0x80 | ((c >> 6) & 0x3F));
            b[2] = (char)(0x80 | (c & 0x3F));
            n = 3;
        } else {
            b[0] = (char)(0xF0 | (c >> 18));
            b[1] = (char)(0x80 | ((c >> 12) & 0x3F));
            b[2] = (char)(0x80 | ((c >> 6) & 0x3F));
            b[3] = (char)(0x80 | (c & 0x3F));
            n = 4;
        }
        put(b, n);
    }
};

}  // namespace

// A character's attribute is its colour class; the session set gives its colours.
bool clip_span_breaks(int colour, const uint8_t *attrs, size_t p, size_t q) {
    if (!colour || attrs[p] == attrs[q]) return false;
    const ColourSet &s = colours_session;
    int a = attrs[p], b = attrs[q];
    return memcmp(s.foreground[a], s.foreground[b], 3) || memcmp(s.background[a], s.background[b], 3) ||
           s.style[a] != s.style[b];
}

// The opening tag of a run that starts at character start.
static void htmlclip_open_span(HtmlOut *out, int colour, const uint8_t *attrs, size_t start) {
    if (!colour) {
        out->put("<span>");
        return;
    }
    int cls = attrs[start];
    out->put("<span style=\"background-color: #");
    out->put_hex(colours_session.background[cls]);
    out->put("; color: #");
    out->put_hex(colours_session.foreground[cls]);
    out->put(";");
    switch (colours_session.style[cls] & (COLOUR_BOLD | COLOUR_ITALIC)) {
    case 0x08: out->put(" font-weight: bold;"); break;
    case 0x10: out->put(" font-style: italic;"); break;
    case 0x18: out->put(" font-style: italic; font-weight: bold;"); break;
    default: break;
    }
    out->put("\">");
}

size_t clip_html_spans(char *buffer, const ClipLine *first, int colour) {
    HtmlOut out{buffer, 0};
    out.put("<code>\n<span style=\"white-space: pre; font-family: '");
    out.put_utf8(session_font);
    out.put("';\">");
    for (const ClipLine *line = first; line; line = line->next) {
        if (line != first) out.put("<br>");
        size_t start = 0;
        for (size_t i = 1; i <= line->length; i++) {
            if (i < line->length && !clip_span_breaks(colour, line->attrs, start, i)) continue;
            htmlclip_open_span(&out, colour, line->attrs, start);
            for (size_t k = start; k < i; k++) out.put_text(line->text[k]);
            out.put("</span>");
            start = i;
        }
    }
    out.put("</span>\n</code>");
    return out.length;
}

// ---- The HTML Format block ----

static uint32_t html_format = (uint32_t)-1;  // -1 until registered; 0 when registration failed

static const char HTML_PAGE_HEAD[] =
    "<!DOCTYPE html>\n<html>\n<head><title>Pasted From Quorva</title><meta charset=\"utf-8\"/></head>\n"
    "<body>\n<!--StartFragment-->\n";
static const char HTML_FRAGMENT_END[] = "<!--EndFragment-->\n";
static const char HTML_PAGE_TAIL[] = "</body>\n</html>";

// The header with its four offsets written at width digits, zero-padded (its length is the
// same for any values that fit); answers the length. A null out measures.
static size_t htmlclip_header(char *out, int width, const size_t offsets[4]) {
    static const char *const FIELDS[4] = {"StartHTML:", "EndHTML:", "StartFragment:", "EndFragment:"};
    HtmlOut o{out, 0};
    o.put("Version:0.9\n");
    for (int f = 0; f < 4; f++) {
        o.put(FIELDS[f]);
        char digits[24];
        size_t v = offsets[f];
        for (int k = width - 1; k >= 0; k--, v /= 10) digits[k] = (char)('0' + v % 10);
        o.put(digits, (size_t)width);
        o.put("\n");
    }
    return o.length;
}

void clip_put_html(const ClipLine *first, int colour) {
    if (html_format == (uint32_t)-1) html_format = qw_register_clipboard_format(u"HTML Format");
    size_t fragment = clip_html_spans(nullptr, first, colour);
    if (!html_format || !fragment) return;
    // The offsets are eight digits unless the block needs more; every number takes the width
    // the largest one needs, so the header's length is known before anything is written.
    int width = 8;
    size_t offsets[4] = {0, 0, 0, 0}, header = 0, total = 0;
    for (;;) {
        header = htmlclip_header(nullptr, width, offsets);
        total = header + sizeof HTML_PAGE_HEAD - 1 + fragment + sizeof HTML_FRAGMENT_END - 1 +
                sizeof HTML_PAGE_TAIL - 1;
        size_t limit = 1;
        for (int k = 0; k < width; k++) limit *= 10;
        if (total < limit || width >= 20) break;
        width++;
    }
    QwGlobal block = qw_global_alloc(GMEM_MOVEABLE, total);
    char *p = block ? static_cast<char *>(qw_global_lock(block)) : nullptr;
    if (!p) {
        qw_global_free(block);
        return;
    }
    size_t start_fragment = header + sizeof HTML_PAGE_HEAD - 1;
    size_t end_fragment = start_fragment + fragment + sizeof HTML_FRAGMENT_END - 1;
    offsets[0] = header;
    offsets[1] = total;
    offsets[2] = start_fragment;
    offsets[3] = end_fragment;
    htmlclip_header(p, width, offsets);
    memcpy(p + header, HTML_PAGE_HEAD, sizeof HTML_PAGE_HEAD - 1);
    clip_html_spans(p + start_fragment, first, colour);
    memcpy(p + start_fragment + fragment, HTML_FRAGMENT_END, sizeof HTML_FRAGMENT_END - 1);
    memcpy(p + end_fragment, HTML_PAGE_TAIL, sizeof HTML_PAGE_TAIL - 1);
    qw_global_unlock(block);
    if (!qw_set_clipboard_data(html_format, block)) qw_global_free(block);
}

// ---- The Unicode text ----

void clip_put_lines(const ClipLine *first, int colour) {
    size_t units = 1;
    for (const ClipLine *line = first; line; line = line->next) {
        for (size_t i = 0; i < line->length; i++) units += htmlclip_utf16_units(line->text[i]);
        units += 2;
    }
    QwGlobal block = qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, units * sizeof(char16_t));
    char16_t *out = block ? static_cast<char16_t *>(qw_global_lock(block)) : nullptr;
    if (!out) {
        qw_global_free(block);
        return;
    }
    for (const ClipLine *line = first; line; line = line->next) {
        if (line != first) {
            *out++ = u'\r';
            *out++ = u'\n';
        }
        for (size_t i = 0; i < line->length; i++) out = htmlclip_put_utf16(out, line->text[i]);
    }
    *out = 0;
    qw_global_unlock(block);
    if (!qw_open_clipboard((QwHwnd)hidden_parent_window())) {
        qw_global_free(block);
        return;
    }
    qw_empty_clipboard();
    if (!qw_set_clipboard_data(CF_UNICODETEXT, block)) qw_global_free(block);
    clip_put_html(first, colour);
    qw_close_clipboard();
}
