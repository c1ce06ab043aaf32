// Hostile launchers and names: what the uninstall sheet offers and what an uninstall moves,
// run as the test's user and, under root, again as an unprivileged user. Every file that is
// not the application's own stays where it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "HomeTest.h"
#include "files/FileTools.h"
#include "system/AppInventory.h"

using namespace kelvane;

namespace {

struct Case {
    const char* label;
    // The launcher's file name in ~/.local/share/applications and its text; "$H" stands
    // for the home folder.
    const char* entryName;
    const char* entry;
    // The listed application's removable item, home-relative; "launcher" when only its
    // launcher goes; "" when the launcher is no application at all.
    const char* item;
    // The leftovers offered, home-relative, separated by "|".
    const char* leftovers;
};

// Files of the user's and of the desktop's that a name or a launcher may point at; every one
// of them must stay.
const char* const keptFiles[] = {
    "Downloads/tax-return-2025.pdf",
    "Documents/notes.txt",
    "Documents/notes-app",
    "src/proj/main.c",
    "src/proj/build/app",
    ".config/dconf/user",
    ".config/systemd/user/backup.service",
    ".local/share/fonts/f.ttf",
    ".local/share/flatpak/repo/config",
    ".local/share/icons/Papirus/48x48/apps/firefox.svg",
    ".local/share/icons/Papirus/48x48/apps/utilities-terminal.svg",
    ".local/share/applications/mimeapps.list",
    ".local/share/applications/other.desktop",
    ".local/bin/shared-tool",
    "tmp/a-report.pdf",
    "tmp/Code - draft.txt",
    "tmp/systemd-private-x/f",
    "tmp/obsidian",  // another user's
};

const Case cases[] = {
    {"an AppImage in Downloads is its file", "obsidian.desktop",
     "Name=Obsidian\nExec=$H/Downloads/Obsidian-1.5.3.AppImage %U\n",
     "Downloads/Obsidian-1.5.3.AppImage", ".config/obsidian"},
    {"a program in Documents is only a launcher", "notes.desktop",
     "Name=Notes\nExec=$H/Documents/notes-app\n", "launcher", ""},
    {"a build output in ~/src is only a launcher", "myapp.desktop",
     "Name=My App\nExec=$H/src/proj/build/app\n", "launcher", ""},
    {"a shared name claims no shared folder", "fonts.desktop",
     "Name=Fonts\nExec=$H/.local/opt/FontViewer/fontviewer\nIcon=firefox\n",
     ".local/opt/FontViewer", ""},
    {"a program named for a desktop service", "systemd.desktop",
     "Name=systemd\nExec=$H/.local/bin/systemd-helper\nIcon=utilities-terminal\n",
     ".local/bin/systemd-helper", ""},
    {"a one-letter name matches no prefix", "a.desktop", "Name=a\nExec=$H/.local/bin/a\n",
     ".local/bin/a", ""},
    {"a name matches whole names only", "code.desktop",
     "Name=Code\nExec=$H/.local/opt/VSCode/code\nIcon=code\n", ".local/opt/VSCode",
     ".config/Code|.local/share/icons/hicolor/48x48/apps/code.png"},
    {"Exec through env and quotes", "toolbox.desktop",
     "Name=Tool Box\nExec=env GDK_BACKEND=x11 \"$H/.local/opt/Tool Box/tool\" %F\n",
     ".local/opt/Tool Box", ".cache/tool-box"},
    {"a relative path is no program", "relative.desktop", "Name=Relative\nExec=bin/app\n", "", ""},
    {"a launcher of another launcher is no application", "chain.desktop",
     "Name=Chain\nExec=$H/.local/share/applications/other.desktop\n", "", ""},
    {"a program two launchers share stays", "share1.desktop",
     "Name=Shared One\nExec=$H/.local/bin/shared-tool --one\n", "launcher", ""},
    {"a folder named for the application", "firefox-dev.desktop",
     "Name=Firefox Dev\nExec=$H/firefox-dev/firefox\nIcon=firefox\n", "firefox-dev", ""},
};

std::string expanded(std::string text, const std::string& home) {
    for (auto at = text.find("$H"); at != std::string::npos; at = text.find("$H")) {
        text.replace(at, 2, home);
    }
    return text;
}

std::set<std::string> split(const std::string& text) {
    std::set<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, '|');) {
        if (!part.empty()) {
            parts.insert(part);
        }
    }
    return parts;
}

class UninstallSafety : public fixture::HomeTest,
                        public ::testing::WithParamInterface<std::tuple<Case, bool>> {
  protected:
    void write(const std::string& relative, const std::string& text) {
        const auto path = tree.file(relative, 0);
        std::ofstream(path, std::ios::binary) << text;
    }
    void build(const Case& c) {
        for (const auto* relative : keptFiles) {
            tree.file(relative, 3000);
        }
        std::string appImage(
            "\x7f"
            "ELF\x02\x01\x01\x00"
            "AI\x02",
            11);
        write("Downloads/Obsidian-1.5.3.AppImage", appImage + std::string(5000, 'x'));
        for (const auto* program :
             {".local/opt/FontViewer/fontviewer", ".local/bin/systemd-helper", ".local/bin/a",
              ".local/opt/VSCode/code", ".local/opt/Tool Box/tool", "firefox-dev/firefox"}) {
            tree.file(program, 4000);
        }
        // Places named like the applications: some are theirs, some the desktop's.
        for (const auto* place :
             {".config/obsidian/prefs.json", ".config/Code/settings.json", ".cache/tool-box/index",
              ".local/share/icons/hicolor/48x48/apps/code.png"}) {
            tree.file(place, 2000);
        }
        write(".local/share/applications/other.desktop",
              "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n");
        write(".local/share/applications/share2.desktop",
              expanded("[Desktop Entry]\nType=Application\nName=Shared Two\n"
                       "Exec=$H/.local/bin/shared-tool --two\n",
                       tree.root()));
        write(".local/share/applications/" + std::string(c.entryName),
              "[Desktop Entry]\nType=Application\n" + expanded(c.entry, tree.root()));
    }
    AppInventory inventory() {
        AppInventory inventory(std::vector<std::string>{}, tree.root(), tree.path("tmp"));
        inventory.places.userApplications = tree.path(".local/share/applications");
        inventory.places.flatpakUser = tree.path(".local/share/flatpak");
        inventory.places.flatpakSystem = tree.path("machine/var/lib/flatpak");
        inventory.places.appImageFolders = {tree.path("Downloads")};
        return inventory;
    }
    std::string relative(const std::string& path) const {
        return path.starts_with(tree.root() + "/") ? path.substr(tree.root().size() + 1) : path;
    }
    // Lists, searches and uninstalls as the sheet would, writing what it saw into a report
    // (the work may run in a child process as another user).
    std::int64_t run(const Case& c, const std::string& report) {
        std::ofstream out(report);
        const auto inv = inventory();
        const auto apps = inv.applications();
        const auto id = std::string(c.entryName).substr(0, std::strlen(c.entryName) - 8);
        const auto app = std::find_if(apps.begin(), apps.end(),
                                      [&](const InstalledApp& a) { return a.bundleID == id; });
        if (app == apps.end()) {
            out << "item: \n";
            return 0;
        }
        out << "item: " << (app->launcherOnly ? "launcher" : relative(app->path)) << "\n";
        for (const auto& item : inv.leftovers(*app, apps)) {
            out << "leftover: " << relative(item.path) << "\n";
        }
        try {
            inv.uninstall(
                *app, [](const std::vector<std::string>&) { return platform::CommandResult{}; });
            out << "uninstalled\n";
        } catch (const std::exception& error) {
            out << "refused: " << error.what() << "\n";
        }
        return 0;
    }
};

TEST_P(UninstallSafety, TakesTheApplicationAndOnlyTheApplication) {
    const auto& [c, unprivileged] = GetParam();
    build(c);
    const auto report = tree.path("report.txt");
    // Another user's file in the shared temporary folder, named exactly like an application.
    const uid_t other = unprivileged ? 0 : 65534;
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(tree.path("tmp/obsidian").c_str(), other, other), 0);
    }
    if (unprivileged) {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "runs as an unprivileged user only when the tests run as root";
        }
        std::filesystem::recursive_directory_iterator walk(tree.root());
        for (const auto& entry : walk) {
            if (entry.path() != tree.path("tmp/obsidian")) {
                ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
            }
        }
        ASSERT_EQ(::lchown(tree.root().c_str(), 65534, 65534), 0);
        fixture::openUpForOthers(tree.root());
        std::ofstream(report).close();
        ASSERT_EQ(::chown(report.c_str(), 65534, 65534), 0);
        // The tree is this test's home; the folder of the test process holding it must be
        // reachable too.
        ::chmod(std::filesystem::path(tree.root()).parent_path().c_str(), 0755);
        const auto done = fixture::runUnprivileged([&] { return run(c, report); });
        if (!done) {
            GTEST_SKIP() << "cannot drop privileges to the unprivileged user here";
        }
    } else {
        run(c, report);
    }

    std::ifstream in(report);
    std::string line;
    std::string item;
    std::set<std::string> leftovers;
    bool uninstalled = false;
    while (std::getline(in, line)) {
        if (line.starts_with("item: ")) {
            item = line.substr(6);
        } else if (line.starts_with("leftover: ")) {
            leftovers.insert(line.substr(10));
        } else if (line == "uninstalled") {
            uninstalled = true;
        } else {
            ADD_FAILURE() << line;
        }
    }
    EXPECT_EQ(item, c.item);
    EXPECT_EQ(leftovers, split(c.leftovers));
    if (!item.empty()) {
        EXPECT_TRUE(uninstalled);
        const auto launcher = ".local/share/applications/" + std::string(c.entryName);
        EXPECT_FALSE(FileTools::exists(tree.path(launcher))) << launcher;
        if (item != "launcher") {
            EXPECT_FALSE(FileTools::exists(tree.path(item))) << item;
        }
    }
    for (const auto* relative : keptFiles) {
        EXPECT_TRUE(FileTools::exists(tree.path(relative))) << relative;
    }
}

INSTANTIATE_TEST_SUITE_P(Launchers, UninstallSafety,
                         ::testing::Combine(::testing::ValuesIn(cases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Case, bool>>& param) {
                             std::string name = std::get<0>(param.param).entryName;
                             name = name.substr(0, name.size() - 8);
                             std::erase_if(name, [](char ch) {
                                 return !std::isalnum(static_cast<unsigned char>(ch));
                             });
                             return name + (std::get<1>(param.param) ? "_unprivileged" : "");
                         });

}  // namespace
