// The bytes of a component file: the kind table, the layouts, the byte-order and width
// conversions of the header and the block checksum.
#include "files/component/cfformat.h"

#include "err.h"

static constexpr char CFFORMAT_SOURCE[] = "cfformat";

// ---- Kinds ----

// The kind of each five-bit code B·16 + W·8 + C·4 + J; -1 where the code has no kind.
static const int8_t KindOfCode[32] = {
    1, 11, -1, -1, 19, 13, 15, 17,      // 32-bit
    9, 12, -1, -1, 20, 14, 16, 18,      // 64-bit
    -1, -1, -1, -1, -1, -1, -1, -1,     // B without 64-bit words
    -1, -1, -1, -1, -1, 22, 23, 24,     // B with 64-bit words, C and J of 1 to 3
};

int cf_kind_encode(int b, int w, int c, int j) {
    if (b < 0 || b > 1 || w < 0 || w > 1 || c < 0 || c > 1 || j < 0 || j > 3) return -1;
    return KindOfCode[b * 16 + w * 8 + c * 4 + j];
}

int cf_kind_decode(int kind, CfKindProps *props) {
    for (int code = 0; code < 32; code++) {
        if (KindOfCode[code] != kind) continue;
        *props = {code >> 4 & 1, code >> 3 & 1, code >> 2 & 1, code & 3};
        return 0;
    }
    return -1;
}

// ---- Layouts ----

static const CfLayout Layout64 = {64, 0, 72, 72, 64, 24, 0, 48, 128};
static const CfLayout Layout32 = {32, 0, 52, 52, 44, 12, 0, 24, 64};

int cf_layout_for_kind(int kind, int ext_bit, CfLayout *layout) {
    CfKindProps p;
    if (kind == 2 || kind == 6) {
        p = {0, 0, 0, 0};
    } else if (cf_kind_decode(kind, &p) != 0) {
        return -1;
    }
    *layout = p.w ? Layout64 : Layout32;
    layout->extended = p.b || p.c || p.j || (p.w && (ext_bit & 1));
    if (layout->extended) layout->expected = p.w ? 256 : 144;
    if (p.c) layout->trailer = p.w ? 80 : 44;
    return layout->expected;
}

int cf_min_file_length(int kind, int ext_bit) {
    CfLayout l;
    if (cf_layout_for_kind(kind, ext_bit, &l) < 0) return 72;
    if (l.width == 64) return l.extended ? 96 : 72;
    return l.extended ? 64 : 52;
}

// ---- Byte order ----

const uint8_t CfArchCodeTable[16] = {0x02, 0x12, 0x02, 0x12, 0x82, 0x92, 0x82, 0x92,
                                     0x02, 0x12, 0x02, 0x12, 0x80, 0x90, 0x82, 0x92};

int cf_byte_order_probe(uint8_t *image, int *old_layout) {
    *old_layout = 0;
    if (image[HO_ARCH]) return (image[HO_ARCH] & 0x80) ? 0 : 1;
    *old_layout = 1;
    if (image[HO_OLD_DEPTH]) {
        uint8_t t = image[HO_OLD_DEPTH];
        image[HO_OLD_DEPTH] = image[HO_DEPTH];
        image[HO_DEPTH] = t;
        return 0;
    }
    if (image[HO_DEPTH]) return 1;
    uint32_t base;
    memcpy(&base, image + HO_INDEX_BASE, 4);
    if (base == 1) return 0;
    if (base == 0x01000000) return 1;
    return -1;
}

static void reverse_at(uint8_t *p, int width) {
    for (int i = 0, k = width - 1; i < k; i++, k--) {
        uint8_t t = p[i];
        p[i] = p[k];
        p[k] = t;
    }
}

static uint32_t rotl4(uint32_t v) { return v << 4 | v >> 28; }
static uint32_t rotr4(uint32_t v) { return v >> 4 | v << 28; }

void tie_header_swap(CompFileHeader *h, int towards_machine, int extended) {
    static const int Basic4[] = {8, 12, 16, 20, 64}, Basic8[] = {24, 32, 40, 48, 56};
    static const int Ext8[] = {72, 80, 88, 104, 112, 120, 128, 144, 160, 168, 176, 184, 192};
    uint8_t *b = h->bytes;
    for (int at : Basic4) reverse_at(b + at, 4);
    for (int at : Basic8) reverse_at(b + at, 8);
    if (extended) {
        for (int at : Ext8) reverse_at(b + at, 8);
        reverse_at(b + HO_PROP_FLAGS, 4);
    }
    // The other order keeps the architecture code in the owner word's top four bits.
    uint32_t owner = hdr_u32(h, HO_OWNER);
    if (towards_machine) {
        owner = rotl4(__builtin_bswap32(owner));
    } else {
        owner = __builtin_bswap32(rotr4(owner));
    }
    hdr_set_u32(h, HO_OWNER, owner);
    if (towards_machine) {
        if (b[HO_OLD_DEPTH]) b[HO_DEPTH] = b[HO_OLD_DEPTH];
        if (!b[HO_ARCH]) b[HO_ARCH] = CfArchCodeTable[owner & 0xF];
    }
}

// ---- Width ----

// The 32-bit header's words and the image offsets they widen into; the journal mark (32-bit
// offset 64) is byte-order independent and never converted.
struct NarrowField {
    uint8_t narrow;
    uint8_t wide;
    uint8_t wide_width;
};
static const NarrowField NarrowFields[] = {
    {8, HO_INDEX_BASE, 4},       {12, HO_FIRST, 4},          {16, HO_NEXT, 4},
    {20, HO_INDEX_ROOT, 8},      {24, HO_ACM_BLOCK, 8},      {28, HO_ACM_STAMP, 4},
    {32, HO_FREE_BY_ADDRESS, 8}, {36, HO_FREE_BY_SIZE, 8},   {40, HO_SIZE_LIMIT, 8},
    {44, HO_LOCK_BYTES, 4},      {48, HO_OWNER, 4},          {52, HO_JOURNAL_ADDR, 8},
    {56, HO_TAIL_BLOCK, 8},      {60, HO_HEADER_LEN, 8},     {68, HO_SEQUENCE, 8},
    {72, HO_CREATOR, 8},         {76, HO_CREATED_S, 8},      {80, HO_CREATED_US, 8},
    {88, HO_TXN_TYPE, 8},        {96, HO_LAST_WRITER, 8},    {100, HO_LAST_WRITE_S, 8},
    {104, HO_LAST_WRITE_US, 8},  {108, HO_TXN_HEADER, 8},    {112, HO_TXN_OWNER, 8},
    {116, HO_PROP_FLAGS, 4},
};

void cf_header_widen(const uint8_t *narrow, CompFileHeader *h, int swapped) {
    memset(h->bytes, 0, CF_IMAGE);
    memcpy(h->bytes, narrow, 4);
    // The old layout keeps the depth as a word at offset 4: in either order (and after the
    // probe's exchange) it is the one non-zero byte of 4 and 7. A header with its own flags
    // byte keeps the depth in byte 7.
    uint8_t arch = narrow[HO_ARCH];
    h->bytes[HO_DEPTH] = arch ? narrow[HO_DEPTH] : (uint8_t)(narrow[HO_OLD_DEPTH] | narrow[HO_DEPTH]);
    for (const NarrowField &f : NarrowFields) {
        uint32_t v;
        memcpy(&v, narrow + f.narrow, 4);
        if (swapped) v = __builtin_bswap32(v);
        if (f.wide == HO_OWNER && swapped) v = rotl4(v);
        if (f.wide_width == 4) {
            hdr_set_u32(h, f.wide, v);
        } else {
            hdr_set_u64(h, f.wide, v == 0xFFFFFFFFu ? ~(uint64_t)0 : v);
        }
    }
    memcpy(h->bytes + HO_JOURNAL_MARK, narrow + 64, 4);
    if (!arch) arch = CfArchCodeTable[hdr_u32(h, HO_OWNER) & 0xF];
    h->bytes[HO_ARCH] = arch & ~0x24;
}

void cf_header_narrow(const CompFileHeader *h, uint8_t *narrow, int swapped) {
    memset(narrow, 0, 144);
    memcpy(narrow, h->bytes, 4);
    uint32_t depth = h->bytes[HO_DEPTH];
    if (swapped) depth = __builtin_bswap32(depth);
    memcpy(narrow + 4, &depth, 4);
    for (const NarrowField &f : NarrowFields) {
        uint32_t v;
        if (f.wide_width == 4) {
            v = hdr_u32(h, f.wide);
        } else {
            uint64_t w = hdr_u64(h, f.wide);
            v = w == ~(uint64_t)0 ? 0xFFFFFFFFu : (uint32_t)w;
        }
        if (f.wide == HO_OWNER && swapped) v = rotr4(v);
        if (swapped) v = __builtin_bswap32(v);
        memcpy(narrow + f.narrow, &v, 4);
    }
    memcpy(narrow + 64, h->bytes + HO_JOURNAL_MARK, 4);
}

// ---- Checksums ----

static uint32_t cfformat_fold(uint32_t s) { return (s >> 16) + (s & 0xFFFF); }

void cks_update(CksState *s, const uint8_t *bytes, size_t n) {
    if (n % 4) err_raise(EN_FILE_SYSTEM, CFD_CHECKSUM_LENGTH, 0, CFFORMAT_SOURCE, 1);
    uint32_t s1 = s->sum1, s2 = s->sum2, groups = s->groups;
    for (size_t i = 0; i < n; i += 4) {
        if (groups == 180) {
            s1 = cfformat_fold(s1);
            s2 = cfformat_fold(s2);
            groups = 0;
        } else {
            groups++;
        }
        s1 += (uint32_t)bytes[i] << 8 | bytes[i + 1];
        s2 += s1;
        s1 += (uint32_t)bytes[i + 2] << 8 | bytes[i + 3];
        s2 += s1;
    }
    s->sum1 = s1;
    s->sum2 = s2;
    s->groups = groups;
}

uint32_t cks_value(const CksState *s) { return cfformat_fold(s->sum2) << 16 | cfformat_fold(s->sum1); }
