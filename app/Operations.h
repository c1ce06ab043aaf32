#pragma once

// How operations end. Every operation of the controller ends with one outcome: what the notice
// says and of which kind it is. The window draws each kind in its own style; the command line
// and the tests wait for the outcome of the operation they started and decide by its kind,
// never by its words.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "support/RawEnum.h"

namespace kelvane {

// How an operation ended: the window draws each kind in its own style, and the command line
// takes its exit status from it, never from the words.
enum class NoticeKind { success, nothingToDo, stopped, error };

template <>
struct EnumCases<NoticeKind> {
    static constexpr std::array table{
        std::pair{NoticeKind::success, std::string_view("success")},
        std::pair{NoticeKind::nothingToDo, std::string_view("nothingToDo")},
        std::pair{NoticeKind::stopped, std::string_view("stopped")},
        std::pair{NoticeKind::error, std::string_view("error")}};
};

struct Notice {
    std::string text;
    NoticeKind kind = NoticeKind::success;
    bool operator==(const Notice&) const = default;
};

// What an operation was, for those that wait for it to end.
enum class Operation {
    quickScan,
    deepScan,
    largeScan,
    duplicateScan,
    clean,
    shareStorage,
    restore,
    deleteBatch,
    purge,
    toggleStartup,
    reloadStartup,
    loadApplications,
    uninstall,
    settings,
    schedule,
    start,
};

template <>
struct EnumCases<Operation> {
    static constexpr std::array table{
        std::pair{Operation::quickScan, std::string_view("quickScan")},
        std::pair{Operation::deepScan, std::string_view("deepScan")},
        std::pair{Operation::largeScan, std::string_view("largeScan")},
        std::pair{Operation::duplicateScan, std::string_view("duplicateScan")},
        std::pair{Operation::clean, std::string_view("clean")},
        std::pair{Operation::shareStorage, std::string_view("shareStorage")},
        std::pair{Operation::restore, std::string_view("restore")},
        std::pair{Operation::deleteBatch, std::string_view("deleteBatch")},
        std::pair{Operation::purge, std::string_view("purge")},
        std::pair{Operation::toggleStartup, std::string_view("toggleStartup")},
        std::pair{Operation::reloadStartup, std::string_view("reloadStartup")},
        std::pair{Operation::loadApplications, std::string_view("loadApplications")},
        std::pair{Operation::uninstall, std::string_view("uninstall")},
        std::pair{Operation::settings, std::string_view("settings")},
        std::pair{Operation::schedule, std::string_view("schedule")},
        std::pair{Operation::start, std::string_view("start")}};
};

}  // namespace kelvane
