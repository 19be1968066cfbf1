// The "MetaData" node kind of the workspace explorer over a qwin tree view: the list of loaded
// metadata as a bridge fills it, and the tree laid out from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/pictures/reslibrary.h"
#include "controls/pictures/resources.h"
#include "gui/dialogs/metaview.h"
#include "guitest.h"
#include "harness.h"
#include "host/controls/comctl.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "resstub.h"

namespace {

struct MetaView : ::testing::Test {
    QwHwnd tree = 0;
    void SetUp() override {
        guitest_begin();
        tree = qw_create_window(0, u"SysTreeView32", u"", WS_OVERLAPPED, 0, 0, 200, 300, 0, 0, 0);
    }
    void TearDown() override {
        meta_bridge_choose = nullptr;
        slot_release(&root_slot(RT_META_FILES));
        guitest_end();
    }
    // A node added as the bridge adds it (the name array released after).
    static Word add(Word parent, const char16_t *name, int slot = META_S_FIRST, bool is_class = false) {
        LocalRoot n;
        roots_link(&n, name ? ws_word(pk_vector_from_wstr(name)) : 0);
        Word node = meta_add_child(parent, n.value, slot, is_class);
        roots_unlink(&n);
        slot_release(&n.value);
        return node;
    }
    std::u16string text(QwTreeItem item) {
        char16_t b[128] = {};
        QwTvItem t{};
        t.mask = TVIF_TEXT | TVIF_HANDLE;
        t.item = item;
        t.text = b;
        t.text_max = 128;
        qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&t);
        return b;
    }
    std::vector<QwTreeItem> children(QwTreeItem item) {
        std::vector<QwTreeItem> v;
        for (QwTreeItem c = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_CHILD, (int64_t)item); c;
             c = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)c))
            v.push_back(c);
        return v;
    }
    std::vector<std::u16string> texts(QwTreeItem item) {
        std::vector<std::u16string> v;
        for (QwTreeItem c : children(item)) v.push_back(text(c));
        return v;
    }
    // The child of item with that text, filled.
    QwTreeItem open(QwTreeItem item, const char16_t *name) {
        for (QwTreeItem c : children(item))
            if (text(c) == name) {
                meta_fill(tree, c);
                return c;
            }
        ADD_FAILURE() << "no child of that name";
        return 0;
    }
    // Two files: the first with a module, a namespace, a class (two overloads of one method, a
    // field, a base class) and an enumeration.
    void load_two() {
        Word file = add(0, u"first.dll");
        Word module = add(file, u"first.dll");
        Word ns = add(module, u"Lab");
        Word cls = add(ns, u"Probe", META_S_FIRST, true);
        add(cls, u"Run");
        add(cls, u"Run");
        add(cls, u"count", META_S_SECOND);
        LocalRoot base;
        roots_link(&base, ws_word(pk_vector_from_wstr(u"Object")));
        meta_set_base(cls, base.value);
        roots_unlink(&base);
        slot_release(&base.value);
        Word e = add(ns, u"Colour", META_S_SECOND);
        add(e, u"Red", META_S_SECOND);
        add(0, u"second.dll");
    }
};

TEST_F(MetaView, ListIsFoundByNameAndNewestFirst) {
    Word a = add(0, u"a.dll");
    EXPECT_EQ(add(0, u"a.dll"), a) << "found, not added twice";
    Word b = add(0, nullptr);
    EXPECT_EQ(meta_loaded_files(), b);
    EXPECT_EQ(meta_find_file(u"[Unnamed]"), b);
    EXPECT_EQ(meta_find_file(u"a.dll"), a);
    // The same characters in a wider array find the same node.
    LocalRoot wide;
    char32_t wide_name[] = U"a.dll";
    roots_link(&wide, ws_word(pk_vector_from_str32(wide_name)));
    EXPECT_EQ(meta_add_child(0, wide.value), a);
    roots_unlink(&wide);
    slot_release(&wide.value);
    EXPECT_TRUE(meta_remove_file(a));
    EXPECT_FALSE(meta_remove_file(a));
    EXPECT_EQ(meta_find_file(u"a.dll"), 0u);
    EXPECT_EQ(meta_path_separator(), '/');
}

TEST_F(MetaView, TreeOfTheLoadedFiles) {
    load_two();
    QwTreeItem root = meta_add_root(tree);
    EXPECT_EQ(meta_add_root(tree), root) << "updated, not added again";
    EXPECT_EQ(text(root), u"MetaData");
    meta_fill(tree, root);
    QwTreeItem loaded = open(root, u"Loaded Metadata");
    EXPECT_EQ(texts(loaded), (std::vector<std::u16string>{u"second.dll", u"first.dll"}));
    QwTreeItem file = open(loaded, u"first.dll");
    EXPECT_EQ(texts(file), std::vector<std::u16string>{u"Modules"});
    QwTreeItem ns = open(open(open(open(file, u"Modules"), u"first.dll"), u"Namespaces"), u"Lab");
    EXPECT_EQ(texts(ns), (std::vector<std::u16string>{u"Classes", u"Enums"}));
    QwTreeItem cls = open(open(ns, u"Classes"), u"Probe");
    EXPECT_EQ(texts(cls), (std::vector<std::u16string>{u"Methods", u"Fields", u"Base Class"}));
    QwTreeItem methods = open(cls, u"Methods");
    EXPECT_EQ(texts(methods), std::vector<std::u16string>{u"Run"});
    meta_fill(tree, methods);
    EXPECT_EQ(texts(methods), std::vector<std::u16string>{u"Run"}) << "not added twice";
    EXPECT_EQ(meta_item_code(tree, children(methods)[0]), META_METHOD);
    EXPECT_EQ(texts(open(cls, u"Base Class")), std::vector<std::u16string>{u"Object"});
    EXPECT_EQ(texts(open(open(open(ns, u"Enums"), u"Colour"), u"Members")), std::vector<std::u16string>{u"Red"});
    // Command 257 on a loaded file removes it; 256 on the root does nothing without a bridge.
    meta_command(tree, children(loaded)[0], META_COMMAND_REMOVE);
    EXPECT_EQ(meta_find_file(u"second.dll"), 0u);
    EXPECT_EQ(texts(loaded), std::vector<std::u16string>{u"first.dll"});
    meta_command(tree, root, META_COMMAND_CHOOSE);
    EXPECT_EQ(texts(loaded), std::vector<std::u16string>{u"first.dll"});
    static int chosen;
    chosen = 0;
    meta_bridge_choose = [] { return ++chosen; };
    meta_command(tree, root, META_COMMAND_CHOOSE);
    EXPECT_EQ(chosen, 1);
    // A file loaded meanwhile shows when the list is expanded again.
    add(0, u"third.dll");
    meta_expand(tree, loaded, META_LOADED);
    EXPECT_EQ(texts(loaded), (std::vector<std::u16string>{u"first.dll", u"third.dll"}));
}

// The context menu comes from the resource library: its command goes to the item; without the
// library nothing is shown.
TEST_F(MetaView, ContextMenuFromTheResourceLibrary) {
    load_two();
    QwTreeItem root = meta_add_root(tree);
    meta_fill(tree, root);
    QwTreeItem loaded = open(root, u"Loaded Metadata");
    static int menus;
    menus = 0;
    qwt_menu_driver = [](QwMenu, QwHwnd) -> int64_t { return ++menus, META_COMMAND_REMOVE; };
    meta_context_menu(tree, children(loaded)[0], 10, 10);
    EXPECT_EQ(menus, 0) << "no library, no menu";
    EXPECT_EQ(texts(loaded).size(), 2u);
    std::string dir = resstub_library_begin("metaview");
    ASSERT_FALSE(dir.empty());
    meta_context_menu(tree, children(loaded)[0], 10, 10);
    EXPECT_EQ(resstub_library_end(dir), 0);
    qwt_menu_driver = nullptr;
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(texts(loaded), std::vector<std::u16string>{u"first.dll"}) << "257 removed the newest";
}

}  // namespace
