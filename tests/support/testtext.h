// Text of the tests: ASCII widened to the interpreter's 16- and 32-bit text, and the 16-bit C
// strings it answers as strings.
#pragma once

#include <string>
#include <vector>

// ASCII text, a byte a character.
inline std::u16string ascii_u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }
inline std::u32string ascii_u32(const std::string &s) { return std::u32string(s.begin(), s.end()); }

// A 16-bit C string as a string: a null pointer as empty text, or (text16_or_null) as "<null>",
// which no answer equals.
inline std::u16string text16(const char16_t *s) { return s ? std::u16string(s) : std::u16string(); }
inline std::u16string text16_or_null(const char16_t *s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// 32-bit text as UTF-8.
inline std::string utf8_of(const std::u32string &t) {
    std::string out;
    for (char32_t c : t) {
        int n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
        out += n == 1 ? (char)c : (char)(lead[n] | (c >> (6 * (n - 1))));
        for (int k = 1; k < n; k++) out += (char)(0x80 | ((c >> (6 * (n - 1 - k))) & 0x3F));
    }
    return out;
}

// The lines of text, each ended by a new line (what follows the last one is not a line).
inline std::vector<std::string> text_lines(const std::string &text) {
    std::vector<std::string> out;
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        out.push_back(text.substr(at, nl - at));
    return out;
}
