// Saving the current heap as an image, and the relocation walk that the save and the reader
// share.
//
// The image is written to a temporary file (mode 0600) in the target's folder, without a name
// where the file system allows it (O_TMPFILE, named by linkat once whole, so that a process
// killed while it writes leaves nothing behind), synced, given
// an existing target's permission bits and renamed over the target, then the folder is synced:
// the target is always either the old file or the whole new image, and a new file is readable
// by its owner only. A target that is a symbolic link is written through to the file it names.
// The writer holds a lock on its temporary; a temporary that no one holds and that has not
// changed for a while was left by a save that was killed between naming it and the rename (or
// on a file system without unnamed files), and the next save in that folder removes it.
//
// While the image is written the heap's pointers are moved to the image's base (512 for a
// workspace without extra areas) and the time stamps of running defined functions are made
// relative to the clocks; both are undone before the save returns, whatever happened. Nothing
// in between allocates or raises an error.
//
// Routines: ws_save_file (the blocks the GUI registers hold are written counted without them, as a
// load finds the registers empty; the type-library records are left out, image_exclude; ⎕WSID
// is set to the absolute path; the image goes to a temporary file in the target's folder,
// unnamed (O_TMPFILE, named by linkat once whole) where the file system allows, renamed over
// the target); ws_write_image; the relocation walk ws_relocate_single;
// ws_frame_stamps_shift, the time stamps of running functions; the post-mortem state.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/si.h"
#include "core/standins.h"
#include "err.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "names/events.h"
#include "memory/pockutil.h"
#include "names/external/hostfile.h"
#include "sysfns/sysvar.h"
#include "sysfns/syscmds/wscmds.h"
#include "wsimage/image.h"
#include "wsimage/xarr.h"
#include "threads/thread_table.h"

Word ws_image_displacement;
uint64_t ws_relocation_walks;
int ws_post_mortem;

static const int SYSERR_ROOT_AT_SAVE = 45;

// ---- Relocation ----

static void move_slot(Word *slot, void *) {
    if ((uint64_t)*slot >= (uint64_t)SMALL_CODE_LIMIT) *slot += ws_image_displacement;
}

// The slots of the register context through fn, and each register's position (inside its
// value) moved by shift of that value. Accessors and local roots are not part of the heap: the
// walker must not see them.
static void relocate_context(SlotFn fn, Word (*shift)(Word value)) {
    Accessor *acc[REG_ALL];
    for (int i = 0; i < REG_ALL; i++) {
        RegSlot &r = reg_slot(i);
        acc[i] = r.acc;
        r.acc = nullptr;
        if ((uint64_t)r.value >= (uint64_t)SMALL_CODE_LIMIT && (uint64_t)r.pos >= (uint64_t)SMALL_CODE_LIMIT)
            r.pos += shift(r.value);
    }
    LocalRoot *head = roots_head;
    roots_head = nullptr;
    Word holder = ws_word(reinterpret_cast<Word *>(&reg_ctx));
    KindWalkers[BK_REGCTX](fn, &holder, 0, nullptr);
    roots_head = head;
    for (int i = 0; i < REG_ALL; i++) reg_slot(i).acc = acc[i];
}

void ws_relocate_single() {
    if (ws_image_displacement == 0) return;
    ws_relocation_walks++;
    relocate_context(move_slot, [](Word) { return ws_image_displacement; });
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
        if (p[0] < 0) ws_block_slots(p, move_slot, nullptr);
}

// The range of relocs (the zero record ends them) holding v, or null.
static const SegmentReloc *range_of(const SegmentReloc *relocs, uint64_t v) {
    for (const SegmentReloc *r = relocs; r->old_end; r++)
        if (v >= r->old_start && v < r->old_end) return r;
    return nullptr;
}

static const SegmentReloc *reloc_table;

// The move of the range (of reloc_table) that holds v; 0 for none.
static Word range_shift(Word v) {
    const SegmentReloc *r = range_of(reloc_table, (uint64_t)v);
    return r ? (Word)(r->up - r->down) : 0;
}

static void move_slot_ranged(Word *slot, void *) {
    if ((uint64_t)*slot >= (uint64_t)SMALL_CODE_LIMIT) *slot += range_shift(*slot);
}

void ws_relocate_ranges(const SegmentReloc *relocs) {
    ws_relocation_walks++;
    reloc_table = relocs;
    relocate_context(move_slot_ranged, range_shift);
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
        if (p[0] < 0) ws_block_slots(p, move_slot_ranged, nullptr);
    for (const SegmentReloc *r = relocs + 1; r->area; r++)
        for (Word *p = r->area->start; p < r->area->end && p[0]; p += p[0] < 0 ? -p[0] : p[0])
            if (p[0] < 0) ws_block_slots(p, move_slot_ranged, nullptr);
    reloc_table = nullptr;
}

// ---- Time stamps of running functions ----

static Word save_clock_ms(clockid_t id) {
    timespec ts;
    if (clock_gettime(id, &ts) != 0) return 0;
    return (Word)ts.tv_sec * 1000 + (ts.tv_nsec + 500000) / 1000000;
}

Word ws_stamp_clocks[2];

void ws_read_stamp_clocks() {
    ws_stamp_clocks[0] = save_clock_ms(CLOCK_THREAD_CPUTIME_ID);
    ws_stamp_clocks[1] = save_clock_ms(CLOCK_MONOTONIC);
}

// The CPU stamps change only where set, and never become 0; the walk stops at a link that is
// not a frame block.
void ws_frame_stamps_shift(int sign) {
    Word cpu = sign * ws_stamp_clocks[0], elapsed = sign * ws_stamp_clocks[1];
    Word limit = ws_heap.end - ws_heap.start;
    for (Word f = reg_ctx.frame_list; (uint64_t)f >= (uint64_t)SMALL_CODE_LIMIT && limit-- > 0;
         f = ws_ptr(f)[3]) {
        Word *p = ws_ptr(f);
        if (!ws_in_heap(p) || ws_kind(p) != BK_RECORD) break;
        if (frame_class(p) != FC_FN || ws_block_words(p) <= FNW_ELAPSED_LINE) continue;
        for (int w : {FNW_CPU_CALL, FNW_CPU_LINE})
            if (p[w] != 0 && (p[w] += cpu) == 0) p[w] = 1;
        for (int w : {FNW_ELAPSED_CALL, FNW_ELAPSED_LINE}) p[w] += elapsed;
    }
}

// ---- The image ----

// The register context as saved: accessor words are process addresses and go out as 0.
static void context_image(Word *out) {
    const Word *ctx = HeapTable[ws_current_heap()]->state
                          ? HeapTable[ws_current_heap()]->state->context
                          : reinterpret_cast<const Word *>(&reg_ctx);
    memcpy(out, ctx, WS_REGFILE_BYTES);
    for (int i = 0; i < REG_COUNT; i++) out[3 + 3 * i + 2] = 0;
}

int ws_write_image(int fd, uint64_t count_a, int format, Word base, uint64_t seek) {
    Word used = ws_heap.lowest_free - ws_heap.start;
    HeapState copy = *HeapTable[ws_current_heap()];
    copy.start = reinterpret_cast<Word *>(base);
    copy.end = reinterpret_cast<Word *>(base + used * 8 + 8);
    if (ws_write_header(fd, &copy, count_a, 0, format)) return 1;
    Word ctx[WS_REGFILE_BYTES / 8];
    context_image(ctx);
    if (!ws_write_bytes(fd, ctx, sizeof ctx)) return 1;
    if (seek && lseek(fd, (off_t)seek, SEEK_SET) != (off_t)seek) return 1;
    const uint64_t bytes = (uint64_t)used * 8;
    if (!ws_write_bytes(fd, ws_heap.start, (int64_t)bytes)) return 1;
    const Word zero = 0;
    if (!ws_write_bytes(fd, &zero, 8)) return 1;
    if (count_a > 1 && xarr_write_areas(fd)) return 1;
    return ws_write_info_text(fd);
}

// ---- Saving ----

// The code of a file that could not be created.
static int create_failure() { return errno == EMFILE || errno == ENFILE ? -LC_OPEN_LIMIT : -LC_NOT_CREATED; }

// Whether an existing file may be replaced: 0, or the load code that forbids it.
static int existing_target_code(const char *path, int format, int options) {
    if (format == WSF_EXTERNAL) return -LC_EXTERNAL_EXISTS;
    if (options & WS_SAVE_OVERWRITE) return 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -LC_FILE_EXISTS;
    uint8_t b[4];
    int64_t n = file_read_progress(fd, b, 4);
    close(fd);
    if (n < 4 || b[0] != WS_MAGIC) return -LC_FILE_EXISTS;
    if (b[1] != WSF_WORKSPACE && b[1] != WSF_NONE && b[1] != WSF_SESSION) return -LC_NOT_IMAGE_FILE;
    return 0;
}

// The folder of path with "/QVNXXXXXX" after it, for mkstemp.
static bool temp_template(char *out, size_t capacity, const char *path) {
    const char *slash = strrchr(path, '/');
    size_t dir = slash ? (size_t)(slash - path) : 0;
    const char *name = slash ? "/QVNXXXXXX" : "QVNXXXXXX";
    if (dir + strlen(name) + 1 > capacity) return false;
    memcpy(out, path, dir);
    strcpy(out + dir, name);
    return true;
}

// The folder of path into dir (PATH_MAX bytes).
static void folder_of(char *dir, const char *path) {
    const char *slash = strrchr(path, '/');
    if (!slash) strcpy(dir, ".");
    else if (slash == path) strcpy(dir, "/");
    else {
        memcpy(dir, path, (size_t)(slash - path));
        dir[slash - path] = 0;
    }
}

// An unnamed file (O_TMPFILE) in the folder of path, mode 0600; -1 where the file system has
// none.
static int open_anonymous(const char *path) {
    char dir[PATH_MAX];
    folder_of(dir, path);
    return open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// Gives the unnamed file open on fd a fresh name of the temporary's pattern beside target,
// into temp (then renamed over the target). The name is free when linkat takes it, which never
// replaces a file. False when no name can be given ("" in temp).
static bool name_anonymous(int fd, char *temp, size_t capacity, const char *target) {
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 8; attempt++) {
        if (!temp_template(temp, capacity, target)) break;
        int probe = mkostemp(temp, O_CLOEXEC);  // a fresh name, given up again for the link
        if (probe < 0) break;
        close(probe);
        unlink(temp);
        if (linkat(AT_FDCWD, proc, AT_FDCWD, temp, AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) break;
    }
    temp[0] = 0;
    return false;
}

const time_t STALE_TEMP_SECONDS = 60;  // a temporary unchanged this long, and held by no one

// Removes the temporaries of killed saves from the folder of path: names of the pattern, regular
// files, unchanged for STALE_TEMP_SECONDS and not locked by a writer.
static void remove_stale_temporaries(const char *path) {
    char dir[PATH_MAX];
    folder_of(dir, path);
    int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    DIR *d = fdopendir(dfd);
    if (!d) {
        close(dfd);
        return;
    }
    time_t now = time(nullptr);
    while (struct dirent *e = readdir(d)) {
        if (strncmp(e->d_name, "QVN", 3) != 0 || strlen(e->d_name) != 9) continue;
        struct stat st;
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_uid != geteuid() || now - st.st_mtime < STALE_TEMP_SECONDS) continue;
        int fd = openat(dfd, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlinkat(dfd, e->d_name, 0);
        close(fd);
    }
    closedir(d);
}

static void sync_folder(const char *path) {
    char dir[PATH_MAX];
    folder_of(dir, path);
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The GUI registers are no part of an image (a load finds them empty): while it is written,
// the blocks they hold are counted without them. A block held by a register alone goes out
// with no count and nothing refers to it.
static void gui_register_counts(Word delta) {
    for (RegSlot &r : reg_ctx.gui_regs)
        if ((uint64_t)r.value >= (uint64_t)SMALL_CODE_LIMIT) ws_ptr(r.value)[1] += delta;
}

// ---- Blocks no image keeps ----

// The type-library records belong to the process that read them: an image goes out without
// them. While it is written each such record, and each block that only they held, is a free
// block of its size with its words cleared; a slot of any other block (or of the register
// context) that refers to one is empty, and the blocks they referred to are counted without
// them. Everything is put back once the image is written. A load therefore finds no trace of
// a library, and a copy from the image none to copy.
struct ImageExclusion {
    std::vector<Word *> blocks;             // the blocks left out, in heap order once gathered
    std::vector<Word> saved;                // their words, one block after another
    std::vector<Word *> lowered;            // blocks whose count lost a reference from them
    std::vector<std::pair<Word *, Word>> emptied;  // slots emptied, with what they held
};

static ImageExclusion *exclusion;

static bool excluded_block(const Word *p) {
    auto &b = exclusion->blocks;
    auto at = std::upper_bound(b.begin(), b.end(), p, std::less<const Word *>());
    return at != b.begin() && p >= *(at - 1) && p < *(at - 1) + ws_block_words(*(at - 1));
}

static bool typelib_block(const Word *p) {
    return p[0] < 0 && ws_kind(p) == BK_RECORD && is_typelib_object(const_cast<Word *>(p));
}

// A slot of a block left out: the block it refers to is counted without it, and goes too
// when nothing else holds it.
static void exclusion_lower(Word *slot, void *) {
    Word v = *slot;
    if (!ws_is_block(v) || (v & 7)) return;
    Word *t = ws_ptr(v);
    if (!ws_in_heap(t) || typelib_block(t)) return;
    exclusion->lowered.push_back(t);
    if (--t[1] == 0) exclusion->blocks.push_back(t);
}

// A slot of a block that stays: emptied when it refers to a block left out.
static void exclusion_empty(Word *slot, void *) {
    Word v = *slot;
    if (!ws_is_block(v) || (v & 7) || !excluded_block(ws_ptr(v))) return;
    exclusion->emptied.push_back({slot, v});
    *slot = 0;
}

static void image_exclude(ImageExclusion *x) {
    exclusion = x;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
        if (typelib_block(p)) x->blocks.push_back(p);
    if (x->blocks.empty()) return;
    for (size_t i = 0; i < x->blocks.size(); i++) ws_block_slots(x->blocks[i], exclusion_lower, nullptr);
    std::sort(x->blocks.begin(), x->blocks.end(), std::less<Word *>());
    relocate_context(exclusion_empty, [](Word) { return (Word)0; });
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
        if (p[0] < 0 && !excluded_block(p)) ws_block_slots(p, exclusion_empty, nullptr);
    for (Word *p : x->blocks) {
        Word n = ws_block_words(p);
        x->saved.insert(x->saved.end(), p, p + n);
        memset(p + 1, 0, (size_t)(n - 1) * 8);
        p[0] = n;
    }
}

static void image_restore(ImageExclusion *x) {
    const Word *from = x->saved.data();
    for (Word *p : x->blocks) {
        Word n = p[0];
        memcpy(p, from, (size_t)n * 8);
        from += n;
    }
    for (auto &e : x->emptied) *e.first = e.second;
    for (Word *t : x->lowered) t[1]++;
    exclusion = nullptr;
}

// Writes the heap's image to the open temporary file with pointers at base; 0 or 1.
static int write_relocated(int fd, int format, Word base, bool stamps) {
    gui_register_counts(-1);
    ImageExclusion left_out;
    image_exclude(&left_out);
    if (stamps) {
        ws_read_stamp_clocks();
        ws_frame_stamps_shift(-1);
    }
    // The areas of externalised arrays go with the workspace, which is then written at its
    // real addresses so that the pointers into them need no moving.
    uint64_t count_a = 1 + (ws_current_heap() == HEAP_WS ? xarr_listed_areas() : 0);
    if (count_a > 1 && format != WSF_EXTERNAL) base = ws_word(ws_heap.start);
    ws_image_displacement = base - ws_word(ws_heap.start);
    ws_relocate_single();
    ws_sync_heap_state();
    int failed = ws_write_image(fd, count_a, format, base, format == WSF_EXTERNAL ? 4096 : 0);
    ws_image_displacement = -ws_image_displacement;
    ws_relocate_single();
    ws_image_displacement = 0;
    ws_sync_heap_state();
    if (stamps) ws_frame_stamps_shift(1);
    image_restore(&left_out);
    gui_register_counts(1);
    if (!failed && fsync(fd) != 0) failed = 1;
    return failed;
}

// ⎕WSID becomes the absolute form of the path the workspace is saved to (one that does not fit
// ⎕WSID leaves it as it was), so that the image carries the name it was saved under.
static void set_wsid(const char32_t *path) {
    char32_t full[WSID_MAX + 1];
    if (!path_full_ucs4(full, WSID_MAX + 1, path)) return;
    wsid_replace(pk_vector_from_str32(full));
}

int ws_save_file(const char32_t *path, int format, Word base, int options) {
    if (ws_post_mortem >= 1) return -LC_PM_NO_SAVE;
    char target[PATH_MAX];
    if (path_to_utf8(target, sizeof target, path) != 0) return -LC_NOT_CREATED;
    struct stat st;
    bool exists = lstat(target, &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char named[PATH_MAX];
        if (!realpath(target, named)) return -LC_NOT_CREATED;
        strcpy(target, named);
        exists = stat(target, &st) == 0;
    }
    if (exists) {
        if (!S_ISREG(st.st_mode)) return -LC_FILE_EXISTS;
        if (int code = existing_target_code(target, format, options)) return code;
    }
    bool workspace = ws_current_heap() == HEAP_WS;
    if (workspace) set_wsid(path);
    if (workspace) thread_table_rebuild();
    if (workspace) evt_broadcast(EVT_SAVE_WRITE);
    ws_compact(0, -1);
    if (roots_head) sys_error(SYSERR_ROOT_AT_SAVE);
    if (format != WSF_EXTERNAL) {
        ws_compact(0, -1);
        if (!(options & WS_SAVE_UNCHECKED)) ws_check(2);
    }
    Word image_base = format == WSF_EXTERNAL ? base : WS_IMAGE_BASE;
    char temp[PATH_MAX];
    if (!temp_template(temp, sizeof temp, target)) return -LC_NOT_CREATED;
    // The image is written to a file without a name where the file system allows it, so that
    // a process killed while it writes leaves nothing behind; it is named only once whole.
    // Where it cannot be named (no /proc), it is written again to a named temporary.
    int fd = open_anonymous(target);
    int failed = 1;
    if (fd >= 0) flock(fd, LOCK_EX);  // held while this save owns the temporary
    if (fd >= 0) {
        temp[0] = 0;  // no name yet
        failed = exists && fchmod(fd, st.st_mode & 07777) != 0;
        if (!failed) failed = write_relocated(fd, format, image_base, workspace);
        if (!failed && !name_anonymous(fd, temp, sizeof temp, target)) {
            close(fd);
            fd = -1;
            if (!temp_template(temp, sizeof temp, target)) return -LC_NOT_CREATED;
        }
    }
    if (fd < 0) {
        fd = mkostemp(temp, O_CLOEXEC);
        if (fd < 0) return create_failure();
        flock(fd, LOCK_EX);
        failed = exists && fchmod(fd, st.st_mode & 07777) != 0;
        if (!failed) failed = write_relocated(fd, format, image_base, workspace);
    }
    if (close(fd) != 0) failed = 1;
    if (!failed && rename(temp, target) != 0) failed = 1;
    if (failed) {
        if (temp[0]) unlink(temp);
        return -LC_WRITE_FAILED;
    }
    sync_folder(target);
    remove_stale_temporaries(target);
    return 0;
}
