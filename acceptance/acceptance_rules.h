#pragma once
// The rules a delivery is judged against, read from a small INI file that
// the window's dialog and the extractor's --rules share:
//
//     [验收要求]
//     最低分辨率 = 300
//     色彩模式 = 真彩色, 256色
//     格式 = JPG, TIF
//     ...
//
// Every rule is off unless its key is given. A file that cannot be read, a
// line that is not understood, a bad value or a catalogue that cannot be
// read is refused with its line number, so nothing runs on rules the
// operator did not mean.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acceptance/catalogue.h"
#include "acceptance/colour_mode.h"
#include "image/page_measures.h"
#include "runtime/file_system.h"
#include "runtime/message.h"
#include "runtime/text.h"

namespace quillmere::acceptance {

inline constexpr std::string_view kRulesSection = "验收要求";

// One pair of 格式与色彩: images in the mode are to be in the format.
struct ColourFormat {
    ColourMode mode;
    Text format;  // a column-H text, upper case
};

struct AcceptanceRules {
    std::optional<std::int64_t> lowestResolution;        // 最低分辨率: the image's horizontal DPI
    std::optional<std::vector<ColourMode>> colourModes;  // 色彩模式: the modes allowed
    std::optional<std::vector<Text>> formats;            // 格式: allowed column-H texts, upper case
    std::optional<int> lowestJpegQuality;                // 最低JPEG质量: the quality estimated for a JPEG
    // 格式与色彩: the formats allowed per colour mode; a mode not listed takes any format.
    std::optional<std::vector<ColourFormat>> colourFormats;
    std::optional<std::vector<std::uint16_t>> bitonalCompressions;  // 黑白压缩: TIFF compression tags
    bool checkFiles = false;                       // 检查文件
    bool oneFormat = false;                        // 格式一致
    bool pageSequence = false;                     // 页号
    int firstPage = 1;                             // 起始页号: 0 or 1
    bool repeatedPages = false;                    // 重复页面
    std::string cataloguePath;                     // 目录, as written (UTF-8); empty for none
    int catalogueLine = 0;                         // the line that names it
    Text catalogueArchiveColumn;                   // 目录档号列
    Text cataloguePagesColumn;                     // 目录页数列
    std::optional<Catalogue> catalogue;            // read by LoadAcceptanceRules
    bool digests = false;                          // 摘要
    std::optional<double> largestSkew;             // 最大偏斜: degrees
    bool blackBorders = false;                     // 黑边
    bool blankPages = false;                       // 空白页
    bool orientation = false;                      // 方向

    AcceptanceRules();
    // Repeated pages are found by content, so they need the digests too.
    bool NeedsDigests() const { return digests || repeatedPages; }
    // The page measures the rules ask for; none unless a page rule is on.
    image::PageMeasureRequest PageRequest() const {
        return {largestSkew.has_value(), blackBorders, blankPages, orientation};
    }
};

struct RulesFailure {
    RulesFailure() = default;
    RulesFailure(int line, Message message);

    int line = 0;    // 1-based; 0 when the file as a whole is at fault
    Message reason;  // its patterns Chinese, for the reader to translate
};

struct RulesReading {
    std::optional<AcceptanceRules> rules;
    RulesFailure failure;
};

// The rules a text states; the catalogue is named, not read.
RulesReading ParseAcceptanceRules(std::string_view text);
// Reads the rules file and the catalogue it names (relative to the rules
// file's folder). path: native bytes.
RulesReading LoadAcceptanceRules(const FileSystem& fs, const std::string& path);
// The same for rules not yet saved: text as if it stood in the file at path.
RulesReading ReadAcceptanceRules(const FileSystem& fs, std::string_view text, const std::string& path);

// "第3行：…" or the reason alone; for messages.
std::string DescribeRulesFailure(const std::string& path, const RulesFailure& failure);

// Degrees as the rules file and the report write them: 1, 1.5.
std::string FormatDegrees(double degrees);

// The rules written back in the file's form, each rule that is on on its
// own line, in the order of RulesKeys().
std::string FormatAcceptanceRules(const AcceptanceRules& rules);

}  // namespace quillmere::acceptance
