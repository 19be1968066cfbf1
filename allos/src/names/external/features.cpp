// I-beam 4074: the build and platform feature queries. The answers are the truth of this
// build: Linux on x86-64, 64 bits, Unicode, little-endian; there is no OLE, so `Features.OLE`
// is 0 and `Fstrings` holds only "HAS_OUTLINING". `RunningOn` reports the process id, the
// parent's (⎕NULL when there is none), the real user id in decimal and the program file's path
// (⎕NULL when it cannot be read).
#include "names/external/features.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "char_macros.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "names/symtab.h"

static const char FEATURES_SOURCE[] = "feature";
enum FeatureLine { FEL_LENGTH = 641, FEL_DOMAIN = 643 };

static void set_value(const char16_t *name, Word *value) {
    util_define_variable(name, ws_word(value), NC_VARIABLE);
}

void feature_set_text(const char16_t *name, const char *text) {
    set_value(name, pk_vector_from_str8(text));
}

// A scalar of one integer type holding v.
static Word *typed_scalar(int type, int32_t v) {
    Word *s = ws_alloc_array(type, 0, 1);
    if (type == ET_INT8) *reinterpret_cast<int8_t *>(ws_array_data(s)) = (int8_t)v;
    else *reinterpret_cast<int32_t *>(ws_array_data(s)) = v;
    return s;
}

// The name becomes a child namespace of the current one (class 9), made current while fill
// gives it its members.
static void child_space(const char16_t *name, void (*fill)()) {
    Word *e = sym_lookup(name, str16_len(name), ET_CHAR16, sym_insert, 0);
    LocalRoot ns;
    roots_link(&ns, ws_word(ns_create(e)));
    ns_push_frame();
    ns_set_current(ns.value);
    fill();
    ns_pop_frame();
    slot_release(&ns.value);
    roots_unlink(&ns);
}

static void feature_features() { set_value(u"OLE", pk_int_scalar(0)); }

static void feature_fstrings() {
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, 1)));
    ws_array_data(ws_ptr(v.value))[0] = 0;
    Word text = ws_word(pk_vector_from_str8("HAS_OUTLINING"));
    ws_array_data(ws_ptr(v.value))[0] = text;
    roots_unlink(&v);
    set_value(u"Fstrings", ws_ptr(v.value));
}

static void feature_hardware() {
    feature_set_text(u"Genre", "x86-64");
    feature_set_text(u"Specific", "non-specific");
}

static void feature_bits() { set_value(u"Bits", typed_scalar(ET_INT8, 64)); }
static void feature_charset() { feature_set_text(u"CharSet", "Unicode"); }
static void feature_revision() { set_value(u"Revision", typed_scalar(ET_INT32, FEATURE_REVISION)); }

void feature_build_for() {
    feature_bits();
    feature_set_text(u"Genre", "Linux");
    feature_set_text(u"Generic", "Unix");
    feature_charset();
    child_space(u"Features", feature_features);
    feature_fstrings();
    child_space(u"Hardware", feature_hardware);
    feature_set_text(u"Endian", "Little");
    feature_revision();
}

// ⎕NULL, counted.
static Word *null_value() {
    Word n = ns_null_object();
    if (!n) return pk_vector_from_str8("");  // before the constants exist: an empty text
    ws_add_ref(n);
    return ws_ptr(n);
}

static void set_decimal(const char16_t *name, uint64_t v) {
    char text[24];
    snprintf(text, sizeof text, "%" PRIu64, v);
    feature_set_text(name, text);
}

static void feature_ppid() {
    pid_t p = getppid();
    if (p == 0) set_value(u"PPid", null_value());
    else set_decimal(u"PPid", (uint64_t)p);
}

static void feature_uid() { set_decimal(u"Uid", (uint64_t)getuid()); }

static void feature_executable() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || n >= (ssize_t)sizeof path - 1) {
        set_value(u"Executable", null_value());
        return;
    }
    path[n] = 0;
    static char16_t wide[4096];
    Word units = utf16_from_utf8(wide, sizeof wide / sizeof wide[0], path, (size_t)n);
    set_value(u"Executable", units < 0 ? null_value() : pk_vector_from_wstr(wide));
}

void feature_running_on() {
    set_decimal(u"Pid", (uint64_t)getpid());
    feature_ppid();
    feature_uid();
    feature_executable();
    feature_set_text(u"Null", "/dev/null");
}

void ibeam_features() {
    Accessor acc;
    acc_open_as(&acc, &Rarg(), ET_INT32);
    if (acc.count != 1) err_raise(EN_LENGTH, 32, 0, FEATURES_SOURCE, FEL_LENGTH);
    acc_next(&acc);
    int32_t bits;
    memcpy(&bits, acc.item, sizeof bits);
    reg_ctx.regs[REG_RARG].acc = nullptr;
    if (bits < 0) err_raise(EN_DOMAIN, 33, 0, FEATURES_SOURCE, FEL_DOMAIN);
    LocalRoot ns;
    roots_link(&ns, ws_word(ns_create(nullptr)));
    ns_push_frame();
    ns_set_current(ns.value);
    if (bits & 1) child_space(u"BuildFor", feature_build_for);
    if (bits & 2) child_space(u"RunningOn", feature_running_on);
    ns_pop_frame();
    Word ref = ws_ptr(ns.value)[NS_OWN_REF];
    ws_add_ref(ref);
    slot_release(&ns.value);
    roots_unlink(&ns);
    slot_release(&Rslt());
    Rslt() = ref;
}
