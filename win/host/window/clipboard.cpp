// qwin's clipboard and global memory. The store holds each format's data handle in the order
// the formats were set; a handle of 0 marks a format its owner renders on demand. Data handed
// to the store belongs to it from then on: emptying frees it.
#include "host/window/clipboard.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "host/draw/dc.h"
#include "host/draw/gdihandles.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/qwtable.h"

namespace {

struct ClipBlock {
    std::vector<uint8_t> bytes;
    uint32_t locks;
};

struct ClipFormat {
    uint32_t format;
    QwGlobal data;
};

QwTable<ClipBlock> clip_blocks;
std::vector<ClipFormat> clip_formats;
std::vector<std::u16string> clip_names;  // format 0xC000 + i
QwHwnd clip_owner, clip_opener;
bool clip_open, clip_rendering;
// The opener that stands for another program holding the clipboard (the test driver's).
const QwHwnd CLIP_OTHER_PROGRAM = 1;

// Set while an owner renders (it may set data without opening); cleared however the owner's
// answer ends, an error unwinding through it included.
struct ClipRendering {
    ClipRendering() { clip_rendering = true; }
    ~ClipRendering() { clip_rendering = false; }
};

ClipFormat *clip_find(uint32_t format) {
    for (ClipFormat &f : clip_formats)
        if (f.format == format) return &f;
    return nullptr;
}

// Frees a format's data as its kind has it.
void clip_free_data(uint32_t format, uint32_t data) {
    if (!data) return;
    if (format == CF_BITMAP || format == CF_PALETTE) {
        qw_delete_object(data);
        return;
    }
    if (format == CF_METAFILEPICT) {
        const uint8_t *p = static_cast<const uint8_t *>(qw_global_lock(data));
        uint64_t mf = 0;
        if (p && qw_global_size(data) >= QW_METAFILEPICT_BYTES) memcpy(&mf, p + 16, sizeof mf);
        qw_global_unlock(data);
        if (mf) qw_delete_meta_file((uint32_t)mf);
    }
    qw_global_free(data);
}

void clip_free_all() {
    for (ClipFormat &f : clip_formats) clip_free_data(f.format, f.data);
    clip_formats.clear();
}

bool clip_holds_object(uint32_t format) { return format == CF_BITMAP || format == CF_PALETTE; }

// CF_UNICODETEXT made of CF_TEXT or the other way round, kept as a format of its own.
QwGlobal clip_synthesise(uint32_t format);

}  // namespace

// ---- Global memory ----

QwGlobal qw_global_alloc(uint32_t, size_t size) {
    QwGlobal h;
    ClipBlock *b = clip_blocks.add(&h);
    if (!b) return 0;
    try {
        b->bytes.assign(size, 0);
        b->bytes.reserve(size ? size : 1);
    } catch (const std::exception &) {  // more than memory holds: refused
        clip_blocks.remove(h);
        return 0;
    }
    return h;
}

void *qw_global_lock(QwGlobal h) {
    ClipBlock *b = clip_blocks.get(h);
    if (!b) return nullptr;
    b->locks++;
    return b->bytes.data();
}

bool qw_global_unlock(QwGlobal h) {
    ClipBlock *b = clip_blocks.get(h);
    if (!b || !b->locks) return false;
    return --b->locks != 0;
}

QwGlobal qw_global_realloc(QwGlobal h, size_t size, uint32_t) {
    ClipBlock *b = clip_blocks.get(h);
    if (!b || b->locks) return 0;  // a locked block's address is in use
    b->bytes.resize(size, 0);
    return h;
}

size_t qw_global_size(QwGlobal h) {
    ClipBlock *b = clip_blocks.get(h);
    return b ? b->bytes.size() : 0;
}

QwGlobal qw_global_free(QwGlobal h) { return clip_blocks.remove(h) ? 0 : h; }

size_t qw_global_count() { return clip_blocks.live; }

// ---- The clipboard ----

bool qw_open_clipboard(QwHwnd h) {
    if (clip_open && clip_opener != h) return false;
    clip_open = true;
    clip_opener = h;
    return true;
}

// The viewers' chain: its first window, which any thread may ask for or change under the lock;
// a change of the contents is told at the closing that follows it.
std::mutex clip_chain_lock;
QwHwnd clip_first_viewer;
bool clip_changed;

QwHwnd qw_get_clipboard_viewer() {
    std::lock_guard<std::mutex> g(clip_chain_lock);
    return clip_first_viewer;
}

QwHwnd qw_set_clipboard_viewer(QwHwnd h) {
    if (!qw_is_window(h)) return 0;
    QwHwnd next;
    {
        std::lock_guard<std::mutex> g(clip_chain_lock);
        next = clip_first_viewer;
        clip_first_viewer = h;
    }
    qw_send(h, WM_DRAWCLIPBOARD, 0, 0);
    return next;
}

bool qw_change_clipboard_chain(QwHwnd remove, QwHwnd next) {
    QwHwnd first;
    {
        std::lock_guard<std::mutex> g(clip_chain_lock);
        first = clip_first_viewer;
        if (first == remove) clip_first_viewer = next;
    }
    if (first && first != remove) qw_post(first, WM_CHANGECBCHAIN, remove, (int64_t)next);
    return true;
}

// Notices of a change posted to viewers and not yet handled: each counts as a thread that will
// post to the interpreter's queues, so that a virtual wait waits for what the viewer tells.
std::atomic<int> clip_notices{0};

bool qw_clipboard_notify(QwHwnd viewer) {
    clip_notices++;
    qw_posters_add(1);
    if (qw_post(viewer, WM_DRAWCLIPBOARD, 0, 0)) return true;
    qw_clipboard_notice_done();
    return false;
}

void qw_clipboard_notice_done() {
    int n = clip_notices.load();
    while (n > 0 && !clip_notices.compare_exchange_weak(n, n - 1)) {}
    if (n > 0) qw_posters_add(-1);
}

bool qw_close_clipboard() {
    if (!clip_open) return false;
    clip_open = false;
    clip_opener = 0;
    if (clip_changed) {
        clip_changed = false;
        if (QwHwnd first = qw_get_clipboard_viewer()) qw_clipboard_notify(first);
    }
    return true;
}

bool qw_empty_clipboard() {
    if (!clip_open) return false;
    QwHwnd previous = clip_owner;
    clip_owner = qw_is_window(clip_opener) ? clip_opener : 0;
    clip_free_all();
    clip_changed = true;
    if (qw_is_window(previous)) qw_send(previous, WM_DESTROYCLIPBOARD, 0, 0);
    return true;
}

QwGlobal qw_set_clipboard_data(uint32_t format, QwGlobal data) {
    if ((!clip_open && !clip_rendering) || !format) return 0;
    if (data && !(clip_holds_object(format) ? qw_get_object_type(data) != 0 : clip_blocks.get(data) != nullptr)) return 0;
    clip_changed = true;
    if (ClipFormat *f = clip_find(format)) {
        if (f->data != data) clip_free_data(f->format, f->data);
        f->data = data;
    } else {
        clip_formats.push_back({format, data});
    }
    return data;
}

QwGlobal qw_get_clipboard_data(uint32_t format) {
    ClipFormat *f = clip_find(format);
    if (clip_open && !f) return clip_synthesise(format);
    if (!clip_open || !f) return 0;
    if (!f->data && qw_is_window(clip_owner)) {
        ClipRendering rendering;
        qw_send(clip_owner, WM_RENDERFORMAT, format, 0);
        f = clip_find(format);
    }
    return f ? f->data : 0;
}

uint32_t qw_enum_clipboard_formats(uint32_t format) {
    if (!clip_open) return 0;
    size_t i = 0;
    if (format)
        for (; i < clip_formats.size() && clip_formats[i].format != format; i++) {}
    size_t next = format ? i + 1 : 0;
    return next < clip_formats.size() ? clip_formats[next].format : 0;
}

bool qw_is_clipboard_format_available(uint32_t format) {
    return clip_find(format) || (format == CF_TEXT && clip_find(CF_UNICODETEXT)) ||
           (format == CF_UNICODETEXT && clip_find(CF_TEXT));
}

namespace {

QwGlobal clip_synthesise(uint32_t format) {
    bool wide = format == CF_UNICODETEXT;
    if (!wide && format != CF_TEXT) return 0;
    QwGlobal from = clip_find(wide ? CF_TEXT : CF_UNICODETEXT) ? qw_get_clipboard_data(wide ? CF_TEXT : CF_UNICODETEXT) : 0;
    const uint8_t *p = from ? static_cast<const uint8_t *>(qw_global_lock(from)) : nullptr;
    if (!p) return 0;
    size_t n = qw_global_size(from);
    std::u16string text;
    if (wide) {
        for (size_t i = 0; i < n && p[i]; i++) text.push_back(p[i]);
    } else {
        for (size_t i = 0; i + 1 < n; i += 2) {
            char16_t c = (char16_t)(p[i] | p[i + 1] << 8);
            if (!c) break;
            text.push_back(c);
        }
    }
    qw_global_unlock(from);
    size_t unit = wide ? 2 : 1;
    QwGlobal block = qw_global_alloc(GMEM_MOVEABLE, (text.size() + 1) * unit);
    uint8_t *d = block ? static_cast<uint8_t *>(qw_global_lock(block)) : nullptr;
    if (!d) return 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (wide) d[2 * i] = (uint8_t)text[i], d[2 * i + 1] = (uint8_t)(text[i] >> 8);
        else d[i] = text[i] < 256 ? (uint8_t)text[i] : (uint8_t)'?';
    }
    qw_global_unlock(block);
    clip_formats.push_back({format, block});
    return block;
}

}  // namespace
int qw_count_clipboard_formats() { return (int)clip_formats.size(); }
QwHwnd qw_get_clipboard_owner() { return clip_owner; }
QwHwnd qw_get_open_clipboard_window() { return clip_open && clip_opener != CLIP_OTHER_PROGRAM ? clip_opener : 0; }

uint32_t qw_register_clipboard_format(const char16_t *name) {
    if (!name || !name[0]) return 0;
    for (size_t i = 0; i < clip_names.size(); i++)
        if (qw_names_equal(clip_names[i], name)) return QW_CF_REGISTERED + (uint32_t)i;
    if (clip_names.size() >= 0x4000) return 0;
    clip_names.push_back(name);
    return QW_CF_REGISTERED + (uint32_t)clip_names.size() - 1;
}

int qw_get_clipboard_format_name(uint32_t format, char16_t *buf, int size) {
    if (format < QW_CF_REGISTERED || format - QW_CF_REGISTERED >= clip_names.size() || !buf || size <= 0) return 0;
    const std::u16string &n = clip_names[format - QW_CF_REGISTERED];
    int k = (int)n.size() < size - 1 ? (int)n.size() : size - 1;
    n.copy(buf, (size_t)k);
    buf[k] = 0;
    return k;
}

void clip_window_destroying(QwHwnd h) {
    if (h == clip_owner) {
        // The owner renders what it promised before it goes; what it did not render is dropped.
        {
            ClipRendering rendering;
            qw_send(h, WM_RENDERALLFORMATS, 0, 0);
        }
        for (size_t i = 0; i < clip_formats.size();)
            if (!clip_formats[i].data) clip_formats.erase(clip_formats.begin() + (ptrdiff_t)i);
            else i++;
        clip_owner = 0;
    }
    if (clip_open && h == clip_opener) qw_close_clipboard();
}

// ---- The test driver ----

bool qwt_clipboard_hold(bool hold) {
    if (!hold) return clip_opener == CLIP_OTHER_PROGRAM && qw_close_clipboard();
    return qw_open_clipboard(CLIP_OTHER_PROGRAM);
}

void clip_reset() {
    clip_free_all();
    clip_owner = clip_opener = 0;
    clip_open = clip_rendering = clip_changed = false;
    {
        std::lock_guard<std::mutex> g(clip_chain_lock);
        clip_first_viewer = 0;
    }
    clip_notices = 0;  // the message loop's reset has counted its posters out
    std::vector<uint32_t> blocks;
    clip_blocks.each([&](uint32_t h, ClipBlock *) { blocks.push_back(h); });
    for (uint32_t h : blocks) clip_blocks.remove(h);
}

bool qw_clipboard_text(QwHwnd h, std::u16string *text) {
    text->clear();
    if (!qw_open_clipboard(h)) return false;
    QwGlobal g = qw_get_clipboard_data(CF_UNICODETEXT);
    if (const char16_t *p = (const char16_t *)qw_global_lock(g)) {
        size_t n = qw_global_size(g) / sizeof(char16_t);
        text->assign(p, std::find(p, p + n, u'\0'));
        qw_global_unlock(g);
    }
    qw_close_clipboard();
    return true;
}

bool qw_set_clipboard_text(QwHwnd h, const std::u16string &text) {
    size_t bytes = (text.size() + 1) * sizeof(char16_t);
    QwGlobal block = qw_global_alloc(GMEM_MOVEABLE, bytes);
    if (!block) return false;
    auto *p = static_cast<char16_t *>(qw_global_lock(block));
    if (!p) {
        qw_global_free(block);
        return false;
    }
    text.copy(p, text.size());
    p[text.size()] = 0;
    qw_global_unlock(block);
    if (!qw_open_clipboard(h)) {
        qw_global_free(block);
        return false;
    }
    qw_empty_clipboard();
    bool set = qw_set_clipboard_data(CF_UNICODETEXT, block) != 0;
    if (!set) qw_global_free(block);
    qw_close_clipboard();
    return set;
}
