// Script diagnostic records: the AC message table, the record line with the quoted source line
// and the caret line under it, and the counting in the FixFrame. No diagnostic is an APL
// error: the reader goes on and the fix decides at its end.
//
// Each diagnostic is offered to the application's ScriptCompilerError callback (the GUI layer
// picks the object) before it is written. The status window has no font here, so the caret
// stands at column 0.
//
// Routines: AcMessageTable, diag_format, the counting and quiet mode (diag_report, diag_error,
// diag_warning), oo_script_error_info (each diagnostic is offered to the GUI's ScriptCompilerError
// first with its FixDiagnostic).
#include "oo/script.h"

#include <algorithm>
#include <string>

#include "char_macros.h"
#include "core/parseint.h"
#include "gui/events/evsync.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/wfmt.h"
#include "status.h"

const AcMessage AcMessageTable[AC_MESSAGE_ROWS + 1] = {
    {501, u"attribute target must be ended with \">\""},
    {502, u"attribute target must be named"},
    {503, u"invalid sub-target for attribute"},
    {504, u"attibute Type must be specified"},
    {505, u"error (%ls) executing line"},
    {506, u"error retrieving field values"},
    {507, u"field values must be a name-value matrix"},
    {508, u"a type must be specified"},
    {509, u"invalid character"},
    {510, u"invalid statement for return type"},
    {511, u"return type not specified"},
    {512, u"bad access type"},
    {513, u"bad implements type"},
    {514, u"invalid property name[s]"},
    {515, u"base class is not a class"},
    {516, u"base class is sealed"},
    {517, u": base expected"},
    {518, u"conflicting attributes given, cannot specify %ls with %ls"},
    {519, u"invalid trigger target name[s]"},
    {520, u"declared interface member not found. Either the member does not exist or the function syntax is incompatible"},
    {521, u"no acceptable method to override. Either the method does not exist or the function syntax is incompatible"},
    {522, u":Returns is no longer supported. Use :Signature instead"},
    {523, u":ParameterList is no longer supported. Use :Signature instead"},
    {524, u"invalid name list"},
    {525, u"cannot find type"},
    {526, u"invalid interface name"},
    {527, u"invalid base class or interface declaration"},
    {528, u"only interfaces can be declared after the base class"},
    {529, u"recursive class definitions not permitted"},
    {530, u"invalid GUI base class specified"},
    {531, u"duplicate access statements not permitted"},
    {532, u"duplicate implements statements not permitted"},
    {533, u"unexpected access statement encountered"},
    {534, u"unrecognised keyword encountered"},
    {535, u"statement not permitted in an interface"},
    {536, u"name \"%ls\" already has a value"},
    {537, u"could not fix function"},
    {538, u"implementation in an interface is not allowed"},
    {539, u"function not terminated"},
    {540, u"error initializing field"},
    {541, u"a field must have a name"},
    {542, u"only initializer available after field name"},
    {543, u"an event must have a name"},
    {544, u"invalid property function header"},
    {545, u"invalid or empty property declaration"},
    {546, u"property not terminated"},
    {547, u"duplicate property type specified"},
    {548, u"contradictory property type specified"},
    {549, u"unrecognized property type"},
    {550, u"a property must have a name"},
    {551, u"filename must be enclosed in double quotes"},
    {552, u"unrecognised pragma"},
    {553, u"line pragma must include line number"},
    {554, u"line end pragma must include line count"},
    {555, u"filename not given in line pragma"},
    {556, u"include target can only be a namespace"},
    {557, u"include overwrites existing name \"%ls\"."},
    {558, u"no include target specified"},
    {559, u"statement not expected at this location"},
    {560, u":Using or :Access must appear before all other statements in a class definition"},
    {561, u"statements are not permitted outside of a definition"},
    {562, u"item not permitted in an interface"},
    {563, u"this function cannot return a result"},
    {564, u"this function cannot take a left argument"},
    {565, u"this function cannot take an argument"},
    {566, u"a destructor cannot be public"},
    {567, u"a constructor cannot be private"},
    {568, u"a constructor cannot be shared"},
    {569, u"a destructor cannot be shared"},
    {570, u"public operators are not permitted"},
    {571, u"cannot terminate this definition with :EndNamespace"},
    {572, u"cannot terminate this definition with :EndClass"},
    {573, u"cannot terminate this definition with :EndInterface"},
    {574, u"cannot terminate this definition with :End"},
    {575, u"incomplete :Property declaration"},
    {576, u"only a Class can contain a field"},
    {577, u"bad value for a field"},
    {578, u":Access types can only be specified once"},
    {579, u"invalid :Access for a class"},
    {580, u"namespace,class, or interface not terminated"},
    {581, u"mismatched dels in definition"},
    {582, u"function not terminated"},
    {583, u"further statements not permitted"},
    {584, u"all line pragmas must refer to the same file"},
    {585, u"incomplete line pragma"},
    {586, u"an empty field initializer was encountered"},
    {587, u"a nested class cannot be unnamed"},
    {588, u"there must be white space between : and class name"},
    {589, u"invalid array specification"},
    {590, u"a namespace is not permitted at this location"},
    {591, u"a private class cannot be used in a signature"},
    {592, u"specified interface is not implemented"},
    {593, u"a property then implements an interface property can only define one property"},
    {594, u"a default property can only implement one named property"},
    {595, u"this property type should not implement a \"shape\" function"},
    {596, u"this property type must implement a \"shape\" function"},
    {597, u"a function implementing an interface member cannot be private"},
    {598, u"a private function cannot be defined in an interface"},
    {599, u":Include can only be used in a class definition"},
    {600, u"diamonds are not permitted in this expression"},
    {601, u"this name or class is not permitted here"},
    {602, u"a dfn cannot be declared within dels"},
    {603, u"recursive class definition detected"},
    {604, u"too many Implements keywords detectd"},
    {605, u"this function needs to take an argument"},
    {606, u":Access is not permitted in this function"},
    {607, u"unbalanced quotes detected"},
    {608, u"interface method \"%ls\" has not been implemented"},
    {609, u"the included function \"%ls\" has an invalid :Signature statement"},
    {610, u"the included function \"%ls\" has an invalid :Implements statement"},
    {611, u"the line is too long"},
    {612, u"override or overridable is not permitted in a shared function"},
    {613, u"fix was canceled by user"},
    {614, u"cannot read required file"},
    {615, u":Require not permitted at this location"},
    {616, u"%ls already has a value, and cannot be overwritten by :Require"},
    {617, u"assignment is not permitted in a :Required file"},
    {618, u"assigment is not permitted outside of a :Class or :Namespace"},
    {619, u"unnamed namespaces are not permitted when fixing multiple objects"},
    {0, nullptr},
};

const char16_t *diag_message_text(int code) {
    for (const AcMessage *m = AcMessageTable; m->code; m++)
        if (m->code == code) return m->text;
    return u"Unknown Error";
}

int diag_format(const char16_t *message, char16_t *buffer, int *start, int code, int severity) {
    const char16_t *word = severity == DIAG_WARNING ? u"warning" : u"error";
    *start = -1;
    Word *ff = oo_fix_frame_on_top() ? pi_top_frame() : nullptr;
    if (!ff) {
        int n = wfmt_snprintf(buffer, DIAG_LINE_MAX, u"%ls AC%04i: %ls", word, code, message);
        return n < 0 ? str16_len(buffer) : n;
    }
    int n = wfmt_snprintf(buffer, DIAG_LINE_MAX, u"line(%ji,%ji) : %ls AC%04i: %ls", (int64_t)ff[FF_INDEX],
                          (int64_t)ff[FF_POS], word, code, message);
    if (n < 0) n = (int)str16_len(buffer);
    Word length = 0;
    const char32_t *text = oo_line_chars(ff, &length);
    Word lines = ff[FF_LINES] ? ws_array_count(ws_ptr(ff[FF_LINES])) : 0;
    if (!text || ff[FF_INDEX] >= lines || n + 2 >= DIAG_QUOTE_MAX) return n;
    while (length > 0 && (text[length - 1] == U' ' || text[length - 1] == U'\t')) length--;
    buffer[n++] = u' ';
    buffer[n++] = u'"';
    *start = n;
    // The source text: at most up to column 1021, where the closing quote goes.
    for (Word i = 0; i < length && n < DIAG_QUOTE_MAX; i++) {
        char32_t c = text[i];
        if (c == U'\t') c = U' ';
        else if (c == U'\n' || c == U'\r') c = U'?';
        if (c > 0xFFFF) {
            if (n + 2 > DIAG_QUOTE_MAX) break;
            buffer[n++] = (char16_t)(0xD800 + ((c - 0x10000) >> 10));
            buffer[n++] = (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            buffer[n++] = (char16_t)c;
        }
    }
    buffer[n++] = u'"';
    buffer[n++] = u' ';
    buffer[n] = 0;
    return n;
}

// What the running fixes reported: the error records and the lines a console shows.
static std::u16string diag_records, diag_shown;

DiagMark diag_records_mark(bool outermost) {
    if (outermost) {
        diag_records.clear();
        diag_shown.clear();
    }
    return DiagMark{diag_records.size(), diag_shown.size()};
}

std::u16string diag_records_take(DiagMark mark, bool show) {
    std::u16string own;
    if (mark.records < diag_records.size()) own = diag_records.substr(mark.records + (mark.records ? 2 : 0));
    diag_records.resize(std::min(mark.records, diag_records.size()));
    if (show && mark.shown < diag_shown.size()) status_echo_line(diag_shown.substr(mark.shown).c_str());
    diag_shown.resize(std::min(mark.shown, diag_shown.size()));
    return own;
}

// A report's record line without the quoted source (which starts at column start, after
// ' "'), kept for the fix's error message when it is an error; the line and its caret under
// the cursor's character kept for the session's error output.
static void diag_keep(const char16_t *line, int start, Word pos, int severity) {
    if (severity == DIAG_ERROR) {
        size_t n = start >= 2 ? (size_t)start - 2 : str16_len(line);
        if (!diag_records.empty()) diag_records += u"; ";
        diag_records.append(line, n);
    }
    if (!diag_shown.empty()) diag_shown += u"\r\n";
    diag_shown += line;
    if (start >= 0 && pos <= (Word)DIAG_QUOTE_MAX) {
        diag_shown += u"\r\n";
        diag_shown.append((size_t)start + (size_t)pos, u' ');
        diag_shown += u'^';
    }
}

// The code of the report whose diagnostic the application is being offered (0: none).
static int diag_offered_code;

Word oo_script_error_info(const char16_t *text, size_t length) {
    // The frame's words and the line's text are taken before anything is allocated: each
    // allocation can move them.
    Word *ff = oo_fix_frame_on_top() ? pi_top_frame() : nullptr;
    uint64_t index = ff ? (uint64_t)ff[FF_INDEX] : 0, pos = ff ? (uint64_t)ff[FF_POS] : 0;
    Word count = 0;
    const char32_t *chars = ff ? oo_line_chars(ff, &count) : nullptr;
    Word lines = ff && ff[FF_LINES] ? ws_array_count(ws_ptr(ff[FF_LINES])) : 0;
    bool has_line = chars && (Word)index < lines;
    std::u32string current = has_line ? std::u32string(chars, (size_t)count) : std::u32string();
    LocalRoot info;
    roots_link(&info, ws_word(ws_alloc_array(ET_POINTER, 1, 5)));
    auto put = [&](int i, Word *item) { ws_array_data(ws_ptr(info.value))[i] = ws_word(item); };
    put(0, pk_uint64_scalar(index));
    put(1, pk_uint64_scalar(pos));
    put(2, pk_int_scalar(diag_offered_code));
    put(3, has_line ? pk_vector_from_str32n(current.data(), current.size()) : pk_vector_from_str32(nullptr));
    put(4, pk_vector_from_wstr(std::u16string(text, length).c_str()));
    roots_unlink(&info);
    return info.value;
}

void diag_report(int code, int severity, const char16_t *a1, const char16_t *a2) {
    char16_t message[DIAG_LINE_MAX], line[DIAG_LINE_MAX + 4];
    if (wfmt_snprintf(message, DIAG_LINE_MAX, diag_message_text(code), a1 ? a1 : u"", a2 ? a2 : u"") < 0)
        message[DIAG_LINE_MAX - 1] = 0;
    int start = -1;
    diag_format(message, line, &start, code, severity);
    Word *ff = oo_fix_frame_on_top() ? pi_top_frame() : nullptr;
    if (ff && severity == DIAG_ERROR) ff[FF_ERRORS]++;
    // Offered to the application first: its ScriptCompilerError callback runs now.
    int offered = diag_offered_code;
    diag_offered_code = code;
    qdq_script_error_event(message, str16_len(message));
    diag_offered_code = offered;
    ff = oo_fix_frame_on_top() ? pi_top_frame() : nullptr;
    if (ff && (ff[FF_FLAGS] & FIX_QUIET)) return;
    if (ff && status_passes((uint32_t)severity)) diag_keep(line, start, ff[FF_POS], severity);
    status_output(line, severity);
    if (start < 0 || ff[FF_POS] > (Word)DIAG_QUOTE_MAX) return;
    // The caret under the cursor: the width of what stands before it in blanks of the status
    // window's font (none here: column 0).
    int blank = status_text_width(u" ", 1);
    int blanks = blank > 0 ? status_text_width(line, (size_t)(start + (int)ff[FF_POS])) / blank : 0;
    char16_t caret[DIAG_LINE_MAX + 2];
    int k = 0;
    for (; k < blanks && k < DIAG_LINE_MAX; k++) caret[k] = u' ';
    caret[k++] = u'^';
    caret[k] = 0;
    status_output(caret, severity);
}
