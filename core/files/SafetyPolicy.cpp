/*
 * Decides whether a path may be offered for removal or moved, by comparing the path's standardised
 * and link-resolved texts against places prepared up front. ProtectedPlaces joins the personal,
 * browser, synced and system folders once. RuleSafetyCheck expands and resolves one rule's folder
 * and ignore list once; then `decide` runs its tests in a fixed order and returns the first reason
 * that applies. RunningOwners caches the running programs and Flatpak lookups for the life of the
 * object, so a rule whose owner runs can be held back. `nameKey` lets desktop names and process
 * names compare loosely.
 */
#include "files/SafetyPolicy.h"

#include <algorithm>

#include "files/AppPaths.h"
#include "files/FileTools.h"
#include "files/SyncedFolders.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/RunningProcesses.h"

namespace kelvane {

namespace {

// Matches a ".git" path component, either in the middle or at the end. "/repo/.git" and
// "/repo/.git/objects" match; "/repo/.gitignore" and "/repo/.github/x" do not.
bool isVersionControlData(std::string_view p) {
    return p.find("/.git/") != std::string_view::npos ||
           (p.size() >= 5 && p.substr(p.size() - 5) == "/.git");
}

}  // namespace

// Equality is tested before the trailing "/" is dropped, so "/a/" equals "/a/", but "/a" is not
// inside "/a/". For the folder "/", the folder text becomes empty, so every path that starts with
// "/" lies inside it.
bool SafetyPolicy::contains(std::string_view p, std::string_view folder) {
    if (p == folder) {
        return true;
    }
    if (!folder.empty() && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    // The character right after the prefix must be "/", so "/home/u/Docs2" is not inside
    // "/home/u/Docs".
    return p.size() > folder.size() && p.substr(0, folder.size()) == folder &&
           p[folder.size()] == '/';
}

std::string SafetyPolicy::nameKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above (UTF-8 sequences) pass through unchanged, so only ASCII letters
        // are folded.
        if (byte >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
            key.push_back(c);
        } else if (c >= 'A' && c <= 'Z') {
            key.push_back(static_cast<char>(c - 'A' + 'a'));
        }
    }
    return key;
}

std::set<std::string> SafetyPolicy::sharedDesktopNameKeys() {
    // Each call rebuilds the whole set and reads the user folders again; keep the result when
    // testing many names.
    std::set<std::string> keys;
    for (const auto shared : sharedDesktopNames) {
        keys.insert(nameKey(shared));
    }
    for (const auto& [variable, folder] : AppPaths::userFolders()) {
        keys.insert(nameKey(path::lastComponent(folder)));
    }
    return keys;
}

const std::set<std::string>& RunningOwners::programNames() {
    // Filled on the first call only, so later calls see a snapshot of the programs that ran then.
    if (!programNames_) {
        programNames_.emplace();
        for (const auto& program : platform::runningPrograms()) {
            programNames_->emplace(path::lastComponent(program));
        }
    }
    return *programNames_;
}

bool RunningOwners::flatpakRuns(const std::string& id) {
    // `try_emplace` inserts only for a new id, so each Flatpak id is asked about once per object.
    auto [it, first] = flatpaks_.try_emplace(id, false);
    if (first) {
        it->second = !platform::processesOfFlatpak(id).empty();
    }
    return it->second;
}

std::optional<std::string> RunningOwners::ofRule(const CleanRule& rule) {
    // Owners are tried in the rule's order, and the first one with a running process (exact file
    // name) or a running Flatpak wins.
    for (const auto& owner : rule.owners) {
        const auto& running = programNames();
        if (std::any_of(owner.processes.begin(), owner.processes.end(),
                        [&](const std::string& process) { return running.contains(process); }) ||
            std::any_of(owner.flatpaks.begin(), owner.flatpaks.end(),
                        [&](const std::string& id) { return flatpakRuns(id); })) {
            return owner.name;
        }
    }
    return std::nullopt;
}

std::optional<std::string> RunningOwners::of(const CleanRule& rule, std::string_view ruleFolder,
                                             std::string_view item) {
    // Only rules with `ownedBy` qualify, and only items strictly below the rule folder.
    if (rule.ownedBy.empty() || !SafetyPolicy::contains(item, ruleFolder) || item == ruleFolder) {
        return std::nullopt;
    }
    // The owner is named by the first component below the rule folder. With rule folder
    // "/home/u/.cache" and item "/home/u/.cache/Foo/bar", rest is "/Foo/bar", which becomes "Foo"
    // once the leading slashes are stripped.
    auto rest = item.substr(ruleFolder.size());
    while (rest.starts_with('/')) {
        rest.remove_prefix(1);
    }
    const std::string folder(rest.substr(0, rest.find('/')));
    // For Flatpak-owned folders, the folder name is the application id itself.
    if (rule.ownedBy == "flatpak") {
        return flatpakRuns(folder) ? std::optional<std::string>(folder) : std::nullopt;
    }
    if (!programKeys_) {
        programKeys_.emplace();
        for (const auto& name : programNames()) {
            programKeys_->insert(SafetyPolicy::nameKey(name));
        }
    }
    const auto key = SafetyPolicy::nameKey(folder);
    // An empty key, for a name made only of punctuation, never counts as a match.
    return !key.empty() && programKeys_->contains(key) ? std::optional<std::string>(folder)
                                                       : std::nullopt;
}

std::string SafetyPolicy::closeOwnerReason(const std::string& owner) {
    return "Close " + owner + " to clean this.";
}

bool SafetyPolicy::isHardLinked(const std::string& p) {
    return FileTools::linkCount(p) > 1;
}

bool SafetyPolicy::isProtected(const std::string& p) {
    // Builds a fresh ProtectedPlaces on each call, which reads the home, configuration, user and
    // synced folders again.
    return ProtectedPlaces{}.contains(path::standardize(p), platform::resolveSymbolicLinks(p));
}

std::optional<std::string> SafetyPolicy::rejectionReason(
    const std::string& p, const CleanRule& rule, const std::vector<std::string>& ignoreList) const {
    // A new RuleSafetyCheck is prepared on each call; a scan of many candidates should keep one.
    return RuleSafetyCheck(*this, rule, ignoreList).reason(p);
}

ProtectedPlaces::ProtectedPlaces()
    : home_(AppPaths::home()),
      homeLower_(path::lowercasedASCII(home_)),
      config_(AppPaths::configDirectory()),
      resolvedConfig_(platform::resolveSymbolicLinks(config_)),
      support_(AppPaths::supportDirectory()),
      resolvedSupport_(platform::resolveSymbolicLinks(support_)) {
    personal_.reserve(SafetyPolicy::personalFolders.size());
    for (const auto folder : SafetyPolicy::personalFolders) {
        personal_.push_back(path::appending(home_, folder));
    }
    // The user's folders by their real names (~/Dokumente, ~/Images…) and every synced folder.
    for (const auto& [key, folder] : AppPaths::userFolders()) {
        // Downloads is where the old-download rules work; the design never protected it.
        if (key != "XDG_DOWNLOAD_DIR") {
            personal_.push_back(folder);
        }
    }
    for (const auto folder : SafetyPolicy::browserProfilesInHome) {
        browsers_.push_back(path::appending(home_, folder));
    }
    for (const auto folder : SafetyPolicy::browserProfilesInConfig) {
        // Browser profiles here are under the desktop's configuration home; `config_` is Kelvane's
        // own configuration folder.
        browsers_.push_back(path::appending(platform::configHome(), folder));
    }
    // Synced folders are kept on their own for `isSynced` and are also protected as personal
    // folders.
    synced_ = SyncedFolders::all();
    personal_.insert(personal_.end(), synced_.begin(), synced_.end());
    // A system folder that holds the home folder (/root for root, /var/lib for a service
    // account) must not swallow the user's own files.
    for (const auto folder : SafetyPolicy::systemFolders) {
        // With home "/root", "/root" goes to `systemHoldingHome_`; with home "/var/lib/svc",
        // "/var/lib" does.
        if (!SafetyPolicy::contains(home_, folder)) {
            system_.emplace_back(folder);
        } else {
            systemHoldingHome_.emplace_back(folder);
        }
    }
}

bool ProtectedPlaces::matches(std::string_view candidate, bool withBrowsers) const {
    if (withBrowsers && isBrowserProfile(candidate)) {
        return true;
    }
    // The home folder itself matches here; items inside it match only through the listed folders
    // below.
    if (candidate == "/" ||
        (candidate.size() == homeLower_.size() && path::lowercasedASCII(candidate) == homeLower_) ||
        isOwnData(candidate)) {
        return true;
    }
    for (const auto& folder : personal_) {
        if (SafetyPolicy::contains(candidate, folder)) {
            return true;
        }
    }
    for (const auto& folder : system_) {
        if (SafetyPolicy::contains(candidate, folder)) {
            return true;
        }
    }
    for (const auto& folder : systemHoldingHome_) {
        // With home "/root", "/root/.cache/x" is not matched by this loop. "/root" itself was
        // already matched by the home test above.
        if (SafetyPolicy::contains(candidate, folder) &&
            !SafetyPolicy::contains(candidate, home_)) {
            return true;
        }
    }
    if (isVersionControlData(candidate)) {
        return true;
    }
    const auto ext = path::extension(candidate);
    // "photoslibrary", at 13 characters, is the longest protected extension, so anything longer
    // cannot match.
    if (ext.empty() || ext.size() > 13) {
        return false;
    }
    // Compared in lower case, so "Tool.APP" matches "app".
    const auto lower = path::lowercasedASCII(ext);
    for (const auto protectedExtension : SafetyPolicy::protectedExtensions) {
        if (lower == protectedExtension) {
            return true;
        }
    }
    return false;
}

ExpandedIgnoreList::ExpandedIgnoreList(const std::vector<std::string>& texts) {
    add(texts);
}

void ExpandedIgnoreList::add(const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        // An entry that names no place on its own would ignore the working folder instead.
        if (auto folder = AppPaths::expandAbsolute(text)) {
            folders_.push_back(std::move(*folder));
        }
    }
}

bool ExpandedIgnoreList::contains(std::string_view p) const {
    for (const auto& folder : folders_) {
        if (SafetyPolicy::contains(p, folder)) {
            return true;
        }
    }
    return false;
}

RuleSafetyCheck::RuleSafetyCheck(const SafetyPolicy& policy, const CleanRule& rule,
                                 const std::vector<std::string>& ignoreList)
    : allowsUserContent_(rule.allowsUserContent),
      browserRule_(rule.group == RuleGroup::browsers),
      home_(AppPaths::home()) {
    // A rule whose folder names no place keeps an empty folder text and refuses everything.
    const auto expanded = AppPaths::expandAbsolute(rule.path);
    // When expansion fails, `ruleFolder_` stays empty and `decide` refuses every item.
    if (expanded) {
        ruleFolder_ = *expanded;
        resolvedRuleFolder_ = platform::resolveSymbolicLinks(*expanded);
        // Walks up from the resolved rule folder, stopping at the first sync marker or at a folder
        // text of one character or less. Folders between the rule folder and an item are checked
        // per item in `reason`.
        for (std::string folder = resolvedRuleFolder_; !ruleFolderSynced_;) {
            ruleFolderSynced_ = SyncedFolders::hasSyncMarker(folder);
            if (folder.size() <= 1) {
                break;
            }
            folder = path::deletingLastComponent(folder);
        }
    }
    // The policy's extra paths and the given list end up in one list.
    ignored_.add(policy.extraIgnoredPaths);
    ignored_.add(ignoreList);
}

std::optional<std::string> RuleSafetyCheck::reason(const std::string& p) const {
    if (p.empty()) {
        return "The path is empty.";
    }
    const auto item = path::standardize(p);
    // Resolved from the text as given, not from its standardised form.
    const auto resolved = platform::resolveSymbolicLinks(p);
    // The protected-place test looks at P resolved; that differs from P' only when the given
    // text walks back ("..") through a link.
    const auto resolvedStandardized =
        p.find("..") == std::string::npos ? resolved : platform::resolveSymbolicLinks(item);
    // A folder Syncthing keeps in step, anywhere between the rule folder and the item (the
    // item itself included): a walk does not enter one, and neither does a move.
    for (std::string folder = item;
         !ruleFolder_.empty() && SafetyPolicy::contains(folder, ruleFolder_) &&
         folder.size() > ruleFolder_.size();
         folder = path::deletingLastComponent(folder)) {
        // Covers the item and its parents down to, but not including, the rule folder. For rule
        // "/home/u/.cache" and item "/home/u/.cache/a/b", it checks ".../a/b" and then ".../a".
        if (SyncedFolders::hasSyncMarker(folder)) {
            return "The item is in a synced folder.";
        }
    }
    // The link and package flags are read for the standardised path.
    return decide(item, resolved, resolvedStandardized, FileTools::isSymbolicLink(item),
                  FileTools::isPackage(item));
}

std::optional<std::string> RuleSafetyCheck::reason(std::string_view item,
                                                   std::string_view resolvedItem,
                                                   bool isSymbolicLink, bool isPackage) const {
    // A walk's paths hold no "..", so the resolved path also serves as the resolved standardised
    // one.
    return decide(item, resolvedItem, resolvedItem, isSymbolicLink, isPackage);
}

std::optional<std::string> RuleSafetyCheck::decide(std::string_view item,
                                                   std::string_view resolvedItem,
                                                   std::string_view resolvedStandardized,
                                                   bool isSymbolicLink, bool isPackage) const {
    // The first test that fails gives the reason. Containment and resolution come before the link
    // test, so a link pointing outside the folder is reported as resolving outside.
    if (item.empty()) {
        return "The path is empty.";
    }
    if (ruleFolder_.empty()) {
        return "The rule's folder names no place on this computer.";
    }
    // Refuses the rule folder itself, whether matched by its text or by its resolved path.
    if (item == ruleFolder_ || resolvedItem == resolvedRuleFolder_) {
        return "Kelvane never removes a whole rule folder.";
    }
    if (!SafetyPolicy::contains(item, ruleFolder_)) {
        return "The item is outside the folder this rule protects.";
    }
    // Catches items whose text is inside the folder but which a link leads elsewhere.
    if (!SafetyPolicy::contains(resolvedItem, resolvedRuleFolder_)) {
        return "The item resolves outside the rule folder. It may be a symbolic link.";
    }
    // A home folder inside a rule's folder (a live session's home in /tmp) is not that rule's
    // to clean: only rules for places in the home folder reach into it.
    if (!SafetyPolicy::contains(ruleFolder_, home_) && SafetyPolicy::contains(item, home_)) {
        return "The item is in your home folder, which this rule does not cover.";
    }
    if (places_.isOwnData(item) || places_.isOwnData(resolvedItem)) {
        return "The item is part of Kelvane's own data.";
    }
    if (ruleFolderSynced_) {
        return "The item is in a synced folder.";
    }
    if (isSymbolicLink) {
        return "The item is a symbolic link.";
    }
    if (isPackage) {
        return "The item is an app or package bundle.";
    }
    if (isVersionControlData(item)) {
        return "The item is inside a Git repository.";
    }
    // Rules allowing user content skip the personal, system, version-control-of-place and
    // extension tests, but still refuse cloud, synced and browser-profile places.
    if (allowsUserContent_) {
        for (const auto folder : SafetyPolicy::syncedFolders) {
            if (SafetyPolicy::contains(item, path::appending(home_, folder))) {
                return "The item is in a synced folder.";
            }
        }
        if (places_.isSynced(item) || places_.isSynced(resolvedStandardized)) {
            return "The item is in a synced folder.";
        }
        if (places_.isBrowserProfile(item) || places_.isBrowserProfile(resolvedStandardized)) {
            return "The item is part of a browser's profile.";
        }
    } else if (places_.contains(item, resolvedStandardized, !browserRule_)) {
        return places_.isBrowserProfile(item) || places_.isBrowserProfile(resolvedStandardized)
                   ? "The item is part of a browser's profile."
                   : "The item is in a personal or system folder.";
    }
    // The ignore list is matched against the standardised text only.
    if (ignored_.contains(item)) {
        return "The folder is on your ignore list.";
    }
    return std::nullopt;
}

}  // namespace kelvane
