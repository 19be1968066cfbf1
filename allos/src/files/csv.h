// ⎕CSV: delimited and fixed-width text to arrays (monadic, import) and arrays to such text
// (dyadic, export), with the options given through ⍠ (csv_).
//
// Import reads records from a named file (text_read_file), a native tie (its own 4096-byte
// pieces through the text codecs), a character vector or a vector of lines; splits them into
// fields (quoting, Trim, fixed widths); converts each kept column by its type; and shapes the
// columns by Invert, with the header row when asked. Export writes a matrix or a vector of
// columns, optionally under a header, into a result, appended to a tie (ntie_write) or to a
// named file (text_write_file, so a failure or a kill leaves the old file or the whole new one).
//
// While either runs, nothing is allocated in the workspace: fields, stored texts, columns and
// output are kept in C-heap buffers (doubling as they fill), so the arguments' data stay where
// they are; the arrays are made at the end. An error hook frees the buffers.
//
// Numbers are read and written in the C locale whatever the process locale ('¯' is no minus
// sign in a field). Negative numbers are written with 17 significant digits and others with 16,
// which is not round-trip exact for every double.
//
// Errors come from source "textfile" with the CSV detail rows; positions are " in record R" or
// " in record R, field F", counted from ⎕IO.
//
// Routines: quad_csv, csv_option; import from a file, a tie, a text or lines (the readers
// csv_string_next_char, csv_lines_next_char, csv_tie_next_char; csv_next_char, csv_read_field,
// csv_read_record, csv_store_field, csv_parse_number); export to a result, a tie or a file
// (csv_write_record, csv_write_text, csv_write_number; the writers csv_text_put_char,
// csv_tie_put_char). C-heap buffers are freed by an error hook.
#pragma once

void quad_csv();
