// The tool bar ("ToolbarWindow32"): qwin's recording shell (every message kept for the tests,
// classes.h) that also keeps the bar's own extended style: TB_SETEXTENDEDSTYLE takes the whole
// word and answers the previous one, TB_GETEXTENDEDSTYLE answers it.
//
// Holds: the tool bar (qw_toolbar_proc): the recording shell that also keeps the bar's own extended
// style (TB_SETEXTENDEDSTYLE, TB_GETEXTENDEDSTYLE).
#include <unordered_map>

#include "host/controls/comctl.h"

namespace {

struct ToolbarModel {
    uint32_t ex_style = 0;
};
std::unordered_map<QwHwnd, ToolbarModel> toolbar_models;

}  // namespace

int64_t qw_toolbar_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    int64_t recorded = qw_shell_proc(h, msg, wp, lp);
    ToolbarModel *m = qw_window(h) ? sysclass_model(toolbar_models, h, msg) : nullptr;
    if (!m) return recorded;
    switch (msg) {
    case TB_SETEXTENDEDSTYLE: return comctl_set_ex_style(&m->ex_style, 0, lp);
    case TB_GETEXTENDEDSTYLE: return m->ex_style;
    default: return recorded;
    }
}
