/*
 * Maps one folder on the worker pool and sends the tree back to the main thread as nested variant
 * maps. Each call gets a new job number whose stop source is kept in jobs_, and isMapping is true
 * while that table holds any job. stop() and the main-thread reply both remove the entry, so
 * whichever runs first decides, and a job that was stopped gets no answer.
 */
#include "DiskMap.h"

#include <QVariantList>
#include <QVariantMap>

#include "AppState.h"
#include "scan/DiskMapBuilder.h"

namespace kelvane {

namespace {

// The children one level shows, the rest summed into the folder.
constexpr int childrenShown = 60;

// Recursive, so each child turns into its own map inside children and the variant tree has the
// same depth as the node.
QVariantMap nodeMap(const DiskMapNode& node) {
    QVariantList children;
    for (const auto& child : node.children) {
        children.append(nodeMap(child));
    }
    return {
        {"path", app::text(node.path)},
        {"name", app::text(node.name)},
        {"size", QVariant::fromValue<qint64>(node.size)},
        {"isDirectory", node.isDirectory},
        {"isCapped", node.isCapped},
        {"isMountPoint", node.isMountPoint},
        {"unreadableFolders", QVariant::fromValue<qint64>(node.unreadableFolders)},
        {"sharedBytes", QVariant::fromValue<qint64>(node.sharedBytes)},
        {"children", children},
    };
}

}  // namespace

int DiskMapFeature::map(const QString& path) {
    const int job = ++lastJob_;
    std::stop_source stop;
    jobs_[job] = stop;
    emit isMappingChanged();
    // The stop source is copied into the closure, and copies share one stop state, so stop() on
    // the stored entry also reaches the builder's token.
    app_.workers_.start([this, job, stop, folder = app::utf8(path)] {
        auto node = DiskMapBuilder{childrenShown}.node(folder, stop.get_token());
        app_.onMain([this, job, node = std::move(node)] {
            const auto found = jobs_.find(job);
            if (found == jobs_.end() || found->second.stop_requested()) {
                return;  // stopped: a late result never replaces the map
            }
            jobs_.erase(found);
            emit isMappingChanged();
            emit mapped(job, node ? QVariant(nodeMap(*node)) : QVariant());
        });
    });
    return job;
}

void DiskMapFeature::stop(int job) {
    if (const auto found = jobs_.find(job); found != jobs_.end()) {
        found->second.request_stop();
        jobs_.erase(found);
        emit isMappingChanged();
    }
}

}  // namespace kelvane
