/*
 * Lists installed applications and finds the files one of them left behind. applications() gathers
 * bundles that have an Info.plist under the roots, adds desktop, AppImage, snap and flatpak
 * entries whose paths are not yet listed, and sorts them by name. leftovers() builds the app's
 * name keys and collects the keys other programs claim from other apps, autostart entries and
 * running programs. It then offers paths in the user's folders whose names match only this app,
 * and returns them as ScanItems, largest first. The constructor fixes home, roots, places and
 * tempDirectories, which both methods read.
 */
#include "system/AppInventory.h"

#include <sys/stat.h>
#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "files/AppPaths.h"
#include "files/FileTools.h"
#include "files/SafetyPolicy.h"
#include "platform/DesktopEntry.h"
#include "platform/DirectoryWalker.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemError.h"
#include "platform/FileURL.h"
#include "platform/PathText.h"
#include "platform/PropertyList.h"
#include "platform/RunningProcesses.h"
#include "platform/Trash.h"
#include "system/StartupItems.h"

namespace kelvane {

std::string InstalledApp::url() const {
    return platform::fileURL(path);
}

namespace {

// Trims Unicode white space and line breaks from both ends.
std::string trimmed(const std::string& text) {
    // Walks code points forward from the start, then backward from the end, while they are Unicode
    // white space. A malformed byte sequence (c < 0) stops the walk, so it is kept. Example: "
    // Foo\n" gives "Foo".
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// A dot at index 0 keeps the whole name, so ".config" stays ".config". "Foo.app" gives "Foo", and
// "a.b.c" gives "a.b".
std::string withoutExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

// Returns null when the key is absent. Otherwise it returns whatever the entry's string() yields.
const std::string* stringValue(const platform::PlistDictionary& plist, const char* key) {
    const auto it = plist.find(key);
    return it == plist.end() ? nullptr : it->second.string();
}

// A folder that cannot be listed gives an empty list. Names starting with '.' are dropped.
std::vector<std::string> visibleEntries(const std::string& folder) {
    auto names = platform::listDirectory(folder).value_or(std::vector<std::string>{});
    std::erase_if(names, [](const std::string& name) { return name.front() == '.'; });
    return names;
}

}  // namespace

AppInventory::AppInventory(std::optional<std::vector<std::string>> givenRoots, std::string homePath,
                           std::optional<std::string> temporary)
    : home(std::move(homePath)) {
    // A given temporary folder replaces the system list. Otherwise the platform's temporary
    // folder, /tmp and /var/tmp are standardized, and a repeat is kept once, for example when the
    // platform folder is /tmp itself.
    if (temporary) {
        tempDirectories = {path::standardize(*temporary)};
    } else {
        for (const auto& folder :
             {platform::temporaryDirectory(), std::string("/tmp"), std::string("/var/tmp")}) {
            const auto standardized = path::standardize(folder);
            if (std::find(tempDirectories.begin(), tempDirectories.end(), standardized) ==
                tempDirectories.end()) {
                tempDirectories.push_back(standardized);
            }
        }
    }
    // Roots given by the caller (a test, a command line's choice) stand for every place.
    if (!givenRoots) {
        places = AppPlaces::current(home);
    }
    roots = givenRoots.value_or(
        std::vector<std::string>{"/Applications", path::appending(home, "Applications")});
}

bool AppInventory::isAppleBundleID(const std::string& bundleID) {
    return bundleID.starts_with("com.apple.");
}

// Returns nullopt when any of these holds: there is no Info.plist, there is no CFBundleIdentifier,
// the identifier is not a single component, the identifier starts with "com.apple.", the
// identifier equals ownBundleID, or the bundle lies under /System/. It also returns nullopt when a
// package type is present and is not "appl" in any ASCII case; a missing package type is accepted.
std::optional<InstalledApp> AppInventory::readApp(const std::string& bundlePath) {
    const auto plist =
        platform::readPropertyList(path::appending(bundlePath, "Contents/Info.plist"));
    if (!plist) {
        return std::nullopt;
    }
    const auto* identifier = stringValue(*plist, "CFBundleIdentifier");
    if (!identifier) {
        return std::nullopt;
    }
    const auto bundleID = trimmed(*identifier);
    // The identifier names folders and files of the leftovers search: anything that is not
    // one plain name ("../../src") marks the bundle as damaged.
    if (!path::isSingleComponent(bundleID) || isAppleBundleID(bundleID) ||
        bundleID == ownBundleID || bundlePath.starts_with("/System/")) {
        return std::nullopt;
    }
    if (const auto it = plist->find("CFBundlePackageType"); it != plist->end()) {
        if (const auto* type = it->second.string();
            type && path::lowercasedASCII(*type) != "appl") {
            return std::nullopt;
        }
    }
    const auto fileName = withoutExtension(path::lastComponent(bundlePath));
    const std::string* display = stringValue(*plist, "CFBundleDisplayName");
    if (!display) {
        display = stringValue(*plist, "CFBundleName");
    }
    // The name comes from CFBundleDisplayName, then CFBundleName, then the bundle's file name
    // without its extension. A name that trims to empty falls back to the file name.
    auto name = trimmed(display ? *display : fileName);
    if (name.empty()) {
        name = fileName;
    }
    const std::string* version = stringValue(*plist, "CFBundleShortVersionString");
    if (!version) {
        version = stringValue(*plist, "CFBundleVersion");
    }

    InstalledApp app;
    app.path = bundlePath;
    app.bundleID = bundleID;
    app.name = name;
    app.version = version ? trimmed(*version) : std::string{};
    if (const auto* executable = stringValue(*plist, "CFBundleExecutable")) {
        app.executable = *executable;
    }
    // lastOpened is taken from the bundle's access time.
    app.size = FileTools::allocatedSize(bundlePath);
    if (const auto values = platform::entryValues(bundlePath, false)) {
        app.modified = values->modified;
        app.lastOpened = values->accessed;
    }
    recordIdentity(app);
    return app;
}

std::vector<InstalledApp> AppInventory::applications(std::stop_token stop) const {
    // Keying by path lists a bundle reached from two overlapping roots only once.
    std::map<std::string, InstalledApp> found;
    for (const auto& rootText : roots) {
        if (stop.stop_requested()) {
            break;
        }
        const auto root = path::standardize(rootText);
        platform::WalkOptions options;
        options.readValues = false;
        options.skipHidden = true;
        options.stop = stop;
        platform::walkDirectory(root, options, [&](const platform::WalkEntry& entry) {
            // Entries four or more levels below a root are not descended into.
            if (entry.depth >= 4) {
                return platform::WalkAction::skipDescendants;
            }
            if (path::lowercasedASCII(path::extension(entry.name)) == "app") {
                if (auto app = readApp(std::string(entry.path))) {
                    found.insert_or_assign(app->path, std::move(*app));
                }
                // Skipping descendants means a bundle's contents are not searched, so apps nested
                // inside a bundle are not listed separately.
                return platform::WalkAction::skipDescendants;
            }
            return platform::WalkAction::proceed;
        });
    }
    std::vector<InstalledApp> apps;
    for (auto& [path, app] : found) {
        apps.push_back(std::move(app));
    }
    // Sources are merged in this order, and a later entry whose path is already listed is dropped.
    for (auto&& kind : {desktopApplications(), appImages(), snaps(), flatpaks(stop)}) {
        for (const auto& app : kind) {
            // An AppImage a launcher starts is listed once, as the launcher names it.
            if (std::none_of(apps.begin(), apps.end(),
                             [&](const InstalledApp& listed) { return listed.path == app.path; })) {
                apps.push_back(app);
            }
        }
    }
    // The file browser's order: case-insensitive, numbers by value.
    UErrorCode status = U_ZERO_ERROR;
    // If the collator cannot be created, the apps keep the order they were gathered in. SECONDARY
    // strength ignores case. Numeric collation puts "App 9" before "App 10". stable_sort keeps
    // gather order among equal names.
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_SUCCESS(status) && collator) {
        collator->setStrength(icu::Collator::SECONDARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        std::stable_sort(apps.begin(), apps.end(), [&](const auto& a, const auto& b) {
            UErrorCode compareStatus = U_ZERO_ERROR;
            return collator->compareUTF8(a.name, b.name, compareStatus) == UCOL_LESS;
        });
    }
    return apps;
}

std::set<std::string> AppInventory::names(const InstalledApp& app) {
    return names(app, SafetyPolicy::sharedDesktopNameKeys());
}

// Keys come from the bundle ID, the trimmed name and the executable's last component. A key
// shorter than 4 bytes, or one listed in sharedKeys, is dropped.
std::set<std::string> AppInventory::names(const InstalledApp& app,
                                          const std::set<std::string>& sharedKeys) {
    std::set<std::string> keys;
    const auto add = [&](std::string_view name) {
        const auto key = SafetyPolicy::nameKey(name);
        if (key.size() >= 4 && !sharedKeys.contains(key)) {
            keys.insert(key);
        }
    };
    add(app.bundleID);
    add(trimmed(app.name));
    if (app.executable) {
        add(path::lastComponent(*app.executable));
    }
    return keys;
}

void AppInventory::recordIdentity(InstalledApp& app) {
    if (const auto values = platform::entryValues(app.path, false)) {
        app.device = values->device;
        app.inode = values->inode;
        // length records the logical size only for a regular file, and 0 otherwise.
        app.length = values->isRegularFile() ? values->logicalSize : 0;
    }
}

std::vector<ScanItem> AppInventory::leftovers(const InstalledApp& app,
                                              const std::vector<InstalledApp>& others) const {
    const auto& b = app.bundleID;
    if (!path::isSingleComponent(b)) {
        return {};  // never a path part that could lead elsewhere
    }
    const auto shared = SafetyPolicy::sharedDesktopNameKeys();
    const auto keys = names(app, shared);
    const auto bKey = SafetyPolicy::nameKey(b);
    // A place named by the ID alone is looked at only when the ID could name nothing else.
    const bool idUsable = keys.contains(bKey);
    const auto trimmedName = trimmed(app.name);
    // The app's name stands in for the ID in the name-based places only when it is a single path
    // component. Otherwise the ID is used, which makes `n != b` false later.
    const auto n = path::isSingleComponent(trimmedName) ? trimmedName : b;
    const bool nameUsable = keys.contains(SafetyPolicy::nameKey(n));
    // Nothing inside this program's own support directory is ever offered.
    const auto own = AppPaths::supportDirectory();
    const auto library = path::appending(home, "Library");
    auto at = [&](const std::string& relative) { return path::appending(library, relative); };

    // The names other programs claim: the other applications', the autostart entries' of
    // other programs, and every other running program's. The app's own program is not
    // another's claim.
    const auto isAppsOwn = [&](const std::string& program) {
        // A program counts as the app's own when it equals the bundle path, lies inside it, or
        // equals its executable.
        return program == app.path || SafetyPolicy::contains(program, app.path) ||
               (app.executable && program == *app.executable);
    };
    std::set<std::string> claimed;
    // Every other listed app's keys are claimed, so a name two apps share is never taken as this
    // app's.
    for (const auto& other : others) {
        if (other.path != app.path) {
            const auto otherKeys = names(other, shared);
            claimed.insert(otherKeys.begin(), otherKeys.end());
        }
    }
    const auto startup = StartupSources::current();
    std::vector<std::string> autostartFolders{startup.userAutostart};
    autostartFolders.insert(autostartFolders.end(), startup.systemAutostart.begin(),
                            startup.systemAutostart.end());
    std::vector<std::string> ownAutostart;
    for (const auto& folder : autostartFolders) {
        for (const auto& entryName : platform::DesktopEntry::namesIn(folder)) {
            const auto file = path::appending(folder, entryName);
            const auto entry = platform::DesktopEntry::read(file);
            const auto program = entry ? entry->program() : std::nullopt;
            const auto stemKey = SafetyPolicy::nameKey(withoutExtension(entryName));
            // The app's own: it starts the app's program, or starts nothing and is named for
            // the app.
            if ((program && isAppsOwn(path::standardize(*program))) ||
                (!program && keys.contains(stemKey))) {
                ownAutostart.push_back(file);
                continue;
            }
            // Any other entry claims its file stem, its program's name and its Name label.
            claimed.insert(stemKey);
            if (program) {
                claimed.insert(SafetyPolicy::nameKey(path::lastComponent(*program)));
            }
            if (const auto label = entry ? entry->text("Name") : std::nullopt) {
                claimed.insert(SafetyPolicy::nameKey(*label));
            }
        }
    }
    for (const auto& program : platform::runningPrograms()) {
        if (!isAppsOwn(program)) {
            claimed.insert(SafetyPolicy::nameKey(path::lastComponent(program)));
        }
    }
    // A name counts as the app's only when its key is one of the app's keys, and no other program
    // or shared desktop name has it.
    const auto isOurs = [&](std::string_view entryName) {
        const auto key = SafetyPolicy::nameKey(entryName);
        return keys.contains(key) && !claimed.contains(key) && !shared.contains(key);
    };

    std::vector<std::string> candidates;
    std::set<std::string> seen;
    // Offering standardizes the path first. It then drops paths inside the own support directory,
    // paths that do not exist, symbolic links and repeats. `knownLink` passes a link test the
    // caller has already made, so the path is not tested again.
    auto offer = [&](const std::string& raw, std::optional<bool> knownLink = std::nullopt) {
        const auto p = path::standardize(raw);
        if (SafetyPolicy::contains(p, own) || !FileTools::exists(p)) {
            return;
        }
        if (knownLink.value_or(FileTools::isSymbolicLink(p)) || !seen.insert(p).second) {
            return;
        }
        candidates.push_back(p);
    };

    // ID-named places under ~/Library are searched only when the ID is usable and no other program
    // claims its key.
    if (idUsable && !claimed.contains(bKey)) {
        for (const auto& place :
             {"Application Support/" + b, "Caches/" + b, "Application Support/Caches/" + b,
              "Preferences/" + b + ".plist", "Saved Application State/" + b + ".savedState",
              "Containers/" + b, "Group Containers/" + b, "Application Scripts/" + b,
              "HTTPStorages/" + b, "WebKit/" + b, "Cookies/" + b + ".binarycookies", "Logs/" + b,
              "LaunchAgents/" + b + ".plist"}) {
            offer(at(place));
        }
        const auto byHost = at("Preferences/ByHost");
        for (const auto& name : visibleEntries(byHost)) {
            // ByHost files are matched by the "<id>." prefix. Example: "<id>.<host>.plist".
            if (name.starts_with(b + ".")) {
                offer(path::appending(byHost, name));
            }
        }
        const auto agents = at("LaunchAgents");
        for (const auto& name : visibleEntries(agents)) {
            if (path::lowercasedASCII(path::extension(name)) != "plist") {
                continue;
            }
            const auto file = path::appending(agents, name);
            if (const auto plist = platform::readPropertyList(file)) {
                if (const auto* label = stringValue(*plist, "Label");
                    label && (*label == b || label->starts_with(b + "."))) {
                    offer(file);
                }
            }
        }
    }
    // These places are tried only when the name differs from the ID and belongs to this app alone.
    if (nameUsable && n != b && isOurs(n)) {
        for (const auto& place : {"Application Support/" + n, "Caches/" + n, "Logs/" + n}) {
            offer(at(place));
        }
    }
    // A shared temporary folder holds other users' files too: only the user's own entries,
    // by their whole name.
    const auto user = ::geteuid();
    for (const auto& folder : tempDirectories) {
        for (const auto& name : visibleEntries(folder)) {
            if (!isOurs(name)) {
                continue;
            }
            const auto p = path::appending(folder, name);
            struct stat st {};
            // lstat looks at the entry itself, not a link's target. Only entries owned by the
            // effective user are offered, and the link test made here is passed on.
            if (::lstat(p.c_str(), &st) == 0 && st.st_uid == user) {
                offer(p, S_ISLNK(st.st_mode));
            }
        }
    }

    // The places of a Linux desktop, by a whole name of the app's.
    for (const auto& base : {platform::configHome(), platform::dataHome(), platform::cacheHome(),
                             platform::stateHome()}) {
        // In each XDG home, only a top-level entry whose whole name keys to this app is offered.
        for (const auto& entryName : visibleEntries(base)) {
            if (isOurs(entryName)) {
                offer(path::appending(base, entryName));
            }
        }
    }
    // The packaging systems' own per-application folders.
    if (app.source == AppSource::flatpak) {
        offer(path::appending(home, ".var/app/" + b));
    }
    if (app.source == AppSource::snap) {
        offer(path::appending(home, "snap/" + b));
    }
    // Its own autostart entries: by its ID, or starting its program.
    if (idUsable && !claimed.contains(bKey)) {
        // "<id>.desktop" is looked for in the user's autostart folder under the same ID conditions
        // as the places above.
        offer(path::appending(startup.userAutostart, b + ".desktop"));
    }
    for (const auto& file : ownAutostart) {
        // Entries kept from system autostart folders are not offered. Only those inside the user's
        // autostart folder are.
        if (SafetyPolicy::contains(file, startup.userAutostart)) {
            offer(file);
        }
    }
    // Icons it put into the user's hicolor theme under its ID (the Icon key counts when it is
    // the ID); other themes are the user's own.
    if (idUsable && !claimed.contains(bKey)) {
        platform::WalkOptions options;
        options.readValues = false;
        platform::walkDirectory(
            path::appending(platform::dataHome(), "icons/hicolor"), options,
            [&](const platform::WalkEntry& entry) {
                // An icon qualifies only when its file name without extension is exactly the ID.
                if (entry.values.isRegularFile() && withoutExtension(entry.name) == b) {
                    offer(std::string(entry.path));
                }
                return platform::WalkAction::proceed;
            });
    }

    std::vector<ScanItem> items;
    for (const auto& p : candidates) {
        // Packages are left out. So are entries with no allocated size or whose values cannot be
        // read.
        if (FileTools::isPackage(p)) {
            continue;
        }
        const auto size = FileTools::allocatedSize(p);
        const auto values = platform::entryValues(p, false);
        if (size <= 0 || !values) {
            continue;
        }
        items.push_back(
            ScanItem{p, size, values->modified, leftoversRuleID, RuleGroup::applications,
                     values->isDirectory() ? ScanItem::Kind::folder : ScanItem::Kind::file}
                .remember(*values));
    }
    // Largest first. stable_sort keeps offer order among items of equal size.
    std::stable_sort(items.begin(), items.end(),
                     [](const ScanItem& x, const ScanItem& y) { return x.size > y.size; });
    return items;
}

void AppInventory::trashApplication(const InstalledApp& app) {
    platform::moveToTrash(app.path);
}

std::vector<pid_t> AppInventory::processesOf(const InstalledApp& app) {
    // AppImages are found by their file, flatpaks by their ID, and every other source by processes
    // running from inside the app's path.
    switch (app.source) {
        case AppSource::appImage:
            return platform::processesOfAppImage(app.path);
        case AppSource::flatpak:
            return platform::processesOfFlatpak(app.bundleID);
        default:
            return platform::processesInside(app.path);
    }
}

}  // namespace kelvane
