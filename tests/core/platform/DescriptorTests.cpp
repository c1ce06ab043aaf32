// Opening below a folder never follows a link and never leaves the folder, whether the kernel
// resolves the path in one call or it is walked one component at a time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "TempTree.h"
#include "platform/Descriptor.h"

using namespace kelvane;
using kelvane::fixture::TempTree;
using platform::Resolution;

namespace {

// lstat identifies a link as itself, not as its target. A missing path yields nullopt, which the
// creation test uses to prove that nothing appeared in the other tree.
std::optional<platform::FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return platform::FileIdentity{st.st_dev, st.st_ino};
}

// Each case runs once with Resolution::best and once with componentWalk, so both ways of resolving
// a path must agree.
class OpenBeneath : public testing::TestWithParam<Resolution> {};

}  // namespace

TEST_P(OpenBeneath, OpensWhatLiesBelowAndRefusesLinksAndClimbs) {
    TempTree tree;
    tree.file("a/b/file", 10);
    // Links are placed so each kind of escape can be tried: a folder link in the middle of a path,
    // a link as the last component, and a link to "/".
    tree.link("a/up", tree.path("a"));             // a folder link on the way
    tree.link("a/b/last", tree.path("a/b/file"));  // a link as the last component
    tree.link("out", "/");
    const platform::Descriptor root(::open(tree.root().c_str(), O_PATH | O_DIRECTORY));
    ASSERT_TRUE(root);

    struct Case {
        const char* relative;
        int flags;
        std::optional<std::string> opens;  // what it must open, else the error it must give
        int error;
    };
    // An empty path opens the root itself, and trailing or doubled slashes are accepted. Any link
    // fails with ELOOP, even a/up, which points back inside the tree. ".." and absolute paths fail
    // with EINVAL, even "a/../a", which would end inside.
    const Case cases[] = {
        {"a/b", O_PATH | O_DIRECTORY, "a/b", 0},
        {"a/b/", O_PATH | O_DIRECTORY, "a/b", 0},
        {"a//b/file", O_RDONLY, "a/b/file", 0},
        {"", O_PATH | O_DIRECTORY, "", 0},
        {"a/up/b", O_PATH | O_DIRECTORY, std::nullopt, ELOOP},
        {"a/b/last", O_RDONLY, std::nullopt, ELOOP},
        {"out/etc", O_PATH | O_DIRECTORY, std::nullopt, ELOOP},
        {"a/b/file/x", O_RDONLY, std::nullopt, ENOTDIR},
        {"a/missing", O_PATH | O_DIRECTORY, std::nullopt, ENOENT},
        {"a/../a", O_PATH | O_DIRECTORY, std::nullopt, EINVAL},
        {"..", O_PATH | O_DIRECTORY, std::nullopt, EINVAL},
        {"/etc", O_PATH | O_DIRECTORY, std::nullopt, EINVAL},
    };
    for (const auto& c : cases) {
        std::error_code error;
        const auto opened =
            platform::openBeneath(root.fd(), c.relative, c.flags, error, std::nullopt, GetParam());
        if (c.opens) {
            ASSERT_TRUE(opened) << c.relative << ": " << error.message();
            // Results are compared by device and inode rather than by path, so the test proves
            // which object was opened.
            EXPECT_EQ(opened.identity(),
                      identityOf(c.opens->empty() ? tree.root() : tree.path(*c.opens)))
                << c.relative;
        } else {
            EXPECT_FALSE(opened) << c.relative;
            EXPECT_EQ(error.value(), c.error) << c.relative << ": " << error.message();
        }
    }
}

TEST_P(OpenBeneath, CreatesMissingFoldersButNeverThroughALink) {
    TempTree tree;
    tree.folder("a");
    TempTree elsewhere;
    tree.link("a/away", elsewhere.root());
    const platform::Descriptor root(::open(tree.root().c_str(), O_PATH | O_DIRECTORY));
    std::error_code error;
    // The missing folders "new" and "deeper" are created with mode 0700. The mode of the
    // intermediate folder "a/new" is checked to be 0700.
    const auto made = platform::openBeneath(root.fd(), "a/new/deeper", O_PATH | O_DIRECTORY, error,
                                            mode_t{0700}, GetParam());
    ASSERT_TRUE(made) << error.message();
    EXPECT_EQ(made.identity(), identityOf(tree.path("a/new/deeper")));
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("a/new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // "a/away" is a link to another tree. Creation must stop there with ELOOP, and identityOf then
    // shows that "planted" was never made on the far side.
    const auto refused = platform::openBeneath(root.fd(), "a/away/planted", O_PATH | O_DIRECTORY,
                                               error, mode_t{0700}, GetParam());
    EXPECT_FALSE(refused);
    EXPECT_EQ(error.value(), ELOOP);
    EXPECT_FALSE(identityOf(elsewhere.path("planted")).has_value());
}

INSTANTIATE_TEST_SUITE_P(Resolutions, OpenBeneath,
                         testing::Values(Resolution::best, Resolution::componentWalk),
                         [](const testing::TestParamInfo<Resolution>& param) {
                             // "best" is named "kernel" here, matching the one-call resolution the
                             // file's opening comment describes.
                             return param.param == Resolution::best ? "kernel" : "componentWalk";
                         });
