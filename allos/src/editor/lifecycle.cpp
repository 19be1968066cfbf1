// The window table's life cycle and the sweep of edited objects (lifecycle.h).
//
// The sweep walks the heap without changing it: closing a window releases blocks and may
// allocate, so the walk first gathers the ids in address order, the windows are then closed
// one by one through jwm_close_by_id, and a last walk clears the ids that were closed.
#include "editor/lifecycle.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "core/dfn/dfn.h"
#include "core/si.h"
#include "editor/jade.h"
#include "editor/open.h"
#include "editor/prompts.h"
#include "editor/undo.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/window/dialogs.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "session/areas.h"
#include "session/logring.h"
#include "session/streams.h"

namespace {

int32_t sweep_confirm(int32_t hwnd) { return confirm_save_changes((QwHwnd)(uint32_t)hwnd); }

// The holders' kinds.
enum SweepHolder { HOLD_SYMBOL = 1, HOLD_FRAME = 2 };

struct SweepScan {
    int frames, symbols;
    const std::vector<int> *closed;  // the clearing walk: the ids to clear (null: gather)
    std::vector<int> found;
};

bool sweep_closed(const SweepScan *s, int id) {
    for (int c : *s->closed)
        if (c == id) return true;
    return false;
}

// One id held in a block: gathered, or cleared when it was closed. Answers whether to clear.
bool sweep_meet(SweepScan *s, int id) {
    if (id <= 0 || id > 255) return false;
    if (s->closed) return sweep_closed(s, id);
    for (int f : s->found)
        if (f == id) return false;
    s->found.push_back(id);
    return false;
}

Word *sweep_block(Word *p, void *data) {
    SweepScan *s = static_cast<SweepScan *>(data);
    int kind = ws_kind(p);
    if (kind == BK_SYMBOL && s->symbols) {
        // A 6-word entry without a value is a node of the interned-array tree.
        if (ws_block_words(p) == 6 && p[5] == 0) return p;
        if (sweep_meet(s, (int)((p[2] & SYMF_EDIT) >> 16))) p[2] &= ~SYMF_EDIT;
    } else if (kind == BK_RECORD) {
        int cls = frame_class(p);
        if ((cls == FC_FN || cls == FC_SERVICE) && s->frames) {
            if (sweep_meet(s, frame_window(p))) frame_set_window(p, 0);
        } else if (cls == FC_LOCALS && s->symbols) {
            Word words = ws_block_words(p), room = p[4];
            for (Word i = 0; i < room && LOCALS_FIRST_TRIPLE + 3 * i + LOCT_STATE < words; i++) {
                Word &state = p[LOCALS_FIRST_TRIPLE + 3 * i + LOCT_STATE];
                if (sweep_meet(s, (int)((state & LOCS_WINDOW) >> 4))) state &= ~LOCS_WINDOW;
            }
        }
    }
    return p;
}

void sweep_walk(SweepScan *s) { ws_walk_blocks_until(sweep_block, s); }

// The fix of a changed editor before it closes: non-zero when it succeeded.
int sweep_fix(int id) {
    int row = jwm_row_of_id(id);
    if (row < 0) return 1;
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, row);
    int ok = 0;
    uint32_t en = err_guarded([&] { ok = jedit_fix_hook(&ref, 0); });
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    return en == 0 && ok != 0;
}

}  // namespace

int32_t (*jwm_confirm_save_hook)(int32_t hwnd) = sweep_confirm;
void (*jwm_session_park_hook)() = session_park_state;
void (*jwm_session_create_hook)() = session_table_built;
void (*jwm_lifecycle_event_hook)(int event);

int jwm_match_window(JwmSweepPredicate predicate, int id) {
    if (!predicate) return 1;
    int32_t hwnd = jwm_hwnd_of_id(id);
    return predicate(hwnd > 0 ? hwnd : -1, id) != 0;
}

int jwm_ask_save(int id) {
    int row = jwm_row_of_id(id);
    if (row < 0) return -7;
    Word rec = jwm_record_word(row);
    if (!rec || !(editrec_int(ws_ptr(rec), ER_MODIFIED) & 1)) return -7;
    int32_t answer = jwm_confirm_save_hook(jwm_row_values(row)[WR_HWND]);
    return answer == IDYES ? -7 : answer == IDNO ? -3 : 0;
}

int jwm_sweep_edited(JwmSweepPredicate predicate, int ask, int frames, int symbols) {
    if (!jwm_table() || jwm_state.count < 2) return 1;
    jwm_save_current();
    SweepScan scan{frames, symbols, nullptr, {}};
    sweep_walk(&scan);
    std::vector<int> ids = scan.found;
    // Editors whose id no holder shows close with the symbols, newest first.
    if (symbols)
        for (int row = 1; row < jwm_state.count; row++) {
            int id = jwm_row_values(row)[WR_ID];
            bool known = false;
            for (int f : ids) known |= f == id;
            if (!known && jwm_window_kind(row) == WINDOW_KIND_EDITOR) ids.push_back(id);
        }
    std::vector<int> closed;
    int result = 1;
    for (int id : ids) {
        if (jwm_row_of_id(id) < 0 || !jwm_match_window(predicate, id)) continue;
        if (ask && jwm_window_kind(jwm_row_of_id(id)) == WINDOW_KIND_EDITOR) {
            int answer = jwm_ask_save(id);
            if (answer == 0) {
                result = 0;
                break;
            }
            if (answer == -7 && editrec_int(ws_ptr(jwm_record_word(jwm_row_of_id(id))), ER_MODIFIED) & 1 &&
                !sweep_fix(id)) {
                result = 0;
                break;
            }
        }
        if (jwm_row_of_id(id) >= 0) jwm_close_by_id(id, 1);
        closed.push_back(id);
    }
    if (!closed.empty()) {
        SweepScan clear{frames, symbols, &closed, {}};
        sweep_walk(&clear);
    }
    return result;
}

int jwm_sweep_all() { return jwm_sweep_edited(nullptr, 0, 1, 1); }

void jwm_sweep_ibeam() {
    int r = jwm_sweep_all();
    slot_release(&Rslt());
    Rslt() = ws_word(pk_int_scalar(r));
}

void jwm_clear_window_ids() {
    std::vector<int> every;
    for (int id = 1; id <= 255; id++) every.push_back(id);
    SweepScan clear{1, 1, &every, {}};
    sweep_walk(&clear);
}

void jwm_clear_window_id(int id) {
    std::vector<int> one{id};
    SweepScan clear{0, 1, &one, {}};
    sweep_walk(&clear);
}

// ---- Life cycle ----

namespace {
bool lifecycle_table_built;  // a table was built before (step 7 then wipes the stale ids)
}

void jwm_detach_stdio() {
    for (int fd = 2; fd >= 0; fd--) {
        if (!isatty(fd)) continue;
        int null = open("/dev/null", O_RDWR);
        if (null < 0) continue;
        if (null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

bool ide_shutdown_state;

void jwm_lifecycle(int step) {
    if (step == 4 && !jedit_ide_mode) {
        jwm_detach_stdio();
        return;
    }
    if (!jedit_ide_mode) return;
    switch (step) {
    case 1:
        jwm_state.current = -1;
        jedit_ide_mode = 0;
        ide_shutdown_state = true;
        break;
    case 4:
        jwm_sweep_all();
        if (jwm_session_park_hook) jwm_session_park_hook();
        jwm_release_slots();
        jwm_release_table();
        jedit_ide_mode = 0;
        ide_shutdown_state = true;
        jwm_detach_stdio();
        break;
    case 6:
        jwm_sweep_all();
        pfkey_park();
        if (jwm_session_park_hook) jwm_session_park_hook();
        break;
    case 7: {
        // Ids left from the windows of the old table (or saved in a loaded workspace) go.
        if (lifecycle_table_built) jwm_clear_window_ids();
        jwm_create_table(lifecycle_table_built);
        if (!jwm_table()) break;  // the development environment could not start
        pfkey_restore();
        if (jwm_session_create_hook) jwm_session_create_hook();
        if (jwm_lifecycle_event_hook) jwm_lifecycle_event_hook(13);
        lifecycle_table_built = true;
        break;
    }
    case 11:
        // Output before the session was shown: it is shown now.
        session_reveal_for_stream(1);
        break;
    default:
        break;
    }
}

void jwm_release_slots() {
    for (int slot = RT_WINDOW_TABLE; slot <= 23; slot++) slot_release(&root_slot(slot));
}

void jwm_ensure_table() {
    if (!jwm_table()) jwm_lifecycle(7);
}
