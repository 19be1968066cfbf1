// Window views: buffer lines and window rows of the table's windows, and the line records of an
// editor's buffer.
#pragma once

#include <cstdint>

#include "editor/editrec.h"

// A new char32 vector holding the characters of the simple array v (a scalar gives one item).
Word *views_char32_text(Word v);
// A new LineRecord holding text (the caller's reference passes to the record).
Word *line_record_new(Word text);
// One new LineRecord per item of the vector, each holding a char32 copy of its item (a simple
// scalar item becomes a one-item text); an empty vector gives one record holding it.
Word *line_records_from_texts(Word vec);
// The texts of a chain of LineRecords (linked through word 5), each made char32 when it is not.
Word *line_texts_from_chain(Word chain);

// The fold depth of a line of an editor's or tracer's record (0: visible).
int views_fold_depth(const Word *rec, int line);
// Visible lines between the top line and line (negative above the top line).
int jedit_visible_offset(const Word *rec, int line);
// The line shown in a row: the row-th unfolded line from the top line (the line count beyond).
int jedit_line_at_offset(const Word *rec, int row);

// For the window shown in hwnd (system error 91 when it is not a table window).
int jwm_line_to_row(int32_t hwnd, int line);
int jwm_row_to_line(int32_t hwnd, int row);
// The buffer line of a row, at most the last line.
int jwm_window_to_buffer_line(int32_t hwnd, int row);
int jwm_next_visible_line(int32_t hwnd, int line);
