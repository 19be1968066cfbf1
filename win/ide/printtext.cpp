// The header, footer and separator texts of printing (see printtext.h).
#include "ide/printtext.h"

#include <cstring>
#include <ctime>
#include <string>

#include "com/idn.h"
#include "config.h"
#include "core/parseint.h"
#include "editor/editkind.h"
#include "editor/fix.h"
#include "editor/lines.h"
#include "gui/props/fieldtypes.h"
#include "host/draw/dc.h"
#include "host/draw/shapes.h"
#include "host/draw/text.h"
#include "ide/print.h"
#include "names/external/host.h"
#include "names/functions/quadat.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "session/logring.h"
#include "sysfns/nameclass.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/sysvar.h"

namespace {

const int32_t PRINT_FIELD_CHARS = 2050;
char16_t print_field_value[PRINT_FIELD_CHARS];

// The separator switches as read at the start of the page.
int32_t print_sep_fn, print_sep_var, print_sep_other;

const char16_t *print_block_setting(int32_t block) {
    switch (block) {
    case PRINT_BLOCK_FOOTER: return u"Printing\\FooterText";
    case PRINT_BLOCK_HEADER: return u"Printing\\HeaderText";
    case PRINT_BLOCK_SEP_FN: return u"Printing\\SepFnText";
    case PRINT_BLOCK_SEP_VAR: return u"Printing\\SepVarText";
    case PRINT_BLOCK_SEP_OTHER: return u"Printing\\SepOtherText";
    default: return nullptr;
    }
}

enum PrintKeyword {
    PK_WSNAME, PK_OBJNAME, PK_NSNAME, PK_PRINTDATE, PK_PRINTTIME, PK_FIXDATE, PK_FIXTIME, PK_CURRENTPAGE,
    PK_TOTALPAGES, PK_AUTHOR, PK_RIGHTJUSTIFY, PK_CARRIAGERETURN, PK_HORIZONTALLINE, PK_NONE
};
// In the order of comparison: each long form before its short form.
struct PrintKeywordRow {
    const char *name;
    PrintKeyword keyword;
};
const PrintKeywordRow PrintKeywordTable[] = {
    {"WSNAME", PK_WSNAME},           {"WS", PK_WSNAME},          {"OBJNAME", PK_OBJNAME},
    {"OB", PK_OBJNAME},              {"NSNAME", PK_NSNAME},      {"NS", PK_NSNAME},
    {"PRINTDATE", PK_PRINTDATE},     {"PD", PK_PRINTDATE},       {"PRINTTIME", PK_PRINTTIME},
    {"PT", PK_PRINTTIME},            {"FIXDATE", PK_FIXDATE},    {"FD", PK_FIXDATE},
    {"FIXTIME", PK_FIXTIME},         {"FT", PK_FIXTIME},         {"CURRENTPAGE", PK_CURRENTPAGE},
    {"CP", PK_CURRENTPAGE},          {"TOTALPAGES", PK_TOTALPAGES}, {"TP", PK_TOTALPAGES},
    {"AUTHOR", PK_AUTHOR},           {"AU", PK_AUTHOR},          {"RIGHTJUSTIFY", PK_RIGHTJUSTIFY},
    {"RJ", PK_RIGHTJUSTIFY},         {"CARRIAGERETURN", PK_CARRIAGERETURN}, {"CR", PK_CARRIAGERETURN},
    {"HORIZONTALLINE", PK_HORIZONTALLINE}, {"HL", PK_HORIZONTALLINE},
};

char16_t print_upper(char16_t c) { return c >= u'a' && c <= u'z' ? (char16_t)(c - 32) : c; }

// Whether the name (n characters) is a leading part of the keyword, case ignored.
bool print_name_leads(const char16_t *name, int32_t n, const char *keyword) {
    if ((size_t)n > strlen(keyword)) return false;
    for (int32_t i = 0; i < n; i++)
        if (print_upper(name[i]) != (char16_t)keyword[i]) return false;
    return true;
}

PrintKeyword print_keyword_of(const char16_t *name, int32_t n) {
    for (const PrintKeywordRow &row : PrintKeywordTable)
        if (print_name_leads(name, n, row.name)) return row.keyword;
    return PK_NONE;
}

// The text of a character vector of any character width into the field buffer (characters
// beyond 16 bits as pairs); its length.
int32_t print_put_chars(const Word *text) {
    int32_t n = 0;
    if (!text) return 0;
    Word count = ws_array_count(text);
    for (Word i = 0; i < count && n < PRINT_FIELD_CHARS - 2; i++) {
        char32_t c = session_char_at(text, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            print_field_value[n++] = (char16_t)(0xD800 + (c >> 10));
            print_field_value[n++] = (char16_t)(0xDC00 + (c & 0x3FF));
        } else {
            print_field_value[n++] = (char16_t)c;
        }
    }
    return n;
}

int32_t print_put_text(const char16_t *text) {
    int32_t n = 0;
    while (text[n] && n < PRINT_FIELD_CHARS - 1) print_field_value[n] = text[n], n++;
    return n;
}

// The function the window edits (a function or operator with the editor's kind 1), 0 when
// there is none; the object of a list that was not opened has none either.
Word print_edited_function() {
    if (print_job.mode == PRINT_MODE_SESSION) return 0;
    if (print_job.object && !print_job.object->window_id) return 0;
    Word *rec = print_window_record();
    if (!rec || editrec_int(rec, ER_KIND_FLAGS) != EK_FUNCTION || !ws_is_block(rec[ER_NAME])) return 0;
    Word *entry = ws_ptr(rec[ER_NAME]);
    int cls = sym_class(entry);
    if (cls != NC_FUNCTION && cls != NC_OPERATOR) return 0;
    return fn_value_described(entry[SYM_VALUE]);
}

// The fix time of the function being printed (local time), false when it has none.
bool print_fix_time(struct tm *out) {
    Word fn = print_edited_function();
    Word *time, *author;
    if (!fn || !fn_stamp_slots(fn, &time, &author) || *time <= 0) return false;
    time_t secs = (time_t)*time;
    return localtime_r(&secs, out) != nullptr && idn_from_time((int64_t)secs) != 0;
}

int32_t print_put_date(const struct tm &t) {
    int32_t idn = 0;
    if (!idn_from_date(&idn, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday)) return 0;
    if (!field_format_date(idn, field_locale().long_date, print_field_value, PRINT_FIELD_CHARS)) return 0;
    return (int32_t)std::char_traits<char16_t>::length(print_field_value);
}
int32_t print_put_time(const struct tm &t) {
    if (!field_format_time(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec, print_field_value, PRINT_FIELD_CHARS))
        return 0;
    return (int32_t)std::char_traits<char16_t>::length(print_field_value);
}

int32_t print_put_number(int32_t v) {
    std::string s = std::to_string(v);
    for (size_t i = 0; i < s.size(); i++) print_field_value[i] = (char16_t)s[i];
    return (int32_t)s.size();
}

// The value of a field into the field buffer: its length.
int32_t print_field_text(PrintKeyword k, int32_t page, int32_t total, int32_t mode) {
    print_field_value[0] = 0;
    struct tm t;
    switch (k) {
    case PK_WSNAME: {
        Word wsid = root_slot(RT_WSVARS) ? wsid_value() : 0;
        return print_put_chars(wsid ? ws_ptr(wsid) : nullptr);
    }
    case PK_OBJNAME:
        print_object_name(print_field_value, PRINT_FIELD_CHARS, mode);
        return (int32_t)std::char_traits<char16_t>::length(print_field_value);
    case PK_NSNAME: return (int32_t)std::char_traits<char16_t>::length(print_namespace_name(mode));
    case PK_PRINTDATE:
    case PK_PRINTTIME: {
        time_t now = time(nullptr);
        if (!localtime_r(&now, &t)) return 0;
        return k == PK_PRINTDATE ? print_put_date(t) : print_put_time(t);
    }
    case PK_FIXDATE: return print_fix_time(&t) ? print_put_date(t) : 0;
    case PK_FIXTIME: return print_fix_time(&t) ? print_put_time(t) : 0;
    case PK_CURRENTPAGE: return print_put_number(page);
    case PK_TOTALPAGES: return print_put_number(total);
    case PK_AUTHOR: {
        if (mode == PRINT_MODE_SESSION) {
            Word *name = user_name_vector();
            int32_t n = print_put_chars(name);
            Word w = ws_word(name);
            slot_release(&w);
            return n;
        }
        Word fn = print_edited_function(), *time, *author;
        if (!fn || !fn_stamp_slots(fn, &time, &author)) return 0;
        if (pi_kind(*author) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(ws_ptr(*author)))) return 0;
        return print_put_chars(ws_ptr(*author));
    }
    default: return 0;
    }
}

}  // namespace

int32_t print_expand_field(const char16_t *tmpl, int32_t pos, int32_t len, char16_t *line, int32_t current,
                           int32_t max, int32_t *added, int32_t page, int32_t total, int32_t mode, int32_t *resume) {
    *added = 0;
    int32_t p = pos;
    while (p < len && tmpl[p] == u' ') p++;
    if (p >= len) {
        *resume = p;
        return PRINT_FIELD_NONE;
    }
    int32_t close = p;
    while (close < len && tmpl[close] != u'}') close++;
    if (close >= len) {  // no closing brace: the brace is dropped
        *resume = pos;
        return PRINT_FIELD_NONE;
    }
    *resume = close + 1;
    int32_t n = close - p;
    while (n > 0 && tmpl[p + n - 1] == u' ') n--;
    if (n < 2) return PRINT_FIELD_NONE;
    PrintKeyword k = print_keyword_of(tmpl + p, n);
    switch (k) {
    case PK_NONE: return PRINT_FIELD_NONE;
    case PK_RIGHTJUSTIFY: return PRINT_FIELD_RIGHT;
    case PK_CARRIAGERETURN: return PRINT_FIELD_BREAK;
    case PK_HORIZONTALLINE: return PRINT_FIELD_RULE;
    default: break;
    }
    int32_t v = print_field_text(k, page, total, mode);
    if (v <= 0) return PRINT_FIELD_NONE;
    if (current + v < max) {
        memcpy(line + current, print_field_value, (size_t)v * sizeof(char16_t));
        *added = v;
        return PRINT_FIELD_VALUE;
    }
    int32_t room = max - 1 - current;  // the line filled to 2048 characters
    if (room > 0) memcpy(line + current, print_field_value, (size_t)room * sizeof(char16_t));
    *added = room > 0 ? room : 0;
    return PRINT_FIELD_FULL;
}

int32_t print_skip_to_cr(const char16_t *tmpl, int32_t *pos, int32_t len) {
    for (int32_t i = *pos; i < len; i++) {
        if (tmpl[i] != u'{') continue;
        if (i + 1 < len && tmpl[i + 1] == u'{') {
            i++;
            continue;
        }
        int32_t p = i + 1;
        while (p < len && tmpl[p] == u' ') p++;
        int32_t close = p;
        while (close < len && tmpl[close] != u'}') close++;
        if (close >= len) return 0;
        int32_t n = close - p;
        while (n > 0 && tmpl[p + n - 1] == u' ') n--;
        if (n > 0 && (print_name_leads(tmpl + p, n, "CARRIAGERETURN") || print_name_leads(tmpl + p, n, "CR"))) {
            *pos = close + 1;
            return 1;
        }
        i = close;
    }
    return 0;
}

void print_text_line_out(QwHdc dc, int32_t line, int32_t chars_per_line, int32_t line_height, int32_t mark,
                         const char16_t *text, int32_t length) {
    if (print_job.pass != PRINT_PASS_PRINT) return;
    char16_t out[PRINT_LINE_CHARS];
    int32_t n = length < chars_per_line ? length : chars_per_line;
    memcpy(out, text, (size_t)(length < PRINT_LINE_CHARS ? length : PRINT_LINE_CHARS) * sizeof(char16_t));
    if (length <= chars_per_line && mark >= 0) {
        int32_t width = chars_per_line < PRINT_LINE_CHARS ? chars_per_line : PRINT_LINE_CHARS;
        int32_t last = length - 1;
        while (last >= 0 && out[last] == u' ') last--;
        if (mark <= last) {
            int32_t shift = width - 1 - last;
            for (int32_t i = last; i >= mark; i--) out[i + shift] = out[i];
            for (int32_t i = mark; i < mark + shift; i++) out[i] = u' ';
            n = width;
        }
    }
    qw_set_text_color(dc, QW_RGB(0, 0, 0));
    qw_set_bk_color(dc, QW_RGB(255, 255, 255));
    qw_text_out(dc, 0, line * line_height, out, n);
}

void print_draw_rule(QwHdc dc, int32_t chars_per_line, int32_t line, int32_t char_width, int32_t line_height) {
    if (print_job.pass != PRINT_PASS_PRINT) return;
    QwGdiObj pen = qw_create_pen(PS_SOLID, PRINT_RULE_WIDTH, QW_RGB(0, 0, 0));
    QwGdiObj old = qw_select_object(dc, pen);
    QwPoint was{};
    int32_t y = line * line_height + line_height / 2;
    qw_move_to_ex(dc, 0, y, &was);
    qw_line_to(dc, chars_per_line * char_width - 1, y);
    qw_move_to_ex(dc, was.x, was.y, nullptr);
    qw_select_object(dc, old);
    qw_delete_object(pen);
}

int32_t print_text_block(QwHdc dc, int32_t *counter, int32_t chars_per_line, int32_t char_width,
                         int32_t line_height, int32_t page, int32_t total, int32_t block, int32_t mode) {
    const char16_t *setting = print_block_setting(block);
    if (!setting) return 0;
    char16_t tmpl[PRINT_LINE_CHARS];
    int32_t len = 0;
    if (const char16_t *v = config_value(setting))
        while (v[len] && len < PRINT_LINE_CHARS) tmpl[len] = v[len], len++;
    int32_t start = *counter;
    char16_t line[PRINT_LINE_CHARS];
    memset(line, 0, sizeof line);
    int32_t current = 0, mark = -1;
    auto output = [&] {
        print_text_line_out(dc, *counter, chars_per_line, line_height, mark, line, current);
        (*counter)++;
        memset(line, 0, sizeof line);
        current = 0;
        mark = -1;
    };
    for (int32_t i = 0; i < len;) {
        char16_t c = tmpl[i];
        if (c != u'{' || i + 2 >= len) {
            if (current < PRINT_LINE_CHARS - 1) line[current++] = c;
            i++;
            continue;
        }
        if (tmpl[i + 1] == u'{') {
            if (current < PRINT_LINE_CHARS - 1) line[current++] = u'{';
            i += 2;
            continue;
        }
        int32_t added = 0, resume = i + 1;
        int32_t r = print_expand_field(tmpl, i + 1, len, line, current, PRINT_LINE_CHARS, &added, page, total,
                                       mode, &resume);
        switch (r) {
        case PRINT_FIELD_VALUE: current += added; break;
        case PRINT_FIELD_RIGHT:
            if (mark < 0) mark = current;
            break;
        case PRINT_FIELD_BREAK:
            if (current > 0) {
                output();
                if (resume == len) (*counter)++;  // a closing line break leaves an empty line
            } else {
                (*counter)++;
            }
            break;
        case PRINT_FIELD_FULL: {
            current += added;
            output();
            int32_t p = resume;
            if (print_skip_to_cr(tmpl, &p, len)) resume = p;
            break;
        }
        case PRINT_FIELD_RULE:
            if (current > 0) output();
            print_draw_rule(dc, chars_per_line, *counter, char_width, line_height);
            (*counter)++;
            break;
        default: break;
        }
        i = resume;
    }
    if (current > 0) output();
    return *counter - start;
}

int32_t print_separator_kind(int32_t reread) {
    if (reread) {
        print_sep_fn = config_value_int(u"Printing\\DoSepFn", 0);
        print_sep_var = config_value_int(u"Printing\\DoSepVar", 0);
        print_sep_other = config_value_int(u"Printing\\DoSepOther", 0);
    }
    Word *rec = print_window_record();
    if (print_job.object && !print_job.object->window_id) return print_sep_other ? PRINT_BLOCK_SEP_OTHER : 0;
    if (!rec) return 0;
    if (editrec_int(rec, ER_KIND_FLAGS) != EK_FUNCTION) return print_sep_var ? PRINT_BLOCK_SEP_VAR : 0;
    if (editrec_int(rec, ER_READ_ONLY)) return print_sep_other ? PRINT_BLOCK_SEP_OTHER : 0;
    return print_sep_fn ? PRINT_BLOCK_SEP_FN : 0;
}

void print_object_name(char16_t *buffer, int32_t size, int32_t mode) {
    if (size <= 0) return;
    std::u16string name;
    Word *rec = print_window_record();
    if (mode == PRINT_MODE_SESSION) {
        name = u"Session Log";
    } else if (print_job.object && (!print_job.object->window_id || !rec)) {
        name = print_job.object->name && *print_job.object->name ? print_job.object->name : u"Unknown";
    } else if (rec) {
        if (editrec_int(rec, ER_KIND_FLAGS) == EK_FUNCTION && editrec_int(rec, ER_COLOURING) &&
            editrec_int(rec, ER_LINE_COUNT) > 0) {
            Word *text = jedit_line_text(rec, 0);
            const char32_t *t = (const char32_t *)ws_array_data(text);
            int64_t length = 0, at = line_header_name(t, (int64_t)ws_array_count(text), &length);
            for (int64_t i = 0; i < length; i++) name += (char16_t)t[at + i];
        }
        if (name.empty() && ws_is_block(rec[ER_NAME])) name = sym_name_u16(ws_ptr(rec[ER_NAME]));
    }
    size_t n = name.size() < (size_t)size - 1 ? name.size() : (size_t)size - 1;
    name.copy(buffer, n);
    buffer[n] = 0;
}

const char16_t *print_namespace_name(int32_t mode) {
    print_field_value[0] = 0;
    Word *rec = print_window_record();
    if (print_job.object && print_job.object->ns_part && *print_job.object->ns_part) {
        print_field_value[print_put_text(print_job.object->ns_part)] = 0;
    } else if (mode == PRINT_MODE_WINDOW && rec && ws_is_block(rec[ER_SPACE])) {
        ns_push_frame();
        ns_set_current(rec[ER_SPACE]);
        ns_current_name_buf(print_field_value, PRINT_FIELD_CHARS, 0);
        ns_pop_frame();
    } else {
        ns_current_name_buf(print_field_value, PRINT_FIELD_CHARS, 0);
    }
    if (!print_field_value[0]) print_field_value[0] = u'#', print_field_value[1] = 0;
    return print_field_value;
}
