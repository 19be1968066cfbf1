// The engine's side of the link to the external IDE: loading the transport through its
// Tavo2Init table, the configuration answers, the wake-up channel that carries each incoming
// message from the transport's thread to the interpreter thread, the urgent messages handled on
// the transport's thread, the queue of engine-state requests, starting the link and I-beams
// 3501 and 3502.
//
// Threads: remote_notify (remote_post_wake, remote_on_message) and remote_config_callback run
// on the transport's thread and never touch the workspace; everything else runs on the
// interpreter thread. Handles cross only through the wake-up pair and the locked queue.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// ---- The transport's table ----

const size_t TRANSPORT_INIT_BLOCK_SIZE = 1048;

// The table Tavo2Init answers: 8-byte entries used by offset; the words at 0 and 8 are unused
// and the one at 16 must be non-zero.
struct TransportTable {
    void *unused0;
    void *unused8;
    void *present;
    int (*enable)(int on);
    int (*get_text)(uint64_t handle, const char **text, int *length);
    void (*release)(uint64_t handle);
    int (*send)(const char *text, int length);
    void (*error_text)(int code, char *buffer, int size);
};
static_assert(sizeof(TransportTable) == 64, "entries are 8 bytes each");

typedef int (*RemoteNotifyFn)(int type, uint64_t handle);
typedef int (*RemoteConfigFn)(const char *name, char *out, int size);
typedef TransportTable *(*TavoInitFn)(void *block);

// The table of the loaded transport (null: none loaded).
extern TransportTable *remote_transport;

// ---- The wake-up channel ----

const uint32_t WAKE_MAGIC = 0x5441564F;
enum WakeType : uint32_t { WAKE_RUN_QUEUED = 0, WAKE_MESSAGE = 3, WAKE_LINK_GONE = 4 };

struct WakeRecord {
    uint32_t magic;
    uint32_t type;
    uint64_t handle;
};
static_assert(sizeof(WakeRecord) == 16, "a wake record is 16 bytes");

// The pair's ends: -1 until made. The writer is written by the transport's thread.
extern std::atomic<int> remote_wake_writer;
extern int remote_wake_reader;

// Makes the pair (a socket pair, the reader non-blocking) into the two ends; 0 or -1 with both
// left -1.
int remote_make_wake_pair();
// Makes the pair when there is none and watches its reader in the caller's wait, whose
// readiness posts message 1124 to the hidden window; 0 or -1.
int remote_watch_wake();
// The notify callback: updates LinkState, handles an urgent message, else writes a record.
// 1 when handled or written, 0 otherwise (no writer, a short write).
int remote_post_wake(int type, uint64_t handle);
int remote_notify(int type, uint64_t handle);
// An urgent message (type 3 only) handled on the transport's thread: 1 when it was.
int remote_on_message(int type, uint64_t handle);
// Reads one record: 0 run the queue (also when no byte is waiting, with a null handle), 4 a
// lost link (wrong magic, a record that stops short, a text the transport cannot give), else
// the record's type with *text and *length set.
int remote_read_wake(WakeRecord *r, const char **text, int *length);
// Reads one record and acts on it, then releases its handle.
void remote_on_wake_read();
// Runs the queued engine-state requests oldest first (the waiting loops call it).
void remote_drain_queue();
// The queued requests, newest first (null: none waits), and the one load that asks, for the
// time-slice point of every line.
struct PendingRequest;
extern std::atomic<PendingRequest *> link_queue_head;
inline bool remote_queue_waiting() { return link_queue_head.load(std::memory_order_acquire) != nullptr; }
// The receiver of every message that is not urgent (remote_dispatch; tests replace it).
extern void (*remote_message_handler)(const char *text, int64_t length);

// ---- Configuration ----

// The answer for a setting name as a NUL-terminated wide text cut to size - 1 characters;
// answers its length (0 for none).
int remote_config_answer(const char16_t *name, char16_t *out, int size);
// The same in UTF-8 for the transport (a UTF-8 sequence is never cut).
int remote_config_callback(const char *name, char *out, int size);
// Whether the interpreter was started by the IDE (TAVO_SPAWNED begins with "1"); looked up
// once, also stored in remote_spawned for the shell commands.
int remote_spawned_setting();
// Forgets the answer, so the next call reads the setting again (tests).
void remote_spawned_forget();

// ---- Starting ----

const uint32_t REMOTE_NOT_LOADED = 0x20, REMOTE_ENABLE_FAILED = 0x40;
extern uint32_t RemoteStartFlags;
// The text of the enable error behind REMOTE_ENABLE_FAILED.
extern char remote_enable_error[1024];
int remote_start();
int remote_init_wanted();
int remote_load_transport();
void remote_unload_transport();
// Start-up starts the link unless the bound flags ask for none (bit 3); the end disables the
// transport.
void remote_lifecycle(int event);
// The hidden window whose message 1124 carries the reader's readiness (made on first use,
// and again once it has gone); link_wake_posted is set while such a message is on its way.
uint64_t remote_wake_window();
extern std::atomic<bool> link_wake_posted;
// The built-in transport (transport.cpp): its Tavo2Init, which keeps the block's two
// callbacks; the largest frame it takes or sends; the port it listens on (0: none).
TransportTable *transport_builtin_init(void *block);
const uint32_t TRANSPORT_FRAME_MAX = 64u << 20;
int transport_listen_port();

// 1 while LinkState is not 0 (the message boxes and the IDE options ask).
int remote_link_up();
// 1 while a transport is loaded and enabled (the console session then waits for the link
// when its standard input ends).
int remote_transport_enabled();
// Whether the link was ever wanted (TAVO\Init had a value when a start was asked).
int remote_session_wanted();

void remote_link_ibeam();  // 3501
void remote_init_ibeam();  // 3502
