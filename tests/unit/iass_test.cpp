// Assignment to names: the name classes a value may and may not change, strands of names
// checked before any name changes, and the function-assignment marker.
#include <gtest/gtest.h>

#include "census.h"
#include "census_test.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "core/cutback.h"
#include "err.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "names/iass.h"
#include "names/ns.h"
#include "core/aplmain.h"
#include "core/ctxjmp.h"
#include "names/symtab.h"
#include "op_resume.h"
#include "oo/classes.h"
#include "testheap.h"

namespace {

struct Iass : CensusLines {};

// assign_to_name by class: {class of the name, marker, error line (0: none), class after}.
TEST_F(Iass, ByNameClass) {
    struct {
        int cls, marker;
        int32_t line, detail;
        int after;
    } cases[] = {
        {NC_UNDEFINED, 0, 0, 0, NC_VARIABLE},
        {NC_UNDEFINED, 1, 0, 0, NC_FUNCTION},
        {NC_UNDEFINED, 2, 0, 0, NC_OPERATOR},
        {NC_VARIABLE, 0, 0, 0, NC_VARIABLE},
        {NC_VARIABLE, 1, IASS_LINE_FN_TO_VAR, 6, NC_VARIABLE},
        {NC_FUNCTION, 0, IASS_LINE_ARRAY_TO_FN, 6, NC_FUNCTION},
        {NC_FUNCTION, 1, 0, 0, NC_FUNCTION},
        {NC_OPERATOR, 0, IASS_LINE_ARRAY_TO_FN, 6, NC_OPERATOR},
        {NC_NAMESPACE, 1, IASS_LINE_FN_TO_SPACE, 0, NC_NAMESPACE},
        {NC_NAMESPACE, 0, 0, 0, NC_VARIABLE},
        {NC_LABEL, 0, IASS_LINE_CLASS, 6, NC_LABEL},
    };
    for (auto &c : cases) {
        Word *s = harness_symbol(u"q");
        if (!s) s = sym_lookup(u"q", 1, ET_CHAR16, sym_insert, 0);
        slot_release(&s[SYM_VALUE]);
        sym_set_class(s, c.cls);
        if (c.cls != NC_UNDEFINED) s[SYM_VALUE] = ws_word(pk_int_scalar(1));
        ws_add_ref(ws_word(s));
        Larg() = ws_word(s);
        if (c.marker) {
            Word *fn = make_fn_node(0);  // a function value: + in a complete node
            fn[FNN_LEFT] = TK_PLUS;
            Rarg() = ws_word(fn);
        } else {
            Rarg() = ws_word(pk_int_scalar(5));
        }
        interp_fn_assign_marker = c.marker;
        AplErr e = apl_catch([] { assign_to_name(0); });
        EXPECT_EQ(e.raised, c.line != 0) << "class " << c.cls << " marker " << c.marker;
        if (e.raised) {
            EXPECT_EQ(e.source, "iass");
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.detail, c.detail);
        } else {
            EXPECT_EQ(s[SYM_VALUE], Rarg());
        }
        EXPECT_EQ(sym_class(s), c.after);
        EXPECT_EQ(interp_fn_assign_marker, 0);
        slot_release(&Larg());
        slot_release(&Rarg());
        slot_release(&s[SYM_VALUE]);
        sym_set_class(s, NC_UNDEFINED);
    }
}

// A strand is checked before any of its names is assigned.
TEST_F(Iass, StrandChecksFirst) {
    struct {
        const char16_t *line;
        uint32_t number;
    } cases[] = {{u"(A B)←1 2 3", 5},        {u"(A B)←2 1⍴1 2", 4},        {u"(A B)←+", 2},
                 {u"(A (B C))←1 (2 3 4)", 5}, {u"(A (B C))←1 (2 1⍴2 3)", 4}, {u"((A B) C)←1 2 3", 5},
                 {u"(A ((B C) D))←1 ((2 3 4) 5)", 5}};
    for (auto &c : cases) {
        HarnessRun r = harness_run({c.line});
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].number, c.number);
        EXPECT_EQ(sym_class(harness_symbol(u"A")), NC_UNDEFINED);
    }
    HarnessRun r = harness_run({u"(A B)←'xy'", u"B A"});
    EXPECT_EQ(r.output, "yx\n");
}

// A dfn named while its function runs takes its own code: the function's body is not its line.
TEST_F(Iass, DfnNamedInARunningFunctionIsDetached) {
    HarnessRun r = harness_run({u"⎕FX 'r←mk' 'g←{⍵×2}' 'r←g 3'", u"mk"});
    EXPECT_EQ(r.output, "mk\n6\n");
    Word *g = ws_ptr(harness_symbol(u"g")[SYM_VALUE]);
    Word body = ws_ptr(harness_symbol(u"mk")[SYM_VALUE])[FNH_BODY];
    EXPECT_NE(g[DFN_LINE], body);
    EXPECT_EQ(pi_kind(g[DFN_LINE]), BK_RAW);
    EXPECT_GT(g[DFN_FIX_TIME], 0);
}

// A←B←3: the inner result is wanted, the outer one released (nothing shown).
TEST_F(Iass, ChainedAssignment) {
    HarnessRun r = harness_run({u"A←B←3", u"A B"});
    EXPECT_EQ(r.output, "3 3\n");
    Word three = harness_symbol(u"A")[SYM_VALUE];
    EXPECT_EQ(harness_symbol(u"B")[SYM_VALUE], three);
}

// Which idiom nodes stand for dfns: by the idiom's kind, never by a code out of the table.
TEST_F(Iass, DfnIdiomNodes) {
    struct {
        Word op, left;
        int answer;
    } cases[] = {
        {0, 256 + 6, 1},   // {⍵}
        {0, 256 + 0, 0},   // a phrase
        {0, 256 + 9, 0},   // a derived function
        {0, 256 + 31, 0},  // an empty slot
        {0, 255, 0},       {0, 317, 0},
        {69, 256 + 6, 0},  // a reference node is no idiom
    };
    for (auto &c : cases) {
        Word *n = make_fn_node(c.op);
        n[FNN_LEFT] = c.left;
        EXPECT_EQ(fn_is_dfn_idiom(ws_word(n)), c.answer) << c.op << " " << c.left;
        Word w = ws_word(n);
        slot_release(&w);
    }
    Word *block = make_fn_node(0);  // a block pointer in LPFUN is no idiom code
    Word *n = make_fn_node(0);
    n[FNN_LEFT] = ws_word(block);
    EXPECT_EQ(fn_is_dfn_idiom(ws_word(n)), 0);
    Word w = ws_word(n);
    slot_release(&w);
    EXPECT_EQ(fn_is_dfn_idiom(TK_PLUS), 0);
}

// A dfn idiom assigned to a name keeps that name's symbol; a node held elsewhere is copied so
// that its other holder keeps no name.
TEST_F(Iass, DfnIdiomRemembersItsName) {
    Word *s = sym_lookup(u"f", 1, ET_CHAR16, sym_insert, 0);
    Word *n = make_fn_node(0);
    n[FNN_LEFT] = 256 + 6;
    Word other = ws_word(n);
    ws_add_ref(other);
    ws_add_ref(ws_word(s));
    Larg() = ws_word(s);
    Rarg() = ws_word(n);
    interp_fn_assign_marker = 1;
    assign_to_name(0);
    EXPECT_EQ(sym_class(s), NC_FUNCTION);
    Word *held = ws_ptr(s[SYM_VALUE]);
    EXPECT_NE(held, n);
    EXPECT_EQ(held[FNN_LEFT], 256 + 6);
    EXPECT_EQ(held[FNN_RIGHT], ws_word(s));
    EXPECT_EQ(n[FNN_RIGHT], 0);
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&other);
    slot_release(&s[SYM_VALUE]);
    sym_set_class(s, NC_UNDEFINED);
}

// Through a space reference, a completed assignment and a failed one leave the current space,
// the selected level and the frame list as they found them.
TEST_F(Iass, SpaceReferenceLeavesNoFrames) {
    harness_run({u"ns←⎕NS ''", u"ns.v←1 2 3"});
    Word frames = reg_ctx.frame_list, space = root_slot(RT_CURRENT_SPACE);
    Word level = root_slot(RT_THIS_LEVEL);
    std::string shown = harness_shown({u"ns.v[2]←9", u"ns.v[5]←1", u"ns.v"});
    EXPECT_NE(shown.find("error 3"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1 9 3"), std::string::npos) << shown;
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), space);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), level);
}

// Frames of a reference assignment seen when the innermost target raises its error: the
// RefAssignFrames and SpaceFrames above the mark.
Word ref_mark;
int ref_frames, space_frames;
void count_ref_frames(uint32_t en) {
    ref_frames = space_frames = 0;
    for (Word f = reg_ctx.frame_list; ws_is_block(f) && f != ref_mark; f = ws_ptr(f)[3]) {
        Word *p = ws_ptr(f);
        if (frame_class(p) != FC_SERVICE) continue;
        ref_frames += frame_subtype(p) == 0x90;
        space_frames += frame_subtype(p) == SPACE_FRAME_SUBTYPE;
    }
    err_guard_hook(en);
}

// Assigns Rarg through the target in Larg directly; the error's cut-back as the main loop's
// error handling does it. Answers the error number.
uint32_t assign_directly(Word target) {
    ref_mark = reg_ctx.frame_list;
    Larg() = target;
    Rarg() = ws_word(pk_int_scalar(5));
    err_main_started = 1;
    uint32_t en = err_guarded([] {
        err_hook = count_ref_frames;
        assign_indexed(0);
    });
    err_main_started = 0;
    si_cut_back_to(ws_ptr(ref_mark));
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&Rslt());
    return en;
}

Word *ref_node(Word code, Word left, Word right) {
    Word *n = make_fn_node(code);
    n[FNN_LEFT] = left;
    n[FNN_RIGHT] = right;
    return n;
}

// Reference nodes: a space reference around an instance reference keeps a SpaceFrame and a
// RefAssignFrame for each while the innermost target is assigned, and the cut-back pops all
// four; an instance reference outside a class or instance is NONCE ERROR ("oo_ctors" 370); a
// node that is no reference is SYNTAX ERROR ("iass" 434). The space and instance current
// before are current again each time.
TEST_F(Iass, ReferenceNodeFrames) {
    EXPECT_EQ(harness_shown({u"_←⎕FIX ':Class C' ':Field Public x←0' ':EndClass'", u"i←⎕NEW C"}), "");
    Word frames = reg_ctx.frame_list, space = root_slot(RT_CURRENT_SPACE);
    Word level = root_slot(RT_THIS_LEVEL);
    auto held = [](const char16_t *name) {
        Word v = harness_value(name);
        ws_add_ref(v);
        return v;
    };
    // ns.(i-reference (no reference)): the innermost node is SYNTAX ERROR.
    Word inner = ws_word(ref_node(REF_CODE_INSTANCE, ws_word(make_fn_node(0)), held(u"i")));
    EXPECT_EQ(assign_directly(ws_word(ref_node(69, inner, held(u"i")))), (uint32_t)EN_SYNTAX);
    EXPECT_EQ(std::string(err_last.source), "iass");
    EXPECT_EQ(err_last.line, 434);
    EXPECT_EQ(ref_frames, 2);
    EXPECT_EQ(space_frames, 2);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), space);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), level);
    // An instance reference while # is current.
    Word *x = harness_insert_symbol(u"x");
    ws_add_ref(ws_word(x));
    EXPECT_EQ(assign_directly(ws_word(ref_node(REF_CODE_INSTANCE, ws_word(x), held(u"i")))), (uint32_t)EN_NONCE);
    EXPECT_EQ(std::string(err_last.source), "oo_ctors");
    EXPECT_EQ(err_last.line, 370);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), space);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), level);
    EXPECT_EQ(harness_value(u"x"), 0);
    // i.(instance reference to x): the field of the instance takes the value.
    Word cls = harness_value(u"C");
    ns_push_frame();
    ns_set_current(harness_value(u"i"));
    oo_select_level(cls);  // the class's level in the instance holds the field
    Word *field = harness_symbol(u"x");
    ws_add_ref(ws_word(field));
    ns_pop_frame();
    inner = ws_word(ref_node(REF_CODE_INSTANCE, ws_word(field), held(u"i")));
    EXPECT_EQ(assign_directly(ws_word(ref_node(69, inner, held(u"i")))), 0u);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), space);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), level);
    EXPECT_EQ(harness_shown({u"i.x"}), "5\n");
}

// A property reference (a PropertyBinding) goes to prop_call_indexed: nothing of the reference
// assignment is pushed, the set accessor is scheduled through the main loop, and run there it
// starts with the property's shape function (a numbered property assigned whole), in the
// binding's space. Released by the cut-back, the frames give back what was current.
int property_action;
TEST_F(Iass, PropertyReferenceRunsTheSetAccessor) {
    EXPECT_EQ(harness_shown({u"_←⎕FIX ':Class W' ':Field Public log←⍬' ':Property Numbered Item' ':Access Public' "
                             u"'∇ r←Get a' 'r←0' '∇' '∇ Set a' 'log,←⊂a.(Indexers NewValue)' '∇' '∇ r←Shape' 'r←3' '∇' "
                             u"':EndProperty' ':EndClass'",
                             u"i←⎕NEW W"}),
              "");
    Word frames = reg_ctx.frame_list, space = root_slot(RT_CURRENT_SPACE);
    ns_push_frame();
    Word cls = harness_value(u"W");
    ns_set_current(cls);
    oo_select_level(cls);
    Word property = harness_value(u"Item");
    ns_pop_frame();
    ASSERT_TRUE(oo_is_property(property));
    Word instance = harness_value(u"i");
    ws_add_ref(property);
    ws_add_ref(instance);
    Larg() = ws_word(ref_node(REF_CODE_PROPERTY, property, instance));
    Rarg() = ws_word(testheap_int_array(ET_INT8, {7, 8, 9}));
    static CtxJmpBuf saved;
    saved = interp_control_point;
    property_action = -1;
    AplErr e = apl_catch([] {
        if (int v = ctx_setjmp(&interp_control_point)) {
            property_action = v;
            return;
        }
        assign_indexed(0);
    });
    interp_control_point = saved;
    EXPECT_EQ(e.number, 0u);
    ASSERT_GT(property_action, 0);
    int refs = 0, props = 0;
    for (Word f = reg_ctx.frame_list; ws_is_block(f) && f != frames; f = ws_ptr(f)[3]) {
        refs += frame_class(ws_ptr(f)) == FC_SERVICE && frame_subtype(ws_ptr(f)) == 0x90;
        props += frame_subtype(ws_ptr(f)) == 0x94;
    }
    EXPECT_EQ(refs, 0);
    EXPECT_EQ(props, 1);
    // A numbered property taken whole: its shape function runs first, in the instance.
    EXPECT_EQ(PFUNCTION(), ws_ptr(property)[PM_SHAPE]);
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), ws_word(ns_space_of(instance)));
    si_cut_back_to(ws_ptr(frames));
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), space);
}

// The main loop's pop of a RefAssignFrame left on top (row 0x90 of the operator dispatcher):
// Larg released, the frame and the SpaceFrame under it popped, the saved space current again.
TEST_F(Iass, RefAssignFrameReturn) {
    harness_run({u"ns←⎕NS ''"});
    Word frames = reg_ctx.frame_list, space = root_slot(RT_CURRENT_SPACE);
    ns_push_frame();
    Word *f = frame_push_class(6, FC_SERVICE, 0x90);
    f[4] = 1;
    f[5] = ws_word(make_fn_node(69));
    ns_set_current(harness_value(u"ns"));
    EXPECT_NE(root_slot(RT_CURRENT_SPACE), space);
    Larg() = ws_word(pk_int_scalar(3));
    // As the main loop hands the frame on top to the operator dispatcher by its subtype.
    HarnessApply o = harness_op_apply(1, 0x90);
    EXPECT_EQ(o.err.number, 0u);
    EXPECT_EQ(Larg(), 0);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_EQ(root_slot(RT_CURRENT_SPACE), space);
}

}  // namespace
