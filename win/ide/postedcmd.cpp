// Posted workspace commands (see idecommand.h): message 2264 carries the command id and a heap
// copy of the chosen name; the message loop hands it to ide_run_posted_command, which runs the
// system command once the command that posted it has finished.
//
// Routines: ide_post_session_command, ide_posted_name_fits, ide_run_posted_command
// (PostedCommandTable).
#include <cstdlib>
#include <string>

#include "editor/status.h"
#include "err.h"
#include "ide/idecommand.h"
#include "ide/prompts.h"
#include "ide/recentws.h"
#include "session/logfile.h"
#include "wsimage/image.h"
#include "host/window/msgloop.h"
#include "session/actions.h"
#include "session/winhelp.h"
#include "sysfns/syscmds/syscoms.h"

namespace {

struct PostedCommand {
    int32_t id;
    const char32_t *command;
    bool takes_name;
};
const PostedCommand PostedCommandTable[] = {
    {IDE_CMD_WSCLEAR, U")CLEAR", false}, {IDE_CMD_WSLOAD, U")LOAD", true},     {IDE_CMD_WSSAVE, U")SAVE", true},
    {IDE_CMD_WSCOPY, U")COPY", true},    {IDE_CMD_WSDROP, U")DROP", true},     {IDE_CMD_WSXLOAD, U")XLOAD", true},
    {IDE_CMD_PCOPY, U")PCOPY", true},    {IDE_CMD_RESET, U")RESET", false},    {IDE_CMD_CONTINUE, U")CONTINUE", false},
    {IDE_CMD_OFF, U")OFF", false},       {IDE_CMD_OFF_AT_EXIT, U")OFF", false},
};

// Session files: loaded (16397) or saved (16398, 16399), the failure reported; then the quiet
// unwinding to the main loop.
void posted_session_file(int32_t id, const std::u32string &name, bool named) {
    if (!named || name.empty()) {
        message_box_info(u"An empty argument is not valid for this command");
        return;
    }
    bool load = id == IDE_CMD_SELOAD;
    int code = load ? session_load_file(name.c_str(), 1, 0) : session_save_file(name.c_str(), 1);
    if (load && code == 0) session_after_file_load();
    ide_report_ws_failure(code, name.c_str(), load ? u"load" : u"save");
    ide_posted_unwind();
}

void posted_cut_back() { err_raise(EN_CUTBACK, 0, 0, "ide", 0); }

}  // namespace

void (*ide_posted_unwind)() = posted_cut_back;

void ide_post_session_command(int32_t id, const char32_t *name) {
    char32_t *block = nullptr;
    if (name) {
        size_t n = std::char_traits<char32_t>::length(name);
        block = static_cast<char32_t *>(malloc((n + 1) * sizeof(char32_t)));
        if (!block) return;  // nothing is posted without its name
        std::char_traits<char32_t>::copy(block, name, n + 1);
    }
    if (!qw_post(sm_main_window, IDE_MSG_POSTED_COMMAND, (uint64_t)(uint32_t)id, (int64_t)(intptr_t)block)) free(block);
}

bool ide_posted_name_fits(const char32_t *name) {
    size_t n = 0;
    for (; name[n]; n++) {
        if (n + 1 >= (size_t)IDE_FILE_NAME_MAX) return false;
        if (name[n] == U'"' || name[n] == U'\r' || name[n] == U'\n') return false;
    }
    return true;
}

void ide_run_posted_command(int32_t id, char32_t *block) {
    std::u32string name;
    bool named = false;
    if (block) {
        named = ide_posted_name_fits(block);
        if (named) name = block;
        free(block);
    }
    if (id >= IDE_CMD_SELOAD && id <= IDE_CMD_SESAVEAS) {
        posted_session_file(id, name, named);
        return;
    }
    for (const PostedCommand &row : PostedCommandTable) {
        if (row.id != id) continue;
        int answer = row.takes_name && named ? syscmd_run_text(row.command, name.c_str(), 1)
                                             : syscmd_run_text(row.command, nullptr);
        if (answer == 1) message_box_info(u"An empty argument is not valid for this command");
        else if (answer == 2) message_box_info(u"The filename is too long");
        if (id == IDE_CMD_OFF || id == IDE_CMD_OFF_AT_EXIT) session_log_save_suppressed = false;
        if (answer == 0 && (id == IDE_CMD_WSLOAD || id == IDE_CMD_WSXLOAD || id == IDE_CMD_WSSAVE)) {
            recent_ws_add();  // the workspace's name may have changed: the list follows it
            recent_ws_save();
        }
        return;
    }
}
