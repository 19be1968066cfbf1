// Records with an external part (type word 0x5255): the part outside the heap that a record
// stands for is re-created, after the record came from a transfer, by the routine its first tail
// word selects. Owners of such records install their routine in RecreateExternalTable; until one
// does, every index is unknown and the record cannot be re-created.
//
// Routines: rec_recreate_external.
#pragma once

#include "memory/ws.h"

// (pointer slots − 1, tail words − 1, the record's word 6, the words after the index)
typedef void (*RecreateFn)(Word slots, Word tail, Word *from_word6, Word *after_index);
const int RECREATE_ROUTINES = 16;
extern RecreateFn RecreateExternalTable[RECREATE_ROUTINES];

const Word EXTERNAL_RECORD_TYPE = 0x5255;

// Calls the routine of the record's index (word c + 5, c its slot count in word 4). Answers 1
// when one ran, 0 when the index has none (or the record has no index word).
int rec_recreate_external(Word *record);
