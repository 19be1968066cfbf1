// DDE conversations between windows of the class "Quorva_dde_class".
//
// Plan: one listening window answers initiates and sends the next client initiate; each
// conversation has a window of its own on this side (a new one per accepted initiate on the
// server side; on the client side the listening window that initiated keeps the conversation
// and a new listening window replaces it). Records (partners/sv.cpp) point to their
// SvConversation with a counted reference; the conversation's last release posts
// WM_DDE_TERMINATE and destroys its window. Acknowledgements run the record's continuation,
// a small code in the record, through dde_continue.
//
// Blocks this side sends are the receiver's once acknowledged positively (the receiver frees
// them: fRelease is always set); a negative acknowledgement hands them back and they are
// freed here. Waits pump queued messages only: partners live in this process, so an empty
// queue means no answer can come, and the wait ends as a failure instead of blocking.
#include "partners/dde.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "app.h"
#include "err.h"
#include "host/window/atoms.h"
#include "host/window/dde.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "memory/regs.h"
#include "names/extvalue.h"
#include "names/symtab.h"
#include "partners/clippartner.h"
#include "partners/exchange.h"
#include "partners/sv.h"
#include "session/pump.h"
#include "status.h"
#include "sysfns/sysvar.h"

DdeState dde_state;

namespace {

const char DDE_SOURCE[] = "w3dde";
const char16_t DDE_PRODUCT[] = u"Quorva";
const size_t DDE_MODULE_PATH_MAX = 519;

enum DdeLine {
    DDL_EMPTY_ATOM = 101, DDL_ATOM_FULL, DDL_WINDOW, DDL_MEMORY, DDL_UNKNOWN_FORMAT, DDL_NO_DATA,
    DDL_NO_VALUE, DDL_TOPIC,
};

std::u16string dde_class;

int64_t dde_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);

}  // namespace

bool dde_class_ensure() {
    const char16_t *name = dde_class_name();
    if (qw_class_exists(name)) return true;
    QwClassInfo info{name, dde_window_proc, 0, 0};
    if (!qw_register_class(&info)) return false;
    ClassUnregisterList.push_back(name);
    return true;
}

QwHwnd dde_window_new() {
    if (!dde_class_ensure()) return 0;
    return qw_create_window(0, dde_class_name(), u"", 0, 0, 0, 0, 0, 0, 0, 0);
}

namespace {

void dde_listening_ensure() {
    if (qw_is_window(dde_state.listening)) return;
    dde_state.listening = dde_window_new();
    if (!dde_state.listening) err_raise(EN_LIMIT, 0, 0, DDE_SOURCE, DDL_WINDOW);
}

// The program's file name without folder and extension.
std::u16string dde_module_name() {
    char path[DDE_MODULE_PATH_MAX + 2];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n < 0) return u"";
    if ((size_t)n > DDE_MODULE_PATH_MAX) sys_error(189);
    path[n] = 0;
    const char *base = strrchr(path, '/');
    base = base ? base + 1 : path;
    std::u16string s;
    for (const char *c = base; *c && *c != '.'; c++) s.push_back((char16_t)(unsigned char)*c);
    return s;
}

std::u16string dde_atom_text(uint16_t atom) {
    char16_t buf[QW_ATOM_MAX_NAME + 1];
    int n = qw_global_get_atom_name(atom, buf, QW_ATOM_MAX_NAME + 1);
    return std::u16string(buf, n > 0 ? (size_t)n : 0);
}

[[noreturn]] void dde_fail(uint32_t en, int line) { err_raise(en, 0, 0, DDE_SOURCE, line); }

// ---- Conversations ----

Word *dde_conv(Word *p) { return ws_is_block(p[SV_CONVERSATION]) ? ws_ptr(p[SV_CONVERSATION]) : nullptr; }

void dde_save_message(Word *p, QwHwnd own, uint32_t msg, QwHwnd partner, uint64_t low, uint16_t item) {
    Word *c = dde_conv(p);
    if (!c) return;
    c[CV_SAVED_OWN] = own;
    c[CV_SAVED_MESSAGE] = msg;
    c[CV_SAVED_PARTNER] = partner;
    c[CV_SAVED_LOW] = (Word)low;
    c[CV_SAVED_ATOM] = item;
}

void dde_ack(QwHwnd partner, QwHwnd own, bool positive, uint64_t second) {
    qw_post(partner, WM_DDE_ACK, own, dde_pack_lparam(WM_DDE_ACK, positive ? DDE_FACK : 0, second));
}

// A DDE block with the head flags for a row's bytes.
uint32_t dde_render_block(const ExchangeFormat *f, uint64_t bytes, void *context, uint8_t **dest, size_t *room) {
    QwGlobal block = dde_block_new(*static_cast<uint16_t *>(context), f->format_id, (size_t)bytes);
    if (!block) sys_error(183);
    *dest = dde_block_data(block, room);
    return block;
}

// The record's value written in a row's format into a new block with the head flags.
QwGlobal dde_render(Word *p, int row, uint16_t flags) {
    return exchange_render_block(row, p[SV_VALUE], dde_render_block, &flags, DDE_SOURCE, DDL_MEMORY);
}

// ---- Client negotiation ----

void dde_post_request(Word *p, int row) {
    p[SV_LINK_FORMAT] = row + 1;
    sv_set_continuation_code(p, SVK_REQUEST_STAGE);
    qw_post(sv_partner_window(p), WM_DDE_REQUEST, sv_own_window(p),
            dde_pack_lparam(WM_DDE_REQUEST, exchange_format(row)->format_id, sv_atom(p, SVA_ITEM)));
}

// The poke stage in row (or the next rows with a size routine); false when none is left.
bool dde_post_poke(Word *p, int row) {
    for (; const ExchangeFormat *f = exchange_format(row); row++) {
        if (!f->size || !f->render || !p[SV_VALUE]) continue;
        uint16_t item = sv_atom(p, SVA_ITEM);
        QwHwnd partner = sv_partner_window(p), own = sv_own_window(p);
        QwGlobal block = dde_render(p, row, DDE_FRELEASE);
        p = sv_find_record(item, partner, own);
        if (!p) {
            qw_global_free(block);
            return false;
        }
        Word *s = sv_slot(p, SV_SLOT_POKE);
        s[0] = row + 1;
        s[1] = block;
        p[SV_LINK_FORMAT] = row + 1;
        sv_set_continuation_code(p, SVK_POKE_STAGE);
        qw_post(partner, WM_DDE_POKE, own, dde_pack_lparam(WM_DDE_POKE, block, item));
        return true;
    }
    return false;
}

void dde_link_ends(Word *p) {
    p[SV_LINK_FORMAT] = 0;
    sv_byte(p, SVB_LINK) = SV_LINK_NONE;
    sv_set_continuation_code(p, SVK_IDLE);
}

void dde_free_slot_block(Word *p, int slot) {
    Word *s = sv_slot(p, slot);
    if (s[1]) qw_global_free((QwGlobal)s[1]);
    s[1] = 0;
}

// Runs the record's continuation for an acknowledgement.
void dde_continue(Word *p, bool ack) {
    int k = sv_continuation(p);
    sv_set_continuation_code(p, SVK_IDLE);
    switch (k) {
    case SVK_ADVISE:
        if (ack) {
            dde_state.advise_block = 0;  // the server freed it
            sv_byte(p, SVB_LINK) = SV_LINK_HOT;
            sv_byte(p, SVB_STATE) = SV_STATE_PARTNER_SET;
            if (dde_state.advise_row == 0) dde_post_notice(p, DDE_MSG_CONTROL, sv_byte(p, SVB_OWN_CONTROL));
            sv_counters.state_changed = true;
        } else if (dde_send_advise(p, false)) {
            sv_set_continuation_code(p, SVK_ADVISE);
        } else {
            dde_post_request(p, 0);
        }
        break;
    case SVK_REQUEST_STAGE:
        if (ack) sys_error(184);  // a server answers a request with data
        if (exchange_format((int)p[SV_LINK_FORMAT])) dde_post_request(p, (int)p[SV_LINK_FORMAT]);
        else if (!dde_post_poke(p, 0)) dde_link_ends(p);
        break;
    case SVK_POKE_STAGE: {
        int row = (int)sv_slot(p, SV_SLOT_POKE)[0];
        if (ack) {
            sv_slot(p, SV_SLOT_POKE)[1] = 0;
            sv_byte(p, SVB_LINK) = SV_LINK_COLD;
            sv_counters.state_changed = true;
        } else {
            dde_free_slot_block(p, SV_SLOT_POKE);
            if (!dde_post_poke(p, row)) {
                p = sv_find_record(sv_atom(p, SVA_ITEM), sv_partner_window(p), sv_own_window(p));
                if (p) dde_link_ends(p);
            }
        }
        break;
    }
    case SVK_DATA_ACK:
        for (int s : {SV_SLOT_ADVISE, SV_SLOT_REQUEST}) {
            if (!ack) dde_free_slot_block(p, s);
            sv_slot(p, s)[1] = 0;
        }
        if (ack && sv_byte(p, SVB_STATE) != SV_STATE_USED) {
            sv_byte(p, SVB_STATE) = SV_STATE_USED;
            sv_counters.state_changed = true;
        }
        break;
    case SVK_POKE_ACK:
        if (!ack) dde_free_slot_block(p, SV_SLOT_POKE);
        if (ack && sv_slot(p, SV_SLOT_POKE)[0] != 1) {
            uint8_t &state = sv_byte(p, SVB_STATE);
            if (sv_byte(p, SVB_LINK) == SV_LINK_COLD) state = SV_STATE_PARTNER_SET;
            else if (state == SV_STATE_OWN_SET) state = SV_STATE_USED;
            sv_counters.state_changed = true;
        }
        sv_slot(p, SV_SLOT_POKE)[1] = 0;
        break;
    case SVK_CLEAR_DEFERRED:
        for (int s : {SV_SLOT_ADVISE, SV_SLOT_REQUEST}) {
            if (!ack) dde_free_slot_block(p, s);
            sv_slot(p, s)[1] = 0;
        }
        break;
    default:  // idle, or a request of a reference refused: its wait sees no value
        break;
    }
}

// ---- Server side ----

int64_t dde_on_initiate(QwHwnd h, QwHwnd client, int64_t lp) {
    if (h != dde_state.listening || client == h) return 0;
    uint64_t app, topic;
    dde_unpack_lparam(WM_DDE_INITIATE, lp, &app, &topic);
    if (app && !dde_is_own_app(dde_atom_text((uint16_t)app).c_str())) return 0;
    if (topic && !dde_is_own_topic(dde_atom_text((uint16_t)topic).c_str())) return 0;
    QwHwnd conv = dde_window_new();
    if (!conv) return 0;
    Word t = wsid_display();
    std::u16string own_topic;
    if (ws_is_block(t)) {
        Word *v = ws_ptr(t);
        const char32_t *s = reinterpret_cast<const char32_t *>(ws_array_data(v));
        for (Word i = 0; i < ws_array_count(v) && ws_elem_type(v) == ET_CHAR32; i++) own_topic.push_back((char16_t)s[i]);
        slot_release(&t);
    }
    uint16_t a = qw_global_add_atom(DDE_PRODUCT), tp = qw_global_add_atom(own_topic.c_str());
    qw_send(client, WM_DDE_ACK, conv, dde_pack_lparam(WM_DDE_ACK, a, tp));
    return 0;
}

void dde_on_advise(QwHwnd h, QwHwnd client, int64_t lp) {
    uint64_t block, item;
    dde_unpack_lparam(WM_DDE_ADVISE, lp, &block, &item);
    // A name offered to a named partner is not advised to another: refused before binding.
    Word *p = sv_find_record((uint16_t)item, client, h);
    if (p && sv_atom(p, SVA_TOPIC)) p = nullptr;
    if (p) p = sv_bind_record((uint16_t)item, client, h);
    DdeBlockHead head;
    int row = p && dde_block_head((QwGlobal)block, &head) ? exchange_format_row((uint16_t)head.format) : -1;
    if (!p || row < 0 || sv_slot_flags(p, SV_SLOT_ADVISE)[SVF_ACTIVE])
        return dde_ack(client, h, false, item);
    Word *s = sv_slot(p, SV_SLOT_ADVISE);
    uint8_t *f = sv_slot_flags(p, SV_SLOT_ADVISE);
    s[0] = row + 1;
    f[SVF_ACTIVE] = 1;
    f[SVF_ACKREQ] = (head.flags & DDE_FACKREQ) != 0;
    f[SVF_DEFERRED] = (head.flags & DDE_FDEFERUPD) != 0;
    p[SV_LINK_FORMAT] = row + 1;
    sv_byte(p, SVB_PARTNER_CONTROL) = f[SVF_DEFERRED] ? 0 : 9;
    sv_byte(p, SVB_CONTROL) = sv_byte(p, SVB_OWN_CONTROL) | sv_byte(p, SVB_PARTNER_CONTROL);
    if (row == 0) dde_post_notice(p, DDE_MSG_CONTROL, sv_byte(p, SVB_OWN_CONTROL));
    sv_counters.state_changed = true;
    qw_global_free((QwGlobal)block);
    dde_ack(client, h, true, item);
}

void dde_on_unadvise(QwHwnd h, QwHwnd client, int64_t lp) {
    uint64_t format, item;
    dde_unpack_lparam(WM_DDE_UNADVISE, lp, &format, &item);
    Word *p = sv_bind_record((uint16_t)item, client, h);
    int row = format ? exchange_format_row((uint32_t)format) : -1;
    bool ok = p && (format == 0 || row < 0 || (Word)(row + 1) == sv_slot(p, SV_SLOT_ADVISE)[0]);
    if (ok) {
        sv_byte(p, SVB_CONTROL) = sv_byte(p, SVB_OWN_CONTROL);
        sv_slot_flags(p, SV_SLOT_ADVISE)[SVF_ACTIVE] = 0;
        sv_byte(p, SVB_PARTNER_CONTROL) = 0;
        sv_counters.state_changed = true;
    }
    dde_ack(client, h, ok, item);
    if (ok) sv_unbind_record(p);
}

void dde_on_request(QwHwnd h, QwHwnd client, int64_t lp) {
    uint64_t format, item;
    dde_unpack_lparam(WM_DDE_REQUEST, lp, &format, &item);
    Word *p = sv_bind_record((uint16_t)item, client, h);
    int row = exchange_format_row((uint32_t)format);
    if (!p || row < 0 || !p[SV_VALUE]) return dde_ack(client, h, false, item);
    dde_save_message(p, h, WM_DDE_REQUEST, client, format, (uint16_t)item);
    Word *s = sv_slot(p, SV_SLOT_REQUEST);
    uint8_t *f = sv_slot_flags(p, SV_SLOT_REQUEST);
    s[0] = row + 1;
    f[SVF_ACTIVE] = 1;
    f[SVF_DEFERRED] = 0;
    sv_byte(p, SVB_SEND_SLOT) = SV_SLOT_REQUEST;
    uint8_t *a = sv_slot_flags(p, SV_SLOT_ADVISE);
    int state = sv_byte(p, SVB_STATE);
    if (a[SVF_ACTIVE] && !a[SVF_DEFERRED] && sv_byte(p, SVB_PARTNER_CONTROL) == 9 && state == SV_STATE_USED) {
        f[SVF_ACKREQ] = 0;
        return sv_send_value(p);
    }
    f[SVF_ACKREQ] = 1;
    if ((state == SV_STATE_USED || state == SV_STATE_PARTNER_SET) && (sv_byte(p, SVB_CONTROL) & 1))
        sv_byte(p, SVB_PENDING) = 1;
    else
        sv_send_value(p);
}

void dde_on_data(QwHwnd h, uint32_t msg, QwHwnd partner, int64_t lp) {
    uint64_t data, item;
    dde_unpack_lparam(msg, lp, &data, &item);
    DdeBlockHead head{};
    bool has = dde_block_head((QwGlobal)data, &head);
    if (msg == WM_DDE_POKE && has) {
        head.flags = (uint16_t)((head.flags | DDE_FACKREQ) & ~DDE_FRESPONSE);
        dde_block_set_head((QwGlobal)data, head);
    }
    Word *p = sv_bind_record((uint16_t)item, partner, h);
    if (!p || !has || exchange_format_row((uint16_t)head.format) < 0)
        return dde_ack_data(partner, h, (QwGlobal)data, (uint16_t)item, false);
    dde_save_message(p, h, msg, partner, data, (uint16_t)item);
    if (head.flags & DDE_FRESPONSE) {
        if (sv_byte(p, SVB_LINK) == SV_LINK_LINKING) sv_byte(p, SVB_LINK) = SV_LINK_COLD;
        sv_set_continuation_code(p, SVK_IDLE);
        sv_decode_data(p, (QwGlobal)data, partner, h, (uint16_t)item);
    } else if ((p[SV_VALUE] && sv_continuation(p) == SVK_REQUEST_VALUE) ||
               (sv_byte(p, SVB_STATE) == SV_STATE_PARTNER_SET && (sv_byte(p, SVB_CONTROL) & 4))) {
        sv_byte(p, SVB_PENDING) = 2;  // kept in the conversation, acknowledged when re-posted
        return;
    } else {
        if (sv_byte(p, SVB_LINK) == SV_LINK_HOT) slot_release(&p[SV_VALUE]);  // a notice: requested on use
        else sv_decode_data(p, (QwGlobal)data, partner, h, (uint16_t)item);
        p = sv_find_record((uint16_t)item, partner, h);
        if (p) {
            sv_byte(p, SVB_STATE) = SV_STATE_PARTNER_SET;
            if (sv_byte(p, SVB_LINK) == SV_LINK_NONE) sv_byte(p, SVB_USED_NOTICE) = 1;
        }
    }
    dde_ack_data(partner, h, (QwGlobal)data, (uint16_t)item, true);
    sv_counters.state_changed = true;
}

void dde_on_ack(QwHwnd h, QwHwnd partner, int64_t lp) {
    uint64_t status, second;
    dde_unpack_lparam(WM_DDE_ACK, lp, &status, &second);
    if (dde_state.initiate == 1 || dde_state.initiate == 2) {
        if (dde_state.initiate == 1) {
            dde_state.server = partner;
            dde_state.initiate = 2;
        }
        dde_atom_delete((uint16_t)status);
        dde_atom_delete((uint16_t)second);
        return;
    }
    uint16_t item = (uint16_t)second;
    if (dde_state.execute == 1) {
        Word *p = sv_find_record(item, partner, h);
        if (!p || sv_continuation(p) == SVK_IDLE) {
            qw_global_free((QwGlobal)second);
            dde_state.execute = (status & DDE_FACK) ? 2 : 3;
            status = DDE_FACK;
            item = 0;
        }
    }
    if (Word *p = sv_find_record(item, partner, h)) dde_continue(p, (status & DDE_FACK) != 0);
}

// The record of the pair whose retraction was posted: its name no longer holds it.
Word *dde_retracting_record(uint16_t item, QwHwnd partner, QwHwnd own) {
    Word *found = nullptr;
    for (Word w = sv_list_head(); ws_is_block(w); w = ws_ptr(w)[SV_NEXT]) {
        Word *q = ws_ptr(w);
        if (sv_atom(q, SVA_ITEM) != item) continue;
        if (dde_conv(q) && (sv_partner_window(q) != partner || sv_own_window(q) != own)) continue;
        Word s = q[SV_SYMBOL];
        if (!ws_is_block(s) || ws_ptr(s)[SYM_VALUE] != ws_word(q)) found = q;
    }
    return found;
}

void dde_on_terminate(QwHwnd h, QwHwnd partner) {
    if (dde_state.terminate_wait == partner) {
        dde_state.terminate_wait = 0;
        if (h != dde_state.listening) qw_destroy_window(h);
        return;
    }
    if (dde_state.execute == 1) {
        Word *x = sv_find_record(0, partner, h);
        if (x && dde_conv(x)) dde_state.execute = 3;
    }
    bool had = false;
    for (;;) {
        Word *bound = nullptr;
        for (Word w = sv_list_head(); ws_is_block(w); w = ws_ptr(w)[SV_NEXT])
            if (dde_conv(ws_ptr(w)) && sv_partner_window(ws_ptr(w)) == partner && sv_own_window(ws_ptr(w)) == h)
                bound = ws_ptr(w);
        if (!bound) break;
        dde_conv(bound)[CV_AWAIT] = 0;  // the reply goes out without a wait
        had = true;
        sv_unbind_record(bound);
    }
    // A conversation window that bound nothing answers by itself.
    if (!had && h != dde_state.listening) qw_post(partner, WM_DDE_TERMINATE, h, 0);
    if (h != dde_state.listening) qw_destroy_window(h);
}

void dde_on_notice(QwHwnd h, uint32_t msg, QwHwnd partner, int64_t lp) {
    Word *p = sv_find_record((uint16_t)((uint64_t)lp >> 16), partner, h);
    if (!p) return;
    uint8_t code = MirrorTable[lp & 15];
    if (msg == DDE_MSG_CONTROL) {
        uint8_t control = sv_byte(p, SVB_OWN_CONTROL) | code;
        if (control != sv_byte(p, SVB_CONTROL) || code != sv_byte(p, SVB_PARTNER_CONTROL)) sv_counters.state_changed = true;
        sv_byte(p, SVB_PARTNER_CONTROL) = code;
        sv_byte(p, SVB_CONTROL) = control;
    } else {
        if (sv_byte(p, SVB_STATE) != code) sv_counters.state_changed = true;
        sv_byte(p, SVB_STATE) = code;
    }
}

void dde_on_retract(QwHwnd h, QwHwnd partner, int64_t lp) {
    if (sv_counters.pending_retractions) sv_counters.pending_retractions--;
    Word *p = dde_retracting_record((uint16_t)((uint64_t)lp >> 16), partner, h);
    if (!p) return;
    // The list's count passes to this handler with the unlinking.
    LocalRoot hold;
    roots_link(&hold, ws_word(p));
    sv_retract_record(p);
    roots_unlink(&hold);
    slot_release(&hold.value);
}

int64_t dde_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg >= WM_DDE_DATA + DDE_REPOST && msg <= WM_DDE_POKE + DDE_REPOST) {
        if (sv_counters.reposted) sv_counters.reposted--;
        msg -= DDE_REPOST;
    }
    QwHwnd partner = (QwHwnd)wp;
    switch (msg) {
    case WM_DDE_INITIATE: return dde_on_initiate(h, partner, lp);
    case WM_DDE_ADVISE: dde_on_advise(h, partner, lp); return 0;
    case WM_DDE_UNADVISE: dde_on_unadvise(h, partner, lp); return 0;
    case WM_DDE_REQUEST: dde_on_request(h, partner, lp); return 0;
    case WM_DDE_DATA:
    case WM_DDE_POKE: dde_on_data(h, msg, partner, lp); return 0;
    case WM_DDE_EXECUTE: dde_ack(partner, h, false, (uint64_t)lp); return 0;  // never run
    case WM_DDE_ACK: dde_on_ack(h, partner, lp); return 0;
    case WM_DDE_TERMINATE: dde_on_terminate(h, partner); return 0;
    case DDE_MSG_CONTROL:
    case DDE_MSG_STATE: dde_on_notice(h, msg, partner, lp); return 0;
    case DDE_MSG_RETRACT: dde_on_retract(h, partner, lp); return 0;
    // The clipboard window is of this class too.
    case WM_RENDERFORMAT: clip_on_render_format((uint32_t)wp); return 0;
    case WM_RENDERALLFORMATS: clip_on_render_all_formats(); return 0;
    case WM_DESTROYCLIPBOARD: clip_on_destroy_clipboard(); return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

}  // namespace

// ---- Atoms, memory, names ----

const char16_t *dde_class_name() {
    if (dde_class.empty()) {
        char buf[32];
        snprintf(buf, sizeof buf, "%llx", (unsigned long long)qw_thread_id());
        dde_class = u"Quorva_dde_class";
        for (const char *c = buf; *c; c++) dde_class.push_back((char16_t)*c);
    }
    return dde_class.c_str();
}

uint16_t dde_atom_add(const char16_t *text) {
    if (!text || !*text) dde_fail(EN_DOMAIN, DDL_EMPTY_ATOM);
    uint16_t a = qw_global_add_atom(text);
    if (!a) dde_fail(EN_LIMIT, DDL_ATOM_FULL);
    dde_listening_ensure();
    return a;
}

int debug_check_level() { return (ws_debug_flags & 0x2) ? 2 : 0; }

void dde_atom_delete(uint16_t atom) {
    if (!atom || qw_global_delete_atom(atom) == 0 || debug_check_level() < 2) return;
    int answer = qw_message_box(0,
                                u"Partner application has incorrectly\ndeleted a global atom\nAswering YES will "
                                u"abort and save an APLCORE file\nAnswering NO will ignore the situation and "
                                u"continue\nDo you wish to abort?",
                                u"DDE ERROR", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
    if (answer == IDYES) sys_error(181);
}

QwGlobal dde_alloc(size_t bytes) {
    QwGlobal h = qw_global_alloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
    if (!h) dde_fail(EN_LIMIT, DDL_MEMORY);
    return h;
}

bool dde_is_own_app(const char16_t *text) {
    return qw_names_equal(dde_module_name(), text) || qw_names_equal(DDE_PRODUCT, text);
}

bool dde_is_own_topic(const char16_t *text) {
    Word t = wsid_display();
    if (!ws_is_block(t)) return !*text;
    Word *v = ws_ptr(t);
    if (ws_kind(v) != BK_SIMPLE || ws_elem_type(v) != ET_CHAR32 || ws_rank(v) != 1) {
        slot_release(&t);
        dde_fail(EN_NONCE, DDL_TOPIC);
    }
    std::u16string topic;
    const char32_t *s = reinterpret_cast<const char32_t *>(ws_array_data(v));
    for (Word i = 0; i < ws_array_count(v); i++) topic.push_back(s[i] > 0xFFFF ? u'?' : (char16_t)s[i]);
    slot_release(&t);
    return qw_names_equal(topic, text);
}

// ---- Client ----

int dde_initiate(uint16_t app, uint16_t topic, uint16_t item) {
    dde_listening_ensure();
    QwHwnd own = dde_state.listening;
    dde_state.initiate = 1;
    dde_state.server = 0;
    dde_broadcast_initiate(own, app, topic);
    int state = dde_state.initiate;
    QwHwnd server = dde_state.server;
    dde_state.initiate = 0;
    if (state == 1) return 0;
    if (state != 2) sys_error(182);
    if (!sv_bind_record(item, server, own)) sys_error(182);
    dde_state.listening = 0;
    dde_listening_ensure();
    if (item) {
        if (Word *p = sv_find_record(item, server, own)) dde_send_advise(p, true);
    }
    return 1;
}

int dde_send_advise(Word *p, bool first) {
    int row = first ? 0 : dde_state.advise_row + 1;
    const ExchangeFormat *f = exchange_format(row);
    if (!f) {
        if (dde_state.advise_block) qw_global_free(dde_state.advise_block);
        dde_state.advise_block = 0;
        p[SV_LINK_FORMAT] = 1;
        return 0;
    }
    if (first || !qw_global_size(dde_state.advise_block)) {
        if (dde_state.advise_block) qw_global_free(dde_state.advise_block);
        dde_state.advise_block = dde_block_new(DDE_FACKREQ | DDE_FDEFERUPD, f->format_id, 0);
        if (!dde_state.advise_block) sys_error(186);
    } else {
        dde_block_set_head(dde_state.advise_block, DdeBlockHead{DDE_FACKREQ, (int16_t)f->format_id});
    }
    dde_state.advise_row = row;
    p[SV_LINK_FORMAT] = row + 1;
    qw_post(sv_partner_window(p), WM_DDE_ADVISE, sv_own_window(p),
            dde_pack_lparam(WM_DDE_ADVISE, dde_state.advise_block, sv_atom(p, SVA_ITEM)));
    return 1;
}

void dde_ack_data(QwHwnd partner, QwHwnd own, QwGlobal data, uint16_t item, bool positive) {
    DdeBlockHead head{};
    if (dde_block_head(data, &head) && !(head.flags & DDE_FACKREQ)) {
        qw_global_free(data);
        return;
    }
    // The acknowledgement of an answer carries the item: its name must still be readable.
    if ((head.flags & DDE_FRESPONSE) && item && dde_atom_text(item).empty()) sys_error(180);
    if (positive && (head.flags & DDE_FRELEASE)) qw_global_free(data);
    dde_ack(partner, own, positive, item);
}

int dde_execute(QwGlobal command, QwHwnd partner, QwHwnd own) {
    QwHwnd top = partner;
    while (qw_get_window_long(top, GWL_STYLE) & WS_CHILD) top = qw_get_parent(top);
    qw_set_active_window(top);
    dde_state.execute = 1;
    qw_post(partner, WM_DDE_EXECUTE, own, (int64_t)command);
    while (dde_state.execute == 1 && dde_pump_one()) {}
    int state = dde_state.execute;
    dde_state.execute = 0;
    switch (state) {
    case 2: return 1;
    case 1:  // nobody can answer any more: refused
    case 3:
        qw_global_free(command);
        return 0;
    default: sys_error(187);
    }
}

void dde_post_notice(Word *p, uint32_t message, int code) {
    qw_post(sv_partner_window(p), message, sv_own_window(p), (int64_t)sv_atom(p, SVA_ITEM) << 16 | (code & 15));
}

bool dde_partner_same_kind(Word *p) {
    return p[SV_LINK_FORMAT] == 1 || sv_slot(p, SV_SLOT_ADVISE)[0] == 1;
}

// ---- Values ----

Word *sv_set_continuation(Word *p, int k) {
    uint16_t item = sv_atom(p, SVA_ITEM);
    QwHwnd partner = sv_partner_window(p), own = sv_own_window(p);
    while (sv_continuation(p) != SVK_IDLE) {
        // An open transaction nobody can finish any more is closed.
        if (!dde_pump_one()) {
            sv_set_continuation_code(p, SVK_IDLE);
            break;
        }
        p = sv_find_record(item, partner, own);
        if (!p || !dde_conv(p)) dde_fail(EN_VALUE, DDL_NO_VALUE);
    }
    sv_set_continuation_code(p, k);
    return p;
}

void sv_send_value(Word *p) {
    int slot = sv_byte(p, SVB_SEND_SLOT);
    sv_byte(p, SVB_SEND_SLOT) = SV_SLOT_ADVISE;
    int link = sv_byte(p, SVB_LINK);
    if (link == SV_LINK_HOT || link == SV_LINK_COLD) {
        slot = SV_SLOT_POKE;
        sv_slot(p, slot)[0] = p[SV_LINK_FORMAT];
        uint8_t *f = sv_slot_flags(p, slot);
        f[SVF_ACTIVE] = f[SVF_ACKREQ] = 1;
        f[SVF_DEFERRED] = 0;
    }
    int row = (int)sv_slot(p, slot)[0] - 1;
    const ExchangeFormat *fmt = exchange_format(row);
    uint8_t flags[3];
    memcpy(flags, sv_slot_flags(p, slot), 3);
    if (!flags[SVF_ACTIVE] || !fmt) return;
    uint16_t item = sv_atom(p, SVA_ITEM);
    QwHwnd partner = sv_partner_window(p), own = sv_own_window(p);
    uint16_t ackreq = flags[SVF_ACKREQ] ? DDE_FACKREQ : 0;
    if (slot != SV_SLOT_POKE && flags[SVF_DEFERRED]) {
        p = sv_set_continuation(p, SVK_CLEAR_DEFERRED);
        QwGlobal block = dde_block_new(DDE_FRELEASE | ackreq, fmt->format_id, 0);
        if (!block) sys_error(183);
        sv_slot(p, slot)[1] = block;
        qw_post(partner, WM_DDE_DATA, own, dde_pack_lparam(WM_DDE_DATA, block, item));
        if (!ackreq) dde_continue(p, true);
        return;
    }
    if (!fmt->size || !fmt->render || !p[SV_VALUE]) return;
    p = sv_set_continuation(p, SVK_IDLE);
    uint16_t response = slot == SV_SLOT_REQUEST ? DDE_FRESPONSE : 0;
    QwGlobal block = dde_render(p, row, DDE_FRELEASE | ackreq | response);
    p = sv_find_record(item, partner, own);
    if (!p) {
        qw_global_free(block);
        dde_fail(EN_VALUE, DDL_NO_VALUE);
    }
    sv_slot(p, slot)[1] = block;
    sv_set_continuation_code(p, slot == SV_SLOT_POKE ? SVK_POKE_ACK : SVK_DATA_ACK);
    uint32_t msg = slot == SV_SLOT_POKE ? WM_DDE_POKE : WM_DDE_DATA;
    qw_post(partner, msg, own, dde_pack_lparam(msg, block, item));
    if (!ackreq) dde_continue(p, true);
}

void sv_request_value(Word *p) {
    uint16_t item = sv_atom(p, SVA_ITEM);
    QwHwnd partner = sv_partner_window(p), own = sv_own_window(p);
    p = sv_set_continuation(p, SVK_REQUEST_VALUE);
    int row = p[SV_LINK_FORMAT] ? (int)p[SV_LINK_FORMAT] - 1 : 0;
    const ExchangeFormat *f = exchange_format(row);
    if (!f) f = exchange_format(0);
    qw_post(partner, WM_DDE_REQUEST, own, dde_pack_lparam(WM_DDE_REQUEST, f->format_id, item));
    LocalRoot saved;
    roots_link(&saved, Rslt());
    Rslt() = 0;
    while (p && !p[SV_VALUE] && dde_conv(p) && sv_continuation(p) == SVK_REQUEST_VALUE) {
        if (!dde_pump_one()) break;
        p = sv_find_record(item, partner, own);
    }
    roots_unlink(&saved);
    slot_release(&Rslt());
    Rslt() = saved.value;
    p = sv_find_record(item, partner, own);
    if (p) sv_set_continuation_code(p, SVK_IDLE);
    if (!p || !p[SV_VALUE]) dde_fail(EN_VALUE, DDL_NO_VALUE);
}

void sv_decode_data(Word *p, QwGlobal data, QwHwnd partner, QwHwnd own, uint16_t item) {
    slot_release(&p[SV_VALUE]);
    if (!data) return;
    DdeBlockHead head{};
    dde_block_head(data, &head);
    int row = exchange_format_row((uint16_t)head.format);
    if (row < 0) {
        status_error(u"Partner responded in unknown format");
        dde_fail(EN_NONCE, DDL_UNKNOWN_FORMAT);
    }
    const ExchangeFormat *f = exchange_format(row);
    size_t bytes;
    const uint8_t *d = dde_block_data(data, &bytes);
    MeasureResult m{};
    f->measure(d, bytes, &m);
    if (!m.words) dde_fail(EN_VALUE, DDL_NO_DATA);
    LocalRoot value;
    roots_link(&value);
    uint32_t en = err_guarded([&] { f->build(d, bytes, &m, &value.value); });
    if (en) {
        // A damaged value is refused: the partner hears no, the record's transaction ends.
        roots_unlink(&value);
        slot_release(&value.value);
        dde_ack_data(partner, own, data, item, false);
        if (Word *q = sv_find_record(item, partner, own)) sv_set_continuation_code(q, SVK_IDLE);
        err_raise(en, 0, 0, DDE_SOURCE, DDL_NO_DATA);
    }
    roots_unlink(&value);
    p = sv_find_record(item, partner, own);
    if (!p) return slot_release(&value.value);
    slot_release(&p[SV_VALUE]);
    p[SV_VALUE] = value.value;
}

// ---- Records and conversations ----

Word *dde_conversation_new(QwHwnd partner, QwHwnd own) {
    Word *c = indirect_alloc(SVC_WORDS, SVC_SUBTYPE);
    c[CV_PARTNER] = partner;
    c[CV_OWN] = own;
    c[CV_AWAIT] = 1;
    return c;
}

ReleaseAnswer sv_conversation_release(Word *c) {
    QwHwnd partner = (QwHwnd)c[CV_PARTNER], own = (QwHwnd)c[CV_OWN];
    // Nothing is pumped inside a release: the partner's reply, when it comes, ends the wait
    // in the window procedure (or finds the window gone).
    if (partner && qw_is_window(partner)) {
        if (c[CV_AWAIT]) dde_state.terminate_wait = partner;
        qw_post(partner, WM_DDE_TERMINATE, own, 0);
    }
    if (own && own != dde_state.listening && qw_is_window(own)) qw_destroy_window(own);
    return RELEASE_FREE;
}

QwHwnd sv_partner_window(Word *p) {
    Word *c = dde_conv(p);
    return c ? (QwHwnd)c[CV_PARTNER] : 0;
}

QwHwnd sv_own_window(Word *p) {
    Word *c = dde_conv(p);
    return c ? (QwHwnd)c[CV_OWN] : 0;
}

Word *sv_find_record(uint16_t item, uint32_t partner, uint32_t own, Word **conversation_out) {
    Word *found = nullptr, *conv = nullptr;
    for (Word w = sv_list_head(); ws_is_block(w); w = ws_ptr(w)[SV_NEXT]) {
        Word *q = ws_ptr(w);
        Word *c = dde_conv(q);
        bool pair = c && c[CV_PARTNER] == (Word)partner && c[CV_OWN] == (Word)own;
        if (pair) conv = c;
        if (sv_atom(q, SVA_ITEM) == item && (!c || pair)) found = q;
    }
    if (conversation_out) *conversation_out = conv;
    return found;
}

Word *sv_bind_record(uint16_t item, uint32_t partner, uint32_t own) {
    Word *conv;
    Word *p = sv_find_record(item, partner, own, &conv);
    if (!p) return nullptr;
    if (p[SV_CONVERSATION]) return dde_conv(p) == conv ? p : nullptr;
    if (conv) {
        ws_add_ref(ws_word(conv));
        p[SV_CONVERSATION] = ws_word(conv);
    } else {
        LocalRoot c;
        roots_link(&c, ws_word(dde_conversation_new(partner, own)));
        p = sv_find_record(item, partner, own);
        roots_unlink(&c);
        p[SV_CONVERSATION] = c.value;  // the new count passes to the record
    }
    sv_byte(p, SVB_STATE) = SV_STATE_OWN_SET;
    sv_counters.state_changed = true;
    return p;
}

void sv_unbind_record(Word *p) {
    sv_byte(p, SVB_CONTROL) = sv_byte(p, SVB_OWN_CONTROL);
    sv_byte(p, SVB_PARTNER_CONTROL) = 0;
    sv_byte(p, SVB_LINK) = SV_LINK_NONE;
    sv_set_continuation_code(p, SVK_IDLE);
    for (int s = 0; s < 3; s++) memset(sv_slot_flags(p, s), 0, 3);
    sv_counters.state_changed = true;
    slot_release(&p[SV_CONVERSATION]);
}

// ---- Pumping ----

bool dde_pump_one() {
    if (!qw_input_pending()) return false;
    msg_pump_once();
    return true;
}

void dde_reset() {
    if (qw_is_window(dde_state.listening)) qw_destroy_window(dde_state.listening);
    dde_state = DdeState{};
}
