/*
 * Keeps a journal file in a batch folder that records each item's restore as lines: "restoring"
 * (destination, the identity it expects and any temporary name), then optionally "copied" (the
 * copy's identity), then "restored" (the time). Appends are grouped, and only every 256th line, or
 * an explicit flush, goes to the disk durably. apply replays the file onto a batch's record read
 * from disk, so items whose "restored" line or destination proves them back are marked restored.
 * remove deletes the file once the records hold what it said.
 */
#include "quarantine/RestoreJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileIO.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemError.h"
#include "platform/PathText.h"
#include "platform/TreeCopy.h"
#include "quarantine/JournalLines.h"

namespace kelvane {

namespace {

// What the journal last said about one entry's restore; later lines for the same ID fill it in.
struct Attempt {
    std::string destination;
    std::optional<platform::FileIdentity> identity;
    std::optional<std::string> temporaryName;
    std::optional<Date> restoredAt;
};

}  // namespace

RestoreJournal::RestoreJournal(const std::string& batchFolder)
    : file_(journal::AppendFile::open(path::appending(batchFolder, restoreJournalFileName))) {}

bool RestoreJournal::append(const json::Json& line) {
    // One trip to the disk per group of lines, not per line.
    constexpr int groupSize = 256;
    // For example, calls 1 to 255 append without syncing, and the 256th syncs and resets the
    // counter, so a kill can lose at most the lines since the last durable one or flush.
    const bool durable = ++unflushed_ >= groupSize;
    if (durable) {
        unflushed_ = 0;
    }
    return file_.append(line, durable);
}

// Resets the count so the next group of 256 starts after this sync.
bool RestoreJournal::flush() {
    unflushed_ = 0;
    return file_.sync();
}

bool RestoreJournal::restoring(const std::string& entryID, const std::string& destination,
                               const std::optional<platform::FileIdentity>& identity,
                               const std::optional<std::string>& temporaryName) {
    json::Json line{{"restoring", entryID}};
    json::putBytes(line, "to", destination);
    if (identity) {
        line["identity"] = journal::identityJson(*identity);
    }
    if (temporaryName) {
        line["temporary"] = *temporaryName;
    }
    return append(line);
}

bool RestoreJournal::copied(const std::string& entryID, const platform::FileIdentity& identity) {
    return append(json::Json{{"copied", entryID}, {"identity", journal::identityJson(identity)}});
}

bool RestoreJournal::restored(const std::string& entryID, Date at, bool renamed) {
    const json::Json line{{"restored", entryID}, {"at", json::formatDate(at)}};
    if (renamed) {
        file_.defer(line);
        return true;
    }
    return append(line);
}

// Returns false only when there is no journal file. An unreadable file returns true and leaves the
// record as it was.
bool RestoreJournal::apply(const std::string& batchFolder, QuarantineBatch& batch, bool repair) {
    const auto file = path::appending(batchFolder, restoreJournalFileName);
    if (!platform::entryValues(file, false)) {
        return false;
    }
    std::string text;
    try {
        text = platform::readFile(file, platform::noReadLimit);
    } catch (const std::exception&) {
        return true;
    }
    std::map<std::string, Attempt> attempts;
    journal::forEachLine(text, [&](const json::Json& object) {
        if (auto id = json::optionalString(object, "restoring")) {
            Attempt attempt;
            attempt.destination = json::requireBytes(object, "to");
            attempt.identity = journal::identityFromJson(object, "identity");
            attempt.temporaryName = json::optionalString(object, "temporary");
            // A later "restoring" line for the same entry replaces the earlier attempt, so only
            // the last try counts.
            attempts[*id] = attempt;
        } else if (auto copiedID = json::optionalString(object, "copied")) {
            // "copied" and "restored" lines with no "restoring" line before them are ignored.
            if (auto it = attempts.find(*copiedID); it != attempts.end()) {
                it->second.identity = journal::identityFromJson(object, "identity");
            }
        } else if (auto restoredID = json::optionalString(object, "restored")) {
            if (auto it = attempts.find(*restoredID); it != attempts.end()) {
                it->second.restoredAt = json::requireDate(object, "at");
            }
        }
    });
    for (auto& entry : batch.items) {
        const auto it = attempts.find(entry.id);
        // Entries already restored in the record, or never attempted, keep what the record says.
        if (entry.restoredAt || it == attempts.end()) {
            continue;
        }
        const auto& attempt = it->second;
        if (attempt.restoredAt) {
            entry.restoredAt = attempt.restoredAt;
            entry.failure.reset();
            continue;
        }
        // Killed before its "restored" line: back in place exactly when the destination holds
        // the object the attempt put there.
        const auto there = platform::entryValues(attempt.destination, false);
        // Device and inode must both match, so an unrelated file that took the destination name
        // later does not count as restored.
        if (there && attempt.identity &&
            platform::FileIdentity{there->device, there->inode} == *attempt.identity) {
            entry.restoredAt = std::chrono::floor<std::chrono::seconds>(now());
            entry.failure.reset();
            continue;
        }
        // The temporary name must be a single component, so the removal stays inside the
        // destination's own folder.
        if (repair && attempt.temporaryName && isSingleComponent(*attempt.temporaryName)) {
            std::error_code error;
            const auto folder = platform::openFolderNoFollow(
                platform::resolveSymbolicLinks(path::deletingLastComponent(attempt.destination)),
                error);
            if (folder) {
                platform::removeTree(folder.fd(), *attempt.temporaryName);
            }
        }
    }
    return true;
}

void RestoreJournal::remove(const std::string& batchFolder) {
    ::unlink(path::appending(batchFolder, restoreJournalFileName).c_str());
}

}  // namespace kelvane
