// Shared pieces of the IDE browsers (see treehelpers.h).
#include "ide/explorer/treehelpers.h"

#include "host/controls/comctl.h"
#include "host/window/cursor.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "gui/guiobj.h"

int explorer_suppress_notify;

// ---- The wait cursor ----

static int explorer_wait_count;

void explorer_wait_cursor_raise() {
    int old = explorer_wait_count++;
    qw_set_cursor(qw_load_cursor(old == -1 ? IDC_ARROW : IDC_WAIT));
}

void explorer_wait_cursor_lower() {
    explorer_wait_count = explorer_wait_count > 0 ? explorer_wait_count - 1 : 0;
    qw_set_cursor(qw_load_cursor(explorer_wait_count ? IDC_WAIT : IDC_ARROW));
}

int explorer_wait_cursor_count() { return explorer_wait_count; }

// ---- Class images ----

// By name class 0-15 (namespaces are told apart below).
static const int8_t ExplorerImageByClass[16] = {
    EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_VARIABLE, EXPLORER_IMAGE_FUNCTION,
    EXPLORER_IMAGE_OPERATOR, EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_METHOD,
    EXPLORER_IMAGE_PROPERTY, EXPLORER_IMAGE_NAMESPACE, EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_NONE,
    EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_NONE, EXPLORER_IMAGE_GUI,
};

int explorer_image_index(Word *symbol) {
    if (!symbol) return EXPLORER_IMAGE_NONE;
    int cls = sym_class(symbol);
    int image = ExplorerImageByClass[cls];
    if (cls != NC_NAMESPACE) return image;
    Word *space = ns_space_of(symbol[SYM_VALUE]);
    if (!space) return image;
    if (space[NS_FLAGS] & NSF_INSTANCE) return EXPLORER_IMAGE_INSTANCE;
    if (gui_space_object(space)) return EXPLORER_IMAGE_GUI;
    return image;
}

// ---- List comparisons ----

int32_t objlist_compare_names(int64_t item1, int64_t item2, int64_t list) {
    char16_t a[256] = {}, b[256] = {};
    QwLvItem r{};
    r.text = a;
    r.text_max = 256;
    qw_send((QwHwnd)list, LVM_GETITEMTEXTW, (uint64_t)item1, (int64_t)(intptr_t)&r);
    r.text = b;
    qw_send((QwHwnd)list, LVM_GETITEMTEXTW, (uint64_t)item2, (int64_t)(intptr_t)&r);
    int k = 0;
    while (a[k] && a[k] == b[k]) k++;
    return a[k] < b[k] ? -1 : a[k] > b[k] ? 1 : 0;
}
