// .NET controls, NDISPATCH and the runtime-configuration helpers (see netcontrol.h).
#include "dotnet/netcontrol.h"

#include <pthread.h>

#include <initializer_list>
#include <iterator>
#include <string>

#include "com/ocx/ocxsite.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/netobjects.h"
#include "dotnet/using.h"
#include "err.h"
#include "gui/guiobj.h"
#include "host/system/registry.h"
#include "host/window/classes.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/external/using.h"
#include "names/ns.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "sysfns/errtext.h"

int64_t net_control_count;

// ---- NetControl ----

static const int NET_CONTROL_REGISTERS = 10;

// The control the bridge made: its kept reference and, in *unknown, its IUnknown (0 and null
// when none was made or the bridge gave no IUnknown, the kept reference then released).
static uint64_t make_control(Word index, ComObject **unknown) {
    std::u16string name;
    net_text_of(net_object_property(index, NET_P_CLASS_NAME), &name, NET_CLASS_NAME_MAX, true);
    LocalRoot text, value;
    roots_link(&text, ws_word(pk_vector_from_wstr(name.c_str())));
    roots_link(&value, ws_counted(net_object_property(index, NET_P_CONSTRUCTOR_ARGS)));
    uint64_t type = 0, kept = 0;
    int found = using_resolve_type(&text.value, using_probe_type, &type);
    net_release(type);
    if (found == 1) {
        net_text_of(text.value, &name, NET_CLASS_NAME_MAX, true);
        uint64_t list = (uint64_t)(uintptr_t)using_handle();
        const BridgeFn *t = bridge_select(-1, 1, &list);
        uint64_t temporary = t && t[BRIDGE_NEW_CONTROL]
                                 ? bridge_slot<uint64_t>(t, BRIDGE_NEW_CONTROL, list, name.c_str(), &value.value, &kept)
                                 : 0;
        net_clear_flags();
        if (temporary) {
            void *given = nullptr;
            int refused = t[BRIDGE_CONTROL_UNKNOWN]
                              ? bridge_slot<int>(t, BRIDGE_CONTROL_UNKNOWN, temporary, &given) : 0;
            net_release(temporary);
            if (refused || !given) {
                if (given) com_release(static_cast<ComObject *>(given));
                net_release(kept);
                kept = 0;
            } else {
                *unknown = static_cast<ComObject *>(given);
            }
        } else {
            kept = 0;
        }
    }
    roots_unlink(&value);
    roots_unlink(&text);
    slot_release(&value.value);
    slot_release(&text.value);
    return kept;
}

int gui_create_net_control(Word index, int) {
    if (!ws_is_block(net_object_property(index, NET_P_CLASS_NAME))) return 0;
    bridge_load_library();
    reg_save(1, NET_CONTROL_REGISTERS);
    SpaceSave save;
    ns_save_space(&save);
    uint64_t kept = 0;
    ComObject *unknown = nullptr;
    uint32_t en = err_guarded([&] { kept = make_control(index, &unknown); });
    ns_restore_saved(&save);
    reg_restore(1, NET_CONTROL_REGISTERS);
    if (en) {
        if (unknown) com_release(unknown);
        err_raise_again(en);
    }
    if (!kept) return 0;
    gui_set_net_ref(index, kept);
    // Hosted as an ActiveX control is: its site set, in-place activation, its window the object's.
    if (ocx_net_control_host(index, unknown) != 0) {
        gui_destroy_net_control(index);
        return 0;
    }
    net_control_count++;
    return 1;
}

void gui_destroy_net_control(Word index) {
    uint8_t *first = nullptr;
    if (!gui_net_slots(index, &first, nullptr, nullptr)) return;
    ocx_control_destroy(index);
    uint64_t ref = gui_rec_u64(first, 0), further = gui_rec_u64(first, 8 * GREC_NET_CONTROL_FURTHER);
    gui_rec_set_u64(first, 0, 0);
    gui_rec_set_u64(first, 8 * GREC_NET_CONTROL_FURTHER, 0);
    net_release(ref);
    net_release(further);
}

// ---- NDISPATCH ----

static int32_t post_to_external(uint64_t *record) {
    return xthread_post_wait((int32_t)thread_current_tid(), record);
}
int32_t (*ndispatch_post)(uint64_t *record) = post_to_external;

static const pthread_t interpreter_thread = pthread_self();

bool ndispatch_on_interpreter_thread() { return pthread_equal(pthread_self(), interpreter_thread) != 0; }

static HResult hand_over(ComObject *self, int code, std::initializer_list<uint64_t> args) {
    uint64_t record[NET_DISPATCH_WORDS] = {};
    record[0] = (uint64_t)code;
    record[3] = (uint64_t)(uintptr_t)ndispatch_wrapped(self);
    int i = 4;
    for (uint64_t a : args) record[i++] = a;
    return (HResult)ndispatch_post(record);
}

// Requests 5-7 are packed as the bridge packs its own dispatch calls, the wrapped interface
// first.
static HResult hand_over_packed(ComObject *self, int code, std::initializer_list<uint64_t> args) {
    uint64_t record[NET_DISPATCH_WORDS];
    uint64_t words[9] = {(uint64_t)(uintptr_t)ndispatch_wrapped(self)};
    int i = 1;
    for (uint64_t a : args) words[i++] = a;
    net_pack_dispatch_call(record, code, words);
    return (HResult)ndispatch_post(record);
}

static uint64_t word(const void *p) { return (uint64_t)(uintptr_t)p; }

static HResult ndispatch_query_interface(ComObject *self, const ComGuid *iid, ComObject **out) {
    if (!ndispatch_on_interpreter_thread()) return com_query(ndispatch_wrapped(self), iid, out);
    return hand_over(self, NDR_QUERY_INTERFACE, {word(iid), word(out)});
}

static uint32_t ndispatch_release(ComObject *self) {
    if (self->count > 0) self->count--;
    if (self->count > 0) return (uint32_t)self->count;
    hand_over(self, NDR_RELEASE, {});
    com_object_free(self);
    return 0;
}

static HResult ndispatch_get_type_info_count(ComObject *self, uint32_t *count) {
    return hand_over(self, NDR_TYPE_INFO_COUNT, {word(count)});
}

static HResult ndispatch_get_type_info(ComObject *self, uint32_t index, uint32_t locale, ComObject **out) {
    return hand_over_packed(self, NDR_TYPE_INFO, {index, locale, word(out)});
}

static HResult ndispatch_get_ids_of_names(ComObject *self, const ComGuid *iid, char16_t **names, uint32_t count,
                                          uint32_t locale, int32_t *ids) {
    return hand_over_packed(self, NDR_IDS_OF_NAMES, {word(iid), word(names), count, locale, word(ids)});
}

static HResult ndispatch_invoke(ComObject *self, int32_t member, const ComGuid *iid, uint32_t locale, uint16_t flags,
                                void *params, void *result, void *exception, uint32_t *arg_error) {
    return hand_over_packed(self, NDR_INVOKE, {(uint64_t)(uint32_t)member, word(iid), locale, flags,
                                               word(params), word(result), word(exception), word(arg_error)});
}

const ComFn NdispatchMethodTable[] = {
    com_fn(ndispatch_query_interface), com_fn(com_addref),          com_fn(ndispatch_release),
    com_fn(ndispatch_get_type_info_count), com_fn(ndispatch_get_type_info),
    com_fn(ndispatch_get_ids_of_names), com_fn(ndispatch_invoke),
};
static_assert(std::size(NdispatchMethodTable) == COM_IDISPATCH_SLOTS);

ComObject *ndispatch_new() { return com_object_new("NDISPATCH", NdispatchMethodTable, 0, 1); }

static ComObject **no_dispatch_word(Word *) { return nullptr; }
ComObject **(*ndispatch_dispatch_word)(Word *slot) = no_dispatch_word;

ComObject *ndispatch_wrap(Word *slot) {
    ComObject **entry = ndispatch_dispatch_word(slot);
    if (!entry) return nullptr;
    ComObject *wrapper = ndispatch_new();
    if (!wrapper) return nullptr;
    ComObject *wrapped = *entry;
    ndispatch_wrapped(wrapper) = wrapped;
    *entry = wrapper;
    com_add_ref(wrapper);
    if (wrapped) com_add_ref(wrapped);
    return wrapper;
}

// ---- Runtime configuration ----

const char16_t NET_NDP_KEY[] = u"SOFTWARE\\NET Framework Setup\\NDP";
static const size_t NET_KEY_NAME_MAX = 255, NET_CONFIG_MAX = 4096;

void net_framework_versions(int64_t, QwHwnd combo) {
    RegistryKey *key = nullptr;
    if (registry_open(registry_root(u"HKEY_LOCAL_MACHINE"), NET_NDP_KEY, REGISTRY_READ, &key)) return;
    std::u16string name;
    for (size_t i = 0; registry_enum_key(key, i, &name) == 0; i++) {
        if (name.size() > NET_KEY_NAME_MAX) continue;
        if (name.compare(0, 2, u"v4") == 0 && name != u"v4.0")
            qw_send(combo, CB_ADDSTRING, 0, (int64_t)(uintptr_t)name.c_str());
    }
    registry_close(key);
}

std::u16string net_config_format(const std::u16string &version) {
    std::u16string text = u"<configuration>\r\n"
                          u"\t<startup useLegacyV2RuntimeActivationPolicy=\"true\">\r\n"
                          u"\t\t<supportedRuntime version=\"" + version + u"\"/>\r\n"
                          u"\t</startup>\r\n"
                          u"\t<runtime>\r\n"
                          u"\t\t<NetFx40_LegacySecurityPolicy enabled=\"true\"/>\r\n"
                          u"\t</runtime>\r\n"
                          u"</configuration>\r\n";
    if (text.size() > NET_CONFIG_MAX - 1) text.resize(NET_CONFIG_MAX - 1);
    return text;
}

bool net_config_text(QwHwnd combo, QwHwnd text) {
    int64_t selected = qw_send(combo, CB_GETCURSEL, 0, 0);
    int64_t length = selected == CB_ERR ? CB_ERR : qw_send(combo, CB_GETLBTEXTLEN, (uint64_t)selected, 0);
    if (length == CB_ERR || length < 0) {
        qw_set_window_text(text, u"");
        return false;
    }
    std::u16string version((size_t)length + 1, u'\0');
    qw_send(combo, CB_GETLBTEXT, (uint64_t)selected, (int64_t)(uintptr_t)version.data());
    version.resize((size_t)length);
    if (version == u"v4") version = u"v4.0";
    qw_set_window_text(text, net_config_format(version).c_str());
    return true;
}
