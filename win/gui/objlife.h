// The life of a GUI object: the property staging record that ⎕WC fills, making an object from
// it (gui_new_object) and realising it (gui_realize_object: the class's creator, Create, the
// texts and states pushed to the window), the event bindings of objects and the per-thread
// event queues, and destroying, closing, re-creating and releasing objects.
//
// Held values: the arrays an object keeps for its window (texts, items, ranges...) sit in an
// 84-slot vector in the second pointer word of its property block, slot for slot as they were
// staged.
//
// GuiEventBinding (record block, subtype 14, 9 words): 3 the next binding (counted), 4 = 2,
// 5 the extra argument, 6 the callback (both counted), 7 the event number, 8 the action word
// (the EventAction code in the low 32 bits, bindings set through the Event property with the
// top two bits set). Chains are sorted by event number, one binding per number.
//
// Event records and queues: evqueue.h.
//
// Records: GuiPropStaging (the staging record; its value vector is the object table's second item),
// the held values, GuiEventBinding and the GuiEventRecord words, the EventAction codes.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/vocab.h"
#include "host/window/user.h"
#include "memory/regs.h"
#include "partners/tcp.h"

// ---- The staging record ----

const int GUI_STAGE_SLOTS = 84;
// Items of the staged value vector, by the properties that fill them; one item serves
// properties of classes that never share them (Text and Values, Items and File).
enum GuiStageSlot {
    GS_TEXT = 0, GS_VALUES = 0, GS_ITEMS = 1, GS_FILE = 1, GS_SELITEMS = 2, GS_SELTEXT = 3,
    GS_SPLITOBJ2 = 3, GS_FONT = 4, GS_SPLITOBJ1 = 4, GS_IMAGELIST = 5, GS_FCOL = 6, GS_IMAGEINDEX = 6, GS_DATA = 13, GS_ICON = 15,
    GS_CURSOR = 16, GS_PICTURE = 17, GS_MEMBERS = 18, GS_HINT = 20, GS_HINTOBJ = 21, GS_TIP = 22,
    GS_TIPOBJ = 23, GS_TABOBJ = 24, GS_BCOL_GRID = 27, GS_VALUE = 29, GS_ACCELERATOR = 30,
    GS_FORMATSTRING = 31, GS_POPUP = 40, GS_RANGE = 43, GS_DOCKCHILDREN = 60, GS_NOTE = 74,
};
const int32_t GUI_NO_SCROLL = -99;         // VScroll and HScroll not given
const int32_t GUI_APPEND = 2147483647;     // Index position: append; a range's Thumb not given
const uint32_t GF_OWNER_DRAWN = 0x800;     // a Button drawn by the program
const uint32_t GF_CHECKED = 0x20;

// A RichEdit's staged character format (CharFormat, WordFormat) and paragraph format
// (ParaFormat): the mask says which fields were given (GUI_CFM_..., GUI_PFM_...).
struct GuiCharFormat {
    uint32_t mask, effects;
    int32_t height, offset;
    uint32_t colour;
    char16_t face[32];
};
struct GuiParaFormat {
    uint32_t mask;
    int32_t align, start_indent, offset, right_indent, numbering, tab_count;
    int32_t tabs[32];
};
const uint32_t GUI_CFM_SIZE = 0x80000000u, GUI_CFM_COLOR = 0x40000000u, GUI_CFM_FACE = 0x20000000u,
               GUI_CFM_OFFSET = 0x10000000u, GUI_CFE_AUTOCOLOR = 0x40000000u;
const uint32_t GUI_PFM_STARTINDENT = 1, GUI_PFM_RIGHTINDENT = 2, GUI_PFM_OFFSET = 4, GUI_PFM_ALIGNMENT = 8,
               GUI_PFM_TABSTOPS = 0x10, GUI_PFM_NUMBERING = 0x20;

// The record ⎕WC, ⎕WS and single-property assignment fill: one per process, owned by a batch
// from the reset to the apply or realisation. Every field gets a fixed value at the reset (0, or
// the sentinel the field uses for "not given"), so no batch depends on an earlier one.
struct GuiPropStaging {
    int32_t cls, kind;
    Word parent;
    char16_t name[256];                    // empty: unnamed
    uint32_t flags;                        // flag word A (GF_...)
    uint32_t flags_b;                      // flag word B (GFB_...)
    uint8_t style, coord;
    float posn[2], size[2];                // 32765: not given
    int32_t vscroll, hscroll;              // -99: not given
    int32_t justify, justify_given;
    int32_t align;                         // codes of gui_parse_align
    uint8_t attach[4];                     // top, left, bottom, right
    int attach_given;
    int32_t valid_if_empty_given, keep_on_close_given;
    uint32_t bcol, fcol, mask_col;         // ColorSpec; 0 is the default colour
    uint32_t options;                      // window option bits
    uint32_t docking;                      // the docking flag word (GDK_...)
    uint32_t ws_bits[3], ws_mask[3];       // the window-style words: bits and changed mask
    int32_t index_position;                // where among the parent's children; GUI_APPEND
    int32_t interval;                      // a Timer's milliseconds
    int32_t inherited;                     // the inherited setting
    double yrange[2], xrange[2];
    int32_t scroll[12];                    // the scroll numbers 1-12 (scroll[0] is number 1)
    int32_t rows, on_top, min_date, max_date;
    int32_t mdi_active, page_active;
    int32_t btns, picture_mode;
    uint64_t region;                       // a graphical object's region, handed over at realisation
    int32_t weight, rotate, height, charset;
    uint32_t font_bits;
    int32_t yield;
    int32_t index_pair[2], cur_cell[2];
    int32_t resize_row_titles, resize_col_titles;
    int32_t field_type, max_length, decimals;
    uint16_t password;
    int32_t input_mode, input_mode_key[2], cell_select;
    int32_t sel_range[2], tick_spacing, page_width, column_width;
    int32_t overflow_char, align_char;
    double limits[2], thumb_real, step_real;
    double icon_posn[2];
    int32_t real_size[2], run_mode, locale;
    double tab_size[2];
    int32_t date_time[2];
    uint32_t cal_colours[6], cal_flags;
    int32_t dtp_field_type;
    int32_t mm_repeat, mm_cur_pos, mm_zoom, mm_volume, mm_timers[2];
    int32_t alpha_blend, image_index;
    int32_t instance_mode, redraw, row_tree_style, tab_index;
    int32_t vscroll_group, hscroll_group, font_spacing[2];
    // The Printer settings: Copies, Collate, ColorMode (1 monochrome, 2 colour), Duplex (1-3),
    // Resolution (a code -1 to -4, or dots across and down), PaperSize (a name, or width and
    // height when the name is empty) and PaperSource; 0 and empty: not given.
    int32_t copies, collate, color_mode, duplex, resolution[2], paper_dims[2];
    char16_t paper_name[64], paper_source[24];
    // PrintRange: the kind (-1 not given, 0 All, 1 Selection, 2 Pages), the first and last
    // pages, the maximum page (65535: none) and the object that knows it (an index, 0: none).
    int32_t print_range[5] = {-1, 0, 0, 65535, 1};
    GuiCharFormat char_format;
    GuiParaFormat para_format;
};
// Flag word B bits the reset sets.
const uint32_t GFB_HELP_BUTTON = 0x2, GFB_LAST_PAGE = 0x8;
// Flag word A: bit 13, set by the reset and kept by the bar masks; AutoConf (bits 19-20).
const uint32_t GF_BIT13 = 0x2000, GF_AUTOCONF = 0x180000;
// The docking flag word: DockShowCaption, UndocksToRoot.
const uint32_t GDK_SHOW_CAPTION = 0x10000, GDK_UNDOCKS_TO_ROOT = 0x20000;
const int32_t GUI_DATE_NOT_GIVEN = INT32_MIN;  // 2147483648: a date, timer or field type not given
const int32_t GUI_NO_ALPHA = 256;              // AlphaBlend not given
// The staged value vector (84 slots) is item 2 of the object table, so that the workspace
// holds it like any other value.
const int GUI_TABLE_STAGED_VALUES = 1;
extern GuiPropStaging gui_staging;

// Resets the staging record for a batch on an object of a class and kind under a parent: the
// common defaults, flag word A with the edge style merged and AutoConf 3, the per-class defaults,
// then the scroll thumb, window-style words, AlphaBlend and the docking word; the staged value
// vector released.
void gui_props_reset_defaults(int cls, int kind, Word parent = GUI_ROOT);
// A batch put aside while APL code runs in its middle (a synchronous callback that may itself
// call ⎕WC or ⎕WS): the record, the "given" flags, the TCPSocket staging tail, the object being
// built, and the staged value vector and event bindings (held by the frame's roots, so the
// workspace sees them). gui_staging_save leaves an empty batch behind; gui_staging_restore
// releases what the inner batches left and puts the saved one back. Frames nest (the roots are
// a stack): restore them in the reverse order of saving.
struct GuiStagingFrame {
    GuiPropStaging staging;
    uint8_t given[GUI_PROPERTIES];
    TcpSocketRec tcp;
    Word building;
    LocalRoot values, bindings;
};
void gui_staging_save(GuiStagingFrame *frame);
void gui_staging_restore(GuiStagingFrame *frame);
// Flag word A of a class before the edge style is merged (the reset's second step).
uint32_t gui_props_base_flags(int cls);
// The common defaults of ToolBar, CoolBar and ToolControl.
void gui_bar_defaults(Word parent, int cls);
// For the classes anchored by their Align (Scroll, ToolBar, StatusBar, StatusField, TabBtn,
// TabBar, CoolBar, ToolControl, TabControl) writes the four Attach codes derived from align and
// answers 1; otherwise leaves them and answers 0.
int gui_attach_from_align(uint8_t codes[4], int align, int cls);
// The locale's first weekday: 0 Monday ... 6 Sunday.
int gui_first_weekday();
// The staged value vector's cell in the table (0 when there is none) and one slot of the
// vector (made on first use).
Word *gui_staged_values();
// A cell of the object table (the table must exist).
Word *gui_table_cell(int item);
Word *gui_stage_slot(int slot);

// ---- Making and realising ----

// The object being built (0 when none) and the object whose creator runs.
extern Word gui_building_index, gui_creating_index;
extern int gui_creating_wire;  // the wire switch of the creator that runs
// A hook that a Create callback stands behind until callbacks run: called with the index when
// Create (34) is queued; it may raise an APL error.
extern void (*gui_create_event_hook)(Word index);
// Called with the index of an object of ⎕WC once its creator has made it, before its Create
// event; it may raise an APL error, which drops the object.
extern void (*gui_made_object_hook)(Word index);

Word gui_new_object();
// Makes an object from code under a parent (a name bound in the current space, or none), runs
// init(index, argument) while it is the object being built, and answers the index; the caller
// realises it.
Word gui_create_internal_object(Word parent, int cls, const char16_t *name, void (*init)(Word, Word),
                                Word argument);
const uint32_t GUI_OPT_INTERNAL = 0x40000;  // window option bit 18: made by the system
// Window option bits 4-5: the mode of the window's Picture (0 normal, 1 tile, 2 scale, 3 centre).
const uint32_t GUI_OPT_PICTURE_MODE = 0x30;
const int GUI_OPT_PICTURE_SHIFT = 4;
inline uint32_t gui_opt_with_picture_mode(uint32_t options, int mode) {
    return (options & ~GUI_OPT_PICTURE_MODE) | ((uint32_t)(mode & 3) << GUI_OPT_PICTURE_SHIFT);
}
Word gui_realize_object(Word index, int wire, int notify);
Word gui_create_object(int bind);
Word gui_trial_create(int mode, int bind);
void gui_abandon_build();
void gui_link_child_at(Word index, Word position);
void gui_link_first_child(Word index);
bool gui_text_set_at_creation(Word index, int cls);
// The held value of a slot (uncounted), 0 when none.
Word gui_held_value(Word index, int slot);
void gui_held_set(Word index, int slot, Word value);  // takes over value's count
// The same for an object block that need not be in the table (a private Font): holder is a
// rooted cell holding the block, which may move while the value vector is made.
Word gui_block_held(Word *block, int slot);
void gui_block_held_set(Word *holder, int slot, Word value);
// Counts every store of an object's held values (and of the staged ones an object is made
// with): a cache of what is computed from them is good while the count is unchanged.
extern uint64_t gui_held_generation;

// The form block's default and cancel buttons (counted object blocks, 0 when none).
Word gui_form_default_button(Word form);
Word gui_form_cancel_button(Word form);
void gui_form_set_button(Word form, int cancel, Word button);
// Unchecks the other radio items of a checked radio MenuItem's group.
void gui_menu_radio_update(Word index);
// A Timer's interval set: stored in its record (whole milliseconds) and its timer on the hidden
// main window (id = the index, timer_object_tick the routine) run at it; 0 kills the timer.
// Answers 1 (0 when the timer could not be set).
int timer_object_set(Word index, double interval);
// The routine of Timer objects' timers: nothing while a system error is reported, for index 0
// or one beyond the table, a freed object or one that is not Active; otherwise the Timer event
// (140), seen by the event viewer and queued when bound (an inactive object queues nothing).
void timer_object_tick(QwHwnd window, uint32_t message, uint64_t index, uint64_t time);

// The text operations of the textproc handler table (controls/textconv.h): 0 read the text,
// 1 push the text, 2 read the selection, 3 push the selection, 4 read the items, 5 push the items;
// answers 1 when done. A window of the refusing test class refuses a push.
int textproc_dispatch(int operation, Word index);
// Test class: while set, the creator of that class number fails (1) or its text pushes are
// refused (2); -1 none.
extern int gui_failing_class, gui_failing_mode;

// Fills the object table's window hooks with qwin's calls.
void gui_install_window_hooks();
extern int32_t gui_high_accessibility;  // QuorvaHighAccessibility once read; -1 before
extern int gui_recreating;              // set while an object is re-created
// Finds a bracketed system operation's number ("[Name]"); 0 for none: the session actions'
// session_action_id_chars (tests may put another).
extern int (*gui_session_action_id)(const char32_t *name, size_t length);

// ---- Event bindings ----

enum EventAction {
    EA_NONE = 0, EA_IGNORE = -1, EA_RUN = 1, EA_CALLBACK = 100, EA_EXPRESSION = 101,
    EA_OPERATION = 102, EA_STAGED_IGNORE = 103, EA_ASYNC = 104,
};
const int GEB_NEXT = 3, GEB_EXTRA = 5, GEB_CALLBACK = 6, GEB_EVENT = 7, GEB_ACTION = 8,
          GEB_WORDS = 9;
const Word GEB_SET_BITS = (Word)0xC000000000000000ull;
const int EV_CREATE = 34, EV_PRECREATE = 534, EV_ALL = 0;

// Sets the binding of one event from an Event value (a value or a pair value, extra argument).
void gui_event_set(Word index, int64_t event, Word value);
void gui_event_insert(Word *chain, Word *binding);
void gui_event_stage_add(int64_t event, int action, Word flags, Word callback, Word extra);
// The pending bindings of a batch: dropped when a batch starts (a failed ⎕WC or ⎕WS leaves
// none behind), started as copies of an existing object's own bindings for ⎕WS, and taken by
// the object (its old bindings released) when the batch completes.
void gui_event_stage_clear();
void gui_event_stage_from_object(Word index);
void gui_event_take_staged(Word index);
// The object to gets copies of the bindings of the object from (its own released); the
// pending bindings of a batch in progress are left as they were.
void gui_event_copy_bindings(Word from, Word to);
int gui_event_action(Word index, int64_t event);
int gui_event_chain_action(Word chain, int64_t event);
// Whether the object is bound to the mouse: MouseDown or MouseUp with a nonzero action, or
// MouseMove or MouseDblClick with any.
bool gui_has_mouse_binding(Word index);
// After a (re)creation: function values bound to the object's space, class callbacks' spaces
// fixed, expression spaces dropped (the object's own) or named.
void gui_event_fix_spaces(Word index);
// A class callback (name, space, instance): a space or instance item that is a namespace record
// holding the object's space takes the record's own reference instead.
void gui_event_fix_callback_refs(Word triple, Word index);
// The binding of an event (or the chain's event-0 binding): mode 0 answers its action only;
// otherwise the callback goes to register 4 and the extra argument to the left argument (both
// counted), mode 2 giving a class callback's name alone. 0 when there is none.
int gui_event_load_entry(int mode, Word *binding);
int gui_event_find_load(int64_t event, int mode, Word chain);
int gui_event_load(Word index, int64_t event, int mode);

// ---- Destroying, re-creating, releasing ----

void gui_object_teardown(Word index);
void gui_destroy_os_side(Word index);
int gui_close_os_side(Word index);
void gui_delete_object(Word index, int by_name);
// Expunges the name that holds the object's namespace in the space around it, when the name
// still holds that namespace.
void gui_expunge_space_name(Word index);
Word gui_recreate_object(Word index, const int32_t *notify, void (*notify_fn)(Word));
void gui_release_object(Word index, int unname);
void gui_release_subtree(Word *block);
void gui_close_thread_objects();
// Set while gui_release_object expunges a name: the expunge leaves the object alone.
extern int gui_releasing_name;
