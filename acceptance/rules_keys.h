#pragma once
// Every key a rules file may hold, in the order the file and the window's
// dialog list them. The parser takes values through this table, the writer
// writes them back through it and the dialog builds its fields from it, so
// a new rule is one entry here and its field in AcceptanceRules.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "acceptance/acceptance_rules.h"

namespace quillmere::acceptance {

enum class RulesKeyKind {
    Switch,  // 是 or 否: a tick box
    Value,   // a number, a list or a title: a line to type in
    Choice,  // one of the values the hint lists, separated by "|": a drop-down
    File,    // a path, relative to the rules file: a line with a chooser
};

struct RulesKey {
    std::string_view name;  // as the file writes it
    RulesKeyKind kind;
    std::string_view caption;  // the dialog's label; a tick box's text
    std::string_view hint;     // a line's placeholder, or a choice's values
    // A key this one means something only with; it is written only when that one is.
    std::string_view needs;
    // Takes the trimmed value of the line `line`; on a bad value leaves the
    // rules as they were and returns the message pattern, which takes the
    // key and the value ("“%s”的值“%s”无效，…").
    const char* (*take)(AcceptanceRules& rules, std::string_view value, int line);
    // The value as the file writes it; nullopt when the rule is off.
    std::optional<std::string> (*written)(const AcceptanceRules& rules);
};

std::span<const RulesKey> RulesKeys();
// nullptr for a key the table does not hold.
const RulesKey* FindRulesKey(std::string_view name);

}  // namespace quillmere::acceptance
