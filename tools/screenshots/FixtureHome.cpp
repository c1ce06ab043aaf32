#include "FixtureHome.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "files/AppPaths.h"

namespace kelvane::screenshots {

namespace fs = std::filesystem;

namespace {

void setTime(const fs::path& path, int daysOld) {
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * daysOld);
    fs::last_write_time(path, when);
}

// A file of `bytes` patterned bytes (different sizes give different contents), `daysOld` days
// old.
void writeFile(const fs::path& path, std::size_t bytes, int daysOld) {
    fs::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary);
        std::string block(4096, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>((i * 131 + bytes) % 251);
        }
        for (std::size_t written = 0; written < bytes; written += block.size()) {
            out.write(block.data(),
                      static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
        }
    }
    setTime(path, daysOld);
}

void writeText(const fs::path& path, const std::string& text, int daysOld = 2) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    setTime(path, daysOld);
}

// Real blocks without writing them, so a large file costs no time; the large-file scan counts
// allocated space.
void allocateFile(const fs::path& path, off_t bytes, int daysOld) {
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const int result = ::posix_fallocate(fd, 0, bytes);
        ::close(fd);
    }
    setTime(path, daysOld);
}

std::string desktopEntry(const std::string& name, const std::string& exec,
                         const std::string& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

void build(const fs::path& home) {
    const auto config = home / ".config";
    const auto data = home / ".local/share";
    const auto cache = home / ".cache";
    writeText(config / "user-dirs.dirs",
              "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
              "XDG_VIDEOS_DIR=\"$HOME/Videos\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n");
    for (const auto* folder : {"Desktop", "Documents", "Pictures", "Videos", "Music"}) {
        fs::create_directories(home / folder);
    }

    // Junk in the XDG folders: old thumbnails, application caches, a browser's cache, logs,
    // a Flatpak's cache, an Electron program's cache and the Trash.
    for (int i = 0; i < 24; ++i) {
        writeFile(cache / "thumbnails/large" / ("thumb-" + std::to_string(i) + ".png"),
                  40'000 + static_cast<std::size_t>(i) * 3'000, 45);
    }
    writeFile(cache / "electron-app/blob", 2'400'000, 50);
    writeFile(cache / "gstreamer-1.0/registry.x86_64.bin", 700'000, 40);
    writeFile(cache / "mozilla/firefox/abc.default-release/cache2/entries/A1", 3'200'000, 10);
    writeFile(cache / "mozilla/firefox/abc.default-release/cache2/entries/B2", 1'100'000, 12);
    writeFile(home / ".local/state/app/session.log", 350'000, 20);
    writeFile(home / ".local/state/app/session.log.1", 520'000, 21);
    writeFile(home / ".var/app/org.example.Reader/cache/fontconfig/cache-7", 640'000, 12);
    writeFile(config / "Chat/Cache/Cache_Data/data_1", 1'800'000, 15);
    writeFile(data / "Trash/files/old-notes.txt", 64'000, 3);
    writeText(data / "Trash/info/old-notes.txt.trashinfo",
              "[Trash Info]\nPath=" + (home / "Documents/old-notes.txt").string() +
                  "\nDeletionDate=2026-11-30T10:12:00\n",
              3);

    // Downloads: an old installer, an unfinished download, large files and duplicates.
    writeFile(home / "Downloads/tool_1.2_amd64.deb", 6'400'000, 90);
    writeFile(home / "Downloads/setup.part", 800'000, 14);
    writeFile(home / "Downloads/photo-a.jpg", 2'200'000, 5);
    fs::copy_file(home / "Downloads/photo-a.jpg", home / "Downloads/photo-a (1).jpg");
    allocateFile(home / "Downloads/debian-13-amd64-netinst.iso", 180LL * 1024 * 1024, 12);
    allocateFile(home / "Videos/lecture.mkv", 130LL * 1024 * 1024, 40);

    // Login items: an autostart entry of the user's, one Kelvane switched off, a machine-wide
    // one, and a systemd user unit enabled by its wants-link.
    writeText(config / "autostart/org.example.Sync.desktop",
              desktopEntry("Sync Client", "/opt/sync/bin/sync-client --minimized",
                           "X-GNOME-Autostart-enabled=true\n"));
    writeText(fs::path(AppPaths::disabledAgentsDirectory()) / "chat-helper.desktop",
              desktopEntry("Chat Helper", "/usr/bin/chat-helper --tray"));
    writeText(home / "machine/etc/xdg/autostart/print-applet.desktop",
              desktopEntry("Print Queue Applet", "/usr/bin/print-applet"));
    writeText(config / "systemd/user/notes-backup.service",
              "[Unit]\nDescription=Notes backup\n\n[Service]\nExecStart=" +
                  (home / ".local/bin/notes-backup").string() +
                  "\n\n[Install]\nWantedBy=default.target\n");
    fs::create_directories(config / "systemd/user/default.target.wants");
    fs::create_symlink(config / "systemd/user/notes-backup.service",
                       config / "systemd/user/default.target.wants/notes-backup.service");
    writeText(home / ".local/bin/notes-backup", "#!/bin/sh\nexit 0\n");

    // Programs: one installed in the home folder with a desktop entry and leftovers, a
    // Flatpak of the user's, and an AppImage.
    writeFile(home / ".local/opt/Notekeeper/notekeeper", 3'200'000, 30);
    fs::permissions(home / ".local/opt/Notekeeper/notekeeper", fs::perms::owner_exec,
                    fs::perm_options::add);
    writeText(data / "applications/notekeeper.desktop",
              desktopEntry("Notekeeper", (home / ".local/opt/Notekeeper/notekeeper").string(),
                           "Icon=accessories-text-editor\nCategories=Office;\n"));
    writeFile(cache / "notekeeper/index.db", 900'000, 3);
    writeText(config / "notekeeper/notekeeper.conf", "theme=dark\n");

    // A launcher of a program built in a project folder: only the launcher is its own.
    writeFile(home / "src/preview/build/preview", 1'200'000, 2);
    fs::permissions(home / "src/preview/build/preview", fs::perms::owner_exec,
                    fs::perm_options::add);
    writeText(data / "applications/preview-build.desktop",
              desktopEntry("Preview Build", (home / "src/preview/build/preview").string()));

    const auto reader = data / "flatpak/app/org.example.Reader";
    const auto deployed = reader / "x86_64/stable/0123456789abcdef";
    writeText(deployed / "metadata", "[Application]\nname=org.example.Reader\n");
    writeText(deployed / "export/share/applications/org.example.Reader.desktop",
              desktopEntry("Reader", "/app/bin/reader", "Icon=org.example.Reader\n"));
    writeText(deployed / "files/share/metainfo/org.example.Reader.metainfo.xml",
              "<?xml version=\"1.0\"?>\n<component type=\"desktop-application\">"
              "<id>org.example.Reader</id><releases><release version=\"3.1.0\" "
              "date=\"2026-10-01\"/></releases></component>\n");
    writeFile(deployed / "files/bin/reader", 4'500'000, 60);
    // As Flatpak deploys: "current" names the branch, the branch's "active" its commit.
    fs::create_symlink("x86_64/stable", reader / "current");
    fs::create_symlink("0123456789abcdef", reader / "x86_64/stable/active");
    writeFile(home / ".var/app/org.example.Reader/config/reader.ini", 2'000, 5);

    // An AppImage starts as an ELF file with "AI" and its type at byte 8.
    const auto appImage = home / "Applications/Sketchpad-2.4.1-x86_64.AppImage";
    writeFile(appImage, 5'600'000, 20);
    {
        std::fstream head(appImage, std::ios::in | std::ios::out | std::ios::binary);
        head.write(
            "\x7f"
            "ELF\x02\x01\x01\x00"
            "AI\x02",
            11);
    }
    setTime(appImage, 20);
    fs::permissions(appImage, fs::perms::owner_exec, fs::perm_options::add);

    // A project with many small files, for the disk map.
    for (int i = 0; i < 600; ++i) {
        writeFile(home / "Projects/site/assets" / ("f" + std::to_string(i)), 100, 1);
    }
}

}  // namespace

FixtureHome::FixtureHome() {
    std::string base = fs::temp_directory_path() / "kelvane-screenshots-XXXXXX";
    if (::mkdtemp(base.data()) == nullptr) {
        std::perror("kelvane-screenshots: mkdtemp");
        std::exit(1);
    }
    base_ = base;
    home_ = base_ / "home";
    const auto set = [](const char* name, const fs::path& value) {
        ::setenv(name, value.c_str(), 1);
    };
    set("HOME", home_);
    set("TMPDIR", home_ / "tmp");
    set("XDG_CONFIG_HOME", home_ / ".config");
    set("XDG_DATA_HOME", home_ / ".local/share");
    set("XDG_CACHE_HOME", home_ / ".cache");
    set("XDG_STATE_HOME", home_ / ".local/state");
    // The machine's own autostart entries, units and Flatpaks are not part of the pictures.
    set("XDG_CONFIG_DIRS", home_ / "machine/etc/xdg");
    set("SYSTEMD_UNIT_PATH", home_ / "machine/etc/systemd/user");
    set("FLATPAK_SYSTEM_DIR", home_ / "machine/var/lib/flatpak");
    ::unsetenv("FLATPAK_USER_DIR");
    try {
        fs::create_directories(home_ / "tmp");
        fs::permissions(home_ / "tmp", fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(home_ / "machine/etc/systemd/user");
        build(home_);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvane-screenshots: the fixture home could not be made: %s\n",
                     error.what());
        std::error_code ignored;
        fs::remove_all(base_, ignored);
        std::exit(1);
    }
}

FixtureHome::~FixtureHome() {
    std::error_code error;
    fs::remove_all(base_, error);
    if (error) {
        std::fprintf(stderr, "kelvane-screenshots: %s could not be removed: %s\n", base_.c_str(),
                     error.message().c_str());
    }
}

}  // namespace kelvane::screenshots
