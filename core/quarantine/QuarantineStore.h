#pragma once

// The private quarantine: every clean moves its items into a new batch folder. Each batch
// folder keeps the batch's whole record ("batch.json": its items and what became of them), and
// one shared index ("index.json") keeps a summary of every batch, so that listing, cleaning or
// restoring one batch reads and writes that batch and the summaries, never every item of the
// quarantine. Batches are restored item by item, deleted for good or purged once expired.
// Nothing is lost in between:
// - each batch folder keeps a journal of its moves (with the identity of every source), so a
//   batch whose records never got written (a failed write, a killed process) is listed again,
//   and a cut-short copy is told from a completed rename;
// - restores keep a journal too, so after a kill the records say exactly what is back;
// - an index that is missing a batch, or cannot be read at all, is rebuilt from the batch
//   folders, their records first and their journals where a record is missing;
// - deletions first rename the batch folder out of the way, so one that dies half-way is
//   finished later instead of leaving a listed batch with half its files;
// - every operation that changes anything holds the store's lock from start to end, so cleans,
//   restores and deletions of different processes never interleave.
// Moves act on folders held open without following links (platform/OpenFolder.h), and never
// replace anything.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/CleanRule.h"
#include "model/ScanRecords.h"
#include "platform/BootClock.h"
#include "platform/Date.h"
#include "platform/OpenFolder.h"
#include "platform/PathText.h"
#include "support/Json.h"

namespace kelvane {

struct QuarantineEntry {
    std::string id;
    std::string originalPath;
    std::string storedName;
    std::int64_t size = 0;
    Date modified = distantPast();
    std::string ruleID;
    std::optional<Date> restoredAt;
    std::optional<std::string> failure;

    bool isRestored() const { return restoredAt.has_value(); }
    bool operator==(const QuarantineEntry&) const = default;

    static QuarantineEntry fromJson(const json::Json& object);
    json::Json toJson() const;
};

// An item a clean left where it was, and why.
struct Refusal {
    std::string path;
    std::string reason;
    bool operator==(const Refusal&) const = default;

    static Refusal fromJson(const json::Json& object);
    json::Json toJson() const;
};

struct QuarantineBatch {
    std::string id;
    Date createdAt = distantPast();
    Date expiresAt = distantPast();
    std::string note;
    // The items, when the whole record was read (QuarantineStore::batch); a listing leaves it
    // empty and says how many there are below.
    std::vector<QuarantineEntry> items;
    std::int64_t itemCount = 0;
    // The items not restored yet, and their bytes.
    std::int64_t remainingCount = 0;
    std::int64_t remainingBytes = 0;
    // What the clean that made the batch left in place: the first maxSkippedLines refusals and
    // how many there were in all.
    std::vector<Refusal> skipped;
    std::int64_t skippedCount = 0;

    std::vector<QuarantineEntry> remainingItems() const;
    // Sets the counts from `items`.
    void recount();
    bool operator==(const QuarantineBatch&) const = default;

    // Reads a whole record (with "items"; the counts follow from them) or a summary (with the
    // counts instead).
    static QuarantineBatch fromJson(const json::Json& object);
    // The whole record, with the items.
    json::Json toJson() const;
    // The summary the index keeps: the record without its items, with their counts.
    json::Json summaryJson() const;
};

class QuarantineError : public std::runtime_error {
  public:
    enum class Kind { restoreFailed, nothingMoved };

    static QuarantineError restoreFailed(const std::string& path) {
        return {Kind::restoreFailed, path + " could not be restored."};
    }
    static QuarantineError nothingMoved() {
        return {Kind::nothingMoved, "No items could be moved to quarantine."};
    }
    Kind kind() const { return kind_; }

  private:
    QuarantineError(Kind kind, const std::string& description)
        : std::runtime_error(description), kind_(kind) {}
    Kind kind_;
};

inline constexpr const char* missingCopyFailure = "The quarantined copy is missing.";
inline constexpr std::size_t maxSkippedLines = 20;

// What a clean did besides the batch it made.
struct QuarantineReport {
    // Every item that stayed where it was, in the order asked.
    std::vector<Refusal> refused;
    // Items whole in the batch of which part could not be removed from its place (across file
    // systems).
    std::vector<std::string> leftInPlace;
};

// How far a clean, restore or deletion is: items done of all it was asked to do, and the bytes
// of the items done.
struct QuarantineProgress {
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::int64_t bytes = 0;
};
using QuarantineProgressHandler = std::function<void(const QuarantineProgress&)>;

struct RestoreResult {
    std::int64_t restored = 0;
    std::vector<std::string> failed;
    // Why the restore stopped before trying every item (the quarantine's disk is full), as a
    // sentence that says what to do.
    std::optional<std::string> stopped;
    // Set when it was asked to stop before trying every item; the rest stays in quarantine.
    bool interrupted = false;
    // Items that came back across file systems with the restoring user as their owner.
    std::vector<std::string> ownerChanged;
};

inline constexpr const char* rebuiltIndexNotice =
    "The quarantine's list of batches could not be read, so it was rebuilt from the batch "
    "folders. Nothing in the quarantine was lost, and the damaged list is kept beside it.";

inline constexpr const char* quarantineDiskFull =
    "The disk that holds the quarantine is full, so nothing more could be restored. Free some "
    "space on it or delete a quarantine batch you no longer need, then restore again.";

struct QuarantineStore {
    std::string root;
    std::int64_t retentionDays = 7;
    // Batches age by time that really went by (quarantine/ClockLedger.h); tests set both.
    std::function<Date()> wallClock = [] { return now(); };
    std::function<platform::BootClock()> bootClock = platform::readBootClock;

    struct Listing {
        // Every batch, newest first, as summaries (no items), including batches recovered from
        // their folders.
        std::vector<QuarantineBatch> batches;
        // Set when the index could not be read and was rebuilt from the batch folders.
        bool rebuilt = false;
    };
    // Never fails.
    Listing listing() const;
    std::vector<QuarantineBatch> batches() const { return listing().batches; }
    // One batch with its items, or nothing when there is no such batch.
    std::optional<QuarantineBatch> batch(const std::string& batchID) const;

    // Re-checks each item and moves the ones that pass into a new batch. Throws
    // QuarantineError::nothingMoved when none could be moved, FileSystemError otherwise.
    // `report` (when given) receives what stayed, also when nothing moved. Items not reached
    // when `stop` is requested stay, as refusals that say so.
    QuarantineBatch quarantine(const std::vector<ScanItem>& items,
                               const std::vector<CleanRule>& rules,
                               const std::vector<std::string>& ignoreList, const std::string& note,
                               std::stop_token stop = {}, QuarantineReport* report = nullptr,
                               const QuarantineProgressHandler& progress = {}) const;

    // Puts back every restorable entry of the chosen batches (all when `batchIDs` is absent).
    // Stops between items when `stop` is requested; what came back so far is recorded.
    RestoreResult restore(const std::optional<std::set<std::string>>& batchIDs,
                          std::stop_token stop = {},
                          const QuarantineProgressHandler& progress = {}) const;
    // Deletes the batch's items one by one, then the batch. Stops between items when `stop` is
    // requested: the batch then stays listed with the items not yet deleted. Returns whether
    // the whole batch is gone. Throws FileSystemError; the items deleted before it are gone
    // from the batch's record too.
    bool deletePermanently(const std::string& batchID, std::stop_token stop = {},
                           const QuarantineProgressHandler& progress = {}) const;
    // Removes the batches whose expiry is strictly before the trusted time now; returns how
    // many. A batch dated later than that time counts from now: its window starts again.
    // `rebuilt` (when given) tells whether the index had to be rebuilt on the way.
    std::int64_t purgeExpired(bool* rebuilt = nullptr) const;
    // The time batches are dated and aged by; recorded in the quarantine folder when `record`.
    Date trustedNow(bool record = true) const;

    // `path` itself when free, else "name (restored N).ext" for the first free N in 2…999.
    static std::string availableDestination(const std::string& path);
    // The candidate names availableDestination tries, in order, for a taken `name`.
    static std::string restoredName(const std::string& name, int n);
    // "N-XXXXXXXX-name", the name shortened (its extension kept) so the whole fits in one
    // file-name component of 255 bytes.
    static std::string storedName(std::size_t index, const std::string& uuid,
                                  const std::string& name);

    std::string indexFile() const;
    // Throws FileSystemError for a text that is not a batch ID.
    std::string batchFolder(const std::string& batchID) const;

  private:
    // The index with what the batch folders add. With `repair` (the lock held) the disk is
    // tidied too: cut-short copies removed, half-done deletions and restores finished into the
    // batches' records, records written for batches known only from their journals or from an
    // index of the earlier form (which kept every item).
    // Batches keep their items only when they are those of `whole` (by ID).
    Listing readIndex(bool repair, const std::string& whole = {}) const;
    // The whole record in a batch folder: its file, else (unless `recordOnly`) what its journal
    // says was moved.
    std::optional<QuarantineBatch> readBatch(const std::string& batchID, bool repair,
                                             bool recordOnly = false) const;
    // The whole record of the batch `summary` lists, dated as the summary (the index's dates
    // are the ones a purge re-dates).
    std::optional<QuarantineBatch> readRecordOf(const QuarantineBatch& summary, bool repair) const;
    std::string batchFile(const std::string& batchID) const;
    // Writes a batch's whole record. Throws FileSystemError.
    void saveBatch(const QuarantineBatch& batch) const;
    // A deletion cut short: the batch folder back under its name, and its record and summary
    // left listing only the items still in it. False when the folder could not be put back,
    // so the batch stays marked for deletion.
    bool keepUndeleted(std::vector<QuarantineBatch>& list, const std::string& batchID,
                       int rootFolder, const std::string& deleting) const;
    void save(const std::vector<QuarantineBatch>& list) const;
    // Writes the index, then drops the restore journals of the `settled` batches, whose records
    // (or summaries) now hold what they said.
    void saveAndSettle(const std::vector<QuarantineBatch>& list,
                       const std::set<std::string>& settled) const;
    std::string lockFile() const;
    // The quarantine folder itself, held open without following links (invalid when it cannot
    // be opened; `error` says why).
    platform::FolderHandle openRoot(std::error_code& error) const;
};

// A canonical UUID text: 36 characters, hex digits and four dashes in their places.
bool isBatchID(std::string_view text);
using path::isSingleComponent;

template <>
std::span<const Field<QuarantineBatch>> fieldsOf<QuarantineBatch>();
template <>
std::span<const Field<QuarantineEntry>> fieldsOf<QuarantineEntry>();
template <>
std::span<const Field<Refusal>> fieldsOf<Refusal>();

}  // namespace kelvane
