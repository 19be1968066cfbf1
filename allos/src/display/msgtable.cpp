// The error message table: 565 rows in 30 categories.
//
// A row is the detail code that err_raise takes. Rows number the messages of categories 0-29 in
// order from 1 (row 0 is the pass-through "%ls"), so a row is its category's first row plus its
// ENX minus 1; DmxRowTable is computed from the lists when the program is compiled, so no start-up
// step numbers them and no error can come before the numbering. Callers name rows by number:
// the order of categories and messages is fixed, and tests check it.
//
// Routines: DmxCategoryTable, DmxRowTable, dmx_message_format; dmx_message_table (I-beam 2031 with
// 2); the message of the last error (dmx_format_inserts, the error trap's insert formatter;
// dmx_last_message, dmx_set_last_message).
#include "sysfns/errtext.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/ws.h"

// Category 1 "General", rows 1 to 80.
static const char16_t *const Msg1[] = {
    u"Divide by zero",
    u"Invalid use of variant%ls",
    u"Out of memory",
    u"%ls not supported on this platform",
    u"Invalid I-Beam function selection",
    u"Can't change nameclass on assignment",
    u"Invalid modified assignment, or an attempt was made to change nameclass on assignment",
    u"Invalid seed value",
    u"Invalid error number for signal",
    u"Unexpected name in signalled ⎕DMX specification",
    u"Duplicate name in signalled ⎕DMX specification",
    u"Unexpected value in signalled ⎕DMX specification",
    u"Incorrect ⎕DMX specification format",
    u"Cannot provide a left argument with the given right argument",
    u"A signalled message must be a character vector or scalar",
    u"The selected random number generator is not implemented on this platform",
    u"Roll right argument must consist of non-negative integer(s)",
    u"Deal left argument must be non-negative",
    u"Deal right argument must be greater than or equal to the left argument",
    u"The selected random number generator does not produce a sufficient range of values",
    u"Invalid random number generator selected",
    u"No result was provided when the context expected one",
    u"The function requires a left argument",
    u"The function does not take a left argument",
    u"Invalid use of variant: bad option value",
    u"An error occurred creating the ⎕DMX information",
    u"Deal right argument must be non-negative",
    u"Cannot :Hold within high priority callback",
    u"Cannot TSYNC within high priority callback",
    u"Cannot fork with more than one APL thread",
    u"Unable to format result",
    u"Argument must be single",
    u"Argument must be positive",
    u"Argument must be a symbol name",
    u"External function no longer exists",
    u"Unicode character ⎕UCS %lu has no equivalent in Classic (not in ⎕AVU)",
    u"%ls",
    u"%ls is not a function",
    u"Repeated axis",
    u"Function tree too deep or contains cycle",
    u"Invalid left argument",
    u"Invalid right argument",
    u"Invalid axis",
    u"Missing right argument",
    u"Invalid date/time",
    u"Rank of resultant array would exceed maximum permitted",
    u"Execute did not return a result",
    u"Argument must be non-empty",
    u"Left argument must be non-empty",
    u"Right argument must be non-empty",
    u"The CPU does not have the required SSE instructions",
    u"It must be that either the left and right frames match or one of them has length 0",
    u"File name is too long",
    u"Use of Interface is inappropriate",
    u"Use of Instance is inappropriate",
    u"Use of ⎕SE is inappropriate",
    u"Use of # is inappropriate",
    u"Use of ⎕DM is inappropriate",
    u"Argument type only supported for Classic versions",
    u"I-Beam function %d has been withdrawn",
    u"I-Beam function %d is not supported by this interpreter",
    u"Operation cannot be completed with an \"external\" call on the stack",
    u"Command interpreter failed to start",
    u"Output truncated: line too long",
    u"Command interpreter failed to execute command",
    u"Command interpreter returned failure code %d",
    u"⎕RL indexed and selective assignment is not permitted",
    u"Invalid UTF-8 sequence",
    u"The program could not be created",
    u"The name is too long",
    u"Right operand: no result",
    u"Right operand: not boolean",
    u"Right operand and argument ranks differ",
    u"Right operand and argument lengths differ",
    u"Array left argument conflicts with array left operand",
    u"I-Beam function %d is being removed. Act now to save it!",
    u"Right operand rank too high",
    u"Unable to generate an initial random value because the system RNG is not available; ⎕RL must be set to provide an initial seed value",
    u"Left argument must be less than 2147483.648 seconds (2*31 milliseconds)",
    u"There is not enough space in the %ls buffer. Increase the %ls setting",
    nullptr,
};
// Category 2 "Gui", rows 81 to 92.
static const char16_t *const Msg2[] = {
    u"%ls%ls",
    u"There was an error processing the property at position %i of the right argument",
    u"Font specifier must be a character scalar or vector or an object reference",
    u"RTFText must be a vector of 8 bit characters",
    u"⎕DQ can only process objects created on the same thread",
    u"Invalid property name: %ls",
    u"Invalid argument passed at position %i: character array expected",
    u"Invalid argument passed at position %i: numeric value or ICON object expected",
    u"This object cannot be saved to this type of file",
    u"This property cannot be set on this type of object",
    u"The object name is too long",
    u"The event contains an invalid object or event name",
    nullptr,
};
// Category 3 "Numeric conversion", rows 93 to 102.
static const char16_t *const Msg3[] = {
    u"Invalid value",
    u"Value out of range",
    u"The specified array is too large for this operation",
    u"32-bit interpreter limit",
    u"Numeric value required",
    u"Character value required",
    u"Ref not allowed here",
    u"Boolean result required from guard or control structure expression",
    u"Boolean singleton value required",
    u"Invalid floating point number (NaN?) encountered",
    nullptr,
};
// Category 4 "Internal", rows 103 to 107.
static const char16_t *const Msg4[] = {
    u"\"%ls\" is false",
    u"Impossible conversion criteria",
    u"Arithmetic overflow",
    u"Display encountered an unexpected element type within an array",
    u"%ls",
    nullptr,
};
// Category 5 ".NET interface", rows 108 to 113.
static const char16_t *const Msg5[] = {
    u"Only IDispatch can be obtained from a .NET object",
    u"A .NET exception has occurred. Check ⎕EXCEPTION for details",
    u"The .NET framework does not provide a function for this operation",
    u"There are no constructors available for the specified type",
    u"Can't fork with active bridge",
    u"Array must be a namespace reference or nested array",
    nullptr,
};
// Category 6 "Object oriented programming", rows 114 to 116.
static const char16_t *const Msg6[] = {
    u"Access error: %ls",
    u"There were errors processing the script",
    u"No matching constructor",
    nullptr,
};
// Category 7 "Core to aplcore conversion", rows 117 to 128.
static const char16_t *const Msg7[] = {
    u"Invalid workspace address in core",
    u"Workspace structure in core has wrong length",
    u"Conversion of 64 bit core using 32 bit APL not supported",
    u"Problem with left argument",
    u"Problem with right argument",
    u"Core file is empty",
    u"Not enough address space to map core file",
    u"Not a proper core file",
    u"Core does not contain Quorva's own address block",
    u"Cannot extract workspace information",
    u"Failed to completely write the new aplcore",
    u"Operation not allowed in post-mortem mode",
    nullptr,
};
// Category 8 "XML conversion", rows 129 to 172.
static const char16_t *const Msg8[] = {
    u"Invalid left argument%ls",
    u"Invalid right argument%ls",
    u"Array has invalid number of columns%ls",
    u"Unterminated comment%ls",
    u"Unterminated <![CDATA[%ls",
    u"Too many levels of nesting%ls",
    u"Invalid character%ls",
    u"Unterminated markup%ls",
    u"Unterminated processing instruction%ls",
    u"Invalid '--' in comment%ls",
    u"'>' expected%ls",
    u"Attribute, '>' or '/>' expected%ls",
    u"Invalid ']]>'%ls",
    u"Invalid entity reference%ls",
    u"Unterminated character reference%ls",
    u"Invalid character reference%ls",
    u"Invalid character from character reference%ls",
    u"Tag mismatch%ls",
    u"Tag imbalance%ls",
    u"'=' expected%ls",
    u"Quote expected at start of attribute value%ls",
    u"Unterminated attribute value%ls",
    u"'<' not allowed in attribute value%ls",
    u"Numeric value expected in level column%ls",
    u"Level must be a non-negative value%ls",
    u"Outer level must be 0%ls",
    u"Level increment must be no greater than 1%ls",
    u"Character vector expected in tag column%ls",
    u"Invalid attribute array%ls",
    u"Attribute list should have two columns%ls",
    u"Attribute list but no tag%ls",
    u"Character vector expected for attribute name%ls",
    u"Zero-length attribute name%ls",
    u"Invalid attribute name%ls",
    u"Numeric scalar or character vector expected for attribute value%ls",
    u"Invalid xml:space attribute value%ls",
    u"Numeric scalar or character vector expected in data column%ls",
    u"Invalid character in data%ls",
    u"Numeric value expected in type column%ls",
    u"Invalid tag name%ls",
    u"Invalid character in attribute value%ls",
    u"Orphaned data%ls",
    u"Invalid option name%ls",
    u"Invalid option value%ls",
    nullptr,
};
// Category 9 "Search Replace", rows 173 to 211.
static const char16_t *const Msg9[] = {
    u"Invalid escape sequence in transformation string",
    u"Regular expression %d (indexed from 0), offset %d: %ls",
    u"Regular expression optimisation: %ls",
    u"Option '%ls': invalid value",
    u"Option '%ls': only allowed with search",
    u"Option '%ls': only allowed with replace",
    u"Option '%ls': not allowed in line mode",
    u"Internal error %d",
    u"'%ls': invalid subpattern name",
    u"Text too long",
    u"Input stream not tied",
    u"Output stream not tied",
    u"Input stream error",
    u"Output array cannot be written to a stream",
    u"Invalid regular expression format",
    u"Invalid transformation format",
    u"Invalid output destination",
    u"Invalid input source",
    u"Execution cannot resume because the version of the PCRE library has changed",
    u"Unicode to UTF-8 translation error",
    u"UTF-8 to Unicode translation error",
    u"Output stream translation error",
    u"Non-Unicode interpreter: invalid character \\x{%x} in result",
    u"Unterminated sequence in transformation string",
    u"Subpattern reference out of range in transformation string",
    u"Invalid numeric in transformation string",
    u"Name expected between '<' and '>' in transformation string",
    u"Invalid subpattern name in transformation string",
    u"Invalid character in input stream",
    u"Too many regular expressions",
    u"Too many blocks",
    u"Too many subpatterns",
    u"Transformation function should return a value",
    u"Transformation function should return a character vector",
    u"Cannot optimise: %ls",
    u"Invalid option value",
    u"Invalid hexadecimal codepoint",
    u"Invalid pattern: %ls",
    u"Regex support is not implemented on this platform",
    nullptr,
};
// Category 10 "Component file system", rows 212 to 314.
static const char16_t *const Msg10[] = {
    u"Tie number not in use",
    u"Tie number in use",
    u"Invalid tie number",
    u"File already tied",
    u"Too many tied files",
    u"File must be exclusively tied",
    u"File opened read-only",
    u"File opened read-only because of the file architecture",
    u"File exists",
    u"Unable to create file",
    u"Unable to open file",
    u"Not a component file (bad magic number)",
    u"Not a component file (too short)",
    u"Unsupported archaic file architecture",
    u"Incompatible file architecture",
    u"Incompatible journal detected",
    u"Damaged free tree",
    u"Damaged component tree",
    u"FCHK was previously unable to recover this component",
    u"Incorrect passnumber",
    u"Prohibited by access matrix",
    u"Unable to read file status",
    u"Unable to read file header",
    u"Unable to read expected data",
    u"Unable to read free tree",
    u"Component contains an array which was created by a later version of the interpreter and is unsafe to read",
    u"Invalid length in component header",
    u"Write access required for exclusive tie",
    u"Write access required - journal present",
    u"Write access required - file needs to be converted",
    u"File must be exclusively tied to adjust file header structure",
    u"Unable to write component data",
    u"File size limit reached",
    u"Unable to free space within file",
    u"Unable to free an index block",
    u"Insufficient space in file",
    u"Unable to delete file",
    u"Cannot exceed maximum component number",
    u"Unable to rename file",
    u"Unable to read one or more components whilst adding checksums",
    u"Unable to write journal",
    u"Unable to manipulate file descriptor",
    u"Unable to lock file",
    u"Unable to seek in file",
    u"Unable to checksum - invalid block length",
    u"Invalid left argument",
    u"Invalid right argument",
    u"Invalid filename",
    u"Invalid component number",
    u"No such component",
    u"Too few components in file",
    u"File name mismatch",
    u"Invalid passnumber",
    u"The 'concurrent' option may only be used for validation",
    u"File not checksummed",
    u"Invalid file size",
    u"Option invalid with small span files",
    u"Component too big for a small span file",
    u"One or more components would become too big for a small span file",
    u"Duplicated option",
    u"Invalid option",
    u"Invalid option value",
    u"Invalid journaling level",
    u"Selected journaling level requires checksumming",
    u"Invalid checksumming level",
    u"File too big",
    u"File name buffer overflow",
    u"Unable to compact file",
    u"Component checksum mismatch",
    u"User number override active: no access to other user's files",
    u"Invalid access matrix specification",
    u"File is read only due to an architectural conflict but write access is required for exclusive access",
    u"A name in the directory is too long",
    u"A name in the directory contains an invalid character",
    u"A name in the directory contains a Unicode character - Classic interpreter limitation",
    u"File error - invalid value in access matrix",
    u"Property name(s) or name/value pair(s) expected in left argument",
    u"Invalid property name",
    u"Invalid property value",
    u"Duplicated property setting",
    u"Filename and optional file size limit expected in left argument",
    u"Invalid tree number",
    u"Tie numbers or two-row matrix of tie numbers and passnumbers expected in right argument",
    u"Tie number and optional passnumber expected in right argument",
    u"Tie number and optional address size expected in right argument",
    u"Tie number, component number and optional passnumber expected in right argument",
    u"Tie number, component count and optional passnumber expected in right argument",
    u"Invalid span size",
    u"Invalid component count",
    u"Not a component file (nascent)",
    u"Component file does not support transactions",
    u"Operation disallowed whilst a transaction is taking place",
    u"Transactioning only supported in 64-bit, journaled and checksummed component files",
    u"No transaction ID is set",
    u"File still contains data from transaction %ls which should be removed by the server",
    u"File must be tied in 'Frozen' mode",
    u"Unsupported transaction type",
    u"This file must be converted to a large-span file or tied using the ReadOnly variant option",
    u"Invalid transaction level",
    u"Invalid compression level",
    u"File type does not allow compression to be set",
    u"Invalid file type whilst compression is set",
    u"External variables do not support namespaces",
    nullptr,
};
// Category 11 "Native files", rows 315 to 387.
static const char16_t *const Msg11[] = {
    u"Invalid left argument",
    u"Invalid right argument",
    u"Invalid tie number",
    u"Unable to create file",
    u"Unable to delete file",
    u"File name mismatch",
    u"Unable to manipulate file descriptor",
    u"File already tied",
    u"Unable to read file status",
    u"Unable to lock file",
    u"Tie number not in use",
    u"Unable to open file",
    u"Unable to read expected data",
    u"Unable to seek in file",
    u"Tie number in use",
    u"Too many tied files",
    u"Unable to truncate file",
    u"Unable to write to file",
    u"Invalid element count",
    u"Invalid file offset",
    u"Invalid length",
    u"Invalid conversion code",
    u"Invalid mode",
    u"Invalid lock type",
    u"Invalid timeout",
    u"The total number of bits in the right argument is not an exact multiple of the number of bits in the type given in the left argument",
    u"Left argument should be a character array",
    u"Invalid left argument: three elements only allowed with Classic Edition",
    u"Invalid left argument: 163 82 expected in the second and third elements",
    u"Translate vector should have 256 elements",
    u"Translate vector element value out of range",
    u"Missing left argument",
    u"Name too long",
    u"Left argument array could not be converted to the requested type",
    u"Array too large",
    u"Missing filename",
    u"Invalid directory name",
    u"Invalid file or directory name",
    u"Unable to delete directory",
    u"Directory exists",
    u"Unable to create directory",
    u"Unable to modify file or directory",
    u"Invalid user name",
    u"Invalid group name",
    u"Unable to normalise the file or directory name",
    u"Right argument should be file name and optional flags",
    u"Left argument should be content, optional encoding and optional line ending",
    u"Invalid file name",
    u"Invalid file encoding type",
    u"Unable to decode the file",
    u"Unable to encode the file",
    u"Invalid text array",
    u"Invalid line ending",
    u"NEL line ending (133) not supported by the selected file encoding",
    u"Option '%ls': invalid value",
    u"Invalid character value for variant option",
    u"Invalid numeric value for variant option",
    u"Option 'Ragged' requires column specification",
    u"The escape character may not be used as the field separator",
    u"Invalid CSV source in right argument",
    u"Invalid CSV source type in right argument",
    u"Invalid column description in right argument",
    u"Invalid header specification in right argument",
    u"Invalid CSV destination in right argument",
    u"Invalid field value%ls",
    u"Field too long%ls",
    u"Incorrect record length%ls",
    u"Unexpected end of input%ls",
    u"Invalid field format%ls",
    u"Invalid number of fields%ls",
    u"Non-numeric data%ls",
    u"Inconsistent column count",
    u"Inconsistent row count",
    nullptr,
};
// Category 12 "Name association", rows 388 to 392.
static const char16_t *const Msg12[] = {
    u"Shared library could not be loaded%ls%ls",
    u"Bad parameter specification: %ls",
    u"The specified function could not be found",
    u"Callback is not a function",
    u"Callback is not a function name",
    nullptr,
};
// Category 13 "File mapping", rows 393 to 412.
static const char16_t *const Msg13[] = {
    u"Cannot map file",
    u"GetFileSizeEx() failed",
    u"File too big",
    u"File too small",
    u"Too many boolean elements",
    u"Cannot unmap file",
    u"Cannot map pages",
    u"Cannot synchronise file",
    u"Flushing file to disk failed",
    u"Shape needs to be fully specified",
    u"File name must be a  character vector",
    u"Right argument must be a vector",
    u"Right argument has too many elements",
    u"Access code must be 'R' or 'W'",
    u"Offset must be numeric and a multiple of page size",
    u"Offset with 'W' not supported",
    u"Offset alignment must be a multiple of the word size (8 on 64 bit versions)",
    u"Offset exceeds file size",
    u"Left argument must have 1 to 16 elements",
    u"Only one undefined shape element allowed in left argument",
    nullptr,
};
// Category 14 "OLE", rows 413 to 422.
static const char16_t *const Msg14[] = {
    u"%ls",
    u"The CLSID is not in a valid format",
    u"Cannot resolve name to a CLSID",
    u"There is no class factory for the server",
    u"There is no type library for the server",
    u"There is no running instance of the server",
    u"There is no IDispatch available from the server",
    u"There is not enough memory",
    u"There was a problem creating the object",
    u"This property can only be accessed with indexers",
    nullptr,
};
// Category 15 "Data exchange", rows 423 to 435.
static const char16_t *const Msg15[] = {
    u"Array is from a later version of APL",
    u"Read function terminated early. End of file",
    u"Read function returned error",
    u"Write function terminated early",
    u"Write function returned error",
    u"Array cannot be serialised",
    u"Incoming array is invalid",
    u"Namespace is not self contained",
    u"Attempt to pass complex array",
    u"DECF will not fit into a double",
    u"Function is too old to convert with this version of APL",
    u"Object oriented namespace cannot be serialised",
    u"GUI Object cannot be serialised",
    nullptr,
};
// Category 16 "Profiling", rows 436 to 437.
static const char16_t *const Msg16[] = {
    u"Cannot change timer without first clearing collected data",
    u"No timer in use",
    nullptr,
};
// Category 17 "Data compression", rows 438 to 448.
static const char16_t *const Msg17[] = {
    u"Invalid left argument",
    u"Invalid compression library",
    u"Compression level cannot be specified for this compression library",
    u"Data too long for selected compressor",
    u"Invalid right argument",
    u"Invalid compressed data",
    u"Invalid compressed data and/or mismatched left argument",
    u"Compression library ran out of memory",
    u"Compression library reported an unexpected error",
    u"Invalid compression level",
    u"Unable to decompress the source of a scripted object",
    nullptr,
};
// Category 18 "Isolates and futures", rows 449 to 452.
static const char16_t *const Msg18[] = {
    u"Future has no value",
    u"%ls",
    u"invalid assignment into an isolate",
    u"isolate function %ls does not exist or is not valid",
    nullptr,
};
// Category 20 "Word expansion", rows 453 to 461.
static const char16_t *const Msg20[] = {
    u"Left argument is not NOCMD or SHOWERR or UNDEF",
    u"Left argument has more than 1 numeric",
    u"Left argument numeric value has more than 1 element",
    u"Left argument contains non simple array",
    u"Number of result elements not as requested",
    u"Unexpected failure to convert argument to or from UTF-8",
    u"Word expansion failed",
    u"Right argument not character",
    u"Element of right argument not vector",
    nullptr,
};
// Category 21 "Data binding", rows 462 to 466.
static const char16_t *const Msg21[] = {
    u"Binding types cannot be redefined",
    u"The variable's name is too long",
    u"Cannot change rank of a databound array",
    u"Cannot change the number of columns in a databound matrix",
    u"Cannot databind to an array with rank greater than two",
    nullptr,
};
// Category 22 "External workspace", rows 467 to 484.
static const char16_t *const Msg22[] = {
    u"Not supported on 32 bit or Classic Editions",
    u"Does not allow GUI",
    u"Unexpected illegal data",
    u"Filename should be a vector",
    u"Left argument should be a slot identifier",
    u"Right argument should be an empty vector",
    u"Right argument should be a slot identifier and a file name",
    u"Right argument should be a vector of file names",
    u"More filenames than are supported",
    u"Failed to unload one or more existing files",
    u"List of names contains invalid name",
    u"List of names can be a vector of vectors or a matrix",
    u"List of names must be character",
    u"Cannot obtain memory statistics from operating system",
    u"Operating system has provided more information than can be processed",
    u"External workspace unusable",
    u"External workspace failed to load: unsuitable address",
    u"External workspace failed to map",
    nullptr,
};
// Category 23 "Development environment", rows 485 to 485.
static const char16_t *const Msg23[] = {
    u"The editor can only be used within a Session",
    nullptr,
};
// Category 24 "JSON conversion", rows 486 to 511.
static const char16_t *const Msg24[] = {
    u"Unexpected end of input",
    u"End of input expected%ls",
    u"Invalid character%ls",
    u"Invalid number%ls",
    u"Number out of range%ls",
    u"Invalid string%ls",
    u"Invalid hexadecimal digit%ls",
    u"Invalid UTF-16 encoding%ls",
    u"Invalid array%ls",
    u"Invalid object%ls",
    u"Output failure",
    u"%ls cannot be converted to JSON (⎕IO=%d)",
    u"Invalid matrix or sub-matrix%ls",
    u"Level must be a non-negative integer%ls",
    u"Level 0 expected%ls",
    u"Non-zero level expected%ls",
    u"Level increment must be no greater than 1%ls",
    u"Invalid level increment%ls",
    u"Name must be a character vector or scalar%ls",
    u"Name not expected%ls",
    u"Type must be an integer%ls",
    u"Invalid type%ls",
    u"Value does not match the specified type%ls",
    u"Conversion format does not support tolerance of invalid data",
    u"Circular namespace reference",
    u"Invalid left argument",
    nullptr,
};
// Category 25 "Compiler", rows 512 to 513.
static const char16_t *const Msg25[] = {
    u"Nameclass of non-local name has changed since compilation%ls",
    u"Detected bytecode from a previous version; please uncompile and recompile",
    nullptr,
};
// Category 26 "Load and save", rows 514 to 556.
static const char16_t *const Msg26[] = {
    u"Windows are open",
    u"Variables are shared",
    u"Connection exists to an external object in session namespace",
    u"In session namespace",
    u"State indicator contains a session namespace",
    u"OLE clients are attached",
    u"Threads are running",
    u"Mapped files are present",
    u"# is referenced by session namespace",
    u"Session namespace is referenced by #",
    u"Active calls to or from external functions or certain callbacks are present",
    u"There are pendent compiled functions",
    u"An external workspace is present",
    u"File exists",
    u"File exists and is not a workspace or session file",
    u"File could not be created",
    u"Open file limit has been reached",
    u"Write failed",
    u"Workspace not found",
    u"Not a workspace",
    u"Workspace too large",
    u"A session object is connected to a shared or external variable",
    u"Insufficient resources",
    u"Workspace generated by a later version of the interpreter",
    u"Cannot load a Vellard Edition workspace",
    u"64-bit interpreter cannot load a 32-bit workspace that predates version 10.1",
    u"Only aplcores/dumps generated by the same architecture can be loaded",
    u"Unicode Edition cannot load a Classic workspace that predates version 7",
    u"64 bit interpreter cannot load a workspace that predates version 7",
    u"⎕DM references session namespace",
    u"Workspace predates version 5.2",
    u"Workspace predates version 7 and contains a state indicator",
    u"Post-mortem workspace is loaded",
    u"Cannot attempt to load a new workspace over a post-mortem workspace",
    u"Workspace cannot be saved in post-mortem mode",
    u"External workspace already exists",
    u"Workspace predates version 7 and has the wrong byte order",
    u"Load failed",
    u"Name not found",
    u"Name not copied",
    u"Workspace predates version 11.0",
    u"Workspace references externalised data",
    u"64-bit version is needed to load this workspace",
    nullptr,
};
// Category 27 "Tavo", rows 557 to 557.
static const char16_t *const Msg27[] = {
    u"Disabled in this environment",
    nullptr,
};
// Category 28 "Externalise data", rows 558 to 558.
static const char16_t *const Msg28[] = {
    u"Namespace/object references are not allowed",
    nullptr,
};
// Category 29 "Source Code Files", rows 559 to 564.
static const char16_t *const Msg29[] = {
    u"The file could not be opened",
    u"The file could not be opened for writing",
    u"An error occured writing to the file",
    u"Only text can be written to a file",
    u"The prefix \"file://\" was expected",
    u"The type of code in \"%ls\" could not be inferred",
    nullptr,
};
static const char16_t *const MsgNone[] = {nullptr};

// Messages of a list, the null not counted.
template <size_t N> static constexpr uint32_t listed(const char16_t *const (&)[N]) { return N - 1; }

const DmxCategory DmxCategoryTable[DMX_CATEGORIES] = {
    {u"", MsgNone, 0},
    {u"General", Msg1, listed(Msg1)},
    {u"Gui", Msg2, listed(Msg2)},
    {u"Numeric conversion", Msg3, listed(Msg3)},
    {u"Internal", Msg4, listed(Msg4)},
    {u".NET interface", Msg5, listed(Msg5)},
    {u"Object oriented programming", Msg6, listed(Msg6)},
    {u"Core to aplcore conversion", Msg7, listed(Msg7)},
    {u"XML conversion", Msg8, listed(Msg8)},
    {u"Search Replace", Msg9, listed(Msg9)},
    {u"Component file system", Msg10, listed(Msg10)},
    {u"Native files", Msg11, listed(Msg11)},
    {u"Name association", Msg12, listed(Msg12)},
    {u"File mapping", Msg13, listed(Msg13)},
    {u"OLE", Msg14, listed(Msg14)},
    {u"Data exchange", Msg15, listed(Msg15)},
    {u"Profiling", Msg16, listed(Msg16)},
    {u"Data compression", Msg17, listed(Msg17)},
    {u"Isolates and futures", Msg18, listed(Msg18)},
    {u"unused", MsgNone, 0},
    {u"Word expansion", Msg20, listed(Msg20)},
    {u"Data binding", Msg21, listed(Msg21)},
    {u"External workspace", Msg22, listed(Msg22)},
    {u"Development environment", Msg23, listed(Msg23)},
    {u"JSON conversion", Msg24, listed(Msg24)},
    {u"Compiler", Msg25, listed(Msg25)},
    {u"Load and save", Msg26, listed(Msg26)},
    {u"Tavo", Msg27, listed(Msg27)},
    {u"Externalise data", Msg28, listed(Msg28)},
    {u"Source Code Files", Msg29, listed(Msg29)},
};


// Rows numbered once, when the program is compiled: category by category, each message the
// next row from 1.
static constexpr std::array<DmxRow, DMX_ROWS> number_rows() {
    constexpr uint32_t counts[DMX_CATEGORIES] = {
        0, listed(Msg1), listed(Msg2), listed(Msg3), listed(Msg4), listed(Msg5), listed(Msg6),
        listed(Msg7), listed(Msg8), listed(Msg9), listed(Msg10), listed(Msg11), listed(Msg12),
        listed(Msg13), listed(Msg14), listed(Msg15), listed(Msg16), listed(Msg17),
        listed(Msg18), 0, listed(Msg20), listed(Msg21), listed(Msg22), listed(Msg23),
        listed(Msg24), listed(Msg25), listed(Msg26), listed(Msg27), listed(Msg28),
        listed(Msg29),
    };
    std::array<DmxRow, DMX_ROWS> rows{};
    size_t next = 1;
    for (uint32_t c = 0; c < DMX_CATEGORIES; c++)
        for (uint32_t k = 1; k <= counts[c]; k++) {
            if (next >= DMX_ROWS) throw "more messages than rows";  // stops the compilation
            rows[next++] = {k, c};
        }
    if (next != DMX_ROWS) throw "fewer messages than rows";
    return rows;
}
static constexpr std::array<DmxRow, DMX_ROWS> DmxRowArray = number_rows();
const DmxRow *const DmxRowTable = DmxRowArray.data();

const char16_t *dmx_message_format(uint32_t row) {
    if (row == 0) return u"%ls";
    if (row >= (uint32_t)DMX_ROWS) return u"";
    const DmxRow &r = DmxRowTable[row];
    return DmxCategoryTable[r.category].messages[r.enx - 1];
}

// Stores a counted value as item i of the nested vector in slot, found again after the
// allocation that made value.
static void msgtable_put_item(Word *slot, int64_t i, Word value) { ws_array_data(ws_ptr(*slot))[i] = value; }

void dmx_message_table() {
    LocalRoot out, row;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, DMX_ROWS)));
    memset(ws_array_data(ws_ptr(out.value)), 0, DMX_ROWS * sizeof(Word));
    roots_link(&row);
    for (uint32_t i = 0; i < (uint32_t)DMX_ROWS; i++) {
        const DmxRow &r = DmxRowTable[i];
        Word *v = ws_alloc_array(ET_POINTER, 1, 4);
        memset(ws_array_data(v), 0, 4 * sizeof(Word));
        row.value = ws_word(v);
        msgtable_put_item(&row.value, 0, ws_word(pk_int_scalar((int32_t)r.category)));
        msgtable_put_item(&row.value, 1, ws_word(pk_vector_from_wstr(DmxCategoryTable[r.category].name)));
        msgtable_put_item(&row.value, 2, ws_word(pk_int_scalar((int32_t)r.enx)));
        msgtable_put_item(&row.value, 3, ws_word(pk_vector_from_wstr(dmx_message_format(i))));
        msgtable_put_item(&out.value, i, row.value);  // the table takes the row's reference
        row.value = 0;
    }
    roots_unlink(&row);
    roots_unlink(&out);
    slot_release(&Rslt());
    Rslt() = out.value;
}

// ---- The message of the last error ----

// A per-thread buffer that starts inline and doubles on the C heap while a message does not
// fit; an error path cannot raise, so a failed growth keeps the text cut.
struct DmxMessageBuffer {
    char16_t inline_text[256] = {};
    char16_t *text = inline_text;
    size_t capacity = 256;
    ~DmxMessageBuffer() {
        if (text != inline_text) free(text);
    }
};
static thread_local DmxMessageBuffer dmx_message;
const size_t DMX_MESSAGE_MAX = 1 << 20;  // characters: what no message needs

// The message buffer formatted afresh from format and the inserts.
static void message_format(const char16_t *format, const WfmtArg *inserts, size_t count) {
    DmxMessageBuffer &m = dmx_message;
    while (wfmt_vsnprintf(m.text, m.capacity, format, inserts, count) < 0 &&
           m.capacity < DMX_MESSAGE_MAX) {
        size_t capacity = m.capacity * 2;
        char16_t *grown = static_cast<char16_t *>(
            realloc(m.text == m.inline_text ? nullptr : m.text, capacity * sizeof(char16_t)));
        if (!grown) return;
        m.text = grown;
        m.capacity = capacity;
    }
}

void dmx_format_inserts(int32_t detail, const WfmtArg *inserts, size_t count) {
    message_format(detail > 0 ? dmx_message_format((uint32_t)detail) : u"", inserts, count);
}

void dmx_set_last_message(const char16_t *text) {
    const WfmtArg insert(text);
    message_format(u"%ls", &insert, 1);
}

const char16_t *dmx_last_message() { return dmx_message.text; }

// The message err_raise_message gives its error, and the formatter it stands in for.
static std::u16string kept_message;
static ErrInsertFormatter kept_formatter;

static void put_kept_message(int32_t, const WfmtArg *, size_t) {
    err_insert_formatter = kept_formatter;
    dmx_set_last_message(kept_message.c_str());
}

void err_raise_message(uint32_t en, int32_t detail, uint64_t os, const char *source, int32_t line,
                       const char16_t *text) {
    if (err_insert_formatter && err_insert_formatter != put_kept_message) {
        kept_message = text;
        kept_formatter = err_insert_formatter;
        err_insert_formatter = put_kept_message;
    }
    err_raise(en, detail, os, source, line);
}

void err_raise_again(uint32_t en) {
    ErrRecord e = err_last_record();
    std::u16string text = dmx_last_message();
    err_raise_message(en, e.detail, e.os, e.source, e.line, text.c_str());
}

int32_t dmx_text_row() {
    static const int32_t row = [] {
        for (uint32_t i = 1; i < (uint32_t)DMX_ROWS; i++)
            if (std::u16string(dmx_message_format(i)) == u"%ls") return (int32_t)i;
        return 0;
    }();
    return row;
}
