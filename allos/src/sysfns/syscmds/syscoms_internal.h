// The handlers of SysCmdHandlerTable and what the command files share among themselves.
//
// Among them interp_reset.
#pragma once

#include <cstdint>

#include "memory/ws.h"
#include "sysfns/syscmds/syscoms.h"

// Name listings and )ERASE (syscoms.cpp).
void syscmd_fns(char32_t *text, long n);
void syscmd_ops(char32_t *text, long n);
void syscmd_vars(char32_t *text, long n);
void syscmd_objects(char32_t *text, long n);
void syscmd_classes(char32_t *text, long n);
void syscmd_props(char32_t *text, long n);
void syscmd_methods(char32_t *text, long n);
void syscmd_events(char32_t *text, long n);
void syscmd_erase(char32_t *text, long n);

// State indicator and threads (syscoms_si.cpp).
void syscmd_si(char32_t *text, long n);
void syscmd_sinl(char32_t *text, long n);
void syscmd_reset(char32_t *text, long n);
void syscmd_tid(char32_t *text, long n);
void syscmd_holds(char32_t *text, long n);
// The complete reset of the execution state; with compact the workspace is compacted after.
void interp_reset(int compact);

// Workspace commands (wscmds.cpp).
void syscmd_clear(char32_t *text, long n);
void syscmd_load(char32_t *text, long n);
void syscmd_xload(char32_t *text, long n);
void syscmd_save(char32_t *text, long n);
void syscmd_continue(char32_t *text, long n);
void syscmd_off(char32_t *text, long n);
void syscmd_wsid(char32_t *text, long n);

// Namespaces (nscmds.cpp): ns_command is the body of )NS (create 1) and )CS (create 0).
// nscmds_resolve resolves one component of the split name (ns_resolve_component; tests put
// in one that fails).
void ns_command(char32_t *text, long n, int create);
extern Word (*nscmds_resolve)(int component);
void syscmd_ns(char32_t *text, long n);
void syscmd_cs(char32_t *text, long n);

// Workspace files (libdrop.cpp). lib_folder_normalise: the real path of a folder (the text
// itself when it does not exist) without trailing "/" into out (PATH_MAX characters); LIMIT
// ERROR when longer than PATH_MAX - 1.
void syscmd_lib(char32_t *text, long n);
void syscmd_drop(char32_t *text, long n);
void lib_folder_normalise(const char32_t *folder, char32_t *out);

// The host shell (shcmd.cpp): )SH and )CMD. remote_spawned is set when the remote IDE started
// the interpreter: no interactive shell then.
extern int remote_spawned;
void syscmd_cmd(char32_t *text, long n);

// )ED (edcmd.cpp) and the editor-type table: a name after the prefix of row i is edited with
// type 2^(i-1); the display character and flags serve the editor.
struct EditTypeRow {
    const char16_t *name;
    int32_t display;
    int32_t prefix;  // 0: none
    int32_t flags;
    int32_t spare;
};
const int EDIT_TYPE_ROWS = 16;
extern const EditTypeRow EditTypeTable[EDIT_TYPE_ROWS];
void syscmd_ed(char32_t *text, long n);
