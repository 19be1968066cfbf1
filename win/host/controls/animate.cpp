// The animation control ("SysAnimate32"): a silent AVI clip, its frames shown one a frame period
// on qwin's clock as image records of the control's surface. See comctl.h.
//
// The clip is read whole and checked before anything is kept. The file is a RIFF form "AVI "
// whose chunks are each checked against their parent chunk (and so against the file): a size
// running past its parent fails the open, padding to an even size is allowed to end at the
// parent's end. The header list "hdrl" holds the main header "avih" and one "strl" list a
// stream, each with its "strh" and "strf"; the frames are the "##db" and "##dc" chunks of the
// video stream in the "movi" list (directly or inside "rec " lists); "idx1" and "JUNK" are
// skipped. Refused: a stream of sound ("auds") or of any kind but video, a second video stream,
// a compression other than uncompressed (8, 24, 32 bits) or RLE8, a picture of no size or larger
// than 4096 by 4096, a colour table beyond its chunk, an uncompressed frame shorter than its
// rows, an RLE8 frame that writes outside the picture or runs past its chunk, a clip of no
// frames, and a clip whose frames would take more than 64 MB. An empty frame chunk repeats the
// frame before it.
//
// Holds: the clip reader (avi_read), the model (qw_animate_proc: ACM_OPENW, ACM_PLAY, ACM_STOP,
// ACM_ISPLAYING, the frame timer, painting), qwt_animation.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/comctl.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/image.h"
#include "host/window/msgloop.h"

uint8_t *(*qw_animate_resource)(const char16_t *name, size_t *length) = nullptr;

namespace {

constexpr uint64_t ANIM_TIMER = 1;
constexpr int32_t AVI_MAX_SIDE = 4096;
constexpr size_t AVI_MAX_PICTURES = (size_t)64 << 20;
constexpr uint32_t AVI_BI_RLE8 = 1;

// A clip as the model keeps it: every frame as packed bottom-up rows in the stream's format
// (an RLE8 frame decoded to 8-bit rows), the header and colour table to draw them with.
struct AviClip {
    QwBitmapInfo info{};
    int32_t width = 0, height = 0;
    uint32_t period_ms = 0;
    std::vector<std::vector<uint8_t>> frames;
};

struct AnimModel {
    bool open = false, playing = false;
    AviClip clip;
    int32_t frame = 0, first = 0, last = 0, repeats_left = 0;
};
std::unordered_map<QwHwnd, AnimModel> anim_models;

// ---- The reader ----

uint32_t avi_u32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t avi_u16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
bool avi_is(const uint8_t *p, const char *tag) { return memcmp(p, tag, 4) == 0; }

// One chunk: its tag, its data and (for a LIST or RIFF) its form.
struct AviChunk {
    const uint8_t *tag, *data;
    size_t size;
};

// The chunks of [begin, end), each inside it; false at the first that is not.
template <class Visit>
bool avi_walk(const uint8_t *begin, const uint8_t *end, Visit visit) {
    const uint8_t *p = begin;
    while (end - p >= 8) {
        size_t size = avi_u32(p + 4);
        if (size > (size_t)(end - p) - 8) return false;
        if (!visit(AviChunk{p, p + 8, size})) return false;
        size_t step = 8 + size + (size & 1);
        p = step >= (size_t)(end - p) ? end : p + step;
    }
    return p == end || end - p < 8;
}

bool avi_is_list(const AviChunk &c, const char *form) { return avi_is(c.tag, "LIST") && c.size >= 4 && avi_is(c.data, form); }

struct AviHeaders {
    uint32_t usec_per_frame = 0, scale = 0, rate = 0;
    int video_streams = 0, video_number = -1, stream_count = 0;
    bool sound = false, other = false;
    const uint8_t *format = nullptr;
    size_t format_size = 0;
};

bool avi_stream(const AviChunk &strl, AviHeaders *h) {
    const uint8_t *strh = nullptr, *strf = nullptr;
    size_t strh_size = 0, strf_size = 0;
    bool ok = avi_walk(strl.data + 4, strl.data + strl.size, [&](const AviChunk &c) {
        if (avi_is(c.tag, "strh")) strh = c.data, strh_size = c.size;
        if (avi_is(c.tag, "strf")) strf = c.data, strf_size = c.size;
        return true;
    });
    int number = h->stream_count++;
    if (!ok || !strh || strh_size < 48) return false;
    if (avi_is(strh, "auds")) h->sound = true;
    else if (!avi_is(strh, "vids")) h->other = true;
    else if (!strf) return false;
    else {
        h->video_streams++;
        h->video_number = number;
        h->scale = avi_u32(strh + 20);
        h->rate = avi_u32(strh + 24);
        h->format = strf;
        h->format_size = strf_size;
    }
    return true;
}

// The picture format of the video stream, checked; false for anything the control refuses.
bool avi_format(const AviHeaders &h, AviClip *clip) {
    if (!h.format || h.format_size < 40) return false;
    const uint8_t *f = h.format;
    uint32_t header = avi_u32(f);
    int32_t width = (int32_t)avi_u32(f + 4), height = (int32_t)avi_u32(f + 8);
    uint16_t planes = avi_u16(f + 12), bits = avi_u16(f + 14);
    uint32_t compression = avi_u32(f + 16), used = avi_u32(f + 32);
    if (header < 40 || header > h.format_size || planes != 1) return false;
    if (width <= 0 || width > AVI_MAX_SIDE || height == 0 || height > AVI_MAX_SIDE || height < -AVI_MAX_SIDE) return false;
    bool rgb = compression == BI_RGB && (bits == 8 || bits == 24 || bits == 32);
    bool rle = compression == AVI_BI_RLE8 && bits == 8 && height > 0;
    if (!rgb && !rle) return false;
    QwBitmapInfoHeader &bi = clip->info.bmiHeader;
    bi = QwBitmapInfoHeader{40, width, height, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
    if (bits == 8) {
        uint32_t colours = used ? used : 256;
        if (colours > 256 || (size_t)header + 4 * (size_t)colours > h.format_size) return false;
        for (uint32_t i = 0; i < colours; i++) {
            const uint8_t *q = f + header + 4 * i;
            clip->info.bmiColors[i] = QwRgbQuad{q[0], q[1], q[2], 0};
        }
        bi.biClrUsed = colours;
    }
    clip->width = width;
    clip->height = height < 0 ? -height : height;
    return true;
}

size_t avi_stride(const AviClip &clip) {
    return (((size_t)clip.width * clip.info.bmiHeader.biBitCount + 31) / 32) * 4;
}

// An RLE8 frame drawn over the previous picture; false when it writes outside the picture or
// runs past its data.
bool avi_rle8(const uint8_t *p, size_t n, size_t stride, int32_t width, int32_t height, std::vector<uint8_t> *rows) {
    int32_t x = 0, y = 0;  // y counts rows from the bottom, as the rows lie
    size_t i = 0;
    while (i + 1 < n) {
        uint8_t count = p[i], value = p[i + 1];
        i += 2;
        if (count) {
            if (y >= height || x + count > width) return false;
            memset(rows->data() + (size_t)y * stride + x, value, count);
            x += count;
        } else if (value == 0) {
            x = 0, y++;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (n - i < 2) return false;
            x += p[i], y += p[i + 1];
            i += 2;
            if (x > width || y > height) return false;
        } else {
            if (n - i < value || y >= height || x + value > width) return false;
            memcpy(rows->data() + (size_t)y * stride + x, p + i, value);
            x += value;
            i += value + (value & 1);
        }
    }
    return true;  // the end of the data ends the picture as an end mark does
}

// The frames of the movie list, each kept whole as rows; false for a frame the control cannot
// show or more pictures than the model keeps.
struct AviFrames {
    AviClip *clip;
    char number[2];
    bool rle;
    size_t stride, picture;
    std::vector<uint8_t> current;
};

bool avi_frame(const AviChunk &c, AviFrames &f) {
    if (c.tag[0] != f.number[0] || c.tag[1] != f.number[1]) return true;  // another stream's
    if (!((c.tag[2] == 'd' && c.tag[3] == 'b') || (c.tag[2] == 'd' && c.tag[3] == 'c'))) return true;
    if ((f.clip->frames.size() + 1) * f.picture > AVI_MAX_PICTURES) return false;
    if (c.size) {
        if (f.rle) {
            if (!avi_rle8(c.data, c.size, f.stride, f.clip->width, f.clip->height, &f.current)) return false;
        } else {
            if (c.size < f.picture) return false;
            memcpy(f.current.data(), c.data, f.picture);
        }
    }
    f.clip->frames.push_back(f.current);
    return true;
}

bool avi_movie(const uint8_t *begin, const uint8_t *end, AviFrames &f) {
    return avi_walk(begin, end, [&](const AviChunk &c) {
        if (avi_is_list(c, "rec ")) return avi_movie(c.data + 4, c.data + c.size, f);
        return avi_frame(c, f);
    });
}

// The clip of an AVI file's bytes; false for anything damaged or refused.
bool avi_read(const uint8_t *bytes, size_t size, AviClip *clip) {
    if (size < 12 || !avi_is(bytes, "RIFF") || !avi_is(bytes + 8, "AVI ")) return false;
    size_t riff = avi_u32(bytes + 4);
    if (riff < 4 || riff > size - 8) return false;
    const uint8_t *end = bytes + 8 + riff;
    AviHeaders h;
    const uint8_t *movie = nullptr;
    size_t movie_size = 0;
    bool seen_main = false;
    bool ok = avi_walk(bytes + 12, end, [&](const AviChunk &c) {
        if (avi_is_list(c, "hdrl"))
            return avi_walk(c.data + 4, c.data + c.size, [&](const AviChunk &k) {
                if (avi_is(k.tag, "avih")) {
                    if (k.size < 56) return false;
                    h.usec_per_frame = avi_u32(k.data);
                    seen_main = true;
                }
                if (avi_is_list(k, "strl")) return avi_stream(k, &h);
                return true;
            });
        if (avi_is_list(c, "movi")) movie = c.data + 4, movie_size = c.size - 4;
        return true;
    });
    if (!ok || !seen_main || h.sound || h.other || h.video_streams != 1 || !movie) return false;
    if (!avi_format(h, clip)) return false;
    uint64_t period_us = h.usec_per_frame;
    if (!period_us && h.rate) period_us = (uint64_t)h.scale * 1000000u / h.rate;
    if (!period_us || period_us > 60000000u) return false;
    clip->period_ms = (uint32_t)((period_us + 500) / 1000);
    if (!clip->period_ms) clip->period_ms = 1;
    AviFrames f{clip, {(char)('0' + h.video_number / 10 % 10), (char)('0' + h.video_number % 10)},
                avi_u32(h.format + 16) == AVI_BI_RLE8, avi_stride(*clip), 0, {}};
    f.picture = f.stride * (size_t)clip->height;
    f.current.assign(f.picture, 0);
    if (!avi_movie(movie, movie + movie_size, f) || clip->frames.empty()) return false;
    return true;
}

// ---- The model ----

QwtAnimation anim_state(const AnimModel &m) {
    QwtAnimation s;
    s.open = m.open;
    s.playing = m.playing;
    if (!m.open) return s;
    s.width = m.clip.width, s.height = m.clip.height;
    s.frames = (int32_t)m.clip.frames.size();
    s.frame = m.frame;
    s.repeats_left = m.repeats_left;
    s.period_ms = m.clip.period_ms;
    return s;
}

uint32_t anim_style(QwHwnd h) { return (uint32_t)qw_get_window_long(h, GWL_STYLE); }

// Where the frame goes: the top-left corner, or the middle with ACS_CENTER.
QwRect anim_place(QwHwnd h, const AnimModel &m) {
    QwRect c;
    qw_get_client_rect(h, &c);
    QwRect r{0, 0, m.clip.width, m.clip.height};
    if (anim_style(h) & ACS_CENTER) {
        int32_t dx = (c.right - c.left - m.clip.width) / 2, dy = (c.bottom - c.top - m.clip.height) / 2;
        r = QwRect{dx, dy, dx + m.clip.width, dy + m.clip.height};
    }
    return r;
}

void anim_draw(QwHwnd h, QwHdc dc, const AnimModel &m) {
    if (!m.open || m.frame < 0 || (size_t)m.frame >= m.clip.frames.size()) return;
    QwRect r = anim_place(h, m);
    qw_stretch_di_bits(dc, r.left, r.top, m.clip.width, m.clip.height, 0, 0, m.clip.width, m.clip.height,
                       m.clip.frames[(size_t)m.frame].data(), &m.clip.info, DIB_RGB_COLORS, SRCCOPY);
}

void anim_show_frame(QwHwnd h, const AnimModel &m) {
    QwHdc dc = qw_get_dc(h);
    if (!dc) return;
    anim_draw(h, dc, m);
    qw_release_dc(h, dc);
}

// The playing ends: the timer stopped and ACN_STOP sent.
void anim_stop(QwHwnd h, AnimModel &m) {
    if (!m.playing) return;
    m.playing = false;
    qw_kill_timer(h, ANIM_TIMER);
    sysclass_notify(h, ACN_STOP);
}

bool anim_play(QwHwnd h, AnimModel &m, int64_t repeat, uint32_t from, uint32_t to) {
    if (!m.open) return false;
    int32_t last = (int32_t)m.clip.frames.size() - 1;
    int32_t first = (int32_t)from, final = to == 0xFFFF ? last : (int32_t)to;
    if (first > last || final > last || first > final) return false;
    anim_stop(h, m);
    m.frame = first;
    anim_show_frame(h, m);
    if (first == final || repeat == 0) return true;  // a seek: the frame is shown
    m.first = first, m.last = final;
    m.repeats_left = repeat < 0 ? -1 : (int32_t)repeat;
    m.playing = true;
    qw_set_timer(h, ANIM_TIMER, m.clip.period_ms, nullptr);
    sysclass_notify(h, ACN_START);
    return true;
}

void anim_tick(QwHwnd h) {
    auto it = anim_models.find(h);
    if (it == anim_models.end() || !it->second.playing) {
        qw_kill_timer(h, ANIM_TIMER);
        return;
    }
    AnimModel &m = it->second;
    if (m.frame < m.last) {
        m.frame++;
    } else {
        if (m.repeats_left > 0) m.repeats_left--;
        if (m.repeats_left == 0) {
            anim_stop(h, m);
            return;
        }
        m.frame = m.first;
    }
    anim_show_frame(h, m);
}

void anim_close(QwHwnd h, AnimModel &m) {
    anim_stop(h, m);
    m.open = false;
    m.clip = AviClip{};
    m.frame = 0;
}

// The program's own clip of that name, through the program's finder.
bool anim_resource(const char16_t *name, std::vector<uint8_t> *bytes) {
    size_t n = 0;
    uint8_t *data = qw_animate_resource ? qw_animate_resource(name, &n) : nullptr;
    if (!data) return false;
    bytes->assign(data, data + n);
    free(data);
    return true;
}

bool anim_open(QwHwnd h, AnimModel &m, uint64_t module, int64_t source) {
    anim_close(h, m);
    if (!source) {
        qw_invalidate_rect(h, nullptr, true);
        return true;
    }
    std::vector<uint8_t> bytes;
    if (module) return false;  // no other module's resources can be reached here
    if (source > 0 && source <= 0xFFFF) {
        std::string digits = std::to_string(source);
        std::u16string name = u"#" + std::u16string(digits.begin(), digits.end());
        if (!anim_resource(name.c_str(), &bytes)) return false;
    } else if (source < 0) {
        return false;
    } else {
        const char16_t *text = (const char16_t *)(intptr_t)source;
        if (!anim_resource(text, &bytes) && !image_read_file(text, &bytes)) return false;
    }
    AviClip clip;
    if (!avi_read(bytes.data(), bytes.size(), &clip)) return false;
    m.clip = std::move(clip);
    m.open = true;
    m.frame = 0;
    if (!(anim_style(h) & ACS_CENTER)) {
        QwRect w, c;
        qw_get_window_rect(h, &w);
        qw_get_client_rect(h, &c);
        int32_t extra_w = (w.right - w.left) - (c.right - c.left), extra_h = (w.bottom - w.top) - (c.bottom - c.top);
        qw_set_window_pos(h, 0, 0, 0, m.clip.width + extra_w, m.clip.height + extra_h,
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    qw_invalidate_rect(h, nullptr, true);
    if (anim_style(h) & ACS_AUTOPLAY) anim_play(h, m, -1, 0, 0xFFFF);
    return true;
}

void anim_paint(QwHwnd h, const AnimModel &m) {
    QwPaint ps;
    QwHdc dc = qw_begin_paint(h, &ps);
    if (!dc) return;
    anim_draw(h, dc, m);
    qw_end_paint(h, &ps);
}

}  // namespace

int64_t qw_animate_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (!qw_window(h)) return 0;
    AnimModel *mp = sysclass_model(anim_models, h, msg);
    if (!mp) {
        qw_kill_timer(h, ANIM_TIMER);
        return qw_def_window_proc(h, msg, wp, lp);
    }
    AnimModel &m = *mp;
    switch (msg) {
    case ACM_OPENW: return anim_open(h, m, wp, lp);
    case ACM_PLAY: return anim_play(h, m, (int32_t)wp, (uint32_t)lp & 0xFFFF, ((uint32_t)lp >> 16) & 0xFFFF);
    case ACM_STOP: anim_stop(h, m); return 1;
    case ACM_ISPLAYING: return m.playing;
    case WM_TIMER:
        if (wp == ANIM_TIMER) anim_tick(h);
        return 0;
    case WM_PAINT: anim_paint(h, m); return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

QwtAnimation qwt_animation(QwHwnd h) {
    auto it = anim_models.find(h);
    return it == anim_models.end() ? QwtAnimation{} : anim_state(it->second);
}
