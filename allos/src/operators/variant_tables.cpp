// The option tables of the variant operator's users and the value tables their handlers look
// names up in, as data. Option codes run from 1 in the order given; value codes are as given.
// The encoding names are the text-file functions' EncodingCode values (16 added: with a
// byte-order mark); one table serves ⍠ and those functions.
//
// Every OptionTable and value table (JsonOptionTable … EncodingValueTable), and VariantUserTable.
#include "operators/variant.h"

#include <string>

// A row with the name's length counted from its text.
static constexpr OptionRow row(int32_t code, const char32_t *name) {
    return {code, (int64_t)std::char_traits<char32_t>::length(name), name};
}
static constexpr OptionRow END = {0, 0, nullptr};

// ⎕JSON options.
const OptionRow JsonOptionTable[] = {
    row(1, U"Format"), row(2, U"Compact"), END,
};
// ⎕R and ⎕S options.
const OptionRow SearchOptionTable[] = {
    row(1, U"Mode"), row(2, U"DotAll"), row(3, U"EOL"), row(4, U"NEOL"), row(5, U"ML"),
    row(6, U"Greedy"), row(7, U"IC"), row(8, U"OM"), row(9, U"InEnc"), row(10, U"OutEnc"),
    row(11, U"Enc"), row(12, U"ResultText"), row(13, U"Optimise"), row(14, U"UCP"), END,
};
// ⎕CSV options.
const OptionRow CsvOptionTable[] = {
    row(1, U"Invert"), row(2, U"Separator"), row(3, U"Widths"), row(4, U"Decimal"),
    row(5, U"Thousands"), row(6, U"Trim"), row(7, U"Ragged"), row(8, U"Fill"), row(9, U"Records"),
    row(10, U"Overwrite"), row(11, U"LineEnding"), END,
};
// ⎕XML options.
const OptionRow XmlOptionTable[] = {
    row(1, U"Whitespace"), row(2, U"Markup"), row(3, U"UnknownEntity"), END,
};
// ⎕NINFO options.
const OptionRow NinfoOptionTable[] = {
    row(1, U"Wildcard"), row(2, U"Follow"), END,
};
// ⎕ED options.
const OptionRow EdOptionTable[] = {
    row(1, U"ReadOnly"), row(2, U"EditName"), END,
};
// ⎕FCREATE options.
const OptionRow FcreateOptionTable[] = {
    row(1, U"J"), row(2, U"C"), row(3, U"Z"), row(4, U"S"), row(5, U"U"), row(6, U"B"), END,
};
// ⎕FTIE and ⎕FSTIE options (the common tie routine).
const OptionRow TieOptionTable[] = {
    row(1, U"Frozen"), row(2, U"Concurrent"), row(3, U"ReadOnly"), END,
};
// ⎕FCOPY options.
const OptionRow FcopyOptionTable[] = {
    row(1, U"J"), row(2, U"C"), row(3, U"Z"), row(4, U"S"), row(5, U"U"), row(6, U"B"),
    row(7, U"Timeout"), row(8, U"RawMode"), END,
};
// ⎕FCHK options.
const OptionRow FchkOptionTable[] = {
    row(1, U"Task"), row(2, U"Repair"), row(3, U"Force"), row(4, U"Concurrent"),
    row(5, U"DebugOpt"), END,
};
// .NET members and constructors (external functions, ⎕NEW).
const OptionRow NetOptionTable[] = {
    row(1, U"OverloadTypes"), row(2, U"CastToTypes"), END,
};

// ⎕ED EditName.
const OptionRow EdEditNameValueTable[] = {
    row(0, U"Default"), row(1, U"Allow"), row(2, U"Disallow"), END,
};
// ⎕FCHK Task.
const OptionRow FchkTaskValueTable[] = {
    row(1, U"Scan"), row(2, U"Rebuild"), row(3, U"Map"), END,
};
// ⎕XML Whitespace.
const OptionRow XmlWhitespaceValueTable[] = {
    row(1, U"Preserve"), row(2, U"Strip"), row(3, U"Trim"), END,
};
// ⎕XML Markup.
const OptionRow XmlMarkupValueTable[] = {
    row(1, U"Preserve"), row(2, U"Strip"), END,
};
// ⎕XML UnknownEntity.
const OptionRow XmlUnknownEntityValueTable[] = {
    row(1, U"Preserve"), row(4, U"Replace"), END,
};
// the encoding names of the text-file functions and of InEnc, OutEnc and Enc of ⎕R and ⎕S.
const OptionRow EncodingValueTable[] = {
    row(0, U"Implied"), row(3, U"UTF-8"), row(19, U"UTF-8-BOM"), row(3, U"UTF-8-NOBOM"),
    row(20, U"UTF-16LE"), row(20, U"UTF-16LE-BOM"), row(4, U"UTF-16LE-NOBOM"),
    row(21, U"UTF-16BE"), row(21, U"UTF-16BE-BOM"), row(5, U"UTF-16BE-NOBOM"), row(20, U"UTF-16"),
    row(20, U"UTF-16-BOM"), row(4, U"UTF-16-NOBOM"), row(22, U"UTF-32LE"),
    row(22, U"UTF-32LE-BOM"), row(6, U"UTF-32LE-NOBOM"), row(23, U"UTF-32BE"),
    row(23, U"UTF-32BE-BOM"), row(7, U"UTF-32BE-NOBOM"), row(22, U"UTF-32"),
    row(22, U"UTF-32-BOM"), row(6, U"UTF-32-NOBOM"), row(1, U"ASCII"), row(2, U"Windows-1252"),
    row(2, U"ANSI"), row(3, U"UTF8"), row(19, U"UTF8-BOM"), row(20, U"UTF16LE"),
    row(20, U"UTF16LE-BOM"), row(21, U"UTF16BE"), row(21, U"UTF16BE-BOM"), END,
};

// Token codes are 239 minus the name's code byte in the system-name table.
const VariantUser VariantUserTable[] = {
    {u"⎕JSON", 239 - 0x10, JsonOptionTable, 1},
    {u"⎕R", 0, SearchOptionTable, 1},
    {u"⎕S", 0, SearchOptionTable, 1},
    {u"⎕CSV", 239 - 0x0F, CsvOptionTable, 1},
    {u"⎕XML", 239 - 0x1A, XmlOptionTable, 0},
    {u"⎕NINFO", 239 - 0x17, NinfoOptionTable, 1},
    {u"⎕ED", 239 - 0x49, EdOptionTable, 0},
    {u"⎕FCREATE", 239 - 0x5A, FcreateOptionTable, 1},
    {u"⎕FTIE", 239 - 0x4C, TieOptionTable, 0},
    {u"⎕FSTIE", 239 - 0x4D, TieOptionTable, 0},
    {u"⎕FCOPY", 239 - 0x1C, FcopyOptionTable, 1},
    {u"⎕FCHK", 239 - 0x1B, FchkOptionTable, 1},
    {u"⎕NEW", 239 - 0x24, NetOptionTable, 1},
    {u".NET members", 0, NetOptionTable, 1},
};
const int VARIANT_USERS = (int)(sizeof VariantUserTable / sizeof VariantUserTable[0]);
