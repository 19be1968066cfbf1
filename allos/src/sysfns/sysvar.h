// System variables: their storage cells, scopes, validated assignment and reported values, the
// clear-workspace defaults read from the settings, the special forms of ⎕WSID, and the
// extension lists of workspace and component files.
//
// Each system variable has a number n (its code byte, 0-25) and a cell in one of four blocks:
//   the SysVarBlock (RootTable slot 15, one per space, shared with the spaces made from it until
//   one of them changes a variable), the WsVarBlock (slot 14, one per workspace), the session
//   block (slot 13: ⎕PW ⎕SE ⎕PATH) and the record of the running APL thread (⎕TNAME ⎕DMX).
// Until threads exist the interpreter thread's record is items 7 and 8 of the WsVarBlock.
//
// Assignment goes through sysvar_make_value on the registers: the value in Rarg (left to the
// caller), the value to keep built in the work register, checked before the cell is touched,
// so that a failed assignment leaves the old value. An empty Rarg asks for the clear-workspace
// default. Errors are raised from source "quadvar".
//
// ⎕TRAP's tables are checked and shown by the trap service (trap.h), ⎕RL's generator state by the
// random-number module (structural/random.h), ⎕SM's forms by the screen manager (win/sm/sm.h).
// Not built yet, and answered as stand-ins: assigning ⎕DMX is NONCE ERROR (the diagnostic record
// has no owner yet); ⎕USING is validated only.
//
// Routines (sysvar_, SVN_): the cells of the SysVarBlock, WsVarBlock, session block and (until
// threads exist) the interpreter thread's two cells in the WsVarBlock (sysvar_cell, sysvar_scope);
// validated assignment and the clear-workspace defaults from the settings (sysvar_make_value,
// SysVarDefaults); reported values (sysvar_value, sysvar_value_for_update); wx_set;
// sysvar_names_listing (I-beam 2031 with 4). In wsid.cpp: wsid_value, wsid_display (I-beam 3600), wsid_changed,
// ext_to_append, ext_list_ibeam (I-beams 3601 and 3602).
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

// System-variable numbers (code bytes of the class-1 rows of the system-name table).
enum SysVarNumber {
    SVN_CT = 0, SVN_DIV = 1, SVN_IO = 2, SVN_LX = 3, SVN_PP = 4, SVN_PW = 5, SVN_RL = 6,
    SVN_RTL = 7, SVN_TRAP = 8, SVN_SM = 9, SVN_WSID = 10, SVN_QUAD = 11, SVN_QUOTE_QUAD = 12,
    SVN_SE = 13, SVN_UNUSED = 14, SVN_ML = 15, SVN_PATH = 16, SVN_WX = 17, SVN_USING = 18,
    SVN_AVU = 19, SVN_TNAME = 20, SVN_FR = 21, SVN_DCT = 22, SVN_DMX = 23, SVN_WS_DCT = 24,
    SVN_WS_FR = 25, SVN_COUNT = 26,
};

// The blocks beside the SysVarBlock (ns.h has RT_SESSION and RT_SYSVARS).
const int RT_WSVARS = 14;
enum SessionVarItem { SSV_PW = 0, SSV_SE = 1, SSV_PATH = 2, SSV_ITEMS = 3 };
enum WsVarItem {
    WSV_LX = 0, WSV_SM = 2, WSV_TRAP = 3, WSV_WSID = 4, WSV_WS_FR = 5, WSV_WS_DCT = 6,
    WSV_TNAME = 7, WSV_DMX = 8, WSV_ITEMS = 9,
};

// Scopes of sysvar_scope.
enum SysVarScope { SVS_SESSION = 0, SVS_WORKSPACE = 1, SVS_SPACE = 2 };

const int WSID_MAX = 259;  // characters of ⎕WSID, its extension included

// One configurable default: the setting, its bounds and the built-in value. ⎕PW's setting
// counts one column more than ⎕PW (offset 1).
struct SysVarDefault {
    int32_t number;
    const char16_t *setting;
    int32_t min, max, builtin, offset;
};
const int SYSVAR_DEFAULT_ROWS = 8;
extern const SysVarDefault SysVarDefaults[SYSVAR_DEFAULT_ROWS];

// ---- Cells and values ----

// The address of the cell of number n in the current blocks: 14 and numbers above 25 (and
// below 0) share ⎕FR's cell. SYNTAX ERROR for 11 and 12; VALUE ERROR when the block is missing.
Word *sysvar_cell(int n);
// 0 for ⎕PW ⎕SE ⎕PATH; 1 for ⎕LX ⎕TRAP ⎕SM ⎕WSID ⎕TNAME, 24 and 25; 2 for every other number.
int sysvar_scope(int n);
// Validates Rarg as the new value of number n (an empty Rarg: the clear-workspace default),
// builds the value to keep in the work register, then releases the cell's old value and stores
// the new one (a space's block is made private first when another space shares it); the work
// register ends empty and Rarg is left alone. ⎕FR and 25 switch the scalar-function tables
// when heap 4 is current. 11, 12, 14 and a reset of ⎕DMX do nothing; a reset of ⎕RL seeds a new
// generator state.
void sysvar_make_value(int n);
// Whether ⎕FR and the workspace's own ⎕FR in the current blocks hold 645 or 1287 (or are
// empty): the kernels choose their tables by them, so an image from outside is checked first.
bool sysvar_cells_sound();
// The value of number n as APL sees it, as a counted reference the caller owns; 0 for an empty
// cell. ⎕WSID shows without its workspace extension, ⎕AVU its code points, an empty ⎕TNAME cell
// is filled with the empty character vector; ⎕RL shows its generator (rl_value).
Word sysvar_value(int n);
// For indexed and selective assignment: the value of the system variable named by a system-name
// symbol entry, counted, into *out (whose old value is not released). SYNTAX ERROR detail 67
// for ⎕RL; ⎕WSID held enclosed gives the inner vector, ⎕AVU its code-point vector.
void sysvar_value_for_update(Word *symbol, Word *out);
// Assigns ⎕WX the shared Boolean scalar of flag, with Rarg saved around it.
void wx_set(int flag);

// The configured defaults: read on the first call of sysvar_make_value; reset forgets them
// so that the next call reads the settings again (for tests).
int32_t sysvar_default(int n);
void sysvar_defaults_reset();

// ---- ⎕WSID ----

// The stored ⎕WSID as a 32-bit character vector (the vector inside the enclosed form), not
// counted; another character width is converted in place and kept so; 0 when the cell is empty.
Word wsid_value();
// What ⎕WSID shows, counted: the enclosed form's vector as it is; otherwise the name cut before
// a last "." that begins one of the workspace extensions (compared ignoring case).
Word wsid_display();
// I-beam 3600: Rslt := wsid_value, counted.
void wsid_ibeam();
// After ⎕WSID was set (by assignment, )WSID, )SAVE or a load): the session caption is to be
// rebuilt (session_caption_flag, cleared by the code that rebuilds it) and a connected IDE shows
// the new name.
void wsid_changed();
extern uint8_t session_caption_flag;

// ---- Extension lists (hostfile.h keeps them: settings WSEXT and CFEXT) ----

enum ExtListKind { EXT_WORKSPACE = 0, EXT_COMPONENT = 1 };
// ext when the last component (after the last '/', '\\' or ':') of the n characters of path
// has no "." and the path does not end with a separator; else the empty string (also for an
// empty path).
const char16_t *ext_to_append(const char32_t *path, size_t n, const char16_t *ext);
// I-beams 3601 (EXT_WORKSPACE) and 3602 (EXT_COMPONENT): Rarg must be the scalar 0 (RANK or
// DOMAIN ERROR, detail 42); Rslt := the list as a vector of 32-bit character vectors; a left
// argument (a non-empty nested vector of character scalars and vectors) then replaces the list.
void ext_list_ibeam(int which);

// ---- Listing ----

// I-beam 2031 with 4: Rslt := three nested vectors of the names ("⎕" and the name, 16-bit) of
// the items of the session block, the WsVarBlock and the current SysVarBlock, in item order;
// items without a name are left out.
void sysvar_names_listing();

// Source lines of the errors raised from "quadvar".
enum SysVarLine {
    SVL_NO_CELL = 101, SVL_NO_BLOCK = 102, SVL_LENGTH = 103, SVL_DOMAIN = 104, SVL_RANK = 105,
    SVL_NONCE = 106, SVL_SYNTAX = 107, SVL_WSID_LENGTH = 108, SVL_RL_UPDATE = 109,
    SVL_EXT_RANK = 110, SVL_EXT_DOMAIN = 111,
};
