// ⎕AT, the attributes of named functions (valences, fix time, execution properties, author,
// size), and I-beam 1159, which sets fix times and authors from an array in ⎕AT's form.
//
// Fix times are kept as seconds since 1970 and shown in local time; 1159 converts local time
// back. A function whose source is hidden by ⎕LOCK shows neither and keeps its own. Errors are
// raised from source "iofun".
#include "names/functions/quadat.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/valsize.h"
#include "names/dot.h"
#include "names/symtab.h"
#include "structural/struct.h"
#include "sysfns/nameclass.h"

static const char QUADAT_SRC[] = "iofun";

// What ⎕AT says of one name, gathered before anything is allocated.
struct QuadAtRow {
    bool has_value;       // the name has a value (the "otherwise" row when not)
    int cls;              // its name class
    int8_t valences[3];   // result, function valence, operator valence
    int16_t time[7];
    int8_t lock;          // the lock state 0-3
    int8_t exec[4];       // the execution properties of 3 ⎕AT
    double bytes;         // 4 ⎕AT
    Word author;          // a character vector (counted), or 0
};

static bool quadat_is_dfn(Word v) { return pi_kind(v) == BK_RECORD && pi_tag(ws_ptr(v)) == DFN_TYPE; }

static bool quadat_hidden(const Word *f) { return (f[2] & FNT_LOCKED) && !(f[2] & FNT_LOCK_SHOWS); }

bool fn_stamp_slots(Word v, Word **time, Word **author) {
    if (pi_kind(v) == BK_FNBODY && (ws_ptr(v)[2] & FNT_BIT21)) {
        *time = &ws_ptr(v)[FNH_FIX_TIME];
        *author = &ws_ptr(v)[FNH_USER];
        return true;
    }
    if (quadat_is_dfn(v)) {
        *time = &ws_ptr(v)[DFN_FIX_TIME];
        *author = &ws_ptr(v)[DFN_AUTHOR];
        return true;
    }
    return false;
}

static void quadat_fill(Word *e, QuadAtRow *row) {
    memset(row, 0, sizeof *row);
    if (!e) return;
    row->cls = sym_class(e);
    if (row->cls == NC_UNDEFINED || row->cls == NC_SYSTEM) return;
    row->has_value = true;
    bool fn = row->cls == NC_FUNCTION || row->cls == NC_OPERATOR;
    bool sized = fn || row->cls == NC_LABEL || row->cls == NC_VARIABLE || row->cls == NC_NAMESPACE;
    if (sized) {
        // The size's walk allocates, which can move the entry: it is held and read again after.
        LocalRoot held;
        roots_link(&held, ws_word(e));
        ws_add_ref(held.value);
        row->bytes = (double)(uint64_t)ws_value_bytes(held.value);
        e = ws_ptr(held.value);
        roots_unlink(&held);
        slot_release(&held.value);
    }
    if (!fn) return;
    Word v = fn_value_described(e[SYM_VALUE]);
    uint32_t cw = fn_class_word(v);
    row->valences[0] = (int8_t)(cw & FCW_SHY ? -1 : cw & FCW_RESULT ? 1 : 0);
    row->valences[1] = (int8_t)(cw & FCW_LEFT ? (cw & FCW_LEFT_OPTIONAL ? -2 : 2) : cw & FCW_RIGHT ? 1 : 0);
    row->valences[2] = (int8_t)(cw & FCW_RIGHT_OPERAND ? 2 : cw & FCW_LEFT_OPERAND ? 1 : 0);
    int kind = pi_kind(v);
    if (kind == BK_FNBODY) {
        Word t = ws_ptr(v)[2];
        if (t & FNT_LOCKED) row->lock = (int8_t)(((t >> 24) & 3) ^ 3);
        row->exec[0] = (int8_t)(row->lock & 1);
        row->exec[1] = (int8_t)(row->lock >> 1 & 1);
    } else if (kind == BK_CODE) {
        row->exec[0] = row->exec[1] = row->exec[2] = 1;
    } else if (kind == BK_FNNODE) {
        row->exec[1] = row->exec[2] = 1;
    }
    Word *time, *author;
    if (!fn_stamp_slots(v, &time, &author) || (kind == BK_FNBODY && quadat_hidden(ws_ptr(v)))) return;
    if (*time > 0) {
        time_t secs = (time_t)*time;
        struct tm tm;
        if (localtime_r(&secs, &tm)) {
            const int parts[6] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
            for (int i = 0; i < 6; i++) row->time[i] = (int16_t)parts[i];
        }
    }
    if (pi_kind(*author) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(*author)))) {
        row->author = *author;
        ws_add_ref(row->author);
    }
}

// ---- The names ----

// Checks and shapes the names in Rarg (mixed first when nested): answers the number of rows
// and whether the result is a single row (ravelled).
static Word quadat_names(bool *single) {
    if (pi_kind(Rarg()) == BK_NESTED) {
        prim_mix(0);
        pi_reg_move(REG_RSLT, REG_RARG);
    }
    if (!pi_is_array(Rarg()) || pi_kind(Rarg()) != BK_SIMPLE)
        err_raise(EN_DOMAIN, 0, 0, QUADAT_SRC, QAT_LINE_NOT_SIMPLE);
    Word *a = ws_ptr(Rarg());
    int rank = ws_rank(a);
    Word count = ws_array_count(a);
    if (rank > 2) err_raise(EN_RANK, 0, 0, QUADAT_SRC, count ? QAT_LINE_RANK : QAT_LINE_EMPTY_RANK);
    if (count && !ws_is_char_type(ws_elem_type(a))) err_raise(EN_DOMAIN, 0, 0, QUADAT_SRC, QAT_LINE_NOT_SIMPLE);
    *single = rank < 2;
    return rank == 2 ? a[3] : 1;
}

// The entry row i of the names in Rarg resolves to, or null.
static Word *quadat_entry(Word i) {
    Word *a = ws_ptr(Rarg());
    if (!ws_array_count(a) || !ws_is_char_type(ws_elem_type(a))) return nullptr;
    if (ws_rank(a) < 2) return sym_resolve_array(&Rarg(), nullptr, nullptr, 0);
    Word cols = a[4];
    int et = ws_elem_type(a);
    size_t width = ElementTypeInfoTable[et].size;
    LocalRoot row;
    roots_link(&row, ws_word(ws_alloc_array(et, 1, cols)));
    memcpy(ws_array_data(ws_ptr(row.value)),
           reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rarg()))) + i * cols * width, cols * width);
    Word *e = sym_resolve_array(&row.value, nullptr, nullptr, 0);
    slot_release(&row.value);
    roots_unlink(&row);
    return e;
}

static void quadat_fill_row(Word i, QuadAtRow *row) { quadat_fill(quadat_entry(i), row); }

// ---- Monadic ----

// A vector of n items of type from src (for Booleans n zero bits, src unused).
static Word quadat_int_vector(int type, const void *src, int n) {
    Word *v = ws_alloc_array(type, 1, n);
    if (type == ET_BOOL) ws_array_data(v)[0] = 0;
    else memcpy(ws_array_data(v), src, (size_t)n * ElementTypeInfoTable[type].size);
    return ws_word(v);
}

static void quadat_monadic() {
    bool single;
    Word rows = quadat_names(&single);
    LocalRoot res, author;
    Word *r = single ? ws_alloc_array(ET_POINTER, 1, 4) : pk_alloc_matrix(ET_POINTER, rows, 4);
    memset(ws_array_data(r), 0, (rows ? 4 * rows : 1) * sizeof(Word));
    roots_link(&res, ws_word(r));
    if (!rows) {  // the prototype: the first item of a row that describes nothing
        Word proto = quadat_int_vector(ET_BOOL, nullptr, 3);
        ws_array_data(ws_ptr(res.value))[0] = proto;
    }
    roots_link(&author);
    for (Word i = 0; i < rows; i++) {
        QuadAtRow row;
        quadat_fill_row(i, &row);
        author.value = row.author;
        Word items[4];
        if (row.has_value) {
            items[0] = quadat_int_vector(ET_INT8, row.valences, 3);
            ws_array_data(ws_ptr(res.value))[4 * i] = items[0];
            items[1] = quadat_int_vector(ET_INT16, row.time, 7);
            ws_array_data(ws_ptr(res.value))[4 * i + 1] = items[1];
            Word *lock = ws_alloc_array(ET_INT8, 0, 1);
            *reinterpret_cast<int8_t *>(ws_array_data(lock)) = row.lock;
            items[2] = ws_word(lock);
        } else {
            items[0] = quadat_int_vector(ET_BOOL, nullptr, 3);
            ws_array_data(ws_ptr(res.value))[4 * i] = items[0];
            items[1] = quadat_int_vector(ET_BOOL, nullptr, 7);
            ws_array_data(ws_ptr(res.value))[4 * i + 1] = items[1];
            items[2] = ws_word(pk_int_scalar(0));
        }
        ws_array_data(ws_ptr(res.value))[4 * i + 2] = items[2];
        Word a = author.value ? author.value : ws_word(ws_alloc_array(ET_CHAR8, 1, 0));
        author.value = 0;
        ws_array_data(ws_ptr(res.value))[4 * i + 3] = a;
    }
    roots_unlink(&author);
    pi_reg_set(REG_RSLT, res.value);
    roots_unlink(&res);
}

// ---- Dyadic ----

static const struct {
    int type, columns;
} QuadAtColumns[4] = {{ET_INT8, 3}, {ET_INT16, 7}, {ET_INT8, 4}, {ET_DOUBLE, 2}};

static void quadat_dyadic() {
    Word l = Larg();
    if (pi_count_of(l) != 1) err_raise(EN_LENGTH, 0, 0, QUADAT_SRC, QAT_LINE_LEFT_LENGTH);
    bool number = pi_is_array(l) && pi_kind(l) == BK_SIMPLE && !ws_is_char_type(ws_elem_type(ws_ptr(l)));
    double n = number ? pk_item_as_double(ws_ptr(l), 0, 0) : 0;
    if (n != 1 && n != 2 && n != 3 && n != 4)
        err_raise(EN_DOMAIN, 0, 0, QUADAT_SRC, QAT_LINE_LEFT_DOMAIN);
    int which = (int)n;
    bool single;
    Word rows = quadat_names(&single);
    int type = QuadAtColumns[which - 1].type, cols = QuadAtColumns[which - 1].columns;
    size_t width = ElementTypeInfoTable[type].size;
    Word *r = single ? ws_alloc_array(type, 1, cols) : pk_alloc_matrix(type, rows, cols);
    memset(ws_array_data(r), 0, rows * cols * width);
    LocalRoot res;
    roots_link(&res, ws_word(r));
    for (Word i = 0; i < rows; i++) {
        QuadAtRow row;
        quadat_fill_row(i, &row);
        if (row.author) ws_release(&row.author);
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(res.value))) + i * cols * width;
        bool fn = row.cls == NC_FUNCTION || row.cls == NC_OPERATOR;
        if (!row.has_value) continue;
        if (which == 1 && fn) {
            for (int k = 0; k < 3; k++) d[k] = (uint8_t)(row.valences[k] < 0 ? -row.valences[k] : row.valences[k]);
        } else if (which == 1 && (row.cls == NC_LABEL || row.cls == NC_VARIABLE || row.cls == NC_NAMESPACE)) {
            d[0] = 1;
        } else if (which == 2 && fn) {
            memcpy(d, row.time, sizeof row.time);
        } else if (which == 3 && fn) {
            memcpy(d, row.exec, sizeof row.exec);
        } else if (which == 4) {
            double b[2] = {row.bytes, row.bytes};
            memcpy(d, b, sizeof b);
        }
    }
    pi_reg_set(REG_RSLT, res.value);
    roots_unlink(&res);
}

void quad_at() { quadat_monadic(); }

void quad_at_dyadic() { quadat_dyadic(); }

// ---- I-beam 1159 ----

static const int QAT_DETAIL_STAMP = 45;

static bool quadat_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The seconds since 1970 of a fix time in ⎕AT's form (local time), checked.
static Word quadat_time_seconds(Word t) {
    if (pi_count_of(t) != 7 || !pi_is_array(t))
        err_raise(EN_LENGTH, QAT_DETAIL_STAMP, 0, QUADAT_SRC, QAT_LINE_TIME_LENGTH);
    if (ws_rank(ws_ptr(t)) != 1) err_raise(EN_RANK, QAT_DETAIL_STAMP, 0, QUADAT_SRC, QAT_LINE_TIME_RANK);
    static const int lines[7] = {QAT_LINE_YEAR, QAT_LINE_MONTH, QAT_LINE_DAY, QAT_LINE_HOUR,
                                 QAT_LINE_MINUTE, QAT_LINE_SECOND, QAT_LINE_SEVENTH};
    int v[7];
    for (int i = 0; i < 7; i++) {
        double d = pi_kind(t) == BK_SIMPLE ? pk_item_as_double(ws_ptr(t), i, -1.5) : -1.5;
        if (d != (double)(int)d) err_raise(EN_DOMAIN, QAT_DETAIL_STAMP, 0, QUADAT_SRC, lines[i]);
        v[i] = (int)d;
    }
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool ok[7] = {v[0] >= 1970 && v[0] <= 32767, v[1] >= 1 && v[1] <= 12,
                        v[1] >= 1 && v[1] <= 12 && v[2] >= 1 &&
                            v[2] <= days[v[1] - 1] + (v[1] == 2 && quadat_leap(v[0])),
                        v[3] >= 0 && v[3] <= 23, v[4] >= 0 && v[4] <= 59, v[5] >= 0 && v[5] <= 59,
                        v[6] == 0};
    for (int i = 0; i < 7; i++)
        if (!ok[i]) err_raise(EN_DOMAIN, QAT_DETAIL_STAMP, 0, QUADAT_SRC, lines[i]);
    struct tm tm = {};
    tm.tm_year = v[0] - 1900;
    tm.tm_mon = v[1] - 1;
    tm.tm_mday = v[2];
    tm.tm_hour = v[3];
    tm.tm_min = v[4];
    tm.tm_sec = v[5];
    tm.tm_isdst = -1;
    time_t secs = mktime(&tm);
    if (secs < 1) err_raise(EN_DOMAIN, QAT_DETAIL_STAMP, 0, QUADAT_SRC, QAT_LINE_TIME_LOW);
    return (Word)secs;
}

static void quadat_check_author(Word a) {
    if (pi_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(ws_ptr(a))))
        err_raise(EN_DOMAIN, 0, 0, QUADAT_SRC, QAT_LINE_AUTHOR_KIND);
    if (ws_rank(ws_ptr(a)) >= 2) err_raise(EN_RANK, 0, 0, QUADAT_SRC, QAT_LINE_AUTHOR_RANK);
    if (!ws_array_count(ws_ptr(a))) err_raise(EN_LENGTH, 0, 0, QUADAT_SRC, QAT_LINE_AUTHOR_LENGTH);
}

// The value whose stamps row i of the names sets, or 0 when the name is skipped.
static Word quadat_stamp_target(Word i) {
    Word *e = quadat_entry(i);
    if (!e || (sym_class(e) != NC_FUNCTION && sym_class(e) != NC_OPERATOR)) return 0;
    Word v = e[SYM_VALUE], *time, *author;
    return fn_stamp_slots(v, &time, &author) ? v : 0;
}

void fn_set_stamps() {
    bool single;
    Word rows = quadat_names(&single);
    Word l = Larg();
    int rank = pi_rank_of(l);
    if (!pi_is_array(l) || rank != (single ? 1 : 2)) err_raise(EN_RANK, 0, 0, QUADAT_SRC, QAT_LINE_LEFT_RANK);
    Word *la = ws_ptr(l);
    if (single && la[3] != 4) err_raise(EN_LENGTH, 0, 0, QUADAT_SRC, QAT_LINE_STAMPS_LENGTH);
    if (!single && la[3] != rows) err_raise(EN_LENGTH, 0, 0, QUADAT_SRC, QAT_LINE_STAMPS_ROWS);
    if (!single && la[4] != 4) err_raise(EN_LENGTH, 0, 0, QUADAT_SRC, QAT_LINE_STAMPS_COLUMNS);
    if (ws_kind(la) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, QUADAT_SRC, QAT_LINE_STAMPS_SIMPLE);
    // Every row is checked before any function changes.
    std::vector<Word> seconds(rows, 0);
    for (Word i = 0; i < rows; i++) {
        if (!quadat_stamp_target(i)) continue;
        Word *items = ws_array_data(ws_ptr(Larg())) + 4 * i;
        seconds[i] = quadat_time_seconds(items[1]);
        quadat_check_author(items[3]);
    }
    LocalRoot res, author;
    Word *r = ws_alloc_array(ET_INT8, 1, rows);
    memset(ws_array_data(r), 0, rows);
    roots_link(&res, ws_word(r));
    roots_link(&author);
    for (Word i = 0; i < rows; i++) {
        if (!quadat_stamp_target(i)) continue;
        Word a = ws_array_data(ws_ptr(Larg()))[4 * i + 3];
        if (ws_rank(ws_ptr(a)) == 0) {
            int et = ws_elem_type(ws_ptr(a));
            Word *v = ws_alloc_array(et, 1, 1);
            memcpy(ws_array_data(v), ws_array_data(ws_ptr(ws_array_data(ws_ptr(Larg()))[4 * i + 3])),
                   ElementTypeInfoTable[et].size);
            author.value = ws_word(v);
        } else {
            author.value = ws_counted(a);
        }
        Word v = quadat_stamp_target(i), *time, *old;
        fn_stamp_slots(v, &time, &old);
        if (!(pi_kind(v) == BK_FNBODY && quadat_hidden(ws_ptr(v)))) {
            *time = seconds[i];
            Word prev = *old;
            *old = author.value;
            author.value = prev;
        }
        slot_release(&author.value);
        reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(res.value)))[i] = 1;
    }
    roots_unlink(&author);
    pi_reg_set(REG_RSLT, res.value);
    roots_unlink(&res);
}
