// Restore, permanent deletion and expiry of quarantine batches.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>

#include "files/AppPaths.h"
#include "platform/DirectoryWalker.h"
#include "platform/FileIO.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemError.h"
#include "platform/OpenFolder.h"
#include "platform/PathText.h"
#include "platform/SafeMove.h"
#include "platform/TreeCopy.h"
#include "platform/Uuid.h"
#include "quarantine/QuarantineStore.h"
#include "quarantine/RestoreJournal.h"
#include "support/Saturating.h"

namespace kelvane {

namespace {

constexpr std::string_view deletingPrefix = ".deleting-";
constexpr std::string_view temporaryPrefix = ".kelvane-restore-";
constexpr int lastNumberedName = 999;

bool somethingAt(const std::string& path) {
    return platform::entryValues(path, false).has_value();
}

std::string sentence(const std::string& reason) {
    auto text = reason;
    if (!text.empty()) {
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    if (text.empty() || text.back() != '.') {
        text += '.';
    }
    return text;
}

bool isDiskFull(const std::error_code& error) {
    return error.category() == std::generic_category() &&
           (error.value() == ENOSPC || error.value() == EDQUOT);
}

bool isTaken(const std::error_code& error) {
    return error.category() == std::generic_category() && error.value() == EEXIST;
}

// The names a restore tries in the destination folder, in order: the original name, then
// "name (restored N).ext", then one with a random tag that is not checked in advance.
std::string candidateName(const std::string& name, int n) {
    if (n == 1) {
        return name;
    }
    if (n <= lastNumberedName) {
        return QuarantineStore::restoredName(name, n);
    }
    const auto dot = name.rfind('.');
    const auto base = dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
    return base + " (restored " + platform::makeUUID().substr(0, 4) + ")";
}

// The folder the last item went back to, held open: items of one folder come in runs, and
// each is re-checked against it instead of resolving and opening the folder again.
struct DestinationFolder {
    std::string recorded;             // the folder as the item's original path names it
    std::string resolved;             // where it led, links followed
    Date newestLink = distantPast();  // the newest link followed on the way
    platform::FolderHandle handle;
};

struct Restorer {
    RestoreJournal& journal;
    const QuarantineEntry& entry;
    int payload;
    // The quarantined item, as it is in the payload.
    const struct stat& stored;
    DestinationFolder& last;
    // Set when the item came back across file systems owned by someone else than before.
    bool ownerChanged = false;

    // Nothing when the entry is back in place; otherwise why not.
    std::optional<std::string> run() {
        const auto destination = path::standardize(entry.originalPath);
        const std::string name(path::lastComponent(destination));
        if (entry.originalPath.empty() || entry.originalPath.front() != '/' ||
            !isSingleComponent(name)) {
            return "The original place is not a usable path.";
        }
        if (auto failure = openFolder(path::deletingLastComponent(destination))) {
            return failure;
        }
        const auto& folder = last.handle;
        const auto* folderPath = &last.resolved;
        const platform::FileIdentity identity{stored.st_dev, stored.st_ino};
        const std::optional<platform::FileIdentity> storedIdentity = identity;
        std::error_code error;
        for (int n = 1; n <= lastNumberedName + 1; ++n) {
            const auto candidate = candidateName(name, n);
            // The first name is simply tried: a taken one fails the rename, never replaced.
            if (n > 1 && n <= lastNumberedName && platform::existsAt(folder.fd(), candidate)) {
                continue;
            }
            if (!journal.restoring(entry.id, path::appending(*folderPath, candidate),
                                   storedIdentity, std::nullopt)) {
                return "The restore could not be recorded, so the item was left in quarantine.";
            }
            error = platform::renameNoReplace(payload, entry.storedName, folder.fd(), candidate);
            if (!error) {
                journal.restored(entry.id, std::chrono::floor<std::chrono::seconds>(now()), true);
                return std::nullopt;
            }
            if (isTaken(error)) {
                continue;  // taken since the look: the next name
            }
            if (error.value() == EXDEV && error.category() == std::generic_category()) {
                return byCopy(folder.fd(), *folderPath, name, n);
            }
            return sentence(platform::moveErrorReason(error));
        }
        return sentence(platform::moveErrorReason(std::make_error_code(std::errc::file_exists)));
    }

    // Makes `last` the item's destination folder, resolved and held open; why not when it
    // cannot be. Links on the way that were there when the item left are followed, as the clean
    // followed them; a link made since (a folder replaced by one) is not. The item's own change
    // time in the payload is that moment, to the nanosecond.
    std::optional<std::string> openFolder(const std::string& recorded) {
        const auto cutoff = dateFromTimespec(stored.st_ctim);
        if (last.handle && last.recorded == recorded && last.newestLink < cutoff) {
            // Still where it was judged: reused. Moved since: judged again below.
            if (const auto where = platform::pathOfOpenFolder(last.handle.fd());
                where && *where == last.resolved) {
                return std::nullopt;
            }
        }
        last = {};
        auto newest = distantPast();
        const auto folderPath =
            platform::resolveSymbolicLinksWhere(recorded, [&](const struct stat& link) {
                const auto changed = dateFromTimespec(link.st_ctim);
                newest = std::max(newest, changed);
                return changed < cutoff;
            });
        if (!folderPath) {
            return "A folder on its way was replaced by a symbolic link after the clean, so "
                   "nothing was put there.";
        }
        std::error_code error;
        auto folder = platform::openOrCreateFolderNoFollow(*folderPath, 0777, error);
        if (!folder) {
            return sentence(platform::moveErrorReason(error));
        }
        last = {recorded, *folderPath, newest, std::move(folder)};
        return std::nullopt;
    }

    // Across file systems: a copy under a hidden temporary name, renamed to a free name only
    // once whole, so no partial file ever stands at a name the user sees.
    std::optional<std::string> byCopy(int folder, const std::string& folderPath,
                                      const std::string& name, int firstCandidate) {
        const auto temporary = std::string(temporaryPrefix) + platform::makeUUID().substr(0, 8);
        if (!journal.restoring(entry.id, path::appending(folderPath, name), std::nullopt,
                               temporary)) {
            return "The restore could not be recorded, so the item was left in quarantine.";
        }
        struct stat original {};
        const bool ownerKnown =
            ::fstatat(payload, entry.storedName.c_str(), &original, AT_SYMLINK_NOFOLLOW) == 0;
        if (auto error = platform::copyTree(payload, entry.storedName, folder, temporary)) {
            return sentence(platform::moveErrorReason(error));
        }
        // Only root can give a copy another owner; anyone else gets it as their own.
        struct stat copied {};
        ownerChanged = ownerKnown &&
                       ::fstatat(folder, temporary.c_str(), &copied, AT_SYMLINK_NOFOLLOW) == 0 &&
                       copied.st_uid != original.st_uid;
        const auto copy = platform::identityAt(folder, temporary);
        for (int n = firstCandidate; n <= lastNumberedName + 1; ++n) {
            const auto candidate = candidateName(name, n);
            if (n <= lastNumberedName && platform::existsAt(folder, candidate)) {
                continue;
            }
            if (!copy || !journal.restoring(entry.id, path::appending(folderPath, candidate), copy,
                                            temporary)) {
                platform::removeTree(folder, temporary);
                return "The restore could not be recorded, so the item was left in quarantine.";
            }
            const auto error = platform::renameNoReplace(folder, temporary, folder, candidate);
            if (!error) {
                // The item is back, and its journal line on disk before the quarantined copy
                // goes (with the batch, if it resists now).
                if (journal.restored(entry.id, std::chrono::floor<std::chrono::seconds>(now()),
                                     false) &&
                    journal.flush()) {
                    platform::removeTree(payload, entry.storedName);
                }
                return std::nullopt;
            }
            if (!isTaken(error)) {
                platform::removeTree(folder, temporary);
                return sentence(platform::moveErrorReason(error));
            }
        }
        platform::removeTree(folder, temporary);
        return sentence(platform::moveErrorReason(std::make_error_code(std::errc::file_exists)));
    }
};

}  // namespace

std::string QuarantineStore::restoredName(const std::string& name, int n) {
    // A name like ".profile" has no extension: the whole name is the base.
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const auto base = hasExtension ? name.substr(0, dot) : name;
    auto candidate = base + " (restored " + std::to_string(n) + ")";
    if (hasExtension && dot + 1 < name.size()) {
        candidate += name.substr(dot);
    }
    return candidate;
}

std::string QuarantineStore::availableDestination(const std::string& p) {
    if (!somethingAt(p)) {
        return p;
    }
    const auto folder = path::deletingLastComponent(p);
    const std::string last(path::lastComponent(p));
    for (int n = 2; n <= lastNumberedName + 1; ++n) {
        auto candidate = path::appending(folder, candidateName(last, n));
        if (n > lastNumberedName || !somethingAt(candidate)) {
            return candidate;
        }
    }
    return p;
}

RestoreResult QuarantineStore::restore(const std::optional<std::set<std::string>>& batchIDs,
                                       std::stop_token stop,
                                       const QuarantineProgressHandler& progress) const {
    RestoreResult result;
    AppPaths::ensureSupportDirectory();
    const platform::FileLock lock(lockFile());
    auto list = readIndex(true).batches;
    QuarantineProgress done;
    for (const auto& batch : list) {
        if (!batchIDs || batchIDs->contains(batch.id)) {
            done.total = saturatingAdd(done.total, batch.remainingCount);
        }
    }
    bool stopped = false;
    // The batches whose restore journals the records take over.
    std::set<std::string> touched;
    for (auto& summary : list) {
        if (result.stopped || stopped) {
            break;
        }
        if (batchIDs && !batchIDs->contains(summary.id)) {
            continue;
        }
        // One batch's items at a time: memory follows the batch, not the quarantine.
        auto whole = readRecordOf(summary, true);
        if (!whole) {
            continue;  // its folder is gone; nothing of it can come back
        }
        auto& batch = *whole;
        const auto folder = batchFolder(batch.id);
        std::error_code error;
        const auto payload = platform::openFolderNoFollow(
            platform::resolveSymbolicLinks(path::appending(folder, "payload")), error);
        std::unique_ptr<RestoreJournal> journal;
        DestinationFolder destination;
        for (auto& entry : batch.items) {
            if (entry.restoredAt) {
                continue;  // only "restored" is final; a failure is tried again
            }
            if (progress) {
                progress(done);
            }
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
            ++done.done;
            struct stat stored {};
            if (!payload || ::fstatat(payload.fd(), entry.storedName.c_str(), &stored,
                                      AT_SYMLINK_NOFOLLOW) != 0) {
                entry.failure = missingCopyFailure;
                result.failed.push_back(QuarantineError::restoreFailed(entry.originalPath).what());
                continue;
            }
            std::optional<std::string> failure;
            bool full = false;
            try {
                if (!journal) {
                    journal = std::make_unique<RestoreJournal>(folder);
                }
                Restorer restorer{*journal, entry, payload.fd(), stored, destination};
                failure = restorer.run();
                full = failure && isDiskFull(journal->lastError());
                if (!failure && restorer.ownerChanged) {
                    result.ownerChanged.push_back(entry.originalPath);
                }
            } catch (const FileSystemError& problem) {
                failure = sentence(problem.what());
                full = isDiskFull(problem.code());
            } catch (const std::exception& problem) {
                failure = sentence(problem.what());
            }
            if (full) {
                // Every further item would fail the same way: stop, and say what to do.
                result.stopped = quarantineDiskFull;
                break;
            }
            if (failure) {
                entry.failure = *failure;
                result.failed.push_back(QuarantineError::restoreFailed(entry.originalPath).what());
                continue;
            }
            entry.restoredAt = std::chrono::floor<std::chrono::seconds>(now());
            entry.failure.reset();
            done.bytes = saturatingAdd(done.bytes, entry.size);
            ++result.restored;
        }
        if (journal) {
            journal->flush();
            touched.insert(batch.id);
        }
        batch.recount();
        try {
            saveBatch(batch);
            summary = std::move(batch);
            summary.items.clear();
        } catch (const std::exception&) {
            // The index keeps the whole record instead.
            summary = std::move(batch);
        }
    }
    if (progress) {
        progress(done);
    }
    result.interrupted = stopped;
    try {
        saveAndSettle(list, touched);
    } catch (const std::exception&) {
        // The restore journals keep what is back; the next reader of the index applies them.
    }
    return result;
}

bool QuarantineStore::deletePermanently(const std::string& batchID, std::stop_token stop,
                                        const QuarantineProgressHandler& progress) const {
    batchFolder(batchID);  // refuses a text that is not a batch ID
    AppPaths::ensureSupportDirectory();
    const platform::FileLock lock(lockFile());
    auto list = readIndex(true).batches;
    std::error_code error;
    const auto rootFolder = openRoot(error);
    if (!rootFolder) {
        throw FileSystemError::creatingFolder(root, error);
    }
    // The sizes the progress counts, from the record (an unreadable one counts items only).
    std::map<std::string, std::int64_t> sizes;
    if (progress) {
        if (const auto summary =
                std::find_if(list.begin(), list.end(),
                             [&](const QuarantineBatch& b) { return b.id == batchID; });
            summary != list.end()) {
            try {
                if (const auto record = readRecordOf(*summary, false)) {
                    for (const auto& item : record->items) {
                        sizes.emplace(item.storedName, item.size);
                    }
                }
            } catch (const std::exception&) {
            }
        }
    }
    // Renamed out of the way first: a deletion that dies half-way is then finished by the next
    // reader instead of leaving a listed batch with half its files.
    const auto deleting = std::string(deletingPrefix) + batchID;
    auto fail = [](std::error_code why) {
        throw FileSystemError(
            "The batch could not be deleted: " + platform::moveErrorReason(why) + ".", why);
    };
    if (platform::existsAt(rootFolder.fd(), batchID)) {
        error = platform::renameNoReplace(rootFolder.fd(), batchID, rootFolder.fd(), deleting);
        if (error) {
            fail(error);
        }
        const auto markedPath = path::appending(platform::resolveSymbolicLinks(root), deleting);
        // The items first, one at a time, so that a stop or a failure leaves whole items.
        const auto payloadPath = path::appending(markedPath, "payload");
        const auto payload = platform::openFolderNoFollow(payloadPath, error);
        const auto stored =
            payload ? platform::listDirectory(payloadPath).value_or(std::vector<std::string>{})
                    : std::vector<std::string>{};
        QuarantineProgress done{.total = std::ssize(stored)};
        for (const auto& name : stored) {
            if (progress) {
                progress(done);
            }
            // A batch that cannot be put back under its name would be finished by the next
            // reader anyway: the deletion then goes on to the end.
            if (stop.stop_requested() && keepUndeleted(list, batchID, rootFolder.fd(), deleting)) {
                return false;
            }
            if (auto removeError = platform::removeTree(payload.fd(), name); removeError) {
                keepUndeleted(list, batchID, rootFolder.fd(), deleting);
                fail(removeError);
            }
            ++done.done;
            if (const auto size = sizes.find(name); size != sizes.end()) {
                done.bytes = saturatingAdd(done.bytes, size->second);
            }
        }
        if (progress) {
            progress(done);
        }
        // Then the rest; the emptied folder stays as the mark until the index is written.
        const auto marked = platform::openFolderNoFollow(markedPath, error);
        for (const auto& name :
             platform::listDirectory(markedPath).value_or(std::vector<std::string>{})) {
            if (auto removeError = marked ? platform::removeTree(marked.fd(), name) : error;
                removeError) {
                keepUndeleted(list, batchID, rootFolder.fd(), deleting);
                fail(removeError);
            }
        }
    }
    std::erase_if(list, [&](const QuarantineBatch& batch) { return batch.id == batchID; });
    save(list);
    platform::removeTree(rootFolder.fd(), deleting);
    return true;
}

bool QuarantineStore::keepUndeleted(std::vector<QuarantineBatch>& list, const std::string& batchID,
                                    int rootFolder, const std::string& deleting) const {
    if (platform::renameNoReplace(rootFolder, deleting, rootFolder, batchID)) {
        return false;  // still marked: the next reader finishes the deletion
    }
    const auto summary = std::find_if(list.begin(), list.end(),
                                      [&](const QuarantineBatch& b) { return b.id == batchID; });
    if (summary == list.end()) {
        return true;
    }
    try {
        auto record = readRecordOf(*summary, false);
        if (!record) {
            return true;
        }
        const auto payloadPath = path::appending(batchFolder(batchID), "payload");
        const auto left = platform::listDirectory(payloadPath).value_or(std::vector<std::string>{});
        const std::set<std::string> present(left.begin(), left.end());
        std::erase_if(record->items, [&](const QuarantineEntry& item) {
            return !item.isRestored() && !present.contains(item.storedName);
        });
        record->recount();
        saveBatch(*record);
        record->items.clear();
        *summary = std::move(*record);
        save(list);
    } catch (const std::exception&) {
        // The record keeps the deleted items; restoring them says they are missing.
    }
    return true;
}

std::int64_t QuarantineStore::purgeExpired(bool* rebuilt) const {
    if (!somethingAt(root)) {
        return 0;
    }
    // Read (and recorded) at every start, so that the boot clock measures from here on.
    const auto nowDate = trustedNow();
    std::optional<platform::FileLock> lock;
    try {
        // Housekeeping never waits: while another operation runs, the next start purges.
        lock.emplace(lockFile(), platform::FileLock::TryOnly{});
    } catch (const std::exception&) {
        return 0;
    }
    if (!lock->held()) {
        return 0;
    }
    auto listing = readIndex(true);
    if (rebuilt != nullptr) {
        *rebuilt = listing.rebuilt;
    }
    auto& list = listing.batches;
    if (list.empty()) {
        return 0;
    }
    std::error_code error;
    const auto rootFolder = openRoot(error);
    std::int64_t purged = 0;
    bool redated = false;
    std::vector<QuarantineBatch> kept;
    std::vector<std::string> marked;
    for (auto& batch : list) {
        if (batch.createdAt > nowDate) {
            // Made while the clock was ahead: its whole window starts from when it is first
            // seen at a believable time, never from that future date.
            const auto window = batch.expiresAt - batch.createdAt;
            batch.createdAt = std::chrono::floor<std::chrono::seconds>(nowDate);
            batch.expiresAt = batch.createdAt + window;
            redated = true;
            // Its record carries the new dates too, so a record read alone is whole.
            if (auto record = readRecordOf(batch, true)) {
                try {
                    saveBatch(*record);
                } catch (const std::exception&) {
                    // The index's dates are the ones read with the record.
                }
            }
        }
        if (batch.expiresAt < nowDate) {
            const auto deleting = std::string(deletingPrefix) + batch.id;
            if (rootFolder && platform::existsAt(rootFolder.fd(), batch.id) &&
                !platform::renameNoReplace(rootFolder.fd(), batch.id, rootFolder.fd(), deleting)) {
                marked.push_back(deleting);
            }
            ++purged;
        } else {
            kept.push_back(std::move(batch));
        }
    }
    if (purged > 0 || redated) {
        try {
            save(kept);
        } catch (const std::exception&) {
            // The marked folders say what was purged; the next reader drops them.
        }
    }
    for (const auto& name : marked) {
        platform::removeTree(rootFolder.fd(), name);
    }
    return purged;
}

}  // namespace kelvane
