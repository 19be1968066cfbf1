// JSON reader and writer: deep documents without machine-stack growth, a failing sink, the
// reader with keep-wide left to the caller, and nothing left behind by errors.
#include <gtest/gtest.h>

#include <pthread.h>
#include <string>

#include "census.h"
#include "harness.h"
#include "interchange/json.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

struct Json : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

// Runs body on a thread of its own whose stack is 8 MB.
template <class Body> void on_small_stack(Body body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u << 20);
    pthread_t t;
    auto run = [](void *p) -> void * {
        (*static_cast<Body *>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, run, &body), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

struct TextSource {
    std::u32string text;
    size_t next = 0;
};

int read_text(void *context, char32_t *out) {
    TextSource *s = static_cast<TextSource *>(context);
    if (s->next >= s->text.size()) return 1;
    *out = s->text[s->next++];
    return 0;
}

struct TextSink {
    std::u32string text;
    size_t limit = SIZE_MAX;
};

int put_text(void *context, char32_t c) {
    TextSink *s = static_cast<TextSink *>(context);
    if (s->text.size() >= s->limit) return 1;
    s->text += c;
    return 0;
}

// Deeper than any machine stack allows for a recursive reader or writer on the 8 MB thread (the
// 64 MB test workspace bounds the depth).
TEST_F(Json, DeepDocumentsUseNoMachineStack) {
    const size_t depth = 40000;
    std::u32string text = std::u32string(depth, U'[') + std::u32string(depth, U']');
    TextSink out;
    on_small_stack([&] {
        Held value;
        TextSource in{text};
        AplErr e = apl_catch([&] {
            json_read(JF_NAMESPACES, value.slot(), 0, 0, read_text, &in);
            json_write(JF_NAMESPACES, value.slot(), 0, 0, 1, put_text, &out);
        });
        EXPECT_FALSE(e.raised) << e.number << " " << e.detail;
    });
    EXPECT_TRUE(out.text == text);
}

TEST_F(Json, DeepErrorsUnwindEverything) {
    const size_t depth = 30000;
    std::u32string text = std::u32string(depth, U'[') + U"{\"a\":[1,{\"b\":2}" + std::u32string(depth, U']');
    on_small_stack([&] {
        for (int form : {JF_NAMESPACES, JF_MATRIX, JF_TREE}) {
            Held value;
            TextSource in{text};
            AplErr e = apl_catch([&] { json_read(form, value.slot(), 0, 0, read_text, &in); });
            EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN) << form;
            EXPECT_EQ(e.detail, JD_OBJECT) << form;
            EXPECT_EQ(value.root.value, 0) << form;
        }
    });
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(Json, FailingSinkIsOutputFailure) {
    harness_run({u"v←1 'abc' (⎕JSON'{\"a\":[true,null]}')"});
    Word v = harness_symbol(u"v")[SYM_VALUE];
    ws_add_ref(v);
    Held value(ws_ptr(v));
    TextSink whole;
    json_write(JF_NAMESPACES, value.slot(), 0, 0, 1, put_text, &whole);
    EXPECT_TRUE(whole.text == U"[1,\"abc\",{\"a\":[true,null]}]");
    for (size_t limit : {0, 3, 12}) {
        TextSink cut;
        cut.limit = limit;
        AplErr e = apl_catch([&] { json_write(JF_NAMESPACES, value.slot(), 0, 0, 1, put_text, &cut); });
        EXPECT_EQ(e.number, (uint32_t)EN_LIMIT) << limit;
        EXPECT_EQ(e.detail, JD_OUTPUT) << limit;
    }
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(Json, KeepWideLeavesStringsWide) {
    Held value;
    TextSource in{U"[\"ab\",{\"c\":\"d\"}]"};
    json_read(JF_NAMESPACES, value.slot(), 0, 1, read_text, &in);
    Word *p = value.array();
    ASSERT_EQ(ws_kind(p), BK_NESTED);
    EXPECT_EQ(ws_elem_type(ws_ptr(ws_array_data(p)[0])), ET_CHAR32);
    Held narrow;
    TextSource again{U"[\"ab\"]"};
    json_read(JF_NAMESPACES, narrow.slot(), 0, 0, read_text, &again);
    EXPECT_EQ(ws_elem_type(ws_ptr(ws_array_data(narrow.array())[0])), ET_CHAR8);
}

}  // namespace
