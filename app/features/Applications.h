#pragma once

// The applications feature: the applications this user can remove, their leftovers, and the
// uninstall that puts the application in the Trash and its leftovers in the quarantine.

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <sys/types.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Feature.h"
#include "ListModels.h"

namespace kelvane {

class ApplicationsFeature : public Feature {
    Q_OBJECT
    Q_PROPERTY(kelvane::InstalledAppModel* apps READ appModel CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY appsChanged)
    // The applications that match `search`, and how many they are.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QAbstractItemModel* matching READ matching CONSTANT)
    Q_PROPERTY(int matchingCount READ matchingCount NOTIFY matchingChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isUninstalling READ isUninstalling NOTIFY isUninstallingChanged)

  public:
    explicit ApplicationsFeature(AppState& app);

    const std::vector<InstalledApp>& apps() const { return appModel_.rows(); }
    bool isLoading() const { return isLoading_; }
    bool isUninstalling() const { return isUninstalling_; }
    // The leftovers are searched off the main thread; `done` gets them on the main thread,
    // unless the controller is gone by then.
    void leftovers(const InstalledApp& app, std::function<void(std::vector<ScanItem>)> done);
    void uninstall(const InstalledApp& app, const std::vector<ScanItem>& leftovers);

    // Reads the list, unless it is read already and `force` is false.
    Q_INVOKABLE void load(bool force);
    // Whether the listed application of that path runs now, found as the uninstall finds it.
    Q_INVOKABLE bool isRunning(const QString& path) const;
    // Answers through leftoversFound.
    Q_INVOKABLE void findLeftovers(const QString& appPath);
    // Moves only leftovers the sheet showed, as they were when shown.
    Q_INVOKABLE void uninstallApp(const QString& appPath, const QStringList& leftoverPaths);

    // The listed application of that path as a record for the screen, empty when it is gone.
    Q_INVOKABLE QVariantMap app(const QString& path) const;

    InstalledAppModel* appModel() { return &appModel_; }
    int count() const { return static_cast<int>(apps().size()); }
    QString search() const { return search_; }
    void setSearch(const QString& text);
    QAbstractItemModel* matching() { return &matching_; }
    int matchingCount() const { return matching_.rowCount(); }

  signals:
    void appsChanged();
    void searchChanged();
    void matchingChanged();
    void isLoadingChanged();
    void isUninstallingChanged();
    void leftoversFound(const QString& appPath, const QVariantList& items);

  private:
    void setApps(std::vector<InstalledApp> list);
    void finishUninstall(const InstalledApp& app, const std::vector<ScanItem>& leftovers,
                         std::vector<pid_t> running, int pollsLeft);

    bool isLoading_ = false;
    bool isUninstalling_ = false;
    QTimer quitPoll_;
    // The leftovers each app's sheet showed, by app path.
    std::map<std::string, std::vector<ScanItem>> shownLeftovers_;
    InstalledAppModel appModel_;
    QString search_;
    AppSearchModel matching_;
};

}  // namespace kelvane
