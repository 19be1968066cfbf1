// Event-log reporting over the event-log layer (win/host/eventlog: syslog). The message file
// and its registry entries of the original have no place here: the category names and the
// "%1." form are applied as the line is written.
#include "evlog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "char_macros.h"
#include "config.h"
#include "host/system/eventlog.h"
#include "memory/unicode.h"

const uint32_t EVLOG_ID_INFORMATION = 0x40000008, EVLOG_ID_WARNING = 0x80000009,
               EVLOG_ID_ERROR = 0xC000000A;
static const char DEFAULT_SOURCE[] = "Quorva APL";
const int EVLOG_NAME_MAX = 258;

// Message table: the category names 1-5.
static const char *const EvlogCategoryNames[6] = {
    "", "Information", "Assertion failed", "Warning", "Error", "Syserror",
};

int evlog_level() {
    const char *env = getenv("QUORVA_EVENTLOGGINGLEVEL");
    if (env) return strlen(env) > 2 ? 0 : atoi(env);
    const char16_t *v = config_value(u"QUORVA_EVENTLOGGINGLEVEL");
    if (!v || !v[0]) return 0;
    int n = 0;
    for (; *v >= u'0' && *v <= u'9' && n < 100000; v++) n = n * 10 + (*v - u'0');
    return n;
}

int evlog_open() {
    const char16_t *name = config_value(u"QUORVA_EVENTLOGNAME");
    if (name && name[0]) {
        char utf8[EVLOG_NAME_MAX * 4 + 1];
        size_t n = str16_len(name);
        if (n > EVLOG_NAME_MAX) n = EVLOG_NAME_MAX;
        if (utf8_from_utf16(utf8, sizeof utf8, name, n) >= 0 && eventlog_register_source(utf8))
            return 1;
    }
    return eventlog_register_source(DEFAULT_SOURCE);
}

void evlog_write(int type, int category, uint32_t, const char *text) {
    if (!eventlog_source_open() && !evlog_open()) return;
    const char *cat = category >= 1 && category <= 5 ? EvlogCategoryNames[category] : "";
    char line[2048];
    if (cat[0]) snprintf(line, sizeof line, "%s: %s.", cat, text);
    else snprintf(line, sizeof line, "%s.", text);
    eventlog_report(type, line);
}

void evlog_report(int level, const char *text) {
    if (evlog_level() < 1) return;
    switch (level) {
    case 1: case 2: evlog_write(EVENTLOG_INFORMATION, level, EVLOG_ID_INFORMATION, text); break;
    case 3: evlog_write(EVENTLOG_WARNING, 3, EVLOG_ID_WARNING, text); break;
    case 4: case 5: evlog_write(EVENTLOG_ERROR, level, EVLOG_ID_ERROR, text); break;
    default: evlog_write(EVENTLOG_SUCCESS, level, 0, text); break;
    }
}
