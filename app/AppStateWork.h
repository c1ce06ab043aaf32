#pragma once

// How the controller hands work to its pools and takes the result back. Only the controller's
// own sources include this.

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "AppState.h"

namespace kelvane {

// No exception leaves a worker: one that escapes the work (the work catches what it expects)
// ends it with the empty result, so busy flags still settle, and its sentence is the outcome.
template <class Work, class Done>
void AppState::inBackground(app::WorkerPool& pool, Operation operation, Work work, Done done) {
    using Result = std::invoke_result_t<Work&>;
    static_assert(std::is_default_constructible_v<Result>);
    pool.start([this, operation, work = std::move(work), done = std::move(done)]() mutable {
        Result result{};
        std::optional<std::string> failure;
        try {
            result = work();
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "An unexpected error stopped the operation.";
        }
        onMain([this, operation, result = std::move(result), done = std::move(done),
                failure = std::move(failure)]() mutable {
            settlingFailure_ = failure.has_value();
            done(*this, std::move(result));
            settlingFailure_ = false;
            if (failure) {
                conclude(operation, *failure, NoticeKind::error);
            }
        });
    });
}

}  // namespace kelvane
