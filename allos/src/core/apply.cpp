// Function application: parse_apply_fn and the byte and handler tables it reads, functions
// without a right argument (trains, operands, functions being assigned), the operator nodes the
// token loop builds, the result check and the assignment-target flag.
//
// Plan: a primitive or system function is two table loads and an indirect call; arguments that
// are simple or nested arrays are not inspected further, and deferred values are looked at only
// while parse_deferred_flag is set. Afterwards the last reference to a simple, unmapped argument
// is freed in place. Function blocks go to their callers (defined functions, dfns, external
// functions) or to the operator dispatcher (function nodes) through the main loop; those
// services raise NONCE ERROR until they land. Table slots without a function hold the stubs.
//
// Routines and tables: parse_apply_fn, MonadicHandlerTable, DyadicHandlerTable, TokenClassTable,
// NsArgTable, the stubs, parse_bind_operand, parse_make_operator, parse_dyadic_operator,
// parse_check_result, parse_set_target_flag.
#include "core/parseint.h"
#include "bytecode/bc.h"
#include "bytecode/idiom_eval.h"

#include "core/defn.h"
#include "core/dfn/dfn_typed.h"
#include "core/exec.h"
#include "core/monitor.h"
#include "core/nested/nested_walk.h"
#include "core/prims.h"
#include "threads/futures.h"
#include "threads/isolates.h"
#include "decimal/matalg.h"
#include "display/fmt.h"
#include "interchange/json.h"
#include "interchange/xml.h"
#include "names/external/extcall.h"
#include "names/functions/fnrepr.h"
#include "names/functions/quadat.h"
#include "names/fsup.h"
#include "names/external/host.h"
#include "names/external/hostcmd.h"
#include "names/iass.h"
#include "names/nsfns.h"
#include "names/selassi.h"
#include "names/siwalk.h"
#include "scalar/sf.h"
#include "sm/sm.h"
#include "files/component/cftie.h"
#include "files/component/cfcomp.h"
#include "files/component/cfaccess.h"
#include "files/component/cfchk.h"
#include "files/component/cfcopy.h"
#include "files/component/cflib.h"
#include "partners/na.h"
#include "partners/sv.h"
#include "gui/events/dq.h"
#include "gui/events/nq.h"
#include "gui/wc.h"
#include "gui/wg.h"
#include "gui/ws.h"
#include "files/component/cfprops.h"
#include "files/component/cfresize.h"
#include "files/pff.h"
#include "files/csv.h"
#include "files/textfile.h"
#include "files/qnfiles.h"
#include "search/enlist.h"
#include "search/find.h"
#include "search/grade.h"
#include "search/match.h"
#include "sets/sets.h"
#include "structural/random.h"
#include "structural/struct.h"
#include "structural/transpose.h"
#include "sysfns/avu.h"
#include "sysfns/errtext.h"
#include "sysfns/delay.h"
#include "sysfns/nameclass.h"
#include "editor/jade.h"
#include "sysfns/lineflags.h"
#include "sysfns/profile.h"
#include "sysfns/quaddr.h"
#include "sysfns/quadsignal.h"
#include "sysfns/quadvfi.h"
#include "sysfns/syscmds/wscmds.h"
#include "oo/classes.h"
#include "oo/script.h"
#include "wsimage/copy.h"
#include "wsimage/mapfile.h"
#include "threads/sync.h"
#include "threads/thread_sysfns.h"
#include "session/arbio.h"

// ---- Tables ----

// The handler index of a system function from its code byte (the code minus 0x700).
static constexpr int sysfn(int code_byte) { return 239 - code_byte; }

// Code bytes of the system functions named by the stubs and the namespace-argument rows.
static constexpr int LeftRequiredSysFns[] = {
    0x5B, 0x5A, 0x58, 0x54, 0x51, 0x4E, 0x4D, 0x4C,  // ⎕FAPPEND ⎕FCREATE ⎕FERASE ⎕FRENAME ⎕FREPLACE ⎕FSTAC ⎕FSTIE ⎕FTIE
    0x3A, 0x39, 0x38, 0x36, 0x35, 0x34, 0x32, 0x29,  // ⎕NAPPEND ⎕NCREATE ⎕NERASE ⎕NRENAME ⎕NREPLACE ⎕NRESIZE ⎕NTIE ⎕NLOCK
    0x1D, 0x1C, 0x11,                                // ⎕FPROPS ⎕FCOPY ⎕NPUT
};
static constexpr int NoLeftSysFns[] = {
    0x7C, 0x7A, 0x79, 0x78, 0x77, 0x74, 0x73, 0x72, 0x71,  // ⎕CR ⎕DL ⎕EM ⎕EX ⎕KL ⎕FX ⎕NR ⎕OR ⎕LOAD
    0x6E, 0x6C, 0x69, 0x68, 0x61, 0x5F,                    // ⎕NC ⎕REFS ⎕SHADOW ⎕STATE ⎕VR ⎕SIZE
    0x59, 0x57, 0x56, 0x55, 0x53, 0x52, 0x4F, 0x4B,        // ⎕FDROP ⎕FHOLD ⎕FLIB ⎕FRDAC ⎕FRDCI ⎕FREAD ⎕FSIZE ⎕FUNTIE
    0x44, 0x3E, 0x3D, 0x3C, 0x37, 0x33, 0x31, 0x2C, 0x2A,  // ⎕DQ ⎕SVQ ⎕SVR ⎕SVS ⎕NREAD ⎕NSIZE ⎕NUNTIE ⎕TCNUMS ⎕TSYNC
    0x24, 0x22, 0x20, 0x18, 0x13,                          // ⎕NEW ⎕INSTANCES ⎕SRC ⎕FHIST ⎕NEXISTS
};
const int SYSFN_EM = 0x79, SYSFN_UCS = 0x1E, SYSFN_FX = 0x74;

// Codes without a function: the internal stub in both tables.
static constexpr bool is_syntax_code(int c) {
    return c == 1 || c == 13 || (c >= 25 && c <= 29) || (c >= 59 && c <= 63) ||
           (c >= 69 && c <= 78) || c == 80 || c == 81 || (c >= 84 && c <= 91) || c >= 93;
}

struct HandlerTables {
    HandlerTable monadic;
    HandlerTable dyadic;
};

static constexpr HandlerTables build_handlers() {
    HandlerTables t{};
    for (int c = 0; c < HANDLER_SLOTS; c++) {
        t.monadic[c] = t.dyadic[c] = c < TOKEN_CODES && is_syntax_code(c) ? parse_internal_stub
                                                                           : parse_nonce_stub;
    }
    t.monadic[0] = t.dyadic[0] = parse_value_stub;
    t.dyadic[TK_DOT] = parse_internal_stub;
    t.dyadic[TK_LBRACKET] = prim_bracket_index;
    for (int c : {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 45, 46, 53, 54, 56, 68})
        t.monadic[c] = parse_left_required_stub;
    for (int b : LeftRequiredSysFns) t.monadic[sysfn(b)] = parse_left_required_stub;
    t.monadic[114] = t.monadic[174] = parse_left_required_stub;
    t.dyadic[TK_JOT] = t.dyadic[TK_BRANCH] = parse_no_left_stub;
    for (int b : NoLeftSysFns) t.dyadic[sysfn(b)] = parse_no_left_stub;
    t.dyadic[174] = parse_no_left_stub;
    t.monadic[168] = t.dyadic[168] = parse_retired_stub;
    // The scalar functions of the engine.
    t.monadic[TK_PLUS] = prim_conjugate;
    t.monadic[TK_MINUS] = t.monadic[TK_TIMES] = t.monadic[TK_STILE] = ss_monadic;
    t.dyadic[TK_PLUS] = t.dyadic[TK_MINUS] = t.dyadic[TK_TIMES] = ss_dyadic_arith;
    for (int c : {TK_DIVIDE, TK_CEILING, TK_FLOOR, TK_STAR, TK_LOG, TK_STILE, TK_BANG, TK_CIRCLE,
                  TK_OR, TK_AND, TK_NOR, TK_NAND})
        t.dyadic[c] = sf_dyadic;
    for (int c = TK_LESS; c <= TK_NOT_EQUAL; c++) t.dyadic[c] = ss_dyadic_compare;
    for (int c : {TK_DIVIDE, TK_CEILING, TK_FLOOR, TK_STAR, TK_LOG, TK_BANG, TK_CIRCLE, TK_TILDE})
        t.monadic[c] = ss_monadic;
    // The structural primitives.
    t.monadic[TK_DOMINO] = t.dyadic[TK_DOMINO] = prim_matrix_divide;
    t.monadic[TK_RHO] = prim_shape;
    t.dyadic[TK_RHO] = prim_reshape;
    t.dyadic[TK_MATCH] = prim_match;
    t.monadic[TK_MATCH] = prim_depth;
    t.monadic[TK_GRADE_UP] = prim_grade_up;
    t.monadic[TK_GRADE_DOWN] = prim_grade_down;
    t.dyadic[TK_GRADE_UP] = prim_grade_up_collated;
    t.dyadic[TK_GRADE_DOWN] = prim_grade_down_collated;
    t.dyadic[TK_TALLY] = prim_not_match;
    t.monadic[TK_TALLY] = prim_tally;
    t.monadic[TK_IOTA] = prim_iota;
    t.monadic[TK_WHERE] = t.dyadic[TK_WHERE] = prim_where;
    t.dyadic[TK_IOTA] = prim_index_of;
    t.dyadic[TK_EPSILON] = prim_member;
    t.dyadic[TK_FIND] = prim_find;
    t.monadic[TK_EPSILON] = prim_enlist;
    t.monadic[TK_UNION] = prim_unique;
    t.dyadic[TK_UNION] = prim_union;
    t.dyadic[TK_INTERSECTION] = prim_intersection;
    t.dyadic[TK_TILDE] = prim_without;
    t.monadic[TK_COMMA] = prim_ravel;
    t.monadic[TK_TABLE] = prim_table;
    t.dyadic[TK_COMMA] = prim_catenate;
    t.dyadic[TK_TABLE] = prim_catenate_first;
    t.monadic[TK_ENCLOSE] = prim_enclose;
    t.monadic[TK_DISCLOSE] = prim_first_or_mix;
    t.monadic[TK_UP_ARROW] = prim_mix_or_first;
    t.dyadic[TK_UP_ARROW] = prim_take;
    t.dyadic[TK_DOWN_ARROW] = prim_drop;
    t.monadic[TK_DOWN_ARROW] = prim_split;
    t.monadic[TK_SQUAD] = prim_squad_monadic;
    t.dyadic[TK_SQUAD] = prim_squad;
    t.dyadic[TK_DISCLOSE] = prim_pick;
    t.monadic[TK_NEST] = prim_nest;
    t.monadic[TK_TRANSPOSE] = t.dyadic[TK_TRANSPOSE] = prim_transpose;
    t.monadic[TK_ROTATE] = prim_reverse_last;
    t.monadic[TK_ROTATE_FIRST] = prim_reverse_first;
    t.dyadic[TK_ROTATE] = prim_rotate;
    t.dyadic[TK_ROTATE_FIRST] = prim_rotate_first;
    t.dyadic[TK_SLASH] = prim_replicate_last;
    t.dyadic[TK_SLASH_BAR] = prim_replicate_first;
    t.dyadic[TK_BACKSLASH] = prim_expand;
    t.dyadic[TK_BACKSLASH_BAR] = prim_expand_first;
    t.dyadic[TK_DECODE] = prim_decode;
    t.dyadic[TK_ENCODE] = prim_encode;
    t.monadic[TK_QUERY] = prim_roll;
    t.dyadic[TK_ENCLOSE] = prim_leftshoe_dyadic;
    t.dyadic[TK_NEST] = prim_partition;
    t.dyadic[TK_QUERY] = prim_deal;
    // The core entries and the evaluator's own slots.
    t.monadic[TK_LEFT] = t.dyadic[TK_LEFT] = prim_left;
    t.monadic[TK_RIGHT] = t.dyadic[TK_RIGHT] = prim_right;
    t.monadic[TK_EXECUTE] = t.dyadic[TK_EXECUTE] = prim_execute;
    t.monadic[TK_FORMAT] = prim_format;
    t.dyadic[TK_FORMAT] = prim_format_dyadic;
    t.monadic[sysfn(0x75)] = t.dyadic[sysfn(0x75)] = quad_fmt;  // ⎕FMT
    t.monadic[sysfn(0x5E)] = t.dyadic[sysfn(0x5E)] = quad_vfi;  // ⎕VFI
    t.monadic[TK_BRANCH] = prim_branch;
    t.dyadic[TK_ASSIGN] = assign_arrow;
    t.monadic[sysfn(0x65)] = t.dyadic[sysfn(0x65)] = quad_ns;
    t.monadic[sysfn(0x48)] = t.dyadic[sysfn(0x48)] = quad_wc;  // ⎕WC
    t.monadic[sysfn(0x46)] = t.dyadic[sysfn(0x46)] = quad_wg;  // ⎕WG
    t.monadic[sysfn(0x43)] = t.dyadic[sysfn(0x43)] = quad_wn;  // ⎕WN
    t.monadic[sysfn(0x45)] = t.dyadic[sysfn(0x45)] = quad_ws;  // ⎕WS
    t.monadic[sysfn(0x44)] = quad_dq;                            // ⎕DQ
    t.monadic[sysfn(0x42)] = t.dyadic[sysfn(0x42)] = quad_nq;  // ⎕NQ
    t.monadic[sysfn(0x63)] = t.dyadic[sysfn(0x63)] = quad_cs;
    t.monadic[sysfn(0x1F)] = t.dyadic[sysfn(0x1F)] = quad_df;
    t.monadic[sysfn(0x2E)] = t.dyadic[sysfn(0x2E)] = quad_export;
    for (int c : {TK_ASSIGN, TK_SLASH, TK_SLASH_BAR, TK_BACKSLASH, TK_BACKSLASH_BAR})
        t.monadic[c] = parse_make_operator;
    t.monadic[TK_LBRACKET] = parse_axis_operator;
    t.monadic[sysfn(SYSFN_EM)] = quad_em;
    t.monadic[sysfn(SYSFN_FX)] = quad_fx;
    t.monadic[sysfn(0x73)] = quad_nr;  // ⎕NR
    t.monadic[sysfn(0x7C)] = quad_cr;  // ⎕CR
    t.monadic[sysfn(0x61)] = quad_vr;  // ⎕VR
    t.monadic[sysfn(0x72)] = quad_or;  // ⎕OR
    t.monadic[sysfn(SYSFN_UCS)] = t.dyadic[sysfn(SYSFN_UCS)] = quad_ucs;
    t.monadic[sysfn(0x67)] = t.dyadic[sysfn(0x67)] = quad_signal;  // ⎕SIGNAL
    t.monadic[sysfn(0x68)] = quad_state;  // ⎕STATE
    t.monadic[sysfn(0x7B)] = t.dyadic[sysfn(0x7B)] = quad_cy;  // ⎕CY
    t.monadic[sysfn(0x6B)] = t.dyadic[sysfn(0x6B)] = quad_save;  // ⎕SAVE
    t.monadic[sysfn(0x71)] = quad_load;  // ⎕LOAD
    t.monadic[sysfn(0x2F)] = t.dyadic[sysfn(0x2F)] = quad_dr;  // ⎕DR
    t.monadic[sysfn(0x6E)] = quad_nc;     // ⎕NC
    t.monadic[sysfn(0x24)] = quad_new;    // ⎕NEW
    t.monadic[sysfn(0x21)] = quad_class;  // ⎕CLASS
    t.dyadic[sysfn(0x21)] = quad_class_dyadic;
    t.monadic[sysfn(0x22)] = quad_instances;  // ⎕INSTANCES
    t.monadic[sysfn(0x20)] = quad_src;        // ⎕SRC
    t.monadic[sysfn(0x23)] = t.dyadic[sysfn(0x23)] = quad_fix;  // ⎕FIX
    t.monadic[sysfn(0x78)] = quad_ex;     // ⎕EX
    t.monadic[sysfn(0x5F)] = quad_size;   // ⎕SIZE
    t.monadic[sysfn(0x7A)] = quad_dl;     // ⎕DL
    t.monadic[sysfn(0x2C)] = quad_tcnums;  // ⎕TCNUMS
    t.monadic[sysfn(0x2D)] = quad_at;  // ⎕AT
    t.dyadic[sysfn(0x2D)] = quad_at_dyadic;
    t.monadic[sysfn(0x2A)] = quad_tsync;   // ⎕TSYNC
    t.monadic[sysfn(0x2B)] = t.dyadic[sysfn(0x2B)] = quad_tkill;  // ⎕TKILL
    t.monadic[sysfn(0x27)] = t.dyadic[sysfn(0x27)] = quad_tget;  // ⎕TGET
    t.monadic[sysfn(0x26)] = t.dyadic[sysfn(0x26)] = quad_tput;  // ⎕TPUT
    t.monadic[sysfn(0x25)] = quad_treq;                          // ⎕TREQ
    t.monadic[sysfn(0x69)] = quad_shadow;  // ⎕SHADOW
    t.monadic[sysfn(0x19)] = t.dyadic[sysfn(0x19)] = quad_profile;  // ⎕PROFILE
    t.monadic[sysfn(0x6D)] = t.dyadic[sysfn(0x6D)] = quad_nl;  // ⎕NL
    t.monadic[sysfn(0x4A)] = t.dyadic[sysfn(0x4A)] = quad_cmd;  // ⎕CMD
    t.monadic[sysfn(0x6A)] = t.dyadic[sysfn(0x6A)] = quad_cmd;  // ⎕SH
    t.monadic[sysfn(0x66)] = t.dyadic[sysfn(0x66)] = quad_stop;     // ⎕STOP
    t.monadic[sysfn(0x49)] = t.dyadic[sysfn(0x49)] = quad_ed;       // ⎕ED
    t.monadic[sysfn(0x76)] = t.dyadic[sysfn(0x76)] = quad_pfkey;    // ⎕PFKEY
    t.monadic[sysfn(0x64)] = t.dyadic[sysfn(0x64)] = quad_trace;    // ⎕TRACE
    t.monadic[sysfn(0x6F)] = t.dyadic[sysfn(0x6F)] = quad_monitor;  // ⎕MONITOR
    t.monadic[sysfn(0x70)] = t.dyadic[sysfn(0x70)] = quad_lock;     // ⎕LOCK
    t.monadic[sysfn(0x6C)] = quad_refs;                            // ⎕REFS
    t.monadic[sysfn(0x5D)] = t.dyadic[sysfn(0x5D)] = quad_xt;       // ⎕XT
    t.dyadic[sysfn(0x5A)] = quad_fcreate;                          // ⎕FCREATE
    t.dyadic[sysfn(0x4C)] = quad_ftie;                             // ⎕FTIE
    t.dyadic[sysfn(0x4D)] = quad_fstie;                            // ⎕FSTIE
    t.monadic[sysfn(0x4B)] = quad_funtie;                          // ⎕FUNTIE
    t.dyadic[sysfn(0x5B)] = quad_fappend;                          // ⎕FAPPEND
    t.monadic[sysfn(0x52)] = quad_fread;                           // ⎕FREAD
    t.dyadic[sysfn(0x51)] = quad_freplace;                         // ⎕FREPLACE
    t.monadic[sysfn(0x59)] = quad_fdrop;                           // ⎕FDROP
    t.dyadic[sysfn(0x4E)] = quad_fstac;                            // ⎕FSTAC
    t.monadic[sysfn(0x55)] = quad_frdac;                           // ⎕FRDAC
    t.monadic[sysfn(0x53)] = quad_frdci;                           // ⎕FRDCI
    t.monadic[sysfn(0x4F)] = quad_fsize;                           // ⎕FSIZE
    t.monadic[sysfn(0x57)] = quad_fhold;                           // ⎕FHOLD
    t.monadic[sysfn(0x18)] = quad_fhist;                           // ⎕FHIST
    t.dyadic[sysfn(0x1D)] = quad_fprops;                           // ⎕FPROPS
    t.dyadic[sysfn(0x58)] = quad_ferase;                           // ⎕FERASE
    t.dyadic[sysfn(0x54)] = quad_frename;                          // ⎕FRENAME
    t.monadic[sysfn(0x50)] = t.dyadic[sysfn(0x50)] = quad_fresize;  // ⎕FRESIZE
    t.dyadic[sysfn(0x32)] = quad_ntie;                             // ⎕NTIE
    t.dyadic[sysfn(0x39)] = quad_ncreate;                          // ⎕NCREATE
    t.monadic[sysfn(0x31)] = quad_nuntie;                          // ⎕NUNTIE
    t.dyadic[sysfn(0x38)] = quad_nerase;                           // ⎕NERASE
    t.dyadic[sysfn(0x36)] = quad_nrename;                          // ⎕NRENAME
    t.monadic[sysfn(0x33)] = quad_nsize;                           // ⎕NSIZE
    t.dyadic[sysfn(0x34)] = quad_nresize;                          // ⎕NRESIZE
    t.monadic[sysfn(0x37)] = quad_nread;                           // ⎕NREAD
    t.dyadic[sysfn(0x3A)] = quad_nappend;                          // ⎕NAPPEND
    t.monadic[sysfn(0x3B)] = t.dyadic[sysfn(0x3B)] = quad_na;       // ⎕NA
    t.dyadic[sysfn(0x35)] = quad_nreplace;                         // ⎕NREPLACE
    t.monadic[sysfn(0x30)] = t.dyadic[sysfn(0x30)] = quad_nxlate;  // ⎕NXLATE
    t.dyadic[sysfn(0x29)] = quad_nlock;                            // ⎕NLOCK
    t.monadic[sysfn(0x28)] = t.dyadic[sysfn(0x28)] = quad_map;      // ⎕MAP
    t.monadic[sysfn(0x10)] = t.dyadic[sysfn(0x10)] = quad_json;     // ⎕JSON
    t.monadic[sysfn(0x1A)] = t.dyadic[sysfn(0x1A)] = quad_xml;      // ⎕XML
    t.monadic[sysfn(0x17)] = t.dyadic[sysfn(0x17)] = quad_ninfo;    // ⎕NINFO
    t.monadic[sysfn(0x12)] = t.dyadic[sysfn(0x12)] = quad_nget;     // ⎕NGET
    t.dyadic[sysfn(0x11)] = quad_nput;                             // ⎕NPUT
    t.monadic[sysfn(0x0F)] = t.dyadic[sysfn(0x0F)] = quad_csv;      // ⎕CSV
    t.monadic[sysfn(0x16)] = t.dyadic[sysfn(0x16)] = quad_ndelete;  // ⎕NDELETE
    t.monadic[sysfn(0x15)] = t.dyadic[sysfn(0x15)] = quad_mkdir;    // ⎕MKDIR
    t.monadic[sysfn(0x14)] = t.dyadic[sysfn(0x14)] = quad_nparts;   // ⎕NPARTS
    t.monadic[sysfn(0x13)] = quad_nexists;                         // ⎕NEXISTS
    t.monadic[sysfn(0x56)] = quad_flib;                            // ⎕FLIB
    t.monadic[sysfn(0x1B)] = t.dyadic[sysfn(0x1B)] = quad_fchk;     // ⎕FCHK
    t.dyadic[sysfn(0x1C)] = quad_fcopy;                            // ⎕FCOPY
    t.monadic[sysfn(0x3F)] = t.dyadic[sysfn(0x3F)] = quad_svo;      // ⎕SVO
    t.monadic[sysfn(0x40)] = t.dyadic[sysfn(0x40)] = quad_svc;      // ⎕SVC
    t.monadic[sysfn(0x3C)] = quad_svs;                             // ⎕SVS
    t.monadic[sysfn(0x3E)] = quad_svq;                             // ⎕SVQ
    t.monadic[sysfn(0x3D)] = quad_svr;                             // ⎕SVR
    t.monadic[sysfn(0x77)] = quad_kl;                              // ⎕KL
    t.monadic[sysfn(0x62)] = t.dyadic[sysfn(0x62)] = quad_sr;       // ⎕SR
    t.monadic[sysfn(0x7E)] = t.dyadic[sysfn(0x7E)] = quad_arbout;  // ⎕ARBOUT
    t.monadic[sysfn(0x7F)] = t.dyadic[sysfn(0x7F)] = quad_arbin;   // ⎕ARBIN
    // ⎕OFF with a value to its left runs as a function of that value (its own code byte).
    t.monadic[sysfn(SYSFN_OFF_AS_FN)] = parse_left_required_stub;
    t.dyadic[sysfn(SYSFN_OFF_AS_FN)] = quad_off;
    t.monadic[HANDLER_SLOTS] = t.dyadic[HANDLER_SLOTS] = nullptr;
    return t;
}
constinit const HandlerTable MonadicHandlerTable = build_handlers().monadic;
constinit const HandlerTable DyadicHandlerTable = build_handlers().dyadic;

struct ByteTables {
    std::array<uint8_t, 256> token_class;
    std::array<uint8_t, 256> ns_arg;
};

static constexpr ByteTables build_bytes() {
    ByteTables t{};
    for (int c = 0; c < 256; c++)
        t.token_class[c] = c < TOKEN_CODES && (c == 0 || is_syntax_code(c)) ? 0 : 0x0F;
    t.token_class[TK_TALLY] = 0x0E;
    t.token_class[TK_COMMA] = t.token_class[TK_ENCLOSE] = 0x08;
    t.token_class[TK_DOWN_ARROW] = 0x09;
    t.token_class[TK_ROTATE] = t.token_class[TK_ROTATE_FIRST] = 0x0A;
    for (int c : {41, 55, 64, 65, 66, 67}) t.token_class[c] = 0x02;
    t.token_class[TK_LBRACKET] = 0x04;
    t.token_class[TK_ASSIGN] = 0x0D;
    for (int c : {32, 34, 36, 51, 82, 83, 79, 92, 56, 57}) t.token_class[c] = 0;
    struct Row {
        int code;
        uint8_t bits;
    };
    const Row rows[] = {
        {2, 0x07}, {30, 0x07}, {31, 0x07}, {33, 0x07}, {34, 0x07}, {82, 0x07}, {83, 0x07},
        {sysfn(0x2F), 0x07}, {sysfn(0x21), 0x07}, {sysfn(0x1F), 0x07},  // ⎕DR ⎕CLASS ⎕DF
        {4, 0x06}, {5, 0x06}, {6, 0x06}, {7, 0x06}, {10, 0x06}, {19, 0x06}, {20, 0x06},
        {21, 0x06}, {22, 0x06}, {23, 0x06}, {24, 0x06}, {45, 0x06}, {98, 0x06},
        {32, 0x05}, {36, 0x05}, {37, 0x05}, {41, 0x05}, {42, 0x05}, {43, 0x05}, {51, 0x05},
        {55, 0x05}, {58, 0x05}, {64, 0x05}, {65, 0x05}, {66, 0x05}, {67, 0x05},
        {sysfn(0x65), 0x05}, {sysfn(0x63), 0x05}, {sysfn(0x48), 0x05}, {sysfn(0x43), 0x05},
        {sysfn(0x10), 0x05},  // ⎕NS ⎕CS ⎕WC ⎕WN ⎕JSON
        {14, 0x60}, {35, 0x60}, {53, 0x60}, {44, 0x61}, {52, 0x61}, {50, 0x41},
        {47, 0x02}, {sysfn(0x67), 0x02}, {sysfn(0x5B), 0x02}, {sysfn(0x51), 0x02},
        {sysfn(0x46), 0x02}, {sysfn(0x45), 0x02}, {sysfn(0x26), 0x02},  // ⎕SIGNAL ⎕FAPPEND ⎕FREPLACE ⎕WG ⎕WS ⎕TPUT
        {48, 0x01}, {79, 0x01}, {sysfn(0x75), 0x01}, {sysfn(0x44), 0x01}, {sysfn(0x24), 0x01},
        {sysfn(0x22), 0x01}, {sysfn(0x20), 0x01},  // ⎕FMT ⎕DQ ⎕NEW ⎕INSTANCES ⎕SRC
    };
    for (const Row &r : rows) t.ns_arg[r.code] = r.bits;
    return t;
}
constinit const std::array<uint8_t, 256> TokenClassTable = build_bytes().token_class;
constinit const std::array<uint8_t, 256> NsArgTable = build_bytes().ns_arg;

// ---- Stubs ----

void parse_value_stub() { pi_error(EN_VALUE, PL_VALUE_STUB); }
void parse_internal_stub() { sys_error(11); }
void parse_left_required_stub() { pi_error(EN_SYNTAX, PL_LEFT_REQUIRED, PD_LEFT_REQUIRED); }
void parse_no_left_stub() { pi_error(EN_SYNTAX, PL_NO_LEFT, PD_NO_LEFT); }
void parse_retired_stub() { pi_error(EN_SYNTAX, PL_RETIRED); }
void parse_nonce_stub() { pi_error(EN_NONCE, PL_NONCE); }

// ---- Services of later subsystems, until they land ----

int fn_not_nameable(Word) { return 0; }

// ---- Deferred values and namespace arguments ----

const int CALLER_APPLY = 56;  // the caller code of parse_apply_fn's resolutions
const int FN_PROPERTY_GETTER = 148;

void val_resolve_deferred(Word *slot, int mask, int code, int caller) {
    int t = code < 0 || code >= 256 ? 0xFF : TokenClassTable[code];
    Word v = *slot;
    if (pi_is_node(v) && ws_ptr(v)[FNN_CODE] == FN_PROPERTY_GETTER && (t & 8))
        pi_error(EN_NONCE, PL_NOT_BUILT);  // properties come with classes
    if (pi_kind(v) != BK_INDIRECT) return;
    int sub = (int)((ws_ptr(v)[2] >> 4) & 0xFFF);
    // A future is waited for where its value is needed, and the call then runs again; an
    // assignment only passes it on.
    if (sub == FUTURE_SUBTYPE && (mask & t) && code != TK_ASSIGN)
        future_wait(slot, caller ? caller : LA_APPLY_ANY, 0);
    // An isolate value is read into a future in its place, and the call runs again; as the
    // target of an assignment it stays, for the assignment to hand the value to the isolate.
    // Indexed, it is an indexed assignment's target, which isolates do not take yet.
    bool target = (code == TK_ASSIGN && mask == 2) || (code < 0 && interp_flags[IFB_TARGET]);
    if (sub == ISO_VALUE_SUBTYPE && code == TK_LBRACKET && interp_flags[IFB_TARGET])
        iso_assign_member(ws_ptr(v), LA_APPLY_ANY, 1);
    if (sub == ISO_VALUE_SUBTYPE && (t & (mask | 8)) && !target)
        iso_eval_ref(slot, slot, caller ? caller : LA_APPLY_ANY, 0);
    // Property references come with classes.
    if (sub == PROP_REF_SUBTYPE && (mask & t) && !target) pi_error(EN_NONCE, PL_NOT_BUILT);
}

void parse_ns_arg(Word *slot, int role, int code) {
    if (!is_ns_ref(*slot)) return;
    int b = code >= 0 && code < 256 ? NsArgTable[code] : 0;
    if (b & (role * 16)) {
        Word *s = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(s)[0] = *slot;  // the slot's reference moves into the scalar
        *slot = ws_word(s);
        return;
    }
    if (!(b & role)) pi_error(EN_DOMAIN, PL_NS_ARG);
}

// Prepares an argument of a primitive or system function before its handler runs.
// Indirect values are resolved, except isolate references, a hashed array on the table side of
// the set primitives (left of ⍳ ∪, right of ~ ∊ ∩) and the values that assignment keeps. An
// idiom's handler takes namespace references as they are: c is then -1.
static inline void prepare_arg(Word *slot, int role, int c) {
    int k = pi_kind(*slot);
    if (k != BK_SIMPLE && k != BK_NESTED) {
        if (k == BK_INDIRECT) {
            int sub = (int)((ws_ptr(*slot)[2] >> 4) & 0xFFF);
            bool keep = sub == 0x17 ||
                        (sub == 0x1C && ((role == 2 && (c == 35 || c == 52)) ||
                                         (role == 4 && (c == 14 || c == 44 || c == 53)))) ||
                        (role == 4 && c == TK_ASSIGN && (sub == 24 || sub == 27 || sub == 28)) ||
                        (role == 2 && c == TK_ASSIGN &&
                                         (sub == FIELD_SUBTYPE || sub == PROPERTY_SUBTYPE ||
                                          sub == PROP_REF_SUBTYPE));  // a member target
            if (!keep) fsup_resolve(slot, CALLER_APPLY, 1);
        }
        // Only a record can be a namespace reference (a name, the target of ←, is not).
        if (c >= 0 && k == BK_RECORD) parse_ns_arg(slot, role, c);
    }
    if (parse_deferred_flag) val_resolve_deferred(slot, role, c, CALLER_APPLY);
}

// The release of an argument register after a primitive or system function: the last
// reference to a simple, unmapped array is freed in place.
static inline void release_arg(int r) {
    RegSlot &s = reg_ctx.regs[r];
    Word v = s.value;
    s.acc = nullptr;
    if (!pi_is_block(v)) {
        s.value = 0;
        return;
    }
    Word *p = ws_ptr(v);
    if (p[1] == 1 && (p[2] & 15) == BK_SIMPLE && !(p[2] & TF_MAPPED)) {
        s.value = 0;
        ws_free_block(p);
    } else if (p[1] == 1 || ws_kind(p) == BK_RECORD) {
        slot_release(&s.value);
    } else {
        p[1]--;
        s.value = 0;
    }
}

// ---- Application ----

Word parse_apply_fn(int allow) {
    if (!allow && !Rarg()) parse_fn_without_arg();
    Word c = PFUNCTION();
    if (c < 256 && c != 0 && c < 225) {
        const HandlerTable &table = Larg() ? DyadicHandlerTable : MonadicHandlerTable;
        if (Larg()) {
            prepare_arg(&Larg(), 2, (int)c);
            prepare_arg(&Rarg(), 4, (int)c);
            if (c == TK_ASSIGN) interp_fn_assign_marker = (int)parse_stmt_in_progress;
        } else {
            prepare_arg(&Rarg(), 1, (int)c);
        }
        parse_apply_offset = parse_fn_offset;
        parse_apply_cursor = pi_cursor() - reinterpret_cast<uint8_t *>(ws_ptr(pi_line()));
        // The bracket's handler never returns here: it times its own indexing.
        uint32_t timed = parse_monitor_on && c != TK_LBRACKET ? mon_start_timer(Larg(), 0, (int)c, 0, Rarg()) : 0;
        if (pi_kind(Rarg()) == BK_FOURSLOT) selassi_apply(table[c], (int)c);  // a selection
        else table[c]();
        if (timed) mon_stop_timer(timed);
        parse_apply_offset = 0;
        release_arg(REG_LARG);
        PFUNCTION() = 0;
        release_arg(REG_RARG);
        if (c >= TOKEN_CODES) parse_check_result();
        return 0;
    }
    if (c < 512) {
        if (c == 0) parse_value_stub();
        if (Larg()) prepare_arg(&Larg(), 2, -1);
        prepare_arg(&Rarg(), Larg() ? 4 : 1, -1);
        parse_apply_offset = parse_fn_offset;
        parse_apply_cursor = pi_cursor() - reinterpret_cast<uint8_t *>(ws_ptr(pi_line()));
        uint32_t timed = parse_monitor_on ? mon_start_timer(Larg(), 0, (int)c, 0, Rarg()) : 0;
        idiom_apply((int)c - 256);
        if (timed) mon_stop_timer(timed);
        parse_apply_offset = 0;
        release_arg(REG_LARG);
        PFUNCTION() = 0;
        release_arg(REG_RARG);
        return 0;
    }
    Word *f = ws_ptr(c);
    switch (ws_kind(f)) {
    case BK_FNBODY: case BK_CODE: parse_call_defined();
    case BK_RECORD:
        if (frame_subtype(f) == DFN_FRAME_SUBTYPE) parse_call_defined();
        pi_error(EN_SYNTAX, PL_CALL_KIND);
    case BK_FNNODE:
        if (parse_fn_needs_operand()) parse_bind_operand();
        // An error the operator itself raises points at the derived function, as one of a
        // primitive does.
        parse_apply_offset = parse_fn_offset;
        parse_apply_cursor = pi_cursor() - reinterpret_cast<uint8_t *>(ws_ptr(pi_line()));
        ctx_longjmp(&interp_control_point, LA_DERIVED);
    default:
        pi_error(EN_SYNTAX, PL_APPLY_KIND);
    }
}

void parse_call_defined() {
    Word *f = ws_ptr(PFUNCTION());
    // A pure scalar dfn on scalars may run on the numbers themselves, then returns as a dfn does.
    if (ws_kind(f) == BK_RECORD && dfn_typed_call()) {
        interp_flags[IFB_ITEM] = 1;
        ctx_longjmp(&interp_control_point, LA_APPLIED);
    }
    // An external function has no compiled code.
    if (ws_kind(f) == BK_CODE) ext_fn_call();
    // Compiled code runs from the main loop's own frame, so calls never nest on the stack.
    if (bc_runs_compiled(PFUNCTION())) ctx_longjmp(&interp_control_point, LA_BYTECODE);
    if (ws_kind(f) == BK_RECORD) dfn_call();
    defn_step(0);
}

bool parse_next_ends_statement() {
    const uint8_t *c = pi_cursor();
    switch (c[0]) {
    case TK_LINE_START: case TK_DIAMOND: case TK_LABEL_COLON: return true;
    case TK_CONTROL: return (c[-1] >= 27 && c[-1] <= 29) || c[-1] == 34;
    default: return false;
    }
}

void parse_check_result() {
    if (Rslt() || interp_flags[IFB_RESULT_WANTED] != 1) return;
    if (interp_flags[IFB_TRACE_LINE] && parse_next_ends_statement()) return;
    Word tag = pi_tag(pi_top_frame());
    if (tag == 0x5065 || tag == 0x5095 || tag == 0x5495) return;
    // ⎕R and ⎕S (subtypes 249, 250) report a transformation function without a result themselves.
    if (tag == 0x5F95 || tag == 0x5FA5) return;
    pi_error(EN_VALUE, PL_NO_RESULT, PD_NO_RESULT);
}

void parse_set_target_flag() {
    Word p = pi_pending();
    if (p != TK_LBRACKET) {
        interp_flags[IFB_TARGET] = p == TK_ASSIGN || p == 298 || p == 303 || p == 316;
        return;
    }
    int skip = PFUNCTION() == TK_LBRACKET ? 1 : 0;
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        int cls = frame_class(f), sub = frame_subtype(f);
        if (cls == FC_CONTEXT) {
            if (skip-- > 0) continue;
            if (sub != 2) pi_error(EN_SYNTAX, PL_TARGET_CONTEXT);
            interp_flags[IFB_TARGET] = reinterpret_cast<const uint8_t *>(f + CTXW_FLAGS)[IFB_TARGET];
            return;
        }
        if (cls == FC_INDEX || pi_tag(f) == SPACE_FRAME_TYPE || pi_tag(f) == 0x53A5 ||
            (cls == FC_SERVICE && sub == 0x46))
            continue;
        pi_error(EN_SYNTAX, PL_TARGET_FRAME);
    }
    pi_error(EN_SYNTAX, PL_TARGET_FRAME);
}

// ---- Operands and trains ----

// The node on the chain of incomplete nodes from PFUNCTION whose slot is the deepest: follows
// left operands while they are incomplete nodes. Answers the slot holding the last node (or
// PFUNCTION itself) and the value where the chain stops.
static Word *chain_end(Word *stop) {
    Word *slot = &PFUNCTION();
    Word *last = nullptr;
    Word v = *slot;
    while (pi_is_node(v) && !(ws_ptr(v)[2] & FN_COMPLETE)) {
        last = slot;
        slot = &ws_ptr(v)[FNN_LEFT];
        v = *slot;
    }
    *stop = v;
    return last;
}

bool parse_fn_needs_operand() {
    Word v;
    chain_end(&v);
    if (v == 0) return true;
    Word p = pi_pending();
    if ((v == TK_ASSIGN || (v >= TK_SLASH && v <= TK_BACKSLASH_BAR)) && !Larg() && p != 0 &&
        p != TK_JOT && p != TK_ASSIGN) {
        Word *node = make_fn_node(v);  // the chain is walked again: the allocation moves blocks
        Word *last = chain_end(&v);
        if (last) ws_ptr(*last)[FNN_LEFT] = ws_word(node);
        else PFUNCTION() = ws_word(node);
        return true;
    }
    return false;
}

// Whether a node of the chain from PFUNCTION is ⊢, ⍠ or bound to a space.
static bool chain_needs_binding() {
    for (Word v = PFUNCTION(); pi_is_node(v); v = ws_ptr(v)[FNN_LEFT]) {
        Word code = ws_ptr(v)[FNN_CODE];
        if (code == TK_RIGHT || code == 252 || code == 69) return true;
        if (ws_ptr(v)[2] & FN_COMPLETE) break;
    }
    return false;
}

void parse_bind_operand() {
    // Shared nodes of the chain are made private, from the top down.
    Word *slot = &PFUNCTION();
    for (int depth = 0; pi_is_node(*slot) && !(ws_ptr(*slot)[2] & FN_COMPLETE); depth++) {
        if (ws_ptr(*slot)[1] > 1) slot = fn_chain_unshare(&PFUNCTION(), depth);
        slot = &ws_ptr(*slot)[FNN_LEFT];
    }
    Word v;
    Word *inner = ws_ptr(*chain_end(&v));
    if (Larg()) {
        inner[FNN_LEFT] = Larg();  // an array operand; the register's reference moves
        reg_ctx.regs[REG_LARG] = RegSlot{0, 0, nullptr};
        ctx_longjmp(&interp_control_point, LA_APPLY);
    }
    Word p = pi_pending();
    if (!p) pi_error(EN_SYNTAX, PL_NO_OPERAND);
    if (p == TK_JOT && inner[FNN_CODE] != TK_DOT) pi_error(EN_SYNTAX, PL_JOT_OPERAND);
    if (p == TK_LBRACKET) pi_error(EN_SYNTAX, PL_BRACKET_OPERAND);
    inner[FNN_LEFT] = p;
    pi_pending() = 0;
    if (inner[FNN_CODE] == TK_LBRACKET && !chain_needs_binding()) {
        // An axis on the function to its left: the axis value comes from Rarg.
        if (!Rarg()) pi_error(EN_SYNTAX, PL_AXIS_EMPTY);
        inner[FNN_RIGHT] = Rarg();
        reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
        pi_pending() = PFUNCTION();
        PFUNCTION() = 0;
        Word *top = pi_top_frame();
        if (frame_class(top) == FC_INDEX) pi_error(EN_SYNTAX, PL_AXIS_INDEX_LIST);
        si_pop_context();
        ctx_longjmp(&interp_control_point, LA_APPLY);
    }
    // Operands bound to their space come with defined operators; primitive operands need none.
    ctx_longjmp(&interp_control_point, LA_NEXT_TOKEN);
}

void parse_make_operator() {
    Word p = pi_pending();
    if (p == TK_ASSIGN) {
        if (!parse_fn_needs_operand()) pi_error(EN_SYNTAX, PL_MODIFIED);
        ctx_longjmp(&interp_control_point, LA_APPLY);
    }
    Word *top = pi_top_frame();
    if (frame_class(top) == FC_SERVICE && top[4] >= 1 && pi_is_node(top[5]) &&
        (ws_ptr(top[5])[2] & FN_COMPLETE))
        pi_error(EN_SYNTAX, PL_OPERATOR_FRAME);
    if (parse_stmt_in_progress) pi_error(EN_SYNTAX, PL_OPERATOR_BUSY);
    Word *node = make_fn_node(0);
    node[FNN_CODE] = PFUNCTION();  // read after the allocation, which may move an operator block
    PFUNCTION() = ws_word(node);
    parse_bind_operand();
}

void parse_axis_operator() {
    PFUNCTION() = ws_word(make_fn_node(TK_LBRACKET));
    parse_bind_operand();
}

// The fork shift: the train's parts move one place right and f becomes its left tine.
static void fork_shift(Word *node, Word f) {
    node[FNN_RIGHT] = node[FNN_CODE];
    node[FNN_CODE] = node[FNN_LEFT];
    node[FNN_LEFT] = f;
}

static bool is_train_in_progress(Word v) {
    if (!pi_is_node(v)) return false;
    Word *n = ws_ptr(v);
    return (n[2] & FN_TRAIN) && !(n[2] & FN_COMPLETE) && n[FNN_RIGHT] == 0;
}

// The function value of ← in Rslt; the statement goes on with action 7.
[[noreturn]] static void hand_to_assignment(Word value, uint32_t kind) {
    pi_reg_set(REG_RSLT, value);
    slot_release(&PFUNCTION());
    parse_stmt_in_progress = kind;
    ctx_longjmp(&interp_control_point, LA_FN_VALUE);
}

void parse_fn_without_arg() {
    Word pf = PFUNCTION();
    if (pf == TK_LBRACKET) prim_bracket_index_step(0);
    Word p = pi_pending();
    if (parse_fn_needs_operand()) {
        if (p == TK_ASSIGN && !Larg()) {
            Word *n = ws_ptr(PFUNCTION());
            Word v = pi_is_node(PFUNCTION()) && n[FNN_RIGHT] == 0 && pi_is_block(n[FNN_LEFT])
                         ? n[FNN_LEFT]
                         : PFUNCTION();
            ws_add_ref(v);
            hand_to_assignment(v, 2);
        }
        parse_bind_operand();
    }
    if (Larg()) {
        if (is_train_in_progress(PFUNCTION())) {
            Word *node = ws_ptr(PFUNCTION());
            fork_shift(node, Larg());
            reg_ctx.regs[REG_LARG] = RegSlot{0, 0, nullptr};
            Word g = pi_pending();
            pi_pending() = PFUNCTION();
            PFUNCTION() = 0;
            // A function that was pending goes on with the train: ← assigns it, any other
            // makes an atop of the two (the atop step below).
            if (g && g != TK_ASSIGN) {
                PFUNCTION() = pi_pending();
                pi_pending() = g;
                goto atop;
            }
            if (g == TK_ASSIGN) {
                Word t = pi_pending();
                pi_pending() = g;
                ws_ptr(t)[2] |= FN_COMPLETE;
                hand_to_assignment(t, 1);
            }
            ctx_longjmp(&interp_control_point, LA_APPLY);
        }
        if (p && p != TK_ASSIGN) pi_error(EN_SYNTAX, PL_FN_PENDING);
        pi_pending() = Larg();
        reg_ctx.regs[REG_LARG] = RegSlot{0, 0, nullptr};
        pi_error(EN_SYNTAX, PL_MISSING_RIGHT, PD_MISSING_RIGHT);
    }
    if (p == TK_ASSIGN) {
        Word f = PFUNCTION();
        if (!pi_is_block(f)) {
            Word *node = make_fn_node(0);
            node[FNN_LEFT] = PFUNCTION();
            PFUNCTION() = ws_word(node);
        }
        Word *n = ws_ptr(PFUNCTION());
        if (ws_kind(n) == BK_FNNODE) n[2] |= FN_COMPLETE;
        Word v = PFUNCTION();
        PFUNCTION() = 0;
        hand_to_assignment(v, 1);
    }
    if (!p) {
        pi_pending() = PFUNCTION();
        PFUNCTION() = 0;
        ctx_longjmp(&interp_control_point, LA_APPLY);
    }
    if (p == TK_LBRACKET) pi_error(EN_SYNTAX, PL_BRACKET_PENDING);
atop:
    // Any other pending function g joins a train: the left tine of a train in progress, or an
    // atop of g and the function of PFUNCTION.
    if (is_train_in_progress(PFUNCTION())) {
        fork_shift(ws_ptr(PFUNCTION()), pi_pending());
        pi_pending() = PFUNCTION();
        PFUNCTION() = 0;
        ctx_longjmp(&interp_control_point, LA_APPLY);
    }
    Word *node = make_fn_node(0);
    node[2] |= FN_TRAIN;
    node[FNN_LEFT] = pi_pending();
    node[FNN_CODE] = PFUNCTION();
    pi_pending() = ws_word(node);
    PFUNCTION() = 0;
    ctx_longjmp(&interp_control_point, LA_APPLY);
}

// ---- Dyadic operators ----

int parse_dyadic_operator() {
    Word *node = make_fn_node(0);
    node[FNN_CODE] = pi_pending();  // read after the allocation, which may move an operator block
    pi_pending() = ws_word(node);
    if (Larg()) {
        node[FNN_RIGHT] = Larg();  // an array operand
        reg_ctx.regs[REG_LARG] = RegSlot{0, 0, nullptr};
        return STEP_APPLY_OPERATOR;
    }
    if (!PFUNCTION()) pi_error(EN_SYNTAX, PL_OPERATOR_ALONE);
    Word v;
    Word *last = chain_end(&v);
    Word *slot = last ? &ws_ptr(*last)[FNN_LEFT] : &PFUNCTION();
    if (*slot == 0 || *slot == TK_LBRACKET) pi_error(EN_SYNTAX, PL_OPERATOR_OPERAND);
    node = ws_ptr(pi_pending());
    node[FNN_RIGHT] = *slot;
    *slot = pi_pending();
    pi_pending() = 0;
    return STEP_NEXT;
}
