// Script files: the record that ties fixed objects to the text file they were read from, the
// reading of a script file with its encoding, line ending, checksum and modification time, the
// change check against the record, the "file://" road of ⎕FIX and the report of changed files
// after a load. The text-file service does the reading; questions go to qwin's message boxes
// and task dialog (on standard error, answered as a suppressed pop-up unless a test scripts the
// answer), or to the IDE while one is connected.
//
// Routines: script_file_record_new (the ScriptFileRecord); script_file_read, script_file_checksum
// (with the changed-file question); script_file_write (with the UTF-8 question for a text its
// encoding cannot hold); jedit_save_to_file (an editor window to its linked file or a new one) and
// jedit_ask_save_file (the question on closing one); oo_fix_file (the "file://" road of ⎕FIX);
// script_relative_path (names relative to a script's folder for :Require); script_files_report (the
// report after a load).
#include "oo/script.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "core/parseint.h"
#include "editor/bywindow.h"
#include "editor/editrec.h"
#include "editor/wintable.h"
#include "files/textfile.h"
#include "host/window/dialogs.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "oo/savechoice.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/wfmt.h"
#include "memory/walks/wscheck.h"
#include "remote/dialogs.h"
#include "remote/link.h"
#include "sysfns/avu.h"
#include "err.h"

static const char FILE_SOURCE[] = "oo_fix";
enum ScriptFileLine {
    SF_LINE_KIND = 140,  // DOMAIN ERROR 564: a file whose code is of no fixable kind
};
const int32_t SF_DETAIL_KIND = 564;
const uint32_t SF_NAME_TOO_LONG = 22;  // FILE NAME ERROR: a name longer than the buffer

// ---- The record ----

Word *script_file_record_new() {
    Word *p = ws_alloc_words(SCRIPT_FILE_WORDS);
    p[1] = 1;
    p[2] = SCRIPT_FILE_TAG;
    p[3] = 0;
    p[4] = 2;
    for (int i = SF_NAME; i < SCRIPT_FILE_WORDS; i++) p[i] = 0;
    p[SF_ENCODING] = ENC_UTF8;
    p[SF_ENDING] = LE_EMPTY;
    return p;
}

bool script_file_is_record(Word v) {
    return pi_is_block(v) && ws_kind(ws_ptr(v)) == BK_RECORD && ws_ptr(v)[2] == SCRIPT_FILE_TAG;
}

void script_file_name32(Word record, char32_t *buffer) {
    buffer[0] = 0;
    if (!script_file_is_record(record)) return;
    Word name = ws_ptr(record)[SF_NAME];
    if (!pi_is_block(name)) return;
    int64_t n = pk_chars_to_str32(ws_ptr(name), buffer, SCRIPT_NAME_MAX);
    buffer[n < 0 ? 0 : n] = 0;
}

// The name as UTF-8 for the C library (false when it does not fit).
static bool sf_path(const char32_t *name, char *out, Word size) {
    Word n = 0;
    while (name[n]) n++;
    Word k = chars_to_utf8(name, 4, n, out, size - 1);
    if (k < 0) return false;
    out[k] = 0;
    return true;
}

uint32_t script_file_checksum(const char32_t *name) {
    char path[4 * SCRIPT_NAME_MAX + 8];
    if (!sf_path(name, path, sizeof path)) return 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    uint8_t buffer[1 << 14];
    uint32_t sum = 0;
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        // Whole words until the last piece; the checksum goes on from a word boundary.
        sum = text_checksum(buffer, got, sum);
        if ((size_t)got < sizeof buffer) break;
    }
    close(fd);
    return sum;
}

// ---- Questions ----

// Whether to create a missing file (Yes true); the connected IDE is asked while there is one,
// and a question it leaves unanswered creates nothing.
static bool sf_ask_create_file() {
    const char16_t *question = u"The specified file does not exist. Do you want to create it?";
    if (remote_link_up())
        return remote_options_dialog(question, u"Quorva APL", DIALOG_SET_YES_NO, DIALOG_ICON_QUESTION, DIALOG_NO) ==
               DIALOG_YES;
    return qw_message_box(0, question, u"Quorva APL", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The changed-file question: 100 takes the new text; any other answer goes without it.
static int32_t sf_changed_ask(const char32_t *name, int64_t seconds) {
    char16_t title[SCRIPT_NAME_MAX + 1];
    int k = 0;
    for (; name[k] && k < SCRIPT_NAME_MAX; k++) title[k] = (char16_t)(name[k] < 0x10000 ? name[k] : u'?');
    title[k] = 0;
    char when[64] = "";
    time_t t = (time_t)seconds;
    struct tm local;
    if (localtime_r(&t, &local)) strftime(when, sizeof when, "%T on %d/%m/%Y", &local);
    char16_t when16[64];
    int i = 0;
    for (; when[i] && i < 63; i++) when16[i] = (char16_t)(unsigned char)when[i];
    when16[i] = 0;
    char16_t content[128];
    wfmt_snprintf(content, 128, u"The previous version was dated %ls", when16);
    bool verified = false;
    // The new location (101) needs a file dialog, which answers "no file chosen" here.
    return qw_task_dialog(title, u"The specified file has changed since it was read", content, 100, &verified);
}

// ---- Reading ----

uint32_t script_file_read(const char32_t *given, Word *file, int mode, Word *text, bool interactive) {
    char32_t name[SCRIPT_NAME_MAX + 1];
    uint32_t remembered = 0;
    int64_t remembered_time = 0;
    bool created = false;
    if (script_file_is_record(*file)) {
        script_file_name32(*file, name);
        Word *r = ws_ptr(*file);
        remembered = (uint32_t)r[SF_CHECKSUM];
        remembered_time = (int64_t)((uint64_t)(uint32_t)r[SF_TIME_HIGH] << 32 | (uint32_t)r[SF_TIME_LOW]);
    } else {
        int k = 0;
        for (; given[k] && k < SCRIPT_NAME_MAX; k++) name[k] = given[k];
        // A longer name is refused: cut, it would name another file.
        if (given[k]) return SF_NAME_TOO_LONG;
        name[k] = 0;
        char path[4 * SCRIPT_NAME_MAX + 8];
        if (interactive && sf_path(name, path, sizeof path) && access(path, F_OK) != 0) {
            if (!sf_ask_create_file()) return 22;  // FILE NAME ERROR
            int fd = open(path, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0) close(fd);
            created = true;
        }
    }
    int ending = 0, encoding = 0;
    int64_t modified = 0;
    uint32_t checksum = 0;
    slot_release(text);
    uint32_t en = err_guarded([&] {
        encoding = text_read_file(name, mode & 1, 0, text, &ending, &modified, &checksum);
    });
    if (en) {
        slot_release(text);
        return en;
    }
    if (remembered && checksum != remembered) {
        if (!interactive || sf_changed_ask(name, remembered_time) != 100) {
            slot_release(text);
            return SCRIPT_READ_DECLINED;
        }
    }
    Word *r = script_file_record_new();
    LocalRoot rec;
    roots_link(&rec, ws_word(r));
    Word *nm = pk_vector_from_str32(name);
    r = ws_ptr(rec.value);
    r[SF_NAME] = ws_word(nm);
    r[SF_ENCODING] = created ? (Word)ENC_UTF8 : (Word)encoding;
    r[SF_ENDING] = ending ? (Word)ending : (Word)LE_EMPTY;
    r[SF_CHECKSUM] = checksum;
    uint64_t seconds = (uint64_t)(modified / 1000000000);
    r[SF_TIME_LOW] = (uint32_t)seconds;
    r[SF_TIME_HIGH] = (uint32_t)(seconds >> 32);
    slot_release(file);
    *file = rec.value;
    roots_unlink(&rec);
    return 0;
}

// ---- Writing ----

// Whether to save as UTF-8 a text the file's encoding cannot hold (Yes true); the connected
// IDE is asked while there is one.
static bool sf_ask_encode_utf8(const char32_t *name) {
    char16_t file[SCRIPT_NAME_MAX + 1], question[SCRIPT_NAME_MAX + 96];
    int k = 0;
    for (; name[k] && k < SCRIPT_NAME_MAX; k++) file[k] = (char16_t)(name[k] < 0x10000 ? name[k] : u'?');
    file[k] = 0;
    wfmt_snprintf(question, SCRIPT_NAME_MAX + 96,
                  u"The file cannot be written with the specified encoding, do you want to save as UTF-8?\n%ls", file);
    if (remote_link_up())
        return remote_options_dialog(question, u"Quorva APL", DIALOG_SET_YES_NO, DIALOG_ICON_QUESTION, DIALOG_NO) ==
               DIALOG_YES;
    return qw_message_box(0, question, u"Quorva APL", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

uint32_t script_file_write(const char32_t *name, Word *record, Word *text, uint32_t *checksum) {
    const Word *r = script_file_is_record(*record) ? ws_ptr(*record) : nullptr;
    int encoding = r ? (int)r[SF_ENCODING] : ENC_UTF8;
    int ending = r && r[SF_ENDING] != (Word)LE_EMPTY ? (int)r[SF_ENDING] : 0;
    for (;;) {
        // The writer goes through a temporary file and a rename: a failed write leaves the file.
        uint32_t en = err_guarded([&] { text_write_file(name, text, 1, encoding, ending, checksum); });
        if (!en) return 0;
        if (en != EN_TRANSLATION || (encoding & ~ENC_BOM) == ENC_UTF8) return en;
        if (!sf_ask_encode_utf8(name)) return 0;  // declined: the record stays as it was
        encoding = ENC_UTF8;
        if (script_file_is_record(*record)) ws_ptr(*record)[SF_ENCODING] = ENC_UTF8;
    }
}

// ---- Saving an editor window ----

uint32_t jedit_save_to_file(int id, const char32_t *new_name) {
    int row = jwm_row_of_id(id);
    Word *rec = ws_ptr(jwm_record_word(row));
    if (new_name && !script_file_is_record(rec[ER_SOURCE])) {
        Word made = ws_word(script_file_record_new());
        rec = ws_ptr(jwm_record_word(row));
        slot_release(&rec[ER_SOURCE]);
        rec[ER_SOURCE] = made;
    }
    if (!script_file_is_record(rec[ER_SOURCE])) return 0;
    char32_t name[SCRIPT_NAME_MAX + 1];
    if (new_name) {
        int k = 0;
        for (; new_name[k] && k < SCRIPT_NAME_MAX; k++) name[k] = new_name[k];
        if (new_name[k]) return SF_NAME_TOO_LONG;  // cut, it would name another file
        name[k] = 0;
    } else {
        script_file_name32(rec[ER_SOURCE], name);
    }
    LocalRoot file, text;
    roots_link(&file, ws_counted(rec[ER_SOURCE]));
    roots_link(&text, 0);
    jedit_lines_value(id, &text.value, -1, -1);
    uint32_t sum = 0;
    uint32_t en = script_file_write(name, &file.value, &text.value, &sum);
    if (!en) {
        Word nm = new_name ? ws_word(pk_vector_from_str32(name)) : 0;
        Word *r = ws_ptr(file.value);
        if (nm) {
            slot_release(&r[SF_NAME]);
            r[SF_NAME] = nm;
        }
        r[SF_CHECKSUM] = sum;
    }
    for (LocalRoot *x : {&text, &file}) {
        slot_release(&x->value);
        roots_unlink(x);
    }
    return en;
}

bool jedit_linked_file16(int row, char16_t *file) {
    file[0] = 0;
    if (row <= 0 || !jwm_table() || row >= jwm_state.count) return false;  // never the session
    Word r = jwm_record_word(row);
    if (!pi_is_block(r) || !script_file_is_record(ws_ptr(r)[ER_SOURCE])) return false;
    char32_t name[SCRIPT_NAME_MAX + 1];
    script_file_name32(ws_ptr(r)[ER_SOURCE], name);
    int k = 0;
    for (; name[k]; k++) file[k] = (char16_t)(name[k] < 0x10000 ? name[k] : u'?');
    file[k] = 0;
    return true;
}

uint32_t jedit_ask_save_file(int id, int32_t *choice) {
    *choice = 0;
    int row = jwm_row_of_id(id);
    Word *rec = ws_ptr(jwm_record_word(row));
    char16_t file[SCRIPT_NAME_MAX + 1], title[SCRIPT_NAME_MAX + 1];
    if (!jedit_linked_file16(row, file)) return 0;
    char32_t name[SCRIPT_NAME_MAX + 1];
    script_file_name32(rec[ER_SOURCE], name);
    uint32_t recorded = (uint32_t)ws_ptr(rec[ER_SOURCE])[SF_CHECKSUM];
    uint32_t now = script_file_checksum(name);
    uint32_t options = SAVE_OPT_LINKED;
    const char16_t *content = u"";
    if (now && now != recorded) {
        options |= SAVE_OPT_CHANGED;
        content = u"The file has changed since you opened it";
    }
    // Not code: an array, character matrix, vector of text or other value.
    if (editrec_int(rec, ER_KIND_FLAGS) & 0x9A) options |= SAVE_OPT_NOT_CODE;
    qw_get_window_text((QwHwnd)jwm_row_values(row)[WR_HWND], title, SCRIPT_NAME_MAX + 1);
    *choice = save_choice_ask(title, content, file, options);
    return (*choice & SAVE_FILE_ONLY) ? jedit_save_to_file(id, nullptr) : 0;
}

// ---- The "file://" road of ⎕FIX ----

uint32_t oo_fix_file(Word flags) {
    char32_t name[SCRIPT_FIX_NAME_MAX + 1];
    {
        Word *a = ws_ptr(Rarg());
        Word n = ws_array_count(a) - 7;
        // A longer name is refused: cut, it would name another file.
        if (n > SCRIPT_FIX_NAME_MAX) {
            slot_release(&Rarg());
            return SF_NAME_TOO_LONG;
        }
        const char32_t *t = reinterpret_cast<const char32_t *>(ws_array_data(a)) + 7;
        for (Word i = 0; i < n; i++) name[i] = t[i];
        name[n] = 0;
    }
    slot_release(&Rarg());
    LocalRoot file, lines;
    roots_link(&file);
    roots_link(&lines);
    uint32_t en = script_file_read(name, &file.value, 1, &lines.value, false);
    if (!en) {
        bool found = false;
        ScriptKinds k = oo_classify_lines(lines.value, &found);
        if (!found) {
            // Nothing significant: nothing fixed, no result.
        } else if (k.object == 1 || k.object == 256 || k.object == 512 || k.object == 1024 || k.object == 0x4000) {
            pi_reg_set(REG_RARG, lines.value);
            lines.value = 0;
            en = oo_fix_run_file(0, k.object, k.content, flags | FIX_FROM_FILE, file.value);
        } else {
            slot_release(&lines.value);
            slot_release(&file.value);
            roots_unlink(&lines);
            roots_unlink(&file);
            char16_t text[SCRIPT_FIX_NAME_MAX + 1];
            int i = 0;
            for (; name[i]; i++) text[i] = (char16_t)(name[i] < 0x10000 ? name[i] : u'?');
            text[i] = 0;
            err_raise(EN_DOMAIN, SF_DETAIL_KIND, 0, FILE_SOURCE, SF_LINE_KIND, text);
        }
    }
    slot_release(&lines.value);
    slot_release(&file.value);
    roots_unlink(&lines);
    roots_unlink(&file);
    return en == SCRIPT_READ_DECLINED ? EN_DOMAIN : en;
}

// ---- Names relative to a script's folder ----

void script_relative_path(Word record, Word *name) {
    char32_t folder[SCRIPT_NAME_MAX + 1];
    script_file_name32(record, folder);
    // The whole folder: a cut one would be another folder.
    Word n = 0;
    while (folder[n]) n++;
    Word keep = 0;
    for (Word i = 0; i < n; i++)
        if (folder[i] == U'/' || folder[i] == U'\\') keep = i + 1;
    if (keep == 0) return;  // a file in the current folder: the name stands as it is
    Word *v = ws_ptr(*name);
    Word m = ws_array_count(v);
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_CHAR32, 1, keep + m)));
    char32_t *o = reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(out.value)));
    for (Word i = 0; i < keep; i++) o[i] = folder[i];
    v = ws_ptr(*name);
    for (Word i = 0; i < m; i++) o[keep + i] = char_at(v, i);
    slot_release(name);
    *name = out.value;
    roots_unlink(&out);
}

// ---- After a load ----

static Word *sf_report_block(Word *p) {
    if (ws_kind(p) == BK_RECORD && p[2] == SCRIPT_FILE_TAG) {
        char32_t name[SCRIPT_NAME_MAX + 1];
        script_file_name32(ws_word(p), name);
        char path[4 * SCRIPT_NAME_MAX + 8];
        if (!sf_path(name, path, sizeof path)) return p;
        if (access(path, F_OK) != 0) fprintf(stderr, "%s cannot be found\n", path);
        else if (script_file_checksum(name) != (uint32_t)p[SF_CHECKSUM])
            fprintf(stderr, "%s has changed since read into the workspace\n", path);
    }
    return p;
}

void script_files_report() {
    ws_collect_cycles();
    ws_walk_blocks(sf_report_block);
}
