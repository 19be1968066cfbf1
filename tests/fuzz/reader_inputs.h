// The readers of outside data as the reader sweeps (ws/, files/) and the libFuzzer programs
// (libfuzzer/) feed them: for each reader the small valid input the interpreter makes of its
// kind, and the lines that read a damaged one. The harness must have begun.
#pragma once

#include <string>
#include <vector>

#include "harness.h"
#include "testfiles.h"
#include "testtext.h"
#include "wsimage/image.h"

// Bytes as an APL vector: characters by code, or signed numbers (int8 data).
inline std::u16string reader_vector(const std::string &b, bool chars) {
    std::string s = chars ? "(⎕UCS " : "(";
    if (b.size() == 1) s += ",";
    for (unsigned char c : b) s += (chars ? std::to_string(c) : std::to_string((int)(signed char)c)) + " ";
    if (b.empty()) s += "⍬";
    return utf16_text(s + ")");
}

// The bytes of a simple integer vector in the workspace (each item a byte).
inline std::string reader_bytes(const std::u16string &expr) {
    HarnessRun r = harness_run({u"⎕←⍕" + expr});
    std::string out;
    size_t i = 0;
    const std::string &t = r.output;
    while (i < t.size()) {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\n')) i++;
        if (i >= t.size()) break;
        bool neg = t.compare(i, 2, "¯") == 0;
        if (neg) i += 2;
        int v = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') v = v * 10 + (t[i++] - '0');
        out += (char)(neg ? -v : v);
    }
    return out;
}

// A small workspace saved as path (arrays of every common type, a defined function, a dfn with
// compiled code, a namespace); its bytes. The workspace is cleared afterwards.
inline std::string reader_workspace(const std::string &path) {
    harness_run({u"a←(⍳3)'xyz'(2 2⍴1.5 ¯2.25)(3J4)", u"b←1 0 1 1", u"⎕FX 'r←f x' 'r←x,⍴x'",
                 u"g←{⍵+1}", u"1(400⌶)'g'", u"g 41", u"ns←⎕NS ''", u"ns.q←⊂'q'", u"d←0.1×⍳4"});
    int code = ws_save_file(ascii_u32(path).c_str(), WSF_WORKSPACE, 0, 0);
    ws_make_clear();
    return code ? std::string() : read_file(path);
}

// What a user does after a load: every name looked at, the functions run, )RESET.
inline const std::vector<std::u16string> &reader_workspace_use() {
    static const std::vector<std::u16string> lines = {u"⎕NL 2 3 4 9", u"a", u"b", u"d", u"f 2",
                                                      u"g 1", u"ns.q", u"⎕SE", u")RESET"};
    return lines;
}

// The copies from the image at path: whole, by name with )COPY and ⎕CY, then what came in used.
inline std::vector<std::u16string> reader_copy_lines(const std::string &path) {
    std::u16string name = utf16_text(path);
    return {u"⎕CY '" + name + u"'", u")COPY " + name + u" a g", u"'ns' 'f' ⎕CY '" + name + u"'",
            u"a", u"f 1", u"g 1", u"ns.q", u")RESET"};
}

// A transfer stream of arrays of every common type (1(220⌶)), written through a native file at
// path; its bytes.
inline std::string reader_transfer(const std::string &path) {
    std::u16string name = u"'" + utf16_text(path) + u"'";
    // 83 is the signed bytes the stream is made of.
    harness_run({u"t←" + name + u" ⎕NCREATE 0",
                 u"(1(220⌶)(1 2 3)'abc'(2 2⍴1.5 ¯2.5)(3J4)(⊂'x' 'yz')(0 1 1)(1E10 ¯7)) ⎕NAPPEND t 83",
                 u"⎕NUNTIE t"});
    return read_file(path);
}

// The read of the transfer stream in m, and what is done with the array read.
inline const std::vector<std::u16string> &reader_transfer_lines() {
    static const std::vector<std::u16string> lines = {u"v←0(220⌶)m", u"⍴v", u"v≡v", u"⍕v", u"w←1(220⌶)v"};
    return lines;
}

// Compressed data (I-beam 219) without its header; the reads of m pair it with the header h of
// the same data.
inline std::string reader_compressed() { return reader_bytes(u"2⊃1(219⌶)40⍴5 6 7 8"); }

inline const std::vector<std::u16string> &reader_compressed_lines() {
    static const std::vector<std::u16string> lines = {u"h←⊃1(219⌶)40⍴5 6 7 8", u"v←0(219⌶)h m", u"w←¯1(219⌶)m",
                                                      u"x←¯2(219⌶)m"};
    return lines;
}

// The texts of the text readers and the lines that read m.
inline const char READER_JSON[] = "{\"a\":[1,2.5,\"x\\u00e9\",true,null],\"b\":{\"c\":-3e5,\"d\":[[],{}]}}";
inline const char READER_XML[] = "<?xml version=\"1.0\"?><a x=\"1\"><b>t&amp;x</b><c/><!-- n --><![CDATA[q]]></a>";
inline const char READER_CSV[] = "a,b,c\n1,2.5,x\n\"q\"\"t\",,3\n-4,5e3,\"y\nz\"\n";
inline const char READER_TEXT[] = "\xEF\xBB\xBFline one\r\nzwei \xC3\xA9\r\n\xE2\x8D\xB3\r\n";

inline const std::vector<std::u16string> &reader_json_lines() {
    static const std::vector<std::u16string> lines = {u"v←⎕JSON m", u"w←⎕JSON⍠'Format' 'M'⊢m"};
    return lines;
}
inline const std::vector<std::u16string> &reader_xml_lines() {
    static const std::vector<std::u16string> lines = {u"v←⎕XML m"};
    return lines;
}
inline const std::vector<std::u16string> &reader_csv_lines() {
    static const std::vector<std::u16string> lines = {u"v←⎕CSV m 'S'", u"w←⎕CSV m 'S' 4",
                                                      u"x←⎕CSV⍠'Separator' ';'⊢m 'S' 2"};
    return lines;
}

// The whole-file text readers of the text file at path.
inline std::vector<std::u16string> reader_text_file_lines(const std::string &path) {
    return {u"v←⎕NGET '" + utf16_text(path) + u"' 1", u"w←⎕CSV '" + utf16_text(path) + u"'"};
}

// Component files made at path: a plain one, or (written) a journaled, checksummed one with a
// dropped and a replaced component; their bytes. The file is untied afterwards.
inline std::string reader_component_file(const std::string &path, bool written) {
    std::u16string name = u"'" + utf16_text(path) + u"'";
    if (written)
        harness_run({name + u" (⎕FCREATE⍠('J' 1)('C' 1)) 1", u"{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳5", u"⎕FDROP 1 1",
                     u"(2 2⍴'ab') ⎕FREPLACE 1 3", u"⎕FUNTIE 1"});
    else
        harness_run({name + u" ⎕FCREATE 1", u"{(⍵,⍵⍴⍵) ⎕FAPPEND 1}¨⍳3", u"(1.5 'x') ⎕FAPPEND 1", u"⎕FUNTIE 1"});
    return read_file(path);
}

// The reads of a component file at path: checked, tied, read, written to and checked again
// (written), or only checked, tied and read.
inline std::vector<std::u16string> reader_component_lines(const std::string &path, bool written) {
    std::u16string name = u"'" + utf16_text(path) + u"'";
    if (written)
        return {name + u" ⎕FTIE 1", u"v←⎕FREAD¨1,¨2+⍳4", u"(⍳10) ⎕FAPPEND 1", u"'x' ⎕FREPLACE 1 4",
                u"⎕FDROP 1 1", u"⎕FDROP 1 ¯1", u"(1000⍴'y') ⎕FAPPEND 1", u"⎕FSIZE 1", u"⎕FUNTIE ⎕FNUMS",
                u"z←'FORCE' ⎕FCHK " + name, u"z←'REPAIR' ⎕FCHK " + name, name + u" ⎕FTIE 1",
                u"v←⎕FREAD¨1,¨⍳8", u"⎕FUNTIE ⎕FNUMS"};
    return {u"z←'FORCE' ⎕FCHK " + name, u"⎕FUNTIE ⎕FNUMS", name + u" ⎕FTIE 1", u"v←⎕FREAD¨1,¨⍳4",
            u"⎕FUNTIE ⎕FNUMS"};
}
