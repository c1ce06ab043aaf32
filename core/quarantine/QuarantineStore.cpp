#include "quarantine/QuarantineStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include "files/AppPaths.h"
#include "files/FileTools.h"
#include "files/SafetyPolicy.h"
#include "platform/DirectoryWalker.h"
#include "platform/FileIO.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemError.h"
#include "platform/OpenFolder.h"
#include "platform/PathText.h"
#include "platform/RunningProcesses.h"
#include "platform/SafeMove.h"
#include "platform/TreeCopy.h"
#include "platform/Uuid.h"
#include "quarantine/ClockLedger.h"
#include "quarantine/QuarantineJournal.h"
#include "quarantine/RestoreJournal.h"
#include "support/JsonFile.h"
#include "support/Saturating.h"

namespace kelvane {

namespace {

// A file-name component holds at most this many bytes on Linux file systems.
constexpr std::size_t nameMax = 255;
// The whole record of a batch, in its folder.
constexpr const char* batchFileName = "batch.json";
// The prefix of a batch folder being deleted; what follows is the batch ID.
constexpr std::string_view deletingPrefix = ".deleting-";

// The index keeps whole seconds; a record made here equals the one read back later.
Date wholeSeconds(Date date) {
    return std::chrono::floor<std::chrono::seconds>(date);
}

Date expiryFor(Date createdAt, std::int64_t retentionDays) {
    // Clamped so that the product cannot overflow: a century is as good as forever here.
    const auto days = std::clamp<std::int64_t>(retentionDays, 1, 36'500);
    return createdAt + std::chrono::seconds{days * 86'400};
}

void sortNewestFirst(std::vector<QuarantineBatch>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
}

// An entry's ID: its batch's random UUID with the entry's number in the last group, unique
// across batches without asking the system for randomness once per item.
std::string entryID(const std::string& batchID, std::size_t index) {
    char number[13];
    std::snprintf(number, sizeof number, "%012zX", index);
    return batchID.substr(0, 24) + number;
}

// The length of the longest prefix of `text` of at most `limit` bytes that does not cut a
// UTF-8 sequence in two.
std::size_t utf8Prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end;
}

}  // namespace

std::string QuarantineStore::indexFile() const {
    return path::appending(root, "index.json");
}

std::string QuarantineStore::batchFolder(const std::string& batchID) const {
    if (!isBatchID(batchID)) {
        throw FileSystemError("“" + batchID + "” is not a quarantine batch.",
                              std::make_error_code(std::errc::invalid_argument));
    }
    return path::appending(root, batchID);
}

Date QuarantineStore::trustedNow(bool record) const {
    return ClockLedger{path::appending(root, ".clock.json"), wallClock, bootClock}.trustedNow(
        record);
}

std::string QuarantineStore::lockFile() const {
    return path::appending(root, ".lock");
}

platform::FolderHandle QuarantineStore::openRoot(std::error_code& error) const {
    return platform::openFolderNoFollow(platform::resolveSymbolicLinks(root), error);
}

std::string QuarantineStore::storedName(std::size_t index, const std::string& uuid,
                                        const std::string& givenName) {
    const auto prefix = std::to_string(index) + "-" + uuid.substr(0, 8) + "-";
    // The stored name is ours to choose and goes into the index as text: bytes that are not
    // UTF-8 become U+FFFD there. The entry keeps the original path exactly.
    const auto readable = json::displayText(givenName);
    const std::string& name = readable;
    if (prefix.size() + name.size() <= nameMax) {
        return prefix + name;
    }
    // Too long with the prefix: shorten the base name and keep a short extension, so the
    // stored copy still opens with the right application.
    const auto room = nameMax - prefix.size();
    std::string_view base(name);
    std::string_view extension;
    if (const auto dot = name.rfind('.');
        dot != std::string::npos && dot > 0 && name.size() - dot <= 16) {
        base = std::string_view(name).substr(0, dot);
        extension = std::string_view(name).substr(dot);
    }
    return prefix + std::string(base.substr(0, utf8Prefix(base, room - extension.size()))) +
           std::string(extension);
}

std::string QuarantineStore::batchFile(const std::string& batchID) const {
    return path::appending(batchFolder(batchID), batchFileName);
}

void QuarantineStore::saveBatch(const QuarantineBatch& batch) const {
    // Written item by item, one a line, rather than as one document tree: a record of any
    // size costs a line of memory per item more than its text.
    auto head = batch.summaryJson();
    for (const auto* count : {"itemCount", "remainingCount", "remainingBytes"}) {
        head.erase(count);  // a whole record counts its items itself
    }
    auto text = head.dump(-1, ' ', false, json::Json::error_handler_t::replace);
    text.pop_back();  // the closing brace: the items follow
    text += ",\"items\":[";
    for (std::size_t i = 0; i < batch.items.size(); ++i) {
        text += i == 0 ? "\n" : ",\n";
        text += batch.items[i].toJson().dump(-1, ' ', false, json::Json::error_handler_t::replace);
    }
    text += "]}\n";
    platform::writeFileAtomically(batchFile(batch.id), text);
}

std::optional<QuarantineBatch> QuarantineStore::readBatch(const std::string& batchID, bool repair,
                                                          bool recordOnly) const {
    const auto folder = batchFolder(batchID);
    const auto values = platform::entryValues(folder, false);
    if (!values || !values->isDirectory()) {
        return std::nullopt;
    }
    try {
        // Each item is decoded as soon as it is read and its document let go: a record of
        // any size costs its entries, not a document tree of them besides.
        const auto text = platform::readFile(batchFile(batchID), platform::noReadLimit);
        std::vector<QuarantineEntry> items;
        std::string key;
        const json::Json::parser_callback_t take = [&](int depth, json::Json::parse_event_t event,
                                                       json::Json& parsed) {
            if (event == json::Json::parse_event_t::key && depth == 1) {
                key = parsed.is_string() ? parsed.get<std::string>() : std::string();
            } else if (event == json::Json::parse_event_t::object_end && depth == 2 &&
                       key == "items") {
                items.push_back(QuarantineEntry::fromJson(parsed));
                return false;
            }
            return true;
        };
        auto batch = QuarantineBatch::fromJson(json::Json::parse(text, take));
        if (batch.id == batchID) {
            batch.items = std::move(items);
            batch.recount();
            return batch;
        }
    } catch (const std::exception&) {
        // Missing or damaged: the journal says what the batch holds.
    }
    if (recordOnly) {
        return std::nullopt;
    }
    const auto recovery = QuarantineJournal::recover(folder, repair);
    if (recovery.found != QuarantineJournal::Found::entries) {
        return std::nullopt;
    }
    QuarantineBatch batch;
    batch.id = batchID;
    batch.createdAt = recovery.createdAt;
    batch.expiresAt = expiryFor(recovery.createdAt, retentionDays);
    batch.note = recovery.note;
    batch.items = recovery.entries;
    batch.recount();
    return batch;
}

std::optional<QuarantineBatch> QuarantineStore::readRecordOf(const QuarantineBatch& summary,
                                                             bool repair) const {
    auto record = readBatch(summary.id, repair);
    if (record) {
        record->createdAt = summary.createdAt;
        record->expiresAt = summary.expiresAt;
    }
    return record;
}

QuarantineStore::Listing QuarantineStore::readIndex(bool repair, const std::string& whole) const {
    Listing listing;
    auto& list = listing.batches;
    // Batches of an index of the earlier form, which kept every item: their records are
    // written into their folders before the index is next written.
    std::set<std::string> withItems;
    try {
        const auto document = jsonfile::read(indexFile(), platform::noReadLimit);
        if (!document.is_array()) {
            throw json::DecodeError("The quarantine index is not a list.");
        }
        for (const auto& object : document) {
            list.push_back(QuarantineBatch::fromJson(object));
            if (object.contains("items")) {
                withItems.insert(list.back().id);
            }
        }
    } catch (const std::exception&) {
        list.clear();
        withItems.clear();
        // A missing index is a new quarantine; one that exists and does not read is rebuilt.
        listing.rebuilt = platform::entryValues(indexFile(), false).has_value();
    }

    const auto names = platform::listDirectory(root).value_or(std::vector<std::string>{});
    // Repairs act in the quarantine folder held open once.
    std::error_code rootError;
    const auto rootFolder = repair ? openRoot(rootError) : platform::FolderHandle{};
    // An index write killed before its rename leaves its temporary file; under the lock no
    // other write is running, so any such file is a dead one.
    if (rootFolder) {
        for (const auto& name : names) {
            if (name.starts_with(".index.json.")) {
                ::unlinkat(rootFolder.fd(), name.c_str(), 0);
            }
        }
    }
    // Deletions that died half-way: the batch was to go; finish it.
    for (const auto& name : names) {
        if (!name.starts_with(deletingPrefix) || !isBatchID(name.substr(deletingPrefix.size()))) {
            continue;
        }
        const auto id = name.substr(deletingPrefix.size());
        std::erase_if(list, [&](const QuarantineBatch& batch) { return batch.id == id; });
        if (rootFolder) {
            platform::removeTree(rootFolder.fd(), name);
        }
    }

    // Batch folders the index does not list: a clean that died, or whose index write failed,
    // left them (or the index was lost). Their records, or their journals, say what is inside.
    std::set<std::string> listed;
    for (const auto& batch : list) {
        listed.insert(batch.id);
    }
    for (const auto& name : names) {
        if (!isBatchID(name) || listed.contains(name)) {
            continue;
        }
        const auto folder = batchFolder(name);
        const auto values = platform::entryValues(folder, false);
        if (!values || !values->isDirectory()) {
            continue;
        }
        if (auto batch = readBatch(name, repair)) {
            list.push_back(std::move(*batch));
            withItems.insert(name);
            continue;
        }
        if (rootFolder && FileTools::exists(path::appending(folder, journalFileName)) &&
            !FileTools::exists(path::appending(folder, batchFileName))) {
            // A clean that died before it moved anything: an empty folder and its journal.
            const auto recovery = QuarantineJournal::recover(folder, true);
            if (recovery.found == QuarantineJournal::Found::nothing &&
                !recovery.unexplainedPayload) {
                platform::removeTree(rootFolder.fd(), name);
            }
        }
    }

    // Looked up below the quarantine folder held open: one short lookup per batch.
    std::error_code viewError;
    const auto viewFolder = rootFolder ? platform::FolderHandle{} : openRoot(viewError);
    const int lookIn = rootFolder ? rootFolder.fd() : viewFolder.fd();
    for (auto& batch : list) {
        // Restores that died before they rewrote the batch's record.
        const auto journalName = batch.id + "/" + restoreJournalFileName;
        struct stat journalStat {};
        const bool restoring =
            lookIn >= 0
                ? ::fstatat(lookIn, journalName.c_str(), &journalStat, AT_SYMLINK_NOFOLLOW) == 0
                : FileTools::exists(path::appending(batchFolder(batch.id), restoreJournalFileName));
        if (restoring && batch.items.empty() && batch.itemCount > 0) {
            if (auto record = readRecordOf(batch, repair)) {
                batch = std::move(*record);
            }
        }
        if (restoring && RestoreJournal::apply(batchFolder(batch.id), batch, repair)) {
            batch.recount();
            withItems.insert(batch.id);
        }
        if (repair && withItems.contains(batch.id)) {
            try {
                saveBatch(batch);
            } catch (const std::exception&) {
                // The index keeps the items of a record that could not be written.
                continue;
            }
        }
        // A listing carries summaries; the items are read per batch when asked for.
        if (batch.id != whole && (!repair || withItems.contains(batch.id))) {
            batch.items.clear();
            batch.items.shrink_to_fit();
        }
    }
    sortNewestFirst(list);
    if (repair && (listing.rebuilt || !withItems.empty())) {
        try {
            // The unreadable index is kept beside the rebuilt one, never lost.
            if (listing.rebuilt) {
                jsonfile::setAsideIfDamaged(indexFile(), [](const json::Json& document) {
                    if (!document.is_array()) {
                        throw json::DecodeError("The quarantine index is not a list.");
                    }
                    for (const auto& object : document) {
                        QuarantineBatch::fromJson(object);
                    }
                });
            }
            saveAndSettle(list, withItems);
        } catch (const std::exception&) {
            // Read again from the folders next time.
        }
    }
    return listing;
}

void QuarantineStore::save(const std::vector<QuarantineBatch>& list) const {
    AppPaths::ensureSupportDirectory();
    auto document = json::Json::array();
    for (const auto& batch : list) {
        document.push_back(batch.items.empty() ? batch.summaryJson() : batch.toJson());
    }
    jsonfile::write(indexFile(), document);
}

void QuarantineStore::saveAndSettle(const std::vector<QuarantineBatch>& list,
                                    const std::set<std::string>& settled) const {
    save(list);
    for (const auto& id : settled) {
        RestoreJournal::remove(batchFolder(id));
    }
}

QuarantineStore::Listing QuarantineStore::listing() const {
    // A view: the disk is left as it is, so a clean or restore running in another process is
    // never disturbed.
    return readIndex(false);
}

std::optional<QuarantineBatch> QuarantineStore::batch(const std::string& batchID) const {
    if (!isBatchID(batchID)) {
        return std::nullopt;
    }
    // Its record alone when it has one: the rest of the quarantine is not read. A folder being
    // deleted has been renamed away, so a record found here is of a listed batch.
    if (auto whole = readBatch(batchID, false, true)) {
        RestoreJournal::apply(batchFolder(batchID), *whole, false);
        whole->recount();
        return whole;
    }
    auto list = readIndex(false, batchID).batches;
    const auto summary = std::find_if(list.begin(), list.end(),
                                      [&](const QuarantineBatch& b) { return b.id == batchID; });
    if (summary == list.end()) {
        return std::nullopt;
    }
    if (!summary->items.empty() || summary->itemCount == 0) {
        return std::move(*summary);  // read whole already (an index of the earlier form)
    }
    auto whole = readRecordOf(*summary, false);
    if (!whole) {
        return std::move(*summary);  // its record is gone: the summary is all there is
    }
    RestoreJournal::apply(batchFolder(batchID), *whole, false);
    whole->recount();
    return whole;
}

QuarantineBatch QuarantineStore::quarantine(const std::vector<ScanItem>& items,
                                            const std::vector<CleanRule>& rules,
                                            const std::vector<std::string>& ignoreList,
                                            const std::string& note, std::stop_token stop,
                                            QuarantineReport* report,
                                            const QuarantineProgressHandler& progress) const {
    AppPaths::ensureSupportDirectory();
    // One operation at a time on this quarantine, across processes, from first move to index.
    const platform::FileLock lock(lockFile());
    // What died before is settled first (a spare copy of a killed move across file systems is
    // dropped while its source is still whole), so this clean never takes an item twice.
    auto list = readIndex(true).batches;

    const auto batchID = platform::makeUUID();
    const auto folder = batchFolder(batchID);
    std::error_code error;
    const auto rootFolder = openRoot(error);
    if (!rootFolder) {
        throw FileSystemError::creatingFolder(root, error);
    }
    if (::mkdirat(rootFolder.fd(), batchID.c_str(), 0700) != 0 ||
        ::mkdirat(rootFolder.fd(), (batchID + "/payload").c_str(), 0700) != 0) {
        error = {errno, std::generic_category()};
        platform::removeTree(rootFolder.fd(), batchID);
        throw FileSystemError::creatingFolder(path::appending(folder, "payload"), error);
    }
    const auto payloadFolder = platform::openFolderNoFollow(
        platform::resolveSymbolicLinks(path::appending(folder, "payload")), error);
    if (!payloadFolder) {
        platform::removeTree(rootFolder.fd(), batchID);
        throw FileSystemError::creatingFolder(path::appending(folder, "payload"), error);
    }
    const auto createdAt = wholeSeconds(trustedNow());
    std::unique_ptr<QuarantineJournal> journal;
    try {
        journal = std::make_unique<QuarantineJournal>(folder, createdAt, note);
    } catch (...) {
        platform::removeTree(rootFolder.fd(), batchID);
        throw;
    }

    const SafetyPolicy policy{ignoreList};
    std::map<std::string, std::unique_ptr<RuleSafetyCheck>> checks;
    // A rule whose program started since the scan moves nothing while it runs.
    std::map<std::string, std::string> ownerRunning;
    std::map<std::string, const CleanRule*> ruleByID;
    RunningOwners runningOwners;
    for (const auto& rule : rules) {
        if (!checks.contains(rule.id)) {  // a repeated id: the first rule counts
            checks.emplace(rule.id, std::make_unique<RuleSafetyCheck>(policy, rule, ignoreList));
            if (const auto owner = runningOwners.ofRule(rule)) {
                ownerRunning.emplace(rule.id, *owner);
            }
            ruleByID.emplace(rule.id, &rule);
        }
    }
    const ProtectedPlaces places;
    const ExpandedIgnoreList ignored(ignoreList);

    std::vector<QuarantineEntry> moved;
    std::vector<std::string> refusals;
    QuarantineReport ownReport;
    auto& told = report != nullptr ? *report : ownReport;
    told = {};
    std::map<std::string, const ScanItem*> asked;
    for (const auto& item : items) {
        asked.emplace(path::standardize(item.path), &item);
    }
    // Items refused so far: a database file whose journal file stayed must stay too.
    std::set<std::string> stayed;
    // Across file systems a move is a copy: a file another program is writing would lose what
    // it writes after the copy. Which files are open for writing is looked up once, when the
    // first such move comes.
    struct stat payloadStat {};
    const bool payloadKnown = ::fstat(payloadFolder.fd(), &payloadStat) == 0;
    std::optional<std::map<std::pair<std::uint64_t, std::uint64_t>, std::string>> writing;
    QuarantineProgress done{.total = std::ssize(items)};
    std::string parentOpenedFor;
    std::string resolvedParent;
    platform::FolderHandle parent;
    std::error_code parentError;
    // After this many items of one folder, its journal files are listed once for the rest of
    // the run instead of looked up for each item.
    constexpr int runBeforeListing = 32;
    int itemsInRun = 0;
    std::optional<std::unordered_set<std::string>> journalNames;
    auto refuseItem = [&](const std::string& itemPath, const std::string& standardized,
                          const std::string& why) {
        refusals.push_back(std::string(path::lastComponent(standardized)) + ": " + why);
        told.refused.push_back({itemPath, why});
        stayed.insert(standardized);
    };
    // Items judged fit move in groups of one folder: the group's intent lines go out in one
    // write, then its items move. A kill in between leaves intents whose items never left,
    // which the journal's reader tells by their identity, as it does for a single item.
    struct Judged {
        QuarantineEntry entry;
        platform::FileIdentity source;
        std::string name;
        std::string standardized;
    };
    constexpr std::size_t groupSize = 64;
    std::vector<Judged> group;
    std::size_t entriesNumbered = 0;
    auto moveGroup = [&] {
        if (group.empty()) {
            return;
        }
        const bool recorded = journal->writeIntents();
        for (auto& judged : group) {
            const auto& itemPath = judged.entry.originalPath;
            if (!recorded) {
                refuseItem(itemPath, judged.standardized,
                           "its move could not be recorded, so it was left in place.");
                continue;
            }
            if (stop.stop_requested()) {
                refuseItem(itemPath, judged.standardized,
                           "the clean was stopped before it was moved.");
                continue;
            }
            // The re-check, just before the move: the folder held open is still where it was
            // judged, so the place recorded is where the item was.
            if (const auto where = platform::pathOfOpenFolder(parent.fd());
                where && *where != resolvedParent) {
                refuseItem(itemPath, judged.standardized,
                           platform::moveErrorReason(platform::MoveError::parentMoved) + ".");
                continue;
            }
            bool copied = false;
            const auto outcome = platform::moveAt(parent.fd(), judged.name, payloadFolder.fd(),
                                                  judged.entry.storedName, [&] {
                                                      copied = true;
                                                      return journal->copied(judged.entry.id);
                                                  });
            if (outcome.error) {
                refuseItem(itemPath, judged.standardized,
                           platform::moveErrorReason(outcome.error) + ".");
                continue;
            }
            if (outcome.leftBehind) {
                // The whole item is in the batch; what could not be removed stays where it was.
                refusals.push_back(judged.name +
                                   ": moved to quarantine, but part of it stayed in its place: " +
                                   platform::moveErrorReason(outcome.leftBehind) + ".");
                told.leftInPlace.push_back(itemPath);
            }
            journal->moved(judged.entry.id, !copied);
            done.bytes = saturatingAdd(done.bytes, judged.entry.size);
            moved.push_back(std::move(judged.entry));
        }
        group.clear();
    };
    for (const auto& item : items) {
        if (progress) {
            progress(done);
        }
        ++done.done;
        if (stop.stop_requested()) {
            told.refused.push_back({item.path, "the clean was stopped before it was moved."});
            continue;
        }
        const auto standardized = path::standardize(item.path);
        const auto name = std::string(path::lastComponent(standardized));
        auto refuse = [&](const std::string& why) { refuseItem(item.path, standardized, why); };
        if (const auto owner = ownerRunning.find(item.ruleID); owner != ownerRunning.end()) {
            refuse(SafetyPolicy::closeOwnerReason(owner->second));
            continue;
        }
        if (const auto rule = ruleByID.find(item.ruleID); rule != ruleByID.end()) {
            const auto& check = *checks.at(item.ruleID);
            if (const auto owner =
                    runningOwners.of(*rule->second, check.ruleFolder(), standardized)) {
                refuse(SafetyPolicy::closeOwnerReason(*owner));
                continue;
            }
        }
        if (!isSingleComponent(name)) {
            refuse("the item is protected.");
            continue;
        }
        // The folder holding the item is resolved once and held open without following any
        // link; the checks judge that folder and the move acts in it. A folder swapped for a
        // link at any moment makes the open fail or is caught below; it never sends the move
        // elsewhere. Items of one folder come in runs: it is opened once for the run and
        // re-checked for each item.
        if (auto parentPath = path::deletingLastComponent(standardized);
            !parent || parentPath != parentOpenedFor) {
            moveGroup();
            resolvedParent = platform::resolveSymbolicLinks(parentPath);
            parentOpenedFor = std::move(parentPath);
            parent = platform::openFolderNoFollow(resolvedParent, parentError);
            itemsInRun = 0;
            journalNames.reset();
        }
        if (!parent) {
            if (parentError.value() == ENOENT) {
                refuse("the item is already gone.");
            } else {
                refuse(platform::moveErrorReason(parentError) + ".");
            }
            continue;
        }
        const int placeInRun = itemsInRun++;
        struct stat st {};
        if (::fstatat(parent.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            refuse("the item is already gone.");
            continue;
        }
        const platform::FileIdentity source{st.st_dev, st.st_ino};
        const bool isLink = S_ISLNK(st.st_mode);
        const auto resolvedItem = isLink ? platform::resolveSymbolicLinks(standardized)
                                         : path::appending(resolvedParent, name);
        const bool isPackage = S_ISDIR(st.st_mode) && FileTools::isPackage(resolvedItem);

        if (const auto check = checks.find(item.ruleID); check != checks.end()) {
            if (auto reason =
                    check->second->reason(standardized, resolvedItem, isLink, isPackage)) {
                refuse(*reason);
                continue;
            }
        } else {
            if (places.contains(standardized, resolvedItem) || isLink || isPackage) {
                refuse("the item is protected.");
                continue;
            }
            if (ignored.contains(standardized) || ignored.contains(resolvedItem)) {
                refuse("the folder is on your ignore list.");
                continue;
            }
        }
        // It is still what the user reviewed: the same file or folder, and a file of the
        // same length, time and number of names. Anything else was not confirmed.
        if (item.inode != 0) {
            const auto now = platform::valuesFromStat(st);
            if (source != platform::FileIdentity{item.device, item.inode}) {
                refuse("it was replaced after it was reviewed, so it was left in place.");
                continue;
            }
            if (now.isRegularFile() &&
                (now.logicalSize != item.length || now.linkCount != item.linkCount ||
                 now.modified != item.modified)) {
                refuse("it changed after it was reviewed, so it was left in place.");
                continue;
            }
        }

        // Half a database is worse than none: a file whose journal files stay, stays too.
        // The whole set is judged before its first file moves: each of the others must be
        // asked for, not refused already, and still as it was reviewed.
        if (S_ISREG(st.st_mode)) {
            if (placeInRun == runBeforeListing) {
                journalNames = FileTools::journalNames(parent.fd());
            }
            const auto others = FileTools::companions(standardized, parent.fd(),
                                                      journalNames ? &*journalNames : nullptr);
            const auto left =
                std::find_if(others.begin(), others.end(), [&](const std::string& other) {
                    const auto it = asked.find(other);
                    if (it == asked.end() || stayed.contains(other)) {
                        return true;
                    }
                    const auto& reviewed = *it->second;
                    const auto now = platform::entryValues(other, false);
                    return reviewed.inode != 0 &&
                           (!now || now->device != reviewed.device ||
                            now->inode != reviewed.inode || now->logicalSize != reviewed.length ||
                            now->modified != reviewed.modified);
                });
            if (left != others.end()) {
                refuse("it belongs with " + std::string(path::lastComponent(*left)) +
                       ", which stays, so it was left in place.");
                continue;
            }
        }
        if (S_ISREG(st.st_mode) && payloadKnown && st.st_dev != payloadStat.st_dev) {
            if (!writing) {
                writing = platform::filesOpenForWriting();
            }
            if (const auto user = writing->find({st.st_dev, st.st_ino}); user != writing->end()) {
                refuse("it is in use by " + user->second + ".");
                continue;
            }
        }

        QuarantineEntry entry;
        entry.id = entryID(batchID, entriesNumbered);
        entry.originalPath = item.path;
        entry.storedName = storedName(entriesNumbered, entry.id, name);
        entry.size = item.size;
        entry.modified = wholeSeconds(item.modified);
        entry.ruleID = item.ruleID;
        ++entriesNumbered;
        journal->intendLater(entry, source);
        group.push_back({std::move(entry), source, name, standardized});
        if (group.size() == groupSize) {
            moveGroup();
        }
    }
    moveGroup();
    if (progress) {
        progress(done);
    }

    if (moved.empty()) {
        journal.reset();
        platform::removeTree(rootFolder.fd(), batchID);
        throw QuarantineError::nothingMoved();
    }

    QuarantineBatch batch;
    batch.id = batchID;
    batch.createdAt = createdAt;
    batch.expiresAt = expiryFor(batch.createdAt, retentionDays);
    batch.note = note;
    batch.items = std::move(moved);
    batch.skippedCount = std::ssize(told.refused);
    batch.skipped.assign(told.refused.begin(),
                         told.refused.begin() + std::min(told.refused.size(), maxSkippedLines));
    batch.recount();
    // The record first, then the summary; on failure the journal keeps the batch findable.
    auto summary = batch;
    try {
        saveBatch(batch);
        summary.items.clear();
    } catch (const std::exception&) {
        // The index keeps the items instead.
    }
    // The lock held since the start keeps `list` current.
    list.insert(list.begin(), std::move(summary));
    save(list);
    journal.reset();

    if (!refusals.empty()) {
        std::string text;
        for (std::size_t i = 0; i < refusals.size() && i < maxSkippedLines; ++i) {
            if (i > 0) {
                text += '\n';
            }
            text += refusals[i];
        }
        try {
            platform::writeFileAtomically(path::appending(folder, "skipped.txt"), text);
        } catch (const std::exception&) {
            // The list of refusals is a courtesy; the clean itself succeeded.
        }
    }
    return batch;
}

}  // namespace kelvane
