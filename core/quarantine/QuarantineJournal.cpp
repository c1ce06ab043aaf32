#include "quarantine/QuarantineJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "platform/DirectoryWalker.h"
#include "platform/FileIO.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemError.h"
#include "platform/PathText.h"
#include "platform/TreeCopy.h"
#include "quarantine/JournalLines.h"

namespace kelvane {

// A reader never finds the journal of a running clean unlocked, and so never takes it for a
// dead one.
QuarantineJournal::QuarantineJournal(const std::string& batchFolder, Date createdAt,
                                     const std::string& note)
    : file_(journal::AppendFile::create(
          path::appending(batchFolder, journalFileName),
          json::Json{{"createdAt", json::formatDate(createdAt)}, {"note", note}})) {}

bool QuarantineJournal::append(const json::Json& line, bool flush) {
    return file_.append(line, flush);
}

bool QuarantineJournal::intend(const QuarantineEntry& entry, const platform::FileIdentity& source) {
    intendLater(entry, source);
    return writeIntents();
}

void QuarantineJournal::intendLater(const QuarantineEntry& entry,
                                    const platform::FileIdentity& source) {
    file_.defer(json::Json{{"intent", entry.toJson()}, {"source", journal::identityJson(source)}});
}

bool QuarantineJournal::writeIntents() {
    return file_.writeDeferred();
}

bool QuarantineJournal::copied(const std::string& entryID) {
    // The source is removed next: this line must outlive a power cut.
    return append(json::Json{{"copied", entryID}}, true);
}

void QuarantineJournal::moved(const std::string& entryID, bool renamed) {
    const json::Json line{{"moved", entryID}};
    if (renamed) {
        file_.defer(line);
    } else {
        append(line, false);
    }
}

QuarantineJournal::Recovery QuarantineJournal::recover(const std::string& batchFolder,
                                                       bool repair) {
    Recovery recovery;
    const auto file = path::appending(batchFolder, journalFileName);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        recovery.found = Found::inUse;
        return recovery;
    }
    std::string text;
    if (fd >= 0) {
        try {
            text = platform::readFile(file, platform::noReadLimit);
        } catch (const std::exception&) {
        }
        ::close(fd);
    }

    struct Item {
        QuarantineEntry entry;
        std::optional<platform::FileIdentity> source;
        bool copied = false;
        bool moved = false;
    };
    std::vector<Item> items;
    std::map<std::string, std::size_t> byID;
    bool header = false;
    journal::forEachLine(text, [&](const json::Json& object) {
        if (!header) {
            recovery.createdAt = json::requireDate(object, "createdAt");
            recovery.note = json::requireString(object, "note");
            header = true;
        } else if (object.contains("intent")) {
            auto entry = QuarantineEntry::fromJson(object.at("intent"));
            byID[entry.id] = items.size();
            items.push_back(Item{std::move(entry), journal::identityFromJson(object, "source")});
        } else if (auto copied = json::optionalString(object, "copied")) {
            if (auto it = byID.find(*copied); it != byID.end()) {
                items[it->second].copied = true;
            }
        } else if (auto moved = json::optionalString(object, "moved")) {
            if (auto it = byID.find(*moved); it != byID.end()) {
                items[it->second].moved = true;
            }
        }
    });

    std::error_code error;
    const auto payload = platform::openFolderNoFollow(
        platform::resolveSymbolicLinks(path::appending(batchFolder, "payload")), error);
    if (!payload) {
        return recovery;
    }
    std::set<std::string> accounted;
    for (auto& item : items) {
        const auto stored = platform::identityAt(payload.fd(), item.entry.storedName);
        if (!stored) {
            continue;
        }
        accounted.insert(item.entry.storedName);
        const bool renamed = item.source && *item.source == *stored;
        if (!item.moved && item.copied && !renamed && item.source) {
            // Killed between a whole copy and the removal of its source. A source that is no
            // folder is removed in one step: still there with its identity, it is whole, and
            // the copy is a spare. (A folder may be half removed, so its copy is kept.)
            const auto original = platform::entryValues(item.entry.originalPath, false);
            if (original && !original->isDirectory() &&
                platform::FileIdentity{original->device, original->inode} == *item.source) {
                if (repair) {
                    platform::removeTree(payload.fd(), item.entry.storedName);
                }
                accounted.erase(item.entry.storedName);
                continue;
            }
        }
        if (item.moved || item.copied || renamed) {
            recovery.entries.push_back(std::move(item.entry));
        } else if (item.source) {
            // Another object than the source, with no "copied" line: a copy across file
            // systems cut short. Its source was not touched before that line.
            if (repair) {
                platform::removeTree(payload.fd(), item.entry.storedName);
            }
            accounted.erase(item.entry.storedName);
        } else if (!platform::entryValues(item.entry.originalPath, false)) {
            // A journal without identities: listed when its original is gone, else kept
            // unlisted; never removed, as it cannot be proved a copy.
            recovery.entries.push_back(std::move(item.entry));
        }
    }
    for (const auto& name : platform::listDirectory(platform::resolveSymbolicLinks(
                                                        path::appending(batchFolder, "payload")))
                                .value_or(std::vector<std::string>{})) {
        if (!accounted.contains(name)) {
            recovery.unexplainedPayload = true;
        }
    }
    if (!recovery.entries.empty()) {
        recovery.found = Found::entries;
    }
    return recovery;
}

}  // namespace kelvane
