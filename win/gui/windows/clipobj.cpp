// The Clipboard object's writing and reading of its text formats (see clipobj.h).
#include "gui/windows/clipobj.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "err.h"
#include "gui/glue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/setter.h"
#include "host/window/clipboard.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/util.h"

static const char CLIP_SOURCE[] = "qwind1";
enum ClipobjLine { CLIP_L_OPEN = 501, CLIP_L_TEXT_RANK = 502, CLIP_L_TEXT_DOMAIN = 503 };
enum ClipProperty {
    CLIP_P_TEXT = 183, CLIP_P_BITS = 184, CLIP_P_CMAP = 185, CLIP_P_CBITS = 187, CLIP_P_ARRAY = 191,
    CLIP_P_RTFTEXT = 227,
};
// The staged items the setter's rules fill for the Clipboard.
const int CLIP_S_TEXT = 1, CLIP_S_ARRAY = 6, CLIP_S_RTF = 5;

static bool clip_open;
static uint32_t clip_rtf_format;

static uint32_t clip_rtf() {
    if (!clip_rtf_format) clip_rtf_format = qw_register_clipboard_format(u"Rich Text Format");
    return clip_rtf_format;
}

bool clip_batch_is_open() { return clip_open; }

void clip_batch_open() {
    if (clip_open) return;
    if (!qw_open_clipboard((QwHwnd)hidden_parent_window())) err_raise(EN_DOMAIN, 0, 0, CLIP_SOURCE, CLIP_L_OPEN);
    clip_open = true;
    qw_empty_clipboard();
}

void clip_batch_close() {
    if (!clip_open) return;
    qw_close_clipboard();
    clip_open = false;
}

ClipBatchGuard::~ClipBatchGuard() {
    if (std::uncaught_exceptions()) clip_batch_close();
}

// ---- Writing ----

// One character array's characters, 32-bit.
static std::u32string clip_chars(const Word *a) {
    std::u32string s((size_t)ws_array_count(a), U'\0');
    pk_chars_to_str32(a, s.data(), (int64_t)s.size());
    return s;
}

static void clip_append16(std::u16string &out, const std::u32string &s) {
    for (char32_t c : s) {
        if (c < 0x10000) out.push_back((char16_t)c);
        else out += {(char16_t)(0xD800 + ((c - 0x10000) >> 10)), (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF))};
    }
}

static bool clip_is_chars(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && (ws_is_char_type(ws_elem_type(ws_ptr(v))) ||
                                                                  ws_array_count(ws_ptr(v)) == 0);
}

// A text value as one wide string: a vector or scalar as it is, a matrix's rows and a vector of
// texts' items joined by CR LF.
static std::u16string clip_text_of(Word v) {
    std::u16string out;
    if (!ws_is_block(v)) err_raise(EN_DOMAIN, 0, 0, CLIP_SOURCE, CLIP_L_TEXT_DOMAIN);
    Word *a = ws_ptr(v);
    if (ws_rank(a) > 2) err_raise(EN_RANK, 0, 0, CLIP_SOURCE, CLIP_L_TEXT_RANK);
    if (ws_kind(a) == BK_NESTED) {
        if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, CLIP_SOURCE, CLIP_L_TEXT_RANK);
        for (Word i = 0, n = ws_array_count(a); i < n; i++) {
            Word item = ws_array_data(ws_ptr(v))[i];
            if (!clip_is_chars(item)) err_raise(EN_DOMAIN, 0, 0, CLIP_SOURCE, CLIP_L_TEXT_DOMAIN);
            if (ws_rank(ws_ptr(item)) > 1) err_raise(EN_RANK, 0, 0, CLIP_SOURCE, CLIP_L_TEXT_RANK);
            if (i) out += u"\r\n";
            clip_append16(out, clip_chars(ws_ptr(item)));
        }
        return out;
    }
    if (!clip_is_chars(v)) err_raise(EN_DOMAIN, 0, 0, CLIP_SOURCE, CLIP_L_TEXT_DOMAIN);
    std::u32string all = clip_chars(a);
    size_t columns = ws_rank(a) == 2 ? (size_t)a[4] : all.size();
    for (size_t row = 0; columns && row * columns < all.size(); row++) {
        if (row) out += u"\r\n";
        clip_append16(out, all.substr(row * columns, columns));
    }
    return out;
}

// A moveable block holding bytes (and a terminating zero of the unit's size) on the clipboard.
static void clip_put_block(uint32_t format, const void *data, size_t bytes, size_t unit) {
    QwGlobal block = qw_global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes + unit);
    if (!block) err_raise(EN_WS_FULL, 0, 0, CLIP_SOURCE, CLIP_L_OPEN);
    memcpy(qw_global_lock(block), data, bytes);
    qw_global_unlock(block);
    if (!qw_set_clipboard_data(format, block)) qw_global_free(block);
}

void clip_write_staged(int property) {
    Word v = *gui_stage_slot(property == CLIP_P_RTFTEXT ? CLIP_S_RTF : property == CLIP_P_ARRAY ? CLIP_S_ARRAY : CLIP_S_TEXT);
    if (property == CLIP_P_ARRAY) {
        // The offered value is rendered on demand; RTFText, written after it, still needs the
        // clipboard open.
        if (!GivenPropertyFlags[CLIP_P_RTFTEXT]) clip_batch_close();
        slot_release(&root_slot(RT_CLIP_OFFER));
        root_slot(RT_CLIP_OFFER) = ws_counted(v);
        clip_offer_value();
        return;
    }
    // A text that cannot be written is refused before the clipboard is emptied.
    std::u16string text = property == CLIP_P_TEXT ? clip_text_of(v) : std::u16string();
    clip_batch_open();
    if (property == CLIP_P_TEXT) {
        clip_put_block(CF_UNICODETEXT, text.data(), text.size() * sizeof(char16_t), sizeof(char16_t));
    } else if (property == CLIP_P_RTFTEXT && ws_is_block(v)) {
        std::u32string chars = clip_chars(ws_ptr(v));
        std::string bytes(chars.begin(), chars.end());  // checked as 8-bit by the setter
        clip_put_block(clip_rtf(), bytes.data(), bytes.size(), 1);
    } else if (property == CLIP_P_BITS || property == CLIP_P_CMAP || property == CLIP_P_CBITS) {
        // The image arrays make one bitmap: the later two are not applied again.
        GivenPropertyFlags[CLIP_P_BITS] = GivenPropertyFlags[CLIP_P_CMAP] = GivenPropertyFlags[CLIP_P_CBITS] = 0;
    }
}

// ---- Reading ----

// The data of a format as the bytes of its block; empty when absent.
static std::string clip_format_bytes(uint32_t format) {
    bool opened = clip_open || qw_open_clipboard((QwHwnd)hidden_parent_window());
    std::string bytes;
    if (!opened) return bytes;
    if (QwGlobal h = qw_get_clipboard_data(format)) {
        const char *p = static_cast<const char *>(qw_global_lock(h));
        if (p) bytes.assign(p, qw_global_size(h));
        qw_global_unlock(h);
    }
    if (!clip_open) qw_close_clipboard();
    return bytes;
}

Word clip_read_text() {
    std::string bytes = clip_format_bytes(CF_UNICODETEXT);
    std::u16string text(bytes.size() / 2, u'\0');
    memcpy(text.data(), bytes.data(), text.size() * 2);
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    std::vector<std::u16string> lines;
    for (size_t from = 0;;) {
        size_t end = text.find(u"\r\n", from);
        lines.push_back(text.substr(from, end == std::u16string::npos ? std::u16string::npos : end - from));
        if (end == std::u16string::npos) break;
        from = end + 2;
    }
    // Surrogate pairs are combined (pk_vector_from_wstr keeps code units).
    auto line_vector = [](const std::u16string &s) {
        std::u32string wide;
        for (size_t i = 0; i < s.size(); i++) {
            char32_t c = s[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
            wide.push_back(c);
        }
        return ws_word(pk_vector_from_str32n(wide.data(), wide.size()));
    };
    if (lines.size() == 1) return line_vector(lines[0]);
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)lines.size())));
    for (size_t i = 0; i < lines.size(); i++) {
        Word line = line_vector(lines[i]);
        ws_array_data(ws_ptr(out.value))[i] = line;
    }
    Word v = out.value;
    roots_unlink(&out);
    return v;
}

Word clip_read_rtf() {
    std::string bytes = clip_format_bytes(clip_rtf());
    bytes.resize(strlen(bytes.c_str()));
    return ws_word(pk_vector_from_str8(bytes.c_str()));
}

Word clip_read_formats() {
    std::vector<const char16_t *> names;
    auto add = [&names](const char16_t *name) {
        for (const char16_t *n : names)
            if (std::char_traits<char16_t>::compare(n, name, std::char_traits<char16_t>::length(name) + 1) == 0) return;
        names.push_back(name);
    };
    const uint32_t dib = 8, metafile_pict = 3, palette = 9;
    bool opened = clip_open || qw_open_clipboard((QwHwnd)hidden_parent_window());
    for (uint32_t f = opened ? qw_enum_clipboard_formats(0) : 0; f; f = qw_enum_clipboard_formats(f)) {
        if (f == CF_TEXT || f == CF_UNICODETEXT) add(u"Text");
        else if (f == CF_BITMAP || f == dib) add(u"Bits"), add(u"CBits");
        else if (f == metafile_pict) add(u"Metafile");
        else if (f == palette) add(u"CMap");
        else if (f == clip_rtf()) add(u"RTFText");
    }
    if (opened && !clip_open) qw_close_clipboard();
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)names.size())));
    for (size_t i = 0; i < names.size(); i++) {
        Word name = ws_word(pk_vector_from_wstr(names[i]));
        ws_array_data(ws_ptr(out.value))[i] = name;
    }
    Word v = out.value;
    roots_unlink(&out);
    return v;
}
