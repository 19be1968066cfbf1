// ⎕WG of Posn, Size, Caption and Visible on one Form, 10⁵ times, against the work it stands
// beside in the same run: 10⁵ times reading four values held in a namespace's variables into a
// new four-item vector (the lookups and the result ⎕WG also makes). And 10⁵ reads of a Form's
// Caption through the name bound to it in the Form's space, against 10⁵ ⎕WG of Caption alone.
#include <benchmark/benchmark.h>

#include <cstring>

#include "dotnet/guiprops.h"
#include "dotnet/members.h"
#include "guibench.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/wg.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "names/symtab.h"

namespace {

const int GUIWG_BENCH_READS = 100000;
const char16_t *const GuiwgBenchNames[4] = {u"Posn", u"Size", u"Caption", u"Visible"};

Word guiwg_bench_names() {
    Word *v = ws_alloc_array(ET_POINTER, 1, 4);
    memset(ws_array_data(v), 0, 4 * sizeof(Word));
    LocalRoot hold;
    roots_link(&hold, ws_word(v));
    for (int i = 0; i < 4; i++) {
        Word name = ws_word(pk_vector_from_wstr(GuiwgBenchNames[i]));
        ws_array_data(ws_ptr(hold.value))[i] = name;
    }
    roots_unlink(&hold);
    return hold.value;
}

// 10⁵ times object ⎕WG names (held by the roots: a call may move them).
void guiwg_bench_reads(benchmark::State &state, const LocalRoot *object, const LocalRoot *names) {
    for (auto _ : state) {
        for (int i = 0; i < GUIWG_BENCH_READS; i++) {
            Larg() = ws_counted(object->value);
            Rarg() = ws_counted(names->value);
            quad_wg();
            slot_release(&Rslt());
        }
    }
    state.SetItemsProcessed(state.iterations() * GUIWG_BENCH_READS);
}

void BM_GuiWgFourProperties(benchmark::State &state) {
    gui_bench_begin();
    gui_props_reset_defaults(GC_FORM, GK_WINDOW);
    std::u16string(u"W").copy(gui_staging.name, 1);
    gui_staging.name[1] = 0;
    *gui_stage_slot(GS_TEXT) = ws_word(pk_vector_from_wstr(u"Caption"));
    gui_create_object(1);
    LocalRoot names, object;
    roots_link(&names, guiwg_bench_names());
    roots_link(&object, ws_word(pk_vector_from_wstr(u"W")));
    guiwg_bench_reads(state, &object, &names);
    slot_release(&names.value);
    slot_release(&object.value);
    roots_unlink(&object);
    roots_unlink(&names);
    gui_bench_end();
}
BENCHMARK(BM_GuiWgFourProperties)->Unit(benchmark::kMillisecond);

void BM_GuiWgVariablesBaseline(benchmark::State &state) {
    gui_bench_begin();
    for (int i = 0; i < 4; i++) {
        Word *e = sym_lookup(GuiwgBenchNames[i], std::char_traits<char16_t>::length(GuiwgBenchNames[i]), ET_CHAR16, sym_insert, 0);
        sym_set_class(e, 2);
        slot_release(&e[SYM_VALUE]);
        e[SYM_VALUE] = i == 2 ? ws_word(pk_vector_from_wstr(u"Caption")) : ws_word(pk_int_scalar(i));
    }
    for (auto _ : state) {
        for (int i = 0; i < GUIWG_BENCH_READS; i++) {
            Word *v = ws_alloc_array(ET_POINTER, 1, 4);
            for (int k = 0; k < 4; k++) {
                Word *e = sym_lookup(GuiwgBenchNames[k], std::char_traits<char16_t>::length(GuiwgBenchNames[k]), ET_CHAR16, sym_probe, 0);
                ws_array_data(v)[k] = e ? ws_counted(e[SYM_VALUE]) : 0;
            }
            Word w = ws_word(v);
            slot_release(&w);
        }
    }
    state.SetItemsProcessed(state.iterations() * GUIWG_BENCH_READS);
    gui_bench_end();
}
BENCHMARK(BM_GuiWgVariablesBaseline)->Unit(benchmark::kMillisecond);

// A Form W with its Caption bound in its space; the bound value (counted) in *member.
void guiwg_bench_member(LocalRoot *member) {
    gui_bench_begin();
    gui_props_reset_defaults(GC_FORM, GK_WINDOW);
    std::u16string(u"W").copy(gui_staging.name, 1);
    gui_staging.name[1] = 0;
    *gui_stage_slot(GS_TEXT) = ws_word(pk_vector_from_wstr(u"Caption"));
    gui_create_object(1);
    Word *b = gui_object_block(gui_index_of_name(u"W", 1));
    ns_push_frame();
    ns_set_current(b[GOB_SPACE]);
    Word *e = sym_lookup(u"Caption", 7, ET_CHAR16, sym_insert, 0);
    sym_bind_external(0, &e, SBE_EVENT_NAMES);
    member->value = ws_counted(e[SYM_VALUE]);
    ns_pop_frame();
}

void BM_GuiMemberCaptionReads(benchmark::State &state) {
    LocalRoot member;
    roots_link(&member);
    guiwg_bench_member(&member);
    if (member_value_subtype(member.value) != GUI_MEMBER_PROP_SUBTYPE) state.SkipWithError("Caption not bound");
    for (auto _ : state) {
        for (int i = 0; i < GUIWG_BENCH_READS; i++) {
            LocalRoot read;
            roots_link(&read, ws_counted(member.value));
            fsup_resolve(&read.value, 0, 1);
            roots_unlink(&read);
            slot_release(&read.value);
        }
    }
    state.SetItemsProcessed(state.iterations() * GUIWG_BENCH_READS);
    slot_release(&member.value);
    roots_unlink(&member);
    gui_bench_end();
}
BENCHMARK(BM_GuiMemberCaptionReads)->Unit(benchmark::kMillisecond);

void BM_GuiWgCaptionBaseline(benchmark::State &state) {
    LocalRoot member, name, object;
    roots_link(&member);
    guiwg_bench_member(&member);
    roots_link(&name, ws_word(pk_vector_from_wstr(u"Caption")));
    roots_link(&object, ws_word(pk_vector_from_wstr(u"W")));
    guiwg_bench_reads(state, &object, &name);
    slot_release(&object.value);
    slot_release(&name.value);
    slot_release(&member.value);
    roots_unlink(&object);
    roots_unlink(&name);
    roots_unlink(&member);
    gui_bench_end();
}
BENCHMARK(BM_GuiWgCaptionBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
