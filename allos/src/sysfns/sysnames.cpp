// The system-name table, its two indexes and the lookups by name and by code.
#include "sysfns/sysnames.h"

#include <algorithm>

#include "char_macros.h"
#include "memory/ws.h"

// Classes 1 and 2 but THIS and BASE (SysVarNameTable), then THIS, BASE, the system functions in
// token-code order and the system operators (SysFnNameTable). The order carries no meaning:
// searches go through the indexes.
const SysNameEntry SysNameTable[SYSNAME_ROWS] = {
    {u"CT", 0x700, SYSNAME_VAR}, {u"DIV", 0x701, SYSNAME_VAR}, {u"IO", 0x702, SYSNAME_VAR},
    {u"LX", 0x703, SYSNAME_VAR}, {u"PP", 0x704, SYSNAME_VAR}, {u"PW", 0x705, SYSNAME_VAR},
    {u"RL", 0x706, SYSNAME_VAR}, {u"RTL", 0x707, SYSNAME_VAR}, {u"TRAP", 0x708, SYSNAME_VAR},
    {u"SM", 0x709, SYSNAME_VAR}, {u"WSID", 0x70A, SYSNAME_VAR}, {u"QNULL", 0x00B, SYSNAME_VAR},
    {u"QQUOTE", 0x00C, SYSNAME_VAR}, {u"SE", 0x70D, SYSNAME_VAR}, {u"ML", 0x70F, SYSNAME_VAR},
    {u"PATH", 0x710, SYSNAME_VAR}, {u"WX", 0x711, SYSNAME_VAR}, {u"USING", 0x712, SYSNAME_VAR},
    {u"AVU", 0x713, SYSNAME_VAR}, {u"TNAME", 0x714, SYSNAME_VAR}, {u"FR", 0x715, SYSNAME_VAR},
    {u"DCT", 0x716, SYSNAME_VAR}, {u"DMX", 0x717, SYSNAME_VAR}, {u"A", 0x710, SYSNAME_NILADIC},
    {u"AI", 0x711, SYSNAME_NILADIC}, {u"AV", 0x712, SYSNAME_NILADIC},
    {u"CLEAR", 0x713, SYSNAME_NILADIC}, {u"D", 0x714, SYSNAME_NILADIC},
    {u"EN", 0x715, SYSNAME_NILADIC}, {u"LC", 0x716, SYSNAME_NILADIC},
    {u"OFF", 0x717, SYSNAME_NILADIC}, {u"TC", 0x719, SYSNAME_NILADIC},
    {u"TS", 0x71A, SYSNAME_NILADIC}, {u"WA", 0x71B, SYSNAME_NILADIC},
    {u"Á", 0x51D, SYSNAME_NILADIC}, {u"AN", 0x71E, SYSNAME_NILADIC},
    {u"FAVAIL", 0x71F, SYSNAME_NILADIC}, {u"FNAMES", 0x720, SYSNAME_NILADIC},
    {u"FNUMS", 0x721, SYSNAME_NILADIC}, {u"DM", 0x723, SYSNAME_NILADIC},
    {u"SI", 0x724, SYSNAME_NILADIC}, {u"STACK", 0x725, SYSNAME_NILADIC},
    {u"SD", 0x726, SYSNAME_NILADIC}, {u"NSI", 0x728, SYSNAME_NILADIC},
    {u"NNAMES", 0x729, SYSNAME_NILADIC}, {u"NNUMS", 0x72A, SYSNAME_NILADIC},
    {u"XSI", 0x72B, SYSNAME_NILADIC}, {u"TID", 0x72C, SYSNAME_NILADIC},
    {u"TNUMS", 0x72D, SYSNAME_NILADIC}, {u"EXCEPTION", 0x72E, SYSNAME_NILADIC},
    {u"NULL", 0x72F, SYSNAME_NILADIC}, {u"TPOOL", 0x730, SYSNAME_NILADIC},
    {u"RSI", 0x734, SYSNAME_NILADIC}, {u"OLDDMX", 0x035, SYSNAME_NILADIC},
    {u"THIS", 0x731, SYSNAME_NILADIC}, {u"BASE", 0x732, SYSNAME_NILADIC},
    {u"ARBIN", 0x77F, SYSNAME_FN}, {u"ARBOUT", 0x77E, SYSNAME_FN}, {u"CATCH", 0x07D, SYSNAME_FN},
    {u"CR", 0x77C, SYSNAME_FN}, {u"CY", 0x77B, SYSNAME_FN}, {u"DL", 0x77A, SYSNAME_FN},
    {u"EM", 0x779, SYSNAME_FN}, {u"EX", 0x778, SYSNAME_FN}, {u"KL", 0x777, SYSNAME_FN},
    {u"PFKEY", 0x776, SYSNAME_FN}, {u"FMT", 0x775, SYSNAME_FN}, {u"FX", 0x774, SYSNAME_FN},
    {u"NR", 0x773, SYSNAME_FN}, {u"OR", 0x772, SYSNAME_FN}, {u"LOAD", 0x771, SYSNAME_FN},
    {u"LOCK", 0x770, SYSNAME_FN}, {u"MONITOR", 0x76F, SYSNAME_FN}, {u"NC", 0x76E, SYSNAME_FN},
    {u"NL", 0x76D, SYSNAME_FN}, {u"REFS", 0x76C, SYSNAME_FN}, {u"SAVE", 0x76B, SYSNAME_FN},
    {u"SH", 0x76A, SYSNAME_FN}, {u"SHADOW", 0x769, SYSNAME_FN}, {u"STATE", 0x768, SYSNAME_FN},
    {u"SIGNAL", 0x767, SYSNAME_FN}, {u"STOP", 0x766, SYSNAME_FN}, {u"NS", 0x765, SYSNAME_FN},
    {u"TRACE", 0x764, SYSNAME_FN}, {u"CS", 0x763, SYSNAME_FN}, {u"SR", 0x762, SYSNAME_FN},
    {u"VR", 0x761, SYSNAME_FN}, {u"SIZE", 0x75F, SYSNAME_FN}, {u"VFI", 0x75E, SYSNAME_FN},
    {u"XT", 0x75D, SYSNAME_FN}, {u"HOLD", 0x05C, SYSNAME_FN}, {u"FAPPEND", 0x75B, SYSNAME_FN},
    {u"FCREATE", 0x75A, SYSNAME_FN}, {u"FDROP", 0x759, SYSNAME_FN}, {u"FERASE", 0x758, SYSNAME_FN},
    {u"FHOLD", 0x757, SYSNAME_FN}, {u"FLIB", 0x756, SYSNAME_FN}, {u"FRDAC", 0x755, SYSNAME_FN},
    {u"FRENAME", 0x754, SYSNAME_FN}, {u"FRDCI", 0x753, SYSNAME_FN}, {u"FREAD", 0x752, SYSNAME_FN},
    {u"FREPLACE", 0x751, SYSNAME_FN}, {u"FRESIZE", 0x750, SYSNAME_FN},
    {u"FSIZE", 0x74F, SYSNAME_FN}, {u"FSTAC", 0x74E, SYSNAME_FN}, {u"FSTIE", 0x74D, SYSNAME_FN},
    {u"FTIE", 0x74C, SYSNAME_FN}, {u"FUNTIE", 0x74B, SYSNAME_FN}, {u"CMD", 0x74A, SYSNAME_FN},
    {u"ED", 0x749, SYSNAME_FN}, {u"WC", 0x748, SYSNAME_FN}, {u"WD", 0x147, SYSNAME_FN},
    {u"WG", 0x746, SYSNAME_FN}, {u"WS", 0x745, SYSNAME_FN}, {u"DQ", 0x744, SYSNAME_FN},
    {u"WN", 0x743, SYSNAME_FN}, {u"NQ", 0x742, SYSNAME_FN}, {u"MM", 0x041, SYSNAME_FN},
    {u"SVC", 0x740, SYSNAME_FN}, {u"SVO", 0x73F, SYSNAME_FN}, {u"SVQ", 0x73E, SYSNAME_FN},
    {u"SVR", 0x73D, SYSNAME_FN}, {u"SVS", 0x73C, SYSNAME_FN}, {u"NA", 0x73B, SYSNAME_FN},
    {u"NAPPEND", 0x73A, SYSNAME_FN}, {u"NCREATE", 0x739, SYSNAME_FN},
    {u"NERASE", 0x738, SYSNAME_FN}, {u"NREAD", 0x737, SYSNAME_FN}, {u"NRENAME", 0x736, SYSNAME_FN},
    {u"NREPLACE", 0x735, SYSNAME_FN}, {u"NRESIZE", 0x734, SYSNAME_FN},
    {u"NSIZE", 0x733, SYSNAME_FN}, {u"NTIE", 0x732, SYSNAME_FN}, {u"NUNTIE", 0x731, SYSNAME_FN},
    {u"NXLATE", 0x730, SYSNAME_FN}, {u"DR", 0x72F, SYSNAME_FN}, {u"EXPORT", 0x72E, SYSNAME_FN},
    {u"AT", 0x72D, SYSNAME_FN}, {u"TCNUMS", 0x72C, SYSNAME_FN}, {u"TKILL", 0x72B, SYSNAME_FN},
    {u"TSYNC", 0x72A, SYSNAME_FN}, {u"NLOCK", 0x729, SYSNAME_FN}, {u"MAP", 0x728, SYSNAME_FN},
    {u"TGET", 0x727, SYSNAME_FN}, {u"TPUT", 0x726, SYSNAME_FN}, {u"TREQ", 0x725, SYSNAME_FN},
    {u"NEW", 0x724, SYSNAME_FN}, {u"FIX", 0x723, SYSNAME_FN}, {u"INSTANCES", 0x722, SYSNAME_FN},
    {u"CLASS", 0x721, SYSNAME_FN}, {u"SRC", 0x720, SYSNAME_FN}, {u"DF", 0x71F, SYSNAME_FN},
    {u"UCS", 0x71E, SYSNAME_FN}, {u"FPROPS", 0x71D, SYSNAME_FN}, {u"FCOPY", 0x71C, SYSNAME_FN},
    {u"FCHK", 0x71B, SYSNAME_FN}, {u"XML", 0x71A, SYSNAME_FN}, {u"PROFILE", 0x719, SYSNAME_FN},
    {u"FHIST", 0x718, SYSNAME_FN}, {u"NINFO", 0x717, SYSNAME_FN}, {u"NDELETE", 0x716, SYSNAME_FN},
    {u"MKDIR", 0x715, SYSNAME_FN}, {u"NPARTS", 0x714, SYSNAME_FN}, {u"NEXISTS", 0x713, SYSNAME_FN},
    {u"NGET", 0x712, SYSNAME_FN}, {u"NPUT", 0x711, SYSNAME_FN}, {u"JSON", 0x710, SYSNAME_FN},
    {u"CSV", 0x70F, SYSNAME_FN}, {u"R", 0x709, SYSNAME_OP}, {u"S", 0x70A, SYSNAME_OP},
    {u"OPT", 0x70B, SYSNAME_OP}, {u"VARIANT", 0x00C, SYSNAME_OP},
};
const SysNameEntry *const SysVarNameTable = SysNameTable;
const SysNameEntry *const SysFnNameTable = SysNameTable + SYSNAME_VAR_ROWS;

uint8_t SysNameByName[SYSNAME_ROWS];
uint8_t SysNameByCode[SYSNAME_ROWS];
static bool sysname_unsorted = true;

static inline uint8_t code_byte(const SysNameEntry &e) { return (uint8_t)e.code; }

static bool by_name(uint8_t a, uint8_t b) {
    return str16_cmp(SysNameTable[a].name, SysNameTable[b].name) < 0;
}

// Code byte unsigned, then class signed.
static int code_order(uint8_t code, int32_t cls, const SysNameEntry &row) {
    if (code != code_byte(row)) return code < code_byte(row) ? -1 : 1;
    return cls < row.cls ? -1 : cls > row.cls;
}

static bool by_code(uint8_t a, uint8_t b) {
    return code_order(code_byte(SysNameTable[a]), SysNameTable[a].cls, SysNameTable[b]) < 0;
}

void sysname_index_init() {
    if (!sysname_unsorted) return;
    sysname_unsorted = false;
    for (int i = 0; i < SYSNAME_ROWS; i++) SysNameByName[i] = SysNameByCode[i] = (uint8_t)i;
    std::sort(SysNameByName, SysNameByName + SYSNAME_ROWS, by_name);
    std::sort(SysNameByCode, SysNameByCode + SYSNAME_ROWS, by_code);
}

int sysname_lookup(SysNameEntry *key) {
    sysname_index_init();
    const uint8_t *end, *at;
    if (key->name) {
        end = SysNameByName + SYSNAME_ROWS;
        at = std::lower_bound((const uint8_t *)SysNameByName, end, key->name, [](uint8_t row, const char16_t *name) {
            return str16_cmp(SysNameTable[row].name, name) < 0;
        });
        if (at == end || str16_cmp(SysNameTable[*at].name, key->name) != 0) return 0;
    } else {
        uint8_t code = (uint8_t)key->code;
        end = SysNameByCode + SYSNAME_ROWS;
        at = std::lower_bound((const uint8_t *)SysNameByCode, end, code, [key](uint8_t row, uint8_t c) {
            return code_order(c, key->cls, SysNameTable[row]) > 0;
        });
        if (at == end || code_order(code, key->cls, SysNameTable[*at]) != 0) return 0;
    }
    const char16_t *name = key->name;
    *key = SysNameTable[*at];
    if (name) key->name = name;
    return 1;
}

const char16_t *sysname_text(int code_byte, int cls) {
    static char16_t text[32];
    SysNameEntry key = {nullptr, (uint32_t)(uint8_t)code_byte, cls};
    text[0] = 0;
    if (code_byte < 0 || code_byte > 255 || !sysname_lookup(&key)) return text;
    text[0] = u'⎕';
    str16_copy(text + 1, key.name);
    return text;
}

// Reads character i of a run of element type chartype.
static uint32_t sysnames_char_of(const void *text, int chartype, size_t i) {
    if (chartype == ET_CHAR16) return static_cast<const char16_t *>(text)[i];
    if (chartype == ET_CHAR32) return static_cast<const char32_t *>(text)[i];
    return static_cast<const uint8_t *>(text)[i];
}

int sysvar_code_by_name(const void *text, int chartype, size_t length) {
    if (chartype != ET_CHARAV && (chartype < ET_CHAR8 || chartype > ET_CHAR32)) return -1;
    if (length > (size_t)SYSNAME_MAX_LENGTH) return -1;
    char16_t name[SYSNAME_MAX_LENGTH + 1];
    for (size_t i = 0; i < length; i++) {
        uint32_t c = sysnames_char_of(text, chartype, i);
        if (c == 0 || c > 0xFFFF) return -1;  // no name holds these: a NUL would end it early
        name[i] = (char16_t)c;
    }
    name[length] = 0;
    SysNameEntry key = {name, 0, 0};
    if (!sysname_lookup(&key)) {
        for (size_t i = 0; i < length; i++) name[i] = (char16_t)cm_fold(name[i]);
        if (!sysname_lookup(&key)) return -1;
    }
    int code = code_byte(key);
    if (key.cls != SYSNAME_VAR || code == 11 || code == 12) return -1;
    return code;
}

const char16_t *sysvar_name_by_number(int number) {
    if (number < 0 || number > 255) return nullptr;
    SysNameEntry key = {nullptr, (uint32_t)number, SYSNAME_VAR};
    return sysname_lookup(&key) ? key.name : nullptr;
}
