// The keys of a terminal, read through its terminfo description (ncurses' libtinfo), and the
// few output capabilities the terminal's line editor moves the cursor with.
//
// termkeys_load reads the description that TERM names: every key capability of TermKeyCapTable
// (the cursor and editing keys, F1-F63, the shifted keys and the extended ones that carry a
// modifier digit, kUP5 and the like), the mouse prefix kmous and the bracketed-paste markers PS
// and PE, each with the key it stands for. A terminal name terminfo does not know (or none)
// takes the xterm description instead. A three-byte SS3 form
// (ESC O x) and its CSI twin (ESC [ x) stand for one key: terminals send one or the other as
// their keypad mode says.
//
// termkeys_decode takes a key from the front of a byte string. Sequences of the description come
// first (the longest that matches; a string that is the start of a longer one waits for more
// unless settled). Then the fixed forms of the byte streams themselves: a lone ESC is Escape once
// settled (the caller's short wait has passed with nothing more), ESC and a character is Alt and
// that key, the CSI forms CSI code;mods u and CSI 27;mods;code ~ are the key code with its
// modifiers, any other complete CSI or SS3 sequence is undescribed and dropped whole; control
// bytes are Enter (CR, LF), Tab, Backspace (BS, DEL) and Ctrl with a letter; anything else is a
// character in UTF-8, an invalid byte U+FFFD.
//
// Holds: a terminal's keys through its terminfo description (libtinfo; xterm's when TERM is
// unknown): termkeys_load, termkeys_decode (described sequences, Alt, the CSI u forms, controls,
// UTF-8 with U+FFFD; undescribed sequences dropped), bracketed paste's end (termkeys_paste_end),
// the output capabilities the line editor moves with (term_caps, termcaps_move).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the front of the bytes holds.
enum TermEventKind {
    TE_NEED_MORE,     // the start of something: wait for more bytes, or decode again settled
    TE_KEY,           // a key: vk (with mods) and/or the character it types
    TE_PASTE_BEGIN,   // bracketed paste: the text up to TE_PASTE_END is pasted, not typed
    TE_PASTE_END,
    TE_MOUSE,         // a mouse report
    TE_DROPPED,       // a sequence the description does not hold: its bytes are dropped
};

struct TermEvent {
    int kind;
    int32_t vk;      // virtual-key code, 0 for a plain character
    int32_t mods;    // HOTKEYF_SHIFT 1, HOTKEYF_CONTROL 2, HOTKEYF_ALT 4
    char32_t ch;     // the character typed, 0 for none
    int32_t byte;    // the control byte (below 32, or 127) the key came as alone, else -1
    // A mouse report: button 0 left, 1 middle, 2 right, 3 release (X10 form); the cell from 0.
    int32_t button, row, col;
    bool pressed, motion, wheel;
};

// Loads the description of the terminal name (null or empty: TERM). Answers the name of the
// description used ("xterm" for the fallback; empty when not even that one could be read, and
// then no sequence is known).
const char *termkeys_load(const char *name);
// Whether a description is loaded (termkeys_load has run).
bool termkeys_loaded();
// Decodes one event from the front of p (n bytes, n > 0). Answers the bytes it takes, 0 with
// kind TE_NEED_MORE. With settled, nothing more is coming soon: a lone ESC is Escape and an
// unfinished sequence is dropped.
size_t termkeys_decode(const uint8_t *p, size_t n, bool settled, TermEvent *out);
// One character of UTF-8 at p as termkeys_decode reads it: the bytes taken (0: its end has not
// come yet, unless settled); an invalid byte is U+FFFD by itself.
size_t termkeys_utf8(const uint8_t *p, size_t n, bool settled, char32_t *out);
// Where the bytes of a paste end: the offset of the paste-end marker in p, or -1 when none is
// there yet; *marker receives the marker's length, *partial the length of the marker's start
// that ends p (when it is not there).
long termkeys_paste_end(const uint8_t *p, size_t n, size_t *marker, size_t *partial);

// The output capabilities (empty when the description has none): carriage return, clear to the
// end of the line and of the screen, one step up, down, left and right, the parametrised moves,
// keypad transmit on and off, bracketed paste on and off, the bell, the alternate screen on and
// off; auto margins and the newline glitch.
struct TermCaps {
    std::string cr, el, ed, cuu1, cud1, cub1, cuf1, cuu, cuf, cub, smkx, rmkx, paste_on, paste_off, bel, smcup,
        rmcup;
    bool am, xenl;
};
extern TermCaps term_caps;
// The text of a parametrised capability with n (a repeat of the single step when the
// description has no parametrised form).
std::string termcaps_move(const std::string &parametrised, const std::string &single, int n);
