#include "files/SyncedFolders.h"

#include <glib.h>

#include <array>
#include <cstring>
#include <string_view>

#include "files/AppPaths.h"
#include "platform/Environment.h"
#include "platform/FileIO.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "support/Json.h"

namespace kelvane::SyncedFolders {

namespace {

constexpr std::array<std::string_view, 12> defaultFolders{
    "Dropbox", "Nextcloud", "ownCloud", "pCloudDrive", "MEGA", "MEGAsync",
    "Insync",  "OneDrive",  "onedrive", "Seafile",     "Sync", "Library/CloudStorage",
};

std::string readSmall(const std::string& file) {
    try {
        return platform::readFile(file, 1 << 20);
    } catch (const std::exception&) {
        return {};
    }
}

void addAbsolute(std::string_view value, std::vector<std::string>& out) {
    if (!value.empty() && value.front() == '/') {
        out.push_back(path::standardize(value));
    }
}

// Dropbox's info.json: {"personal": {"path": "…", …}, "business": {"path": "…"}}, read as
// JSON (compact or not, with escapes), each account's "path".
void dropboxFolders(const std::string& text, std::vector<std::string>& out) {
    if (text.empty()) {
        return;
    }
    try {
        const auto document = json::parse(text);
        if (!document.is_object()) {
            return;
        }
        for (const auto& [account, values] : document.items()) {
            if (values.is_object()) {
                if (const auto it = values.find("path"); it != values.end() && it->is_string()) {
                    addAbsolute(it->get<std::string>(), out);
                }
            }
        }
    } catch (const std::exception&) {
        // A damaged file names no folder; the default folders still count.
    }
}

// Syncthing's config.xml: the path attribute of each <folder> element, through GLib's XML
// reader (entities undone).
void syncthingFolders(const std::string& text, std::vector<std::string>& out) {
    if (text.empty()) {
        return;
    }
    GMarkupParser parser{};
    parser.start_element = [](GMarkupParseContext*, const gchar* element, const gchar** names,
                              const gchar** values, gpointer data, GError**) {
        if (std::strcmp(element, "folder") != 0) {
            return;
        }
        for (int i = 0; names[i] != nullptr; ++i) {
            if (std::strcmp(names[i], "path") == 0) {
                addAbsolute(values[i], *static_cast<std::vector<std::string>*>(data));
            }
        }
    };
    GMarkupParseContext* context =
        g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &out, nullptr);
    g_markup_parse_context_parse(context, text.data(), static_cast<gssize>(text.size()), nullptr);
    g_markup_parse_context_free(context);
}

// Every value of `key` at the start of a line ("…localPath=/home/…" in Qt's settings files
// of the Nextcloud and ownCloud clients).
void settingsValues(const std::string& text, std::string_view key, std::vector<std::string>& out) {
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const auto start = at + key.size();
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        addAbsolute(std::string_view(text).substr(start, end - start), out);
    }
}

}  // namespace

std::vector<std::string> all() {
    const auto home = AppPaths::home();
    std::vector<std::string> folders;
    for (const auto name : defaultFolders) {
        folders.push_back(path::appending(home, name));
    }
    const auto config = platform::configHome();
    dropboxFolders(readSmall(path::appending(home, ".dropbox/info.json")), folders);
    for (const auto* client : {"Nextcloud/nextcloud.cfg", "ownCloud/owncloud.cfg"}) {
        settingsValues(readSmall(path::appending(config, client)), "localPath=", folders);
    }
    for (const auto& syncthing : {path::appending(platform::stateHome(), "syncthing/config.xml"),
                                  path::appending(config, "syncthing/config.xml")}) {
        syncthingFolders(readSmall(syncthing), folders);
    }
    return folders;
}

bool hasSyncMarker(const std::string& folder) {
    return platform::entryValues(path::appending(folder, syncMarkerName), false).has_value();
}

bool isMarkedFolder(const platform::WalkEntry& entry) {
    return entry.values.isDirectory() && hasSyncMarker(std::string(entry.path));
}

}  // namespace kelvane::SyncedFolders
