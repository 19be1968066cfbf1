// Links in a line: the link under a column, the copy into the link buffer, and what is handed
// to the shell's open or the host's mail handler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/links.h"
#include "harness.h"
#include "host/system/shell.h"

namespace {

std::vector<std::string> links_opened;
std::vector<std::u16string> links_mailed;
int links_viewer(const char *target) {
    links_opened.push_back(target);
    return 1;
}
void links_host(const char16_t *text, const char16_t *) { links_mailed.push_back(text); }


// The link's [start, length) under a column, or {-1, 0}.
std::pair<int, int> link_under(const std::u32string &line, int column) {
    int start = -1, n = link_at_column(line.data(), line.size(), column, &start);
    return {n ? start : -1, n};
}

}  // namespace

struct Links : ::testing::Test {
    void SetUp() override {
        harness_begin();
        unsetenv("QUORVA_NOPOPUPS");
        links_opened.clear();
        links_mailed.clear();
        shell_viewer_fn = links_viewer;
    }
    void TearDown() override {
        shell_viewer_fn = shell_viewer_spawn;
        harness_end();
    }
    static void open(const std::u32string &s, LinkHostFn host = nullptr) { link_open(s.data(), s.size(), host); }
};

TEST(LinkFind, ColumnsPrefixesAndNeighbours) {
    const std::u32string line = U"see www.x.org now";
    for (int c = 4; c < 13; c++) EXPECT_EQ(link_under(line, c), std::make_pair(4, 9)) << c;
    EXPECT_EQ(link_under(line, 3).second, 0);
    EXPECT_EQ(link_under(line, 13).second, 0);
    // Directly after a letter (or a link character) it is no link.
    EXPECT_EQ(link_under(U"awww.x.org", 5).second, 0);
    EXPECT_EQ(link_under(U"/www.x.org", 5).second, 0);
    // Every link of the line is found, whatever its prefix and place.
    const std::u32string two = U"a https://q.io/p?x=1 mailto:me@x.org) http://z (www.q";
    EXPECT_EQ(link_under(two, 5), std::make_pair(2, 18));
    EXPECT_EQ(link_under(two, 25), std::make_pair(21, 16));  // ")" is a link character
    EXPECT_EQ(link_under(two, 44), std::make_pair(38, 8));
    EXPECT_EQ(link_under(two, 49).second, 0);  // after "(": no link
    int plen = 0;
    EXPECT_EQ(link_find_prefix(two.data(), two.size(), &plen), 2);
    EXPECT_EQ(plen, 8);
    EXPECT_EQ(link_find_prefix(U"http:/", 6, &plen), -1);
}

TEST(LinkFind, BufferTakesLinksUpTo255) {
    std::u32string line = U" www.ab.cd ";
    int start = 0, end = 0;
    ASSERT_EQ(link_take(line.data(), line.size(), 3, &start, &end), 9);
    EXPECT_EQ(std::u32string(link_buffer), U"www.ab.cd");
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 10);
    std::u32string longer = U" www." + std::u32string(252, U'a');  // 256 characters
    start = end = -7;
    EXPECT_EQ(link_take(longer.data(), longer.size(), 100, &start, &end), 256);
    EXPECT_EQ(std::u32string(link_buffer), U"www.ab.cd");  // left alone
    EXPECT_EQ(start, -7);
    std::u32string most = U"www." + std::u32string(251, U'b');  // 255 characters
    EXPECT_EQ(link_take(most.data(), most.size(), 0, &start, &end), 255);
    EXPECT_EQ(std::u32string(link_buffer), most);
}

TEST_F(Links, OnlyWebAndMailAddressesAreOpened) {
    open(U"www.x.org");
    open(U"https://x.org/a");
    open(U"http:x.org");                 // no "//": ignored
    open(U"file:///etc/passwd");         // not a link kind: ignored
    open(U"me@x.org");
    open(U"mailto:a.b+c@x-y.org");
    open(U"mailto:a@b.org?subject=x");   // more than an address: ignored
    open(U"mailto:-x@y@z");              // two at signs: ignored
    EXPECT_EQ(links_opened, (std::vector<std::string>{"http://www.x.org", "https://x.org/a",
                                                     "mailto:me@x.org", "mailto:a.b+c@x-y.org"}));
    // With a host handler a mail address goes there as it stands.
    open(U"me@x.org", links_host);
    EXPECT_EQ(links_mailed, (std::vector<std::u16string>{u"me@x.org"}));
    EXPECT_EQ(links_opened.size(), 4u);
    // The shell itself refuses a bad mailto address.
    EXPECT_EQ(shell_open_checked(u"mailto:a b@c"), 0);
    EXPECT_EQ(shell_open_checked(u"mailto:@c"), 0);
    EXPECT_EQ(shell_open_checked(u"mailto:x@c"), 1);
}
