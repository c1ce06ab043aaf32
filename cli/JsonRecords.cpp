/*
 * Turns scan records and results into JSON objects for the command line's machine-readable output.
 * Flat records come from fieldsJson. Result types take that object and attach their nested lists
 * through the matching toJson or toJsonList overload, so a junk result holds rule results, and
 * each rule result holds its items. A disk map node is built key by key instead, and it recurses
 * into its children.
 */
#include "JsonRecords.h"

namespace kelvane::cli {

using json::Json;

// Every record prints its described fields (the window's lists show the same ones); results
// add their lists of records.

Json toJson(const ScanItem& item) {
    return fieldsJson(item);
}

Json toJson(const std::vector<ScanItem>& items) {
    return toJsonList(items);
}

Json toJson(const RuleScanResult& result) {
    // totalBytes is computed by the result rather than stored, so it is written beside the stored
    // counts under its own key.
    Json object{{"rule", result.rule.toJson()},     {"items", toJson(result.items)},
                {"skipped", result.skipped},        {"truncated", result.truncated},
                {"moreCount", result.moreCount},    {"moreBytes", result.moreBytes},
                {"totalBytes", result.totalBytes()}};
    // The "error" key appears only when the rule reported one, so readers must treat a missing key
    // as no error.
    if (result.error) {
        object["error"] = *result.error;
    }
    return object;
}

Json toJson(const JunkScanResult& result) {
    auto document = fieldsJson(result);
    document["results"] = toJsonList(result.results);
    return document;
}

Json toJson(const LargeFileScan& scan) {
    auto document = fieldsJson(scan);
    document["items"] = toJson(scan.items);
    return document;
}

Json toJson(const DuplicateGroup& group) {
    auto object = fieldsJson(group);
    object["files"] = toJson(group.files);
    return object;
}

Json toJson(const DuplicateScan& scan) {
    auto document = fieldsJson(scan);
    document["groups"] = toJsonList(scan.groups);
    return document;
}

Json toJson(const DiskMapNode& node) {
    Json children = Json::array();
    // Each child becomes a full nested object, so the output is as deep as the built tree.
    for (const auto& child : node.children) {
        children.push_back(toJson(child));
    }
    Json object{{"size", node.size},
                {"isDirectory", node.isDirectory},
                {"isCapped", node.isCapped},
                {"isMountPoint", node.isMountPoint},
                {"unreadableFolders", node.unreadableFolders},
                {"children", children}};
    json::putBytes(object, "path", node.path);
    json::putBytes(object, "name", node.name);
    return object;
}

Json toJson(const StartupItem& item) {
    return fieldsJson(item);
}

Json toJson(const InstalledApp& app) {
    return fieldsJson(app);
}

}  // namespace kelvane::cli
