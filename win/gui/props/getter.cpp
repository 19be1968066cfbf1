// The property getter's dispatch (see getter.h) and the branches of identity, lists, event
// bindings, texts and items and object-valued properties. The geometry, window-state, colour
// and font branches are getterstate.cpp's rows.
#include "gui/props/getter.h"

#include <cstring>
#include <string>

#include "com/ocx/ocxclass.h"
#include "com/ocx/ocxprops.h"
#include "com/server/axcontrol.h"
#include "com/tlib/tlib.h"
#include "com/ocx/ocxsite.h"
#include "com/ole/lasterror.h"
#include "controls/fonts.h"
#include "controls/tabcontrol.h"
#include "controls/views/lvreport.h"
#include "gui/lists/richedit.h"
#include "err.h"
#include "com/reglookup.h"
#include "com/server/exportdef.h"
#include "com/server/tlbgen.h"
#include "com/vtnames.h"
#include "controls/buttonedit.h"
#include "controls/calendar.h"
#include "controls/textconv.h"
#include "dotnet/cast.h"
#include "dotnet/netobjects.h"
#include "gui/windows/clipobj.h"
#include "gui/windows/propsheet.h"
#include "gui/props/fieldvalue.h"
#include "gui/glue.h"
#include "gui/grafx/getprop.h"
#include "gui/grafx/pictures.h"
#include "gui/grafx/measure.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/props/objref.h"
#include "gui/objservices.h"
#include "gui/printer.h"
#include "gui/props/parsers.h"
#include "gui/props/proprules.h"
#include "gui/props/setter.h"
#include "gui/props/styletable.h"
#include "gui/vocab.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/dot.h"
#include "names/ns.h"
#include "partners/clippartner.h"
#include "partners/tcp.h"
#include "session/actions.h"

static const char GETTER_SOURCE[] = "getter";
enum GetterLine {
    GETTER_L_ORIGIN_RANK = 1, GETTER_L_EVENT = 2, GETTER_L_ACTIVE = 3, GETTER_L_ARRAY = 4, GETTER_L_PICTURE = 5,
};

// Property numbers of the branches here.
enum GetterProperty {
    GET_P_TYPE = 0, GET_P_CAPTION = 1, GET_P_SPLITOBJ1 = 2, GET_P_SPLITOBJ2 = 3, GET_P_HTML = 6,
    GET_P_CLASSNAME = 10, GET_P_INTERVAL_TIMER = 13, GET_P_ITEMS = 14, GET_P_ITEMS_2 = 15,
    GET_P_TEXT = 16, GET_P_URL = 21, GET_P_DIRECTORY = 42, GET_P_TARGET = 44, GET_P_STARTIN = 45,
    GET_P_FILTERS = 47, GET_P_FILE = 48, GET_P_BTNS = 55, GET_P_EVENT = 77, GET_P_ALLEVENTS = 78, GET_P_DEPTH = 88,
    GET_P_INDENTS = 89, GET_P_READONLY = 224, GET_P_COLTITLES = 96, GET_P_SELITEMS = 139, GET_P_SELTEXT = 140,
    GET_P_FONT = 153, GET_P_FONTOBJ = 154, GET_P_FONTLIST = 155, GET_P_PRINTLIST = 156, GET_P_ICON = 171, GET_P_ICONOBJ = 172, GET_P_CURSOR = 173,
    GET_P_CURSOROBJ = 174, GET_P_DATA = 180, GET_P_HANDLE = 199, GET_P_HINT = 214, GET_P_HINTOBJ = 215,
    GET_P_TIP = 216, GET_P_TIPOBJ = 217, GET_P_TABOBJ = 218, GET_P_FORMATSTRING = 225,
    GET_P_BITMAP = 167, GET_P_PICTURE = 168, GET_P_DEVCAPS = 39, GET_P_FCOL_ITEMS = 29, GET_P_BCOL_ITEMS = 30, GET_P_FILLCOL = 37,
    GET_P_COLTITLES_GRID = 229, GET_P_VALUE = 237, GET_P_POPUP = 288, GET_P_APLVERSION = 290,
    GET_P_VERBLIST = 326, GET_P_HELPFILE = 328, GET_P_TOOLBOXBITMAP = 329,
    GET_P_CLASSID = 321, GET_P_CONTAINER = 322, GET_P_KEEPONCLOSE = 323, GET_P_OLECONTROLS = 324, GET_P_OLESERVERS = 325, GET_P_CLASSID_2 = 331, GET_P_LASTERROR = 339, GET_P_LOCALE = 342, GET_P_TYPELIBID = 335, GET_P_TYPELIBFILE = 336, GET_P_AUTOBROWSE = 345,
    GET_P_NOTE = 439, GET_P_CUE = 440, GET_P_PAGEACTIVE = 107, GET_P_PAGEACTIVEOBJECT = 108,
    GET_P_ARRAY = 191, GET_P_MDIACTIVE = 212, GET_P_MDIACTIVEOBJECT = 213, GET_P_FIELDTYPE = 219,
    GET_P_DECIMALS = 221, GET_P_FORMATS = 182, GET_P_CLIP_TEXT = 183, GET_P_CLIP_BITMAP = 186,
    GET_P_CLIP_BITS = 184, GET_P_CLIP_CMAP = 185, GET_P_CLIP_CBITS = 187, GET_P_CLIP_METAFILE = 188,
    GET_P_CLIP_METAFILEOBJ = 189,
    GET_P_CLIP_PICTURE = 190, GET_P_RTFTEXT = 227, GET_P_ITEMGROUPS = 427, GET_P_YIELD = 193, GET_P_CURSPACE = 285, GET_P_BASE = 421,
    GET_P_IMAGELIST = 93, GET_P_IMAGELISTOBJ = 94, GET_P_REPORTIMAGELIST = 99, GET_P_HEADERIMAGELIST = 102,
    GET_P_MENU_IMAGELISTOBJ = 385,
};
// Held-value slots the setter's rules stage in that objlife.h does not name: a MsgBox's or
// StatusField's Caption, a tree's Depth, ClassName, ClassID, Indents.
const int GET_S_COLTITLES_GRID = 1;
const int GET_S_HELPFILE = 51;  // a Grid keeps its column titles in item 1
// A file or folder dialog's folder (Directory, Target) and Filters.
const int GET_S_FOLDER = 4, GET_S_FILTERS = 3;
const int GET_S_CAPTION_MSG = 3, GET_S_DEPTH = 3, GET_S_COLTITLES = 10, GET_S_CLASSNAME = 42,
          GET_S_CLASSID = 46, GET_S_INDENTS = 57,
          GET_S_ITEMGROUPS = 72, GET_S_MENU_IMAGELIST = 61, GET_S_REPORTIMAGELIST = 75,
          GET_S_HEADERIMAGELIST = 79;
const uint32_t GET_KEEP_ON_CLOSE = 0x80000000u;

GetterBranch GuiGetterTable[GUI_PROPERTIES];
Word *gui_request_args;
// The name of the member a request reads (with its indices), while it is read.
static const char16_t *getter_member;

// ---- Shared values ----

static Word getter_empty_text() { return ws_word(pk_vector_from_wstr(u"")); }
static Word getter_empty_numbers() { return ws_counted(reg_ctx.shared_scalars[2]); }
static Word getter_int(int32_t v) { return ws_word(pk_int_scalar(v)); }
static Word getter_text(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }

// A held value (counted), or 0 when none.
static Word getter_held(Word index, int slot) {
    Word v = gui_held_value(index, slot);
    return v ? ws_counted(v) : 0;
}
static Word getter_held_or(Word index, int slot, Word (*none)()) {
    Word v = getter_held(index, slot);
    return v ? v : none();
}

void gui_add_index_origin(int origin) {
    Word v = gui_property_value();
    if (!ws_is_block(v)) return;
    Word *a = ws_ptr(v);
    if (ws_rank(a) > 2) err_raise(EN_RANK, 0, 0, GETTER_SOURCE, GETTER_L_ORIGIN_RANK);
    if (ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC)) return;
    Word n = ws_array_count(a);
    int rank = ws_rank(a);
    Word rows = rank == 2 ? a[3] : 0, columns = rank == 2 ? a[4] : 0;
    Word *out = rank == 2 ? pk_alloc_matrix(ET_INT32, rows, columns) : ws_alloc_array(ET_INT32, rank, n);
    a = ws_ptr(gui_property_value());
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(out));
    for (Word i = 0; i < n; i++) d[i] = pk_item_as_int(a, (int64_t)i, 0) + origin;
    slot_release(&gui_property_value());
    gui_property_value() = ws_word(out);
}

// ---- Identity and lists ----

static Word get_type(GetterCall &c) {
    char16_t name[80];
    if (c.index == GUI_ROOT) return getter_text(u"Root");
    gui_class_name_of(gui_object_block(c.index), name, 80);
    return getter_text(name);
}

// The list routines leave their vector in the result register.
static Word getter_from_result() {
    Word v = Rslt();
    Rslt() = 0;
    return v;
}
static Word get_method_list(GetterCall &c) { gui_method_list(c.index, 0); return getter_from_result(); }
static Word get_child_list(GetterCall &c) { gui_child_list(c.index); return getter_from_result(); }
static Word get_event_list(GetterCall &c) { gui_event_list(c.index, 0); return getter_from_result(); }
static Word get_prop_list(GetterCall &c) { gui_prop_list(c.index, 0); return getter_from_result(); }
// An OLE object's TypeList: the names of its library's enumerations, else the empty text.
static Word get_type_list(GetterCall &c) {
    if (!tlib_type_list(tlib_object_library_of(c.index))) return ws_word(pk_vector_from_wstr(u""));
    Word v = reg_ctx.scratch;
    reg_ctx.scratch = 0;
    return v;
}
// What an OCX or OLE object says of its class: verbs, help file, toolbox bitmap.
static Word get_verb_list(GetterCall &c) { return ocx_verb_list(c.index); }
// A served class keeps the HelpFile it was given.
static Word get_help_file(GetterCall &c) {
    if (c.kind == GK_OCXCONTROL || c.cls == GC_OCXCLASS || c.cls == GC_OLECLIENT) return ocx_help_file(c.index);
    return getter_held_or(c.index, GET_S_HELPFILE, getter_empty_text);
}
static Word get_toolbox_bitmap(GetterCall &c) { return ocx_toolbox_bitmap(c.index); }
static Word get_aplversion(GetterCall &) { gui_aplversion(); return getter_from_result(); }
static Word get_handle(GetterCall &c) { return ws_word(pk_uint64_scalar(gui_object_hwnd(c.index))); }
static Word get_data(GetterCall &c) { return getter_held_or(c.index, GS_DATA, getter_empty_numbers); }
static Word get_keep_on_close(GetterCall &c) { return getter_int(gui_rec_flags(c.record) & GET_KEEP_ON_CLOSE ? 1 : 0); }
static Word get_one(GetterCall &) { return getter_int(1); }
static Word get_yield(GetterCall &) { return getter_int(gui_yield_setting); }
// The session's CurSpace: the full name of the space current when it is read.
static Word get_cur_space(GetterCall &) { return ws_word(ns_current_name()); }
// A .NET object's Base: its view as its base class.
static Word get_base(GetterCall &c) { return gui_is_net(c.index) ? net_base_view(c.index) : 0; }

// A Timer's Interval: its milliseconds, whole.
static Word get_interval(GetterCall &c) {
    if (c.cls != GC_TIMER) return 0;
    return ws_word(pk_uint64_scalar(gui_rec_u32(c.record, GREC_TIMER_INTERVAL)));
}

// ---- Event bindings ----

// The binding of an event in a chain (the chain's event-0 binding standing for the others), or
// null.
static Word *getter_binding(Word chain, int64_t event) {
    Word *all = nullptr;
    for (Word b = chain; ws_is_block(b); b = ws_ptr(b)[GEB_NEXT]) {
        Word *p = ws_ptr(b);
        if ((int64_t)p[GEB_EVENT] == event) return p;
        if (p[GEB_EVENT] == EV_ALL) all = p;
    }
    return all;
}

// One row of the Event property: the event (its name when bound by name, with "on" when so
// bound; else its number), the action and, when the binding has one, its argument.
static Word getter_event_row(Word index, int64_t event, Word *binding) {
    LocalRoot row;
    roots_link(&row);
    // Allocation may move the binding: what is needed of it is read first, and it is found
    // again by its event number afterwards.
    int64_t bound_event = binding ? (int64_t)binding[GEB_EVENT] : 0;
    Word action_word = binding ? binding[GEB_ACTION] : 0;
    int action = (int)(int32_t)(action_word & 0xFFFFFFFF);
    bool by_name = binding ? (action_word >> 63) & 1 : true;
    bool with_on = binding && (action_word >> 62 & 1);
    bool has_extra = binding && binding[GEB_EXTRA];
    Word n = has_extra ? 3 : 2;
    row.value = ws_word(ws_alloc_array(ET_POINTER, 1, n));
    memset(ws_array_data(ws_ptr(row.value)), 0, n * sizeof(Word));
    Word item;
    if (by_name) {
        char16_t name[260] = u"";
        if (with_on) name[0] = u'o', name[1] = u'n', name[2] = 0;
        const char16_t *e = qdq_event_name(index, event);
        size_t k = with_on ? 2 : 0;
        for (size_t i = 0; e[i] && k < 258; i++) name[k++] = e[i];
        name[k] = 0;
        item = getter_text(name);
    } else {
        item = ws_word(pk_int64_double_scalar(event));
    }
    ws_array_data(ws_ptr(row.value))[0] = item;
    binding = binding ? getter_binding(gui_object_block(index)[GOB_BINDINGS], bound_event) : nullptr;
    Word callback = binding ? binding[GEB_CALLBACK] : 0;
    // A name given where the walk to a full name stops (in a class, an instance or an unnamed
    // space) is kept as (name, space, instance): the name is what the binding shows.
    Word named = callback;
    if (ws_is_block(named) && ws_kind(ws_ptr(named)) == BK_NESTED && ws_array_count(ws_ptr(named)) == 3)
        named = ws_array_data(ws_ptr(named))[0];
    switch (action) {
    case EA_CALLBACK: item = named ? ws_counted(named) : getter_empty_text(); break;
    case EA_ASYNC:
    case EA_EXPRESSION: {
        // The name with "&" after it, or "⍎" with the expression after it.
        Word text = action == EA_ASYNC ? named : callback;
        if (action == EA_EXPRESSION && ws_is_block(text) && ws_kind(ws_ptr(text)) == BK_NESTED)
            text = ws_array_data(ws_ptr(text))[0];
        std::u32string s;
        if (action == EA_EXPRESSION) s.push_back(U'⍎');
        if (ws_is_block(text) && ws_kind(ws_ptr(text)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(text)))) {
            Word k = ws_array_count(ws_ptr(text));
            std::u32string body((size_t)k, U'\0');
            if (k) pk_chars_to_str32(ws_ptr(text), body.data(), (int64_t)k);
            s += body;
        }
        if (action == EA_ASYNC) s.push_back(U'&');
        item = ws_word(pk_vector_from_str32n(s.data(), s.size()));
        break;
    }
    case EA_OPERATION: {
        // The built-in command's name ("[Copy]").
        int32_t command = ws_is_block(callback) ? (int32_t)pk_item_as_int(ws_ptr(callback), 0, 0) : 0;
        const char16_t *name = nullptr;
        for (const SessionAction *a = SessionActionTable; a->name && !name; a++)
            if (a->command == command) name = a->name;
        item = name ? ws_word(pk_vector_from_wstr(name)) : getter_empty_text();
        break;
    }
    case EA_STAGED_IGNORE: item = getter_int(0); break;
    default: item = getter_int(action); break;
    }
    ws_array_data(ws_ptr(row.value))[1] = item;
    if (has_extra) {
        binding = getter_binding(gui_object_block(index)[GOB_BINDINGS], bound_event);
        ws_array_data(ws_ptr(row.value))[2] = binding && binding[GEB_EXTRA] ? ws_counted(binding[GEB_EXTRA]) : getter_empty_numbers();
    }
    roots_unlink(&row);
    return row.value;
}

// The event number of an asked event: a name (with or without "on") or a number.
static int64_t getter_asked_event(Word index, Word item) {
    if (ws_is_block(item)) {
        Word *a = ws_ptr(item);
        if (ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)) && ws_rank(a) <= 1) {
            char32_t text[256];
            int64_t n = pk_chars_to_str32(a, text, 255);
            const char32_t *t = text;
            if (n > 2 && (t[0] == U'o' || t[0] == U'O') && (t[1] == U'n' || t[1] == U'N')) {
                int was = 0;
                int64_t e = qdq_event_number(index, t + 2, ET_CHAR32, (size_t)(n - 2), 1, &was);
                if (e >= 0) return e;
            }
            int was = 0;
            int64_t e = qdq_event_number(index, t, ET_CHAR32, (size_t)n, 1, &was);
            if (e >= 0) return e;
        } else if (ws_kind(a) == BK_SIMPLE && ws_array_count(a) == 1 &&
                   (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC)) {
            double d = pk_item_as_double(a, 0, -1);
            if (d >= 0 && d == (double)(int64_t)d) return (int64_t)d;
        }
    }
    err_raise(EN_DOMAIN, 0, 0, GETTER_SOURCE, GETTER_L_EVENT);
}

// The Event property: one row per binding, or per asked event; no bindings and nothing asked
// gives 0 0 (AllEvents: an empty vector whose prototype is a pair of empty texts).
static Word get_event(GetterCall &c) {
    Word *b = gui_object_block(c.index);
    Word chain = b[GOB_BINDINGS];
    Word asked = gui_request_args ? *gui_request_args : 0;
    LocalRoot out, args;
    roots_link(&args, asked ? ws_counted(asked) : 0);
    Word n = 0;
    if (asked) {
        c.bits |= GUI_GET_WITH_ARGS;
        n = ws_array_count(ws_ptr(asked));
    } else {
        for (Word w = chain; ws_is_block(w); w = ws_ptr(w)[GEB_NEXT]) n++;
    }
    if (n == 0 && !asked) {
        slot_release(&args.value);
        roots_unlink(&args);
        if (c.property == GET_P_ALLEVENTS) {  // an empty vector whose prototype is '' ''
            roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
            ws_array_data(ws_ptr(out.value))[0] = ws_array_data(ws_ptr(out.value))[1] = 0;
            ws_array_data(ws_ptr(out.value))[0] = getter_empty_text();
            ws_array_data(ws_ptr(out.value))[1] = getter_empty_text();
            Word *v = ws_alloc_array(ET_POINTER, 1, 0);
            ws_array_data(v)[0] = out.value;
            roots_unlink(&out);
            return ws_word(v);
        }
        return gui_pair_int32(0, 0);
    }
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    memset(ws_array_data(ws_ptr(out.value)), 0, (n ? n : 1) * sizeof(Word));
    if (n == 0) ws_array_data(ws_ptr(out.value))[0] = getter_empty_text();
    for (Word i = 0; i < n; i++) {
        int64_t event;
        Word *binding;
        if (asked) {
            Word item = ws_kind(ws_ptr(args.value)) == BK_NESTED ? ws_array_data(ws_ptr(args.value))[i] : args.value;
            event = getter_asked_event(c.index, item);
            binding = getter_binding(gui_object_block(c.index)[GOB_BINDINGS], event);
        } else {  // the i-th binding, found again from the head (a row's making may move blocks)
            Word link = gui_object_block(c.index)[GOB_BINDINGS];
            for (Word k = 0; k < i; k++) link = ws_ptr(link)[GEB_NEXT];
            binding = ws_ptr(link);
            event = (int64_t)binding[GEB_EVENT];
        }
        Word row = getter_event_row(c.index, event, binding);
        ws_array_data(ws_ptr(out.value))[i] = row;
    }
    roots_unlink(&out);
    slot_release(&args.value);
    roots_unlink(&args);
    return out.value;
}

// ---- Texts and items ----

// The Caption or Text in the shape it was given: read back from the window first where the
// user can change it (textproc_get_text); the empty text when there is none.
static Word getter_live_text(GetterCall &c) {
    textproc_get_text(c.index);
    Word v = GuiValueReg();
    GuiValueReg() = 0;
    return v ? v : getter_empty_text();
}

// Caption: a MsgBox's or StatusField's stored caption; any other object's through its textproc
// row.
static Word get_caption(GetterCall &c) {
    if (c.cls == GC_MSGBOX || c.cls == GC_STATUSFIELD) return getter_held_or(c.index, GET_S_CAPTION_MSG, getter_empty_text);
    return getter_live_text(c);
}

// Stored texts: the held value, the empty text when none.
static int getter_text_slot(int property) {
    switch (property) {
    case GET_P_HTML: case GET_P_TEXT: return GS_TEXT;
    case GET_P_ITEMS: case GET_P_ITEMS_2: case GET_P_FILE: case GET_P_CUE: case GET_P_URL: case GET_P_BTNS: return GS_ITEMS;
    case GET_P_ITEMGROUPS: return GET_S_ITEMGROUPS;
    case GET_P_SELITEMS: return GS_SELITEMS;
    case GET_P_SELTEXT: return GS_SELTEXT;
    case GET_P_HINT: return GS_HINT;
    case GET_P_TIP: return GS_TIP;
    case GET_P_NOTE: return GS_NOTE;
    case GET_P_FORMATSTRING: return GS_FORMATSTRING;
    case GET_P_CLASSNAME: return GET_S_CLASSNAME;
    case GET_P_CLASSID: case GET_P_CLASSID_2: return GET_S_CLASSID;
    case GET_P_COLTITLES: return GET_S_COLTITLES;
    case GET_P_COLTITLES_GRID: return GET_S_COLTITLES_GRID;
    case GET_P_DIRECTORY: case GET_P_TARGET: return GET_S_FOLDER;
    case GET_P_FILTERS: return GET_S_FILTERS;
    case GET_P_STARTIN: return GS_FILE;
    default: return -1;
    }
}
// What a textproc operation left in GuiValueReg (counted), or 0.
static Word getter_textproc(int operation, Word index) {
    slot_release(&GuiValueReg());
    textproc_dispatch(operation, index);
    Word v = GuiValueReg();
    GuiValueReg() = 0;
    return v;
}
// The item lists' Items as their controls hold them; SelItems read from the control and kept.
static bool getter_item_list(GetterCall &c) {
    return (c.cls == GC_LIST || c.cls == GC_DRAGLIST || c.cls == GC_COMBO || c.cls == GC_COMBOEX) &&
           gui_object_hwnd(c.index);
}
// A ListView's and TreeView's SelItems are read from the control too.
static bool getter_item_view(GetterCall &c) {
    return (c.cls == GC_LISTVIEW || c.cls == GC_TREEVIEW) && gui_object_hwnd(c.index);
}
// An edit's SelText is its control's selection.
static bool getter_edit(GetterCall &c) {
    return (c.cls == GC_EDIT || c.cls == GC_BUTTONEDIT || c.cls == GC_SPINNER || c.cls == GC_RICHEDIT) && gui_object_hwnd(c.index);
}
static Word get_stored_text(GetterCall &c) {
    if (c.property == GET_P_TEXT && c.kind != GK_GRAPHIC) return getter_live_text(c);
    if (c.property == GET_P_ITEMS && getter_item_list(c))
        if (Word v = getter_textproc(4, c.index)) return v;
    if (c.property == GET_P_SELITEMS && (getter_item_list(c) || getter_item_view(c) || (c.cls == GC_GRID && gui_object_hwnd(c.index)))) {
        textproc_refresh_selitems(c.index);
        slot_release(&GuiValueReg());
    }
    if (c.property == GET_P_SELTEXT && getter_edit(c))
        if (Word v = getter_textproc(2, c.index)) return v;
    if (c.property == GET_P_SELTEXT && (c.cls == GC_COMBO || c.cls == GC_COMBOEX))
        if (Word *v = textproc_read_seltext(c.index)) return ws_word(v);
    return getter_held_or(c.index, getter_text_slot(c.property), getter_empty_text);
}
static Word get_depth(GetterCall &c) {
    Word v = getter_held(c.index, GET_S_DEPTH);
    return v ? v : getter_int(0);
}
// ReadOnly: bit 0 of the options word (always set for a Spinner with Items).
static Word get_read_only(GetterCall &c) {
    return getter_int(gui_kind_is_window(c.kind) ? (int32_t)(gui_rec_u32(c.record, GREC_OPTIONS) & 1) : 0);
}
static Word get_indents(GetterCall &c) { return getter_held_or(c.index, GET_S_INDENTS, getter_empty_numbers); }
// Value: an edit field's by its FieldType; other objects the stored value.
static Word get_value(GetterCall &c) {
    if (gui_field_type(c.index) != GUI_FIELD_NONE && gui_field_value(c.index)) return getter_from_result();
    return getter_held_or(c.index, GS_VALUE, getter_empty_text);
}
static Word get_field_type(GetterCall &c) {
    return getter_text(gui_keyword_name(gui_parse_field_type_list_keywords, gui_field_type(c.index)));
}
static Word get_decimals(GetterCall &c) {
    if (gui_field_type(c.index) == GUI_FIELD_NONE) return 0;
    return getter_int((int32_t)gui_rec_u32(c.record, GREC_DECIMALS));
}

// ---- Pages, MDI children and the clipboard ----

// The active child of an MDIClient (as its window says), or 0.
static Word getter_mdi_active(GetterCall &c) {
    uint64_t w = gui_kind_is_window(c.kind) ? gui_rec_u64(c.record, GREC_HWND) : 0;
    uint64_t child = w ? (uint64_t)qw_send((QwHwnd)w, WM_MDIGETACTIVE, 0, 0) : 0;
    Word index = child ? gui_find_window_object(child) : 0;
    return index && index != c.index ? index : 0;
}
// PageActive and MDIActive: the current page's or active child's name, '' when there is none;
// PageActiveObject and MDIActiveObject a reference, NONCE ERROR when there is none.
static Word get_active_child(GetterCall &c) {
    bool mdi = c.property == GET_P_MDIACTIVE || c.property == GET_P_MDIACTIVEOBJECT;
    Word index = mdi ? getter_mdi_active(c) : c.cls == GC_PROPERTYSHEET ? psheet_current_page(c.index) : 0;
    Word *b = index ? gui_object_block(index) : nullptr;
    Word space = b ? b[GOB_SPACE] : 0;
    bool object = c.property == GET_P_MDIACTIVEOBJECT || c.property == GET_P_PAGEACTIVEOBJECT;
    if (object) {
        if (!space) err_raise(EN_NONCE, 0, 0, GETTER_SOURCE, GETTER_L_ACTIVE);
        return ws_counted(space);
    }
    return space ? gui_space_name_value(space, 1, u'#') : 0;
}

// Array: the value the clipboard holds, read through its first exchange format; DOMAIN ERROR
// when none can be read.
static Word get_array(GetterCall &) {
    Word v = clip_read_value();
    if (!v) err_raise(EN_DOMAIN, 0, 0, GETTER_SOURCE, GETTER_L_ARRAY);
    return v;
}

// The Clipboard's formats are read from the clipboard itself; a RichEdit's RTFText from the control.
static Word get_clipboard(GetterCall &c) {
    if (c.cls != GC_CLIPBOARD) return c.property == GET_P_RTFTEXT && c.cls == GC_RICHEDIT ? re_get_rtf(c.index) : 0;
    switch (c.property) {
    case GET_P_FORMATS: return clip_read_formats();
    case GET_P_CLIP_TEXT: return clip_read_text();
    case GET_P_RTFTEXT: return clip_read_rtf();
    case GET_P_CLIP_BITS:
    case GET_P_CLIP_CMAP:
    case GET_P_CLIP_CBITS:
    case GET_P_CLIP_METAFILE:
    case GET_P_CLIP_METAFILEOBJ:
        // An absent format reads as an empty matrix.
        if (Word v = clip_read_picture(c.property)) return v;
        return ws_word(pk_alloc_matrix(ET_INT16, 0, 0));
    default: err_raise(EN_DOMAIN, 0, 0, GETTER_SOURCE, GETTER_L_PICTURE);  // Bitmap, Picture: not readable
    }
}

// The Root's OLEControls and OLEServers: (name, CLSID) rows of the registered classes.
static Word get_ole_list(GetterCall &c) {
    ole_list_finish(c.property == GET_P_OLECONTROLS ? olesrv_list_controls() : olesrv_list_servers());
    Word v = reg_ctx.scratch;
    reg_ctx.scratch = 0;
    return v;
}

// An ActiveXControl's Container: its container's namespace; '' for other objects.
static Word get_container(GetterCall &c) {
    Word v = c.cls == GC_ACTIVEXCONTROL ? axc_container_object(c.index) : 0;
    return v ? v : getter_empty_text();
}

// ---- Object-valued properties: the reference (or name) that was set, a name relative to the
// current space ----

// A name given for an object-valued property, shown without the current space's name in front
// (counted).
static Word getter_name_shown(Word v) {
    LocalRoot hold;
    roots_link(&hold, v);
    if (!ns_space_of(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(v))))
        ns_strip_current_prefix(&hold.value);
    roots_unlink(&hold);
    return hold.value;
}

// Font and FontObj: the Font vector of a font made from one, or the name or reference given.
static Word get_font(GetterCall &c) {
    Word v = 0;
    if (!gui_get_font_value(c.index, &v)) return 0;
    return ws_kind(ws_ptr(v)) == BK_NESTED ? v : getter_name_shown(v);
}

static Word get_font_list(GetterCall &c) { return gui_font_list(c.index); }
static Word get_print_list(GetterCall &) { return prn_print_list(); }

static Word get_object_valued(GetterCall &c) {
    int slot;
    switch (c.property) {
    case GET_P_SPLITOBJ1: slot = GS_SPLITOBJ1; break;
    case GET_P_SPLITOBJ2: slot = GS_SPLITOBJ2; break;
    case GET_P_ICON: case GET_P_ICONOBJ: slot = GS_ICON; break;
    case GET_P_CURSOR: case GET_P_CURSOROBJ: slot = GS_CURSOR; break;
    case GET_P_HINTOBJ: slot = GS_HINTOBJ; break;
    case GET_P_TIPOBJ: slot = GS_TIPOBJ; break;
    case GET_P_TABOBJ:
        if (c.cls == GC_TABCONTROL) tab_sync_tab_obj(c.index);  // the tab current now
        slot = GS_TABOBJ;
        break;
    case GET_P_IMAGELIST: case GET_P_IMAGELISTOBJ: slot = GS_IMAGELIST; break;
    case GET_P_MENU_IMAGELISTOBJ: slot = GET_S_MENU_IMAGELIST; break;
    case GET_P_REPORTIMAGELIST: slot = GET_S_REPORTIMAGELIST; break;
    case GET_P_HEADERIMAGELIST: slot = GET_S_HEADERIMAGELIST; break;
    default: slot = GS_POPUP; break;
    }
    Word v = gui_held_value(c.index, slot);
    if (!v) return getter_empty_text();
    if (gui_is_object_ref(v)) return gui_object_ref_get(v);
    return getter_name_shown(ws_counted(v));  // a full name loses the current space's name in front
}

// FCol and BCol as colour arrays (a Grid's or a drawn object's) and FillCol: the stored array, 0
// when none.
static Word get_colour_items(GetterCall &c) {
    int slot = c.cls == GC_GRID ? (c.property == GET_P_FCOL_ITEMS ? GS_FCOL : c.property == GET_P_BCOL_ITEMS ? GS_BCOL_GRID : -1)
                                : graphic_stored_slot(c.property);
    Word v = slot >= 0 ? getter_held(c.index, slot) : 0;
    return v ? v : getter_int(0);
}

// ---- The dispatch ----

// The workspace's type library of a served class: its GUID and its file.
static Word get_typelib_id(GetterCall &) { return ws_word(olesrv_typelib_guid_value()); }
static Word get_typelib_file(GetterCall &) {
    char16_t file[TYPELIB_FILE_MAX + 8];
    olesrv_typelib_file(file, sizeof file / sizeof file[0]);
    return getter_text(file);
}

static Word get_last_error(GetterCall &c) { return last_error_get(c.index); }
static Word get_locale(GetterCall &c) { return getter_int((int32_t)gui_object_locale(c.index)); }

static void getter_rows(GetterBranch *t) {
    t[GET_P_TYPE] = get_type;
    t[GET_P_LASTERROR] = get_last_error;
    t[GET_P_LOCALE] = get_locale;
    t[GET_P_TYPELIBID] = get_typelib_id;
    t[GET_P_TYPELIBFILE] = get_typelib_file;
    t[GPN_METHODLIST] = get_method_list;
    t[GPN_CHILDLIST] = get_child_list;
    t[GPN_EVENTLIST] = get_event_list;
    t[GPN_PROPLIST] = get_prop_list;
    t[GPN_TYPELIST] = get_type_list;
    t[GET_P_APLVERSION] = get_aplversion;
    t[GET_P_VERBLIST] = get_verb_list;
    t[GET_P_HELPFILE] = get_help_file;
    t[GET_P_TOOLBOXBITMAP] = get_toolbox_bitmap;
    t[GET_P_HANDLE] = get_handle;
    t[GET_P_DATA] = get_data;
    t[GET_P_KEEPONCLOSE] = get_keep_on_close;
    t[GET_P_AUTOBROWSE] = get_one;
    t[GET_P_YIELD] = get_yield;
    t[GET_P_CURSPACE] = get_cur_space;
    t[GET_P_BASE] = get_base;
    t[GET_P_INTERVAL_TIMER] = get_interval;
    t[GET_P_EVENT] = t[GET_P_ALLEVENTS] = get_event;
    t[GET_P_CAPTION] = get_caption;
    for (int p : {GET_P_HTML, GET_P_TEXT, GET_P_ITEMS, GET_P_ITEMS_2, GET_P_FILE, GET_P_CUE, GET_P_SELITEMS,
                  GET_P_SELTEXT, GET_P_HINT, GET_P_TIP, GET_P_NOTE, GET_P_FORMATSTRING, GET_P_CLASSNAME,
                  GET_P_CLASSID, GET_P_CLASSID_2, GET_P_COLTITLES, GET_P_COLTITLES_GRID, GET_P_URL, GET_P_ITEMGROUPS, GET_P_BTNS,
                  GET_P_DIRECTORY, GET_P_TARGET, GET_P_FILTERS, GET_P_STARTIN})
        t[p] = get_stored_text;
    t[GET_P_FCOL_ITEMS] = t[GET_P_BCOL_ITEMS] = t[GET_P_FILLCOL] = get_colour_items;
    t[GET_P_DEPTH] = get_depth;
    t[GET_P_INDENTS] = get_indents;
    t[GET_P_READONLY] = get_read_only;
    t[GET_P_VALUE] = get_value;
    t[GET_P_FIELDTYPE] = get_field_type;
    t[GET_P_DECIMALS] = get_decimals;
    for (int p : {GET_P_PAGEACTIVE, GET_P_PAGEACTIVEOBJECT, GET_P_MDIACTIVE, GET_P_MDIACTIVEOBJECT}) t[p] = get_active_child;
    t[GET_P_ARRAY] = get_array;
    t[GET_P_OLECONTROLS] = t[GET_P_OLESERVERS] = get_ole_list;
    t[GET_P_CONTAINER] = get_container;
    for (int p : {GET_P_FORMATS, GET_P_CLIP_TEXT, GET_P_CLIP_BITMAP, GET_P_CLIP_PICTURE, GET_P_RTFTEXT, GET_P_CLIP_BITS,
                  GET_P_CLIP_CMAP, GET_P_CLIP_CBITS, GET_P_CLIP_METAFILE, GET_P_CLIP_METAFILEOBJ})
        t[p] = get_clipboard;
    t[GET_P_FONT] = t[GET_P_FONTOBJ] = get_font;
    t[GET_P_FONTLIST] = get_font_list;
    t[GET_P_PRINTLIST] = get_print_list;
    for (int p : {GET_P_SPLITOBJ1, GET_P_SPLITOBJ2, GET_P_ICON, GET_P_ICONOBJ,
                  GET_P_CURSOR, GET_P_CURSOROBJ, GET_P_HINTOBJ, GET_P_TIPOBJ, GET_P_TABOBJ, GET_P_POPUP,
                  GET_P_IMAGELIST, GET_P_IMAGELISTOBJ, GET_P_MENU_IMAGELISTOBJ, GET_P_REPORTIMAGELIST,
                  GET_P_HEADERIMAGELIST})
        t[p] = get_object_valued;
}

static void getter_table_init() {
    static bool done = false;
    if (done) return;
    getter_rows(GuiGetterTable);
    getter_state_rows(GuiGetterTable);
    getter_control_rows(GuiGetterTable);
    calendar_getter_rows(GuiGetterTable);
    btnedit_getter_rows(GuiGetterTable);
    tab_getter_rows(GuiGetterTable);
    lvtv_getter_rows(GuiGetterTable);
    re_getter_rows(GuiGetterTable);
    grid_getter_rows(GuiGetterTable);
    done = true;
}

// A window-style property: the keyword of the window's style words, or the number.
static Word getter_window_style(GetterCall &c) {
    const char16_t *keyword = nullptr;
    int32_t number = 0;
    if (!style_value(c.index, c.cls, c.property, &keyword, &number)) return getter_int(0);
    return keyword ? getter_text(keyword) : getter_int(number);
}

// The stored array of a graphical object's property (the graphics module's stored values), or
// the picture a window shows; 0 for none.
static Word getter_graphic_stored(GetterCall &c) {
    int slot = c.kind == GK_GRAPHIC ? graphic_stored_slot(c.property) : GS_PICTURE;
    Word v = slot >= 0 ? gui_held_value(c.index, slot) : 0;
    return v ? ws_counted(v) : 0;
}

// The properties the graphics code answers: a drawn object's kept values, the Bitmap and
// Picture of a window or StatusField.
static bool getter_graphics_keeps(const GetterCall &c) {
    if (!grafx_keeps_property(c.property)) return false;
    if (c.kind == GK_GRAPHIC) return grafx_is_drawn_class(c.cls);
    return (c.property == GET_P_BITMAP || c.property == GET_P_PICTURE) && (c.kind == GK_WINDOW || c.kind == GK_STATUSFIELD);
}

static int getter_dispatch(Word index, int property, int kind) {
    getter_table_init();
    slot_release(&gui_property_value());
    uint8_t *r = gui_object_get(index);
    GetterCall c{index, property, index == GUI_ROOT ? (int)GC_ROOT : (int)r[GREC_CLASS], kind, r, 0};  // the Root's class byte says Form
    Word v = 0;
    if (property >= GUI_MEMBER_FIRST) {
        // A member of an OCX or OLE object: its property read by name (with its indices).
        if (getter_member && ocx_get_property_by_name(index, getter_member)) {
            v = gui_property_value();
            gui_property_value() = 0;
        }
    } else if (c.cls == GC_TCPSOCKET && tcp_is_property(property)) {
        v = ws_word(tcp_get_property(index, property));
    } else if (c.cls == GC_FONT && font_get_property(index, property, &v)) {
        // a Font's own description
    } else if (property == GET_P_DEVCAPS && (index == GUI_ROOT || c.cls == GC_PRINTER)) {
        v = grafx_devcaps(index);  // the screen's or the Printer's capabilities
    } else if (c.cls == GC_PRINTER && index != GUI_ROOT && prn_get_property(index, property, &v)) {
        // a Printer's settings, from its device mode
    } else if (property >= 0 && property < GUI_PROPERTIES && (gui_prop_flags(property, c.cls) & GPF_WINDOW_STYLE)) {
        v = getter_window_style(c);
    } else if (Word *exported = export_list_getter(index, c.cls, property)) {
        v = ws_word(exported);
    } else if (getter_graphics_keeps(c)) {
        v = grafx_get_property(index, property);  // a drawn object's values and defaults, a window's picture
    } else if (property >= 0 && property < GUI_PROPERTIES && GuiGetterTable[property]) {
        v = GuiGetterTable[property](c);
    } else if (kind == GK_GRAPHIC || property == GET_P_BITMAP || property == GET_P_PICTURE) {
        v = getter_graphic_stored(c);  // a window's Bitmap or Picture: the picture it shows
    }
    gui_property_value() = v ? v : getter_empty_text();
    return c.bits;
}

// Empties the request-argument slot when the request ends, also when an error unwinds it.
struct GetterArgsClear {
    ~GetterArgsClear() {
        gui_request_args = nullptr;
        getter_member = nullptr;
    }
};

int gui_get_property(Word index, int property, const char16_t *member, int kind) {
    GetterArgsClear clear;
    getter_member = member;
    return getter_dispatch(index, property, kind);
}
