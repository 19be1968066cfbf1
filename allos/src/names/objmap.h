// The object-identity map: for one copy, transfer or sizing operation, which objects have been
// met, what stands for each in the result (its counterpart) and in which order they were met.
//
// The map lives in RootTable slot 27 (`ObjIdMap`, a kind-5 class-8 record) and heads a list of
// `ObjIdEntry` records of the same shape, newest first through word 3. Three AVL trees run over
// the entries: by object address (words 4-7), by counterpart address (words 8-11) and by order
// number (words 12-15). Every link is a counted reference, so the compactor and the census see
// the map like any other value; compaction slides blocks without changing their order, so the
// address trees stay sorted.
//
// Ownership: the map holds one reference to each object and each counterpart. An operation
// ends with objmap_clear, which gives them all back.
//
// Routines (objmap_): ObjIdMap and ObjIdEntry in RootTable slot 27, three AVL trees (by object, by
// counterpart, by order), objmap_register with its builder, the lookups, objmap_set,
// objmap_for_each, objmap_clear.
#pragma once

#include "memory/ws.h"

const int RT_OBJECT_MAP = 27;

// Words of an entry (and of the map record, whose words 4, 8 and 12 are the tree roots, word 3
// the newest entry and word 14 the next order number).
enum ObjIdWord {
    OBJ_NEXT = 3,
    OBJ_BY_OBJECT = 4,      // left, right link; key (the object) at +2; balance at +3
    OBJ_BY_COUNTERPART = 8,
    OBJ_BY_ORDER = 12,
    OBJ_OBJECT = 6,
    OBJ_COUNTERPART = 10,
    OBJ_ORDER = 14,
    OBJ_WORDS = 17,
};
const Word OBJ_TYPE_WORD = 0x8005;

// A builder leaves the counterpart of the object in the slot (counted).
typedef void (*ObjMapBuilder)(Word *slot);
typedef void (*ObjMapRoutine)(Word *record, Word user);

Word *objmap_get();                                  // the map, created when slot 27 is empty
Word objmap_register(ObjMapBuilder builder, Word *slot);  // -1 new, else the distance back
Word *objmap_entry_by_order(Word n);
Word *objmap_entry_back(Word d);
int objmap_has_counterpart(Word value);
Word *objmap_set(Word old_value, Word new_value);
Word *objmap_find_object(Word object);
Word *objmap_find_in_objects(Word *node, Word object);
Word *objmap_find_in_counterparts(Word *node, Word value);
Word *objmap_find_in_order(Word *node, Word n);
void objmap_for_each(ObjMapRoutine routine, Word user);
void objmap_release_entry(Word *record, Word user);
void objmap_clear();
