#pragma once

// The home folder the screenshots show: a Linux desktop user's, with junk in the XDG folders,
// large files and duplicates in Downloads, login items (autostart entries and a systemd user
// unit), programs installed in the home folder, a Flatpak and an AppImage. Built under the
// temporary folder, removed with the object.

#include <filesystem>

namespace kelvane::screenshots {

class FixtureHome {
  public:
    // Makes the folder and points this process's HOME, TMPDIR and XDG variables (and the
    // machine-wide places Kelvane reads) into it. Exits with a message when it cannot.
    FixtureHome();
    ~FixtureHome();
    FixtureHome(const FixtureHome&) = delete;
    FixtureHome& operator=(const FixtureHome&) = delete;

    const std::filesystem::path& home() const { return home_; }

  private:
    std::filesystem::path base_;
    std::filesystem::path home_;
};

}  // namespace kelvane::screenshots
