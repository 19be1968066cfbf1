// Terminal keys through terminfo (see termkeys.h): termkeys_load, termkeys_decode,
// termkeys_utf8, termkeys_paste_end, termcaps_move.
#include "host/system/termkeys.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"

// The few entries of libtinfo that are called (its header defines a macro for every capability
// name, which would leak into the files compiled beside this one).
extern "C" {
struct term;
int setupterm(const char *name, int fd, int *err);
char *tigetstr(const char *cap);
int tigetflag(const char *cap);
struct term *set_curterm(struct term *t);
int del_curterm(struct term *t);
char *tiparm(const char *text, ...);
}

TermCaps term_caps;

namespace {

const uint8_t ESC = 27;
enum TermSeqKind { TS_KEY, TS_PASTE_BEGIN, TS_PASTE_END, TS_MOUSE };

struct TermSeq {
    std::string bytes;
    int kind;
    int32_t vk, mods;
};
std::vector<TermSeq> term_seqs;
bool term_seqs_loaded;
std::string term_loaded_name;

const int32_t SHIFT = HOTKEYF_SHIFT, CTRL = HOTKEYF_CONTROL, ALT = HOTKEYF_ALT;

// The key capabilities with their keys.
struct TermKeyCap {
    const char *cap;
    int32_t vk, mods;
};
const TermKeyCap TermKeyCapTable[] = {
    {"kcuu1", VK_UP, 0},       {"kcud1", VK_DOWN, 0},      {"kcub1", VK_LEFT, 0},      {"kcuf1", VK_RIGHT, 0},
    {"khome", VK_HOME, 0},     {"kend", VK_END, 0},        {"kich1", VK_INSERT, 0},    {"kdch1", VK_DELETE, 0},
    {"kpp", VK_PRIOR, 0},      {"knp", VK_NEXT, 0},        {"kcbt", VK_TAB, SHIFT},    {"kent", VK_RETURN, 0},
    {"kbs", VK_BACK, 0},       {"kri", VK_UP, SHIFT},      {"kind", VK_DOWN, SHIFT},   {"kLFT", VK_LEFT, SHIFT},
    {"kRIT", VK_RIGHT, SHIFT}, {"kHOM", VK_HOME, SHIFT},   {"kEND", VK_END, SHIFT},    {"kIC", VK_INSERT, SHIFT},
    {"kDC", VK_DELETE, SHIFT}, {"kPRV", VK_PRIOR, SHIFT},  {"kNXT", VK_NEXT, SHIFT},
};
// The extended capabilities that name a key and a modifier digit after it: 2 Shift, 3 Alt, 4
// Shift+Alt, 5 Ctrl, 6 Ctrl+Shift, 7 Ctrl+Alt, 8 all three.
const TermKeyCap TermModifiedKeyTable[] = {
    {"kUP", VK_UP, 0},   {"kDN", VK_DOWN, 0},  {"kLFT", VK_LEFT, 0},  {"kRIT", VK_RIGHT, 0}, {"kHOM", VK_HOME, 0},
    {"kEND", VK_END, 0}, {"kIC", VK_INSERT, 0}, {"kDC", VK_DELETE, 0}, {"kPRV", VK_PRIOR, 0}, {"kNXT", VK_NEXT, 0},
};
const int TERM_FKEYS = 63;  // kf1 to kf63: twelve keys a modifier group

// The modifiers of a terminal's modifier parameter (1 + bits: 1 Shift, 2 Alt, 4 Ctrl).
int32_t term_param_mods(long m) {
    long bits = m - 1;
    if (bits < 0) bits = 0;
    return (bits & 1 ? SHIFT : 0) | (bits & 2 ? ALT : 0) | (bits & 4 ? CTRL : 0);
}

void term_seq_add(const char *value, int kind, int32_t vk, int32_t mods) {
    if (!value || value == (char *)-1 || !*value) return;
    term_seqs.push_back({value, kind, vk, mods});
}

std::string term_cap(const char *name) {
    const char *v = tigetstr(name);
    return v && v != (char *)-1 ? std::string(v) : std::string();
}

// Reads the description under name into the tables; false when terminfo has none.
bool term_read_description(const char *name) {
    struct term *before = set_curterm(nullptr);
    int err = 0;
    if (setupterm(name, 1, &err) != 0 || err != 1) {
        set_curterm(before);
        return false;
    }
    term_seqs.clear();
    for (const TermKeyCap &k : TermKeyCapTable) term_seq_add(tigetstr(k.cap), TS_KEY, k.vk, k.mods);
    for (const TermKeyCap &k : TermModifiedKeyTable)
        for (int digit = 2; digit <= 8; digit++) {
            std::string cap = std::string(k.cap) + (char)('0' + digit);
            term_seq_add(tigetstr(cap.c_str()), TS_KEY, k.vk, term_param_mods(digit));
        }
    static const int32_t FKEY_GROUP_MODS[] = {0, SHIFT, CTRL, CTRL | SHIFT, ALT, ALT | SHIFT};
    for (int n = 1; n <= TERM_FKEYS; n++) {
        std::string cap = "kf" + std::to_string(n);
        term_seq_add(tigetstr(cap.c_str()), TS_KEY, VK_F1 + (n - 1) % 12, FKEY_GROUP_MODS[(n - 1) / 12]);
    }
    term_seq_add(tigetstr("kmous"), TS_MOUSE, 0, 0);
    term_seq_add(tigetstr("PS"), TS_PASTE_BEGIN, 0, 0);
    term_seq_add(tigetstr("PE"), TS_PASTE_END, 0, 0);
    TermCaps &c = term_caps;
    c.cr = term_cap("cr");
    c.el = term_cap("el");
    c.ed = term_cap("ed");
    c.cuu1 = term_cap("cuu1");
    c.cud1 = term_cap("cud1");
    c.cub1 = term_cap("cub1");
    c.cuf1 = term_cap("cuf1");
    c.cuu = term_cap("cuu");
    c.cuf = term_cap("cuf");
    c.cub = term_cap("cub");
    c.smkx = term_cap("smkx");
    c.rmkx = term_cap("rmkx");
    c.paste_on = term_cap("BE");
    c.paste_off = term_cap("BD");
    c.bel = term_cap("bel");
    c.smcup = term_cap("smcup");
    c.rmcup = term_cap("rmcup");
    c.am = tigetflag("am") > 0;
    c.xenl = tigetflag("xenl") > 0;
    struct term *mine = set_curterm(before);
    del_curterm(mine);
    // The twins of the three-byte SS3 and CSI forms.
    for (size_t i = 0, n = term_seqs.size(); i < n; i++) {
        TermSeq twin = term_seqs[i];
        if (twin.bytes.size() != 3 || (uint8_t)twin.bytes[0] != ESC || (twin.bytes[1] != 'O' && twin.bytes[1] != '['))
            continue;
        twin.bytes[1] = twin.bytes[1] == 'O' ? '[' : 'O';
        bool known = false;
        for (const TermSeq &s : term_seqs) known = known || s.bytes == twin.bytes;
        if (!known) term_seqs.push_back(twin);
    }
    return true;
}

// A character from UTF-8 at p (n bytes): the bytes taken, 0 when its end has not come yet. A
// byte that cannot begin or continue a well-formed character is U+FFFD by itself.
size_t term_utf8(const uint8_t *p, size_t n, bool settled, char32_t *out) {
    uint8_t b = p[0];
    if (b < 0x80) {
        *out = b;
        return 1;
    }
    size_t need = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    *out = 0xFFFD;
    if (!need) return 1;
    // The second byte's range depends on the first (no overlong forms, surrogates or code
    // points past U+10FFFF).
    uint8_t low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80, high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    uint32_t cp = b & (0x7F >> need);
    for (size_t k = 1; k < need; k++) {
        if (k >= n) return settled ? k : 0;
        uint8_t c = p[k];
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return k;
        cp = cp << 6 | (c & 0x3F);
    }
    *out = cp;
    return need;
}

// The key of one control byte.
void term_control_key(uint8_t b, TermEvent *out) {
    out->byte = b;
    if (b == 13 || b == 10) {
        out->vk = VK_RETURN;
    } else if (b == 9) {
        out->vk = VK_TAB;
    } else if (b == 8 || b == 127) {
        out->vk = VK_BACK;
    } else if (b == 27) {
        out->vk = VK_ESCAPE;
    } else if (b == 0) {
        out->vk = VK_SPACE;
        out->mods = CTRL;
    } else if (b <= 26) {
        out->vk = 'A' + b - 1;
        out->mods = CTRL;
    } else {
        out->kind = TE_DROPPED;  // Ctrl with \ ] ^ or _: no key of ours
    }
}

// A decimal parameter list of a CSI sequence (from p, up to the final byte at end).
int term_params(const uint8_t *p, size_t end, long *values, int max) {
    int count = 0;
    long v = -1;
    for (size_t i = 0; i < end; i++) {
        if (p[i] >= '0' && p[i] <= '9') {
            v = (v < 0 ? 0 : v % 100000 * 10) + (p[i] - '0');
        } else if (p[i] == ';') {
            if (count < max) values[count++] = v;
            v = -1;
        } else {
            return -1;  // another parameter byte: no form of ours
        }
    }
    if (count < max) values[count++] = v;
    return count;
}

// A key of a code point and modifiers (the CSI u and modify-other-keys forms).
void term_code_key(long code, int32_t mods, TermEvent *out) {
    out->mods = mods;
    if (code < 32 || code == 127) {
        int32_t keep = mods;
        term_control_key((uint8_t)code, out);
        out->mods |= keep;
        out->byte = -1;
        return;
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        out->kind = TE_DROPPED;
        return;
    }
    out->ch = (char32_t)code;
    if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
        out->vk = (int32_t)(code >= 'a' && code <= 'z' ? code - 32 : code);
}

// A mouse report after its prefix: SGR (button;col;row then M or m) or X10 (three bytes).
size_t term_mouse(const uint8_t *p, size_t n, size_t at, bool sgr, bool settled, TermEvent *out) {
    out->kind = TE_MOUSE;
    long button, col, row;
    size_t end;
    if (sgr) {
        end = at;
        while (end < n && ((p[end] >= '0' && p[end] <= '9') || p[end] == ';')) end++;
        if (end == n) {
            if (settled) out->kind = TE_DROPPED;
            return settled ? n : 0;
        }
        long v[3];
        if ((p[end] != 'M' && p[end] != 'm') || term_params(p + at, end - at, v, 3) != 3 || v[0] < 0 || v[1] < 1 ||
            v[2] < 1) {
            out->kind = TE_DROPPED;
            return end + 1;
        }
        button = v[0], col = v[1], row = v[2];
        out->pressed = p[end] == 'M';
        end++;
    } else {
        if (n < at + 3) {
            if (settled) out->kind = TE_DROPPED;
            return settled ? n : 0;
        }
        button = p[at] - 32, col = p[at + 1] - 32, row = p[at + 2] - 32;
        out->pressed = (button & 3) != 3;
        end = at + 3;
    }
    out->motion = (button & 32) != 0;
    out->wheel = (button & 64) != 0;
    out->button = (int32_t)(button & 3);
    out->mods = (button & 4 ? SHIFT : 0) | (button & 8 ? ALT : 0) | (button & 16 ? CTRL : 0);
    out->row = (int32_t)row - 1;
    out->col = (int32_t)col - 1;
    return end;
}

// The end of a CSI or SS3 sequence from p[2]: the offset after its final byte, 0 when it has
// not come yet.
size_t term_sequence_end(const uint8_t *p, size_t n) {
    size_t i = 2;
    while (i < n && p[i] >= 0x30 && p[i] <= 0x3F) i++;  // parameters
    while (i < n && p[i] >= 0x20 && p[i] <= 0x2F) i++;  // intermediates
    if (i == n) return 0;
    return i + 1;  // the final byte (whatever it is: a sequence cannot run on past it)
}

}  // namespace

const char *termkeys_load(const char *name) {
    if (!name || !*name) name = getenv("TERM");
    term_seqs.clear();
    term_caps = TermCaps{};
    term_loaded_name.clear();
    if (name && *name && term_read_description(name)) term_loaded_name = name;
    else if (term_read_description("xterm")) term_loaded_name = "xterm";
    else term_seqs.clear();
    // Longest first: the first sequence that matches is the longest.
    std::stable_sort(term_seqs.begin(), term_seqs.end(),
                     [](const TermSeq &a, const TermSeq &b) { return a.bytes.size() > b.bytes.size(); });
    term_seqs_loaded = true;
    return term_loaded_name.c_str();
}

bool termkeys_loaded() { return term_seqs_loaded; }

size_t termkeys_utf8(const uint8_t *p, size_t n, bool settled, char32_t *out) { return term_utf8(p, n, settled, out); }

size_t termkeys_decode(const uint8_t *p, size_t n, bool settled, TermEvent *out) {
    *out = TermEvent{};
    out->kind = TE_KEY;
    out->byte = -1;
    uint8_t b = p[0];
    if (b < 32 || b == 127) {
        // The description's sequences: the longest that matches, unless the bytes are the
        // start of a longer one that may still come.
        const TermSeq *best = nullptr;
        bool longer = false;
        for (const TermSeq &s : term_seqs) {
            size_t k = s.bytes.size();
            if (k > n) longer = longer || memcmp(s.bytes.data(), p, n) == 0;
            else if (!best && memcmp(s.bytes.data(), p, k) == 0) best = &s;
        }
        if (longer && !settled) {
            out->kind = TE_NEED_MORE;
            return 0;
        }
        if (best) {
            size_t k = best->bytes.size();
            switch (best->kind) {
            case TS_MOUSE: {
                size_t end = term_mouse(p, n, k, best->bytes.back() == '<', settled, out);
                if (!end) out->kind = TE_NEED_MORE;
                return end;
            }
            case TS_PASTE_BEGIN: out->kind = TE_PASTE_BEGIN; return k;
            case TS_PASTE_END: out->kind = TE_PASTE_END; return k;
            default:
                out->vk = best->vk;
                out->mods = best->mods;
                if (k == 1) out->byte = b;
                return k;
            }
        }
    }
    if (b == ESC) {
        if (n == 1) {
            if (!settled) {
                out->kind = TE_NEED_MORE;
                return 0;
            }
            term_control_key(b, out);
            return 1;
        }
        uint8_t c = p[1];
        if (c == '[' || c == 'O') {
            size_t end = term_sequence_end(p, n);
            if (!end) {
                if (settled) {
                    out->kind = TE_DROPPED;
                    return n;
                }
                out->kind = TE_NEED_MORE;
                return 0;
            }
            // CSI code;mods u, and CSI 27;mods;code ~: a key with its modifiers.
            long v[3];
            int count = c == '[' ? term_params(p + 2, end - 3, v, 3) : -1;
            if (p[end - 1] == 'u' && (count == 1 || count == 2) && v[0] >= 0) {
                term_code_key(v[0], count == 2 && v[1] > 0 ? term_param_mods(v[1]) : 0, out);
                return end;
            }
            if (p[end - 1] == '~' && count == 3 && v[0] == 27 && v[1] > 0 && v[2] >= 0) {
                term_code_key(v[2], term_param_mods(v[1]), out);
                return end;
            }
            out->kind = TE_DROPPED;
            return end;
        }
        if (c == ESC) {
            term_control_key(b, out);
            return 1;
        }
        // ESC and a key: that key with Alt.
        size_t k = termkeys_decode(p + 1, n - 1, settled, out);
        if (!k) return 0;
        if (out->kind == TE_KEY) {
            out->mods |= ALT;
            out->byte = -1;
            if (out->ch >= 'a' && out->ch <= 'z') out->vk = (int32_t)out->ch - 32;
            else if ((out->ch >= 'A' && out->ch <= 'Z') || (out->ch >= '0' && out->ch <= '9')) out->vk = (int32_t)out->ch;
        }
        return k + 1;
    }
    if (b < 32 || b == 127) {
        term_control_key(b, out);
        return 1;
    }
    char32_t ch;
    size_t k = term_utf8(p, n, settled, &ch);
    if (!k) {
        out->kind = TE_NEED_MORE;
        return 0;
    }
    out->ch = ch;
    return k;
}

long termkeys_paste_end(const uint8_t *p, size_t n, size_t *marker, size_t *partial) {
    *marker = *partial = 0;
    for (const TermSeq &s : term_seqs) {
        if (s.kind != TS_PASTE_END) continue;
        const std::string &m = s.bytes;
        *marker = m.size();
        const uint8_t *f = std::search(p, p + n, m.begin(), m.end(), [](uint8_t a, char b) { return a == (uint8_t)b; });
        if (f != p + n) return (long)(f - p);
        // The start of the marker at the end: its rest may come with the next read.
        for (size_t k = std::min(n, m.size() - 1); k > 0; k--)
            if (memcmp(p + n - k, m.data(), k) == 0) {
                *partial = k;
                break;
            }
        return -1;
    }
    return -1;
}

std::string termcaps_move(const std::string &parametrised, const std::string &single, int n) {
    if (n <= 0) return std::string();
    if (!parametrised.empty() && (n > 1 || single.empty())) {
        const char *t = tiparm(parametrised.c_str(), n);
        if (t) return t;
    }
    std::string out;
    for (int i = 0; i < n; i++) out += single;
    return out;
}
