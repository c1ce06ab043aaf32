#include "quarantine/JournalLines.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "platform/FileSystemError.h"

namespace kelvane::journal {

AppendFile AppendFile::open(const std::string& file) {
    platform::Descriptor fd(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || ::flock(fd.fd(), LOCK_EX) != 0) {
        throw FileSystemError::writing(file, {errno, std::generic_category()});
    }
    return AppendFile(std::move(fd));
}

AppendFile AppendFile::create(const std::string& file, const json::Json& header) {
    std::string temporary = file + ".XXXXXX";
    platform::Descriptor fd(::mkstemp(temporary.data()));
    const auto fail = [&](std::error_code error) {
        if (fd) {
            ::unlink(temporary.c_str());
        }
        throw FileSystemError::writing(file, error);
    };
    if (!fd || ::flock(fd.fd(), LOCK_EX) != 0 || ::fcntl(fd.fd(), F_SETFL, O_APPEND) != 0) {
        fail({errno, std::generic_category()});
    }
    AppendFile journal(std::move(fd));
    if (!journal.append(header, false)) {
        fail(journal.lastError());
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        fail({errno, std::generic_category()});
    }
    return journal;
}

namespace {

std::string lineText(const json::Json& line) {
    return line.dump(-1, ' ', false, json::Json::error_handler_t::replace) + "\n";
}

}  // namespace

AppendFile::~AppendFile() {
    if (fd_ && !deferred_.empty()) {
        appendText(fd_.fd(), deferred_, false);
    }
}

bool AppendFile::append(const json::Json& line, bool flush) {
    auto text = std::move(deferred_);
    deferred_.clear();
    text += lineText(line);
    if (appendText(fd_.fd(), text, flush)) {
        return true;
    }
    lastError_ = {errno, std::generic_category()};
    return false;
}

void AppendFile::defer(const json::Json& line) {
    deferred_ += lineText(line);
}

bool AppendFile::writeDeferred() {
    if (deferred_.empty()) {
        return true;
    }
    const auto text = std::move(deferred_);
    deferred_.clear();
    if (appendText(fd_.fd(), text, false)) {
        return true;
    }
    lastError_ = {errno, std::generic_category()};
    return false;
}

bool AppendFile::sync() {
    if (!writeDeferred()) {
        return false;
    }
    if (::fdatasync(fd_.fd()) == 0) {
        return true;
    }
    lastError_ = {errno, std::generic_category()};
    return false;
}

bool appendLine(int fd, const json::Json& line, bool flush) {
    return appendText(fd, lineText(line), flush);
}

bool appendText(int fd, std::string_view text, bool flush) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n == 0 ? ENOSPC : errno;
            // A line cut short (a full disk) is taken back, so the next line written is not
            // glued to its remains and lost with them. Appends under the journal's lock are
            // ours alone: the line started `written` bytes before the end.
            if (const auto end = ::lseek(fd, 0, SEEK_END);
                written > 0 && end >= static_cast<off_t>(written)) {
                (void)!::ftruncate(fd, end - static_cast<off_t>(written));
            }
            errno = error;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return !flush || ::fdatasync(fd) == 0;
}

void forEachLine(const std::string& text, const std::function<void(const json::Json&)>& line) {
    std::istringstream lines(text);
    std::string one;
    while (std::getline(lines, one)) {
        try {
            line(json::parse(one));
        } catch (const std::exception&) {
        }
    }
}

json::Json identityJson(const platform::FileIdentity& identity) {
    return json::Json{{"device", identity.device}, {"inode", identity.inode}};
}

std::optional<platform::FileIdentity> identityFromJson(const json::Json& line, const char* key) {
    if (!line.is_object() || !line.contains(key)) {
        return std::nullopt;
    }
    const auto& value = line.at(key);
    if (!value.is_object() || !value.contains("device") || !value.contains("inode") ||
        !value.at("device").is_number_unsigned() || !value.at("inode").is_number_unsigned()) {
        return std::nullopt;
    }
    return platform::FileIdentity{value.at("device").get<std::uint64_t>(),
                                  value.at("inode").get<std::uint64_t>()};
}

}  // namespace kelvane::journal
