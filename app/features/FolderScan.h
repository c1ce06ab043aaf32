#pragma once

// What the large file and duplicate features share: the folder and size the next scan
// searches (the settings' choice unless this run set its own), the scan's busy flag, its live
// count of files checked, and its task.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "BackgroundWork.h"
#include "Feature.h"
#include "Operations.h"
#include "RecordValues.h"
#include "settings/SettingsStore.h"

namespace kelvane {

class FolderScanFeature : public Feature {
    Q_OBJECT
    Q_PROPERTY(QString root READ rootText NOTIFY rootChanged)
    Q_PROPERTY(int minMB READ minMB NOTIFY minMBChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(qint64 progressFiles READ progressFiles NOTIFY progressFilesChanged)

  public:
    const std::string& root() const { return root_; }
    int minMB() const { return minMB_; }
    // For this run only; the settings keep their own choice (see chooseRoot, chooseMinMB).
    void setRoot(const std::string& root);
    void setMinMB(int megabytes);
    bool isScanning() const { return isScanning_; }
    qint64 progressFiles() const { return progressFiles_; }

    Q_INVOKABLE void stop();
    // The folder and size chosen on the screen, kept in the settings.
    Q_INVOKABLE void chooseRoot(const QString& path);
    Q_INVOKABLE void chooseMinMB(int megabytes);

    QString rootText() const { return app::text(root_); }

  signals:
    void rootChanged();
    void minMBChanged();
    void isScanningChanged();
    void progressFilesChanged();

  protected:
    // Where the settings keep this scan's folder and size.
    struct Settings {
        std::string AppSettings::*root;
        std::int64_t AppSettings::*minMB;
    };
    // What a scan searches, as it was when the scan started.
    struct Request {
        std::string root;
        std::int64_t minSize = 0;
        std::vector<std::string> ignoreList;
        std::function<void(std::int64_t)> progress;
        std::stop_token stop;
    };
    FolderScanFeature(AppState& app, Operation operation, std::string probeKind, Settings settings);

    // Runs `search` on a worker, then `done` with its result on the main thread; the busy
    // flag, the count and the task settle first, while they are still this scan's own.
    template <class Result>
    void start(std::function<Result(const Request&)> search,
               std::function<void(const Result&)> done);
    void stopTask();

    Operation operation_;

  private:
    friend class AppState;

    void setProgressFiles(qint64 files);
    // Settles the busy flag and the count for the scan `task` ended with `scanned` files.
    void settle(std::uint64_t task, qint64 scanned);

    std::string probeKind_;
    Settings settings_;
    std::string root_;
    int minMB_ = 0;
    bool isScanning_ = false;
    qint64 progressFiles_ = 0;
    std::optional<app::TaskHandle> task_;
};

}  // namespace kelvane
