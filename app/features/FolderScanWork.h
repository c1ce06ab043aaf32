/*
 * Defines the template that starts a folder scan: it freezes the request, runs the search on the
 * worker pool, and settles the feature before handing over the result. Progress and completion
 * both come back through the main thread, checked against the task id.
 */
#pragma once

// The scan a folder-scan feature starts; only the features' own sources include this.

#include "AppStateWork.h"
#include "FolderScan.h"
#include "ScanTasks.h"

namespace kelvane {

template <class Result>
void FolderScanFeature::start(std::function<Result(const Request&)> search,
                              std::function<void(const Result&)> done) {
    // A second start while a scan runs does nothing, and its done is never called.
    if (isScanning_) {
        return;
    }
    publish(isScanning_, true, &FolderScanFeature::isScanningChanged);
    setProgressFiles(0);
    const auto [id, stop] = app_.startTask(task_);
    Request request{.root = root_,
                    .minSize = scantask::minSizeFor(minMB_),
                    .ignoreList = app_.ignoreList(),
                    .progress = {},
                    .stop = stop};
    app_.inBackground(
        app_.workers_, operation_,
        [this, id, request = std::move(request), search = std::move(search),
         probe = app_.options_.progressProbe, kind = probeKind_]() mutable {
            // Set inside the worker. Each count posts to the main thread and lands only if this id
            // still owns the live task, so the count of a stopped or replaced scan never moves.
            request.progress = [&](std::int64_t n) {
                if (probe) {
                    probe(kind);
                }
                app_.onMain([this, id, n] {
                    if (scantask::ownsLive(task_, id)) {
                        setProgressFiles(n);
                    }
                });
            };
            return search(request);
        },
        [this, id, done = std::move(done)](AppState&, Result result) {
            // Settles first, so done already sees the flag down and the final count.
            settle(id, result.scannedFiles);
            done(result);
        });
}

}  // namespace kelvane
