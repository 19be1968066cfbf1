// The command line: joining the process arguments, the tokeniser with its redirections, the
// repair of unopened standard descriptors, and the switch parser.
#include "cmdline.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app.h"
#include "char_macros.h"
#include "memory/unicode.h"
#include "memory/ws.h"

int cmdline_argc;
char16_t **cmdline_argv;
static int cmdline_capacity;

int std_handles_nul[3];

int session_mode = 2;
int switch_quiet = 2;
int switch_no_latent;
int switch_navigate;
int switch_a;
int switch_b = 1;
int switch_embedding;
int switch_kbd_debug;
int script_mode;
uint8_t script_bytes[4];
const char16_t *switch_ws_name;

// ---- The argument list ----

// Memory for the command line and its words is kept until exit; running out of it this
// early cannot be reported as an APL error.
static void *cmdline_alloc(size_t bytes) {
    void *p = malloc(bytes);
    if (!p) app_startup_failure("there is an unspecified error");
    return p;
}

void cmdline_args_reset() {
    for (int i = 0; i < cmdline_argc; i++) free(cmdline_argv[i]);
    cmdline_argc = 0;
    cmdline_arg_append(u"apl", 3);
    cmdline_arg_append(u"-C", 2);
}

void cmdline_arg_append(const char16_t *text, size_t n) {
    if (cmdline_argc == cmdline_capacity) {
        int grown = cmdline_capacity ? 2 * cmdline_capacity : 16;
        char16_t **list = (char16_t **)realloc(cmdline_argv, (size_t)grown * sizeof *list);
        if (!list) app_startup_failure("there is an unspecified error");
        cmdline_argv = list;
        cmdline_capacity = grown;
    }
    char16_t *word = (char16_t *)cmdline_alloc((n + 1) * sizeof(char16_t));
    memcpy(word, text, n * sizeof(char16_t));
    word[n] = 0;
    cmdline_argv[cmdline_argc++] = word;
}

// ---- Joining the process arguments ----

char16_t *cmdline_join(int argc, char **argv) {
    size_t capacity = 1;
    for (int i = 1; i < argc; i++) capacity += strlen(argv[i]) + 4;  // blank, two quotes, NUL
    char16_t *line = (char16_t *)cmdline_alloc(capacity * sizeof(char16_t));
    size_t n = 0;
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        size_t len = strlen(word);
        if (i > 1) line[n++] = u' ';
        size_t blank = strcspn(word, " \t");
        const char *eq = (const char *)memchr(word, '=', blank);
        // The quote goes after the '=' of a parameter, so the settings chain finds its name.
        size_t head = blank == len ? len + 1 : eq ? (size_t)(eq - word) + 1 : 0;
        if (len == 0) head = 0;
        if (head <= len) {
            Word k = utf16_from_utf8(line + n, capacity - n, word, head);
            n += (size_t)(k < 0 ? 0 : k);
            line[n++] = u'"';
            k = utf16_from_utf8(line + n, capacity - n, word + head, len - head);
            n += (size_t)(k < 0 ? 0 : k);
            line[n++] = u'"';
        } else {
            Word k = utf16_from_utf8(line + n, capacity - n, word, len);
            n += (size_t)(k < 0 ? 0 : k);
        }
    }
    line[n] = 0;
    return line;
}

// ---- Redirections ----

static void redirect_failure(const char16_t *name) {
    char text[4096];
    utf8_from_utf16(text, sizeof text, name, str16_len(name));
    fprintf(stderr, "Quorva APL redirection failure: %s\n", text);
    fflush(stderr);
}

int cmdline_redirect(const char16_t *text, const char16_t *next, int fd, int mode) {
    if (text[0] == u'&') {
        if (text[1] == u'-' && !text[2]) {
            close(fd);
            return 0;
        }
        if (text[1] >= u'0' && text[1] <= u'9' && !text[2] && dup2(text[1] - u'0', fd) >= 0)
            return 0;
        redirect_failure(text);
        return -1;
    }
    if (text[0] == u'>') {
        if (mode != REDIR_OUTPUT) return -1;
        mode = REDIR_APPEND;
        text++;
    }
    int used = 0;
    const char16_t *name = text;
    if (!*name) {
        if (!next) return -1;
        name = next;
        used = 2;
    }
    char path[4096];
    bool nul = str16_cmp(name, u"NUL") == 0;
    if (nul) strcpy(path, "/dev/null");
    else if (utf8_from_utf16(path, sizeof path, name, str16_len(name)) < 0) {
        redirect_failure(name);
        return -1;
    }
    int flags = mode == REDIR_INPUT    ? O_RDONLY
                : mode == REDIR_APPEND ? O_WRONLY | O_CREAT | O_APPEND
                                       : O_WRONLY | O_CREAT | O_TRUNC;
    int opened = open(path, flags | O_CLOEXEC, 0600);
    if (opened < 0) {
        redirect_failure(name);
        return -1;
    }
    if (opened != fd) {
        int ok = dup2(opened, fd);
        close(opened);
        if (ok < 0) {
            redirect_failure(name);
            return -1;
        }
    } else {
        fcntl(fd, F_SETFD, 0);
    }
    if (fd >= 0 && fd < 3) std_handles_nul[fd] = nul;
    return used;
}

void std_handles_fix() {
    for (int fd = 0; fd < 3; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int nul = open("/dev/null", O_RDWR);
        if (nul < 0) continue;
        if (nul != fd) {
            dup2(nul, fd);
            close(nul);
        }
        std_handles_nul[fd] = 1;
    }
}

// ---- The tokeniser ----

static bool cmdline_is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

// The next word of buf from i: its start in *start and its end in *end; false at the end.
static bool cmdline_next_word(const char16_t *buf, size_t i, size_t *start, size_t *end) {
    while (cmdline_is_blank(buf[i])) i++;
    if (!buf[i]) return false;
    *start = i;
    while (buf[i] && !cmdline_is_blank(buf[i])) i++;
    *end = i;
    return true;
}

// A copy of n characters of text with a NUL, malloc'd.
static char16_t *word_copy(const char16_t *text, size_t n) {
    char16_t *w = (char16_t *)cmdline_alloc((n + 1) * sizeof(char16_t));
    memcpy(w, text, n * sizeof(char16_t));
    w[n] = 0;
    return w;
}

// Words that start the program in another role; here they only set their flags, and only as
// whole words (blanking them inside other words would corrupt paths).
static bool cmdline_role_word(const char16_t *w, size_t n) {
    struct Role {
        const char16_t *word;
        int *flag, *also;
    };
    static const Role RoleTable[] = {
        {u"-Embedding", &switch_embedding, nullptr},
        {u"-PREVIEW", &app_preview, nullptr},
        {u"-EDITONLY", &app_edit_only, &switch_embedding},
    };
    for (const Role &r : RoleTable) {
        if (str16_len(r.word) != n || chars16_cmp(w, r.word, n) != 0) continue;
        *r.flag = 1;
        if (r.also) *r.also = 1;
        return true;
    }
    return false;
}

// One redirection word: fd, the operator at op, the text after it; answers the index to go
// on from, or -1 on failure.
static long tokenise_redirect(const char16_t *buf, size_t op, size_t end, int fd) {
    int mode = buf[op] == u'<' ? REDIR_INPUT : REDIR_OUTPUT;
    char16_t *text = word_copy(buf + op + 1, end - op - 1);
    size_t ns, ne;
    char16_t *next = cmdline_next_word(buf, end, &ns, &ne) ? word_copy(buf + ns, ne - ns) : nullptr;
    int r = cmdline_redirect(text, next, fd, mode);
    free(text);
    free(next);
    if (r < 0) return -1;
    return r == 2 ? (long)ne : (long)end;
}

int cmdline_tokenise(const char16_t *line) {
    // Kept until the next call: quotes become blanks in it as words are examined again.
    static char16_t *kept;
    free(kept);
    char16_t *buf = kept = word_copy(line, str16_len(line));
    size_t i = 0, start, end;
    while (cmdline_next_word(buf, i, &start, &end)) {
        char16_t *w = buf + start;
        size_t n = end - start;
        if (w[0] == u'"') {
            const char16_t *close = str16_chr(w + 1, u'"');
            if (!close) return 1;
            size_t q = (size_t)(close - buf);
            if (q == start + 1) {
                cmdline_arg_append(u"", 0);
                i = q + 1;
            } else if (q >= end || app_edit_only) {
                // Quotes around blanks make one word; a parameter stays for the settings.
                if (!chars16_chr(w + 1, u'=', q - start - 1)) cmdline_arg_append(w + 1, q - start - 1);
                i = q + 1;
            } else {
                buf[start] = buf[q] = u' ';
                i = start + 1;
            }
            continue;
        }
        long next;
        if (n >= 2 && w[0] >= u'0' && w[0] <= u'9' && (w[1] == u'<' || w[1] == u'>'))
            next = tokenise_redirect(buf, start + 1, end, w[0] - u'0');
        else if (w[0] == u'<' || w[0] == u'>')
            next = tokenise_redirect(buf, start, end, w[0] == u'<' ? 0 : 1);
        else if (const char16_t *quote = chars16_chr(w, u'"', n)) {
            const char16_t *eq = chars16_chr(w, u'=', n);
            const char16_t *close = str16_chr(quote + 1, u'"');
            if (!eq || eq > quote || !close) return 1;
            next = close + 1 - buf;
        } else {
            if (!chars16_chr(w, u'=', n) && !cmdline_role_word(w, n)) cmdline_arg_append(w, n);
            next = (long)end;
        }
        if (next < 0) return 1;
        i = (size_t)next;
    }
    return 0;
}

// ---- Switches ----

void switches_reset() {
    session_mode = 2;
    switch_quiet = 2;
    switch_no_latent = switch_navigate = switch_a = switch_kbd_debug = script_mode = 0;
    switch_b = 1;
    memset(script_bytes, 0, sizeof script_bytes);
    switch_ws_name = nullptr;
    ws_debug_flags = 0;
}

// Letters of "-D" and their debug flags.
struct DebugLetter {
    char16_t letter;
    uint32_t flag;
};
static const DebugLetter DebugLetterTable[] = {
    {u'1', 0x1}, {u'd', 0x1}, {u'c', 0x2},   {u'4', 0x4},   {u'K', 0x8},  {u'M', 0x10},
    {u'S', 0x20}, {u'W', 0x40}, {u'w', 0x80}, {u'h', 0x100}, {u'H', 0x200},
};

size_t debug_flags_parse(const char16_t *letters) {
    size_t n = 0;
    for (; letters[n]; n++) {
        const DebugLetter *row = nullptr;
        for (const DebugLetter &d : DebugLetterTable)
            if (d.letter == letters[n]) row = &d;
        if (!row) {
            ws_debug_flags = 0;
            return n + 1;
        }
        ws_debug_flags |= row->flag;
        if (row->letter == u'K') switch_kbd_debug = 1;
    }
    return n;
}

static void script_switch() {
    session_mode = 0;
    switch_b = 0;
    memset(script_bytes, 1, sizeof script_bytes);
    script_mode = 1;
}

// The whole-word switches after "-"; answers whether w was one of them.
static bool switch_word(const char16_t *w) {
    if (str16_casecmp(w, u"Navigate") == 0) {
        switch_no_latent = switch_navigate = 1;
    } else if (str16_cmp(w, u"sleep") == 0) {
        sleep(30);
    } else if (str16_cmp(w, u"script -sleep") == 0) {
        sleep(30);
        script_switch();
    } else if (str16_len(w) >= 6 && chars16_cmp(w, u"script", 6) == 0) {
        script_switch();
    } else {
        return false;
    }
    return true;
}

void switches_parse(int count, char16_t **list) {
    for (int i = 1; i < count; i++) {
        const char16_t *w = list[i];
        if (w[0] != u'-' && w[0] != u'+') {
            switch_ws_name = w;
            continue;
        }
        if (w[0] == u'-' && switch_word(w + 1)) continue;
        for (const char16_t *p = w + 1; *p; p++) {
            if (w[0] == u'+') {
                // +s would open the session window: session mode stays 0 here.
                if (*p == u'q') switch_quiet = 1;
                continue;
            }
            switch (*p) {
            case u'C': session_mode = 0; break;
            case u'q': switch_quiet = 0; break;
            case u'x': switch_no_latent = 1; break;
            case u'a': switch_a = 1; break;
            case u'b': switch_b = 0; break;
            case u'c': return;
            case u'E': case u'e': switch_embedding = 1; break;
            case u'D': debug_flags_parse(p + 1); p += str16_len(p) - 1; break;  // takes the word
            default: break;
            }
        }
    }
}

void script_refuse_file(const char16_t *name) {
    char path[4096];
    if (utf8_from_utf16(path, sizeof path, name, str16_len(name)) < 0) return;
    struct stat st;
    const char *why = stat(path, &st) != 0 ? strerror(errno)
                      : S_ISDIR(st.st_mode)  ? "is a directory"
                      : !S_ISREG(st.st_mode) ? "not a regular file"
                                             : nullptr;
    if (!why) return;
    fprintf(stderr, "quorva: -script %s: %s\n", path, why);
    app_exit(1);
}

bool script_open(int count, char16_t **list) {
    if (count != 4) return false;
    char path[4096];
    if (utf8_from_utf16(path, sizeof path, list[3], str16_len(list[3])) < 0) return false;
    // Only a regular file is read: opening a FIFO would wait for a writer.
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char head[512];
    off_t size = lseek(fd, 0, SEEK_END);
    ssize_t got = size > 3 && lseek(fd, 0, SEEK_SET) == 0 ? pread(fd, head, sizeof head, 0) : -1;
    bool ok = got > 3 && head[0] == '#' && head[1] == '!';
    // The first line is skipped: the descriptor is left just past its line feed.
    off_t skip = 0;
    while (ok) {
        const char *lf = (const char *)memchr(head, '\n', (size_t)got);
        if (lf) {
            skip += lf - head + 1;
            break;
        }
        skip += got;
        got = pread(fd, head, sizeof head, skip);
        if (got <= 0) break;
    }
    ok = ok && lseek(fd, skip, SEEK_SET) == skip && (fd == 0 || dup2(fd, 0) == 0);
    if (fd != 0) close(fd);
    return ok;
}
