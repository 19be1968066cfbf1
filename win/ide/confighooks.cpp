// The hooks of the configuration sheet's rows (see confighooks.h): the controls that follow
// another's check box and the settings a hook keeps in two boxes.
#include "ide/confighooks.h"

#include <string>

#include "config.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "ide/ideoptions.h"

namespace {

bool hook_checked(uint64_t page, int32_t id) { return qw_is_dlg_button_checked((QwHwnd)page, id) == BST_CHECKED; }

void hook_enable(uint64_t page, int32_t id, bool on) {
    if (QwHwnd c = qw_get_dlg_item((QwHwnd)page, id)) qw_enable_window(c, on);
}

void opt_single_trace_hook(uint64_t page, int32_t, uint32_t, uint64_t) {
    if (qw_get_dlg_item((QwHwnd)page, 145)) hook_enable(page, 202, !hook_checked(page, 145));
}

void opt_classic_mode_hook(uint64_t page, int32_t control, uint32_t, uint64_t) {
    if (control != 147 || !qw_get_dlg_item((QwHwnd)page, 147)) return;
    bool on = hook_checked(page, 147);
    ide_options.classic_mode = on;
    hook_enable(page, 166, !on);
    for (int32_t id : {145, 214, 148}) hook_enable(page, id, on);
}

void opt_value_tips_hook(uint64_t page, int32_t, uint32_t, uint64_t) {
    bool on = hook_checked(page, 420);
    for (int32_t id : {421, 422}) hook_enable(page, id, on);
}

// DMXOutputOnError: bit 1 box 800, bit 0 box 801, kept as row 800's value.
void opt_dmx_hook(uint64_t page, int32_t, uint32_t command, uint64_t) {
    ConfigOptionRow *row = opt_row_by_id(800);
    if (!row) return;
    if (!command) {  // filled: from the setting
        int32_t v = config_value_int(u"DMXOutputOnError", 2);
        qw_check_dlg_button((QwHwnd)page, 800, (v & 2) ? BST_CHECKED : BST_UNCHECKED);
        qw_check_dlg_button((QwHwnd)page, 801, (v & 1) ? BST_CHECKED : BST_UNCHECKED);
    }
    row->value = (hook_checked(page, 800) ? 2 : 0) + (hook_checked(page, 801) ? 1 : 0);
    if (command) row->changed = 1;
}

void opt_pixel_type_enable(uint64_t page, int32_t, uint32_t, uint64_t) {
    if (qw_get_dlg_item((QwHwnd)page, 226)) hook_enable(page, 227, hook_checked(page, 226));
}

void opt_log_file_hook(uint64_t page, int32_t control, uint32_t, uint64_t) {
    if (control != 305) return;
    bool on = hook_checked(page, 305);
    for (int32_t id : {300, 306}) hook_enable(page, id, on);
}

// The store's location: read-only, "HKEY_CURRENT_USER\" in front of a path that lacks "HKEY_".
void opt_inifile_show(uint64_t page, int32_t, uint32_t command, uint64_t) {
    QwHwnd c = qw_get_dlg_item((QwHwnd)page, 180);
    if (!c || command) return;
    qw_send(c, EM_SETREADONLY, 1, 0);
    char16_t buf[256] = {};
    qw_get_window_text(c, buf, 256);
    std::u16string t = buf;
    if (t.rfind(u"HKEY_", 0) != 0) qw_set_window_text(c, (u"HKEY_CURRENT_USER\\" + t.substr(0, 200)).c_str());
}

void opt_nothing_hook(uint64_t, int32_t, uint32_t, uint64_t) {}

struct HookRow {
    int32_t control;
    ConfigOptionHook hook;
};
const HookRow CONFIG_HOOKS[] = {
    {145, opt_single_trace_hook}, {147, opt_classic_mode_hook}, {148, opt_classic_mode_hook},
    {420, opt_value_tips_hook},   {422, opt_value_tips_hook},   {800, opt_dmx_hook},
    {801, opt_dmx_hook},          {226, opt_pixel_type_enable}, {227, opt_pixel_type_enable},
    {305, opt_log_file_hook},     {306, opt_log_file_hook},     {180, opt_inifile_show},
    {2, opt_nothing_hook},        {1, opt_nothing_hook},
};

bool hook_row_on(int32_t control) {
    const ConfigOptionRow *r = opt_row_by_id(control);
    return r && r->value;
}

}  // namespace

void opt_special_rows_load() {
    // SkipLines: bit 0 box 149, bit 1 box 151.
    int32_t skip = config_read_int(u"SkipLines", 0);
    ide_options.skip_lines = skip;
    if (ConfigOptionRow *r = opt_row_by_id(151)) r->value = (skip >> 1) & 1;
    if (ConfigOptionRow *r = opt_row_by_id(149)) r->value = skip & 1;
    // QUORVA_PIXEL_TYPE: checked exactly when it reads ScaledPixel, in any case.
    char16_t buf[257] = {};
    config_read_string(u"QUORVA_PIXEL_TYPE", buf, 257);
    std::u16string t = buf;
    for (char16_t &c : t) c = c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c;
    if (ConfigOptionRow *r = opt_row_by_id(227)) r->value = t == u"scaledpixel";
}

bool opt_special_row_save(ConfigOptionRow &row, bool quiet) {
    switch (row.control) {
    case 149:
    case 151: {
        int32_t skip = (hook_row_on(151) ? 2 : 0) + (hook_row_on(149) ? 1 : 0);
        if (quiet) return true;
        ide_options.skip_lines = skip;
        config_write_string(u"SkipLines", std::u16string(1, (char16_t)(u'0' + skip)).c_str());
        return true;
    }
    case 227: {
        RegistryKey *root;
        const char16_t *base = config_store_key(&root);
        if (!row.value) {
            if (base) reg_delete_value(u"QUORVA_PIXEL_TYPE", root, base);  // asked in a quiet runtime too
        } else if (!quiet) {
            config_write_string(u"QUORVA_PIXEL_TYPE", u"ScaledPixel");
        }
        return true;
    }
    default: return false;
    }
}

void config_hooks_install() {
    for (const HookRow &h : CONFIG_HOOKS)
        if (ConfigOptionRow *r = opt_row_by_id(h.control)) r->hook = h.hook;
}
