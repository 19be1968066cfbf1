// Shared variables over DDE conversations with a scripted partner: a qwin window whose
// procedure answers initiates, advises, requests, pokes and executes as its script says, and
// records what it was sent. Also the global atom table and the DDE message layer below them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "harness.h"
#include "host/window/atoms.h"
#include "host/window/dde.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/symtab.h"
#include "partners/dde.h"
#include "partners/exchange.h"
#include "partners/sv.h"
#include "session/pump.h"

namespace {

// What the scripted partner does and what it saw.
struct SvtScript {
    bool answer_initiate = true;
    bool advise_ok = true, request_ok = true, poke_ok = true, execute_ok = true;
    int acks_received = 0, terminates = 0, executes = 0, advises = 0, requests = 0, pokes = 0;
    int data_received = 0, data_acked = 0;
    std::vector<uint32_t> seen;
};
SvtScript svt_script[2];
QwHwnd svt_partner[2];

int svt_index(QwHwnd h) { return h == svt_partner[1] ? 1 : 0; }

void svt_ack(QwHwnd h, QwHwnd to, bool ok, uint64_t second) {
    qw_post(to, WM_DDE_ACK, h, dde_pack_lparam(WM_DDE_ACK, ok ? DDE_FACK : 0, second));
}

// A block in the interpreter's own format holding the integer vector 7 8 9.
QwGlobal svt_value_block(uint16_t flags) {
    const ExchangeFormat *f = exchange_format(0);
    LocalRoot v;
    Word *a = ws_alloc_array(ET_INT32, 1, 3);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
    d[0] = 7, d[1] = 8, d[2] = 9;
    roots_link(&v, ws_word(a));
    uint64_t n = f->size(&v.value);
    QwGlobal b = dde_block_new(flags, f->format_id, (size_t)n);
    size_t room;
    f->render(&v.value, dde_block_data(b, &room), room);
    roots_unlink(&v);
    slot_release(&v.value);
    return b;
}

int64_t svt_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    SvtScript &s = svt_script[svt_index(h)];
    QwHwnd client = (QwHwnd)wp;
    uint64_t lo, hi;
    dde_unpack_lparam(msg, lp, &lo, &hi);
    s.seen.push_back(msg);
    switch (msg) {
    case WM_DDE_INITIATE:
        if (s.answer_initiate && client != h)
            qw_send(client, WM_DDE_ACK, h,
                    dde_pack_lparam(WM_DDE_ACK, qw_global_add_atom(u"app"), qw_global_add_atom(u"topic")));
        return 0;
    case WM_DDE_ADVISE:
        s.advises++;
        if (s.advise_ok) qw_global_free((QwGlobal)lo);
        svt_ack(h, client, s.advise_ok, hi);
        return 0;
    case WM_DDE_REQUEST:
        s.requests++;
        if (!s.request_ok) return svt_ack(h, client, false, hi), 0;
        qw_post(client, WM_DDE_DATA, h,
                dde_pack_lparam(WM_DDE_DATA, svt_value_block(DDE_FRESPONSE | DDE_FRELEASE | DDE_FACKREQ), hi));
        return 0;
    case WM_DDE_POKE:
        s.pokes++;
        if (s.poke_ok) qw_global_free((QwGlobal)lo);
        svt_ack(h, client, s.poke_ok, hi);
        return 0;
    case WM_DDE_DATA:
        s.data_received++;
        qw_global_free((QwGlobal)lo);
        svt_ack(h, client, true, hi);
        return 0;
    case WM_DDE_EXECUTE:
        s.executes++;
        svt_ack(h, client, s.execute_ok, (uint64_t)lp);
        return 0;
    case WM_DDE_ACK:
        s.acks_received++;
        return 0;
    case WM_DDE_TERMINATE:
        s.terminates++;
        qw_post(client, WM_DDE_TERMINATE, h, 0);
        return 0;
    default:
        return qw_def_window_proc(h, msg, wp, lp);
    }
}

// Kind-10 blocks of a subtype in the heap.
int svt_subtype, svt_count;
Word *svt_count_block(Word *p) {
    if (p[0] < 0 && ws_kind(p) == BK_INDIRECT && (int)((p[2] >> 4) & 0xFFF) == svt_subtype) svt_count++;
    return p;
}
int svt_blocks(int subtype) {
    svt_subtype = subtype;
    svt_count = 0;
    ws_walk_blocks(svt_count_block);
    return svt_count;
}

class SharedVar : public ::testing::Test {
protected:
    size_t atoms_before = 0;
    void SetUp() override {
        harness_begin();
        qwt_reset();
        dde_reset();
        for (SvtScript &s : svt_script) s = SvtScript{};
        QwClassInfo c{u"SvtPartner", svt_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
        svt_partner[0] = qw_create_window(0, u"SvtPartner", u"", 0, 0, 0, 0, 0, 0, 0, 0);
        svt_partner[1] = 0;
        atoms_before = qw_atom_count();
    }
    void TearDown() override {
        sv_lifecycle_handler(6);  // as a clear does: every name retracted
        dde_reset();
        qwt_reset();
        harness_end();
    }
    static Word *record(const char16_t *name) {
        Word *e = harness_symbol(name);
        if (!e || !ws_is_block(e[SYM_VALUE]) || ws_kind(ws_ptr(e[SYM_VALUE])) != BK_INDIRECT) return nullptr;
        return ws_ptr(e[SYM_VALUE]);
    }
    static int link(const char16_t *name) { return record(name) ? sv_byte(record(name), SVB_LINK) : -1; }
};

// The table is the process's: the atoms other tests made (registered messages among them, whose
// numbers their users keep) stay, so counts are taken from what was there.
TEST(SvAtoms, CountedCaseIgnoredAndDeleted) {
    size_t before = qw_atom_count();
    QwAtom a = qw_global_add_atom(u"Item");
    EXPECT_GE(a, QW_ATOM_FIRST);
    EXPECT_EQ(qw_global_add_atom(u"ITEM"), a);  // case ignored, counted twice
    EXPECT_EQ(qw_global_find_atom(u"item"), a);
    char16_t buf[8];
    EXPECT_EQ(qw_global_get_atom_name(a, buf, 8), 4);
    EXPECT_EQ(std::u16string(buf), u"Item");
    EXPECT_EQ(qw_global_get_atom_name(a, buf, 3), 2);  // cut to the buffer
    EXPECT_EQ(qw_global_delete_atom(a), 0);
    EXPECT_EQ(qw_atom_count(), before + 1);
    EXPECT_EQ(qw_global_delete_atom(a), 0);
    EXPECT_EQ(qw_atom_count(), before);
    EXPECT_EQ(qw_global_delete_atom(a), a);  // gone: the failure answer
    EXPECT_EQ(qw_global_add_atom(u""), 0);
    EXPECT_EQ(qw_global_add_atom(std::u16string(256, u'x').c_str()), 0);
    EXPECT_EQ(qw_global_get_atom_name(0x1234, buf, 8), 0);
}

TEST(SvDdeLayer, PackedParamsAndBlocks) {
    qwt_reset();
    uint64_t lo, hi;
    dde_unpack_lparam(WM_DDE_DATA, dde_pack_lparam(WM_DDE_DATA, 0xC001, 0xFFFFFFFFu), &lo, &hi);
    EXPECT_EQ(lo, 0xC001u);
    EXPECT_EQ(hi, 0xFFFFFFFFu);
    QwGlobal b = dde_block_new(DDE_FACKREQ | DDE_FRELEASE, 0xC005, 10);
    DdeBlockHead head;
    ASSERT_TRUE(dde_block_head(b, &head));
    EXPECT_EQ(head.flags, DDE_FACKREQ | DDE_FRELEASE);
    EXPECT_EQ((uint16_t)head.format, 0xC005);
    size_t n;
    EXPECT_NE(dde_block_data(b, &n), nullptr);
    EXPECT_EQ(n, 10u);
    qw_global_free(b);
    EXPECT_FALSE(dde_block_head(b, &head));  // stale
    EXPECT_EQ(dde_block_data(b, &n), nullptr);
    EXPECT_EQ(qwt_live(), 0u);
}

TEST_F(SharedVar, NobodyAnswersTheInitiate) {
    svt_script[0].answer_initiate = false;
    EXPECT_EQ(harness_shown({u"'DDE:app|topic' ⎕SVO 'X'", u"⎕SVO 'X'"}), "1\n1\n");
    EXPECT_EQ(record(u"X")[SV_CONVERSATION], 0);
    EXPECT_EQ(harness_shown({u"⎕SVR 'X'"}), "1\n");
    EXPECT_EQ(qw_atom_count(), atoms_before);
}

TEST_F(SharedVar, TwoServersTheFirstIsUsed) {
    svt_partner[1] = qw_create_window(0, u"SvtPartner", u"", 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(harness_shown({u"X←1", u"'DDE:app|topic' ⎕SVO 'X'"}), "2\n");
    QwHwnd used = sv_partner_window(record(u"X"));
    EXPECT_TRUE(used == svt_partner[0] || used == svt_partner[1]);
    SvtScript &other = svt_script[used == svt_partner[0] ? 1 : 0];
    EXPECT_EQ(other.advises, 0);  // its answer was ignored
    // Both answers' atoms were deleted: only the record's own remain until it goes.
    EXPECT_EQ(harness_shown({u"⎕SVR 'X'"}), "2\n");
    EXPECT_EQ(qw_atom_count(), atoms_before);
}

TEST_F(SharedVar, LinkNegotiation) {
    struct Case {
        bool advise, request, poke;
        int link, degree;
    } cases[] = {
        {true, true, true, SV_LINK_HOT, 2},
        {false, true, true, SV_LINK_COLD, 2},
        {false, false, true, SV_LINK_COLD, 2},
        {false, false, false, SV_LINK_NONE, 1},
    };
    for (const Case &c : cases) {
        svt_script[0] = SvtScript{};
        svt_script[0].advise_ok = c.advise;
        svt_script[0].request_ok = c.request;
        svt_script[0].poke_ok = c.poke;
        std::string degree = std::to_string(c.degree) + "\n";
        EXPECT_EQ(harness_shown({u"X←⍳4", u"'DDE:app|topic' ⎕SVO 'X'"}), degree);
        EXPECT_EQ(link(u"X"), c.link);
        if (c.link == SV_LINK_NONE) {
            EXPECT_EQ(record(u"X")[SV_CONVERSATION], 0);
        }
        // The cold link by request took the partner's value.
        if (!c.advise && c.request) {
            EXPECT_EQ(harness_shown({u"X"}), "7 8 9\n");
        }
        EXPECT_EQ(harness_shown({u"⎕SVR 'X'", u"⎕EX 'X'"}), degree);
        msg_pump_pending();
    }
    EXPECT_EQ(svt_blocks(SV_SUBTYPE), 0);
    EXPECT_EQ(svt_blocks(SVC_SUBTYPE), 0);
    EXPECT_EQ(qw_atom_count(), atoms_before);
}

TEST_F(SharedVar, ExecuteFromPartnerRefusedTerminateUnbinds) {
    EXPECT_EQ(harness_shown({u"X←1 ⋄ Y←2", u"'DDE:app|topic' ⎕SVO 'X'"}), "2\n");
    // Nobody answers the second initiate: Y joins X's conversation.
    svt_script[0].answer_initiate = false;
    EXPECT_EQ(harness_shown({u"'DDE:app|topic' ⎕SVO 'Y'"}), "2\n");
    QwHwnd own = sv_own_window(record(u"X"));
    ASSERT_EQ(own, sv_own_window(record(u"Y")));  // one conversation
    QwGlobal cmd = qw_global_alloc(GMEM_DDESHARE, 4);
    qw_post(own, WM_DDE_EXECUTE, svt_partner[0], (int64_t)cmd);
    int acks = svt_script[0].acks_received;
    msg_pump_pending();
    EXPECT_EQ(svt_script[0].acks_received, acks + 1);
    qw_global_free(cmd);
    int terminates = svt_script[0].terminates;
    qw_post(own, WM_DDE_TERMINATE, svt_partner[0], 0);
    msg_pump_pending();
    EXPECT_EQ(svt_script[0].terminates, terminates + 1);  // answered at once
    EXPECT_EQ(harness_shown({u"⎕SVO 2 1⍴'XY'", u"X Y"}), "1 1\n1 2\n");
    EXPECT_EQ(svt_blocks(SVC_SUBTYPE), 0);
    EXPECT_FALSE(qw_is_window(own));
}

TEST_F(SharedVar, HeldUpdateAcknowledgedAtNextReference) {
    svt_script[0].advise_ok = false;  // a cold link by request
    EXPECT_EQ(harness_shown({u"'DDE:app|topic' ⎕SVO 'X'", u"X"}), "2\n7 8 9\n");
    QwHwnd own = sv_own_window(record(u"X"));
    uint16_t item = sv_atom(record(u"X"), SVA_ITEM);
    auto update = [&] {
        qw_post(own, WM_DDE_DATA, svt_partner[0],
                dde_pack_lparam(WM_DDE_DATA, svt_value_block(DDE_FACKREQ | DDE_FRELEASE), item));
        msg_pump_pending();
    };
    sv_byte(record(u"X"), SVB_LINK) = SV_LINK_NONE;  // the partner updates as a server would
    update();
    EXPECT_EQ(sv_byte(record(u"X"), SVB_STATE), SV_STATE_PARTNER_SET);
    EXPECT_EQ(harness_shown({u"0 1 0 0 ⎕SVC 'X'"}), "0 1 0 0\n");
    int acks = svt_script[0].acks_received;
    update();  // unused previous value, column 2 set: held back
    EXPECT_EQ(sv_byte(record(u"X"), SVB_PENDING), 2);
    EXPECT_EQ(svt_script[0].acks_received, acks);
    EXPECT_EQ(harness_shown({u"X"}), "7 8 9\n");  // the reference re-posts it
    msg_pump_pending();
    EXPECT_EQ(svt_script[0].acks_received, acks + 1);
    EXPECT_EQ(sv_counters.reposted, 0u);
}

TEST_F(SharedVar, ExecuteVariable) {
    EXPECT_EQ(harness_shown({u"'DDE:app|topic' ⎕SVO 'E ⍎'", u"E←'cmd'", u"E"}), "2\n1\n");
    EXPECT_EQ(svt_script[0].executes, 1);
    EXPECT_EQ(svt_script[0].advises, 0);  // no item: no advise
    svt_script[0].execute_ok = false;
    EXPECT_EQ(harness_shown({u"E←'no'", u"E"}), "0\n");
    EXPECT_EQ(harness_shown({u"E←1 2", u"E←⎕UCS 300"}), "error 11\nerror 11\n");
    EXPECT_EQ(svt_script[0].executes, 2);
    EXPECT_EQ(qw_global_count(), 0u);  // every command block freed
}

TEST_F(SharedVar, WaitFindsItsRecordAgain) {
    svt_script[0].advise_ok = false;
    EXPECT_EQ(harness_shown({u"'DDE:app|topic' ⎕SVO 'X'", u"X", u"0 0 1 0 ⎕SVC 'X'"}), "2\n7 8 9\n0 0 1 0\n");
    // A reference waits for the partner's next value; the partner terminates meanwhile.
    sv_byte(record(u"X"), SVB_STATE) = SV_STATE_USED;
    qw_post(sv_own_window(record(u"X")), WM_DDE_TERMINATE, svt_partner[0], 0);
    EXPECT_EQ(harness_shown({u"X"}), "error 6\n");
    EXPECT_EQ(harness_shown({u"⎕SVO 'X'"}), "1\n");
}

TEST_F(SharedVar, RetractionFreesRecordsAndConversations) {
    EXPECT_EQ(harness_shown({u"X←1", u"'DDE:app|topic' ⎕SVO 'X'", u"'DDE:' ⎕SVO 'X'"}), "2\n2\n");
    EXPECT_EQ(svt_blocks(SV_SUBTYPE), 1);
    EXPECT_EQ(svt_blocks(SVC_SUBTYPE), 1);
    // The retraction is posted to the conversation window and done by the wait for idle.
    EXPECT_EQ(harness_shown({u"⎕SVR 'X'", u"X"}), "2\n1\n");
    EXPECT_EQ(sv_counters.pending_retractions, 0u);
    EXPECT_EQ(svt_blocks(SV_SUBTYPE), 0);
    EXPECT_EQ(svt_blocks(SVC_SUBTYPE), 0);
    EXPECT_EQ(sv_list_head(), 0);
    // Erasing a shared name retracts it too.
    EXPECT_EQ(harness_shown({u"'DDE:' ⎕SVO 'X'", u"⎕EX 'X'"}), "1\n");
    EXPECT_EQ(svt_blocks(SV_SUBTYPE), 0);
    EXPECT_EQ(qw_atom_count(), atoms_before);
}

TEST_F(SharedVar, WaitIdleKeepsTheRegisters) {
    EXPECT_EQ(harness_shown({u"X←1", u"'DDE:app|topic' ⎕SVO 'X'"}), "2\n");
    Word *e = harness_symbol(u"X");
    Word cell = e[SYM_VALUE];
    e[SYM_VALUE] = ws_ptr(cell)[SV_VALUE];
    ws_ptr(cell)[SV_VALUE] = 0;
    Word *l = ws_alloc_array(ET_INT32, 0, 1), *r = ws_alloc_array(ET_INT32, 0, 1);
    Larg() = ws_word(l);
    Rarg() = ws_word(r);
    slot_release(&cell);  // the last other reference: the retraction is posted
    EXPECT_EQ(sv_counters.pending_retractions, 1u);
    sv_wait_idle();
    EXPECT_EQ(sv_counters.pending_retractions, 0u);
    EXPECT_EQ(Larg(), ws_word(l));
    EXPECT_EQ(Rarg(), ws_word(r));
    EXPECT_EQ(svt_blocks(SV_SUBTYPE), 0);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(SharedVar, DamagedDataRefusedAndIndexedAssignOfPartnerValue) {
    EXPECT_EQ(harness_shown({u"X←1", u"'DDE:app|topic' ⎕SVO 'X'"}), "2\n");  // a hot link
    EXPECT_TRUE(sv_counters.state_changed);
    QwHwnd own = sv_own_window(record(u"X"));
    uint16_t item = sv_atom(record(u"X"), SVA_ITEM);
    // A notice of a new value: the value is dropped, the next use asks for it.
    qw_post(own, WM_DDE_DATA, svt_partner[0],
            dde_pack_lparam(WM_DDE_DATA, dde_block_new(DDE_FACKREQ | DDE_FRELEASE, exchange_format(0)->format_id, 0), item));
    msg_pump_pending();
    EXPECT_EQ(record(u"X")[SV_VALUE], 0);
    svt_script[0].request_ok = false;
    EXPECT_EQ(harness_shown({u"X[1]←5"}), "error 16\n");
    // Bytes that are no value in the format: DOMAIN ERROR, the partner hears no.
    sv_byte(record(u"X"), SVB_LINK) = SV_LINK_NONE;
    QwGlobal junk = dde_block_new(DDE_FACKREQ | DDE_FRELEASE, exchange_format(0)->format_id, 40);
    size_t n;
    uint8_t *bytes = dde_block_data(junk, &n);
    memset(bytes, 0x5A, n);
    qw_post(own, WM_DDE_DATA, svt_partner[0], dde_pack_lparam(WM_DDE_DATA, junk, item));
    int acks = svt_script[0].acks_received;
    err_main_started = 1;  // as inside the main loop, where the pump runs
    EXPECT_EQ(err_guarded([] { msg_pump_pending(); }), (uint32_t)EN_DOMAIN);
    err_main_started = 0;
    msg_pump_pending();
    EXPECT_EQ(svt_script[0].acks_received, acks + 1);
    qw_global_free(junk);  // refused: the sender's again
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(SharedVar, FailedAtomDeletionAsksAtCheckLevelTwo) {
    uint32_t saved = ws_debug_flags;
    dde_atom_delete(0x1234);  // level 0: nothing asked
    ws_debug_flags |= 0x2;
    qwt_answer(IDNO);
    dde_atom_delete(0x1234);  // No: the situation is ignored
    EXPECT_EQ(qwt_answers_left(), 0u);
    ws_debug_flags = saved;
}

TEST_F(SharedVar, ClearRetractsEveryName) {
    EXPECT_EQ(harness_shown({u"X←1 ⋄ Y←2", u"'DDE:app|topic' ⎕SVO 'X'", u"'DDE:' ⎕SVO 'Y'"}), "2\n1\n");
    sv_lifecycle_handler(6);  // the discard before a clear
    EXPECT_EQ(harness_shown({u"⎕SVO 2 1⍴'XY'", u"X Y"}), "0 0\n1 2\n");
    EXPECT_EQ(sv_list_head(), 0);
    EXPECT_EQ(svt_blocks(SVC_SUBTYPE), 0);
    EXPECT_EQ(qw_atom_count(), atoms_before);
}

}  // namespace
