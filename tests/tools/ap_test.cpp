// The test auxiliary processor: speaks the task-swap protocol through the interpreter's own
// layer and answers in the transfer format, over a small workspace of its own. Its first
// argument picks the function table it exports:
//   basic     Add (dyadic), Neg, Echo, Quit (ends without answering), Missing (a result with a
//             missing item), NaN (a result holding a NaN), Nil (no arguments: 42)
//   none      no functions
//   badname   Good, then "1bad", then Never
//   leftonly  Left, declared with a left argument only (flags 8)
//   wide      ∆Wide, in a 16-bit table
//   raw       no functions; then echoes raw blocks: an 8-byte length n, n bytes back
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "host/system/taskswap.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "xfer/xfer.h"

namespace {

int64_t partner;

// Reads exactly n bytes; a wake-up without data is waited through.
void read_exact(void *p, size_t n) {
    uint8_t *dst = static_cast<uint8_t *>(p);
    size_t got = 0;
    while (got < n) {
        int64_t k = ts_chan_read((int)partner, dst + got, n - got);
        if (k < 0) exit(2);
        got += (size_t)k;
    }
}

void write_all(const void *p, size_t n) {
    if (ts_chan_write((int)partner, p, n) != (int64_t)n) exit(2);
}

void put_word(int64_t w) { write_all(&w, 8); }

int64_t xfer_in(int, void *buffer, int64_t n) {
    read_exact(buffer, (size_t)n);
    return n;
}

int64_t xfer_out(int, const void *buffer, int64_t n) {
    write_all(buffer, (size_t)n);
    return n;
}

[[noreturn]] void xfer_failed(uint32_t number, int32_t detail) {
    fprintf(stderr, "ap_test: transfer error %u (%d)\n", number, detail);
    exit(3);
}

void receive(Word *slot) {
    XferOptions options = {};
    xfer_read(slot, (int)partner, xfer_in, xfer_failed, options);
}

void send(Word *slot) { xfer_write(slot, (int)partner, xfer_out, nullptr, xfer_failed); }

struct Export {
    const char16_t *name;
    int64_t flags;
    int64_t number;
};

enum Fn { ADD = 1, NEG, ECHO, QUIT, MISSING, NAN_RESULT, NIL, GOOD, NEVER, LEFT, WIDE };

const std::vector<Export> Basic = {
    {u"Add", 12, ADD},         {u"Neg", 4, NEG},      {u"Echo", 4, ECHO}, {u"Quit", 4, QUIT},
    {u"Missing", 4, MISSING}, {u"NaN", 4, NAN_RESULT}, {u"Nil", 0, NIL},
};
const std::vector<Export> BadName = {{u"Good", 4, GOOD}, {u"1bad", 4, NEVER}, {u"Never", 4, NEVER}};
const std::vector<Export> LeftOnly = {{u"Left", 8, LEFT}};
const std::vector<Export> Wide = {{u"\u2206Wide", 4, WIDE}};

void put_table(const std::vector<Export> &table, bool wide) {
    if (wide) put_word(-1);
    put_word((int64_t)table.size());
    for (const Export &e : table) {
        std::u16string name(e.name);
        put_word((int64_t)name.size());
        if (wide) {
            write_all(name.data(), 2 * name.size());
        } else {
            std::string bytes(name.begin(), name.end());
            write_all(bytes.data(), bytes.size());
        }
        put_word(e.flags);
        put_word(e.number);
    }
}

Word number_scalar(double x) {
    if (x == std::floor(x) && std::fabs(x) < 2e9) return ws_word(pk_int_scalar((int32_t)x));
    return ws_word(pk_float_scalar(x));
}

// Answers one call; false for Quit.
bool answer(int64_t fn) {
    LocalRoot left, right, result;
    roots_link(&left);
    roots_link(&right);
    roots_link(&result);
    if (fn == ADD) receive(&left.value);
    if (fn != NIL) receive(&right.value);
    switch (fn) {
    case ADD:
        result.value = number_scalar(pk_item_as_double(ws_ptr(left.value), 0, 0) +
                                     pk_item_as_double(ws_ptr(right.value), 0, 0));
        break;
    case NEG:
        result.value = number_scalar(-pk_item_as_double(ws_ptr(right.value), 0, 0));
        break;
    case QUIT:
        exit(0);
    case MISSING: {
        Word *p = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(p)[0] = ws_word(pk_int_scalar(1));
        ws_array_data(p)[1] = 0;
        result.value = ws_word(p);
        break;
    }
    case NAN_RESULT: {
        Word *p = ws_alloc_array(ET_DOUBLE, 1, 2);
        reinterpret_cast<double *>(ws_array_data(p))[0] = 1;
        reinterpret_cast<double *>(ws_array_data(p))[1] = NAN;
        result.value = ws_word(p);
        break;
    }
    case NIL:
        result.value = ws_word(pk_int_scalar(42));
        break;
    default:  // Echo and the rest: the argument itself
        result.value = right.value;
        right.value = 0;
        break;
    }
    send(&result.value);
    slot_release(&result.value);
    slot_release(&right.value);
    slot_release(&left.value);
    roots_unlink(&result);
    roots_unlink(&right);
    roots_unlink(&left);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    std::string mode = argc > 1 ? argv[1] : "basic";
    partner = ts_partner_attach();
    if (!partner) {
        fputs("ap_test: not started as an auxiliary processor\n", stderr);
        return 1;
    }
    harness_begin();
    if (mode == "basic") put_table(Basic, false);
    else if (mode == "badname") put_table(BadName, false);
    else if (mode == "leftonly") put_table(LeftOnly, false);
    else if (mode == "wide") put_table(Wide, true);
    else put_table({}, false);  // none, raw and anything else
    if (mode == "raw") {
        for (;;) {
            int64_t n;
            read_exact(&n, 8);
            std::vector<uint8_t> bytes((size_t)n);
            read_exact(bytes.data(), bytes.size());
            write_all(bytes.data(), bytes.size());  // the next read wakes the partner
        }
    }
    for (;;) {
        int64_t fn;
        read_exact(&fn, 8);
        answer(fn);
    }
}
