// Class queries and casting: monadic ⎕CLASS (the class chain with each class's interfaces),
// dyadic ⎕CLASS (an instance seen through one of its classes or interfaces: a cast view), and
// ⎕INSTANCES (the live instances of a class or interface, in heap order).
//
// Plan:
//  - A cast view is an unnamed space flagged instance and cast view, whose ClassInfo is a copy
//    of the instance's with item 5 the cast record: a function node of code 164 with the
//    target in its left slot and the instance in its right slot. Member lookup in a cast view
//    searches the instance from the target's level on (members.cpp).
//  - ⎕INSTANCES counts first and fills after, so that nothing allocates while the heap is read.
//  - A cast view displays as the target, "⎕CLASS" and the instance.
//  - Not done here: .NET objects (the bridge answers for them; none exist).
//
// Routines: quad_class, quad_class_dyadic, the cast view oo_cast_instance with its record
// oo_cast_record, quad_instances, the instance-of test oo_is_instance_of.
#include "dotnet/cast.h"
#include "dotnet/netobjects.h"
#include "core/parseint.h"
#include "display/dispfn.h"
#include "memory/pockutil.h"
#include "oo/classes.h"

static const char OO_CAST[] = "oo_cast";
static const Word OO_CODE_CAST = 164;

// The space behind a namespace argument, else DOMAIN ERROR.
static Word *oo_space_arg(Word v, int line) {
    Word *ns = ns_space_of(v);
    if (!ns) err_raise(EN_DOMAIN, 0, 0, OO_CAST, line);
    return ns;
}

bool oo_is_instance_of(Word instance, Word x) {
    Word *target = ns_space_of(x);
    Word c = oo_info_item(instance, CI_CLASS);
    for (Word *cls = ns_space_of(c); cls && target; cls = oo_base_of(ws_word(cls))) {
        if (cls == target) return true;
        for (Word n = oo_info_item(ws_word(cls), CI_INTERFACES); ws_is_block(n); n = ws_array_data(ws_ptr(n))[0])
            if (ns_space_of(ws_array_data(ws_ptr(n))[1]) == target) return true;
    }
    return false;
}

// The k-th class of the chain from the class of v (0: its own), or null.
static Word *oo_chain_class(Word v, int k) {
    Word *c = oo_class_of(v);
    while (c && k-- > 0) c = oo_base_of(ws_word(c));
    return c;
}

static Word oo_interface_count(Word *cls) {
    Word n = 0;
    for (Word i = oo_info_item(ws_word(cls), CI_INTERFACES); ws_is_block(i); i = ws_array_data(ws_ptr(i))[0]) n++;
    return n;
}

void quad_class() {
    if (net_quad_class(Rarg())) return;
    Word *ns = oo_space_arg(Rarg(), OO_LINE_CLASS_ARG);
    if (!oo_class_of(ws_word(ns))) err_raise(EN_NONCE, 0, 0, OO_CAST, OO_LINE_CLASS_PLAIN);
    int chain = 0;
    while (oo_chain_class(Rarg(), chain)) chain++;
    LocalRoot z;
    roots_link(&z, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)chain)));
    for (int k = 0; k < chain; k++) {
        Word *item = ws_alloc_array(ET_POINTER, 1, 1 + oo_interface_count(oo_chain_class(Rarg(), k)));
        ws_array_data(ws_ptr(z.value))[k] = ws_word(item);  // the count moves into the result
        Word *cls = oo_chain_class(Rarg(), k);  // read after the allocation
        Word *d = ws_array_data(item);
        d[0] = ws_counted(cls[NS_OWN_REF]);
        Word j = 1;
        for (Word i = oo_info_item(ws_word(cls), CI_INTERFACES); ws_is_block(i); i = ws_array_data(ws_ptr(i))[0])
            d[j++] = ws_counted(ws_array_data(ws_ptr(i))[1]);
    }
    pi_reg_set(REG_RSLT, z.value);
    roots_unlink(&z);
}

// ---- Casting ----

Word *oo_cast_record(Word view) {
    Word *ns = ns_space_of(view);
    if (!ns || !(ns[NS_FLAGS] & NSF_CAST)) return nullptr;
    Word r = oo_info_item(view, CI_CAST);
    return ws_is_block(r) ? ws_ptr(r) : nullptr;
}

void oo_cast_instance() {
    Word *inst = ns_space_of(Rarg()), *target = ns_space_of(Larg());
    if (!(inst[NS_FLAGS] & NSF_INSTANCE) || !(target[NS_FLAGS] & NSF_CLASS_OR_INTERFACE))
        err_raise(EN_DOMAIN, 0, 0, OO_CAST, OO_LINE_CAST_KIND);
    // A cast view stands for its instance.
    if (Word *rec = oo_cast_record(Rarg())) pi_reg_set(REG_RARG, ws_counted(rec[FNN_RIGHT]));
    inst = ns_space_of(Rarg());
    if (ns_space_of(oo_info_item(Rarg(), CI_CLASS)) == target) {
        pi_reg_set(REG_RSLT, ws_counted(inst[NS_OWN_REF]));
        return;
    }
    if (!oo_is_instance_of(Rarg(), Larg())) err_raise(EN_DOMAIN, 0, 0, OO_CAST, OO_LINE_CAST_MISSING);
    LocalRoot view, info, rec;
    roots_link(&view, ws_word(ns_create(nullptr)));
    ns_space_of(view.value)[NS_FLAGS] |= NSF_INSTANCE | NSF_CAST;
    roots_link(&info, ws_word(ws_alloc_array(ET_POINTER, 1, OO_INFO_ITEMS)));
    Word *from = oo_info(Rarg());
    for (int i = 0; i < OO_INFO_ITEMS; i++)
        ws_array_data(ws_ptr(info.value))[i] = from ? ws_counted(ws_array_data(from)[i]) : 0;
    ns_space_of(view.value)[NS_CLASS] = info.value;  // the root's count moves into the view
    roots_unlink(&info);
    Word *node = make_fn_node(OO_CODE_CAST);
    node[FNN_LEFT] = ws_counted(ns_space_of(Larg())[NS_OWN_REF]);
    node[FNN_RIGHT] = ws_counted(ns_space_of(Rarg())[NS_OWN_REF]);
    node[2] |= FN_COMPLETE;
    roots_link(&rec, ws_word(node));
    oo_info_set(view.value, CI_CAST, rec.value);
    slot_release(&rec.value);
    roots_unlink(&rec);
    pi_reg_set(REG_RSLT, ws_counted(ns_space_of(view.value)[NS_OWN_REF]));
    slot_release(&view.value);
    roots_unlink(&view);
}

void oo_cast_display(Word *slot) {
    if (!oo_cast_record(*slot)) err_raise(EN_DOMAIN, 0, 0, OO_CAST, OO_LINE_CAST_KIND);
    LocalRoot z, item;
    roots_link(&z, ws_word(ws_alloc_array(ET_POINTER, 1, 3)));
    roots_link(&item, 0);
    for (int k = 0; k < 3; k++) {
        Word *rec = oo_cast_record(*slot);  // read after each allocation
        if (k == 1) {
            item.value = ws_word(pk_vector_from_wstr(u"⎕CLASS"));
        } else {
            item.value = ws_counted(rec[k ? FNN_RIGHT : FNN_LEFT]);
            disp_ref_to_text(&item.value);
        }
        ws_array_data(ws_ptr(z.value))[k] = item.value;  // the count moves into the result
        item.value = 0;
    }
    roots_unlink(&item);
    slot_release(slot);
    *slot = z.value;
    roots_unlink(&z);
}

void quad_class_dyadic() {
    if (net_cast_wanted(false)) {
        net_cast();
        return;
    }
    oo_space_arg(Rarg(), OO_LINE_CLASS_ARG);
    Word *left = oo_space_arg(Larg(), OO_LINE_CAST_LEFT);
    if (!(left[NS_FLAGS] & NSF_OBJECT)) err_raise(EN_DOMAIN, 0, 0, OO_CAST, OO_LINE_CAST_LEFT);
    oo_cast_instance();
}

// ---- ⎕INSTANCES ----

// Whether a space's parent chain reaches past the root through namespace links only, with no
// space on it (itself included) queued for its destructor or failed in construction.
static bool oo_live_rooted(const Word *ns) {
    for (int depth = 0; depth <= NS_MAX_ANCESTORS + 1; depth++) {
        if (ns[NS_FLAGS] & NSF_QUEUED) return false;
        Word p = ns[NS_PARENT];
        if (!ws_is_block(p)) return true;
        const Word *ref = ws_ptr(p);
        if ((ref[2] & 0xFFFF) != NS_REF_TYPE || !ws_is_block(ref[NSREF_TARGET])) return false;
        ns = ws_ptr(ref[NSREF_TARGET]);
        if ((ns[2] & 0xFFFF) != NS_RECORD_TYPE) return false;
    }
    return false;
}

// Calls fn on every counted instance of x in heap order; answers how many.
template <typename Fn> static Word oo_each_instance(Word x, Fn fn) {
    Word n = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p)) {
        if (p[0] >= 0 || (p[2] & 0xFFFF) != NS_RECORD_TYPE) continue;
        if ((p[NS_FLAGS] & (NSF_INSTANCE | NSF_CAST)) != NSF_INSTANCE) continue;
        if (!oo_is_instance_of(ws_word(p), x) || !oo_live_rooted(p)) continue;
        fn(p, n++);
    }
    return n;
}

void quad_instances() {
    oo_space_arg(Rarg(), OO_LINE_CLASS_ARG);
    for (;;) {
        Word n = oo_each_instance(Rarg(), [](Word *, Word) {});
        if (n == 0) {
            pi_reg_set(REG_RSLT, ws_counted(reg_ctx.shared_scalars[2]));
            return;
        }
        Word *z = ws_alloc_array(ET_POINTER, 1, n);
        Word *d = ws_array_data(z);
        // Nothing allocates from here: the heap is as it was counted, unless the allocation
        // collected garbage; then the count is taken again.
        Word m = oo_each_instance(Rarg(), [&](Word *p, Word k) {
            if (k < n) d[k] = ws_counted(p[NS_OWN_REF]);
        });
        if (m == n) {
            pi_reg_set(REG_RSLT, ws_word(z));
            return;
        }
        for (Word k = m; k < n; k++) d[k] = 0;
        Word drop = ws_word(z);
        slot_release(&drop);
    }
}
