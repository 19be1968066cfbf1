// Small AVI clips made by the tests: a RIFF "AVI " form with its main header, one stream list per
// stream (video, and a sound stream when asked) and the movie list of frame chunks, each chunk
// sized and padded as the format lays it out. What a test wants wrong it changes in the bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct AvitestClip {
    int32_t width = 4, height = 2;
    uint16_t bits = 24;            // 8, 24 or 32 (8 with a grey colour table of 256 entries)
    uint32_t compression = 0;      // 0 uncompressed, 1 RLE8; the frames are then given coded
    uint32_t usec_per_frame = 100000;
    bool sound = false;            // a second stream of sound
    std::vector<std::vector<uint8_t>> frames;  // each frame's bytes as they go in its chunk
};

inline void avitest_u32(std::vector<uint8_t> &b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
inline void avitest_u16(std::vector<uint8_t> &b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
inline std::vector<uint8_t> avitest_chunk(const char *tag, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> b(tag, tag + 4);
    avitest_u32(b, (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1) b.push_back(0);
    return b;
}
inline std::vector<uint8_t> avitest_list(const char *tag, const char *form, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> body(form, form + 4);
    body.insert(body.end(), data.begin(), data.end());
    return avitest_chunk(tag, body);
}

// The stride of a frame's rows: 4-byte aligned.
inline size_t avitest_stride(const AvitestClip &c) { return (((size_t)c.width * c.bits + 31) / 32) * 4; }

// A frame of one value in every byte of its rows (the size of an uncompressed frame).
inline std::vector<uint8_t> avitest_plain_frame(const AvitestClip &c, uint8_t value) {
    return std::vector<uint8_t>(avitest_stride(c) * (size_t)(c.height < 0 ? -c.height : c.height), value);
}

inline std::vector<uint8_t> avitest_bytes(const AvitestClip &c) {
    std::vector<uint8_t> avih;
    for (uint32_t v : {c.usec_per_frame, 0u, 0u, 0x10u, (uint32_t)c.frames.size(), 0u, c.sound ? 2u : 1u, 0u,
                       (uint32_t)c.width, (uint32_t)c.height, 0u, 0u, 0u, 0u})
        avitest_u32(avih, v);
    std::vector<uint8_t> strh(4 + 4, 0);
    std::copy_n("vidsDIB ", 8, strh.begin());
    for (uint32_t v : {0u, 0u, 0u, 100000u, 1000000u, 0u, (uint32_t)c.frames.size(), 0u, 0u, 0u, 0u, 0u})
        avitest_u32(strh, v);
    std::vector<uint8_t> strf;
    avitest_u32(strf, 40);
    avitest_u32(strf, (uint32_t)c.width);
    avitest_u32(strf, (uint32_t)c.height);
    avitest_u16(strf, 1);
    avitest_u16(strf, c.bits);
    for (uint32_t v : {c.compression, 0u, 0u, 0u, 0u, 0u}) avitest_u32(strf, v);
    if (c.bits == 8)
        for (uint32_t i = 0; i < 256; i++) avitest_u32(strf, i * 0x010101u);
    std::vector<uint8_t> streams = avitest_list("LIST", "strl", [&] {
        std::vector<uint8_t> s = avitest_chunk("strh", strh), f = avitest_chunk("strf", strf);
        s.insert(s.end(), f.begin(), f.end());
        return s;
    }());
    if (c.sound) {
        std::vector<uint8_t> sh(56, 0), sf(18, 0);
        std::copy_n("auds", 4, sh.begin());
        std::vector<uint8_t> s = avitest_chunk("strh", sh), f = avitest_chunk("strf", sf);
        s.insert(s.end(), f.begin(), f.end());
        std::vector<uint8_t> l = avitest_list("LIST", "strl", s);
        streams.insert(streams.end(), l.begin(), l.end());
    }
    std::vector<uint8_t> hdrl = avitest_chunk("avih", avih);
    hdrl.insert(hdrl.end(), streams.begin(), streams.end());
    std::vector<uint8_t> movie;
    for (const std::vector<uint8_t> &f : c.frames) {
        std::vector<uint8_t> k = avitest_chunk(c.compression ? "00dc" : "00db", f);
        movie.insert(movie.end(), k.begin(), k.end());
    }
    std::vector<uint8_t> body = avitest_list("LIST", "hdrl", hdrl), m = avitest_list("LIST", "movi", movie);
    body.insert(body.end(), m.begin(), m.end());
    return avitest_list("RIFF", "AVI ", body);
}

inline bool avitest_write(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}
