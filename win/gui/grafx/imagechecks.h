// The checks of the image arrays that Bitmap, Icon, Cursor and ImageList objects are given by ⎕WC
// and ⎕WS, made before anything is stored, and the colour hint they give (the largest palette
// index a picture needs). An ImageList's Bits and Mask may be vectors of matrices, one per
// image, all of one shape. Errors come from source "grafx".
#pragma once

#include <cstdint>

#include "memory/ws.h"

// A Bits (cbits false) or CBits matrix: rank 2 (RANK ERROR) of whole numbers (DOMAIN ERROR); Bits
// none below 0 or above 255 (DOMAIN ERROR), CBits any (a negative value's low 32 bits are its
// colour: ¯1 a transparent white). Answers the largest value, 1 for a Boolean matrix, 0 for an
// empty one.
int64_t grafx_check_bits(Word value, bool cbits);
// As grafx_check_bits; with items, a nested value is checked item by item, all of one shape
// (LENGTH ERROR). Answers the largest value of all.
int64_t grafx_check_bits_items(Word value, bool cbits, bool items);
// A Mask of rank 2 (RANK ERROR) holding only 0 and 1 (DOMAIN ERROR); with items, a nested value
// of such matrices of one shape (LENGTH ERROR).
void grafx_check_mask(Word value);
void grafx_check_mask_items(Word value, bool items);
// A CMap of rank 2 (RANK ERROR) with 3 columns (LENGTH ERROR) and, when largest is 2 or more, at
// least largest rows (LENGTH ERROR). Answers its number of rows.
int64_t grafx_check_cmap(Word value, int64_t largest);
// For a Bitmap, Icon, Cursor or ImageList being made (index 0: the staging record's class) or
// set (index the object): the staged Bits, CBits, CMap and Mask checked as above (a CMap against
// the staged Bits, else the object's held Bits). Answers the colour hint, the largest Bits or
// CBits value, or -1 when neither was given; -1 for any other class.
int64_t grafx_object_region(Word index);
