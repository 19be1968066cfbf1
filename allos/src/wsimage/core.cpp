// The aplcore: every heap with memory, the machine stack and the local-root chains in the image
// format with format byte 0, then the information text and the post-mortem text. It is
// written for a process in trouble: nothing is allocated in a heap, the heaps are written as
// they lie (free space included, pointers at their real addresses), and the writes after the
// file's creation stop at the first failure.
//
// Order: header and heap 4, the areas of the externalised arrays (area 48) (count A), then
// count B segments: heaps 5-15 with their register files, heaps 3-0, the machine stack (area
// 49), the local-root chains of heaps 4-15 (area 50), the addresses of the mapped arrays (area
// 51). The header is rewritten with the final counts at the end.
//
// The file is written to a temporary file (0600) in the target's folder and renamed to the
// target, so a symbolic link planted at the target is replaced, never followed, and a failed
// write leaves nothing behind.
//
// Routines: core_write_file and its post-mortem text core_write_apl_stack (with the crash-report
// sections of win/syserr.cpp).
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "err.h"
#include "memory/buildid.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "names/external/hostfile.h"
#include "syserr.h"
#include "wsimage/image.h"
#include "wsimage/mapfile.h"
#include "wsimage/xarr.h"

static const Word STACK_BLOCK_MAX = 65541;   // words of the machine-stack block at most
static const Word STACK_HEADER_WORDS = 8;
static const Word TYPE_STACK = 0x5FF5, TYPE_LOCAL_ROOTS = 0x5FD5, TYPE_MAPPED = 0x5FE5;
static const Word LOCAL_ROOTS_MAX = 1 << 20;  // a longer chain is taken to be damaged

// The top of the running thread's stack, or 0.
static uintptr_t stack_top() {
    pthread_attr_t a;
    if (pthread_getattr_np(pthread_self(), &a) != 0) return 0;
    void *base = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&a, &base, &size);
    pthread_attr_destroy(&a);
    return (uintptr_t)base + size;
}

// Copies the live stack from here upward: its words are not ours to check.
__attribute__((no_sanitize("address"), noinline)) static void copy_stack(Word *out, const Word *from,
                                                                          Word words) {
    for (Word i = 0; i < words; i++) out[i] = from[i];
}

// A diagnostic segment: the header (kind 0, no register file, base) and the block with its
// zero end word.
static int put_diagnostic(int fd, uint64_t number, Word *block, Word words, Word base) {
    HeapState area{};
    area.start = reinterpret_cast<Word *>(base);
    area.end = reinterpret_cast<Word *>(base + (words + 1) * 8);
    const Word zero = 0;
    return !ws_write_segment_header(fd, number, &area) && ws_write_bytes(fd, block, words * 8) &&
           ws_write_bytes(fd, &zero, 8);
}

__attribute__((noinline)) static int put_stack(int fd, int syserr, int os_errno) {
    volatile Word here = 0;
    const Word *from = const_cast<const Word *>(&here);
    uintptr_t top = stack_top();
    if (top <= (uintptr_t)from) return 1;
    Word n = (Word)((top - (uintptr_t)from) / 8) + STACK_HEADER_WORDS;
    if (n > STACK_BLOCK_MAX) n = STACK_BLOCK_MAX;
    Word *b = static_cast<Word *>(calloc((size_t)n, 8));
    if (!b) return 1;
    b[0] = -n;
    b[2] = TYPE_STACK;
    b[5] = build_id_get();
    b[6] = syserr;
    b[7] = os_errno;
    copy_stack(b + STACK_HEADER_WORDS, from, n - STACK_HEADER_WORDS);
    int ok = put_diagnostic(fd, WSA_STACK, b, n, ws_word(from) - STACK_HEADER_WORDS * 8);
    free(b);
    return ok;
}

static LocalRoot *chain_of(int h) {
    if (h == ws_live_heap()) return roots_head;
    return HeapTable[h]->state ? HeapTable[h]->state->roots_head : nullptr;
}

// A list segment: a block of a 5-word head (type word, count k) and the k words fill writes.
// Answers 0 when k is 0 (or there is no memory for it), 1 when written, -1 on failure.
static int put_list(int fd, uint64_t number, Word type, Word k, void (*fill)(Word *out, Word k, void *ctx),
                    void *ctx) {
    if (k == 0) return 0;
    Word *b = static_cast<Word *>(calloc((size_t)(k + 5), 8));
    if (!b) return 0;
    b[0] = -(k + 5);
    b[2] = type;
    b[4] = k;
    fill(b + 5, k, ctx);
    int ok = put_diagnostic(fd, number, b, k + 5, ws_word(b));
    free(b);
    return ok ? 1 : -1;
}

// The local-root chain of heap h, when it has one: answers -1 on failure, else the segments.
static int put_local_roots(int fd, int h) {
    Word k = 0;
    for (LocalRoot *r = chain_of(h); r && k < LOCAL_ROOTS_MAX; r = r->next) k++;
    return put_list(
        fd, WSA_LOCAL_ROOTS, TYPE_LOCAL_ROOTS, k,
        [](Word *out, Word k, void *ctx) {
            Word i = 0;
            for (LocalRoot *r = chain_of(*static_cast<int *>(ctx)); r && i < k; r = r->next) out[i++] = r->value;
        },
        &h);
}

// The list of mapped views: the address of each one's array block, newest first.
static int put_mapped(int fd) {
    return put_list(
        fd, WSA_MAPPED, TYPE_MAPPED, (Word)map_view_count(),
        [](Word *out, Word k, void *) {
            struct Fill {
                Word *at, *end;
            } fill{out, out + k};
            map_for_each_block(
                [](Word *block, void *ctx) {
                    Fill *f = static_cast<Fill *>(ctx);
                    if (f->at < f->end) *f->at++ = ws_word(block);
                },
                &fill);
        },
        nullptr);
}

static bool core_has_memory(int h) { return HeapTable[h]->start != nullptr; }

static int put_area(int fd, const HeapState *r) {
    uint64_t bytes = (uint64_t)((uintptr_t)r->end - (uintptr_t)r->start) & ~(uint64_t)7;
    return ws_write_bytes(fd, r->start, (int64_t)bytes);
}

static int put_heap_segment(int fd, int h) {
    const HeapState *r = HeapTable[h];
    if (ws_write_segment_header(fd, (uint64_t)h, r)) return 0;
    if (r->state && !ws_write_bytes(fd, r->state->context, WS_REGFILE_BYTES)) return 0;
    return put_area(fd, r);
}

static int put_header(int fd, uint64_t count_a, uint64_t count_b) {
    const HeapState *r = HeapTable[HEAP_WS];
    if (ws_write_header(fd, r, count_a, count_b, WSF_CORE)) return 0;
    return !r->state || ws_write_bytes(fd, r->state->context, WS_REGFILE_BYTES);
}

// The heaps and segments; 1 when all were written.
static int put_heaps(int fd, int syserr, int os_errno) {
    uint64_t a = core_has_memory(HEAP_WS), b = 0;
    if (!put_header(fd, 1, 0)) return 0;
    if (a && !put_area(fd, HeapTable[HEAP_WS])) return 0;
    if (a) {
        if (xarr_write_areas(fd)) return 0;
        a += xarr_listed_areas();
    }
    static const int Later[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 3, 2, 1, 0};
    for (int h : Later) {
        if (!core_has_memory(h)) continue;
        if (!put_heap_segment(fd, h)) return 0;
        b++;
    }
    if (!put_stack(fd, syserr, os_errno)) return 0;
    b++;
    for (int h = HEAP_WS; h < HEAP_COUNT; h++) {
        int k = put_local_roots(fd, h);
        if (k < 0) return 0;
        b += (uint64_t)k;
    }
    int mapped = put_mapped(fd);
    if (mapped < 0) return 0;
    b += (uint64_t)mapped;
    off_t end = lseek(fd, 0, SEEK_CUR);
    if (end < 0 || lseek(fd, 0, SEEK_SET) != 0 || !put_header(fd, a, b)) return 0;
    return lseek(fd, end, SEEK_SET) == end;
}

// ---- The post-mortem text ----

static int pm_fd, pm_failed;

static void pm_put(const char *text) { pm_failed |= !ws_write_bytes(pm_fd, text, (int64_t)strlen(text)); }

static void pm_hex(const char *label, uint64_t v) {
    char line[256];
    snprintf(line, sizeof line, "!%-32s 0x%016llx\n", label, (unsigned long long)v);
    pm_put(line);
}

// Sections in order, each closed by a line "!": the command line and the workspace name; the
// error; the heap's positions; the exception; the state indicator; the C stack; the local
// roots; the address space. The crash-report writers put their own lines.
int core_write_apl_stack(int fd, int syserr, int os_errno) {
    pm_fd = fd;
    pm_failed = 0;
    report_command_line(fd);
    report_wsid(fd);
    pm_put("!\n");
    pm_hex("syserror:", (uint64_t)(int64_t)syserr);
    pm_hex("errno:", (uint64_t)(int64_t)os_errno);
    pm_hex("BuildID:", build_id_get());
    pm_put("!\n");
    pm_hex("sediment:", (uint64_t)(uintptr_t)ws_heap.lowest_free);
    pm_hex("wsptr:", (uint64_t)(uintptr_t)ws_heap.rover);
    pm_hex("top_of_Cstack:", stack_top());
    pm_put("!\n");
    for (void (*section)(int) : {report_exception, report_apl_stack, report_c_stack,
                                 report_local_roots, report_address_space}) {
        section(fd);
        pm_put("!\n");
    }
    return pm_failed;
}

// ---- The file ----

[[noreturn]] static void core_not_saved(const char *path) {
    fprintf(stderr, "Could not write file %s. Core file is NOT saved.\n", path);
    fflush(stderr);
    exit(3);
}

struct CoreWrite {
    int fd, syserr, os_errno;
};

// The heaps, the information text and the post-mortem text: 1 when all were written.
static int core_write_parts(void *ctx) {
    const CoreWrite &w = *static_cast<const CoreWrite *>(ctx);
    return put_heaps(w.fd, w.syserr, w.os_errno) && !ws_write_info_text(w.fd) &&
           !core_write_apl_stack(w.fd, w.syserr, w.os_errno);
}

int core_write_file(const char32_t *path, int syserr, int os_errno, int fatal) {
    char target[PATH_MAX], temp[PATH_MAX];
    int fd = -1;
    if (path_to_utf8(target, sizeof target, path) == 0) {
        const char *slash = strrchr(target, '/');
        size_t dir = slash ? (size_t)(slash - target) + 1 : 0;
        if (dir + 10 < sizeof temp) {
            memcpy(temp, target, dir);
            strcpy(temp + dir, "QVNXXXXXX");
            fd = mkostemp(temp, O_CLOEXEC | O_NOFOLLOW);
        }
    }
    if (fd < 0) {
        if (fatal) core_not_saved(target);
        return 0;
    }
    int saved_heap = ws_current_heap();
    reg_ctx.type_word = (Word)(os_errno & 0xFFFF) << 16;
    ws_sync_heap_state();
    reg_ctx.type_word = 0;
    int h = ws_select_heap(HEAP_WS);
    ws_sync_heap_state();
    // The walks follow pointers of heaps that a system error may have found damaged: a fault
    // in them abandons the file, and the system error's report goes on.
    CoreWrite w{fd, syserr, os_errno};
    int ok = syserr_guarded_call(core_write_parts, &w, 0);
    ws_select_heap(h);
    ws_select_heap(saved_heap);
    if (close(fd) != 0) ok = 0;
    if (ok && rename(temp, target) != 0) ok = 0;
    if (!ok) {
        unlink(temp);
        if (fatal) core_not_saved(target);
        return 0;
    }
    return 1;
}
