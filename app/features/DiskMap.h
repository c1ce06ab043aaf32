#pragma once

// The disk map feature: where the space of one folder goes, one level at a time. Only reads.

#include <QString>
#include <QVariant>

#include <map>
#include <stop_token>

#include "Feature.h"

namespace kelvane {

class DiskMapFeature : public Feature {
    Q_OBJECT
    Q_PROPERTY(bool isMapping READ isMapping NOTIFY isMappingChanged)

  public:
    explicit DiskMapFeature(AppState& app) : Feature(app) {}

    bool isMapping() const { return !jobs_.empty(); }
    // Maps `path` off the main thread and answers through `mapped` with the job's number; a
    // stopped job answers nothing.
    Q_INVOKABLE int map(const QString& path);
    Q_INVOKABLE void stop(int job);

  signals:
    // The folder's node ({path, name, size, isDirectory, isCapped, isMountPoint,
    // unreadableFolders, children}), or nothing when it cannot be read.
    void mapped(int job, const QVariant& node);
    void isMappingChanged();

  private:
    int lastJob_ = 0;
    std::map<int, std::stop_source> jobs_;
};

}  // namespace kelvane
