/*
 * Keeps the startup list in step with what StartupItems reads from disk and turns the screen's
 * requests into switches and notices. toggleItem finds a row by its path and hands it to toggle,
 * which flips the item through StartupItems with the current sources and the app's run command,
 * rereads the list whether or not that worked, and concludes with a success or error notice. The
 * counts the overview shows are worked out from the current rows on each read.
 */
#include "Startup.h"

#include <algorithm>

#include "AppState.h"
#include "RecordLookup.h"

namespace kelvane {

void StartupFeature::readItems() {
    itemModel_.assign(StartupItems::startupItems());
    // The signal comes after the assign, so every property notified by itemsChanged recomputes
    // from the new rows.
    emit itemsChanged();
}

void StartupFeature::toggle(const StartupItem& chosen) {
    // A copy: the caller's item may be a row of the list that is about to be replaced.
    const StartupItem item = chosen;
    // An item that cannot switch is skipped silently: no reread and no notice.
    if (!item.canToggle) {
        return;
    }
    // An item that is on gets enable false, so the notice ends with "will be disabled after you
    // sign in again."
    const bool enable = !item.isEnabled;
    try {
        StartupItems::setStartupItem(item, enable, StartupSources::current(),
                                     app_.options_.runCommand);
    } catch (const std::exception& error) {
        // Part of the switch may have happened: the list shows what is on disk now.
        readItems();
        app_.conclude(Operation::toggleStartup, error.what(), NoticeKind::error);
        return;
    }
    // The notice uses the label of the local copy, because this reread replaces the row the caller
    // passed in.
    readItems();
    app_.conclude(Operation::toggleStartup,
                  item.label + (enable ? " will be enabled after you sign in again."
                                       : " will be disabled after you sign in again."),
                  NoticeKind::success);
}

void StartupFeature::toggleItem(const QString& path) {
    // An unknown path finds nothing and does nothing.
    if (const auto item = app::byID(items(), path)) {
        toggle(*item);
    }
}

void StartupFeature::reload() {
    readItems();
    app_.conclude(Operation::reloadStartup, "Startup list refreshed.", NoticeKind::success);
}

int StartupFeature::userCount() const {
    return static_cast<int>(
        std::count_if(items().begin(), items().end(),
                      [](const StartupItem& item) { return item.kind == StartupKind::userAgent; }));
}

int StartupFeature::userEnabled() const {
    return static_cast<int>(
        std::count_if(items().begin(), items().end(), [](const StartupItem& item) {
            return item.kind == StartupKind::userAgent && item.isEnabled;
        }));
}

int StartupFeature::lastUserRow() const {
    // Scanning from the end makes the first match the last user row; on an empty list row starts
    // at -1, the loop never runs and -1 comes back.
    for (auto row = static_cast<int>(items().size()) - 1; row >= 0; --row) {
        if (items()[static_cast<std::size_t>(row)].kind == StartupKind::userAgent) {
            return row;
        }
    }
    return -1;
}

bool StartupFeature::anySystemSwitchable() const {
    return std::any_of(items().begin(), items().end(), [](const StartupItem& item) {
        return item.kind == StartupKind::systemAgent && item.source == StartupSource::autostart &&
               item.canToggle;
    });
}

}  // namespace kelvane
