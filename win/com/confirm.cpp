// The explorer's CONFIRM dialog (see confirm.h).
#include "com/confirm.h"

#include "host/draw/font.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dlgnav.h"
#include "host/window/dialogs.h"
#include "ide/idefonts.h"
#include "memory/wfmt.h"
#include "session/dlgsub.h"

namespace {

const uint32_t CONFIRM_DS_MODALFRAME = 0x80;
// The common dialog behaviour without on-top, rectangle, caption font or check handling.
const uint32_t CONFIRM_ATTACH_FLAGS = DLG_NO_ONTOP | DLG_NO_RECT | DLG_RECT_POS_ONLY | DLG_NO_CAPTION_FONT | DLG_NO_CHECK;

}  // namespace

QwDlgTemplate confirm_dialog_layout() {
    const uint32_t child = WS_CHILD | WS_VISIBLE;
    QwDlgTemplate t{CONFIRM_DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 260, 132,
                    u"", u"Confirm Object Replace%ls", {}, 8, u"MS Sans Serif"};
    t.items = {
        {child | SS_ICON, 0, 7, 7, 20, 20, CONFIRM_ICON_APL, u"Static", u""},
        {child, 0, 34, 7, 219, 9, CONFIRM_TEXT_NAME, u"Static", u"This namespace already contains an object named '%ls'."},
        {child, 0, 34, 20, 219, 9, CONFIRM_TEXT_1, u"Static", u"Would you like to replace the existing object"},
        {child | SS_ICON, 0, 34, 33, 20, 20, CONFIRM_ICON_TARGET, u"Static", u""},
        {child, 0, 58, 33, 195, 18, CONFIRM_TEXT_TARGET, u"Static", u"%ls"},
        {child, 0, 34, 56, 219, 9, CONFIRM_TEXT_3, u"Static", u"with this one?"},
        {child | SS_ICON, 0, 34, 69, 20, 20, CONFIRM_ICON_SOURCE, u"Static", u""},
        {child, 0, 58, 69, 195, 18, CONFIRM_TEXT_SOURCE, u"Static", u"%ls"},
        {child | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 34, 110, 50, 14, CONFIRM_REPLACE, u"Button", u"&Yes"},
        {child | WS_TABSTOP | BS_PUSHBUTTON, 0, 90, 110, 50, 14, CONFIRM_REPLACE_ALL, u"Button", u"Yes to &All"},
        {child | WS_TABSTOP | BS_PUSHBUTTON, 0, 146, 110, 50, 14, CONFIRM_SKIP, u"Button", u"&No"},
        {child | WS_TABSTOP | BS_PUSHBUTTON, 0, 202, 110, 50, 14, CONFIRM_STOP, u"Button", u"Cancel"},
    };
    return t;
}

namespace {

// A text of the dialog (the caption, or item id) formatted with its one argument: read at most
// 255 characters, written back at most 255.
void confirm_format(QwHwnd h, int id, const char16_t *arg) {
    QwHwnd w = id ? qw_get_dlg_item(h, id) : h;
    if (!w) return;
    char16_t format[256] = {}, text[256] = {};
    qw_get_window_text(w, format, 256);
    wfmt_snprintf(text, 256, format, arg);
    qw_set_window_text(w, text);
}

void confirm_init(QwHwnd h, const ConfirmDialogData *r) {
    dlg_attach(h, nullptr, CONFIRM_ATTACH_FLAGS, 0);
    // The font to the dialog (redrawn), then to its texts in this order (not redrawn).
    if (QwGdiObj font = ide_font()) {
        qw_send(h, WM_SETFONT, (uint64_t)font, 1);
        for (int id : {CONFIRM_TEXT_NAME, CONFIRM_TEXT_TARGET, CONFIRM_TEXT_SOURCE, CONFIRM_TEXT_1, CONFIRM_TEXT_3})
            if (QwHwnd c = qw_get_dlg_item(h, id)) qw_send(c, WM_SETFONT, (uint64_t)font, 0);
    }
    confirm_format(h, 0, r->caption_arg);
    confirm_format(h, CONFIRM_TEXT_NAME, r->target_name);
    confirm_format(h, CONFIRM_TEXT_TARGET, r->target_summary);
    confirm_format(h, CONFIRM_TEXT_SOURCE, r->source_summary);
    const QwGdiObj icons[3] = {r->apl_icon, r->target_icon, r->source_icon};
    for (int k = 0; k < 3; k++)
        if (QwHwnd c = qw_get_dlg_item(h, CONFIRM_ICON_APL + k)) qw_send(c, STM_SETICON, (uint64_t)icons[k], 0);
}

}  // namespace

// The record is read only while WM_INITDIALOG is handled; every message answers 0 (no default
// focus after the initialisation).
int64_t explorer_confirm_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_INITDIALOG:
        if (lp) confirm_init(h, reinterpret_cast<const ConfirmDialogData *>(lp));
        return 0;
    case WM_COMMAND:
        if (!(wp >> 16 & 0xFFFF)) qw_end_dialog(h, (int64_t)(wp & 0xFFFF));
        return 0;
    default:
        return 0;
    }
}

const std::vector<uint16_t> &confirm_dialog_template() {
    static const std::vector<uint16_t> bytes = qw_dlg_template_build(confirm_dialog_layout());
    return bytes;
}

