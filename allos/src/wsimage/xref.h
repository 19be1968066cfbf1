// I-beam 20: a picture of the current heap, its blocks' words and the references between them.
//
// Block 0 is the register context, blocks 1 … n − 1 the used blocks in address order. The
// right argument (mode, form) says what each block shows: mode 0 all its words (references
// rewritten to block numbers + ⎕IO), −3 its type word, −2 its three header words, −1 those and
// an array's shape; form 0 the references as an n × n Boolean matrix, 1 as n lists of block
// numbers from 0, −1 none (⎕NULL). The shared empty numeric vector means 0 0.
//
// Everything is read into memory of the process first, so that the heap being described is
// neither moved nor changed until the result is built in it; its counts are never touched.
//
// Errors (source "xref"): RANK 410, LENGTH 412, DOMAIN 417 (mode) and 426 (form) for the
// argument; LIMIT ERROR 75 and 85 when the picture's size overflows, 143 when the process has
// no memory for it; WS FULL from building the result is signalled again at line 597.
//
// Routine: xref_run (every block of the current heap, the register context first, as Boolean
// matrices of its words, and the references between blocks as a matrix or as lists of block
// numbers; read into process memory before the result is built).
#pragma once

// The I-beam service: Rarg the argument, Rslt the two-item result.
void xref_run();
