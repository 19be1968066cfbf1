// The TCPSocket object on 127.0.0.1: properties and the target they derive, states and
// notifications through qwin's pump (the virtual clock; waits end as soon as loopback I/O is
// ready), and data in the three styles.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "err.h"
#include "gui/glue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "host/system/wsa.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "partners/tcp.h"
#include "search/match.h"
#include "sockettest.h"
#include "statuscapture.h"

namespace {

void tcpsocket_drain(int fd, uint32_t, void *ctx) {
    char buf[65536];
    ssize_t r;
    while ((r = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) *static_cast<size_t *>(ctx) += (size_t)r;
}

struct TcpEv {
    Word index;
    int event;
    Word param;
    Word data;  // the record's Data (TCPRecv's three items, TCPError's call name), counted
};

struct TcpSocketTest : ::testing::Test {
    int saved_started = 0;
    std::vector<TcpEv> events;
    std::vector<int> plain;  // plain sockets the test made

    void SetUp() override {
        harness_begin();
        saved_started = err_main_started;
        sockettest_begin();
    }
    void TearDown() override {
        // The look-up threads end, and their wakes are taken here, not by a later test's wait.
        while (wsa_lookups_running()) qw_wait(10, QW_WAIT_REAL_TIMEOUT);
        err_guarded([] {
            QwMsg m;
            while (qw_peek(&m, 0, 0, 0, PM_REMOVE)) qw_dispatch(&m);
        });
        qw_wait(0, QW_WAIT_REAL_TIMEOUT);
        drop_events();
        tcp_staging_clear(&tcp_staging);
        gui_destroy_all_objects();
        gui_props_reset_defaults(0, 0);
        slot_release(&root_slot(RT_GUI_OBJECTS));
        for (int fd : plain) close(fd);
        sockettest_end();
        err_main_started = saved_started;
        harness_end();
    }
    void drop_events() {
        for (TcpEv &e : events) slot_release(&e.data);
        events.clear();
    }

    static Word text(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }
    static Word number(int64_t v) { return ws_word(pk_int64_scalar(v)); }
    struct Prop {
        int property;
        Word value;
    };
    // Stages the properties and makes a TCPSocket; answers the index, 0 with the error number
    // in en and its status line in message when it failed.
    // The events named are bound (action 1) from the start.
    Word make(std::vector<Prop> props, std::vector<int> evs = {}, uint32_t *en = nullptr,
              std::string *message = nullptr) {
        gui_props_reset_defaults(GC_TCPSOCKET, GC_TCPSOCKET);
        gui_staging.parent = GUI_ROOT;
        evt_bind_event(0, 0, 0, 0, 0);
        for (int ev : evs) evt_bind_event(ev, EA_RUN, 0, 0, 0);
        Word index = 0;
        status_capture_begin();
        uint32_t e = err_guarded([&] {
            for (Prop &p : props) tcp_parse_property(&tcp_staging, p.property, ws_ptr(p.value));
            ns_push_frame();
            index = gui_create_object(1);
            ns_pop_frame();
        });
        std::string err = status_capture_end();
        for (Prop &p : props) slot_release(&p.value);
        tcp_staging_clear(&tcp_staging);
        evt_bind_event(0, 0, 0, 0, 0);
        if (en) *en = e;
        if (message) *message = err;
        if (e) return 0;
        return index;
    }
    // ⎕WS of one property: parse and apply; the status line of a failure.
    std::string set(Word index, int property, Word value, uint32_t *en = nullptr) {
        status_capture_begin();
        uint32_t e = err_guarded([&] {
            tcp_parse_property(&tcp_staging, property, ws_ptr(value));
            tcp_apply_property(&tcp_staging, index, property);
        });
        std::string err = status_capture_end();
        slot_release(&value);
        tcp_staging_clear(&tcp_staging);
        if (en) *en = e;
        return err;
    }
    static std::string get_text(Word index, int property) {
        Word v = ws_word(tcp_get_property(index, property));
        char32_t buf[256];
        pk_chars_to_str32(ws_ptr(v), buf, 255);
        slot_release(&v);
        std::string out;
        for (char32_t *c = buf; *c; c++) out += (char)*c;
        return out;
    }
    static int64_t get_int(Word index, int property) {
        Word v = ws_word(tcp_get_property(index, property));
        int64_t r = pk_item_as_int(ws_ptr(v), 0, -99);
        slot_release(&v);
        return r;
    }
    // Moves the queued events into events (in order).
    void take_events() {
        Word *head = &ws_array_data(ws_ptr(root_slot(RT_GUI_OBJECTS)))[GUI_TABLE_EVENTS];
        for (Word e = *head; ws_is_block(e); e = ws_ptr(e)[GER_NEXT]) {
            Word *r = ws_ptr(e);
            events.push_back({r[GER_INDEX], (int)r[GER_EVENT], r[GER_PARAMS], ws_counted(r[GER_DATA])});
        }
        slot_release(head);
    }
    int count(Word index, int event) {
        int n = 0;
        for (TcpEv &e : events) n += e.index == index && e.event == event;
        return n;
    }
    const TcpEv *find(Word index, int event) {
        for (TcpEv &e : events)
            if (e.index == index && e.event == event) return &e;
        return nullptr;
    }
    // Dispatches messages (waiting for loopback readiness, at most a bounded real time) until
    // done answers true; false when it never did.
    template <class Done> bool pump(Done done, int rounds = 2000) {
        for (int i = 0; i < rounds; i++) {
            take_events();
            if (done()) return true;
            QwMsg m;
            if (qw_peek(&m, 0, 0, 0, PM_REMOVE)) {
                qw_dispatch(&m);
                continue;
            }
            if (qw_wait(2000, QW_WAIT_REAL_TIMEOUT) == QW_WAIT_TIMEOUT) break;
        }
        take_events();
        return done();
    }
    // A plain listening socket on 127.0.0.1; its port in host order.
    int plain_listener(uint16_t *port) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind_ok(fd, a);
        listen(fd, 5);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
        *port = ntohs(a.sin_port);
        plain.push_back(fd);
        return fd;
    }
    static void bind_ok(int fd, sockaddr_in a) {
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    }
    // A TCPSocket client connected to a plain peer: the client's index, the peer in *peer.
    Word client_with_peer(std::vector<Prop> more, int *peer,
                          std::vector<int> evs = {TE_CONNECT, TE_RECV, TE_READY, TE_CLOSE, TE_ERROR}) {
        uint16_t port;
        int l = plain_listener(&port);
        std::vector<Prop> props = {{TP_REMOTE_ADDR, text(u"127.0.0.1")}, {TP_REMOTE_PORT, number(port)}};
        props.insert(props.end(), more.begin(), more.end());
        Word c = make(props, evs);
        *peer = accept(l, nullptr, nullptr);
        plain.push_back(*peer);
        bool ready = std::find(evs.begin(), evs.end(), TE_READY) != evs.end();
        EXPECT_TRUE(pump([&] { return tcp_rec(c) && tcp_rec(c)->current_state == TS_CONNECTED && (!ready || count(c, TE_READY)); }));
        return c;
    }
    // Resolves a received value in a local root; answers the error number, 0 when it gave a
    // value equal to *expected (when given).
    static uint32_t resolve(Word value, Word *expected) {
        LocalRoot g;
        roots_link(&g, ws_counted(value));
        uint32_t en = err_guarded([&] { fsup_resolve_required(&g.value); });
        if (!en && expected) {
            EXPECT_EQ(ws_kind(ws_ptr(g.value)), BK_NESTED);
            EXPECT_TRUE(arrays_match(g.value, *expected));
        }
        roots_unlink(&g);
        slot_release(&g.value);
        return en;
    }
    // Item i of a TCPRecv's data.
    static Word *item(const TcpEv *e, int i) { return ws_ptr(ws_array_data(ws_ptr(e->data))[i]); }
    static std::u32string chars_of(Word *v) {
        char32_t buf[4096];
        int64_t n = pk_chars_to_str32(v, buf, 4095);
        return std::u32string(buf, (size_t)n);
    }
    static std::string peer_read(int fd, size_t n) {
        std::string out(n, 0);
        size_t at = 0;
        while (at < n) {
            ssize_t r = recv(fd, &out[at], n - at, 0);
            if (r <= 0) break;
            at += (size_t)r;
        }
        out.resize(at);
        return out;
    }
    static Word surrogate() {
        Word *a = ws_alloc_array(ET_CHAR32, 1, 1);
        *reinterpret_cast<uint32_t *>(ws_array_data(a)) = 0xD800;
        return ws_word(a);
    }
    static Word raw(std::vector<int> v) {
        Word *a = ws_alloc_array(ET_INT32, 1, (Word)v.size());
        memcpy(ws_array_data(a), v.data(), v.size() * 4);
        return ws_word(a);
    }
    // TCPSend's event message: the object, "TCPSend" and the further items.
    static Word send_message(std::vector<Word> further) {
        LocalRoot hold;
        roots_link(&hold, ws_word(ws_alloc_array(ET_POINTER, 1, 2 + (Word)further.size())));
        Word *d = ws_array_data(ws_ptr(hold.value));
        for (size_t i = 0; i < 2 + further.size(); i++) d[i] = 0;
        d[0] = ws_word(pk_int_scalar(0));
        d = ws_array_data(ws_ptr(hold.value));
        d[1] = ws_word(pk_vector_from_wstr(u"TCPSend"));
        d = ws_array_data(ws_ptr(hold.value));
        for (size_t i = 0; i < further.size(); i++) d[2 + i] = further[i];
        roots_unlink(&hold);
        return hold.value;
    }
    uint32_t send(Word index, std::vector<Word> further, std::string *message = nullptr) {
        Word m = send_message(further);
        status_capture_begin();
        uint32_t en = err_guarded([&] { tcp_send_method(index, ws_ptr(m)); });
        std::string err = status_capture_end();
        if (message) *message = err;
        slot_release(&m);
        return en;
    }
};

// ---- Properties ----

TEST_F(TcpSocketTest, PropertiesDeriveTheTargetOrAreRefused) {
    struct Case {
        std::vector<std::pair<int, const char16_t *>> texts;
        std::vector<std::pair<int, int64_t>> numbers;
        const char *target;   // TargetState read back, or null
        const char *message;  // the status line of a refusal, or null
    } cases[] = {
        {{{TP_REMOTE_ADDR, u"127.0.0.1"}}, {{TP_REMOTE_PORT, 9}}, "Client", nullptr},
        {{{TP_LOCAL_ADDR, u"127.0.0.1"}}, {{TP_LOCAL_PORT, 0}}, "Server", nullptr},
        {{{TP_LOCAL_PORT_NAME, u"echo"}}, {}, nullptr, "Can't set TargetState to Null."},
        {{{TP_SOCKET_TYPE, u"udp"}, {TP_LOCAL_ADDR, u"127.0.0.1"}}, {{TP_LOCAL_PORT, 0}}, "Bound", nullptr},
        {{{TP_SOCKET_TYPE, u"udp"}}, {}, "Open", nullptr},
        {{}, {{TP_LOCAL_PORT, 0}, {TP_REMOTE_PORT, 9}}, nullptr, "Can't set both local and remote values."},
        {{{TP_TARGET_STATE, u"listen"}, {TP_LOCAL_ADDR, u"127.0.0.1"}}, {{TP_LOCAL_PORT, 0}}, "Listening", nullptr},
        {{{TP_TARGET_STATE, u"listening"}}, {}, nullptr, "Invalid TargetState."},
        {{{TP_SOCKET_TYPE, u"bogus"}}, {}, nullptr, "Invalid SocketType."},
        {{{TP_STYLE, u"char"}, {TP_ENCODING, u"classic"}, {TP_REMOTE_ADDR, u"127.0.0.1"}}, {{TP_REMOTE_PORT, 9}},
         nullptr, "SocketStyle not compatible with SocketEncoding."},
        {{{TP_SOCKET_TYPE, u"udp"}, {TP_STYLE, u"apl"}}, {}, nullptr, "SocketStyle APL not valid for UDP socket."},
        {{}, {{TP_LOCAL_PORT, 65536}}, nullptr, "Port value out of range."},
        {{}, {{TP_LOCAL_PORT, -1}}, nullptr, "Port value out of range."},
        {{{TP_CURRENT_STATE, u"open"}}, {}, nullptr, "CurrentState is a read only property."},
    };
    for (const Case &c : cases) {
        std::vector<Prop> props;
        for (auto &t : c.texts) props.push_back({t.first, text(t.second)});
        for (auto &n : c.numbers) props.push_back({n.first, number(n.second)});
        uint32_t en = 0;
        std::string message;
        Word index = make(props, {}, &en, &message);
        if (c.message) {
            EXPECT_EQ(en, (uint32_t)EN_DOMAIN) << c.message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_EQ(index, 0);
        } else {
            ASSERT_NE(index, 0) << message;
            EXPECT_EQ(get_text(index, TP_TARGET_STATE), c.target);
            gui_destroy_object(index);
        }
    }
}

TEST_F(TcpSocketTest, TypesStylesAndEncodingsReadBack) {
    Word u = make({{TP_SOCKET_TYPE, text(u"DGRAM")}});
    EXPECT_EQ(get_text(u, TP_SOCKET_TYPE), "Udp");
    Word v = make({{TP_SOCKET_TYPE, text(u"u d p")}});
    EXPECT_EQ(get_text(v, TP_SOCKET_TYPE), "Udp");
    EXPECT_EQ(get_text(v, TP_CURRENT_STATE), "Open");
    Word a = make({{TP_STYLE, text(u"APL")}, {TP_REMOTE_ADDR, text(u"127.0.0.1")}, {TP_REMOTE_PORT, number(9)}});
    EXPECT_EQ(get_text(a, TP_STYLE), "Apl");
    EXPECT_EQ(get_text(a, TP_ENCODING), "Classic");
    EXPECT_EQ(get_text(a, TP_SOCKET_TYPE), "Stream");
    Word n = make({{TP_REMOTE_ADDR_NAME, text(u"Local Host")}, {TP_REMOTE_PORT, number(9)}});
    EXPECT_EQ(get_text(n, TP_REMOTE_ADDR_NAME), "localhost");
}

TEST_F(TcpSocketTest, Addresses) {
    struct Case {
        const char16_t *text;
        uint32_t addr;  // network order
        bool ok;
    } cases[] = {
        {u"inaddr_any", 0, true},
        {u"", 0, true},
        {u"4294967295", 0xFFFFFFFFu, true},
        {u"INADDR_BROADCAST", 0xFFFFFFFFu, true},
        {u"255.255.65535", 0xFFFFFFFFu, true},
        {u"1.2.3", inet_addr("1.2.3"), true},
        {u"127.0.0.1", htonl(INADDR_LOOPBACK), true},
        {u"host name", 0, false},
    };
    for (const Case &c : cases) {
        Word v = text(c.text);
        uint32_t got = 0;
        status_capture_begin();
        uint32_t en = err_guarded([&] { got = tcp_parse_address(ws_ptr(v)); });
        std::string message = status_capture_end();
        slot_release(&v);
        if (c.ok) {
            EXPECT_EQ(en, 0u);
            EXPECT_EQ(got, c.addr);
        } else {
            EXPECT_EQ(en, (uint32_t)EN_DOMAIN);
            EXPECT_NE(message.find("Invalid address."), std::string::npos);
        }
    }
    Word wide = ws_word(pk_vector_from_str32(U"1.2.\u0100"));
    status_capture_begin();
    uint32_t en = err_guarded([&] { tcp_parse_address(ws_ptr(wide)); });
    EXPECT_NE(status_capture_end().find("Invalid character."), std::string::npos);
    EXPECT_EQ(en, (uint32_t)EN_DOMAIN);
    slot_release(&wide);
}

TEST_F(TcpSocketTest, TargetCannotBeLoweredAndADeadSocketReadsClosed) {
    Word s = make({{TP_LOCAL_ADDR, text(u"127.0.0.1")}, {TP_LOCAL_PORT, number(0)}});
    EXPECT_EQ(get_text(s, TP_CURRENT_STATE), "Listening");
    EXPECT_NE(get_int(s, TP_LOCAL_PORT), 0);  // the port the system chose
    uint32_t en = 0;
    EXPECT_NE(set(s, TP_TARGET_STATE, text(u"open"), &en).find("Can't reduce TargetState."), std::string::npos);
    EXPECT_EQ(en, (uint32_t)EN_DOMAIN);
    EXPECT_NE(set(s, TP_LOCAL_PORT, number(5), &en).find("Changes illegal after socket is bound."), std::string::npos);
    // The socket goes behind the object's back: its states read Closed.
    int fd = (int)tcp_rec(s)->socket;
    wsa_forget(fd);
    close(fd);
    EXPECT_EQ(get_text(s, TP_CURRENT_STATE), "Closed");
    EXPECT_EQ(get_text(s, TP_TARGET_STATE), "Closed");
    tcp_rec(s)->socket = -1;
}

// ---- States and notifications ----

TEST_F(TcpSocketTest, ServerAcceptsAndHandsItsListenerOn) {
    Word s = make({{TP_LOCAL_ADDR, text(u"127.0.0.1")}, {TP_LOCAL_PORT, number(0)}}, {TE_ACCEPT});
    ASSERT_NE(s, 0);
    int64_t listener = tcp_rec(s)->socket;
    int64_t port = get_int(s, TP_LOCAL_PORT);
    Word c = make({{TP_REMOTE_ADDR, text(u"127.0.0.1")}, {TP_REMOTE_PORT, number(port)}}, {TE_CONNECT});
    ASSERT_TRUE(pump([&] { return count(s, TE_ACCEPT) && count(c, TE_CONNECT); }));
    const TcpEv *acc = find(s, TE_ACCEPT);
    EXPECT_EQ(acc->param, listener);
    // The listening object is now the connection, and keeps its name's object index.
    EXPECT_EQ(get_text(s, TP_CURRENT_STATE), "Connected");
    EXPECT_EQ(tcp_rec(s)->listener, listener);
    // Found by either socket: the connection and the listener it keeps.
    int64_t connection = tcp_rec(s)->socket, client = tcp_rec(c)->socket, unknown = listener + 1000;
    EXPECT_EQ(gui_find_object(tcp_match_socket, &connection), s);
    EXPECT_EQ(gui_find_object(tcp_match_socket, &client), c);
    EXPECT_EQ(gui_find_object(tcp_match_listener, &listener), s);
    EXPECT_EQ(gui_find_object(tcp_match_socket, &listener), 0);
    EXPECT_EQ(gui_find_object(tcp_match_listener, &unknown), 0);
    EXPECT_EQ(tcp_find_by_socket(connection), s);
    EXPECT_EQ(get_int(s, TP_REMOTE_PORT), get_int(c, TP_LOCAL_PORT));
    EXPECT_EQ(get_text(c, TP_LOCAL_ADDR), "127.0.0.1");  // not the stored 0
    Word host = tcp_default_action(c, TE_GET_HOST_ID);
    EXPECT_EQ(chars_of(ws_ptr(host)), U"127.0.0.1");
    slot_release(&host);
    status_capture_begin();
    EXPECT_EQ(err_guarded([&] { tcp_default_action(c, TE_SEND_PICTURE); }), (uint32_t)EN_NONCE);
    EXPECT_NE(status_capture_end().find("Illegal socket style."), std::string::npos);
    // A new object takes the listener over and goes on listening.
    uint32_t en = 0;
    std::string message;
    Word bogus = make({{TP_SOCKET_NUMBER, number(listener + 1000)}}, {}, &en, &message);
    EXPECT_EQ(bogus, 0);
    EXPECT_NE(message.find("Invalid SocketNumber."), std::string::npos);
    Word l = make({{TP_SOCKET_NUMBER, number(listener)}}, {TE_ACCEPT});
    ASSERT_NE(l, 0);
    EXPECT_EQ(get_text(l, TP_CURRENT_STATE), "Listening");
    EXPECT_EQ(get_int(l, TP_LOCAL_PORT), port);
    EXPECT_EQ(tcp_rec(s)->listener, -1);
    tcp_default_action(s, TE_ACCEPT);  // nothing is left to detach
    EXPECT_EQ(tcp_rec(l)->socket, listener);
    // It accepts the next client.
    Word c2 = make({{TP_REMOTE_ADDR, text(u"127.0.0.1")}, {TP_REMOTE_PORT, number(port)}});
    ASSERT_TRUE(pump([&] { return count(l, TE_ACCEPT) && tcp_rec(c2)->current_state == TS_CONNECTED; }));
    EXPECT_EQ(get_text(c2, TP_CURRENT_STATE), "Connected");
}

TEST_F(TcpSocketTest, WithoutAnAcceptBindingTheListenerCloses) {
    Word s = make({{TP_LOCAL_ADDR, text(u"127.0.0.1")}, {TP_LOCAL_PORT, number(0)}});
    int64_t listener = tcp_rec(s)->socket;
    Word c = make({{TP_REMOTE_ADDR, text(u"127.0.0.1")}, {TP_REMOTE_PORT, number(get_int(s, TP_LOCAL_PORT))}},
                  {TE_CONNECT});
    ASSERT_TRUE(pump([&] { return tcp_rec(s) && tcp_rec(s)->current_state == TS_CONNECTED && count(c, TE_CONNECT); }));
    EXPECT_EQ(tcp_rec(s)->listener, -1);
    EXPECT_EQ(fcntl((int)listener, F_GETFD), -1);  // closed
}

TEST_F(TcpSocketTest, LookUpsRaiseTheirEventsOrAResolveError) {
    Word c = make({{TP_REMOTE_ADDR_NAME, text(u"localhost")}, {TP_REMOTE_PORT_NAME, text(u"echo")}},
                  {TE_GOT_ADDR, TE_GOT_PORT, TE_ERROR, TE_CONNECT});
    ASSERT_NE(c, 0);
    ASSERT_TRUE(pump([&] { return count(c, TE_GOT_ADDR) && count(c, TE_GOT_PORT); }));
    EXPECT_EQ(get_text(c, TP_REMOTE_ADDR), "127.0.0.1");
    EXPECT_EQ(ntohs(tcp_rec(c)->remote_port), 7);
    Word d = make({{TP_REMOTE_ADDR, text(u"127.0.0.1")}, {TP_REMOTE_PORT_NAME, text(u"no-such-service")}},
                  {TE_ERROR});
    ASSERT_TRUE(pump([&] { return count(d, TE_ERROR) > 0; }));
    const TcpEv *e = find(d, TE_ERROR);
    EXPECT_EQ(chars_of(ws_ptr(e->data)), U"RESOLVE");
    EXPECT_EQ(get_text(d, TP_CURRENT_STATE), "Closed");
    // A cancelled look-up's answer is dropped: the object went before it came.
    Word g = make({{TP_REMOTE_ADDR, text(u"127.0.0.1")}, {TP_REMOTE_PORT_NAME, text(u"http")}});
    uint64_t task = tcp_rec(g)->lookups[TL_REMOTE_PORT].task;
    EXPECT_NE(task, 0u);
    gui_destroy_object(g);
    status_capture_begin();
    pump([&] { return false; }, 1);
    EXPECT_EQ(status_capture_end(), "");
}

// A loaded TCPSocket comes back when it had only a local end: its tail as saved, with another
// process's socket numbers, names and queues forgotten, and a new socket bound and listening
// where it was. One that had or was making a connection, or waited on a name, does not.
TEST_F(TcpSocketTest, RebuildAfterALoadTakesOnlyLocalEnds) {
    uint16_t taken;
    plain_listener(&taken);  // a port a live listener holds
    Word s = make({{TP_LOCAL_ADDR, text(u"127.0.0.1")}, {TP_LOCAL_PORT, number(0)}});
    int64_t port = get_int(s, TP_LOCAL_PORT);
    EXPECT_EQ(ntohs(tcp_rec(s)->local_port), port) << "the chosen port is kept in the tail";
    struct Case {
        int32_t current, target;
        uint32_t sock_type, given;
        int64_t local_port;  // host order; -1 the listener's own
        int answer;
        const char *state;  // CurrentState afterwards, when made
    } cases[] = {
        {TS_LISTENING, TS_SERVER, TT_STREAM, TG_LOCAL_ADDR | TG_LOCAL_PORT, -1, 1, "Listening"},
        {TS_LISTENING, TS_SERVER, TT_STREAM, TG_LOCAL_ADDR | TG_LOCAL_PORT, taken, 0, nullptr},
        {TS_OPEN, TS_CLIENT, TT_STREAM, TG_REMOTE_ADDR | TG_REMOTE_PORT, 0, 0, nullptr},
        {TS_CONNECTED, TS_SERVER, TT_STREAM, TG_LOCAL_ADDR | TG_LOCAL_PORT, 0, 0, nullptr},
        {TS_OPEN, TS_SERVER, TT_STREAM, TG_LOCAL_ADDR | TG_LOCAL_PORT_NAME, 0, 0, nullptr},
        {TS_BOUND, TS_BOUND, TT_UDP, TG_LOCAL_ADDR | TG_LOCAL_PORT | TG_TYPE, 0, 1, "Bound"},
        {TS_OPEN, TS_OPEN, TT_UDP, TG_TYPE, 0, 1, "Open"},
        {TS_CLOSED, TS_CLOSED, TT_STREAM, TG_LOCAL_PORT, 0, 1, "Closed"},
    };
    // The listener's own port is freed first: its object becomes the loaded one.
    int fd = (int)tcp_rec(s)->socket;
    wsa_forget(fd);
    close(fd);
    for (const Case &c : cases) {
        TcpSocketRec *o = tcp_rec(s);
        o->socket = o->listener = 12345;  // numbers of the process that saved it
        o->lookups[TL_LOCAL_PORT].name = reinterpret_cast<char *>(8);
        o->current_state = c.current;
        o->target_state = c.target;
        o->sock_type = c.sock_type;
        o->given = c.given;
        o->local_port = htons((uint16_t)(c.local_port < 0 ? port : c.local_port));
        EXPECT_EQ(tcp_rebuild(s), c.answer) << c.current << " " << c.target;
        o = tcp_rec(s);
        EXPECT_EQ(o->listener, -1);
        EXPECT_EQ(o->lookups[TL_LOCAL_PORT].name, nullptr);
        if (c.state) {
            EXPECT_EQ(get_text(s, TP_CURRENT_STATE), c.state);
            if (c.local_port < 0) {
                EXPECT_EQ(get_int(s, TP_LOCAL_PORT), port);
            }
        } else {
            EXPECT_EQ(o->socket, -1);
        }
        if (o->socket >= 0) {
            wsa_forget((int)o->socket);
            close((int)o->socket);
        }
        o->socket = -1;
    }
    tcp_rec(s)->current_state = TS_CLOSED;
}

TEST_F(TcpSocketTest, AFailureIsAnEventAndDeletesAnUnboundObject) {
    uint16_t port;
    int l = plain_listener(&port);
    close(l);  // nothing listens there any more
    plain.pop_back();
    Word c = make({{TP_REMOTE_ADDR, text(u"127.0.0.1")}, {TP_REMOTE_PORT, number(port)}}, {TE_ERROR});
    ASSERT_TRUE(pump([&] { return count(c, TE_ERROR) > 0; }));
    const TcpEv *e = find(c, TE_ERROR);
    EXPECT_EQ(e->param, ECONNREFUSED);
    std::u32string call = chars_of(ws_ptr(e->data));  // refused at once or on its notification
    EXPECT_TRUE(call == U"FD_CONNECT" || call == U"connect");
    EXPECT_EQ(get_text(c, TP_CURRENT_STATE), "Closed");
    Word d = make({{TP_REMOTE_ADDR, text(u"127.0.0.1")}, {TP_REMOTE_PORT, number(port)}});
    ASSERT_TRUE(pump([&] { return tcp_rec(d) == nullptr; }));
}

TEST_F(TcpSocketTest, ClosingDrainsTheQueueAndThePartnerCloses) {
    Word s = make({{TP_LOCAL_ADDR, text(u"127.0.0.1")}, {TP_LOCAL_PORT, number(0)}}, {TE_RECV, TE_CLOSE});
    Word c = make({{TP_REMOTE_ADDR, text(u"127.0.0.1")}, {TP_REMOTE_PORT, number(get_int(s, TP_LOCAL_PORT))}},
                  {TE_CONNECT, TE_CLOSE});
    ASSERT_TRUE(pump([&] { return count(c, TE_CONNECT) && tcp_rec(s)->current_state == TS_CONNECTED; }));
    EXPECT_EQ(send(c, {text(u"bye")}), 0u);
    EXPECT_EQ(set(c, TP_TARGET_STATE, text(u"closed")), "");
    ASSERT_TRUE(pump([&] { return count(c, TE_CLOSE) && count(s, TE_CLOSE); }));
    EXPECT_EQ(chars_of(item(find(s, TE_RECV), 0)), U"bye");
    EXPECT_EQ(get_text(c, TP_CURRENT_STATE), "Closed");
    EXPECT_EQ(get_text(s, TP_CURRENT_STATE), "Closed");
    tcp_default_action(c, TE_CLOSE);
    EXPECT_EQ(tcp_rec(c), nullptr);
    // Without a TCPClose binding the object is deleted.
    int peer;
    Word d = client_with_peer({}, &peer, {TE_CONNECT});
    shutdown(peer, SHUT_WR);
    ASSERT_TRUE(pump([&] { return tcp_rec(d) == nullptr; }));
}

// ---- Data ----

TEST_F(TcpSocketTest, CharactersAsBytesAndAsUtf8) {
    int peer;
    Word c = client_with_peer({}, &peer);
    EXPECT_EQ(send(c, {text(u"abc")}), 0u);
    EXPECT_EQ(peer_read(peer, 3), "abc");
    EXPECT_EQ(send(c, {text(u"a\u0100")}), (uint32_t)EN_DOMAIN);
    int peer8;
    Word u = client_with_peer({{TP_ENCODING, text(u"utf-8")}}, &peer8);
    EXPECT_EQ(send(u, {text(u"\u20AC")}), 0u);
    EXPECT_EQ(peer_read(peer8, 3), "\xE2\x82\xAC");
    std::string message;
    EXPECT_EQ(send(u, {surrogate()}, &message), (uint32_t)EN_DOMAIN);
    EXPECT_NE(message.find("Illegal unicode character."), std::string::npos);
    // A character split between two receives arrives whole in the second.
    drop_events();
    ASSERT_EQ(write(peer8, "x\xE2\x82", 3), 3);
    ASSERT_TRUE(pump([&] { return count(u, TE_RECV) > 0; }));
    EXPECT_EQ(chars_of(item(find(u, TE_RECV), 0)), U"x");
    drop_events();
    ASSERT_EQ(write(peer8, "\xAC" "y", 2), 2);
    ASSERT_TRUE(pump([&] { return count(u, TE_RECV) > 0; }));
    EXPECT_EQ(chars_of(item(find(u, TE_RECV), 0)), U"\u20ACy");
    // Bad input travels as an error value, raised where it is used.
    drop_events();
    ASSERT_EQ(write(peer8, "\xC0\x80", 2), 2);
    ASSERT_TRUE(pump([&] { return count(u, TE_RECV) > 0; }));
    EXPECT_EQ(resolve(ws_word(item(find(u, TE_RECV), 0)), nullptr), 92u);
    // The partner closes inside a sequence: TRANSLATION ERROR data, then the close.
    drop_events();
    ASSERT_EQ(write(peer8, "\xE2", 1), 1);
    shutdown(peer8, SHUT_WR);
    ASSERT_TRUE(pump([&] { return count(u, TE_CLOSE) > 0; }));
    const TcpEv *last = nullptr;
    for (TcpEv &e : events)
        if (e.index == u && e.event == TE_RECV) last = &e;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(resolve(ws_word(item(last, 0)), nullptr), 92u);
}

TEST_F(TcpSocketTest, RawBytes) {
    int peer;
    Word c = client_with_peer({{TP_STYLE, text(u"raw")}}, &peer);
    EXPECT_EQ(send(c, {raw({255, -1, 0})}), 0u);
    EXPECT_EQ(peer_read(peer, 3), std::string("\xFF\xFF\x00", 3));
    for (int bad : {256, -129}) {
        std::string message;
        EXPECT_EQ(send(c, {raw({1, bad})}, &message), (uint32_t)EN_DOMAIN);
        EXPECT_NE(message.find("Value cannot be represented in a byte."), std::string::npos);
    }
    drop_events();
    ASSERT_EQ(write(peer, "\xFF\xFF\x00", 3), 3);
    ASSERT_TRUE(pump([&] { return count(c, TE_RECV) > 0; }));
    Word *got = item(find(c, TE_RECV), 0);
    ASSERT_EQ(ws_array_count(got), 3);
    EXPECT_EQ(pk_item_as_int(got, 0, -1), 255);
    EXPECT_EQ(pk_item_as_int(got, 1, -1), 255);
    EXPECT_EQ(pk_item_as_int(got, 2, -1), 0);
    EXPECT_EQ(chars_of(item(find(c, TE_RECV), 1)), U"127.0.0.1");
}

// TCPSendPicture on a Raw socket: the peer reads exactly the bytes MakePNG makes of the
// Bitmap, and the answer is their count; another style is refused.
TEST_F(TcpSocketTest, SendPictureSendsThePngBytes) {
    int peer;
    Word c = client_with_peer({{TP_STYLE, text(u"raw")}}, &peer);
    Word bm = guitest_bitmap(u"BM");
    gui_make_image(bm, EV_MAKEPNG);
    Word *png = ws_ptr(reg_ctx.regs[REG_RSLT].value);
    std::string want(reinterpret_cast<const char *>(ws_array_data(png)), (size_t)ws_array_count(png));
    slot_release(&reg_ctx.regs[REG_RSLT].value);
    harness_run({u"m←0 'TCPSendPicture' BM 'PNG'"});
    Word sent = 0;
    EXPECT_EQ(err_guarded([&] { sent = tcp_default_action(c, TE_SEND_PICTURE, ws_ptr(harness_value(u"m"))); }), 0u);
    ASSERT_NE(sent, 0u);
    EXPECT_EQ(pk_item_as_int(ws_ptr(sent), 0, -1), (int32_t)want.size());
    slot_release(&sent);
    EXPECT_EQ(peer_read(peer, want.size()), want);

    Word d = client_with_peer({}, &peer);
    status_capture_begin();
    EXPECT_EQ(err_guarded([&] { tcp_default_action(d, TE_SEND_PICTURE, ws_ptr(harness_value(u"m"))); }), (uint32_t)EN_NONCE);
    EXPECT_NE(status_capture_end().find("Illegal socket style."), std::string::npos);
}

TEST_F(TcpSocketTest, TcpSendArgumentsAndUdpPartners) {
    int peer;
    Word c = client_with_peer({}, &peer);
    std::string message;
    EXPECT_EQ(send(c, {}, &message), (uint32_t)EN_LENGTH);
    EXPECT_NE(message.find("Wrong number of arguments to TCPSend."), std::string::npos);
    EXPECT_EQ(send(c, {text(u"a"), text(u"b")}), (uint32_t)EN_LENGTH);
    // Udp: the address and port given stay for later sends; TCPRecv reports the sender.
    Word a = make({{TP_SOCKET_TYPE, text(u"udp")}, {TP_LOCAL_ADDR, text(u"127.0.0.1")}, {TP_LOCAL_PORT, number(0)}});
    Word b = make({{TP_SOCKET_TYPE, text(u"udp")}, {TP_LOCAL_ADDR, text(u"127.0.0.1")}, {TP_LOCAL_PORT, number(0)}},
                  {TE_RECV});
    int64_t bport = get_int(b, TP_LOCAL_PORT), aport = get_int(a, TP_LOCAL_PORT);
    EXPECT_EQ(send(a, {text(u"hi"), text(u"127.0.0.1"), number(bport)}), 0u);
    EXPECT_EQ(send(a, {text(u"again")}), 0u);
    EXPECT_EQ(ntohs(tcp_rec(a)->remote_port), bport);
    ASSERT_TRUE(pump([&] { return count(b, TE_RECV) >= 2; }));
    const TcpEv *e = find(b, TE_RECV);
    EXPECT_EQ(chars_of(item(e, 0)), U"hi");
    EXPECT_EQ(chars_of(item(e, 1)), U"127.0.0.1");
    EXPECT_EQ(pk_item_as_int(item(e, 2), 0, 0), aport);
}

TEST_F(TcpSocketTest, AplFramesRoundTripAndBadFramesAreRefused) {
    int peer;
    Word c = client_with_peer({{TP_STYLE, text(u"apl")}, {TP_ENCODING, text(u"unicode")}}, &peer);
    EXPECT_EQ(send(c, {text(u"ab")}), 0u);
    std::string head = peer_read(peer, 8);
    ASSERT_EQ(head.size(), 8u);
    uint32_t length = ntohl(*reinterpret_cast<const uint32_t *>(head.data()));
    EXPECT_EQ(head.substr(4), std::string("\x00\x00\x00\xA4", 4));
    EXPECT_EQ(peer_read(peer, length).size(), length);
    int peerc;
    Word k = client_with_peer({{TP_STYLE, text(u"apl")}}, &peerc);
    EXPECT_EQ(send(k, {text(u"ab")}), 0u);
    EXPECT_EQ(peer_read(peerc, 8).substr(4), std::string("\x00\x00\x00\xA0", 4));
    // Between two objects: nested values arrive equal, read when they arrive.
    Word s = make({{TP_LOCAL_ADDR, text(u"127.0.0.1")}, {TP_LOCAL_PORT, number(0)}, {TP_STYLE, text(u"apl")}},
                  {TE_RECV});
    Word a = make({{TP_REMOTE_ADDR, text(u"127.0.0.1")}, {TP_REMOTE_PORT, number(get_int(s, TP_LOCAL_PORT))},
                   {TP_STYLE, text(u"apl")}},
                  {TE_CONNECT});
    ASSERT_TRUE(pump([&] { return count(a, TE_CONNECT) && tcp_rec(s)->current_state == TS_CONNECTED; }));
    for (int round = 0; round < 20; round++) {
        LocalRoot v;
        roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, 10)));
        for (int i = 0; i < 10; i++) ws_array_data(ws_ptr(v.value))[i] = 0;
        for (int i = 0; i < 10; i++) {
            Word item = i % 2 ? ws_word(pk_vector_from_wstr(u"text")) : ws_word(pk_int_scalar(round * 10 + i));
            ws_array_data(ws_ptr(v.value))[i] = item;
        }
        roots_unlink(&v);
        EXPECT_EQ(send(a, {ws_counted(v.value)}), 0u);
        drop_events();
        ASSERT_TRUE(pump([&] { return count(s, TE_RECV) > 0; }));
        Word got = ws_word(item(find(s, TE_RECV), 0));
        EXPECT_EQ(ws_kind(ws_ptr(got)), BK_NESTED);
        EXPECT_TRUE(arrays_match(got, v.value));
        slot_release(&v.value);
    }
    // Frames that hold no one whole value are dropped with TCPError, whatever the payload
    // announces: garbage, nothing, a three-item nested vector without its items, a good value
    // with a byte after it. The connection closes; nothing reaches TCPRecv.
    const std::string nested3("\x07\0\0\0\0\0\0\0\x17\x06\0\0\0\0\0\0\x03\0\0\0\0\0\0\0", 24);
    struct Bad {
        std::string payload;
        uint32_t code;
    } bads[] = {
        {"\x01\x02\x03\x04\x05\x06\x07\x08", 0xA4}, {"", 0xA4}, {nested3, 0xA4}, {nested3, 0xA0},
        // 1 2 3 as the interpreter sends it, and one byte more
        {std::string("\x05\0\0\0\0\0\0\0\x1f\x22\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\x01\x02\x03\0\0\0\0\0\x09", 33),
         0xA4},
        {nested3, 0xFF},  // an architecture code no layout has
    };
    for (const Bad &b : bads) {
        int p;
        Word r = client_with_peer({{TP_STYLE, text(u"apl")}}, &p);
        drop_events();
        uint32_t hdr[2] = {htonl((uint32_t)b.payload.size()), htonl(b.code)};
        ASSERT_EQ(write(p, hdr, 8), 8);
        ASSERT_EQ(write(p, b.payload.data(), b.payload.size()), (ssize_t)b.payload.size());
        ASSERT_TRUE(pump([&] { return count(r, TE_ERROR) > 0; })) << b.payload.size();
        EXPECT_EQ(count(r, TE_RECV), 0);
        const TcpEv *e = find(r, TE_ERROR);
        EXPECT_EQ(e->param, EN_DOMAIN);
        EXPECT_EQ(chars_of(ws_ptr(e->data)), U"install apl array");
        EXPECT_EQ(get_text(r, TP_CURRENT_STATE), "Closed");
    }
    int peer2;
    Word r = client_with_peer({{TP_STYLE, text(u"apl")}}, &peer2);
    // A frame longer than the workspace is refused before anything is allocated.
    drop_events();
    uint32_t huge[2] = {htonl(0xFFFFFFFFu), htonl(0x7FFu << 11 | 0xA4)};
    ASSERT_EQ(write(peer2, huge, 8), 8);
    ASSERT_TRUE(pump([&] { return tcp_rec(r) == nullptr || count(r, TE_ERROR) > 0; }));
    const TcpEv *e = find(r, TE_ERROR);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->param, EMSGSIZE);
    EXPECT_EQ(chars_of(ws_ptr(e->data)), U"recvfrom()");
}

TEST_F(TcpSocketTest, ALargeSendGoesOnAtWriteReadiness) {
    int peer;
    Word c = client_with_peer({{TP_STYLE, text(u"raw")}}, &peer);
    int small = 4096;
    setsockopt((int)tcp_rec(c)->socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const int n = 1 << 20;
    Word *big = ws_alloc_array(ET_INT8, 1, n);
    memset(ws_array_data(big), 7, n);
    drop_events();
    EXPECT_EQ(send(c, {ws_word(big)}), 0u);
    ASSERT_NE(tcp_rec(c)->send_queue, nullptr);  // the buffer filled
    // The peer drains from the same wait as the socket's notifications.
    size_t got = 0;
    qw_watch_fd(peer, EPOLLIN, tcpsocket_drain, &got);
    ASSERT_TRUE(pump([&] { return count(c, TE_READY) > 0; }, 100000));
    EXPECT_EQ(tcp_rec(c)->send_queue, nullptr);
    qw_unwatch_fd(peer);
    got += peer_read(peer, (size_t)n - got).size();
    EXPECT_EQ(got, (size_t)n);
    QwMsg m;
    while (qw_peek(&m, 0, 0, 0, PM_REMOVE)) qw_dispatch(&m);
    take_events();
    EXPECT_EQ(count(c, TE_READY), 1);
}

}  // namespace
