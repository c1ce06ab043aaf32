/*
 * Converts core values into the Qt types that the QML value gadgets return. Paths and texts pass
 * through text and utf8, which turn invalid UTF-8 into escaped units and back again byte for byte.
 * Dates, lists and field values build on text, and each returns the empty value of its type when
 * nothing is there. fieldVariant picks its conversion by the field's kind rather than by the
 * alternative held, so a kind and value that don't match yield an empty value.
 */
#include "RecordValues.h"

#include <algorithm>
#include <chrono>

#include "support/RawEnum.h"
#include "support/Utf8.h"

namespace kelvane::app {

namespace {

// A byte that is not part of valid UTF-8 travels as an unpaired low surrogate U+DC80…U+DCFF,
// which no valid UTF-8 can produce, so the way back is exact.
constexpr char16_t escapeBase = 0xDC00;

// A unit in U+DC80…U+DCFF counts as an escaped byte only when no high surrogate comes right before
// it, since a low surrogate that follows a high one is half of a real character.
bool isEscapedByte(const QString& value, qsizetype i) {
    const char16_t unit = value[i].unicode();
    return unit >= 0xDC80 && unit <= 0xDCFF && (i == 0 || !value[i - 1].isHighSurrogate());
}

}  // namespace

// The valid case is converted in one call. Otherwise valid runs and escaped bytes alternate:
// "a\xFFb" gives "a", then U+DCFF (0xDC00 + 0xFF), then "b" once rest holds only "b" and is fully
// valid.
QString text(const std::string& value) {
    std::string_view rest(value);
    if (utf8::isValid(rest)) {
        return QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));
    }
    QString result;
    while (!rest.empty()) {
        const auto valid = utf8::validPrefix(rest);
        // valid may be zero when rest starts with a bad byte, and the append then adds nothing.
        result += QString::fromUtf8(rest.data(), static_cast<qsizetype>(valid));
        if (valid < rest.size()) {
            result +=
                QChar(static_cast<char16_t>(escapeBase + static_cast<unsigned char>(rest[valid])));
            // Skips the valid run and the one byte just escaped, so the loop makes progress on
            // every pass.
            rest.remove_prefix(valid + 1);
        } else {
            rest = {};
        }
    }
    return result;
}

// Encodes runs of ordinary text as UTF-8 and turns each escaped unit back into its single byte, so
// "a", U+DCFF, "b" gives the bytes 'a', 0xFF, 'b'.
std::string utf8(const QString& value) {
    std::string result;
    qsizetype run = 0;  // start of the text not yet converted
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (isEscapedByte(value, i)) {
            result += QStringView(value).mid(run, i - run).toUtf8().toStdString();
            result += static_cast<char>(value[i].unicode() - escapeBase);
            run = i + 1;
        }
    }
    // Flushes the text after the last escape, which is the whole string when there were none.
    result += QStringView(value).mid(run).toUtf8().toStdString();
    return result;
}

QDateTime dateTime(const std::optional<Date>& value) {
    if (!value) {
        return {};
    }
    // duration_cast truncates toward zero, so any precision finer than a millisecond is dropped.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(value->time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
}

QStringList stringList(const std::vector<std::string>& values) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const auto& value : values) {
        list.append(text(value));
    }
    return list;
}

// A value whose held alternative doesn't match the kind gives that kind's empty value, and a kind
// not handled by the switch falls through to an empty QVariant.
QVariant fieldVariant(FieldKind kind, const FieldValue& value) {
    switch (kind) {
        case FieldKind::text:
        case FieldKind::path: {
            const auto* words = std::get_if<std::string>(&value);
            return words ? text(*words) : QString();
        }
        case FieldKind::integer: {
            const auto* number = std::get_if<std::int64_t>(&value);
            return QVariant::fromValue<qint64>(number ? *number : 0);
        }
        case FieldKind::flag: {
            const auto* on = std::get_if<bool>(&value);
            return on != nullptr && *on;
        }
        case FieldKind::date: {
            const auto* date = std::get_if<Date>(&value);
            return date ? dateTime(*date) : QDateTime();
        }
        case FieldKind::names: {
            const auto* names = std::get_if<std::vector<std::string>>(&value);
            return names ? stringList(*names) : QStringList();
        }
    }
    return {};
}

QStringList SettingsValue::enabledRuleIDs() const {
    // stringList takes a vector, so the IDs are copied into a temporary vector built from their
    // range.
    QStringList list = stringList({value.enabledRuleIDs.begin(), value.enabledRuleIDs.end()});
    return list;
}

QString ScheduleValue::mode() const {
    // The mode's raw value is copied into a std::string because text takes one.
    return text(std::string(rawValue(value.mode)));
}

}  // namespace kelvane::app
