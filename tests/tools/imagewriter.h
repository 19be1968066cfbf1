// The test writer of workspace images of other versions: it turns the bytes of an image that
// ws_save_file wrote into the image an older interpreter would have written of the same heap,
// so that the reader's translations can be tested on files this project makes itself.
//
// Images are byte strings as read from the file. Only what the reader can tell apart is
// rewritten: the version bytes, the short header of versions below 0x0F02, and the block
// layouts that a step of the upgrade ladder changes where the older layout is known.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The image of a workspace saved by this build (format 3, one area, machine byte order) as an
// image of version (0x0B00 to 0x1003): bytes 2-3, the short header below 0x0F02 (the base word
// after the 8 leading bytes, register-file words 0 and 1 holding -T and R, one word more after
// the heap when root slot 16 is set), and bit 30 of the symbol entries inverted where the
// ladder's 0x0B0C step inverts it back. A narrow image (image_narrow's) gets its short header in
// 4-byte words; versions up to 0x0B0C give an empty string for it.
std::string image_of_version(const std::string &image, uint16_t version);

// The live heap's trap-level records that localisation frames keep as ⎕TRAP's outer value made
// plain tables again (the layout before 0x0D08): the record's first item takes its place.
// Answers the number of records replaced.
int heap_plain_trap_levels();

// The live heap's dfn blocks made blocks of the older layout (14 counted slots, 29 words) where
// their word 19 is empty, every reference moved to the older block. Answers how many.
int heap_old_dfn_blocks();

// The live heap made what the classic edition would have saved of it, in place: token lines
// (the current line, lines of function frames and dfn blocks) retyped to element type 0, every
// other character array whose characters all have ⎕AVU positions (AvuTable) and whose type is
// not fixed held as those positions (element type 0), and every 16-bit symbol name of such
// characters held as 8-bit positions (the bridge's hidden names as their ASCII letters, table
// heads as 0xFF). Save it afterwards and pass the image to image_classic.
void heap_classic();
// The image of a heap that heap_classic made, marked as saved by the classic edition.
std::string image_classic(const std::string &image);

// The image of a workspace saved by this build as a 32-bit edition would have written it in
// the machine's byte order, or with foreign set in the other byte order: 4-byte words, every
// block in its 32-bit layout (the inverse of the widening), a free block first, positions and
// token links moved back by the growth of their code blocks' headers. Empty when the heap holds
// what a 32-bit image cannot (the fault is in narrow_writer_fault).
std::string image_narrow(const std::string &image, bool foreign = false);
extern std::string narrow_writer_fault;

// The image of a workspace saved by this build as an interpreter of the other byte order holds
// it: every block in that order (see foreignwriter.cpp), the header's architecture byte marked.
// Empty when a block has no form in that order (the fault is in foreign_writer_fault).
std::string image_foreign(const std::string &image);
extern std::string foreign_writer_fault;

// The steps of image_foreign that the narrow writer shares. foreign_block turns one native
// block (its pointers as the image holds them) into the other order in place; frame_line: it
// is a line a function frame saved; line_delta: how far a line-table entry's offset lies before
// its line's end in this block (not 0 only for the narrow writer). Answers the fault, or empty.
std::string foreign_block(int64_t *block, bool frame_line, int64_t line_delta);
// The register file's words (129, native) in the other order.
void foreign_register_file(int64_t *words);
// The lines (block addresses) that the function frames of a native heap of words words saved.
std::set<int64_t> foreign_frame_lines(const int64_t *heap, int64_t words);

// The workspace of the round trips through the writers' images (every element type,
// namespaces, a dfn, defined functions and a suspended one) and the lines that show it.
extern const std::vector<std::u16string> ImageRoundTripSetup;
extern const std::vector<std::u16string> ImageRoundTripProbe;

// The workspace of the round trips through classic images (names and characters that have
// classic positions, a dfn, a namespace, a suspended function) and the lines that show it.
extern const std::vector<std::u16string> ClassicRoundTripSetup;
extern const std::vector<std::u16string> ClassicRoundTripProbe;
