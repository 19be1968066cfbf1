// Steps of the load ladder (wsimage/upgrade.cpp) that bring class records and reference objects
// of older images to the current layout, and the replacement of class-prototype records in a
// value by their classes' prototype instances.
//
// Older class records are NsRecords (type half-word 0x58D5) with fewer than 8 slots: word 4 the
// slot count, the slots from word 5, then the plain flag word. The current layout is the
// 14-word NsRecord of names/ns.h, whose word 10 holds the 11-item ClassInfo of oo/classes.h;
// references an old record kept in the words that are 10 to 12 of the new one are gathered
// into such a vector.
//
// Reference objects are kind-10 values of subtype 0x0B: references in words 3 to 6, a plain
// word 7, and in the current layout a counted link in word 8 to the symbol entry that holds the
// object. No writer of this heap makes them any more; a step only touches a block whose kind,
// type word and length say it is one.
//
// Routines: ws_upgrade_class_records (NsRecords of fewer than 8 slots made again with 14 words,
// references redirected, words 10-12 gathered into an 11-item vector); ws_upgrade_reference_objects
// (8-word reference objects of subtype 0x0B made again with 9, word 8 the counted link to the
// symbol entry holding them); ws_upgrade_reference_target and ws_upgrade_reference_targets (their
// word 5 takes word 3); value_instances_to_prototypes (class-prototype records in a register become
// prototype instances).
#pragma once

#include "memory/ws.h"

const Word CLASS_RECORD_TYPE = 0x58D5;  // the NsRecord's type half-word
const int REF_OBJECT_SUBTYPE = 0x0B;
const Word REF_OBJECT_WORDS = 8, REF_OBJECT_LINKED_WORDS = 9;
const int REF_OBJECT_SYMBOL = 8;

// Every class record of fewer than 8 slots is made again with 14 words: word 3 and the slots
// moved, the first plain word in word 13, references in the new words 10-12 gathered into an
// 11-item vector in word 10; every reference to the old record, from the registers, the roots
// and every block, then names the new one (with the old one's count), and the old record is
// freed. The interned-array tree is rebuilt afterwards. Answers the number of records made.
Word ws_upgrade_class_records();
// Every reference object of the older 8-word layout is made again with 9 words: words 3-7 and
// the count moved, word 8 a counted link to the first named symbol entry of the heap whose value
// it is (0 when none); every reference to the old object then names the new one. Answers the
// number made.
Word ws_upgrade_reference_objects();
// A reference object in the slot whose word 5 is set (to another value than word 3) gets a
// counted copy of word 3 there, the old word 5 released. Answers whether it changed.
bool ws_upgrade_reference_target(Word *slot);
// The same for every reference object of the heap; answers how many changed.
Word ws_upgrade_reference_targets();

// The class-prototype records in register reg become the prototype instances of their
// classes (made as ⎕NEW without argument makes them): a bare record in the register itself,
// and, in Rslt, every record among the items of the non-empty arrays of a nested value, one
// instance for each class. A constructor runs through the main loop, which then goes on with
// action; otherwise the routine returns with the replacements made.
void value_instances_to_prototypes(int reg, int action);
