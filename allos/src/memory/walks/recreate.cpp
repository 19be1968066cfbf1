// Re-creating the external parts of records (see recreate.h).
#include "memory/walks/recreate.h"

RecreateFn RecreateExternalTable[RECREATE_ROUTINES];

int rec_recreate_external(Word *record) {
    Word l = ws_block_words(record), c = record[4];
    if (c < 0 || c + 6 > l) return 0;
    Word index = record[c + 5];
    if (index < 0 || index >= RECREATE_ROUTINES || !RecreateExternalTable[index]) return 0;
    RecreateExternalTable[index](c - 1, l - c - 6, record + 6, record + c + 6);
    return 1;
}
