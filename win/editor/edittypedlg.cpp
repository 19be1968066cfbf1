// The edit-type dialog (see edittypedlg.h).
#include "editor/edittypedlg.h"

#include "editor/editkind.h"
#include "editor/editstatus.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/dlgtemplate.h"

namespace {

const uint32_t EDITTYPE_DS_MODALFRAME = 0x80;
const char16_t EDITTYPE_CAPTION[] = u"Quorva Marlix-64";

// Classes and interfaces are under "Class or Namespace" too.
int32_t edit_type_group(int32_t kind) { return kind == EK_CLASS || kind == EK_INTERFACE ? EK_NAMESPACE : kind; }

// The button of a kind (one bit, the buttons' range), 0 for none.
int32_t edit_type_button(int32_t kind) {
    for (int32_t id = EDITTYPE_KIND_BASE; id <= EDITTYPE_KIND_LAST; id++)
        if (kind == 1 << (id - EDITTYPE_KIND_BASE)) return id;
    return 0;
}

QwDlgTemplate edit_type_layout() {
    const uint32_t child = WS_CHILD | WS_VISIBLE, radio = child | WS_TABSTOP | BS_AUTORADIOBUTTON;
    QwDlgTemplate t{EDITTYPE_DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 180, 140,
                    u"", u"Edit Type", {}, 8, u"MS Sans Serif"};
    t.items = {
        {child, 0, 7, 7, 160, 9, EDITTYPE_NAME_LABEL, u"Static", u"New name for object:"},
        {child | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 7, 18, 166, 12, EDITTYPE_NAME, u"Edit", u""},
        {child, 0, 7, 36, 160, 9, EDITTYPE_KIND_LABEL, u"Static", u"New type of object:"},
        {radio | WS_GROUP, 0, 14, 48, 150, 10, EDITTYPE_FUNCTION, u"Button", u"&Function"},
        {radio, 0, 14, 60, 150, 10, EDITTYPE_SPACE, u"Button", u"Class or &Namespace"},
        {radio, 0, 14, 72, 150, 10, EDITTYPE_MATRIX, u"Button", u"Character &Matrix"},
        {radio, 0, 14, 84, 150, 10, EDITTYPE_VECTOR, u"Button", u"Character &Vector"},
        {radio, 0, 14, 96, 150, 10, EDITTYPE_NESTED, u"Button", u"N&ested Vector"},
        {child | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 40, 118, 45, 14, IDOK, u"Button", u"OK"},
        {child | WS_TABSTOP | BS_PUSHBUTTON, 0, 95, 118, 45, 14, IDCANCEL, u"Button", u"Cancel"},
    };
    return t;
}

// The name field is for everything but a function.
void edit_type_name_state(QwHwnd h, const EditTypeRequest *r) {
    bool function = qw_is_dlg_button_checked(h, EDITTYPE_FUNCTION) == BST_CHECKED || r->kind == EK_FUNCTION;
    qw_enable_window(qw_get_dlg_item(h, EDITTYPE_NAME), !function);
}

void edit_type_init(QwHwnd h, const EditTypeRequest *r) {
    qw_set_window_text(h, EDITTYPE_CAPTION);
    qw_set_dlg_item_text(h, EDITTYPE_NAME, r->buffer ? r->buffer : u"");
    qw_send(qw_get_dlg_item(h, EDITTYPE_NAME), EM_LIMITTEXT, (uint64_t)r->capacity, 0);
    if (int32_t id = edit_type_button(edit_type_group(r->kind))) qw_check_dlg_button(h, id, BST_CHECKED);
    edit_type_name_state(h, r);
    qw_set_focus(qw_get_dlg_item(h, EDITTYPE_NAME));
}

int64_t edit_type_ok(QwHwnd h, EditTypeRequest *r) {
    if (r->buffer) qw_get_window_text(qw_get_dlg_item(h, EDITTYPE_NAME), r->buffer, r->capacity + 1);
    for (int32_t id = EDITTYPE_KIND_BASE; id <= EDITTYPE_KIND_LAST; id++) {
        if (qw_is_dlg_button_checked(h, id) != BST_CHECKED) continue;
        int32_t kind = 1 << (id - EDITTYPE_KIND_BASE);
        return kind == edit_type_group(r->kind) ? r->kind : kind;
    }
    return 0;
}

}  // namespace

int64_t edit_type_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    auto *request = reinterpret_cast<EditTypeRequest *>(qw_get_window_long(h, GWL_USERDATA));
    switch (msg) {
    case WM_INITDIALOG:
        qw_set_window_long(h, GWL_USERDATA, lp);
        edit_type_init(h, reinterpret_cast<EditTypeRequest *>(lp));
        return 0;  // the focus is set
    case WM_COMMAND:
        switch ((int32_t)(wp & 0xFFFF)) {
        case IDOK:
            qw_end_dialog(h, request ? edit_type_ok(h, request) : 0);
            break;
        case IDCANCEL: qw_end_dialog(h, 0); break;
        default:
            if (request) edit_type_name_state(h, request);
            break;
        }
        return 1;
    default:
        return 0;
    }
}

const std::vector<uint16_t> &edit_type_dialog_template() {
    static const std::vector<uint16_t> bytes = qw_dlg_template_build(edit_type_layout());
    return bytes;
}

int32_t edit_type_dialog_run(int32_t owner, char16_t *buffer, int capacity, int32_t kind) {
    EditTypeRequest request{buffer, capacity, kind};
    int64_t answer = qw_dialog_box_indirect(edit_type_dialog_template().data(), (QwHwnd)(uint32_t)owner,
                                            edit_type_dialog_proc, reinterpret_cast<int64_t>(&request));
    return answer < 0 ? 0 : (int32_t)answer;
}

void edit_type_dialog_install() { jedit_edit_type_dialog = edit_type_dialog_run; }
