// Workspace images: the byte format of every saved heap (workspace and session files, aplcores,
// the bound workspace), its writer, its reader and the services around them.
//
// An image is a 40-byte header, the 1032-byte image of the register context, the heap's blocks
// byte for byte closed by a zero word, the extra areas (a 32-byte segment header and the data
// each), an aplcore's diagnostic segments, and an information text of "!" lines. Header and
// segment-header numbers are little-endian, written byte by byte; the heap data stays in the
// writer's byte order, which the architecture byte records.
//
// Pointers in a saved heap are relative to the header's base: a workspace without extra areas
// is written as if its heap began at address 512, and the reader moves every pointer by
// (heap start - base). Nothing the reader takes from a file is followed before the validation
// walk (validate.cpp) has found the blocks, their layouts and every pointer slot sound.
//
// Failures are load codes: a negative number -514 ... -556 whose text ws_load_code_text gives.
//
// Holds the format's constants (WS_, format bytes WSF_, area numbers WSA_), WsHeader,
// WsSegmentFields, ImageArchDiff and the load codes (LoadCode, LC_).
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/fileio.h"
#include "memory/memarea.h"
#include "memory/ws.h"

// ---- The format ----

const int WS_HEADER_BYTES = 40;
const int WS_SEGMENT_HEADER_BYTES = 32;
const int WS_REGFILE_BYTES = 1032;       // the 129 words of the register context
const int WS_NARROW_REGFILE_BYTES = 516;  // the same 129 words of 4 bytes in a narrow image
const int WS_REGFILE_BUFFER = 2064;      // the reader's buffer: larger register files are refused
const int WS_SEGMENT_REGFILE_MAX = 2080;
const uint8_t WS_MAGIC = 0xAA;
const uint8_t WS_WRITER_MARK = 0x58;
const uint8_t WS_ARCH_BYTE = 0xA4;       // little-endian, 8-byte words, Unicode edition
// Minor 1: a dfn's flags word keeps ⎕EXPORT's bits to themselves (images of minor 0 or an
// older version are converted by dfn_flags_upgrade after the load).
const uint8_t WS_WRITER_MAJOR = 16, WS_WRITER_MINOR = 1;
const uint16_t WS_VERSION = 0x1003;
const uint16_t WS_VERSION_OLDEST = 0x0B00;
const uint16_t WS_VERSION_LONG_HEADER = 0x0F02;  // the 40-byte header from here on
const uint8_t WS_PARLEY_MARK = 0x63;    // byte 2 of a later image of the other edition
const Word WS_IMAGE_BASE = 512;          // the base of a workspace written without extra areas
const uint64_t WS_COUNT_A_MAX = 65536;   // areas a reader takes
const Word WS_LOAD_HEADROOM = 0x5800;    // bytes of MAXWP a loaded heap leaves free

enum WsFormat { WSF_CORE = 0, WSF_WORKSPACE = 3, WSF_NONE = 4, WSF_SESSION = 7, WSF_EXTERNAL = 25 };

// Area numbers of segment headers.
enum WsAreaNumber { WSA_EXTRA = 48, WSA_STACK = 49, WSA_LOCAL_ROOTS = 50, WSA_MAPPED = 51 };

// The fields of a decoded 40-byte header.
struct WsHeader {
    uint8_t magic, format, arch, writer_minor;
    uint16_t version;
    uint64_t base, heap_bytes, regfile_bytes, count_a, count_b;
};

// The fields of a segment header after its descriptor.
struct WsSegmentFields {
    uint64_t number, kind, reserved, regfile_bytes, data_bytes, base;
};

// What the architecture byte asks the reader to do.
struct ImageArchDiff {
    uint8_t swapped;           // the other byte order
    uint8_t narrow;            // 4-byte words
    uint8_t classic;           // the classic character edition
    uint8_t gui_incompatible;  // saved GUI objects cannot be re-created
    uint8_t reserved[2];
    uint8_t call;              // a read for an auxiliary processor or a native call
};

// ---- Load codes ----

enum LoadCode {
    LC_FILE_EXISTS = 527, LC_NOT_IMAGE_FILE = 528, LC_NOT_CREATED = 529, LC_OPEN_LIMIT = 530,
    LC_WRITE_FAILED = 531, LC_NOT_FOUND = 532, LC_NOT_WORKSPACE = 533, LC_TOO_LARGE = 534,
    LC_LATER_VERSION = 537, LC_OTHER_EDITION = 538, LC_ARCHITECTURE = 540, LC_PM_LOADED = 546,
    LC_PM_NO_LOAD = 547, LC_PM_NO_SAVE = 548, LC_EXTERNAL_EXISTS = 549, LC_TOO_OLD = 554,
};
const int LOAD_CODE_FIRST = 514, LOAD_CODE_LAST = 556;
// The text of a load code (positive or negated): its diagnostic row; null outside 514-556.
const char16_t *ws_load_code_text(int code);

// ---- Byte sources and sinks ----

// A read routine delivers up to n bytes and answers how many (fewer at the end or on failure);
// a close routine is called once after the last area. Files are read with file_read_progress
// and written with file_write_chunked (memory/fileio.h), closed with fd_close.
typedef int64_t (*WsReadFn)(int fd, void *buffer, int64_t n);
typedef int (*WsCloseFn)(int fd);
// Writes n bytes with file_write_chunked: 1 when all were written.
int ws_write_bytes(int fd, const void *buffer, int64_t n);
// The memory cursor: mem_read_set points it at n bytes; mem_read copies from it and moves it,
// delivering fewer bytes past the end. The descriptor is ignored.
void mem_read_set(const void *bytes, uint64_t n);
int64_t mem_read(int fd, void *buffer, int64_t n);
int mem_close(int fd);  // does nothing

// ---- The header (format.cpp) ----

// Writes the header of an image of heap (its start the base, end - start the heap bytes).
// LIMIT ERROR (ws 94) when a count does not fit 32 bits; answers 0, or 1 on a short write.
int ws_write_header(int fd, const HeapState *heap, uint64_t count_a, uint64_t count_b, int format);
// Writes a segment header for area number (below 65536) of area (its kind below 256): LIMIT
// ERROR (ws 94) otherwise. Answers 0, or 1 on a short write.
int ws_write_segment_header(int fd, uint64_t number, const HeapState *area);
// The fields of 40 header bytes; answers 0 when the heap or register-file size is negative.
int ws_header_decode(const uint8_t *bytes, WsHeader *out);
// Images older than WS_VERSION_LONG_HEADER: the 8 leading bytes and the base word (16 bytes for
// 8-byte words), then the register file at once, whose words 0 and 1 hold -T (the words of
// register file and heap together) and R (the register file's words). Decodes the first 40
// bytes read: base, heap bytes (T - R words, the closing zero word among them), register-file
// bytes (R words), count A 1. Answers 0 for sizes no image can have.
const int WS_SHORT_HEADER_BYTES = 16;
int ws_short_header_decode(const uint8_t *bytes, int swapped, WsHeader *out);
// Reads width bytes (1 to 255) through read as a little-endian number (the low 8 bytes kept).
int ws_read_uint(int fd, WsReadFn read, uint64_t *out, int width);
// Reads a segment header's descriptor, then its fields in that order; 0 on a short read, a
// width of 0 or above 8, or a non-zero reserved field.
int ws_read_segment_fields(int fd, WsReadFn read, WsSegmentFields *out);
// The architecture byte decoded; 0 for a byte that no table entry covers (16 or more, bit 3).
int arch_decode(uint8_t byte, ImageArchDiff *out);
// The information text that ends every image; answers 0, or 1 on a short write.
int ws_write_info_text(int fd);

// ---- Saving (save.cpp) ----

const int WS_SAVE_OVERWRITE = 1;  // option bit 0: replace any existing file
// Option bit 1: no heap check before writing. Only the test writer of classic images sets it:
// their 8-bit names are not in the order the check reads.
const int WS_SAVE_UNCHECKED = 2;
// Writes the current heap to path as an image of format (3, 7 or 25; base only for 25):
// 0 or a negative load code. The file is written to a temporary file in the target's folder
// and renamed over it, so the target is either its old self or the whole new image.
int ws_save_file(const char32_t *path, int format, Word base, int options);
// The image of the current heap to fd: header, register file, the heap up to its lowest free
// block with a zero word, the extra areas, the information text. 0, or 1 at a short write.
int ws_write_image(int fd, uint64_t count_a, int format, Word base, uint64_t seek);
// Adds ws_image_displacement to every pointer of the register context and of every used block
// of the current heap, and to the positions of the registers.
void ws_relocate_single();
// The CPU and elapsed clocks in milliseconds, as the time stamps of running defined functions
// hold them: the save makes the stamps relative to the values it read, and adds the same
// values back; a load adds the values it reads.
extern Word ws_stamp_clocks[2];
void ws_read_stamp_clocks();
// Adds sign (1 or -1) times ws_stamp_clocks to the stamps of every defined-function frame.
void ws_frame_stamps_shift(int sign);
// Moves every pointer of the register context, the current heap and the extra areas of relocs
// (record 0 the heap, then the areas up to a record of zeros) that lies in a range's old extent
// by that range's move, and the registers' positions with their values.
struct SegmentReloc;
void ws_relocate_ranges(const SegmentReloc *relocs);
extern Word ws_image_displacement;  // heap start - base while a load or a save runs
extern uint64_t ws_relocation_walks;  // relocation walks so far (tests, benchmarks)

// The post-mortem state: 0 normal, 1 a post-mortem load asked for, 2 an aplcore is loaded.
extern int ws_post_mortem;

// ---- Reading (load.cpp) ----

enum WsReadMode { WS_MODE_REPLACE = 0, WS_MODE_INTO_HEAP = 1 };
// Reads an image through read into the current heap: 0 or a negative load code. Mode 0
// replaces the workspace (a failure after the old one was discarded leaves a clear one);
// mode 1 reads into the copy or session heap (a failure leaves its first word 0).
int ws_read_image(int fd, int mode, WsReadFn read, WsCloseFn close, int option);
// What the last mode-0 read found in the image: 2 × (it carries a session object) + (it
// carries workspace variables). 0 and 1 are plain workspaces, 3 a workspace with its session
// (saved with it), 2 a session object alone.
extern int ws_load_kind;
// The load tail every image runs is the upgrade ladder's (upgrade.h: ws_post_load_upgrade).

// Validation of a heap image read to [start, start + words) whose pointers are relative to
// base, and of the register context installed from it (validate.cpp): 1 when sound. In an
// aplcore (null_outside) pointers outside the image are set to 0 instead of failing.
int ws_validate_image(Word *start, Word words, Word base, int null_outside);
// The functions a validation found: the word offsets from the image's start of every defined
// function's header and every dfn record (ws_is_function_block), in address order; at is the
// caller's to free.
struct WsFunctionList {
    Word *at;
    Word count;
};
// ws_validate_image of an image that refuses pointers outside it, moving its pointers to start
// as it goes (the work of ws_relocate_single done in the same walk, counted as a relocation
// walk), and noting its functions: 1 when sound and moved; 0 when refused, the image then
// partly moved and the list empty.
int ws_validate_image_moving(Word *start, Word words, Word base, WsFunctionList *functions);
// A used block that is a defined function's header or a whole dfn record.
bool ws_is_function_block(const Word *p);
// Images of at least this many words have their slot pass split over the worker pool when it
// has more than one thread (1 << 20; tests lower it to take small images that way).
extern Word ws_validate_parallel_words;
// The layout fields of a used block of n words fit it (the check the walk above makes first).
bool ws_image_layout_ok(const Word *p, Word n);
// The same with the extra areas read after the heap, each a run of blocks read to start (the
// closing zero word not counted) whose pointers are relative to its base: an area holds arrays
// only and refers only inside itself; a slot of the heap may lead to a used block of any area;
// every block's count covers the slots found in the heap, the context and its area.
struct WsAreaImage {
    Word *start;
    Word words;
    uint64_t base;
};
int ws_validate_image_areas(Word *start, Word words, Word base, int null_outside, const WsAreaImage *areas,
                            int n_areas);
// Benchmarks only (bench/wsimage_bench.cpp, which measures what checking costs a load of an
// image it saved itself): set, a load of a single-heap image skips the validation walk and the
// check of the whole image.
extern bool ws_load_unchecked;

// ---- Files, clearing and the session heap (files.cpp) ----

// The session heap's size for a session file of file_bytes: 15/7 of it rounded up to 8 bytes,
// at least 4096.
uint64_t session_heap_size(uint64_t file_bytes);
// Finds name (with ext when its last component has no ".") as given when it holds "/", else in
// the folders of WSPATH in order, passing over folders of that name: -1 when not found; else
// 0, or with mode R_OK the descriptor of the file opened for reading. The path found goes to
// out (out_capacity characters) when out is given.
int ws_find_file(const char32_t *name, int mode, const char32_t *ext, char32_t *out,
                 size_t out_capacity);
// 1 when path is a regular file whose first 40 bytes read and begin 0xAA 3.
int ws_file_is_workspace(const char32_t *path);
// Asks (on standard error) before an image older than this version is overwritten, unless
// suppress or QUORVA_NOCONVMSG is set; the answer is always yes: 0.
int ws_confirm_overwrite(const char32_t *path, int session, int suppress);
// Replaces the workspace by a clear one (event 6, then the clear workspace and event 7).
void ws_clear(int notify, int flag);
// NONCE ERROR (load 1783) with a non-zero flag; with 0 every instance of the heap is set up
// again (oo_setup_instances: ClassInfo widened, destructor mark, missing levels).
void ws_reinit_instances(int flag);
// Session files (".qse" appended to a name whose last component has no "."). The save writes
// the session object from the session heap as format 7, after every load guard allowed it:
// 0 or a negative load code; with announce "Session file <path> saved <time>" follows. The
// load reads one into the session heap and puts its session object in place of the
// workspace's (what held the old ⎕SE holds the new one): 0; the refusing guard's or the
// reader's negative code; -1 for a file that cannot be opened, an image without session
// object, or an error, after which an empty session object is in place (raise: the error is
// signalled again).
int session_save_file(const char32_t *path, int announce);
// The session object written to path as it is, through the session heap (the save of
// session_save_file without its extension rule, guards and announcement; )SAVE -onlyse).
int session_write_file(const char32_t *path);
int session_load_file(const char32_t *path, int notes, int raise);

// ---- The aplcore (core.cpp) ----

// Writes every heap with memory, the machine stack and the local-root chains as an image of
// format 0 to path, through a temporary file renamed over it (a symbolic link there is
// replaced, never followed); then the information and post-mortem texts. 1 when written; 0
// when it could not be, or with fatal the message on standard error and exit code 3.
int core_write_file(const char32_t *path, int syserr, int os_errno, int fatal);
// The post-mortem text: command line, error, heap positions, the state indicator.
int core_write_apl_stack(int fd, int syserr, int os_errno);

// ---- The bound workspace ----

// Loads resource 2 of the program as the workspace, sets option flag 5 (OPTION_BOUND_LOADED,
// a bound workspace was loaded) and leaves its ⎕LX pending: 1; 0 without one; -1 when the
// reader refused the image (a clear workspace is left, and nothing is pending).
int ws_load_bound_image();
const Word OPTION_BOUND_LOADED = Word(1) << 5;
