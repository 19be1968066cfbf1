// The external-value writer over a recording file layer: what is written, at which index path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "memory/regs.h"
#include "names/extvalue.h"

namespace {

std::vector<std::string> written;
Word stored_shape = 3;
char source_record;  // the file's record: any address outside the workspace

std::string path_text(const int32_t *path, Word n) {
    std::string s = "[";
    for (Word i = 0; i < n; i++) s += (i ? " " : "") + std::to_string(path[i]);
    return s + "]";
}

const ExtFileLayer recording = {
    [](Word) { written.push_back("close"); },
    [](Word) { written.push_back("begin"); },
    [](const int32_t *path, Word n, int rank, const Word *shape) {
        std::string s = "header " + path_text(path, n) + " rank " + std::to_string(rank);
        for (int k = 0; k < rank; k++) s += " " + std::to_string(shape[k]);
        written.push_back(s);
    },
    [](Word *slot, const int32_t *path, Word n) {
        Word *p = ws_ptr(*slot);
        written.push_back("piece " + path_text(path, n) + " kind " + std::to_string(ws_kind(p)) +
                          " count " + std::to_string(ws_array_count(p)));
    },
    [] { written.push_back("end"); },
    [](Word, Word *shape) {
        shape[0] = stored_shape;
        return 1;
    },
};

class ExtValue : public ::testing::Test {
protected:
    void SetUp() override {
        harness_begin();
        ext_file_layer = recording;
        written.clear();
        stored_shape = 3;
    }
    void TearDown() override {
        ext_file_layer = {};
        harness_end();
    }
};

// An external value of the source with the given path.
Word external(std::vector<int32_t> path) {
    Word *p = indirect_alloc(EXT_PATH + (Word)path.size(), EXT_SUBTYPE);
    p[EXT_SOURCE] = reinterpret_cast<Word>(&source_record);
    p[EXT_PATH_LENGTH] = (Word)path.size();
    for (size_t i = 0; i < path.size(); i++) p[EXT_PATH + i] = path[i];
    return ws_word(p);
}

// n int32 items that no squeeze makes narrower (sizes count squeezed arrays).
Word wide_ints(Word n) {
    Word *p = ws_alloc_array(ET_INT32, 1, n);
    for (Word i = 0; i < n; i++) reinterpret_cast<int32_t *>(ws_array_data(p))[i] = (int32_t)(100000 + i);
    return ws_word(p);
}

Word nested_word(std::vector<Word> items) {
    Word *p = ws_alloc_array(ET_POINTER, 1, (Word)items.size());
    for (size_t i = 0; i < items.size(); i++) ws_array_data(p)[i] = items[i];
    return ws_word(p);
}

using Log = std::vector<std::string>;

// Writes value (consumed) to a whole external variable whose cached value (what its file holds)
// is cached (consumed; 0 for none), which is released afterwards. Answers whether the variable
// caches the value written afterwards.
bool write_whole(Word value, Word cached = 0) {
    LocalRoot target;
    roots_link(&target, external({}));
    ws_ptr(target.value)[3] = cached;
    reg_ctx.regs[REG_WORK].value = value;
    ws_add_ref(value);
    external_write(&target.value);
    EXPECT_EQ(reg_ctx.regs[REG_WORK].value, 0);
    bool kept = ws_ptr(target.value)[3] == value;
    slot_release(&value);
    slot_release(&target.value);
    roots_unlink(&target);
    return kept;
}

// Items of the new value that are the very items of the cached one are in the file already:
// the same items in a new array, or the cached value itself, write nothing.
TEST_F(ExtValue, TheCachedItemsWriteNothing) {
    LocalRoot items;
    roots_link(&items, nested_word({wide_ints(3000), wide_ints(3000), wide_ints(3000)}));
    Word *a = ws_ptr(items.value);
    Word copy = nested_word({ws_array_data(a)[0], ws_array_data(a)[1], ws_array_data(a)[2]});
    ws_add_child_refs(ws_ptr(copy));
    ws_add_ref(items.value);
    EXPECT_TRUE(write_whole(copy, items.value));
    EXPECT_EQ(written, (Log{"close"}));
    written.clear();
    ws_add_ref(items.value);
    ws_add_ref(items.value);
    EXPECT_TRUE(write_whole(items.value, items.value));
    EXPECT_EQ(written, (Log{"close"}));
    slot_release(&items.value);
    roots_unlink(&items);
}

TEST_F(ExtValue, OneChangedItemIsOnePiece) {
    LocalRoot old;
    roots_link(&old, nested_word({wide_ints(3000), wide_ints(3000), wide_ints(3000)}));
    Word *a = ws_ptr(old.value);
    Word fresh = nested_word({ws_array_data(a)[0], wide_ints(5000), ws_array_data(a)[2]});
    ws_add_ref(ws_array_data(a)[0]);
    ws_add_ref(ws_array_data(a)[2]);
    ws_add_ref(old.value);
    EXPECT_TRUE(write_whole(fresh, old.value));
    EXPECT_EQ(written, (Log{"begin", "piece [1] kind 15 count 5000", "end", "close"}));
    // Equal items that are other blocks are written: only the very blocks are known stored.
    written.clear();
    ws_add_ref(old.value);
    write_whole(nested_word({wide_ints(3000), wide_ints(3000), wide_ints(3000)}), old.value);
    EXPECT_EQ(written.front(), "begin");
    EXPECT_EQ(written[1], "header [] rank 1 3");
    // A stored value of another shape is written as it stands: the shared items are no guide.
    written.clear();
    stored_shape = 4;
    LocalRoot target;
    roots_link(&target, external({}));
    a = ws_ptr(old.value);
    reg_ctx.regs[REG_WORK].value = nested_word({ws_array_data(a)[0], wide_ints(2), ws_array_data(a)[2]});
    ws_add_ref(ws_array_data(a)[0]);
    ws_add_ref(ws_array_data(a)[2]);
    EXPECT_TRUE(external_collapse(ws_ptr(target.value), old.value));
    EXPECT_EQ(ext_write_path_length, 0);
    slot_release(&reg_ctx.regs[REG_WORK].value);
    slot_release(&target.value);
    roots_unlink(&target);
    slot_release(&old.value);
    roots_unlink(&old);
}

TEST_F(ExtValue, PiecesBySize) {
    // Small and without indirect values: one piece.
    write_whole(nested_word({wide_ints(10), wide_ints(20)}));
    EXPECT_EQ(written, (Log{"begin", "piece [] kind 7 count 2", "end", "close"}));
    // Larger: a header, then each item; a large nested item is a header of its own.
    written.clear();
    write_whole(nested_word({nested_word({wide_ints(3000), wide_ints(2)}), wide_ints(4)}));
    EXPECT_EQ(written, (Log{"begin", "header [] rank 1 2", "header [0] rank 1 2",
                            "piece [0 0] kind 15 count 3000", "piece [0 1] kind 15 count 2",
                            "piece [1] kind 15 count 4", "end", "close"}));
}

TEST_F(ExtValue, OnePieceRule) {
    LocalRoot v;
    roots_link(&v, nested_word({wide_ints(10), wide_ints(20)}));
    EXPECT_EQ(value_one_piece(&v.value), 1);
    slot_release(&v.value);
    v.value = nested_word({wide_ints(10), external({1})});
    EXPECT_EQ(value_one_piece(&v.value), 0);
    slot_release(&v.value);
    v.value = nested_word({wide_ints(2100)});  // over 8196 bytes
    EXPECT_EQ(value_one_piece(&v.value), 0);
    slot_release(&v.value);
    roots_unlink(&v);
    // An item's view closes nothing when released; only the whole variable does.
    Word item = external({2});
    slot_release(&item);
    EXPECT_TRUE(written.empty());
}

}  // namespace
