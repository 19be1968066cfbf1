// Web and mail links in a line of text (links.h).
#include "editor/links.h"

#include <cwctype>
#include <string>

#include "editor/views.h"
#include "editor/wintable.h"
#include "host/system/shell.h"
#include "session/winhelp.h"

char32_t link_buffer[LINK_MAX + 1];

namespace {

const char32_t *const LINK_PREFIXES[] = {U"http://", U"https://", U"mailto:", U"www."};

bool link_alnum(char32_t c) {
    if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
    return c > 127 && c <= 0x10FFFF && iswalnum((wint_t)c);
}

bool link_char(char32_t c) {
    if (link_alnum(c)) return true;
    for (const char32_t *p = U"%-._~:/?#[]@!$&()*+,;="; *p; p++)
        if (*p == c) return true;
    return false;
}

bool link_prefix_at(const char32_t *text, size_t n, size_t at, const char32_t *prefix) {
    for (size_t k = 0; prefix[k]; k++)
        if (at + k >= n || text[at + k] != prefix[k]) return false;
    return true;
}

std::u16string link_utf16(const char32_t *text, size_t n) {
    std::u16string s;
    for (size_t i = 0; i < n; i++) {
        char32_t c = text[i];
        if (c >= 0x10000 && c <= 0x10FFFF) {
            s.push_back((char16_t)(0xD800 + ((c - 0x10000) >> 10)));
            s.push_back((char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            s.push_back((char16_t)c);
        }
    }
    return s;
}

bool link_begins(const char32_t *text, size_t n, const char32_t *prefix) {
    return link_prefix_at(text, n, 0, prefix);
}

}  // namespace

long link_find_prefix(const char32_t *text, size_t n, int *prefix_length) {
    for (size_t at = 0; at < n; at++) {
        if (at > 0 && link_char(text[at - 1])) continue;
        for (const char32_t *prefix : LINK_PREFIXES)
            if (link_prefix_at(text, n, at, prefix)) {
                *prefix_length = (int)std::char_traits<char32_t>::length(prefix);
                return (long)at;
            }
    }
    return -1;
}

int link_at_column(const char32_t *line, size_t n, int column, int *start) {
    size_t from = 0;
    while (from < n) {
        int plen = 0;
        long at = link_find_prefix(line + from, n - from, &plen);
        if (at < 0) return 0;
        size_t first = from + (size_t)at, end = first + (size_t)plen;
        while (end < n && link_char(line[end])) end++;
        if (column >= 0 && (size_t)column >= first && (size_t)column < end) {
            *start = (int)first;
            return (int)(end - first);
        }
        from = end;
    }
    return 0;
}

int link_take(const char32_t *line, size_t n, int column, int *start, int *end) {
    int first = 0, length = link_at_column(line, n, column, &first);
    if (length >= 1 && length <= LINK_MAX) {
        *start = first;
        *end = first + length;
        std::char_traits<char32_t>::copy(link_buffer, line + first, (size_t)length);
        link_buffer[length] = 0;
    }
    return length;
}

void link_open(const char32_t *text, size_t n, LinkHostFn host) {
    if (link_begins(text, n, U"http://") || link_begins(text, n, U"https://")) {
        shell_open(link_utf16(text, n).c_str());
        return;
    }
    if (link_begins(text, n, U"www.")) {
        shell_open((u"http://" + link_utf16(text, n)).c_str());
        return;
    }
    for (size_t i = 0; i < n; i++)
        if (text[i] == U'@' || link_prefix_at(text, n, i, U"mailto:")) {
            link_run_mail(text, n, host);
            return;
        }
}

void link_run_mail(const char32_t *text, size_t n, LinkHostFn host) {
    std::u16string s = link_utf16(text, n);
    if (host) {
        host(s.c_str(), s.c_str());
        return;
    }
    std::u16string address = link_begins(text, n, U"mailto:") ? s.substr(7) : s;
    if (shell_mail_address(address.c_str())) shell_open((u"mailto:" + address).c_str());
}

int link_at_point(int row, int32_t x, int32_t y, int *start, int *end) {
    int kind = jwm_window_kind(row);
    int32_t hwnd = jwm_row_values(row)[WR_HWND];
    int32_t width = text_cell_metrics.cell_width > 0 ? text_cell_metrics.cell_width : 8;
    int32_t height = text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : 16;
    int cell_col = x / width, column = 0, line = 0;
    if (!jwm_window_to_buffer(hwnd, cell_col, y / height, &column, &line)) return 0;
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, row);
    Word text = WindowKindOps[kind].line_at(&ref, line);
    int length = 0;
    if (text) {
        LocalRoot whole;
        roots_link(&whole, ws_word(views_char32_text(text)));
        Word *t = ws_ptr(whole.value);
        int first = 0, last = 0;
        length = link_take((const char32_t *)ws_array_data(t), (size_t)ws_array_count(t), column, &first, &last);
        if (length >= 1 && length <= LINK_MAX) {
            *start = first - column + cell_col;
            *end = last - column + cell_col;
        }
        slot_release(&whole.value);
        roots_unlink(&whole);
    }
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    return length;
}
