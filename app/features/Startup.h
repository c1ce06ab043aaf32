#pragma once

// The startup feature: the user's and the machine's login items, and their switches. The list
// always shows what is on disk, also after a switch failed halfway.

#include <QString>

#include <vector>

#include "Feature.h"
#include "ListModels.h"

namespace kelvane {

class StartupFeature : public Feature {
    Q_OBJECT
    Q_PROPERTY(kelvane::StartupItemModel* items READ itemModel CONSTANT)
    // The user's login agents and how many of them are on, for the overview.
    Q_PROPERTY(int userCount READ userCount NOTIFY itemsChanged)
    Q_PROPERTY(int userEnabled READ userEnabled NOTIFY itemsChanged)
    Q_PROPERTY(int systemCount READ systemCount NOTIFY itemsChanged)
    // The row of the last user item, -1 when none: the list draws no divider after it.
    Q_PROPERTY(int lastUserRow READ lastUserRow NOTIFY itemsChanged)
    // A machine-wide item this user can switch (an autostart entry): the list is not all
    // read-only.
    Q_PROPERTY(bool anySystemSwitchable READ anySystemSwitchable NOTIFY itemsChanged)

  public:
    explicit StartupFeature(AppState& app) : Feature(app), itemModel_(this) {}

    const std::vector<StartupItem>& items() const { return itemModel_.rows(); }
    void toggle(const StartupItem& item);

    Q_INVOKABLE void toggleItem(const QString& path);
    // The startup screen's refresh: the login items read again.
    Q_INVOKABLE void reload();

    StartupItemModel* itemModel() { return &itemModel_; }
    int userCount() const;
    int userEnabled() const;
    int systemCount() const { return static_cast<int>(items().size()) - userCount(); }
    int lastUserRow() const;
    bool anySystemSwitchable() const;

  signals:
    void itemsChanged();

  private:
    friend class AppState;
    // Reads the items again from disk.
    void readItems();

    StartupItemModel itemModel_;
};

}  // namespace kelvane
