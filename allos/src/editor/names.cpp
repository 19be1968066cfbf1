// Names under the cursor and the system-command context of autocomplete (see names.h).
#include "editor/names.h"

#include "core/tokens/scan.h"

Word scan_simple_name(const char32_t *text, Word length) {
    if (length <= 0) return 0;
    return scan_name_length(text, ET_CHAR32, length);
}

static const void *names_dotted_keep_going(const void *, Word, int, int, void *) { return nullptr; }

static Word names_dotted(const char32_t *text, Word length) {
    if (length <= 0) return 0;
    return scan_dotted_name(text, length, ET_CHAR32, names_dotted_keep_going, nullptr);
}

// Length of "⎕SE", "#" or "##" at the start of text when a full stop follows it, else 0.
static Word names_space_prefix(const char32_t *text, Word length) {
    Word n = 0;
    if (length >= 3 && text[0] == U'⎕' && (text[1] | 0x20) == 's' && (text[2] | 0x20) == 'e')
        n = 3;
    else if (length >= 1 && text[0] == '#')
        n = length >= 2 && text[1] == '#' ? 2 : 1;
    return n < length && text[n] == '.' ? n : 0;
}

Word scan_name_token(const char32_t *text, Word length) {
    Word prefix = names_space_prefix(text, length);
    if (prefix > 0) {
        Word rest = names_dotted(text + prefix + 1, length - prefix - 1);
        return rest > 0 ? prefix + 1 + rest : 0;
    }
    return names_dotted(text, length);
}

static bool names_is_digit(char32_t c) { return c >= '0' && c <= '9'; }

Word line_ref_number(const char32_t *text, Word position, Word length) {
    const int MAX_DIGITS = 31;
    if (position < 0 || position >= length || text[position] != '[') return 0;
    Word i = position + 1;
    while (i < length && text[i] == ' ') i++;
    Word value = 0;
    int digits = 0;
    bool overflow = false;
    for (; i < length && names_is_digit(text[i]); i++) {
        if (++digits > MAX_DIGITS) return 0;
        int d = static_cast<int>(text[i] - '0');
        if (value > (INT64_MAX - d) / 10) overflow = true;
        else value = value * 10 + d;
    }
    if (digits == 0 || overflow) return 0;
    while (i < length && text[i] == ' ') i++;
    return i < length && text[i] == ']' ? value : 0;
}

// Length of ⍺, ⍺⍺, ⍵ or ⍵⍵ at the start of text (0 for anything else).
static Word names_special_length(const char32_t *text, Word length) {
    if (length <= 0 || (text[0] != U'⍺' && text[0] != U'⍵')) return 0;
    return length >= 2 && text[1] == text[0] ? 2 : 1;
}

Word name_scan_at(const char32_t *text, Word length, Word column, NameScanFn scanner,
                  NameBuildFn builder, void *user, Word *line) {
    if (line) *line = 0;
    if (column < 0 || column > length) return 0;
    for (Word pos = 0; pos <= column && pos < length;) {
        Word lead = names_special_length(text + pos, length - pos);
        if (lead == 0 && text[pos] == U'⎕') lead = 1;
        Word len = lead + scanner(text + pos + lead, length - pos - lead);
        if (len == 0) {
            pos++;
            continue;
        }
        if (pos + len > column) {
            if (line) *line = line_ref_number(text, pos + len, length);
            return builder(user, text, pos, len);
        }
        pos += len;
    }
    return 0;
}

struct NamesSpan {
    Word start, count;
};

static Word names_keep_span(void *user, const char32_t *, Word start, Word count) {
    *static_cast<NamesSpan *>(user) = {start, count};
    return 1;
}

bool name_token_at_caret(const char32_t *text, Word length, Word column, Word *start, Word *count) {
    NamesSpan span{0, 0};
    if (!name_scan_at(text, length, column, scan_name_token, names_keep_span, &span, nullptr) &&
        !(column > 0 &&
          name_scan_at(text, length, column - 1, scan_name_token, names_keep_span, &span, nullptr)))
        return false;
    *start = span.start;
    *count = span.count;
    return true;
}

namespace {

struct AcSysCmd {
    const char32_t *name;
    int32_t flags;
    char32_t delimiter;  // 0: none
};

const AcSysCmd AC_SYSCMDS[] = {
    {U"LOAD", 6, 0}, {U"XLOAD", 6, 0}, {U"LIB", 4, 0},  {U"DROP", 6, 0},        {U"SAVE", 6, 0},
    {U"COPY", 6, 0}, {U"PCOPY", 6, 0}, {U"WSID", 6, 0}, {U"ED", 0x2006, U'\\'},
};

}  // namespace

// The listed command whose name (any case) is the n characters of text, or null.
static const AcSysCmd *ac_syscmd_find(const char32_t *text, Word n) {
    for (const AcSysCmd &cmd : AC_SYSCMDS) {
        Word i = 0;
        for (; i < n && cmd.name[i] && (text[i] & ~char32_t{0x20}) == cmd.name[i]; i++) {}
        if (i == n && cmd.name[i] == 0) return &cmd;
    }
    return nullptr;
}

int32_t ac_syscmd_context(const char32_t **text, Word *length, int32_t flags) {
    const char32_t *t = *text;
    Word n = *length;
    if (n <= 0) return 0;
    if (t[0] == ']') return AC_CTX_USER_COMMAND;
    if (t[0] == ':') return flags & 0x110 ? AC_CTX_NAME : AC_CTX_CONTROL;
    if (t[0] != ')' || flags & 0x410) return AC_CTX_NAME;
    Word end = 1;
    while (end < n && ((t[end] >= 'a' && t[end] <= 'z') || (t[end] >= 'A' && t[end] <= 'Z'))) end++;
    const AcSysCmd *cmd = ac_syscmd_find(t + 1, end - 1);
    Word arg = end;
    while (arg < n && t[arg] == ' ') arg++;
    bool begun = false;
    if (cmd && cmd->delimiter) {
        if (arg < n && t[arg] == cmd->delimiter) {
            arg++;
            begun = true;
        } else if (arg > end) {
            for (Word i = arg; i < n && !begun; i++) begun = t[i] == '/' || t[i] == '\\';
        }
    } else if (cmd) {
        begun = arg > end;
    }
    if (!begun) return flags & 0x100 ? AC_CTX_UNKNOWN_COMMAND : AC_CTX_NAME;
    while (arg < n && (t[arg] == ' ' || t[arg] == '"')) arg++;
    *text = t + arg;
    *length = n - arg;
    return cmd->flags;
}

bool name_quoted_at(const char32_t *text, Word length, Word column, Word *start, Word *count) {
    if (column < 0 || column > length) return false;
    for (Word i = 0; i < length && i <= column; i++) {
        if (text[i] == U'⍝') return false;
        if (text[i] != '\'') continue;
        Word open = i++;
        while (i < length && (text[i] != '\'' || (i + 1 < length && text[i + 1] == '\''))) {
            if (text[i] == '\'') i++;
            i++;
        }
        if (column <= i) {
            *start = open + 1;
            *count = (i < length ? i : length) - open - 1;
            return true;
        }
    }
    return false;
}

Word name_unquote(const char32_t *text, Word count, char32_t *out) {
    Word n = 0;
    for (Word i = 0; i < count; i++) {
        out[n++] = text[i];
        if (text[i] == '\'' && i + 1 < count && text[i + 1] == '\'') i++;
    }
    return n;
}
