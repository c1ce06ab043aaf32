#pragma once

// Installed applications, the support files they leave behind, and moving a bundle to the
// user's Trash.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "model/ScanRecords.h"
#include "platform/Command.h"
#include "platform/Date.h"
#include "support/RawEnum.h"

namespace kelvane {

// How an application was installed: a bundle folder, a desktop entry of the user's own with
// the program in the home folder, a Flatpak, an AppImage or a Snap.
enum class AppSource { bundle, desktopEntry, flatpak, appImage, snap };

template <>
struct EnumCases<AppSource> {
    static constexpr std::array table{
        std::pair{AppSource::bundle, std::string_view{"bundle"}},
        std::pair{AppSource::desktopEntry, std::string_view{"desktopEntry"}},
        std::pair{AppSource::flatpak, std::string_view{"flatpak"}},
        std::pair{AppSource::appImage, std::string_view{"appImage"}},
        std::pair{AppSource::snap, std::string_view{"snap"}},
    };
};

struct InstalledApp {
    std::string path;
    std::string bundleID;
    std::string name;
    std::string version;
    std::optional<std::string> executable;
    std::int64_t size = 0;
    Date modified = distantPast();
    std::optional<Date> lastOpened;
    AppSource source = AppSource::bundle;
    // The icon its desktop entry names (a theme name or an absolute file).
    std::optional<std::string> icon;
    // The desktop entry that shows it in the desktop's menus, when it is the user's own.
    std::optional<std::string> desktopEntry;
    // Set when no file or folder is the application's alone, so uninstalling removes only
    // its launcher (then `path`): the sentence that says why.
    std::optional<std::string> launcherOnly;
    // What `path` was when it was listed; uninstalling goes ahead only while it is the same
    // (for a file, also of the same length).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t length = 0;

    const std::string& id() const { return path; }
    std::string url() const;
    bool operator==(const InstalledApp&) const = default;
};

inline constexpr const char* leftoversRuleID = "app-leftovers";
inline constexpr const char* ownBundleID = "com.orrindale.kelvane";

// Where the Linux kinds of applications are found; tests build their own.
struct AppPlaces {
    std::string userApplications;              // $XDG_DATA_HOME/applications
    std::string flatpakUser;                   // $FLATPAK_USER_DIR or ~/.local/share/flatpak
    std::string flatpakSystem;                 // $FLATPAK_SYSTEM_DIR or /var/lib/flatpak
    std::vector<std::string> appImageFolders;  // ~/Applications, ~/.local/bin, ~/AppImages,
                                               // the Downloads folder
    std::string snapRoot;                      // /snap
    std::string snapFiles;                     // /var/lib/snapd/snaps

    static AppPlaces current(const std::string& home);
};

struct AppInventory {
    // The processes of an installed application, each kind found its own way: an AppImage
    // runs from a mount of its own, a Flatpak in a sandbox whose programs are not under its
    // folder, anything else from inside its folder.
    static std::vector<pid_t> processesOf(const InstalledApp& app);

    std::vector<std::string> roots;
    std::string home;
    // The temporary folders searched for leftovers.
    std::vector<std::string> tempDirectories;
    AppPlaces places;

    // Absent roots mean "/Applications" and home/"Applications"; an absent temporary folder
    // means the user's ($TMPDIR), /tmp and /var/tmp.
    AppInventory(std::optional<std::vector<std::string>> roots, std::string home,
                 std::optional<std::string> tempDirectory);

    // Bundles down to three folder levels below each root, by name as a file browser sorts
    // them. Stops early on a stop request.
    std::vector<InstalledApp> applications(std::stop_token stop = {}) const;
    // The app's support files, largest first: in the Library folder by its ID, in the XDG
    // folders and the temporary folders (the user's own entries only) by a whole name equal
    // to one of its `names`, ~/.var/app/<ID>, ~/snap/<name>, its own autostart entry and its
    // icons in the user's hicolor theme. Never a place another of `others`, an autostart
    // entry of another program or another running program claims by name.
    std::vector<ScanItem> leftovers(const InstalledApp& app,
                                    const std::vector<InstalledApp>& others = {}) const;
    // The name keys (SafetyPolicy::nameKey) leftovers are found by: the app's ID, its
    // program's file name and its name, each of four characters or more and none a name the
    // desktop shares.
    static std::set<std::string> names(const InstalledApp& app);
    // The same with the desktop's shared name keys read once for many apps.
    static std::set<std::string> names(const InstalledApp& app,
                                       const std::set<std::string>& sharedKeys);
    // Moves the bundle to the user's Trash (the freedesktop.org trash through GIO). Throws
    // FileSystemError with GIO's message.
    static void trashApplication(const InstalledApp& app);
    // Removes the app the way its kind is removed: a bundle, a home-folder program or an
    // AppImage goes to the Trash with its own desktop entries; a Flatpak is uninstalled with
    // `flatpak`, a Snap with `snap remove`, both run by `run`. Throws FileSystemError with a
    // sentence saying what went wrong.
    void uninstall(const InstalledApp& app, const platform::CommandRunner& run) const;

    // The Linux kinds, each in the order its place lists them.
    std::vector<InstalledApp> desktopApplications() const;
    std::vector<InstalledApp> flatpaks(std::stop_token stop = {}) const;
    std::vector<InstalledApp> appImages() const;
    std::vector<InstalledApp> snaps() const;
    // Whether the file starts as an AppImage does: an ELF header with "AI" and type 1 or 2.
    static bool isAppImage(const std::string& file);

    static bool isAppleBundleID(const std::string& bundleID);
    static std::optional<InstalledApp> readApp(const std::string& bundlePath);
    // Records what the app's path is now (its identity for the check before removal).
    static void recordIdentity(InstalledApp& app);
};

template <>
std::span<const Field<InstalledApp>> fieldsOf<InstalledApp>();

}  // namespace kelvane
