#include "harness.h"

#include <cstring>

#include "core/aplmain.h"
#include "core/ctxjmp.h"
#include "core/defn.h"
#include "core/parse.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "display/channel.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/walks/wscheck.h"
#include "names/external/host.h"
#include "names/functions/locals.h"
#include "names/symtab.h"
#include "scalar/sf.h"
#include "syserr.h"
#include "census.h"
#include "testheap.h"
#include "wsimage/xws.h"

namespace {

// The run in progress: its lines and how far it got, what it collected. Globals, so that
// the jumps of the main loop leave them alone.
const std::vector<std::u16string> *run_lines;
size_t run_next;
HarnessRun *run_out;
int run_reported;
CtxJmpBuf run_end;

// Collects an error reported since the last look.
void collect_error();

// Collects what the display writes, as UTF-8; code 13 ends a line.
void capture(char32_t c) {
    if (c == 13) c = U'\n';
    char16_t u[2];
    size_t k = 1;
    if (c > 0xFFFF) {
        u[0] = (char16_t)(0xD800 + ((c - 0x10000) >> 10));
        u[1] = (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        k = 2;
    } else {
        u[0] = (char16_t)c;
    }
    char b[8];
    Word m = utf8_from_utf16(b, sizeof b, u, k);
    if (m > 0) run_out->output.append(b, (size_t)m);
}

void collect_error() {
    if (host_reported_errors == run_reported) return;
    run_reported = host_reported_errors;
    const ErrRecord &e = host_reported_error;
    run_out->errors.push_back({e.number, e.detail, e.source, e.line, run_next - 1});
}

int next_line() {
    collect_error();
    if (run_next >= run_lines->size()) return 0;
    const std::u16string &s = (*run_lines)[run_next++];
    Word *v = ws_alloc_array(ET_CHAR16, 1, (Word)s.size());
    if (!s.empty()) memcpy(ws_array_data(v), s.data(), s.size() * 2);
    slot_release(&Rarg());
    Rarg() = ws_word(v);
    return 1;
}

}  // namespace

void harness_begin(uint64_t maxws) {
    testheap_real_init(maxws);
    ws_init_clear();
    sf_tables_init();
    memset(interp_flags, 0, sizeof interp_flags);
}

int harness_drop_direct_calls() {
    reg_release_all();
    while (reg_ctx.frame_list && frame_class(ws_ptr(reg_ctx.frame_list)) == FC_SERVICE) frame_pop();
    return census_faults();
}

void harness_end() {
    reg_release_all();
    slot_release(&reg_ctx.regs[REG_LINE].value);
    // The external workspaces this session mapped go with it (a session of the product ends
    // with its process): the next session's heap check would count a view nothing refers to.
    for (int k = XWS_SLOTS - 1; k >= 0; k--) xws_unmap(k);
    testheap_real_free();
}

// Enters the main loop with the action; the ready loop's stand-in jumps back to run_end after
// the last line.
__attribute__((noinline)) static void enter_loop(int action) {
    volatile int armed = 0;
    ctx_setjmp(&run_end);
    if (armed) return;
    armed = 1;
    interp_main_loop(0, action);
}

int64_t repeats_left;

// Runs the current line again while repeats are left.
int repeat_line() {
    collect_error();
    return repeats_left-- > 0 ? 2 : 0;
}

static HarnessRun run(const std::vector<std::u16string> &lines, int action,
                      HostLineSource source = next_line) {
    HarnessRun out;
    // What the loop's entry changes, put back once the lines are done.
    CtxJmpBuf saved_control = interp_control_point;
    RecoveryPoint *saved_point = err_main_point;
    LocalRoot *saved_base = roots_base;
    int saved_depth = interp_loop_depth, saved_started = err_main_started;
    run_lines = &lines;
    run_next = 0;
    run_out = &out;
    run_reported = host_reported_errors;
    host_line_source = source;
    host_lines_end_point = &run_end;
    ChannelPutCharFn saved_put = channel_put_char;
    channel_put_char = capture;
    enter_loop(action);
    host_line_source = nullptr;
    host_lines_end_point = nullptr;
    channel_put_char = saved_put;
    interp_control_point = saved_control;
    err_main_point = saved_point;
    roots_base = saved_base;
    interp_loop_depth = saved_depth;
    err_main_started = saved_started;
    return out;
}

HarnessRun harness_run(const std::vector<std::u16string> &lines) { return run(lines, LA_ERROR); }

HarnessRun harness_run_shifted(const std::vector<std::u16string> &lines, uint64_t *moves) {
    Word start = ws_debug_countdown_start;
    uint64_t compactions = ws_compactions;
    ws_debug_flags |= 0x20;
    ws_debug_countdown = ws_debug_countdown_start = 1;
    HarnessRun r = run(lines, LA_ERROR);
    ws_debug_flags &= ~0x20u;
    ws_debug_countdown_start = start;
    *moves = ws_compactions - compactions;
    return r;
}

static RecoveryPoint *shifted_point;

int harness_call_shifted(const std::function<void()> &body) {
    RecoveryPoint point;
    RecoveryPoint *saved_point = shifted_point;
    SysErrorHook saved_hook = sys_error_hook;
    Word start = ws_debug_countdown_start;
    shifted_point = &point;
    sys_error_hook = [](int code) { err_jump(shifted_point, code); };
    ws_debug_flags |= 0x20;
    ws_debug_countdown = ws_debug_countdown_start = 1;
    int code = err_try(&point, [&] { body(); });
    ws_debug_flags &= ~0x20u;
    ws_debug_countdown_start = start;
    sys_error_hook = saved_hook;
    shifted_point = saved_point;
    return code;
}

HarnessRun harness_run_tokens(const std::vector<uint8_t> &tokens) {
    Word n = (Word)tokens.size() + 1;
    Word *line = ws_alloc_array(ET_CHAR8, 1, TOKEN_HEADER_BYTES + n);
    tok_header_init(tok_header(line), 0);
    uint8_t *b = tok_bytes(line);
    b[0] = TK_LINE_START;
    if (!tokens.empty()) memcpy(b + 1, tokens.data(), tokens.size());
    slot_release(&reg_ctx.regs[REG_LINE].value);
    reg_ctx.regs[REG_LINE] = RegSlot{ws_word(line), 0, nullptr};
    slot_release(&reg_ctx.local_names);
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    run_line_request = RunLineRequest{0, TOKEN_HEADER_BYTES + n - 1, 0};
    return run({}, LA_RUN_LINE);
}

HarnessRun harness_enter(int action, const std::vector<std::u16string> &lines) {
    return run(lines, action);
}

HarnessRun harness_repeat(int64_t count) {
    repeats_left = count;
    return run({}, LA_ERROR, repeat_line);
}

Word *harness_symbol(const std::u16string &name) {
    return sym_lookup(name.data(), name.size(), ET_CHAR16, sym_probe, 0);
}

Word *harness_insert_symbol(const std::u16string &name) {
    return sym_lookup(name.data(), name.size(), ET_CHAR16, sym_insert, 0);
}

Word harness_value(const std::u16string &name) {
    Word *s = harness_symbol(name);
    return s ? s[SYM_VALUE] : 0;
}

Word *harness_fn_body(const std::u16string &name) {
    return ws_ptr(ws_ptr(harness_symbol(name)[SYM_VALUE])[FNH_BODY]);
}

HarnessError harness_error(const std::u16string &line) {
    HarnessRun r = harness_run({line});
    if (r.errors.empty()) return {0, 0, "", 0, 0};
    return r.errors[0];
}

std::u32string harness_channel_text;
static ChannelPutCharFn channel_before_capture = nullptr;

static void channel_capture_char(char32_t c) { harness_channel_text += c == 13 ? U'\n' : c; }

void harness_capture_channel() {
    channel_before_capture = channel_put_char;
    channel_put_char = channel_capture_char;
    harness_channel_text.clear();
}

void harness_release_channel() { channel_put_char = channel_before_capture; }

std::string harness_shown(const std::vector<std::u16string> &lines) {
    HarnessRun r = harness_run(lines);
    std::string s = r.output;
    for (const HarnessError &e : r.errors) s += "error " + std::to_string(e.number) + "\n";
    return s;
}
