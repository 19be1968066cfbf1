// Web and mail links in a line of text: finding the link under a column, and launching one.
//
// Routines: link_find_prefix, link_at_column, link_take (the 255-character link_buffer),
// link_at_point (a pixel point of a table window through its cells, view origin and line text),
// link_open and link_run_mail (only http/https addresses, "www." as http, and mailto:local@domain
// reach the shell's open; the host's mail handler when installed).
#pragma once

#include <cstddef>
#include <cstdint>

// The longest link copied into link_buffer (characters, without the terminating 0).
const int LINK_MAX = 255;
// The text of the last link found by link_take (0-terminated).
extern char32_t link_buffer[LINK_MAX + 1];

// The position of the first link prefix ("http://", "https://", "mailto:", "www.") in the n
// characters of text that is not preceded by a letter, a digit or a link character; -1 when
// none. The prefix's length goes to *prefix_length. Of two prefixes at one place the earlier in
// that list is taken.
long link_find_prefix(const char32_t *text, size_t n, int *prefix_length);
// The length of the link of the line (n characters) whose columns hold column, 0 when none; its
// first column goes to *start.
int link_at_column(const char32_t *line, size_t n, int column, int *start);
// link_at_column, then a link of 1 to LINK_MAX characters is copied into link_buffer; a longer
// one is reported with its length and the buffer is left alone.
int link_take(const char32_t *line, size_t n, int column, int *start, int *end);

// The link under a pixel point of the table window of row (the window's cells, its view origin
// and its kind's line text): as link_take, with start and end as window columns.
int link_at_point(int row, int32_t x, int32_t y, int *start, int *end);

// The host's mail handler (text, address): installed by an embedding host.
typedef void (*LinkHostFn)(const char16_t *text, const char16_t *address);
// Launches a link: "http://" and "https://" addresses, and "www." texts as http addresses, go
// to the shell's open; a text holding "mailto:" or "@" goes to link_run_mail; nothing else is
// opened.
void link_open(const char32_t *text, size_t n, LinkHostFn host);
// A mail link: to the host's handler when there is one, else to the shell's open, and then
// only as mailto:local@domain with letters, digits and ".-_+%" on both sides.
void link_run_mail(const char32_t *text, size_t n, LinkHostFn host);
