#include "acceptance/acceptance_rules.h"

#include <ini.h>

#include <cmath>
#include <cstring>
#include <set>

#include "acceptance/catalogue_csv.h"
#include "acceptance/rules_keys.h"
#include "runtime/path_parts.h"
#include "runtime/text_encoding.h"

namespace quillmere::acceptance {

namespace {

// Rules files are a few lines; anything much larger is not one.
constexpr std::int64_t kLargestRulesFile = 1 << 20;
constexpr std::int64_t kLargestCatalogue = 256 << 20;

// What inih hands over, plus where the reading stands.
struct ParseState {
    std::string_view text;
    std::size_t position = 0;
    int line = 0;  // the line last handed to inih
    std::optional<RulesFailure> failure;
    std::set<std::string> seenKeys;
    AcceptanceRules rules;

    void Fail(Message reason) {
        if (!failure) failure = RulesFailure(line, std::move(reason));
    }
};

// inih's reader: one line at a time, so the handler knows the line it is
// called for. Leading blanks go, which keeps inih from reading an indented
// line as the continuation of the one before; a line too long for inih's
// buffer is refused rather than cut.
char* ReadLine(char* buffer, int capacity, void* stream) {
    auto& state = *static_cast<ParseState*>(stream);
    if (state.position >= state.text.size()) return nullptr;
    std::size_t end = state.text.find('\n', state.position);
    if (end == std::string::npos) end = state.text.size();
    std::string_view line = state.text.substr(state.position, end - state.position);
    state.position = end + 1;
    ++state.line;
    if (state.line == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (line.find(kUnreadableMark) != std::string_view::npos) {
        state.Fail(Message(MessagePattern("这一行含有无法识别的字节或NUL字符（文件应为UTF-8或GB18030编码）"), {}));
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    const auto room = static_cast<std::size_t>(capacity) - 2;  // the line break and the terminator
    if (line.size() > room) {
        state.Fail(Message(MessagePattern("这一行太长"), {}));
        line.remove_suffix(line.size());
    }
    if (!line.empty()) std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = '\n';
    buffer[line.size() + 1] = '\0';
    return buffer;
}

bool TakeValue(ParseState& state, const std::string& key, std::string_view value) {
    const RulesKey* rulesKey = FindRulesKey(key);
    if (rulesKey == nullptr) {
        state.Fail(Message(MessagePattern("不认识的键“%s”"), {Excerpt(key)}));
        return false;
    }
    if (const char* bad = rulesKey->take(state.rules, value, state.line)) {
        state.Fail(Message(bad, {key, Excerpt(value)}));
        return false;
    }
    return true;
}

int HandlePair(void* user, const char* section, const char* name, const char* value) {
    auto& state = *static_cast<ParseState*>(user);
    if (state.failure) return 0;
    if (std::string_view(section) != kRulesSection) {
        state.Fail(*section == '\0' ? Message(MessagePattern("键“%s”前缺少[验收要求]节"), {name})
                                    : Message(MessagePattern("不认识的节[%s]"), {section}));
        return 0;
    }
    const std::string key(name);
    if (!state.seenKeys.insert(key).second) {
        state.Fail(Message(MessagePattern("键“%s”出现了两次"), {key}));
        return 0;
    }
    return TakeValue(state, key, TrimSpaces(value)) ? 1 : 0;
}

// The whole of a small file through the file system, or why not.
std::optional<std::string> ReadWholeFile(const FileSystem& fs, const std::string& path, std::int64_t largest,
                                         Message& failure) {
    std::string openFailure;
    const auto stream = fs.OpenRegularFile(path, openFailure);
    if (!stream) {
        failure = Message("%s", {openFailure});  // the system's own text
        return std::nullopt;
    }
    if (stream->Size() > largest) {
        failure = Message(MessagePattern("文件太大"), {});
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(stream->Size()), '\0');
    if (stream->Read(bytes.data(), 1, bytes.size()) != bytes.size()) {
        failure = Message(MessagePattern("文件未能完整读取"), {});
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::string FormatDegrees(double degrees) {
    const auto tenths = static_cast<long long>(std::llround(degrees * 10));
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text;
}

AcceptanceRules::AcceptanceRules()
    : catalogueArchiveColumn(TextFromUtf8("档号")), cataloguePagesColumn(TextFromUtf8("页数")) {}

RulesReading ParseAcceptanceRules(std::string_view bytes) {
    // Read as a catalogue is: UTF-8 unless the whole file says GB18030, a
    // byte neither reads (or a NUL, which would end inih's line) marked for
    // the line that holds it to be refused.
    Message encodingFailure;
    const std::optional<std::string> text = CatalogueTextAsUtf8(bytes, encodingFailure);
    if (!text) {
        return RulesReading{std::nullopt,
                            RulesFailure(0, Message(MessagePattern("检验要求文件是UTF-16编码，请另存为UTF-8"), {}))};
    }
    ParseState state;
    state.text = *text;
    const int firstError = ini_parse_stream(ReadLine, &state, HandlePair, &state);
    RulesReading reading;
    if (state.failure) {
        reading.failure = *state.failure;
    } else if (firstError != 0) {
        // inih found a line that is neither a section, a key = value nor a comment.
        reading.failure = RulesFailure(firstError, Message(MessagePattern("无法识别这一行（应为“键 = 值”、[节] 或注释）"), {}));
    } else {
        reading.rules = std::move(state.rules);
    }
    return reading;
}

RulesReading LoadAcceptanceRules(const FileSystem& fs, const std::string& path) {
    Message failure;
    const std::optional<std::string> text = ReadWholeFile(fs, path, kLargestRulesFile, failure);
    if (!text) return RulesReading{std::nullopt, RulesFailure(0, Message(MessagePattern("无法读取检验要求文件："), {}).Then(failure))};
    return ReadAcceptanceRules(fs, *text, path);
}

RulesReading ReadAcceptanceRules(const FileSystem& fs, std::string_view text, const std::string& path) {
    Message failure;
    RulesReading reading = ParseAcceptanceRules(text);
    if (!reading.rules || reading.rules->cataloguePath.empty()) return reading;

    AcceptanceRules& rules = *reading.rules;
    const std::string cataloguePath =
        rules.cataloguePath.front() == '/' ? rules.cataloguePath : std::string(FolderPrefixOf(path)) + rules.cataloguePath;
    const auto fail = [&reading, &rules](Message reason) {
        reading.failure = RulesFailure(rules.catalogueLine, std::move(reason));
        reading.rules.reset();
        return reading;
    };
    const std::optional<std::string> bytes = ReadWholeFile(fs, cataloguePath, kLargestCatalogue, failure);
    if (!bytes) return fail(Message(MessagePattern("无法读取目录文件%s："), {cataloguePath}).Then(failure));
    CatalogueReading catalogue = ParseCatalogue(*bytes, rules.catalogueArchiveColumn, rules.cataloguePagesColumn);
    if (!catalogue.catalogue) {
        return fail(std::move(catalogue.failure.Then(MessagePattern("（%s）"), {cataloguePath})));
    }
    rules.catalogue = std::move(catalogue.catalogue);
    return reading;
}

RulesFailure::RulesFailure(int line, Message message)
    : line(line), reason(std::move(message)) {}

std::string DescribeRulesFailure(const std::string& path, const RulesFailure& failure) {
    std::string text = "检验要求文件" + path;
    if (failure.line > 0) text += "第" + std::to_string(failure.line) + "行";
    return text + "：" + failure.reason.Filled();
}

std::string FormatAcceptanceRules(const AcceptanceRules& rules) {
    std::string text = "[" + std::string(kRulesSection) + "]\n";
    for (const RulesKey& key : RulesKeys()) {
        const std::optional<std::string> value = key.written(rules);
        if (!value) continue;
        if (!key.needs.empty() && !FindRulesKey(key.needs)->written(rules)) continue;
        text += std::string(key.name) + " = " + *value + "\n";
    }
    return text;
}

}  // namespace quillmere::acceptance
