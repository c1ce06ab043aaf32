#pragma once

// What the clean and restore journals share: whole-line appends and the identity of a file in
// JSON.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/OpenFolder.h"
#include "support/Json.h"

namespace kelvane::journal {

// A journal open for whole-line appends under an exclusive lock held until the object goes:
// a reader that can take a shared lock knows that no writer is alive.
class AppendFile {
  public:
    // Opens (creating, 0600) `file` for appending, following no link, and locks it. Throws
    // FileSystemError.
    static AppendFile open(const std::string& file);
    // A new journal whose first line is `header`: written and locked under a temporary name,
    // then renamed into place, so a reader never finds it unlocked. Throws FileSystemError.
    static AppendFile create(const std::string& file, const json::Json& header);

    AppendFile(AppendFile&&) noexcept = default;
    AppendFile& operator=(AppendFile&&) noexcept = default;
    // Writes what is deferred still.
    ~AppendFile();

    // See appendLine; why it failed is kept for lastError. A deferred line goes out first, in
    // the same write.
    bool append(const json::Json& line, bool flush);
    // Keeps a line to go out with the next one (or when the file closes): for a line whose
    // loss in a kill its reader makes up for, so a run of items costs one write each.
    void defer(const json::Json& line);
    // Writes the deferred lines now, in one write; whether they went out whole.
    bool writeDeferred();
    // Puts every line so far on disk, deferred ones too; whether it could.
    bool sync();
    std::error_code lastError() const { return lastError_; }

  private:
    explicit AppendFile(platform::Descriptor fd) : fd_(std::move(fd)) {}
    platform::Descriptor fd_;
    std::error_code lastError_;
    std::string deferred_;
};

// Appends one JSON line in a single write, so a process killed meanwhile leaves whole lines;
// with `flush` the line is on disk before this returns. Whether it was written whole.
bool appendLine(int fd, const json::Json& line, bool flush);
// The same for whole lines of text, "\n" included.
bool appendText(int fd, std::string_view text, bool flush);

// Calls `line` with each line of a journal's text that decodes; a damaged line (the last one
// of a crash, say) is passed over, as is one `line` rejects by throwing: the disk decides.
void forEachLine(const std::string& text, const std::function<void(const json::Json&)>& line);

json::Json identityJson(const platform::FileIdentity& identity);
// The identity under `key` of a journal line, or nothing when it is absent or damaged.
std::optional<platform::FileIdentity> identityFromJson(const json::Json& line, const char* key);

}  // namespace kelvane::journal
