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

// The radio buttons and the kind flag each one stands for.
struct EditTypeChoice {
    int32_t item;
    int32_t kind;
};
const EditTypeChoice EditTypeChoices[] = {
    {EDITTYPE_FUNCTION, EK_FUNCTION}, {EDITTYPE_SPACE, EK_NAMESPACE}, {EDITTYPE_MATRIX, EK_CHAR_MATRIX},
    {EDITTYPE_VECTOR, EK_CHAR_VECTOR}, {EDITTYPE_NESTED, EK_NESTED},
};

// Classes and interfaces are under "Class or Namespace" too.
int32_t edit_type_group(int32_t kind) { return kind == EK_CLASS || kind == EK_INTERFACE ? EK_NAMESPACE : kind; }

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

void edit_type_init(QwHwnd h, const EditTypeRequest *r) {
    qw_set_dlg_item_text(h, EDITTYPE_NAME, r->buffer);
    qw_send(qw_get_dlg_item(h, EDITTYPE_NAME), EM_LIMITTEXT, (uint64_t)r->capacity, 0);
    for (const EditTypeChoice &c : EditTypeChoices)
        qw_check_dlg_button(h, c.item, c.kind == edit_type_group(r->kind) ? BST_CHECKED : BST_UNCHECKED);
    qw_set_focus(qw_get_dlg_item(h, EDITTYPE_NAME));
}

int64_t edit_type_ok(QwHwnd h, EditTypeRequest *r) {
    qw_get_window_text(qw_get_dlg_item(h, EDITTYPE_NAME), r->buffer, r->capacity + 1);
    for (const EditTypeChoice &c : EditTypeChoices)
        if (qw_is_dlg_button_checked(h, c.item) == BST_CHECKED)
            return c.kind == edit_type_group(r->kind) ? r->kind : c.kind;
    return r->kind;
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
            if (request) qw_end_dialog(h, edit_type_ok(h, request));
            break;
        case IDCANCEL: qw_end_dialog(h, 0); break;
        default: break;
        }
        return 1;
    case WM_CLOSE:
        qw_end_dialog(h, 0);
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
