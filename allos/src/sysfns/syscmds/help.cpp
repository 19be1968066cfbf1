// Help lookup (see help.h): the word's kind, its topic path, and the help engine, shell and
// settings behind the opening.
#include "sysfns/syscmds/help.h"

#include <cstring>
#include <string>

#include "config.h"
#include "core/tokens/keywords.h"
#include "core/parseint.h"
#include "display/dmx.h"
#include "err.h"
#include "host/system/help.h"
#include "host/system/shell.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "status.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/sysnames.h"

// ---- Topics ----

// Topic paths of the classic character set's positions that have one.
struct HelpSymbolRow {
    uint8_t position;
    const char16_t *topic;
};
static const HelpSymbolRow SymbolTopicTable[] = {
    {10, u"Symbols/IBeam"},
    {13, u"Symbols/Special Symbols"}, {14, u"Symbols/Special Symbols"}, {15, u"Symbols/Special Symbols"},
    {16, u"Symbols/Special Symbols"}, {45, u"Symbols/Special Symbols"}, {64, u"Symbols/Special Symbols"},
    {96, u"Symbols/Special Symbols"}, {183, u"Symbols/Special Symbols"}, {193, u"Symbols/Special Symbols"},
    {207, u"Symbols/Special Symbols"}, {216, u"Symbols/Special Symbols"}, {240, u"Symbols/Special Symbols"},
    {46, u"Symbols/Dot"}, {47, u"Symbols/Zilde Symbol"}, {59, u"Symbols/Right Tack"},
    {123, u"Symbols/Brackets"}, {125, u"Symbols/Brackets"}, {155, u"Symbols/Brackets"},
    {185, u"Symbols/Brackets"}, {248, u"Symbols/Brackets"}, {249, u"Symbols/Brackets"},
    {126, u"Symbols/Left Tack"}, {127, u"Symbols/Index Symbol"}, {128, u"Symbols/Dieresis"},
    {133, u"Symbols/Dieresis Tilde"}, {156, u"Symbols/Slash"}, {157, u"Symbols/Slash Bar"},
    {158, u"Symbols/Slope"}, {159, u"Symbols/Slope Bar"}, {160, u"Symbols/Less Than Sign"},
    {161, u"Symbols/Less Than Or Equal To Sign"}, {162, u"Symbols/Equal Sign"},
    {163, u"Symbols/Greater Than Or Equal To Sign"}, {164, u"Symbols/Greater Than Sign"},
    {165, u"Symbols/Not Equal To"}, {166, u"Symbols/Logical Or"}, {167, u"Symbols/Logical And"},
    {168, u"Symbols/Minus Sign"}, {169, u"Symbols/Plus Sign"}, {170, u"Symbols/Divide Sign"},
    {171, u"Symbols/Times Sign"}, {172, u"Symbols/Question Mark"}, {173, u"Symbols/Epsilon"},
    {174, u"Symbols/Rho"}, {175, u"Symbols/Tilde"}, {176, u"Symbols/Up Arrow"},
    {177, u"Symbols/Down Arrow"}, {178, u"Symbols/Iota"}, {179, u"Symbols/Circle"},
    {180, u"Symbols/Star"}, {181, u"Symbols/Upstile"}, {182, u"Symbols/Downstile"},
    {184, u"Symbols/Jot"}, {186, u"Symbols/Left Shoe"}, {187, u"Symbols/Right Shoe"},
    {188, u"Symbols/Set Intersection"}, {189, u"Symbols/Set Union"}, {190, u"Symbols/Decode Symbol"},
    {191, u"Symbols/Encode Symbol"}, {192, u"Symbols/Stile"}, {194, u"Symbols/Comma"},
    {195, u"Symbols/Nor Symbol"}, {196, u"Symbols/Nand Symbol"}, {197, u"Symbols/Grade Down"},
    {198, u"Symbols/Grade Up"}, {199, u"Symbols/Transpose"}, {200, u"Symbols/Circle Stile"},
    {201, u"Symbols/Circle Bar"}, {202, u"Symbols/Log"}, {203, u"Symbols/Domino"},
    {204, u"Symbols/Exclamation Mark"}, {205, u"Symbols/Thorn Symbol"}, {206, u"Symbols/Execute Symbol"},
    {208, u"Symbols/Comma Bar"}, {209, u"Symbols/Equal Underbar"}, {210, u"Symbols/Equal Underbar Slash"},
    {218, u"Symbols/Ampersand"}, {231, u"Primitive Operators/At"}, {241, u"Symbols/Epsilon Underbar"},
    {244, u"Defined Functions and Operators/Statements"}, {247, u"Defined Functions and Operators/Statements"},
    {245, u"Primitive Functions/Assignment"}, {246, u"Symbols/Right Arrow"},
    {253, u"System Functions/Evaluated Input Output"}, {254, u"System Functions/Character Input Output"},
    {255, u"Symbols/DieresisStar"},
};

// The symbols outside the classic set, also named as ⎕U and their code point.
struct HelpFixedSymbol {
    char32_t code;
    const char16_t *name;  // "U" and the code point
    const char16_t *topic;
};
static const HelpFixedSymbol HelpFixedSymbols[] = {
    {0x2286, u"U2286", u"Symbols/Left Shoe Underbar"}, {0x233A, u"U233A", u"Primitive Operators/Stencil"},
    {0x2338, u"U2338", u"Primitive Operators/Key"},    {0x2364, u"U2364", u"Primitive Operators/Rank"},
    {0x2360, u"U2360", u"Primitive Operators/Variant"}, {0x2378, u"U2378", u"Symbols/Iota Underbar"},
};

// Help file base names by index (".chm" appended).
static const char16_t *const HelpFileTable[] = {u"quorva", u"quorva", u"quorva", u"quorva", u"dialogs", u"quorva"};
const int HELP_FILES = 6;

// The help file of each kind that opens a topic.
struct HelpKindRow {
    uint32_t kind;
    int file;
};
static const HelpKindRow HelpKindTable[] = {
    {HK_SYMBOL, 0},   {HK_SYSOP, 0},    {HK_SYSFN, 0},    {HK_SYSVAR, 0},
    {HK_SYSNILADIC, 0}, {HK_GUICLASS, 2}, {HK_GUIPROP, 2},  {HK_GUIEVENT, 2},
    {HK_GUIEVENT_GIVEN, 2}, {HK_KEYWORD, 0}, {HK_SYSCMD, 0},  {0, 0},
};

const char16_t *help_symbol_topic(char32_t c) {
    for (const HelpFixedSymbol &f : HelpFixedSymbols)
        if (f.code == c) return f.topic;
    int position = avu_position_of(c);
    if (position <= 0 || (char32_t)AvuTable[position] != c) return nullptr;
    for (const HelpSymbolRow &r : SymbolTopicTable)
        if (r.position == position) return r.topic;
    return nullptr;
}

static bool help_equal(const char32_t *a, const char16_t *b) {
    while (*a && *b && *a == (char32_t)*b) a++, b++;
    return !*a && !*b;
}

// Upper-cases a-z in place; answers the text as 16-bit units in out (false when longer than
// capacity - 1 or holding a character beyond 16 bits).
static bool help_upper16(char32_t *text, char16_t *out, size_t capacity) {
    size_t n = 0;
    for (; text[n]; n++) {
        if (text[n] >= U'a' && text[n] <= U'z') text[n] -= 32;
        if (n + 1 >= capacity || text[n] > 0xFFFF) return false;
        out[n] = (char16_t)text[n];
    }
    out[n] = 0;
    return true;
}

uint32_t help_classify(char32_t *word, int32_t *id) {
    *id = -1;
    char32_t *segment = word;
    for (char32_t *p = word; *p; p++)
        if (*p == U'.' && p[1]) segment = p + 1;
    if (segment[0] && !segment[1] && help_symbol_topic(segment[0])) {
        *id = (int32_t)segment[0];
        return HK_SYMBOL;
    }
    char16_t name[64];
    switch (segment[0]) {
        case U']': *id = 0; return HK_USERCMD;
        case U'⎕': {
            if (!help_upper16(segment + 1, name, sizeof name / sizeof *name)) return 0;
            sysname_index_init();
            SysNameEntry key{name, 0, 0};
            if (name[0] && sysname_lookup(&key)) {
                static const uint32_t by_class[] = {HK_SYSFN, HK_SYSVAR, HK_SYSNILADIC, HK_SYSOP};
                *id = (int32_t)(key.code & 0xFF);
                return by_class[key.cls & 3];
            }
            for (const HelpFixedSymbol &f : HelpFixedSymbols)
                if (help_equal(segment + 1, f.name)) {
                    *id = (int32_t)f.code;
                    return HK_SYMBOL;
                }
            return 0;
        }
        case U':': {
            if (!help_upper16(segment + 1, name, sizeof name / sizeof *name)) return 0;
            KwLookup rec{};
            rec.name = name;
            if (!name[0] || !kw_lookup(&rec)) return 0;
            *id = rec.code;
            return HK_KEYWORD;
        }
        case U')': {
            if (!help_upper16(segment + 1, name, sizeof name / sizeof *name)) return 0;
            long n = 0;
            while (segment[1 + n]) n++;
            int row = n ? syscmd_index(segment + 1, n) : -1;
            if (row < 0) return 0;
            *id = row;
            return HK_SYSCMD;
        }
        default:
            // The GUI vocabulary has no name lists here yet: no GUI word is known.
            return 0;
    }
}

const char16_t *help_topic_path(uint32_t kind_id, char16_t *out) {
    uint32_t kind = kind_id & 0xFFFF0000u;
    int id = (int)(kind_id & 0xFFFF);
    const char16_t *format = nullptr, *name = nullptr;
    std::u16string held;
    switch (kind) {
        case HK_SYMBOL: format = u"Language/"; name = help_symbol_topic((char32_t)id); break;
        case HK_SYSFN: case HK_SYSVAR: case HK_SYSNILADIC: case HK_SYSOP: {
            int cls = kind == HK_SYSFN ? SYSNAME_FN : kind == HK_SYSVAR ? SYSNAME_VAR
                    : kind == HK_SYSNILADIC ? SYSNAME_NILADIC : SYSNAME_OP;
            held = sysname_text(id, cls);
            if (!held.empty()) held.erase(0, 1);  // the quad
            format = u"Language/System Functions/";
            name = held.c_str();
            break;
        }
        case HK_KEYWORD: {
            KwLookup rec{};
            rec.code = (uint8_t)id;
            if (kw_lookup(&rec)) name = rec.help && rec.help[0] ? rec.help : nullptr;
            format = u"Language/Control Structures/";
            break;
        }
        case HK_SYSCMD:
            if (id < SYSCMD_ROWS) name = SysCmdNameTable[id].name;
            format = u"Language/System Commands/";
            break;
        default: break;
    }
    out[0] = 0;
    if (!format || !name || !name[0]) return out;
    std::u16string path = std::u16string(format) + name;
    if (path.size() >= HELP_TOPIC_MAX) return out;
    memcpy(out, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    return out;
}

// ---- Where the help lies ----

static char16_t help_path_text[HELP_TOPIC_MAX + 32];

const char16_t *help_directory() {
    const char16_t *dir = config_get(u"QUORVAHELPDIR");
    if (!dir || !dir[0]) dir = config_get(u"QUORVA");
    return dir ? dir : u"";
}

void help_set_file(int index) {
    std::u16string path = help_directory();
    if (index >= 0 && index < HELP_FILES) {
        if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
        path += HelpFileTable[index];
        path += u".chm";
    }
    if (path.size() > HELP_TOPIC_MAX) path.clear();
    memcpy(help_path_text, path.c_str(), (path.size() + 1) * sizeof(char16_t));
}

const char16_t *help_path() { return help_path_text; }

// ---- Opening ----

intptr_t help_show(intptr_t window, int command, uintptr_t argument) {
    std::u16string address = help_path_text;
    intptr_t r;
    switch (command) {
        case HELP_TOPIC: {
            char16_t topic[HELP_TOPIC_MAX];
            address += u"::/";
            address += help_topic_path((uint32_t)argument, topic);
            address += u".htm";
            r = help_engine_fn(window, address.c_str(), HH_DISPLAY_TOPIC, 0);
            break;
        }
        case HELP_POPUP:
            address += u"::/dialogs.txt";
            r = help_engine_fn(window, address.c_str(), HH_DISPLAY_TEXT_POPUP, argument);
            break;
        case HELP_RAW: r = help_engine_fn(window, address.c_str(), HH_DISPLAY_TOPIC, argument); break;
        case HELP_NOTHING: return 0;
        default:
            status_error(u"Unknown help command encountered");
            r = help_engine_fn(window, address.c_str(), (uint32_t)command, argument);
            break;
    }
    if (r) return r;
    HelpLastError last{nullptr};
    help_engine_fn(window, nullptr, HH_GET_LAST_ERROR, reinterpret_cast<uintptr_t>(&last));
    if (last.description && last.description[0]) status_error(u"%ls", last.description);
    return 0;
}

intptr_t help_dialog_help(intptr_t dialog, int32_t control_id) {
    if (control_id == -1) return 1;
    help_close_popup();
    help_set_file(4);
    help_show(dialog, HELP_POPUP, (uintptr_t)(uint32_t)control_id);
    return 1;
}

// The setting "UserCommands\<name>\Help": a file opened from the help folder when it names no
// folder of its own.
static void help_user_command(const char32_t *name) {
    std::u16string setting = u"UserCommands\\";
    for (const char32_t *p = name; *p; p++) {
        if (*p > 0xFFFF) return;
        setting += (char16_t)*p;
    }
    setting += u"\\Help";
    const char16_t *file = config_get(setting.c_str());
    if (!file || !file[0]) return;
    std::u16string f = file;
    size_t start = f.size() >= 2 && f[1] == u':' ? 2 : 0;
    std::u16string path;
    if (f.find_first_of(u"/\\", start) == std::u16string::npos) {
        path = help_directory();
        if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
    }
    path += f.substr(start);
    shell_open(path.c_str());
}

// The setting ExternalHelpURL with its first "%s" (or "%ls") replaced by the word, URL-encoded.
static void help_external(const char32_t *word) {
    const char16_t *use = config_get(u"UseExternalHelp");
    if (use && use[0] == u'0' && !use[1]) return;
    const char16_t *format = config_get(u"ExternalHelpURL");
    if (!format || !format[0]) return;
    std::u16string encoded;
    static const char HEX[] = "0123456789ABCDEF";
    for (const char32_t *p = word; *p; p++) {
        char32_t c = *p;
        if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
            c == U'-' || c == U'_' || c == U'.' || c == U'~') {
            encoded += (char16_t)c;
            continue;
        }
        char bytes[4];
        Word n = chars_to_utf8(&c, 4, 1, bytes, 4);
        for (Word i = 0; i < n; i++) {
            encoded += u'%';
            encoded += (char16_t)HEX[(uint8_t)bytes[i] >> 4];
            encoded += (char16_t)HEX[(uint8_t)bytes[i] & 15];
        }
    }
    std::u16string url = format;
    size_t at = url.find(u"%s"), at_l = url.find(u"%ls");
    if (at_l != std::u16string::npos && (at == std::u16string::npos || at_l < at)) url.replace(at_l, 3, encoded);
    else if (at != std::u16string::npos) url.replace(at, 2, encoded);
    if (url.size() >= HELP_TOPIC_MAX) return;
    shell_open(url.c_str());
}

void help_open_error_url() {
    LocalRoot url;
    roots_link(&url, ws_word(dmx_help_address()));
    std::u16string text;
    Word *a = ws_ptr(url.value);
    for (Word i = 0, n = ws_array_count(a); i < n && text.size() < HELP_URL_MAX - 1; i++)
        text += (char16_t)char_at(a, i);
    slot_release(&url.value);
    roots_unlink(&url);
    if (!text.empty()) shell_open(text.c_str());
}

intptr_t help_for_word(char32_t *word) {
    int32_t id;
    uint32_t kind = help_classify(word, &id);
    char32_t *segment = word;
    for (char32_t *p = word; *p; p++)
        if (*p == U'.' && p[1]) segment = p + 1;
    if (kind == 0) {
        char32_t c = word[0];
        if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) help_external(word);
        return 0;
    }
    if (kind == HK_USERCMD) {
        help_user_command(segment + 1);
        return 0;
    }
    for (const HelpKindRow *r = HelpKindTable; r->kind; r++)
        if (r->kind == kind) {
            help_set_file(r->file);
            return help_show(0, HELP_TOPIC, kind | ((uint32_t)id & 0xFFFF));
        }
    return kind;
}

// ---- I-beam 911 ----

static std::u16string help_captured;
static HelpEngineFn help_saved_engine;
static ShellOpenFn help_saved_open;
static ErrHook help_saved_hook;

static intptr_t help_capture_engine(intptr_t, const char16_t *file, uint32_t command, uintptr_t data) {
    if (command == HH_GET_LAST_ERROR) {
        if (data) reinterpret_cast<HelpLastError *>(data)->description = nullptr;
    } else if (file) {
        help_captured = file;
    }
    return 1;
}

static int help_capture_open(const char16_t *target) {
    help_captured = target;
    return 1;
}

static void help_put_back() {
    help_engine_fn = help_saved_engine;
    shell_open_fn = help_saved_open;
    err_hook = help_saved_hook;
}

// An error inside the lookup: the two entries are put back, the error goes on.
static void help_911_error_hook(uint32_t en) {
    ErrHook previous = help_saved_hook;
    help_put_back();
    if (previous) previous(en);
}

void ibeam_help_url() {
    char32_t word[HELP_TOPIC_MAX + 1];
    Word r = Rarg();
    Word *a = ws_is_block(r) ? ws_ptr(r) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE || ws_rank(a) > 1 || !ws_is_char_type(ws_elem_type(a)))
        err_raise(a && ws_rank(a) > 1 ? EN_RANK : EN_DOMAIN, 0, 0, "ibeam", 911);
    pk_chars_to_str32(a, word, HELP_TOPIC_MAX);
    help_captured.clear();
    help_saved_engine = help_engine_fn;
    help_saved_open = shell_open_fn;
    help_saved_hook = err_hook;
    help_engine_fn = help_capture_engine;
    shell_open_fn = help_capture_open;
    err_hook = help_911_error_hook;
    help_for_word(word);
    help_put_back();
    pi_reg_set(REG_RSLT, ws_word(pk_vector_from_wstr(help_captured.c_str())));
}
