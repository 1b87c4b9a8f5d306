/*
 * Checks scanned archive files against configured acceptance rules and keeps each failure as a
 * finding, with counts per check item. Each file first goes through AddFile, which runs the
 * per-file rules (CheckFileRules, CheckColourFormat, CheckPageRules) straight away. Finish then
 * runs the batch rules (one format, page sequences, repeated pages, catalogue) over the kept
 * records. Findings, records and phrase caches hold string views into memory from store_, filled
 * through Keep and P, so texts are copied once and shared. Calls go in this order: construct,
 * optionally Reserve, AddFile for each file, Finish, then read through FindingAt and Summary.
 */
#include "acceptance/acceptance_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "acceptance/page_name.h"
#include "acceptance/tiff_compression.h"
#include "runtime/path_parts.h"
#include "runtime/text_encoding.h"

namespace quillmere::acceptance {

namespace {

using image::ImageFormat;

// A measure at the tenth the report shows: 2.3.
std::string FormatTenths(double value) {
    // Rounds to whole tenths and then splits by 10 and the remainder of 10, so 2.34 gives 23,
    // which prints as "2.3". Callers pass magnitudes that are already rounded, so the value is
    // never negative here.
    const auto tenths = static_cast<long long>(std::llround(value * 10));
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// Gives an empty name for a value outside the four listed edges.
std::string EdgeName(image::PageEdge edge) {
    switch (edge) {
        case image::PageEdge::Left: return "左边";
        case image::PageEdge::Right: return "右边";
        case image::PageEdge::Top: return "上边";
        case image::PageEdge::Bottom: return "下边";
    }
    return "";
}

// Upright and any value not listed both fall through to "端正".
std::string TurnName(image::PageTurn turn) {
    switch (turn) {
        case image::PageTurn::UpsideDown: return "倒置";
        case image::PageTurn::TurnedLeft: return "向左90°";
        case image::PageTurn::TurnedRight: return "向右90°";
        case image::PageTurn::Upright: break;
    }
    return "端正";
}

// A run of more missing page numbers than this is one finding, so one
// mistyped page number cannot fill the report with thousands of rows.
constexpr std::uint64_t kLongestGapListed = 10;

// Ties a probed content format to the word the report uses for it and to the column-H spellings
// that mean it. Matching is by exact bytes, so only the spellings listed here count.
struct FormatNames {
    ImageFormat format;
    const char* name;                          // as the report names the content
    std::vector<std::string_view> extensions;  // column H texts that name it
};

// Built once, on first use, as a function-local static. Every lookup below scans it in this order.
const std::vector<FormatNames>& KnownFormats() {
    static const std::vector<FormatNames> formats = {
        {ImageFormat::Jpg, "JPEG", {"JPG", "JPEG", "JPE", "JFIF"}},
        {ImageFormat::Tif, "TIFF", {"TIF", "TIFF"}},
        {ImageFormat::Png, "PNG", {"PNG"}},
        {ImageFormat::Bmp, "BMP", {"BMP", "DIB"}},
        {ImageFormat::Gif, "GIF", {"GIF"}},
        {ImageFormat::Ico, "ICO", {"ICO"}},
        {ImageFormat::Tga, "TGA", {"TGA"}},
        {ImageFormat::Pcx, "PCX", {"PCX"}},
        {ImageFormat::Wbmp, "WBMP", {"WBMP"}},
        {ImageFormat::Wmf, "WMF", {"WMF"}},
        {ImageFormat::Jp2, "JP2", {"JP2", "JPX"}},
        {ImageFormat::Jpc, "JPEG 2000码流", {"J2K", "JPC", "J2C"}},
        {ImageFormat::Pgx, "PGX", {"PGX"}},
        {ImageFormat::Pnm, "PNM", {"PNM", "PBM", "PGM", "PPM"}},
        {ImageFormat::Ras, "Sun Raster", {"RAS", "SUN"}},
    };
    return formats;
}

// Gives null for a probe format the table lacks, which leaves the extension-and-content check
// unjudged for such files.
const FormatNames* NamesOf(ImageFormat format) {
    for (const FormatNames& names : KnownFormats()) {
        if (names.format == format) return &names;
    }
    return nullptr;
}

// Tells an undecodable file with an image extension (Unrecognised) apart from a file that is not
// an image at all (NotImage).
bool IsImageExtension(const Text& format) {
    for (const FormatNames& names : KnownFormats()) {
        if (std::ranges::find(names.extensions, format.bytes()) != names.extensions.end()) return true;
    }
    return false;
}

bool ExtensionNames(const FormatNames& names, const Text& format) {
    return std::ranges::find(names.extensions, format.bytes()) != names.extensions.end();
}

// Any text from_chars rejects, including a number too large for 64 bits, becomes the maximum
// value. The gap listing treats that maximum as a stop mark, and the page-start check skips it.
std::uint64_t PageValue(std::string_view digits) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() ? value : std::numeric_limits<std::uint64_t>::max();
}

// The page number written as wide as the archive's pages are.
std::string PageText(std::uint64_t value, std::size_t width) {
    // PageText(7, 3) gives "007". A number already wider than width is left as it is.
    std::string digits = std::to_string(value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// Joins the items with the enumeration comma "、" and puts nothing before the first item.
std::string JoinTexts(const std::vector<Text>& items) {
    std::string joined;
    for (const Text& item : items) {
        if (!joined.empty()) joined += "、";
        joined += TextToUtf8(item);
    }
    return joined;
}

std::vector<Text> ColourWords(const std::vector<ColourMode>& modes) {
    std::vector<Text> words;
    for (const ColourMode& mode : modes) words.push_back(mode.word);
    return words;
}

Text U(const std::string& utf8) { return TextFromUtf8(utf8); }

// Whether a format a rule names and a column-H text are one format: equal,
// or both extensions of one (TIF and TIFF, JPG and JPEG).
bool SameFormat(const Text& named, const Text& format) {
    // Example: a rule naming "TIFF" accepts a file whose column H says "TIF", because both sit in
    // the Tif entry. "JPG" against "PNG" shares no entry, so it gives false.
    if (named == format) return true;
    return std::ranges::any_of(KnownFormats(), [&](const FormatNames& names) {
        return ExtensionNames(names, named) && ExtensionNames(names, format);
    });
}

// Writes each pair as mode word, a colon, then the format, for the summary row.
std::string ColourFormatPairs(const std::vector<ColourFormat>& pairs) {
    std::vector<Text> written;
    for (const ColourFormat& pair : pairs) written.push_back(pair.mode.word + Text(":") + pair.format);
    return JoinTexts(written);
}

// "黑白TIFF为G4压缩" or "…为G4或G3压缩".
std::string CompressionRequirement(const std::vector<std::uint16_t>& tags) {
    // Alternatives are joined with "或". The "压缩" suffix is left off only when the single allowed
    // tag is 1, the no-compression tag, so tags {4} give "黑白TIFF为" plus the name of 4 plus "压缩".
    std::string names;
    for (const std::uint16_t tag : tags) {
        if (!names.empty()) names += "或";
        names += TiffCompressionName(tag);
    }
    return "黑白TIFF为" + names + (tags.size() == 1 && tags.front() == 1 ? "" : "压缩");
}

// A TIFF's compression as a finding says it: 无压缩, LZW压缩, 压缩方式7.
std::string CompressionActual(std::uint16_t tag) {
    const std::string name = TiffCompressionName(tag);
    // Tag 1 and the numbered fallback names that start with "压缩方式" already read as a whole phrase,
    // so they get no suffix.
    return tag == 1 || name.starts_with("压缩方式") ? name : name + "压缩";
}

// The key an archive number is compared by: its text without surrounding spaces.
std::string ArchiveKey(const Text& archiveNumber) { return std::string(TrimSpaces(TextToUtf8(archiveNumber))); }

// The most common of values counted in the order first seen (counts[i] for
// order[i]), ties going to the one seen first.
template <typename Value>
Value MostCommon(const std::vector<Value>& order, const std::vector<std::int64_t>& counts) {
    // Uses a strict > so the earliest wins a tie: counts {3, 5, 5} choose index 1. The order must
    // not be empty, because order[0] is read whenever there are no other entries.
    std::size_t best = 0;
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (counts[i] > counts[best]) best = i;
    }
    return order[best];
}

// Records grouped by a key, each group's members in entry order and the
// groups in the order their first member came; built by counting, with no
// container per group.
struct Grouped {
    // The members of one group sit together in members, in the layout of a compressed sparse row.
    std::vector<std::uint32_t> keys;     // each group's key
    std::vector<std::uint32_t> starts;   // group g's members are members[starts[g] .. starts[g + 1])
    std::vector<std::uint32_t> members;  // record indexes
    std::size_t size() const { return keys.size(); }
    // Group g spans starts[g] up to starts[g + 1], which is why starts holds one more entry than
    // there are groups.
    std::span<const std::uint32_t> operator[](std::size_t group) const {
        return std::span(members).subspan(starts[group], starts[group + 1] - starts[group]);
    }
};

// keyOf(i) gives record i's key below keyCount, or nullopt to leave it out.
template <typename KeyOf>
Grouped GroupRecords(std::size_t records, std::size_t keyCount, KeyOf keyOf) {
    // Counting sort in two passes. keyOf is called exactly once per record, which matters because
    // the keyOf in CheckPageSequences adds findings. Every key it returns must be below keyCount,
    // since it indexes groupOfKey.
    constexpr std::uint32_t kNone = UINT32_MAX;
    Grouped grouped;
    // Maps a key to its group number. The first record with a key fixes that group's place, so
    // groups follow first appearance.
    std::vector<std::uint32_t> groupOfKey(keyCount, kNone);
    std::vector<std::uint32_t> counts;
    std::vector<std::uint32_t> groupOfRecord(records, kNone);
    for (std::size_t i = 0; i < records; ++i) {
        const std::optional<std::uint32_t> key = keyOf(i);
        if (!key) continue;
        // A key not seen before opens a new group at the end, with a count of zero.
        if (groupOfKey[*key] == kNone) {
            groupOfKey[*key] = static_cast<std::uint32_t>(grouped.keys.size());
            grouped.keys.push_back(*key);
            counts.push_back(0);
        }
        groupOfRecord[i] = groupOfKey[*key];
        ++counts[groupOfKey[*key]];
    }
    // Prefix sums of the counts. For counts {2, 1}, starts becomes {0, 2, 3}.
    grouped.starts.assign(counts.size() + 1, 0);
    for (std::size_t g = 0; g < counts.size(); ++g) grouped.starts[g + 1] = grouped.starts[g] + counts[g];
    grouped.members.resize(grouped.starts.back());
    // A write cursor for each group, starting at that group's start. The second pass fills slots
    // in record order, which keeps each group's members in entry order.
    std::vector<std::uint32_t> next(grouped.starts.begin(), grouped.starts.end() - 1);
    for (std::size_t i = 0; i < records; ++i) {
        if (groupOfRecord[i] != kNone) grouped.members[next[groupOfRecord[i]]++] = static_cast<std::uint32_t>(i);
    }
    return grouped;
}

}  // namespace

// The item names the report prints. A value outside the enum gives an empty name.
const char* CheckItemName(CheckItem item) {
    switch (item) {
        case CheckItem::Resolution: return "分辨率";
        case CheckItem::ColourMode: return "色彩模式";
        case CheckItem::Format: return "格式";
        case CheckItem::ExtensionContent: return "扩展名与内容";
        case CheckItem::JpegQuality: return "JPEG质量";
        case CheckItem::ColourFormat: return "格式与色彩";
        case CheckItem::Compression: return "压缩方式";
        case CheckItem::EmptyFile: return "空文件";
        case CheckItem::Unrecognised: return "无法识别";
        case CheckItem::NotImage: return "非图像文件";
        case CheckItem::OneFormat: return "格式一致";
        case CheckItem::Naming: return "命名";
        case CheckItem::MissingPage: return "缺页";
        case CheckItem::PageStart: return "页号起始";
        case CheckItem::RepeatedPageNumber: return "页号重复";
        case CheckItem::PageNumberWidth: return "页号位数";
        case CheckItem::RepeatedPage: return "重复页面";
        case CheckItem::CataloguePages: return "目录页数";
        case CheckItem::CatalogueWithoutImages: return "目录无图像";
        case CheckItem::ImagesWithoutCatalogue: return "图像无目录";
        case CheckItem::CatalogueData: return "目录数据";
        case CheckItem::Digest: return "摘要";
        case CheckItem::Skew: return "偏斜";
        case CheckItem::BlackBorder: return "黑边";
        case CheckItem::BlankPage: return "空白页";
        case CheckItem::Orientation: return "方向";
    }
    return "";
}

// Builds the requirement texts once, so every finding for a rule can point at the same bytes.
AcceptanceCheck::AcceptanceCheck(AcceptanceRules rules, const Text& folder) : rules_(std::move(rules)) {
    if (rules_.lowestResolution)
        requirements_.resolution = U("不低于" + std::to_string(*rules_.lowestResolution) + "DPI");
    if (rules_.colourModes) requirements_.colourModes = U(JoinTexts(ColourWords(*rules_.colourModes)));
    if (rules_.formats) requirements_.formats = U(JoinTexts(*rules_.formats));
    if (rules_.lowestJpegQuality)
        requirements_.jpegQuality = U("不低于" + std::to_string(*rules_.lowestJpegQuality) + "%");
    if (rules_.largestSkew) requirements_.skew = U("偏斜不超过" + FormatDegrees(*rules_.largestSkew) + "°");
    if (rules_.bitonalCompressions) requirements_.compression = U(CompressionRequirement(*rules_.bitonalCompressions));
    // Records have to outlive the per-file pass only when a batch rule or digest comparison will
    // read them again.
    keepRecords_ = rules_.oneFormat || rules_.pageSequence || rules_.repeatedPages || rules_.catalogue.has_value() ||
                   rules_.digests;
    folderPrefix_ = folder.bytes();
    // Adds a trailing slash so the prefix strips cleanly: folder "scans" makes "scans/a/1.jpg"
    // relative as "a/1.jpg".
    if (folderPrefix_.empty() || folderPrefix_.back() != '/') folderPrefix_ += '/';
}

// Copies the bytes into memory from store_, so the returned view outlives its source. Empty input
// gives an empty view and allocates nothing.
std::string_view AcceptanceCheck::Keep(std::string_view bytes) {
    if (bytes.empty()) return {};
    char* kept = static_cast<char*>(store_.allocate(bytes.size(), 1));
    std::copy(bytes.begin(), bytes.end(), kept);
    return {kept, bytes.size()};
}

// Joins the parts into a single allocation, for example {"缺第", "007", "页"}.
std::string_view AcceptanceCheck::Keep(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    if (size == 0) return {};
    char* kept = static_cast<char*>(store_.allocate(size, 1));
    char* at = kept;
    for (const std::string_view part : parts) at = std::copy(part.begin(), part.end(), at);
    return {kept, size};
}

// Stores each UTF-8 phrase once as a Text, keyed by a kept copy of the phrase. Repeated phrases
// across thousands of findings share one conversion and one set of bytes.
std::string_view AcceptanceCheck::P(std::string_view utf8) {
    auto at = phrases_.find(utf8);
    if (at == phrases_.end()) at = phrases_.emplace(Keep(utf8), TextFromUtf8(std::string(utf8))).first;
    return at->second.bytes();
}

// Each distinct spelling gets its own archive index, so the report can echo it as written.
// Spellings that differ only by surrounding spaces ("A01" and "A01 ") share one group number, and
// the batch rules compare by that group.
std::uint32_t AcceptanceCheck::ArchiveIndex(const Text& archiveNumber) {
    // A batch's files come archive by archive: most files repeat the last one's number.
    if (lastArchive_ != UINT32_MAX && archiveNumbers_[lastArchive_] == archiveNumber) return lastArchive_;
    // Looked up by exact bytes. The stored key is a kept copy, so the map never points into the
    // caller's Text.
    auto at = archiveIndex_.find(archiveNumber.bytes());
    if (at == archiveIndex_.end()) {
        const auto index = static_cast<std::uint32_t>(archiveNumbers_.size());
        // The trimmed key decides the group, and a key seen for the first time takes the next
        // group number.
        const std::string key = ArchiveKey(archiveNumber);
        auto group = groupIndex_.find(key);
        if (group == groupIndex_.end()) {
            group = groupIndex_.emplace(Keep(key), static_cast<std::uint32_t>(groupIndex_.size())).first;
        }
        archiveGroups_.push_back(group->second);
        archiveNumbers_.push_back(archiveNumber);
        at = archiveIndex_.emplace(Keep(archiveNumber.bytes()), index).first;
    }
    lastArchive_ = at->second;
    return lastArchive_;
}

// A linear search, on the assumption that a batch has few distinct column-H texts. Both flags are
// worked out once per text, not once per file.
std::uint32_t AcceptanceCheck::FormatIndex(const Text& format) {
    for (std::size_t i = 0; i < formats_.size(); ++i) {
        if (formats_[i].text == format) return static_cast<std::uint32_t>(i);
    }
    // Allowed means exact equality with a listed format, not the looser SameFormat.
    const bool allowed = rules_.formats && std::ranges::find(*rules_.formats, format) != rules_.formats->end();
    formats_.push_back({format, IsImageExtension(format), allowed});
    return static_cast<std::uint32_t>(formats_.size() - 1);
}

// Counts the finding toward its item for Summary. A per-file finding leaves archive unused.
void AcceptanceCheck::Add(std::uint32_t file, CheckItem item, std::string_view requirement, std::string_view actual) {
    ++counts_[static_cast<std::size_t>(item)];
    findings_.push_back(
        {.file = file, .archive = 0, .item = item, .folder = {}, .requirement = requirement, .actual = actual});
}

// kAboutArchive marks a finding about a whole archive. FindingAt then reads archive and folder
// instead of a record.
void AcceptanceCheck::AddForArchive(std::uint32_t archive, std::string_view folder, CheckItem item,
                                    std::string_view requirement, std::string_view actual) {
    ++counts_[static_cast<std::size_t>(item)];
    findings_.push_back({.file = kAboutArchive,
                         .archive = archive,
                         .item = item,
                         .folder = folder,
                         .requirement = requirement,
                         .actual = actual});
}

// Per-archive findings show the archive number with an empty file name. Per-file findings take the
// number, name and path from the record they name.
Finding AcceptanceCheck::FindingAt(std::size_t index) const {
    const KeptFinding& kept = findings_[index];
    // For file findings, kept.file is the record's position in records_. AddFile makes sure that
    // record gets pushed.
    if (kept.file == kAboutArchive) {
        return {archiveNumbers_[kept.archive], Text(),           Text(kept.folder), kept.item,
                Text(kept.requirement),        Text(kept.actual)};
    }
    const CheckedRecord& record = records_[kept.file];
    return {ArchiveNumberOf(record), FileNameOf(record), RelativePathOf(record), kept.item,
            Text(kept.requirement),  Text(kept.actual)};
}

// Digest storage is reserved only when the records are kept and the rules ask for digests, the
// same conditions under which AddFile stores digests.
void AcceptanceCheck::Reserve(std::size_t files) {
    if (keepRecords_) records_.reserve(files);
    if (keepRecords_ && rules_.NeedsDigests()) digests_.reserve(files);
}

// A negative digestIndex means no digest was stored for the record.
const FileDigests* AcceptanceCheck::DigestsOf(const CheckedRecord& record) const {
    return record.digestIndex < 0 ? nullptr : &digests_[static_cast<std::size_t>(record.digestIndex)];
}

Text AcceptanceCheck::ArchiveNumberOf(const CheckedRecord& record) const { return archiveNumbers_[record.archive]; }

Text AcceptanceCheck::FileNameOf(const CheckedRecord& record) {
    return Text(quillmere::FileNameOf(record.relativePath));
}

// Stores a compact record for a scanned file and runs every per-file rule on it at once.
void AcceptanceCheck::AddFile(const CheckedFile& file) {
    const std::string_view path = file.path.bytes();
    const PageName name = PageNameOf(file.stem, Text());
    // A path outside the checked folder is kept whole rather than cut short.
    const std::string_view relativePath = path.starts_with(folderPrefix_) ? path.substr(folderPrefix_.size()) : path;
    CheckedRecord record;
    // Only a stem that is its page number alone needs its folder's name.
    record.archive = ArchiveIndex(name.archiveNumber.empty() ? FolderNameOf(file.path) : name.archiveNumber);
    record.format = FormatIndex(file.format);
    record.size = file.size;
    // A file counts as an image if a decoder read it, or if its extension names an image format
    // even when decoding failed.
    record.image = file.probe.decoded || FormatOf(record).image;
    record.relativePath = relativePath;
    // Here the view still points into the parsed stem. It is copied into store_ before the record
    // is kept.
    if (name.pageDigits) record.pageDigits = name.pageDigits->bytes();
    // A digest is kept only for stored records, since only the batch rules read it later.
    if (file.digest != nullptr && file.digest->digests && keepRecords_) {
        record.digestIndex = static_cast<std::int32_t>(digests_.size());
        digests_.push_back(*file.digest->digests);
    }
    // The record's future index, records_.size(), is passed ahead of the push. This works because
    // the record is pushed exactly when it is kept or has drawn a finding.
    const std::size_t findingsBefore = findings_.size();
    CheckFileRules(file, static_cast<std::uint32_t>(records_.size()), record);
    ++filesChecked_;
    // With no batch rule enabled, a file without findings is dropped, and its slot goes to the
    // next file.
    if (keepRecords_ || findings_.size() != findingsBefore) {
        // Until now the digits were the stem's.
        record.pageDigits = Keep(record.pageDigits);
        records_.push_back(record);
    }
}

// Applies each per-file rule in turn and adds one finding for each rule the file breaks.
void AcceptanceCheck::CheckFileRules(const CheckedFile& file, std::uint32_t index, const CheckedRecord& record) {
    const image::ImageProbe& probe = file.probe;
    const KnownFormat& known = FormatOf(record);
    const Text& format = known.text;
    // The image values of a file no decoder accepted are defaults, not the
    // file's: such a file is judged by the file rules alone.
    if (probe.decoded && rules_.lowestResolution && probe.xDpi < *rules_.lowestResolution) {
        // Only the horizontal resolution is compared with the minimum.
        Add(index, CheckItem::Resolution, requirements_.resolution.bytes(), Keep({std::to_string(probe.xDpi), "DPI"}));
    }
    if (probe.decoded && rules_.colourModes &&
        std::ranges::none_of(*rules_.colourModes,
                             [&probe](const ColourMode& mode) { return ModeAllows(mode, probe); })) {
        Add(index, CheckItem::ColourMode, requirements_.colourModes.bytes(), Keep(ColourModeText(probe).bytes()));
    }
    // A file with no extension is reported as "（无扩展名）" rather than as blank.
    if (rules_.formats && !known.allowed) {
        Add(index, CheckItem::Format, requirements_.formats.bytes(),
            format.empty() ? P("（无扩展名）") : format.bytes());
    }
    // Only files whose content decoded as JPEG are judged for quality, whatever their extension
    // says.
    if (probe.decoded && rules_.lowestJpegQuality && probe.format == ImageFormat::Jpg &&
        probe.jpegQuality < *rules_.lowestJpegQuality) {
        Add(index, CheckItem::JpegQuality, requirements_.jpegQuality.bytes(),
            Keep({std::to_string(probe.jpegQuality), "%"}));
    }
    if (probe.decoded && rules_.colourFormats) CheckColourFormat(index, probe, format);
    // Bitonal means exactly two colours. Only TIFF content is judged, and its compression tag must
    // be one of those listed.
    if (probe.decoded && rules_.bitonalCompressions && probe.format == ImageFormat::Tif && probe.colorCount == 2 &&
        std::ranges::find(*rules_.bitonalCompressions, probe.tiffCompression) == rules_.bitonalCompressions->end()) {
        Add(index, CheckItem::Compression, requirements_.compression.bytes(),
            P(CompressionActual(probe.tiffCompression)));
    }
    // The else-if chain reports at most one of these four per file, checked in this order: empty,
    // undecodable image, not an image, extension mismatch.
    if (rules_.checkFiles) {
        if (record.size == 0) {
            Add(index, CheckItem::EmptyFile, P("文件不为空"), P("0字节"));
        } else if (!probe.decoded && known.image) {
            const std::string reason = TextFromUtf8(probe.notReadReason.Filled()).bytes();
            Add(index, CheckItem::Unrecognised, P("能识别为图像"),
                reason.empty() ? P("无法解码") : Keep({P("无法解码："), reason}));
        } else if (!probe.decoded) {
            Add(index, CheckItem::NotImage, P("只含图像文件"),
                format.empty() ? P("无扩展名的文件") : Keep({format.bytes(), P("文件")}));
        } else if (const FormatNames* names = NamesOf(probe.format); names && !ExtensionNames(*names, format)) {
            Add(index, CheckItem::ExtensionContent, P("内容与扩展名相符"),
                Keep({P("扩展名为"), format.empty() ? P("空") : format.bytes(),
                      P(std::string("，内容为") + names->name + "图像")}));
        }
    }
    // A digest that was attempted and failed is reported whatever the other rules decided.
    if (file.digest != nullptr && !file.digest->digests) {
        Add(index, CheckItem::Digest, P("能完整读取并计算摘要"), P(file.digest->failure));
    }
    if (file.page != nullptr) CheckPageRules(index, *file.page);
}

// Example: with rule pairs 黑白:TIF and 彩色:JPG, a colour image named PNG matches no listed format
// for its mode and gets the requirement "…图像为JPG". Several pairs for one mode are joined with "或".
void AcceptanceCheck::CheckColourFormat(std::uint32_t index, const image::ImageProbe& probe, const Text& format) {
    // The formats listed for the image's mode; a mode the rule does not list is not judged by it.
    std::string wanted;
    bool listed = false;
    bool allowed = false;
    for (const ColourFormat& pair : *rules_.colourFormats) {
        if (!ModeAllows(pair.mode, probe)) continue;
        listed = true;
        allowed = allowed || SameFormat(pair.format, format);
        if (!wanted.empty()) wanted += "或";
        wanted += TextToUtf8(pair.format);
    }
    // Nothing is reported when no pair applies to the image's mode, or when any applicable pair
    // accepts the format.
    if (!listed || allowed) return;
    const std::string mode = TextToUtf8(ColourModeText(probe));
    Add(index, CheckItem::ColourFormat, P(mode + "图像为" + wanted),
        Keep({P(mode + "图像为"), format.empty() ? P("（无扩展名）") : format.bytes()}));
}

// Judges what the page-pixel inspection measured: skew, dark edge bands, blank pages and turned
// text.
void AcceptanceCheck::CheckPageRules(std::uint32_t index, const image::PageInspection& page) {
    if (page.status == image::PagePixelsStatus::Damaged) {
        // The header was read, the picture cannot be: the page is lost as surely as an unreadable file.
        Add(index, CheckItem::Unrecognised, P("能识别为图像"), Keep({P("图像数据损坏："), P(page.reason)}));
        return;
    }
    const image::PageMeasures& measures = page.measures;
    // Example: 1.04° shows as 1.0 and passes a limit of 1, while 1.06° shows as 1.1 and fails.
    if (rules_.largestSkew && measures.skewDegrees) {
        // Judged at the tenth of a degree the report shows, so 偏斜1.0° never breaks a limit of 1°.
        const double shown = std::round(std::fabs(*measures.skewDegrees) * 10) / 10;
        if (shown > *rules_.largestSkew) {
            Add(index, CheckItem::Skew, requirements_.skew.bytes(), P("偏斜" + FormatTenths(shown) + "°"));
        }
    }
    // All the bands on one page go into one finding, such as "左边2.3mm、下边1.0mm".
    if (rules_.blackBorders && !measures.borders.empty()) {
        std::string bands;
        for (const image::EdgeBand& band : measures.borders) {
            if (!bands.empty()) bands += "、";
            bands += EdgeName(band.edge) + FormatTenths(std::round(band.depthMm * 10) / 10) + "mm";
        }
        Add(index, CheckItem::BlackBorder, P("无黑边"), P(bands));
    }
    // A blank page is also kept out of the orientation check below.
    if (rules_.blankPages && measures.blank) Add(index, CheckItem::BlankPage, P("非空白页"), P("空白页"));
    // A blank page has no orientation, whatever a reader of its grain said.
    if (rules_.orientation && !measures.blank && measures.turn && *measures.turn != image::PageTurn::Upright) {
        Add(index, CheckItem::Orientation, P("文字方向端正"), P(TurnName(*measures.turn)));
    }
}

// Runs the batch rules in a fixed order, which is the order their findings appear. Every one reads
// records_, so AddFile must have kept them.
void AcceptanceCheck::Finish() {
    if (rules_.oneFormat) CheckOneFormat();
    if (rules_.pageSequence) CheckPageSequences();
    if (rules_.repeatedPages) CheckRepeatedPages();
    if (rules_.catalogue) CheckCatalogue();
}

// Counts the formats of image records only and flags every image whose format differs from the
// most common one.
void AcceptanceCheck::CheckOneFormat() {
    std::vector<std::uint32_t> order;  // formats in the order first seen
    std::vector<std::int64_t> counts;
    std::vector<std::uint32_t> slot(formats_.size(), UINT32_MAX);
    for (const CheckedRecord& record : records_) {
        if (!record.image) continue;
        if (slot[record.format] == UINT32_MAX) {
            slot[record.format] = static_cast<std::uint32_t>(order.size());
            order.push_back(record.format);
            counts.push_back(0);
        }
        ++counts[slot[record.format]];
    }
    // With fewer than two distinct formats there is nothing to disagree with. An empty batch also
    // stops here, before MostCommon reads order[0].
    if (order.size() < 2) return;
    // Example: 90 TIF files and 10 JPG files flag the 10 JPG files. On a tie, the format seen
    // first is the batch format.
    const std::uint32_t batchFormat = MostCommon(order, counts);
    const std::string_view requirement = Keep({P("与本批主要格式"), formats_[batchFormat].text.bytes(), P("一致")});
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const CheckedRecord& record = records_[i];
        if (record.image && record.format != batchFormat) {
            const Text& format = FormatOf(record).text;
            Add(static_cast<std::uint32_t>(i), CheckItem::OneFormat, requirement,
                format.empty() ? P("（无扩展名）") : format.bytes());
        }
    }
}

// Works per archive group on image records: naming, page-number width, repeats, start page and
// gaps.
void AcceptanceCheck::CheckPageSequences() {
    const std::string first = std::to_string(rules_.firstPage);
    const Grouped archives =
        GroupRecords(records_.size(), groupIndex_.size(), [&](std::size_t i) -> std::optional<std::uint32_t> {
            const CheckedRecord& record = records_[i];
            if (!record.image) return std::nullopt;
            if (record.pageDigits.empty()) {
                Add(static_cast<std::uint32_t>(i), CheckItem::Naming, P("档号加页号（页号为数字，从" + first + "起）"),
                    P("文件名不以页号结尾"));
                return std::nullopt;
            }
            return GroupOf(record);
        });

    const auto firstPage = static_cast<std::uint64_t>(rules_.firstPage);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> byValue;  // (page number, record), reused
    // The page count the catalogue states per archive group: pages that run
    // unbroken but start late are missing pages only when it says some are.
    std::vector<std::optional<std::int64_t>> statedPages;
    // A later catalogue entry for the same group overwrites an earlier one.
    if (rules_.catalogue) {
        statedPages.resize(groupIndex_.size());
        for (const CatalogueEntry& entry : rules_.catalogue->entries) {
            const auto group = groupIndex_.find(ArchiveKey(entry.archiveNumber));
            if (group != groupIndex_.end() && group->second < statedPages.size())
                statedPages[group->second] = entry.pages;
        }
    }
    // Each group is handled on its own. The width, the repeat lookup and the gap listing all
    // depend only on its members.
    for (std::size_t a = 0; a < archives.size(); ++a) {
        const std::span<const std::uint32_t> pages = archives[a];
        std::vector<std::size_t> widthOrder;
        std::vector<std::int64_t> widthCounts;
        for (const std::uint32_t page : pages) {
            const std::size_t width = records_[page].pageDigits.size();
            const auto at = std::ranges::find(widthOrder, width);
            if (at == widthOrder.end()) {
                widthOrder.push_back(width);
                widthCounts.push_back(1);
            } else {
                ++widthCounts[static_cast<std::size_t>(at - widthOrder.begin())];
            }
        }
        // The most common digit count is the expected width, with ties going to the width seen
        // first. That width also pads page numbers in the requirement texts.
        const std::size_t width = MostCommon(widthOrder, widthCounts);
        const std::string_view widthRequirement = Keep({P("页号"), std::to_string(width), P("位")});

        // A page number's first file in entry order; any later one repeats it.
        byValue.clear();
        // Only numbers at or above the first page take part in repeats and gaps.
        for (const std::uint32_t page : pages) {
            const std::uint64_t value = PageValue(records_[page].pageDigits);
            if (value >= firstPage) byValue.emplace_back(value, page);
        }
        // Pairs sort by value and then by record index. Record indexes rise in entry order, so the
        // first pair for a value is its earliest file.
        std::ranges::sort(byValue);
        // A page below the first page still gets the width check before it is skipped.
        for (const std::uint32_t page : pages) {
            const CheckedRecord& record = records_[page];
            const std::string_view digits = record.pageDigits;
            if (digits.size() != width) {
                Add(page, CheckItem::PageNumberWidth, widthRequirement,
                    Keep({std::to_string(digits.size()), P("位（"), digits, P("）")}));
            }
            const std::uint64_t value = PageValue(digits);
            if (value < firstPage) {
                Add(page, CheckItem::Naming, P("页号从" + first + "起"), Keep({P("页号"), digits}));
                continue;
            }
            // Every value looked up here was inserted above, so the lower_bound always lands on a
            // pair with that value.
            const auto firstWithValue =
                std::ranges::lower_bound(byValue, std::pair<std::uint64_t, std::uint32_t>(value, 0));
            if (firstWithValue->second != page) {
                Add(page, CheckItem::RepeatedPageNumber, P("页号只出现一次"),
                    Keep({P("页号"), digits, P("与"), records_[firstWithValue->second].relativePath, P("相同")}));
            }
        }
        // A group whose page numbers are all below the first page has no run to judge.
        if (byValue.empty()) continue;

        // Every number from the first page to the highest present, each run of absent ones told once when long.
        const CheckedRecord& front = records_[pages.front()];
        const std::uint32_t archive = front.archive;
        const std::string_view folder = FolderPrefixOf(front.relativePath);
        const std::uint64_t last = byValue.back().first;
        const std::uint64_t lowest = byValue.front().first;
        // Example: with first page 1 and pages 003, 004 and 005, the three pages run unbroken, so
        // the group gets one "从001起 / 从003起" finding instead of missing pages. A maximum last
        // value means a page number could not be parsed, and that case skips this check.
        if (lowest > firstPage && last != std::numeric_limits<std::uint64_t>::max()) {
            std::uint64_t distinct = 0;
            for (std::size_t i = 0; i < byValue.size(); ++i) {
                if (i == 0 || byValue[i].first != byValue[i - 1].first) ++distinct;
            }
            const std::optional<std::int64_t> stated =
                archives.keys[a] < statedPages.size() ? statedPages[archives.keys[a]] : std::nullopt;
            // If the catalogue states more pages than the group has distinct numbers, the late
            // start is treated as missing pages and falls through to the listing.
            const bool catalogueSaysMissing = stated && *stated > static_cast<std::int64_t>(distinct);
            // The run is unbroken when the span from lowest to last equals the count of distinct
            // numbers.
            if (last - lowest + 1 == distinct && !catalogueSaysMissing) {
                AddForArchive(archive, folder, CheckItem::PageStart,
                              Keep({P("从"), PageText(firstPage, width), P("起")}),
                              Keep({P("从"), PageText(lowest, width), P("起")}));
                continue;
            }
        }
        // All missing-page findings in the group share this single requirement text.
        const std::string_view requirement =
            Keep({P("页号"), PageText(firstPage, width), P("至"), PageText(last, width), P("连续")});
        // expected is the next number not yet seen. Duplicate values are never above it, so they
        // add nothing.
        std::uint64_t expected = firstPage;
        for (const auto& [value, page] : byValue) {
            if (value > expected) {
                const std::uint64_t gap = value - expected;
                // Example: when pages jump from 3 to 20, the gap of 16 is one finding,
                // "缺第004至019页（共16页）". A jump from 3 to 6 lists 004 and 005 separately.
                if (gap > kLongestGapListed) {
                    AddForArchive(archive, folder, CheckItem::MissingPage, requirement,
                                  Keep({P("缺第"), PageText(expected, width), P("至"), PageText(value - 1, width),
                                        P("页（共"), std::to_string(gap), P("页）")}));
                } else {
                    for (std::uint64_t missing = expected; missing < value; ++missing) {
                        AddForArchive(archive, folder, CheckItem::MissingPage, requirement,
                                      Keep({P("缺第"), PageText(missing, width), P("页")}));
                    }
                }
            }
            // Stops at the unparsable sentinel, since value + 1 would overflow to 0.
            if (value == std::numeric_limits<std::uint64_t>::max()) break;
            // The max keeps expected from moving back.
            expected = std::max(expected, value + 1);
        }
    }
}

// Finds files with identical content by byte size and SHA-256. A repeat inside one archive group
// is reported apart from a repeat across groups.
void AcceptanceCheck::CheckRepeatedPages() {
    struct Seen {
        std::uint32_t first = UINT32_MAX;                             // the group's first file
        std::unordered_map<std::uint32_t, std::uint32_t> perArchive;  // its first file in each archive
    };
    // Hashes the first machine word of the digest mixed with the size. Equal keys still compare
    // the whole pair.
    struct ContentHash {
        std::size_t operator()(const std::pair<std::int64_t, std::array<std::uint8_t, 32>>& key) const {
            std::size_t hash = 0;
            std::copy_n(key.second.begin(), sizeof hash, reinterpret_cast<std::uint8_t*>(&hash));
            return hash ^ static_cast<std::size_t>(key.first);
        }
    };
    std::unordered_map<std::pair<std::int64_t, std::array<std::uint8_t, 32>>, Seen, ContentHash> groups;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const CheckedRecord& record = records_[i];
        const auto index = static_cast<std::uint32_t>(i);
        // Empty files are all alike; they are told as empty files.
        const FileDigests* digests = DigestsOf(record);
        // Files without a stored digest are not compared.
        if (digests == nullptr || record.size <= 0) continue;
        // Example: if x and y in archive A1 and z in A2 match, y is reported as the same as x
        // inside its archive, and z as the same as x in another archive.
        Seen& seen = groups[{record.size, digests->sha256}];
        if (seen.first == UINT32_MAX) {
            seen.first = index;
            seen.perArchive.emplace(GroupOf(record), index);
            continue;
        }
        // Within one content group, the first file from each archive group is the file later
        // repeats in that archive point to.
        const auto [at, added] = seen.perArchive.emplace(GroupOf(record), index);
        if (!added) {
            Add(index, CheckItem::RepeatedPage, P("同一档号内无重复页面"),
                Keep({P("与"), records_[at->second].relativePath, P("内容相同")}));
        } else {
            // The first file of a new archive group is reported against the content's very first
            // file, with that file's archive number.
            const CheckedRecord& first = records_[seen.first];
            Add(index, CheckItem::RepeatedPage, P("不同档号间无重复页面"),
                Keep({P("与"), first.relativePath, P("内容相同（档号"), archiveNumbers_[first.archive].bytes(),
                      P("）")}));
        }
    }
}

// Compares the catalogue's archive numbers and page counts with the image files actually found,
// group by group.
void AcceptanceCheck::CheckCatalogue() {
    // Image files by archive, each archive shown as its first image file names it.
    const Grouped archives =
        GroupRecords(records_.size(), groupIndex_.size(), [&](std::size_t i) -> std::optional<std::uint32_t> {
            if (!records_[i].image) return std::nullopt;
            return GroupOf(records_[i]);
        });
    // The vector is sized before ArchiveIndex below can add groups, so a group created by the
    // catalogue falls past its end.
    std::vector<std::uint32_t> imagesOf(groupIndex_.size(), UINT32_MAX);  // archive group -> its slot in archives
    for (std::size_t a = 0; a < archives.size(); ++a) imagesOf[archives.keys[a]] = static_cast<std::uint32_t>(a);

    // What the catalogue itself gets wrong comes first, at its rows.
    for (const CatalogueProblem& problem : rules_.catalogue->problems) {
        // Each problem's archive number gets an index, even one no file carries, so the finding
        // can show it.
        AddForArchive(ArchiveIndex(problem.archiveNumber), {}, CheckItem::CatalogueData,
                      Keep(U(problem.requirement).bytes()), Keep(U(problem.actual).bytes()));
    }
    // Marks the image groups that some catalogue entry named. Groups left unmarked are reported at
    // the end.
    std::vector<bool> catalogued(archives.size(), false);
    for (const CatalogueEntry& entry : rules_.catalogue->entries) {
        // An unreadable page count shows as "不明" and skips the count comparison below.
        const std::string pages = entry.pages ? std::to_string(*entry.pages) : std::string("不明");
        const std::string_view requirement =
            Keep(U("页数" + pages + "（目录第" + std::to_string(entry.line) + "行）").bytes());
        // Entries are matched to groups by the trimmed archive number, as the files are.
        const auto group = groupIndex_.find(ArchiveKey(entry.archiveNumber));
        // A number the files never had is given an index of its own below, past imagesOf's end.
        const std::uint32_t slot =
            group == groupIndex_.end() || group->second >= imagesOf.size() ? UINT32_MAX : imagesOf[group->second];
        // Called after the slot is found. For a number the files never had, it opens a new group
        // past imagesOf's end.
        const std::uint32_t archive = ArchiveIndex(entry.archiveNumber);
        // Catalogue entries whose number has no image files are reported without a folder.
        if (slot == UINT32_MAX) {
            AddForArchive(archive, {}, CheckItem::CatalogueWithoutImages, requirement, P("没有图像文件"));
            continue;
        }
        catalogued[slot] = true;
        const std::span<const std::uint32_t> images = archives[slot];
        // A count the catalogue does not state readably is told as 目录数据 alone.
        if (entry.pages && static_cast<std::int64_t>(images.size()) != *entry.pages) {
            // Only image files are counted. A catalogue that names the same archive twice checks
            // each entry against the same files.
            AddForArchive(archive, FolderPrefixOf(records_[images.front()].relativePath), CheckItem::CataloguePages,
                          requirement, Keep(U(std::to_string(images.size()) + "个图像文件").bytes()));
        }
    }
    // Image groups that no entry named are reported at the folder of their first image.
    for (std::size_t a = 0; a < archives.size(); ++a) {
        if (catalogued[a]) continue;
        const std::span<const std::uint32_t> images = archives[a];
        const CheckedRecord& front = records_[images.front()];
        AddForArchive(front.archive, FolderPrefixOf(front.relativePath), CheckItem::ImagesWithoutCatalogue,
                      P("档号列在目录中"),
                      Keep(U(std::to_string(images.size()) + "个图像文件，目录中没有此档号").bytes()));
    }
}

// Gives one row per enabled rule, with its requirement and its number of findings. Read after
// Finish, the counts cover the batch rules too.
std::vector<RuleSummary> AcceptanceCheck::Summary() const {
    std::vector<RuleSummary> summary;
    // Each row's count is read from counts_, which Add and AddForArchive raise.
    const auto add = [this, &summary](CheckItem item, std::string requirement) {
        summary.push_back({item, U(requirement), counts_[static_cast<std::size_t>(item)]});
    };
    if (rules_.lowestResolution)
        add(CheckItem::Resolution, "不低于" + std::to_string(*rules_.lowestResolution) + "DPI");
    if (rules_.colourModes) add(CheckItem::ColourMode, JoinTexts(ColourWords(*rules_.colourModes)));
    if (rules_.formats) add(CheckItem::Format, JoinTexts(*rules_.formats));
    if (rules_.lowestJpegQuality) {
        add(CheckItem::JpegQuality, "JPEG文件不低于" + std::to_string(*rules_.lowestJpegQuality) + "%");
    }
    if (rules_.colourFormats) add(CheckItem::ColourFormat, ColourFormatPairs(*rules_.colourFormats));
    if (rules_.bitonalCompressions) add(CheckItem::Compression, TextToUtf8(requirements_.compression));
    if (rules_.checkFiles) {
        add(CheckItem::EmptyFile, "文件不为空");
        add(CheckItem::Unrecognised, "图像文件能被识别");
        add(CheckItem::NotImage, "只含图像文件");
        add(CheckItem::ExtensionContent, "内容与扩展名相符");
    }
    if (rules_.oneFormat) add(CheckItem::OneFormat, "全批一种格式");
    if (rules_.pageSequence) {
        const std::string first = std::to_string(rules_.firstPage);
        add(CheckItem::Naming, "档号加页号，页号从" + first + "起");
        add(CheckItem::MissingPage, "每个档号页号从" + first + "起连续");
        add(CheckItem::PageStart, "每个档号的第一页页号为" + first);
        add(CheckItem::RepeatedPageNumber, "每个页号只出现一次");
        add(CheckItem::PageNumberWidth, "同一档号页号位数相同");
    }
    if (rules_.repeatedPages) add(CheckItem::RepeatedPage, "没有内容相同的文件（SHA-256）");
    if (rules_.catalogue) {
        add(CheckItem::CataloguePages, "图像数等于目录页数");
        add(CheckItem::CatalogueWithoutImages, "目录中的档号都有图像");
        add(CheckItem::ImagesWithoutCatalogue, "图像的档号都在目录中");
        add(CheckItem::CatalogueData, "目录每行档号唯一、页数可读");
    }
    // The digest row appears whenever the rules need digests, whichever rule asked for them.
    if (rules_.NeedsDigests()) add(CheckItem::Digest, "每个文件能完整读取并计算SM3和SHA-256摘要");
    if (rules_.largestSkew) add(CheckItem::Skew, TextToUtf8(requirements_.skew));
    if (rules_.blackBorders) add(CheckItem::BlackBorder, "无黑边（沿边缘一半以上、深1mm以上的暗带）");
    if (rules_.blankPages) add(CheckItem::BlankPage, "无空白页（页号、印章或签名不算空白）");
    if (rules_.orientation) add(CheckItem::Orientation, "文字方向端正（无倒置、无横置）");
    return summary;
}

}  // namespace quillmere::acceptance
