#pragma once

// Every batch of a quarantine with its items, for tests that look into them (a listing carries
// only the counts).

#include <vector>

#include "quarantine/QuarantineStore.h"

namespace kelvane::fixture {

inline std::vector<QuarantineBatch> wholeBatches(const QuarantineStore& store) {
    std::vector<QuarantineBatch> list;
    for (const auto& summary : store.batches()) {
        list.push_back(store.batch(summary.id).value_or(summary));
    }
    return list;
}

}  // namespace kelvane::fixture
