// The methods of the Root, files, sockets, the session and the maintenance entries, by event
// number. Rows whose partner (picture files, type libraries, OLE, .NET, the renderer,
// session docking) is not in this build check their message as the partner will and then answer
// DOMAIN ERROR, so a program finds out at the call and not by a silent no-op.
//
// Routine: qdq_system_method, the dispatcher's table: GetCommandLine, GetCommandLineArgs,
// GetServiceState and SetServiceState, SetInputEncoding and SetOutputEncoding, NameFromHandle,
// ObjectFromHandle, GreetBitmap, Flush, FileRead and FileWrite of the Session, MakePNG and MakeGIF
// (to glue), the TCPSocket rows (TCPSend's length check, then to partners/tcpstate),
// ShowBalloonTip (to the tray item), the event-sink rows (to com/ocx/ocxevents), the
// member-information rows (to com/ocx/ocxclass and the export definitions), ShowHelp,
// _SetEventInfo, the .NET signature events of NetType objects (to dotnet/netexport), wscheck,
// SetDFlags, GetBuildID, DumpWS and CoreDump through the aplcore writer, RefixWS. The rows whose
// partner is not built answer DOMAIN ERROR "not available".
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "com/ocx/ocxclass.h"
#include "com/ocx/ocxsite.h"
#include "com/ole/oleclient.h"
#include "com/ole/olewrap.h"
#include "com/server/exportdef.h"
#include "com/tlib/tlib.h"
#include "app.h"
#include "gui/html/htmlrender.h"
#include "cmdline.h"
#include "com/ocx/ocxevents.h"
#include "config.h"
#include "dotnet/complus.h"
#include "dotnet/netexport.h"
#include "controls/pictures/metafile.h"
#include "controls/pictures/picobjects.h"
#include "controls/systray.h"
#include "controls/textconv.h"
#include "err.h"
#include "gui/events/evmessage.h"
#include "gui/lists/richedit.h"
#include "gui/events/evreaders.h"
#include "gui/events/deferred.h"
#include "gui/events/evqueue.h"
#include "gui/events/evsync.h"
#include "gui/events/forms.h"
#include "gui/glue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "com/server/ambient.h"
#include "com/server/register.h"
#include "com/tlib/tlib.h"
#include "gui/props/apply.h"
#include "ide/bind.h"
#include "memory/buildid.h"
#include "memory/corename.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/ws.h"
#include "memory/walks/wscheck.h"
#include "names/external/host.h"
#include "partners/tcp.h"
#include "service.h"
#include "session/fdio.h"
#include "status.h"
#include "statuswin.h"
#include "syserr.h"
#include "wsimage/copy.h"

namespace {

constexpr char SYSM_SOURCE[] = "qdq.c";
const int32_t SYSM_DETAIL_TEXT = 81;  // the GUI message row that is its two inserts
const int32_t SYSM_DETAIL_ICON = 88;  // "…at position %i: numeric value or ICON object expected"

struct SysmCall {
    Word index;
    int64_t event;
    int perform;
    int from_message;
};
typedef int (*SysmFn)(const SysmCall &c);
struct SysmRow {
    int16_t event;
    SysmFn fn;
};

[[noreturn]] void sysm_fail(uint32_t en, int line) { err_raise(en, 0, 0, SYSM_SOURCE, line); }

int32_t sysm_int(int k, int32_t dflt) {
    Word v = qdq_message_param(k);
    if (!ws_is_block(v) || ws_array_count(ws_ptr(v)) == 0) return dflt;
    int t = ws_elem_type(ws_ptr(v));
    if (!((t >= ET_BOOL && t <= ET_DOUBLE) || t == ET_INT64)) sysm_fail(EN_DOMAIN, 1);
    return pk_item_as_int(ws_ptr(v), 0, dflt);
}
// Parameter k as text: absent gives false; a non-character array DOMAIN ERROR, above rank 1
// RANK ERROR; at most 255 characters are read.
bool sysm_text(int k, std::u32string *out) {
    Word v = qdq_message_param(k);
    if (!ws_is_block(v)) return false;
    Word *a = ws_ptr(v);
    if (ws_rank(a) > 1) sysm_fail(EN_RANK, 2);
    if (ws_array_count(a) && !ws_is_char_type(ws_elem_type(a))) sysm_fail(EN_DOMAIN, 3);
    char32_t buf[256];
    int64_t n = pk_chars_to_str32(a, buf, 255);
    out->assign(buf, (size_t)n);
    return true;
}
std::string sysm_utf8(const std::u32string &s) {
    std::string o;
    for (char32_t c : s) {
        if (c < 0x80) o += (char)c;
        else if (c < 0x800) o += (char)(0xC0 | c >> 6), o += (char)(0x80 | (c & 63));
        else if (c < 0x10000) o += (char)(0xE0 | c >> 12), o += (char)(0x80 | (c >> 6 & 63)), o += (char)(0x80 | (c & 63));
        else o += (char)(0xF0 | c >> 18), o += (char)(0x80 | (c >> 12 & 63)), o += (char)(0x80 | (c >> 6 & 63)), o += (char)(0x80 | (c & 63));
    }
    return o;
}
int sysm_result(Word *value) {
    qdq_set_method_result(ws_word(value));
    return 1;
}
// A vector of texts, each item a character vector.
Word *sysm_text_vector(const std::u16string *items, size_t n) {
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)n)));
    for (size_t i = 0; i < n; i++) {
        Word item = ws_word(pk_vector_from_wstr(items[i].c_str()));
        ws_array_data(ws_ptr(out.value))[i] = item;
    }
    Word v = out.value;
    roots_unlink(&out);
    return ws_ptr(v);
}
// A row whose partner is not in this build.
[[noreturn]] void sysm_unavailable(int line) {
    err_raise(EN_DOMAIN, SYSM_DETAIL_TEXT, 0, SYSM_SOURCE, line, u"not available", u"");
}
int sysm_not_available(const SysmCall &) { sysm_unavailable(4); }
// ShowProperties: the hosted control's property pages.
int sysm_show_properties(const SysmCall &c) { return ocx_show_properties(c.index); }
// Moves what a partner left in the result register to the method's result.
int sysm_take_result() {
    Word v = reg_ctx.regs[REG_RSLT].value;
    reg_ctx.regs[REG_RSLT] = RegSlot{0, 0, nullptr};
    if (v) qdq_set_method_result(v);
    return 1;
}
// Reads the parameters of a declaration that has nothing left to declare: status 0.
int sysm_set_event_info_stub(const SysmCall &) {
    std::u32string name, description;
    sysm_text(1, &name), sysm_text(2, &description), sysm_int(3, 0);
    return 0;
}
int sysm_bind(const SysmCall &) { return bind_method(); }
int sysm_base_constructor(const SysmCall &c) { return c.perform ? net_base_constructor(c.index) : 1; }
// The .NET signatures of a NetType object's fields.
int sysm_set_field_info(const SysmCall &c) { return net_set_field_info(c.index); }
int sysm_get_field_info(const SysmCall &c) { return net_get_field_info(c.index); }

// ---- Root and process ----

int sysm_get_command_line(const SysmCall &) {
    return sysm_result(pk_vector_from_wstr(app_cmdline ? app_cmdline : u""));
}
// The program's name as it was invoked, then the plain words of the command line.
int sysm_get_command_line_args(const SysmCall &) {
    std::u16string items[64];
    size_t n = 0;
    const char *self = program_invocation_name ? program_invocation_name : "";
    char16_t wide[1024];
    utf16_from_utf8(wide, 1024, self, strlen(self) + 1);
    items[n++] = wide;
    for (int i = 2; i < cmdline_argc && n < 64; i++) items[n++] = cmdline_argv[i];
    return sysm_result(sysm_text_vector(items, n));
}
int sysm_get_service_state(const SysmCall &) {
    Word *v = ws_alloc_array(ET_INT32, 1, SERVICE_STATUS_FIELDS);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(v));
    for (int i = 0; i < SERVICE_STATUS_FIELDS; i++) d[i] = service_status[i];
    return sysm_result(v);
}
int sysm_set_encoding(const SysmCall &c) {
    if (!c.perform) return 1;
    int32_t fd = sysm_int(1, -1), mode = sysm_int(3, 2);
    std::u32string name;
    if (!sysm_text(2, &name)) sysm_fail(EN_DOMAIN, 5);
    (void)c;
    if (fd_io_set_encoding(sysm_utf8(name).c_str(), fd, mode) < 0) sysm_fail(EN_DOMAIN, 6);
    return 1;
}
// The object bound to a window handle, else the object whose handle it is; 0 for none.
Word sysm_object_of_handle(int64_t handle) {
    if (!handle) return 0;
    if (Word w = gui_find_window_object((uint64_t)handle)) return w;
    for (Word i = GUI_ROOT; i <= gui_object_vector_length(); i++)
        if (gui_object_find(i) && gui_object_hwnd(i) == (uint64_t)handle) return i;
    return 0;
}
int64_t sysm_handle_param() {
    Word v = qdq_message_param(1);
    if (!ws_is_block(v) || ws_array_count(ws_ptr(v)) == 0) return 0;
    if (ws_elem_type(ws_ptr(v)) == ET_INT64) return reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(v)))[0];
    return (int64_t)pk_item_as_double(ws_ptr(v), 0, 0);
}
int sysm_name_from_handle(const SysmCall &c) {
    if (!c.perform) return 1;
    Word o = sysm_object_of_handle(sysm_handle_param());
    qdq_set_method_result(o ? qdq_object_name_item(o) : ws_word(pk_vector_from_wstr(u"")));
    return 1;
}
int sysm_object_from_handle(const SysmCall &c) {
    if (!c.perform) return 1;
    Word o = sysm_object_of_handle(sysm_handle_param());
    Word *block = o ? gui_object_block(o) : nullptr;
    if (block && ws_is_block(block[GOB_SPACE])) qdq_set_method_result(ws_counted(block[GOB_SPACE]));
    else qdq_set_method_result(ws_counted(reg_ctx.shared_scalars[2]));
    return 1;
}
int sysm_greet_bitmap(const SysmCall &c) {
    if (c.perform) sysm_int(1, 0);  // no start-up picture window here
    return 1;
}
// The event sinks of an OLEClient (other classes ignore the rows): the interface name is
// checked first. OLEAddEventSink answers the site's number and fails without a sink;
// OLEDeleteEventSink 1 when a sink was dropped; OLEListEventSinks the interfaces' names.
int sysm_event_sink(const SysmCall &c) {
    std::u32string name;
    if (c.event != 542 && (!sysm_text(1, &name) || name.empty())) sysm_fail(EN_DOMAIN, 17);
    if (!c.perform || gui_object_class(c.index) != GC_OLECLIENT) return 1;
    std::u16string wide(name.begin(), name.end());
    if (c.event == 540) {
        uint64_t site = ocx_add_event_sink(c.index, wide);
        if (!site) sysm_fail(EN_DOMAIN, 18);
        return sysm_result(pk_uint64_scalar(site));
    }
    if (c.event == 541) return sysm_result(pk_int_scalar(ocx_delete_event_sink(c.index, wide)));
    ocx_list_event_sinks(c.index);
    return sysm_take_result();
}
// OLEQueryInterface (543): another interface of the object as a new object's namespace, or 0.
int sysm_query_interface(const SysmCall &c) {
    std::u32string name;
    sysm_text(1, &name);
    if (!c.perform) return 1;
    std::u16string wide(name.begin(), name.end());
    LocalRoot space;
    roots_link(&space, 0);
    int cls = gui_object_class(c.index);
    bool net = cls == GC_NETCLIENT || cls == GC_NETTYPE || cls == GC_NETCONTROL;
    int made = net ? ole_net_query_interface(c.index, wide.c_str(), &space.value)
                   : ole_query_interface(c.index, wide.c_str(), &space.value);
    roots_unlink(&space);
    if (!made) return sysm_result(pk_int_scalar(0));
    qdq_set_method_result(space.value);
    return 1;
}
// Browse (585): the object bound to the interface (a "{CLSID}" or a name) of another type
// library (a file, or the one registered for it); 1 when a library was loaded.
int sysm_browse(const SysmCall &c) {
    std::u32string class_text, file;
    sysm_text(1, &class_text);
    sysm_text(2, &file);
    if (!c.perform) return 1;
    std::u16string a(class_text.begin(), class_text.end()), b(file.begin(), file.end());
    int rebind = gui_object_class(c.index) == GC_OLECLIENT;
    return sysm_result(pk_int_scalar(ole_browse(c.index, a.c_str(), b.c_str(), rebind)));
}
// ---- Member information of OCX, OLE and served objects ----

bool sysm_is_ocx(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && (r[GREC_KIND] == GK_OCXCONTROL || r[GREC_CLASS] == GC_OCXCLASS || r[GREC_CLASS] == GC_OLECLIENT);
}
bool sysm_is_served(Word index) {
    int cls = gui_object_class(index);
    return cls == GC_OLESERVER || cls == GC_ACTIVEXCONTROL;
}
std::u16string sysm_wide(const std::u32string &s) {
    std::u16string o;
    for (char32_t c : s) o += c > 0xFFFF ? u'\xFFFD' : (char16_t)c;
    return o;
}
// Set…Info: the member's name, its member-information array (the third item) in the scratch
// register, the numbers of the row's own layout. A definition that fails fails the method.
int sysm_set_info(const SysmCall &c) {
    if (c.event == 556 && gui_is_net_type(c.index)) return net_set_method_info(c.index);
    std::u32string name, second;
    sysm_text(1, &name);
    if (!c.perform) return 1;
    bool ocx = sysm_is_ocx(c.index), served = sysm_is_served(c.index);
    bool fits = c.event == 554 || c.event == 556 ? ocx : served;
    if (!fits) sysm_unavailable(4);
    int32_t kind = 1, function = -1, dispid = -1, context = -1;
    int export_kind = EXPORT_METHODS;
    switch (c.event) {
    case 545: context = sysm_int(3, -1), kind = sysm_int(4, 1), sysm_text(5, &second), dispid = sysm_int(6, -1); break;
    case 546: context = sysm_int(3, -1), kind = (int32_t)0x8000000E, dispid = sysm_int(4, -1), export_kind = EXPORT_PROPERTIES; break;
    case 547: context = sysm_int(3, -1), dispid = sysm_int(4, -1), export_kind = EXPORT_EVENTS; break;
    case 554: kind = sysm_int(3, (int32_t)0x8000000E); break;
    default: function = sysm_int(3, -1), kind = sysm_int(4, 1); break;  // 556
    }
    slot_release(&reg_ctx.scratch);
    if (Word info = qdq_message_param(2)) reg_ctx.scratch = ws_counted(info);
    std::u16string wide = sysm_wide(name), other = sysm_wide(second);
    if (!ocx_set_member_info(c.index, wide.c_str(), kind, function, dispid, context, other.empty() ? nullptr : other.c_str(),
                             export_kind))
        sysm_fail(EN_DOMAIN, 19);
    return 1;
}
// Get…Info and GetTypeInfo: a description for a name, a vector of them for several names.
int sysm_get_info(const SysmCall &c) {
    if (c.event == 552 && gui_is_net_type(c.index)) return net_get_method_info(c.index);
    Word v = qdq_message_param(1);
    if (!c.perform) return 1;
    if (!sysm_is_ocx(c.index) && !sysm_is_served(c.index)) sysm_unavailable(4);
    // The names: one text, a vector of texts, or the texts given as the method's arguments.
    std::vector<std::u16string> names;
    Word given = qdq_message_length() > 2 ? qdq_message_length() - 2 : 1;
    bool single = given == 1 && (!ws_is_block(v) || ws_kind(ws_ptr(v)) == BK_SIMPLE);
    auto add_name = [&](Word item) {
        if (!ws_is_block(item) || ws_kind(ws_ptr(item)) != BK_SIMPLE || ws_rank(ws_ptr(item)) > 1 ||
            (ws_array_count(ws_ptr(item)) && !ws_is_char_type(ws_elem_type(ws_ptr(item)))))
            sysm_fail(EN_DOMAIN, 3);
        char32_t buf[256];
        int64_t k = pk_chars_to_str32(ws_ptr(item), buf, 255);
        names.push_back(sysm_wide(std::u32string(buf, (size_t)k)));
    };
    if (single) {
        std::u32string one;
        sysm_text(1, &one);
        names.push_back(sysm_wide(one));
    } else if (given > 1) {
        for (Word k = 1; k <= given; k++) add_name(qdq_message_param((int)k));
    } else {
        for (Word i = 0, n = ws_array_count(ws_ptr(v)); i < n; i++) add_name(ws_array_data(ws_ptr(qdq_message_param(1)))[i]);
    }
    static const int Modes[] = {1, 2, 0};  // 550 properties, 551 events, 552 methods
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)names.size())));
    memset(ws_array_data(ws_ptr(out.value)), 0, std::max<size_t>(names.size(), 1) * sizeof(Word));
    for (size_t i = 0; i < names.size(); i++) {
        slot_release(&Rslt());
        if (c.event == 553) {
            Word library = tlib_object_library_of(c.index);
            if (!tlib_enum_rows(library, names[i].c_str(), names[i].size())) Rslt() = ws_word(pk_vector_from_wstr(u""));
        } else {
            ocx_member_info(c.index, names[i].c_str(), names[i].size(), Modes[c.event - 550]);
        }
        Word item = Rslt();
        Rslt() = 0;
        ws_array_data(ws_ptr(out.value))[i] = item ? item : ws_word(pk_vector_from_wstr(u""));
    }
    roots_unlink(&out);
    if (single && names.size() == 1) {
        Word one = ws_counted(ws_array_data(ws_ptr(out.value))[0]);
        slot_release(&out.value);
        qdq_set_method_result(one);
    } else {
        qdq_set_method_result(out.value);
    }
    return 1;
}
// ShowHelp of an OCX or OLE object (an OCXControl standing for its class).
int sysm_show_help(const SysmCall &c) {
    if (!c.perform) return 1;
    if (!sysm_is_ocx(c.index)) sysm_unavailable(4);
    return ocx_show_help(c.index, qdq_message_param(1));
}
// Delete…Info of a served object's export definitions; removing an empty name does nothing.
int sysm_delete_info(const SysmCall &c) {
    std::u32string name;
    if (!c.perform || !sysm_text(1, &name) || name.empty()) return 1;
    if (!sysm_is_served(c.index)) sysm_unavailable(4);
    static const int Kinds[] = {EXPORT_PROPERTIES, EXPORT_EVENTS, EXPORT_METHODS};  // 590, 591, 592
    std::u16string wide = sysm_wide(name);
    export_delete(c.index, wide.c_str(), wide.size(), Kinds[c.event - 590]);
    return 1;
}

// ListTypeLibs: (name, LIBID) of each loaded library. DeleteTypeLib of a name or "{LIBID}": 1
// unloaded, 0 still in use, -1 not loaded; it never asks.
int sysm_list_type_libs(const SysmCall &c) {
    if (!c.perform) return 1;
    tlib_list_libraries();
    return sysm_take_result();
}
int sysm_delete_type_lib(const SysmCall &c) {
    std::u32string id;
    if (!sysm_text(1, &id) || id.empty()) sysm_fail(EN_DOMAIN, 7);
    if (!c.perform) return 1;
    return sysm_result(pk_int_scalar(tlib_delete_library(utf16_string_of(id).c_str())));
}
// OLERegister (530, the optional argument placed in the server command) and OLEUnregister
// (531) of a served object: the workspace's classes removed from the class registry, then
// registered again with its type library. Failures are Status-window lines.
int sysm_ole_register(const SysmCall &c) {
    std::u32string argument;
    sysm_text(1, &argument);
    if (!c.perform) return 1;
    olesrv_unregister_all();
    if (c.event == 530) {
        std::u16string wide;
        for (char32_t ch : argument) wide += (char16_t)ch;
        olesrv_register_command(wide.c_str());
    }
    return 1;
}
// Flush: the deferred shows and hides applied now.
int sysm_flush(const SysmCall &c) {
    if (c.perform) gui_flush_pending_updates(0);
    return 1;
}
// SetServiceState: the service routine reads its vector from the right-argument register,
// which is lent to it and given back; the vector is checked here so that nothing raises while
// it is lent.
int sysm_set_service_state(const SysmCall &) {
    Word v = qdq_message_param(1);
    if (!ws_is_block(v)) sysm_fail(EN_DOMAIN, 14);
    Word *a = ws_ptr(v);
    int t = ws_elem_type(a);
    if (ws_rank(a) > 1) sysm_fail(EN_RANK, 15);
    if (ws_array_count(a) && !((t >= ET_BOOL && t <= ET_DOUBLE) || t == ET_INT64)) sysm_fail(EN_DOMAIN, 14);
    if (ws_array_count(a) > SERVICE_STATUS_FIELDS) sysm_fail(EN_DOMAIN, 14);
    LocalRoot held;
    roots_link(&held, reg_ctx.regs[REG_RARG].value);
    reg_ctx.regs[REG_RARG] = RegSlot{ws_counted(v), 0, nullptr};
    service_state_set();
    slot_release(&reg_ctx.regs[REG_RARG].value);
    reg_ctx.regs[REG_RARG] = RegSlot{held.value, 0, nullptr};
    roots_unlink(&held);
    return sysm_take_result();
}

// ---- Sockets and the tray ----

// The socket rows go to the socket's own processing with the message. TCPError and TCPAccept
// act only on what the socket layer reported, never on a message APL made.
int sysm_tcp(const SysmCall &c) {
    if (!c.perform) return 1;
    Word *record = qdq_current_record();
    bool from_apl = record && (record[GER_FLAGS] & EVF_APLMSG);
    if ((c.event == TE_ERROR || c.event == TE_ACCEPT) && from_apl) return 1;
    if (c.event == TE_SEND) {
        Word n = qdq_message_length();
        if (n != 3 && n != 5) {
            status_output(u"Wrong number of arguments to TCPSend.", 2);
            sysm_fail(EN_LENGTH, 8);
        }
    }
    Word *message = record && ws_is_block(record[GER_MESSAGE]) ? ws_ptr(record[GER_MESSAGE]) : nullptr;
    if (Word v = tcp_default_action(c.index, (int)c.event, message)) qdq_set_method_result(v);
    return 1;
}
// ShowBalloonTip: at most four parameters, title and text as text, the icon an Icon object or
// a number (the standard balloon icon), the flags a number; the result 1 when the tray item
// showed the balloon.
int sysm_show_balloon_tip(const SysmCall &c) {
    if (qdq_message_length() > 6) sysm_fail(EN_LENGTH, 9);
    std::u32string title, text;
    sysm_text(1, &title), sysm_text(2, &text);
    Word icon = qdq_message_param(3);
    Word icon_object = gui_index_of_value(icon);
    bool is_icon = ws_is_block(icon) && gui_object_class(icon_object) == GC_ICON;
    if (ws_is_block(icon) && !is_icon) {
        Word *a = ws_ptr(icon);
        int t = ws_elem_type(a);
        if (ws_kind(a) != BK_SIMPLE || !((t >= ET_BOOL && t <= ET_DOUBLE) || t == ET_INT64))
            err_raise(EN_DOMAIN, SYSM_DETAIL_ICON, 0, SYSM_SOURCE, 16, (int32_t)3);
    }
    int32_t info_flags = sysm_int(4, 0);
    if (!c.perform) return 1;
    int32_t standard = is_icon ? 0 : sysm_int(3, 0);
    char16_t title16[SYSTRAY_TITLE_MAX + 1] = {}, text16[SYSTRAY_INFO_MAX + 1] = {};
    gui_text_to_wide(qdq_message_param(1), title16, SYSTRAY_TITLE_MAX + 1);
    gui_text_to_wide(qdq_message_param(2), text16, SYSTRAY_INFO_MAX + 1);
    bool shown = systray_show_balloon((QwHwnd)gui_object_hwnd(c.index), c.index, text16, title16, (uint32_t)standard,
                                      is_icon ? pic_image(icon_object) : 0, (uint32_t)info_flags);
    qdq_set_method_result(ws_word(pk_int_scalar(shown ? 1 : 0)));
    return 1;
}
// MakePNG and MakeGIF of a Bitmap through the encoder.
int sysm_make_image(const SysmCall &c) {
    if (!c.perform) return 1;
    gui_make_image(c.index, (int)c.event);
    return sysm_take_result();
}

// ---- ActiveX ambient properties ----

const int SYSM_ACTIVEX_CONTAINER = 74;

// AmbientChanged: a container passes the change to its parent, the control it sits in; the
// control applies it to itself and everything inside it. The ambient property is parameter 1,
// else the event's Param1.
int sysm_ambient_changed(const SysmCall &c) {
    Word *record = qdq_current_record();
    int32_t dispid = sysm_int(1, record ? (int32_t)(int64_t)record[GER_PARAMS] : 0);
    int cls = gui_object_class(c.index);
    if (cls == SYSM_ACTIVEX_CONTAINER) qdq_signal_event(533, gui_parent_index(c.index), 0, dispid);
    else if (cls == GC_ACTIVEXCONTROL) axc_apply_ambient(c.index, dispid);
    return 1;
}

// ---- Session ----

// AddText and AddLine of the SessionStatus: text whose flags pass the StatusFlags mask goes to
// the Status window and the status routes (AddLine's with a line end; flag 0x10 keeps it off the
// remote link); the result is the window's line count, -1 without it.
int sysm_status_add(const SysmCall &c) {
    if (!c.perform || !c.from_message) return 1;
    Word v = qdq_message_param(1);
    if (!ws_is_block(v) || ws_rank(ws_ptr(v)) > 1 ||
        (ws_array_count(ws_ptr(v)) && !ws_is_char_type(ws_elem_type(ws_ptr(v)))))
        sysm_fail(EN_DOMAIN, 13);
    uint32_t flags = (uint32_t)sysm_int(2, 2);
    std::u32string text(ws_array_count(ws_ptr(v)), U'\0');
    pk_chars_to_str32(ws_ptr(v), text.data(), (int64_t)text.size());
    std::u16string t;
    for (char32_t ch : text) {
        if (ch >= 0x10000) t += (char16_t)(0xD800 + ((ch - 0x10000) >> 10)), t += (char16_t)(0xDC00 + (ch & 0x3FF));
        else t += (char16_t)ch;
    }
    if (c.event == 812) status_output(t.c_str(), flags);
    else if (status_passes(flags)) status_append(t.c_str(), flags);
    qdq_set_method_result(ws_word(pk_int_scalar(status_line_count())));
    return 1;
}
// Clear of the SessionStatus: [1] ask first (default 0), [2] the whole text, else the selection
// (default 1).
int sysm_status_clear(const SysmCall &c) {
    if (c.perform) {
        int confirm = (int)sysm_int(1, 0);
        status_clear(confirm, (int)sysm_int(2, 1));
    }
    return 1;
}
// ExitWindows: the interpreter's end with exit code 7; the machine itself is never shut down.
int sysm_exit_windows(const SysmCall &c) {
    static bool running;
    if (!c.perform || running) return 1;
    running = true;
    if (c.from_message) sysm_int(1, 1);
    app_exit_release(7);
}

// FileRead and FileWrite of the Session: the workspace its File names is loaded or saved, the
// deferred callbacks run first. Status 1 when the save worked, 0 without a name or when the
// load or save failed. A load that worked leaves nothing to return to: the interpreter starts
// afresh in the loaded workspace, as after ⎕LOAD. A Bitmap, Icon or Cursor reads or writes its
// picture file, a Metafile its .WMF file, a RichEdit its RTF file; the other classes' files belong to their partners, not in this build.
int sysm_file_read_write(const SysmCall &c) {
    if (!c.perform) return 1;
    uint8_t *r = gui_object_find(c.index);
    const int cursor = 27;
    if (r && (r[GREC_CLASS] == GC_BITMAP || r[GREC_CLASS] == GC_ICON || r[GREC_CLASS] == cursor)) {
        bmp_file_method(c.index, c.event == 91);
        return 1;
    }
    if (r && r[GREC_CLASS] == GC_RICHEDIT) return c.event == 91 ? re_save_rtf_file(c.index) : re_load_rtf_file(c.index);
    if (r && r[GREC_CLASS] == GC_METAFILE && r[GREC_KIND] != GK_ROOT) {
        if (c.event == 91) mf_write(c.index);
        else mf_file_read(c.index);
        return 1;
    }
    if (!r || r[GREC_CLASS] != GC_SESSION) sysm_unavailable(4);
    gui_run_deferred();
    Word file = gui_held_value(c.index, GS_FILE);
    if (!ws_is_block(file) || ws_array_count(ws_ptr(file)) == 0) return 0;
    char32_t name[1024];
    int64_t n = pk_chars_to_str32(ws_ptr(file), name, 1023);
    name[n < 0 ? 0 : n] = 0;
    if (c.event == 91) return ws_save_named(1, name) == 0 ? 1 : 0;
    host_load_check();
    if (ws_load_named(name) != 0) return 0;
    ws_restart_after_load();
}

// ---- Maintenance ----

int sysm_wscheck(const SysmCall &) {
    qdq_trap_depth_test(3);  // nested error recovery exercised first
    return ws_check_guarded();
}
int sysm_set_dflags(const SysmCall &) {
    uint32_t previous = ws_debug_flags;
    ws_debug_flags = (uint32_t)sysm_int(1, 0);
    return (int)previous;
}
int sysm_get_build_id(const SysmCall &) {
    std::u32string module;
    uint32_t id = sysm_text(1, &module) && !module.empty()
                      ? module_checksum(std::u16string(module.begin(), module.end()).c_str())
                      : build_id_get();
    char text[16] = "";
    if (id) snprintf(text, sizeof text, "%08x", id);
    return sysm_result(pk_vector_from_str8(text));
}
int sysm_write_core(int reason, const std::u32string &name) {
    if (!syserr_aplcore_writer) return 0;
    return syserr_aplcore_writer(sysm_utf8(name).c_str(), reason, 0);
}
int sysm_dump_ws(const SysmCall &) {
    std::u32string name;
    int answer = sysm_text(1, &name) && !name.empty() ? sysm_write_core(993, name) : -1;
    qdq_set_method_result(ws_word(pk_int_scalar(answer)));
    return answer;
}
int sysm_refix_ws(const SysmCall &) {
    if (sysm_int(1, 0)) sysm_fail(EN_NONCE, 10);
    ws_refix_blocks();
    qdq_set_method_result(ws_word(pk_int_scalar(0)));
    return 1;
}
int sysm_core_dump(const SysmCall &) {
    std::u32string name;
    if (!sysm_text(1, &name) || name.empty()) {
        char path[4096];
        snprintf(path, sizeof path, "%s", CORE_DEFAULT_NAME);
        if (const char16_t *set = config_get(u"APLCORENAME"); set && *set)
            utf8_from_utf16(path, sizeof path, set, std::char_traits<char16_t>::length(set) + 1);
        core_name_number(path, sizeof path, 0);
        for (const char *p = path; *p; p++) name += (char32_t)(unsigned char)*p;
    }
    return sysm_write_core(996, name);
}

// HTTPRequest's default: the reply the callback left in the message goes to the page.
int sysm_http_request(const SysmCall &c) {
    if (!c.perform) return 1;
    Word *record = qdq_current_event();
    Word message = record ? record[GER_MESSAGE] : 0;
    if (uint32_t e = html_read_response(message, record ? record[GER_DATA] : 0)) sysm_fail(e, 18);
    return 1;
}
int sysm_print_to_pdf(const SysmCall &c) {
    if (!c.perform) return 1;
    qdq_set_method_result(ws_word(pk_int_scalar(html_print_to_pdf(c.index))));
    return 1;
}

const SysmRow SysmTable[] = {
    {90, sysm_file_read_write}, {91, sysm_file_read_write}, {92, sysm_get_service_state},
    {93, sysm_set_service_state}, {129, sysm_object_from_handle}, {131, sysm_exit_windows},
    {135, sysm_flush}, {136, sysm_name_from_handle}, {138, sysm_greet_bitmap}, {143, sysm_not_available},
    {145, sysm_get_command_line}, {148, sysm_get_command_line_args}, {149, sysm_not_available},
    {260, sysm_make_image}, {261, sysm_make_image}, {370, sysm_tcp}, {371, sysm_tcp},
    {374, sysm_tcp}, {375, sysm_tcp}, {376, sysm_tcp}, {380, sysm_tcp},
    {520, sysm_list_type_libs}, {521, sysm_delete_type_lib}, {530, sysm_ole_register},
    {531, sysm_ole_register}, {533, sysm_ambient_changed}, {540, sysm_event_sink}, {541, sysm_event_sink},
    {542, sysm_event_sink}, {543, sysm_query_interface}, {545, sysm_set_info},
    {546, sysm_set_info}, {547, sysm_set_info}, {548, sysm_not_available},
    {550, sysm_get_info}, {551, sysm_get_info}, {553, sysm_get_info},
    {554, sysm_set_info}, {555, sysm_set_event_info_stub}, {560, sysm_show_properties},
    {580, sysm_show_help}, {585, sysm_browse}, {590, sysm_delete_info},
    {591, sysm_delete_info}, {592, sysm_delete_info}, {552, sysm_get_info},
    {556, sysm_set_info}, {800, sysm_bind}, {801, sysm_base_constructor},
    {803, sysm_set_field_info}, {804, sysm_get_field_info}, {810, sysm_status_clear},
    {811, sysm_status_add}, {812, sysm_status_add},
    {840, sysm_http_request}, {845, sysm_print_to_pdf}, {850, sysm_set_encoding},
    {851, sysm_set_encoding}, {860, sysm_show_balloon_tip}, {990, sysm_wscheck},
    {991, sysm_set_dflags}, {992, sysm_get_build_id}, {993, sysm_dump_ws}, {994, sysm_refix_ws},
    {996, sysm_core_dump}, {997, sysm_not_available}, {998, sysm_not_available},
};

}  // namespace

int qdq_system_method(Word index, int64_t event, int perform, int from_message, int *status) {
    if (qdq_reader_method(index, event, perform, status)) return 1;
    for (const SysmRow &row : SysmTable) {
        if (row.event != event) continue;
        *status = row.fn(SysmCall{index, event, perform, from_message});
        return 1;
    }
    return 0;
}
