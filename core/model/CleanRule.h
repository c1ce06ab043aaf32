#pragma once

// A cleaning rule of the catalogue and the three enumerations that classify it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/Fields.h"
#include "support/Json.h"
#include "support/RawEnum.h"

namespace kelvane {

enum class RuleGroup { system, applications, browsers, developer, trash, downloads };
enum class RuleGranularity { files, tree };
enum class SafetyLevel { safe, caution, optIn };

template <>
struct EnumCases<RuleGroup> {
    static constexpr std::array table{
        std::pair{RuleGroup::system, std::string_view{"system"}},
        std::pair{RuleGroup::applications, std::string_view{"applications"}},
        std::pair{RuleGroup::browsers, std::string_view{"browsers"}},
        std::pair{RuleGroup::developer, std::string_view{"developer"}},
        std::pair{RuleGroup::trash, std::string_view{"trash"}},
        std::pair{RuleGroup::downloads, std::string_view{"downloads"}},
    };
};

template <>
struct EnumCases<RuleGranularity> {
    static constexpr std::array table{
        std::pair{RuleGranularity::files, std::string_view{"files"}},
        std::pair{RuleGranularity::tree, std::string_view{"tree"}},
    };
};

template <>
struct EnumCases<SafetyLevel> {
    static constexpr std::array table{
        std::pair{SafetyLevel::safe, std::string_view{"safe"}},
        std::pair{SafetyLevel::caution, std::string_view{"caution"}},
        std::pair{SafetyLevel::optIn, std::string_view{"optIn"}},
    };
};

std::string_view title(RuleGroup group);
std::string_view summary(RuleGroup group);

// A program whose files a rule cleans, recognised while it runs: by the file name of its
// executable (or its command name) or, for a Flatpak, its application ID.
struct RuleOwner {
    std::string name;
    std::vector<std::string> processes;
    std::vector<std::string> flatpaks;
    bool operator==(const RuleOwner&) const = default;
};

struct CleanRule {
    std::string id;
    std::string name;
    RuleGroup group = RuleGroup::system;
    std::string path;
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    std::int64_t minAgeDays = 0;
    bool defaultEnabled = false;
    RuleGranularity granularity = RuleGranularity::files;
    SafetyLevel safety = SafetyLevel::safe;
    std::string note;
    bool requiresFullDiskAccess = false;
    bool allowsUserContent = false;
    // The programs that write these files: while one runs, the rule offers nothing.
    std::vector<RuleOwner> owners;
    // For a rule over many programs' folders: each item belongs to the program its first
    // folder below the rule folder names, by its executable's name ("program": ~/.config/Code
    // is `code`'s) or as a Flatpak ID ("flatpak": ~/.var/app/<ID>). Empty when not so.
    std::string ownedBy;

    bool operator==(const CleanRule&) const = default;

    // The thirteen keys are required, "owners" is optional; other keys are ignored. Throws
    // json::DecodeError.
    static CleanRule fromJson(const json::Json& object);
    json::Json toJson() const;
};

template <>
std::span<const Field<CleanRule>> fieldsOf<CleanRule>();

}  // namespace kelvane

template <>
struct std::hash<kelvane::CleanRule> {
    std::size_t operator()(const kelvane::CleanRule& rule) const noexcept;
};
