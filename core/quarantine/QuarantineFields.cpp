// The fields of quarantine batches and history entries, as the window lists them (kelvane-cli
// prints them in the form of their files).

#include <array>

#include "quarantine/HistoryStore.h"
#include "quarantine/QuarantineStore.h"

namespace kelvane {

// The span views a function-local static array, built once on the first call and kept until the
// program ends, so a caller may hold on to it; each row pairs a key and a kind with a lambda that
// wraps the member in a FieldValue.
template <>
std::span<const Field<QuarantineBatch>> fieldsOf<QuarantineBatch>() {
    using V = FieldValue;
    using B = QuarantineBatch;
    static const auto table = std::to_array<Field<B>>({
        {"batchID", FieldKind::text, [](const B& b) -> V { return b.id; }},
        {"createdAt", FieldKind::date, [](const B& b) -> V { return b.createdAt; }},
        {"expiresAt", FieldKind::date, [](const B& b) -> V { return b.expiresAt; }},
        {"note", FieldKind::text, [](const B& b) -> V { return b.note; }},
        {"itemCount", FieldKind::integer, [](const B& b) -> V { return b.itemCount; }},
        {"remainingCount", FieldKind::integer, [](const B& b) -> V { return b.remainingCount; }},
        {"remainingBytes", FieldKind::integer, [](const B& b) -> V { return b.remainingBytes; }},
        {"skippedCount", FieldKind::integer, [](const B& b) -> V { return b.skippedCount; }},
    });
    return table;
}

// An entry's rows; restoredAt and failure may be empty, so they go through optionalField instead
// of being returned directly.
template <>
std::span<const Field<QuarantineEntry>> fieldsOf<QuarantineEntry>() {
    using V = FieldValue;
    using E = QuarantineEntry;
    // The stored name is not among these rows, so it is never listed.
    static const auto table = std::to_array<Field<E>>({
        {"entryID", FieldKind::text, [](const E& e) -> V { return e.id; }},
        {"originalPath", FieldKind::path, [](const E& e) -> V { return e.originalPath; }},
        {"size", FieldKind::integer, [](const E& e) -> V { return e.size; }},
        {"modified", FieldKind::date, [](const E& e) -> V { return e.modified; }},
        {"ruleID", FieldKind::text, [](const E& e) -> V { return e.ruleID; }},
        {"restoredAt", FieldKind::date,
         [](const E& e) -> V { return optionalField(e.restoredAt); }},
        {"failure", FieldKind::text, [](const E& e) -> V { return optionalField(e.failure); }},
    });
    return table;
}

// A refused item has only two rows: the path, shown as a path, and the reason, shown as text.
template <>
std::span<const Field<Refusal>> fieldsOf<Refusal>() {
    using V = FieldValue;
    static const auto table = std::to_array<Field<Refusal>>({
        {"path", FieldKind::path, [](const Refusal& r) -> V { return r.path; }},
        {"reason", FieldKind::text, [](const Refusal& r) -> V { return r.reason; }},
    });
    return table;
}

// A clean's history rows; categories uses the names kind, and batchID goes through optionalField
// because an entry may have none.
template <>
std::span<const Field<CleanHistoryEntry>> fieldsOf<CleanHistoryEntry>() {
    using V = FieldValue;
    using H = CleanHistoryEntry;
    static const auto table = std::to_array<Field<H>>({
        {"entryID", FieldKind::text, [](const H& h) -> V { return h.id; }},
        {"date", FieldKind::date, [](const H& h) -> V { return h.date; }},
        {"bytes", FieldKind::integer, [](const H& h) -> V { return h.bytes; }},
        {"itemCount", FieldKind::integer, [](const H& h) -> V { return h.itemCount; }},
        {"categories", FieldKind::names, [](const H& h) -> V { return h.categories; }},
        {"note", FieldKind::text, [](const H& h) -> V { return h.note; }},
        {"batchID", FieldKind::text, [](const H& h) -> V { return optionalField(h.batchID); }},
    });
    return table;
}

}  // namespace kelvane
