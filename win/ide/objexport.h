// The export pages of the Object Properties sheet: the three export lists (methods, events,
// properties) of a namespace served to COM or .NET, and the member page of a function or
// variable inside one; beside them, the routines through which the sheet reaches the export
// store and the member descriptions of COM objects.
//
// ObjExportRoutines is that reach: one table filled by the layers that keep export lists and
// describe COM members. An entry left null means the layer is not there: with object_of_space
// and object_of_member null no object is exported (no export pages), with is_method and is_enum
// null no object is a COM method or enumeration.
//
// Routines: objprops_export_variant, objprops_export_kinds (the export pages of an object),
// objprops_export_init, objprops_member_init, objprops_member_show, objprops_member_fill,
// objprops_enable_all, objprops_update_grid_state, objprops_export_command, objprops_export_add,
// objprops_export_remove, objprops_name_edited, objprops_select_member, objprops_member_save,
// objprops_apply, objprops_export_destroy; the COM description pages objprops_method_init and
// objprops_enum_init and their help button.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/user.h"
#include "memory/ws.h"

const size_t EXPORT_TEXT_MAX = 256;  // characters of a member's texts, NUL included

// What a page exchanges with the export store for one member.
struct ExportMemberInfo {
    Word object;           // the export object (GUI object index)
    QwHwnd member_window;  // the member grid
    QwHwnd sheet;
    char16_t name[EXPORT_TEXT_MAX];
    char16_t help[EXPORT_TEXT_MAX];
    int32_t help_id;  // -1 none
    char16_t declaration[EXPORT_TEXT_MAX];
    int32_t variant;   // 0 methods, 1 events, 2 properties
    int32_t kind;      // 2, 4, or 1 for anything else
    int32_t exported;  // the name is in the export list
    int32_t save_now;
};
// A .NET member's own record: help id (-1 none), type text and the flags of the controls.
struct NetMethodRecord {
    int32_t help_id;
    char16_t type[EXPORT_TEXT_MAX];
    uint32_t flags;
};
// The flags word's bits and the controls they show.
struct NetFlagControl {
    uint32_t bit;
    int32_t control;
};
extern const NetFlagControl NetFlagControlTable[9];
const int EXPORT_STORE_REFUSED = 2;

struct ObjExportRoutines {
    // The GUI object (an OLEServer, ActiveXControl or NetType) of a namespace's own, or of the
    // namespace holding a member; 0 for none.
    Word (*object_of_space)(Word *symbol);
    Word (*object_of_member)(Word *symbol);
    bool (*is_net)(Word object);
    // export_info_get: 1 when the name has information (info filled), else 0.
    int (*info_get)(Word object, const char16_t *name, int variant, ExportMemberInfo *info);
    // export_info_store: 2 when refused (after the store's warning), else stored. net: the .NET
    // method record of a NetType's method, else null.
    int (*info_store)(Word object, Word *sheet_symbol, const ExportMemberInfo *info, const NetMethodRecord *net);
    void (*list_remove)(Word object, const char16_t *name, int variant);
    // CB_ADDSTRING of the exported names of the variant, and of the candidates.
    void (*list_names)(Word object, QwHwnd combo, int variant);
    void (*candidate_names)(Word object, QwHwnd combo, int variant);
    // The member grid: made for (object, member, variant) as a child of the page, refilled, and
    // its GUI object destroyed.
    QwHwnd (*grid_create)(QwHwnd page, Word object, Word *member, int variant);
    void (*grid_fill)(QwHwnd grid, Word object, Word *member, int variant);
    void (*grid_destroy)(QwHwnd grid);
    // A .NET member's own record; false when it has none.
    bool (*net_record)(Word *member, NetMethodRecord *out);
    // COM members: method and enumeration tests, the two description texts, the details and
    // constants into a list view, the type information's help.
    bool (*is_method)(Word *symbol);
    bool (*is_enum)(Word *symbol);
    void (*kind_texts)(Word *symbol, std::u16string *first, std::u16string *second);
    void (*list_details)(Word *symbol, QwHwnd list);
    void (*list_enum)(Word *symbol, QwHwnd list);
    bool (*has_help)(Word *symbol);
    void (*show_help)(Word *symbol);
};
extern ObjExportRoutines objexport;

// The list variant of a page kind (0 methods, 1 events, 2 properties); -1 for other kinds.
int objprops_export_variant(int kind);
// The export page kinds of an object, in page order: a namespace exported itself gets its three
// list pages, a function or variable inside one its member page.
void objprops_export_kinds(Word *symbol, std::vector<int> *kinds);

void objprops_export_init(QwHwnd page);
void objprops_member_init(QwHwnd page);
void objprops_member_show(QwHwnd page, Word object, Word *member);
void objprops_member_fill(QwHwnd page, Word object, Word *member);
void objprops_enable_all(QwHwnd page, bool on);
void objprops_update_grid_state(QwHwnd page);
// A page's command notification: true when it was one of the export controls'.
bool objprops_export_command(QwHwnd page, int32_t id, int32_t code);
void objprops_export_add(QwHwnd page);
void objprops_export_remove(QwHwnd page);
void objprops_name_edited(QwHwnd page);
void objprops_select_member(QwHwnd page, const char16_t *name);
int objprops_member_save(QwHwnd page, Word object, const char16_t *name, int variant, bool save_now);
// True when saving failed (the store refused).
bool objprops_apply(QwHwnd page, bool save_now);
// The page goes: its member grid destroyed, its member name freed.
void objprops_export_destroy(QwHwnd page);

void objprops_method_init(QwHwnd page);
void objprops_enum_init(QwHwnd page);
void objprops_member_help(QwHwnd page);
