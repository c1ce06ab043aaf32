#include "settings/SettingsStore.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>

#include "files/AppPaths.h"
#include "platform/FileIO.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemError.h"
#include "platform/PathText.h"
#include "support/JsonFile.h"

namespace kelvane {

// A rule's ID goes into enabledRuleIDs only when its defaultEnabled is set.
AppSettings AppSettings::defaults(const std::vector<CleanRule>& rules) {
    AppSettings settings;
    for (const auto& rule : rules) {
        if (rule.defaultEnabled) {
            settings.enabledRuleIDs.insert(rule.id);
        }
    }
    // The user's Downloads folder by its real name (~/Téléchargements on a French desktop).
    settings.largeFileRoot = AppPaths::expand("$XDG_DOWNLOAD_DIR");
    // Both scans start from the same expanded Downloads folder.
    settings.duplicateRoot = settings.largeFileRoot;
    return settings;
}

AppSettings AppSettings::fromJson(const json::Json& object) {
    json::requireObject(object, "The settings");
    AppSettings settings;
    const auto ids = json::requireStringArray(object, "enabledRuleIDs");
    // Building a set collapses any repeated IDs in the file and keeps the IDs in sorted order.
    settings.enabledRuleIDs = std::set<std::string>(ids.begin(), ids.end());
    settings.ignoreList = json::requireBytesArray(object, "ignoreList");
    settings.retentionDays = json::requireInt(object, "retentionDays");
    // The lambda returns the value it checked, so a read can be wrapped inline. A failure throws
    // DecodeError naming the key, which makes the whole file count as undecodable.
    auto inRange = [](std::int64_t value, SettingRange range, const char* key) {
        if (!range.contains(value)) {
            throw json::DecodeError("The value of “" + std::string(key) + "” is out of range.");
        }
        return value;
    };
    // The check runs after the assignment. A throw abandons the partly filled settings, so nothing
    // out of range escapes.
    inRange(settings.retentionDays, retentionDaysRange, "retentionDays");
    settings.largeFileRoot = json::requireBytes(object, "largeFileRoot");
    settings.duplicateRoot = json::requireBytes(object, "duplicateRoot");
    settings.minLargeFileMB =
        inRange(json::requireInt(object, "minLargeFileMB"), minimumSizeMBRange, "minLargeFileMB");
    settings.minDuplicateMB =
        inRange(json::requireInt(object, "minDuplicateMB"), minimumSizeMBRange, "minDuplicateMB");
    settings.lastScanDate = json::optionalDate(object, "lastScanDate");
    settings.hasCompletedOnboarding = json::requireBool(object, "hasCompletedOnboarding");
    return settings;
}

json::Json AppSettings::toJson() const {
    // The IDs are written in the set's sorted order.
    json::Json object{
        {"enabledRuleIDs", std::vector<std::string>(enabledRuleIDs.begin(), enabledRuleIDs.end())},
        {"retentionDays", retentionDays},
        {"minLargeFileMB", minLargeFileMB},
        {"minDuplicateMB", minDuplicateMB},
        {"hasCompletedOnboarding", hasCompletedOnboarding},
    };
    // The ignore list and both roots go through the bytes helpers, unlike the plain fields above.
    json::putBytesArray(object, "ignoreList", ignoreList);
    json::putBytes(object, "largeFileRoot", largeFileRoot);
    json::putBytes(object, "duplicateRoot", duplicateRoot);
    if (lastScanDate) {
        object["lastScanDate"] = json::formatDate(*lastScanDate);
    }
    return object;
}

AppSettings AppSettings::merged(const AppSettings& base, const AppSettings& ours,
                                const AppSettings& theirs) {
    // The result starts as theirs. A field takes ours' value only when ours differs from base.
    // Example: base retention 7, ours 14, theirs 30 gives 14, while base 7, ours 7, theirs 30
    // keeps 30.
    auto result = theirs;
    // A generic lambda over a pointer to member lets one body serve the int64, string, bool and
    // optional<Date> fields alike.
    auto scalar = [&](auto AppSettings::*field) {
        if (ours.*field != base.*field) {
            result.*field = ours.*field;
        }
    };
    scalar(&AppSettings::retentionDays);
    scalar(&AppSettings::largeFileRoot);
    scalar(&AppSettings::duplicateRoot);
    scalar(&AppSettings::minLargeFileMB);
    scalar(&AppSettings::minDuplicateMB);
    scalar(&AppSettings::hasCompletedOnboarding);
    scalar(&AppSettings::lastScanDate);
    // The enabled rules merge as a set difference. Example: base {a,b}, ours {b,c}, theirs {a,b,d}
    // removes a and adds c, giving {b,c,d}.
    for (const auto& id : base.enabledRuleIDs) {
        if (!ours.enabledRuleIDs.contains(id)) {
            result.enabledRuleIDs.erase(id);
        }
    }
    for (const auto& id : ours.enabledRuleIDs) {
        if (!base.enabledRuleIDs.contains(id)) {
            result.enabledRuleIDs.insert(id);
        }
    }
    auto has = [](const std::vector<std::string>& list, const std::string& entry) {
        return std::find(list.begin(), list.end(), entry) != list.end();
    };
    // An entry ours dropped is erased from the result, every occurrence of it. An entry ours added
    // is appended at the end only when the result lacks it, so theirs' order is kept and no
    // duplicate appears.
    for (const auto& entry : base.ignoreList) {
        if (!has(ours.ignoreList, entry)) {
            std::erase(result.ignoreList, entry);
        }
    }
    for (const auto& entry : ours.ignoreList) {
        if (!has(base.ignoreList, entry) && !has(result.ignoreList, entry)) {
            result.ignoreList.push_back(entry);
        }
    }
    return result;
}

AppSettings SettingsStore::load(const AppSettings& fallback) const {
    // Any failure to read or decode returns `fallback` whole, with no field-by-field repair.
    return jsonfile::readOr<AppSettings>(file, AppSettings::fromJson, fallback);
}

namespace {

// Decodes and discards the result. Only a throw matters, since that is how setAsideIfDamaged
// recognises a damaged file.
void decodesAsSettings(const json::Json& document) {
    AppSettings::fromJson(document);
}

}  // namespace

void SettingsStore::save(const AppSettings& settings) const {
    AppPaths::ensureSupportDirectory();
    // The lock object is held until save returns, covering both the set-aside and the write.
    const platform::FileLock lock(file + ".lock");
    jsonfile::setAsideIfDamaged(file, decodesAsSettings);
    jsonfile::write(file, settings.toJson());
}

AppSettings SettingsStore::update(const AppSettings& fallback,
                                  const std::function<void(AppSettings&)>& change) const {
    AppPaths::ensureSupportDirectory();
    const platform::FileLock lock(file + ".lock");
    // Setting aside comes before load. A damaged file is therefore renamed first, load finds no
    // file and returns `fallback`, and `change` applies to the fallback.
    jsonfile::setAsideIfDamaged(file, decodesAsSettings);
    auto settings = load(fallback);
    // `change` runs while the lock is held. If it throws, the write below never happens.
    change(settings);
    jsonfile::write(file, settings.toJson());
    return settings;
}

}  // namespace kelvane
