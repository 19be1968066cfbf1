// Identification, engine state, threads and notices over the link (see identify.h).
#include "remote/identify.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include "core/parseint.h"
#include "editor/silisting.h"
#include "err.h"
#include "host/com/guid.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "controls/textconv.h"
#include "names/runnow.h"
#include "remote/messages.h"
#include "sysfns/delay.h"
#include "sysfns/sysvar.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"

namespace {

const char *const ENGINE_STATE_SOURCE = "tavo_getenginestate";
const char *const HTML_SOURCE = "tavo_html";
const int32_t IDL_RANK = 53, IDL_DOMAIN = 54, IDL_LIMIT = 60;
const int32_t IDL_HTML_TITLED = 18, IDL_HTML = 19;

const int VERSION_MAJOR = 16, VERSION_MINOR = 0, VERSION_BUILD = 33112;
const char *const BUILD_DATE = "Created: May 17 2018 at 19:59:41";
const size_t MACHINE_MAX = 128, PROCESS_MAX = 260, USER_MAX = 2048;
const Word PROJECT_MAX = 260, TITLE_MAX = 256, THREAD_TEXT_MAX = 256;
const int64_t DISPLAY_NAME_MAX = 255;

char16_t identify_token[GUID_TEXT_UNITS];   // all zero until made
char *identify_user_token = nullptr;  // set by I-beam 3504

// A text cut to at most max bytes, never inside a UTF-8 sequence.
std::string identify_cut_utf8(const char *text, size_t max) {
    size_t n = strlen(text);
    if (n > max) {
        n = max;
        while (n && ((uint8_t)text[n] & 0xC0) == 0x80) n--;
    }
    return std::string(text, n);
}

std::string identify_machine() {
    char name[MACHINE_MAX * 4 + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) name[0] = 0;
    return identify_cut_utf8(name, MACHINE_MAX);
}

std::string identify_process() {
    char path[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0) return "";
    path[n] = 0;
    const char *base = strrchr(path, '/');
    return identify_cut_utf8(base ? base + 1 : path, PROCESS_MAX);
}

std::string identify_user() {
    struct passwd entry, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return identify_cut_utf8(found->pw_name, USER_MAX);
    const char *logname = getenv("LOGNAME");
    return identify_cut_utf8(logname ? logname : "", USER_MAX);
}

// The text of ⎕WSID as UTF-16 (empty when unset); answers the units.
int64_t identify_project(char16_t (&out)[PROJECT_MAX + 1]) {
    out[0] = 0;
    Word wsid = wsid_display();  // as ⎕WSID shows it: without the workspace extension
    if (ws_is_block(wsid)) {
        gui_text_to_wide(wsid, out, PROJECT_MAX + 1);
        slot_release(&wsid);
    }
    int64_t n = 0;
    while (out[n]) n++;
    return n;
}

int64_t identify_wide_length(const char16_t *s) {
    int64_t n = 0;
    while (s[n]) n++;
    return n;
}

// A member "name": followed by the wide text as a JSON string and a comma; a text the link
// cannot carry fails the buffer.
void identify_member_wide(MessageBuffer *b, const char *name, const char16_t *text, int64_t n) {
    msgbuf_append(b, "\"", 1);
    msgbuf_append(b, name, strlen(name));
    msgbuf_append(b, "\":", 2);
    if (!b->failed && msgbuf_append_json_wide(b, text, n) != FS_GOOD) b->failed = 1;
    msgbuf_append(b, ",", 1);
}

// The last comma written becomes close; without one close is appended.
void identify_close(MessageBuffer *b, char close) {
    if (!b->failed && b->length && b->data[b->length - 1] == ',') b->data[b->length - 1] = close;
    else msgbuf_append(b, &close, 1);
}

// The object of one thread and a comma.
void remote_thread_json(uint32_t number, int flags, MessageBuffer *b) {
    char16_t text[THREAD_TEXT_MAX + 1];
    msgbuf_append(b, "{", 1);
    if (flags & RTJ_DESCRIPTION) {
        Word n = thread_caption(number, text, THREAD_TEXT_MAX + 1);
        identify_member_wide(b, "description", text, n);
    }
    if (flags & RTJ_STATE) {
        const char16_t *state = thread_state_text(number);
        identify_member_wide(b, "state", state, identify_wide_length(state));
    }
    if (flags & RTJ_TID) {
        char t[32];
        msgbuf_append(b, t, (size_t)snprintf(t, sizeof t, "\"tid\":%u,", number));
    }
    if (flags & RTJ_FLAGS) {
        const char16_t *run = thread_run_text(number);
        identify_member_wide(b, "flags", run, identify_wide_length(run));
    }
    if (flags & RTJ_TREQ) {
        Word n = thread_request_text(number, text, THREAD_TEXT_MAX + 1);
        identify_member_wide(b, "Treq", text, n);
    }
    // The thread is current while it is described: its innermost level's line.
    if (flags & RTJ_LOCATION) {
        char16_t where[SI_THREAD_CHARS];
        threads_location_text(where);
        identify_member_wide(b, "Location", where, identify_wide_length(where));
    }
    identify_close(b, '}');
    msgbuf_append(b, ",", 1);
}

// The buffer's text NUL-terminated and handed over, or null (the buffer freed) when it failed.
char *identify_take(MessageBuffer *b, int64_t *length) {
    msgbuf_append(b, "", 1);
    if (b->failed) {
        msgbuf_free(b);
        if (length) *length = 0;
        return nullptr;
    }
    if (length) *length = (int64_t)b->length - 1;
    return b->data;
}

// UpdateDisplayName, whatever the link state (Identify sends it as it goes up).
void identify_send_display_name() {
    char16_t project[PROJECT_MAX + 1];
    int64_t n = identify_project(project);
    if (n > DISPLAY_NAME_MAX) n = DISPLAY_NAME_MAX - (project[DISPLAY_NAME_MAX - 1] >= 0xD800 && project[DISPLAY_NAME_MAX - 1] < 0xDC00);
    FieldRecord display = field_wide("displayName", project, n);
    remote_send("UpdateDisplayName", &display, nullptr);
}

}  // namespace

const char16_t *remote_token() {
    if (identify_token[0]) return identify_token;
    ComGuid g;
    if (UuidCreate(&g) != RPC_S_OK) return u"{00000000-0000-0000-0000-000000000000}";  // tried again next time
    StringFromGUID2(g, identify_token, GUID_TEXT_UNITS);
    return identify_token;
}

void remote_identify(int, Word *) {
    char version[32];
    snprintf(version, sizeof version, "%i.%i.%i", VERSION_MAJOR, VERSION_MINOR, VERSION_BUILD);
    std::string machine = identify_machine(), process = identify_process(), user = identify_user();
    char16_t project[PROJECT_MAX + 1];
    int64_t project_n = identify_project(project);
    const char16_t *token = remote_token();
    FieldRecord port = field_int("Port", 0), address = field_wide("IPAddress", u"", 0),
                vendor = field_string("Vendor", "Quorva Limited"),
                language = field_string("Language", "APL"),
                ver = field_string("version", version),
                mach = field_string("Machine", machine.c_str()),
                arch = field_string("arch", "Unicode/64"),
                proj = field_wide("Project", project, project_n),
                proc = field_string("Process", process.c_str()),
                usr = field_string("User", user.c_str()), pid = field_int("pid", (int32_t)getpid()),
                tok = field_wide("token", token, identify_wide_length(token)),
                date = field_string("date", BUILD_DATE),
                platform = field_string("platform", "Linux-64");
    remote_send("Identify", &port, &address, &vendor, &language, &ver, &mach, &arch, &proj, &proc,
                &usr, &pid, &tok, &date, &platform, nullptr);
    int up = LINK_UP;
    LinkState.compare_exchange_strong(up, LINK_IDENTIFIED);
    identify_send_display_name();
}

void remote_update_display_name() {
    if (LinkState.load() != LINK_DOWN) identify_send_display_name();
}

char *remote_threads_json(int flags, int64_t *length) {
    MessageBuffer b{};
    if (flags & RTJ_MESSAGE) msgbuf_append(&b, "[\"ReplyGetThreads\",{\"threads\":", 30);
    msgbuf_append(&b, "[", 1);
    Word n = thread_count();
    if (n <= 1) {
        remote_thread_json(thread_current_tid(), flags, &b);
    } else {
        // Each thread is described while it is current; n rotations put the table back.
        for (Word i = 0; i < n; i++) {
            remote_thread_json(thread_current_tid(), flags, &b);
            thread_rotate(0);
        }
    }
    identify_close(&b, ']');
    if (flags & RTJ_MESSAGE) msgbuf_append(&b, "}]", 2);
    return identify_take(&b, length);
}

void remote_get_engine_state(int, Word *fields) {
    FieldRecord client = field_string("ClientToken", nullptr);
    remote_get_fields(fields, &client, nullptr);
    if (client.status != FS_GOOD) return;
    int64_t threads_n = 0;
    char *threads = remote_threads_json(RTJ_ENGINE_STATE, &threads_n);
    MessageBuffer b{};
    if (threads) {
        const char head[] = "[\"ReplyGetEngineState\",{ \"ClientToken\":";
        msgbuf_append(&b, head, sizeof head - 1);
        msgbuf_append_json_string(&b, client.value.s);
        msgbuf_append(&b, ",\"UserToken\":", 13);
        msgbuf_append_json_string(&b, identify_user_token ? identify_user_token : "");
        char numbers[128];
        int k = snprintf(numbers, sizeof numbers, ",\"Cpu\":%f,\"Elapsed\":%f,\"Threads\":", cpu_ms(),
                         elapsed_ms());
        msgbuf_append(&b, numbers, (size_t)k < sizeof numbers ? (size_t)k : sizeof numbers - 1);
        msgbuf_append(&b, threads, (size_t)threads_n);
        msgbuf_append(&b, "}]", 2);
    }
    free(threads);
    field_record_free(&client);
    int64_t n = 0;
    char *text = threads ? identify_take(&b, &n) : nullptr;
    if (text) send_function("ReplyGetEngineState", text, n);
    free(text);
}

void remote_get_threads(int, Word *) {
    int64_t n = 0;
    char *text = remote_threads_json(RTJ_ALL, &n);
    if (text) send_function("ReplyGetThreads", text, n);
    free(text);
}

void remote_set_thread(int, Word *fields) {
    FieldRecord tid = field_int("tid", 0);
    if (remote_get_fields(fields, &tid, nullptr) != 1) return;
    if (thread_activate((uint32_t)tid.value.i) != 0xFFFFFFFFu) return;
    FieldRecord retn = field_string("retn", "Could not switch to thread.");
    remote_send("ReplySetThread", &retn, &tid, nullptr);
}

int remote_status_output(const char16_t *text, uint32_t flags) {
    FieldRecord line = field_wide("text", text, identify_wide_length(text));
    FieldRecord bits = field_int("flags", (int32_t)flags);
    return remote_send("StatusOutput", &line, &bits, nullptr);
}

void remote_show_html() {
    const Word *html = ws_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (!html || ws_kind(html) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(html)) || ws_rank(html) > 1)
        err_raise(EN_DOMAIN, 0, 0, HTML_SOURCE, IDL_HTML);
    const Word *title = ws_is_block(Larg()) ? ws_ptr(Larg()) : nullptr;
    if (title && (ws_kind(title) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(title)) || ws_rank(html) != 1))
        err_raise(EN_DOMAIN, 0, 0, HTML_SOURCE, IDL_HTML_TITLED);
    int32_t result = -1;
    if (LinkState.load() != LINK_DOWN) {
        char16_t text[TITLE_MAX + 1] = {};
        if (title) gui_text_to_wide(ws_word(title), text, TITLE_MAX + 1);
        FieldRecord caption = field_wide("title", text, identify_wide_length(text));
        FieldRecord body{};
        body.name = "html";
        body.type = FIELD_ARRAY;
        body.value.slot = &Rarg();
        result = remote_send("ShowHTML", &caption, &body, nullptr);
    }
    pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(result)));
}

void remote_set_user_token() {
    const Word *p = ws_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (p && ws_rank(p) > 1) err_raise(EN_RANK, 0, 0, ENGINE_STATE_SOURCE, IDL_RANK);
    if (!p || ws_kind(p) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(p)))
        err_raise(EN_DOMAIN, 0, 0, ENGINE_STATE_SOURCE, IDL_DOMAIN);
    int status = 0;
    char *text = apl_chars_to_utf8(p, &status);
    if (!text && status == FS_MEMORY) err_raise(EN_LIMIT, 0, 0, ENGINE_STATE_SOURCE, IDL_LIMIT);
    if (!text) err_raise(EN_DOMAIN, 0, 0, ENGINE_STATE_SOURCE, IDL_DOMAIN);
    free(identify_user_token);
    identify_user_token = text;
}
