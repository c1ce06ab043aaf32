#include <gtest/gtest.h>

#include "scan/DuplicateChoices.h"

using namespace kelvane;

namespace {

DuplicateGroup group(const std::string& id, std::vector<std::string> paths) {
    DuplicateGroup g;
    g.id = id;
    g.size = 10;
    for (auto& path : paths) {
        ScanItem item;
        item.path = std::move(path);
        item.size = 10;
        g.files.push_back(std::move(item));
    }
    return g;
}

std::vector<std::string> paths(const std::vector<ScanItem>& items) {
    std::vector<std::string> list;
    for (const auto& item : items) {
        list.push_back(item.path);
    }
    return list;
}

}  // namespace

// One copy of every group stays, whatever is asked and in whatever order.
TEST(DuplicateChoicesTest, TheKeptCopyIsNeverTicked) {
    const std::vector<DuplicateGroup> groups{group("a", {"/a1", "/a2", "/a3"}),
                                             group("b", {"/b1", "/b2"})};
    DuplicateChoices choices;
    EXPECT_EQ(choices.keeperOf(groups[0]), "/a1");
    EXPECT_FALSE(choices.tick(groups, "/a1", true));  // the kept copy
    EXPECT_FALSE(choices.tick(groups, "/elsewhere", true));
    EXPECT_TRUE(choices.tick(groups, "/a2", true));
    EXPECT_FALSE(choices.keep(groups, "a", "/b1"));  // not a copy of that group
    EXPECT_TRUE(choices.keep(groups, "a", "/a2"));   // keeping a ticked copy unticks it
    EXPECT_TRUE(choices.tickedItems(groups).empty());

    choices.tickAllExtraCopies(groups);
    EXPECT_EQ(paths(choices.tickedItems(groups)), (std::vector<std::string>{"/a1", "/a3", "/b2"}));
    EXPECT_EQ(choices.tickedBytes(groups), 30);
    // A path ticked behind the rules' back still never comes out.
    choices.ticked.insert("/a2");
    EXPECT_EQ(choices.tickedItems(groups).size(), 3u);
}

TEST(DuplicateChoicesTest, ANewResultKeepsOnlyChoicesItStillHas) {
    DuplicateChoices choices;
    const std::vector<DuplicateGroup> before{group("a", {"/a1", "/a2", "/a3"}),
                                             group("b", {"/b1", "/b2"})};
    choices.keep(before, "a", "/a3");
    choices.tickAllExtraCopies(before);
    // /a1 was cleaned, group b is gone.
    const std::vector<DuplicateGroup> after{group("a", {"/a2", "/a3"})};
    choices.prune(after);
    EXPECT_EQ(choices.keeperOf(after[0]), "/a3");
    EXPECT_EQ(choices.ticked, (std::set<std::string>{"/a2"}));
    // Its kept copy gone too: the group keeps its first again, which is then not ticked.
    const std::vector<DuplicateGroup> later{group("a", {"/a2", "/a4"})};
    choices.prune(later);
    EXPECT_EQ(choices.keeperOf(later[0]), "/a2");
    EXPECT_TRUE(choices.tickedItems(later).empty());
}
