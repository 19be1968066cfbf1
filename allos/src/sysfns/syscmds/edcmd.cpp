// )ED: editors on the names of the line, and the editor-type table the editor shares.
//
// A name may begin with the prefix character of an editor type (∇foo a function, -bar a
// character array, ⍟ns a namespace, …); a name in double quotes may hold blanks. A name holding
// "/" (or "\"), or prefixed by "/", is a source file; a leading "file://" is dropped. The names
// are opened from the last to the first, so that the first name's editor ends on top.
//
// Routines: syscmd_ed, EditTypeTable.
#include "char_macros.h"
#include "cmdline.h"
#include "editor/jade.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "session/editname.h"
#include "session/input.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/syscmds/syscoms_internal.h"

const EditTypeRow EditTypeTable[EDIT_TYPE_ROWS] = {
    {u"Unknown", U'?', 0, 0, 0},
    {u"Function", U'∇', U'∇', 0x3A, 0},
    {u"Character Array", U'-', U'-', 0x10, 0},
    {u"Numeric Array", U'~', 0, 0x10, 0},
    {u"Mixed Array", U'+', 0, 0x10, 0},
    {u"Nested Array", U'∊', U'∊', 0x10, 0},
    {u"OR", U'∇', 0, 0x10, 0},
    {u"Native File", U'$', 0, 0x10, 0},
    {u"Character Vector", U'→', U'→', 0x10, 0},
    {u"Namespace", U'⍟', U'⍟', 0x17A, 0},
    {u"Class", U'○', U'○', 0x17A, 0},
    {u"Interface", U'∘', U'∘', 0x17A, 0},
    {u"Session", 0, 0, 0, 0},
    {u"Function Signature", 0, 0, 0x10, 0},
    {u"Source File", 0, U'/', 0, 0},
    {u"Multiple Objects", 0, 0, 0x17A, 0},
};

const int EDIT_TYPE_FILE = 8192;

// Parses the names of text from left to right and opens them from right to left.
static void ed_names(char32_t *text) {
    while (*text == U' ') text++;
    if (!*text) return;
    int type = 0;
    for (int row = 1; row < EDIT_TYPE_ROWS; row++)
        if (EditTypeTable[row].prefix && *text == (char32_t)EditTypeTable[row].prefix) {
            type = 1 << (row - 1);
            text++;
            break;
        }
    char32_t *name = text;
    bool quoted = false;
    while (*text && (quoted || *text != U' ')) {
        if (*text == U'"') quoted = !quoted;
        text++;
    }
    char32_t *end = text;
    if (*text) text++;
    ed_names(text);
    // The name without its double quotes.
    char32_t *to = name;
    for (char32_t *from = name; from < end; from++)
        if (*from != U'"') *to++ = *from;
    long n = to - name;
    *to = 0;
    if ((type == 0 && (chars32_chr(name, U'/', (size_t)n) || chars32_chr(name, U'\\', (size_t)n))) ||
        type == EDIT_TYPE_FILE) {
        // A Linux file name holds any character but NUL; ⌷ cannot be typed as one.
        if (chars32_chr(name, U'⌷', (size_t)n)) {
            syscmd_say("unacceptable char\n");
            return;
        }
        type = EDIT_TYPE_FILE;
    }
    static const char32_t FILE_SCHEME[] = U"file://";
    long k = 0;
    while (k < 7 && k < n && name[k] == FILE_SCHEME[k]) k++;
    if (k == 7) name += 7, n -= 7;
    edit_name(name, n, -1, 0, type, 0);
}

void syscmd_ed(char32_t *text, long n) {
    // The terminal session edits when its environment runs (IDE mode 2 or windows on X).
    if (!session_mode && !(jedit_ide_mode && jwm_table())) {
        syscmd_say(")ED needs a session\n");
        return;
    }
    text[n] = 0;
    // With one screen for everything the command waits for its editors.
    if (ed_edits_wait) ed_open_and_wait([](void *t) { ed_names(static_cast<char32_t *>(t)); }, text);
    else ed_names(text);
    session_prepare_input();
}
