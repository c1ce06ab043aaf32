// The quarantine's records and their JSON form, checked so that no stored text can lead a path
// out of the quarantine.

#include <algorithm>
#include <cctype>

#include "platform/PathText.h"
#include "quarantine/QuarantineStore.h"
#include "support/Saturating.h"

namespace kelvane {

// Accepts only the 8-4-4-4-12 form of 36 characters, with dashes at 8, 13, 18 and 23 and a hex
// digit of either case everywhere else.
bool isBatchID(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast to unsigned char keeps std::isxdigit defined for bytes above 127.
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// Every required key that is missing or has the wrong type throws DecodeError, so a damaged entry
// is never half read.
QuarantineEntry QuarantineEntry::fromJson(const json::Json& object) {
    json::requireObject(object, "A quarantine entry");
    QuarantineEntry entry;
    entry.id = json::requireString(object, "id");
    entry.originalPath = json::requireBytes(object, "originalPath");
    // An original path must be non-empty, begin with '/' and contain no NUL byte; a relative path
    // like "a/b" is refused.
    if (entry.originalPath.empty() || entry.originalPath.front() != '/' ||
        entry.originalPath.find('\0') != std::string::npos) {
        throw json::DecodeError("An original path is not absolute.");
    }
    entry.storedName = json::requireString(object, "storedName");
    // Both become parts of paths: a stored text that could lead out of its folder is damage.
    if (!isSingleComponent(entry.storedName)) {
        throw json::DecodeError("A stored name is not a single file name.");
    }
    entry.size = json::requireInt(object, "size");
    entry.modified = json::requireDate(object, "modified");
    entry.ruleID = json::requireString(object, "ruleID");
    // An absent restoredAt or failure key leaves the member empty, as toJson writes these keys
    // only when they are set.
    entry.restoredAt = json::optionalDate(object, "restoredAt");
    entry.failure = json::optionalString(object, "failure");
    return entry;
}

json::Json QuarantineEntry::toJson() const {
    json::Json object{{"id", id},
                      {"storedName", storedName},
                      {"size", size},
                      {"modified", json::formatDate(modified)},
                      {"ruleID", ruleID}};
    // The original path goes through putBytes and is read back with requireBytes, so any byte
    // sequence survives the round trip.
    json::putBytes(object, "originalPath", originalPath);
    if (restoredAt) {
        object["restoredAt"] = json::formatDate(*restoredAt);
    }
    if (failure) {
        object["failure"] = *failure;
    }
    return object;
}

Refusal Refusal::fromJson(const json::Json& object) {
    json::requireObject(object, "A skipped item");
    return {json::requireBytes(object, "path"), json::requireString(object, "reason")};
}

json::Json Refusal::toJson() const {
    json::Json object{{"reason", reason}};
    json::putBytes(object, "path", path);
    return object;
}

// A copy of every entry without restoredAt; an entry that only carries a failure still counts as
// remaining.
std::vector<QuarantineEntry> QuarantineBatch::remainingItems() const {
    std::vector<QuarantineEntry> remaining;
    for (const auto& item : items) {
        if (!item.restoredAt) {
            remaining.push_back(item);
        }
    }
    return remaining;
}

// For example, sizes 10 and 20 with the second one restored give itemCount 2, remainingCount 1 and
// remainingBytes 10; saturatingAdd keeps the byte total from overflowing.
void QuarantineBatch::recount() {
    itemCount = std::ssize(items);
    remainingCount = 0;
    remainingBytes = 0;
    for (const auto& item : items) {
        if (!item.restoredAt) {
            ++remainingCount;
            remainingBytes = saturatingAdd(remainingBytes, item.size);
        }
    }
}

// A batch is read in two forms: a full record with "items", whose counts are computed again, or a
// summary whose stored counts are checked.
QuarantineBatch QuarantineBatch::fromJson(const json::Json& object) {
    json::requireObject(object, "A quarantine batch");
    QuarantineBatch batch;
    batch.id = json::requireString(object, "id");
    if (!isBatchID(batch.id)) {
        throw json::DecodeError("A batch ID is not a UUID.");
    }
    batch.createdAt = json::requireDate(object, "createdAt");
    batch.expiresAt = json::requireDate(object, "expiresAt");
    batch.note = json::requireString(object, "note");
    // A batch whose expiry equals its creation time is accepted.
    if (batch.expiresAt < batch.createdAt) {
        // A batch that would expire before it was made would be purged at once.
        throw json::DecodeError("A batch expires before it was created.");
    }
    if (const auto items = object.find("items"); items != object.end()) {
        if (!items->is_array()) {
            throw json::DecodeError("The value of “items” is not a list.");
        }
        batch.items.reserve(items->size());
        for (const auto& item : *items) {
            batch.items.push_back(QuarantineEntry::fromJson(item));
        }
        batch.recount();
    } else {
        // Without items, the counts are taken as written, but a negative count or more remaining
        // items than items is refused.
        batch.itemCount = json::requireInt(object, "itemCount");
        batch.remainingCount = json::requireInt(object, "remainingCount");
        batch.remainingBytes = json::requireInt(object, "remainingBytes");
        if (batch.remainingCount < 0 || batch.remainingBytes < 0 ||
            batch.remainingCount > batch.itemCount) {
            throw json::DecodeError("A batch summary counts its items wrongly.");
        }
    }
    // What the clean left in place: a courtesy, so damage here drops the list, not the batch.
    try {
        if (const auto it = object.find("skipped"); it != object.end() && it->is_array()) {
            for (const auto& refusal : *it) {
                batch.skipped.push_back(Refusal::fromJson(refusal));
                // The list stops at maxSkippedLines entries, and skippedCount is never smaller
                // than the list: a stored count of 3 with 5 entries read gives 5.
                if (batch.skipped.size() == maxSkippedLines) {
                    break;
                }
            }
        }
        batch.skippedCount = std::max<std::int64_t>(
            json::optionalInt(object, "skippedCount").value_or(0), std::ssize(batch.skipped));
    } catch (const json::DecodeError&) {
        batch.skipped.clear();
        batch.skippedCount = 0;
    }
    return batch;
}

json::Json QuarantineBatch::summaryJson() const {
    json::Json object{{"id", id},
                      {"createdAt", json::formatDate(createdAt)},
                      {"expiresAt", json::formatDate(expiresAt)},
                      {"note", note},
                      {"itemCount", itemCount},
                      {"remainingCount", remainingCount},
                      {"remainingBytes", remainingBytes}};
    // Skipped items are written only when skippedCount is above zero.
    if (skippedCount > 0) {
        auto refusals = json::Json::array();
        for (const auto& refusal : skipped) {
            refusals.push_back(refusal.toJson());
        }
        object["skipped"] = std::move(refusals);
        object["skippedCount"] = skippedCount;
    }
    return object;
}

// The full record drops the summary counts, because fromJson computes them again from "items".
json::Json QuarantineBatch::toJson() const {
    auto object = summaryJson();
    object.erase("itemCount");
    object.erase("remainingCount");
    object.erase("remainingBytes");
    auto list = json::Json::array();
    for (const auto& item : items) {
        list.push_back(item.toJson());
    }
    object["items"] = std::move(list);
    return object;
}

}  // namespace kelvane
