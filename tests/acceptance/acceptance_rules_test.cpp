// The rules file, the catalogue it names, and the archive and page number a
// file name carries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acceptance/acceptance_rules.h"
#include "acceptance/catalogue.h"
#include "acceptance/page_name.h"
#include "runtime/memory_file_system.h"
#include "runtime/text_encoding.h"

namespace quillmere::acceptance {
namespace {

// Copies the string's bytes one for one, so the in-memory files hold the UTF-8 text exactly as
// encoded.
std::vector<unsigned char> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Turns each Text into UTF-8 so a whole parsed list can be compared with std::string literals in a
// single EXPECT_EQ.
std::vector<std::string> Utf8(const std::vector<Text>& texts) {
    std::vector<std::string> utf8;
    for (const Text& text : texts) utf8.push_back(TextToUtf8(text));
    return utf8;
}

// Keeps only each mode's word, the spelling the rules file used, so the parsed colour list can be
// checked in file order.
std::vector<Text> ColourWords(const std::vector<ColourMode>& modes) {
    std::vector<Text> words;
    for (const ColourMode& mode : modes) words.push_back(mode.word);
    return words;
}

// ---- archive and page number ----

struct PageNameCase {
    // File name without its extension, as handed to PageNameOf.
    const char* stem;
    // Enclosing folder's name, which becomes the archive number when the stem holds only a page
    // number or nothing at all.
    const char* folder;
    const char* archive;
    // Expected page digits in UTF-8, kept as text so leading zeros such as "0003" survive.
    const char* page;  // nullptr: none
};

// For example, "A001_12" splits at its last separator into "A001" and "12". "0003" under folder
// "文书-2023-0001" has no archive part, so the folder supplies it. "A001-0003a" ends in a letter, so
// no page is found and the whole stem stays the archive number.
TEST(PageName, CutFromTheStemOrTakenFromTheFolder) {
    const PageNameCase cases[] = {
        {"文书-2023-0001-0003", "x", "文书-2023-0001", "0003"},
        {"A001_12", "x", "A001", "12"},
        {"A001.0007", "x", "A001", "0007"},
        {"A001 0007", "x", "A001", "0007"},
        {"A001·0007", "x", "A001", "0007"},
        {"A001--0007", "x", "A001-", "0007"},  // one separator goes, not two
        {"A0010007", "x", "A", "0010007"},     // no separator: the digits run back to the letter
        {"0003", "文书-2023-0001", "文书-2023-0001", "0003"},
        {"-0003", "A002", "A002", "0003"},  // only a separator before the digits
        {"封面", "A002", "封面", nullptr},
        {"A001-0003a", "x", "A001-0003a", nullptr},
        {"", "A002", "A002", nullptr},
    };
    // SCOPED_TRACE tags every failure with its stem, because all cases share this one loop.
    for (const PageNameCase& c : cases) {
        SCOPED_TRACE(c.stem);
        const PageName name = PageNameOf(TextFromUtf8(c.stem), TextFromUtf8(c.folder));
        EXPECT_EQ(TextToUtf8(name.archiveNumber), c.archive);
        if (c.page == nullptr) {
            EXPECT_FALSE(name.pageDigits);
        } else {
            // ASSERT stops the case before the empty optional would be dereferenced on the next
            // line.
            ASSERT_TRUE(name.pageDigits);
            EXPECT_EQ(TextToUtf8(*name.pageDigits), c.page);
        }
    }
}

TEST(PageName, ATrailByteThatIsADigitIsNoPageNumber) {
    // GB18030 writes U+20AC (€) as A2E3 and many rare characters in four
    // bytes whose second and fourth are ASCII digits: 0x81 0x30 0x81 0x30 is U+0080.
    const Text stem(std::string("A001-\x81\x30\x81\x30"));
    // The stem is built from raw bytes rather than TextFromUtf8, so it keeps the GB18030 bytes.
    // The digit trail bytes must not be taken as page digits, and the stem is expected back whole
    // as the archive number.
    const PageName name = PageNameOf(stem, Text("x"));
    EXPECT_FALSE(name.pageDigits);
    EXPECT_EQ(name.archiveNumber, stem);
}

TEST(PageName, FolderNameIsTheComponentBeforeTheFileName) {
    // A file directly under the root gives an empty folder name, and a relative path still yields
    // its component before the file name.
    EXPECT_EQ(TextToUtf8(FolderNameOf(TextFromUtf8("/scan/文书-0001/0003.jpg"))), "文书-0001");
    EXPECT_EQ(TextToUtf8(FolderNameOf(TextFromUtf8("/0003.jpg"))), "");
    EXPECT_EQ(TextToUtf8(FolderNameOf(TextFromUtf8("scan/0003.jpg"))), "scan");
}

// ---- the rules file ----

TEST(AcceptanceRules, EveryKeyReadAsTheFileStatesIt) {
    // The input mixes a BOM, CRLF and LF endings, ';' and '#' comments, a trailing inline comment,
    // leading spaces, full-width '，' and '、' list separators, and 是, yes and 1 as true. Format
    // names come back upper-cased, so "jpg" reads as "JPG" and "Jpeg" as "JPEG".
    const RulesReading reading = ParseAcceptanceRules(
        "\xEF\xBB\xBF; 某档案馆 2024 年移交要求\r\n"
        "[验收要求]\r\n"
        "最低分辨率 = 300            ; 分辨率\r\n"
        "色彩模式 = 真彩色, 256色\r\n"
        "格式 = jpg，TIF、Jpeg\r\n"
        "# a comment\n"
        "  最低JPEG质量 = 75\n"
        "检查文件 = 是\n"
        "格式一致 = yes\n"
        "页号 = 1\n"
        "起始页号 = 0\n"
        "重复页面 = 否\n"
        "目录 = 目录.csv\n"
        "目录档号列 = 案卷档号\n"
        "目录页数列 = 图像数\n"
        "摘要 = 是\n");
    // Prints the failing line and reason so that a broken parse shows where it stopped.
    ASSERT_TRUE(reading.rules) << reading.failure.line << " " << reading.failure.reason.Filled();
    const AcceptanceRules& rules = *reading.rules;
    EXPECT_EQ(rules.lowestResolution, 300);
    ASSERT_TRUE(rules.colourModes);
    EXPECT_EQ(Utf8(ColourWords(*rules.colourModes)), (std::vector<std::string>{"真彩色", "256色"}));
    ASSERT_TRUE(rules.formats);
    EXPECT_EQ(Utf8(*rules.formats), (std::vector<std::string>{"JPG", "TIF", "JPEG"}));
    EXPECT_EQ(rules.lowestJpegQuality, 75);
    EXPECT_TRUE(rules.checkFiles);
    EXPECT_TRUE(rules.oneFormat);
    EXPECT_TRUE(rules.pageSequence);
    EXPECT_EQ(rules.firstPage, 0);
    EXPECT_FALSE(rules.repeatedPages);
    EXPECT_EQ(rules.cataloguePath, "目录.csv");
    EXPECT_EQ(rules.catalogueLine, 13);
    EXPECT_EQ(TextToUtf8(rules.catalogueArchiveColumn), "案卷档号");
    EXPECT_EQ(TextToUtf8(rules.cataloguePagesColumn), "图像数");
    EXPECT_TRUE(rules.digests);
    // Here NeedsDigests is true with 摘要 on. The last check of the next test shows that 重复页面 alone
    // also turns it on.
    EXPECT_TRUE(rules.NeedsDigests());
}

TEST(AcceptanceRules, KeysLeftOutLeaveTheirRulesOff) {
    const RulesReading reading = ParseAcceptanceRules("[验收要求]\n");
    ASSERT_TRUE(reading.rules);
    const AcceptanceRules& rules = *reading.rules;
    // Optional numbers and lists stay empty and every switch stays false when its key is absent.
    EXPECT_FALSE(rules.lowestResolution || rules.colourModes || rules.formats || rules.lowestJpegQuality);
    EXPECT_FALSE(rules.checkFiles || rules.oneFormat || rules.pageSequence || rules.repeatedPages || rules.digests);
    // The first page defaults to 1 unless 起始页号 says 0.
    EXPECT_EQ(rules.firstPage, 1);
    EXPECT_TRUE(rules.cataloguePath.empty());
    EXPECT_FALSE(rules.NeedsDigests());
    EXPECT_TRUE(ParseAcceptanceRules("[验收要求]\n重复页面 = 是\n").rules->NeedsDigests());
}

TEST(AcceptanceRules, WrittenBackTheyReadTheSame) {
    const RulesReading reading = ParseAcceptanceRules(
        "[验收要求]\n最低分辨率=300\n色彩模式=真彩色,2色\n格式=JPG\n最低JPEG质量=80\n检查文件=是\n"
        "页号=是\n起始页号=0\n重复页面=是\n目录=/data/目录.csv\n摘要=是\n");
    ASSERT_TRUE(reading.rules);
    // Formatting and re-parsing must reproduce the same text. Zero as the first page and an
    // absolute catalogue path must both be written out verbatim.
    const std::string written = FormatAcceptanceRules(*reading.rules);
    const RulesReading again = ParseAcceptanceRules(written);
    ASSERT_TRUE(again.rules) << written;
    EXPECT_EQ(FormatAcceptanceRules(*again.rules), written);
    EXPECT_NE(written.find("起始页号 = 0\n"), std::string::npos);
    EXPECT_NE(written.find("目录 = /data/目录.csv\n"), std::string::npos);
}

struct BadRules {
    const char* text;
    int line;
    const char* reason;
};

TEST(AcceptanceRules, ALineNotUnderstoodIsRefusedWithItsNumber) {
    const BadRules cases[] = {
        {"[验收要求]\n最低分辨率 = 300\n最低分辩率 = 200\n", 3, "不认识的键“最低分辩率”"},
        {"[验收要求]\n\n最低分辨率 = 三百\n", 3, "“最低分辨率”的值“三百”无效，应为正整数（DPI）"},
        {"[验收要求]\n最低分辨率 = 0\n", 2, "“最低分辨率”的值“0”无效，应为正整数（DPI）"},
        {"[验收要求]\n最低JPEG质量 = 101\n", 2, "“最低JPEG质量”的值“101”无效，应为1到100的整数"},
        {"[验收要求]\n起始页号 = 2\n", 2, "“起始页号”的值“2”无效，应为0或1"},
        {"[验收要求]\n页号 = 对\n", 2, "“页号”的值“对”无效，应为是或否"},
        {"[验收要求]\n色彩模式 = 灰色\n", 2,
         "“色彩模式”的值“灰色”无效，应为彩色（真彩色）、灰度、黑白或“数字+色”（如256色），以逗号分隔"},
        {"[验收要求]\n格式 = ,\n", 2, "“格式”的值“,”无效，应为格式名（如JPG, TIF），以逗号分隔"},
        {"[验收要求]\n页号 = 是\n页号 = 否\n", 3, "键“页号”出现了两次"},
        {"; 说明\n最低分辨率 = 300\n[验收要求]\n", 2, "键“最低分辨率”前缺少[验收要求]节"},
        {"[验收要求]\n格式 = JPG\n[其他]\n页号 = 是\n", 4, "不认识的节[其他]"},
        {"[验收要求]\n格式一致\n", 2, "无法识别这一行（应为“键 = 值”、[节] 或注释）"},
        {"[验收要求]\n格式 = JPG\n[验收要求\n", 3, "无法识别这一行（应为“键 = 值”、[节] 或注释）"},
        {"[验收要求]\n目录 = x\n目录 = "
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "0123456789012345678901234567890123456789012345678901234567890123456789"
         "0123456789012345678901234567890123456789012345678901234567890123456789.csv\n",
         3, "这一行太长"},
    };
    for (const BadRules& c : cases) {
        SCOPED_TRACE(c.text);
        const RulesReading reading = ParseAcceptanceRules(c.text);
        EXPECT_FALSE(reading.rules);
        EXPECT_EQ(reading.failure.line, c.line);
        EXPECT_EQ(reading.failure.reason.Filled(), c.reason);
    }
}

// A relative catalogue path is resolved beside the rules file: "目录.csv" named in "/rules/验收.ini"
// is read from "/rules/目录.csv".
TEST(AcceptanceRules, TheCatalogueIsReadBesideTheRulesFile) {
    MemoryFileSystem fs;
    fs.AddFileWithBytes("/rules/验收.ini", BytesOf("[验收要求]\n页号 = 是\n目录 = 目录.csv\n"));
    fs.AddFileWithBytes("/rules/目录.csv", BytesOf("档号,题名,页数\nA001,会议纪要,3\n"));
    const RulesReading reading = LoadAcceptanceRules(fs, "/rules/验收.ini");
    ASSERT_TRUE(reading.rules) << reading.failure.reason.Filled();
    ASSERT_TRUE(reading.rules->catalogue);
    ASSERT_EQ(reading.rules->catalogue->entries.size(), 1u);
    EXPECT_EQ(reading.rules->catalogue->entries[0].pages, 3);
}

TEST(AcceptanceRules, AMissingOrBadCatalogueIsRefusedAtTheLineThatNamesIt) {
    MemoryFileSystem fs;
    fs.AddFileWithBytes("/rules/missing.ini", BytesOf("[验收要求]\n页号 = 是\n目录 = 没有.csv\n"));
    fs.AddFileWithBytes("/rules/bad.ini", BytesOf("[验收要求]\n目录 = /data/目录.csv\n页号 = 是\n"));
    fs.AddFileWithBytes("/data/目录.csv", BytesOf("题名,页数\nA001,三\n"));
    fs.AddFileWithBytes("/rules/faulty.ini", BytesOf("[验收要求]\n目录 = /data/有误.csv\n"));
    fs.AddFileWithBytes("/data/有误.csv", BytesOf("档号,页数\nA001,三\n"));

    const RulesReading missing = LoadAcceptanceRules(fs, "/rules/missing.ini");
    EXPECT_FALSE(missing.rules);
    EXPECT_EQ(missing.failure.line, 3);
    EXPECT_TRUE(missing.failure.reason.Filled().starts_with("无法读取目录文件/rules/没有.csv：")) << missing.failure.reason.Filled();

    const RulesReading bad = LoadAcceptanceRules(fs, "/rules/bad.ini");
    EXPECT_FALSE(bad.rules);
    EXPECT_EQ(bad.failure.line, 2);
    EXPECT_EQ(bad.failure.reason.Filled(), "目录文件的前10行中没有“档号”列（/data/目录.csv）");
    // DescribeRulesFailure prefixes the rules file path and the line number to the reason.
    EXPECT_EQ(DescribeRulesFailure("/rules/bad.ini", bad.failure),
              "检验要求文件/rules/bad.ini第2行：目录文件的前10行中没有“档号”列（/data/目录.csv）");

    // What a readable catalogue gets wrong is the check's to report, not a reason to refuse the rules.
    const RulesReading faulty = LoadAcceptanceRules(fs, "/rules/faulty.ini");
    // A non-numeric page count ("三") becomes a recorded catalogue problem, quoted, while the rules
    // still load.
    ASSERT_TRUE(faulty.rules) << faulty.failure.reason.Filled();
    ASSERT_EQ(faulty.rules->catalogue->problems.size(), 1u);
    EXPECT_EQ(faulty.rules->catalogue->problems[0].actual, "“三”");

    const RulesReading none = LoadAcceptanceRules(fs, "/rules/none.ini");
    EXPECT_FALSE(none.rules);
    // A rules file that cannot be read has no line to blame, so the line is 0.
    EXPECT_EQ(none.failure.line, 0);
    EXPECT_TRUE(none.failure.reason.Filled().starts_with("无法读取检验要求文件：")) << none.failure.reason.Filled();
}

TEST(AcceptanceRules, AGb18030RulesFileReadsAndUnreadableBytesOrNulAreRefused) {
    // TextFromUtf8(...).bytes() yields GB18030 bytes (see the catalogue test's ASSERT_NE), so the
    // parser must recognise that encoding on its own.
    const RulesReading gb = ParseAcceptanceRules(TextFromUtf8("[验收要求]\n色彩模式 = 彩色\n").bytes());
    ASSERT_TRUE(gb.rules) << gb.failure.reason.Filled();
    EXPECT_EQ(gb.rules->colourModes->size(), 1u);
    for (const std::string& text :
         {std::string("[验收要求]\n最低分辨率 = 300") + '\0' + "junk\n", std::string("[验收要求]\n格式 = JPG\xFF\n")}) {
        const RulesReading reading = ParseAcceptanceRules(text);
        EXPECT_FALSE(reading.rules);
        EXPECT_EQ(reading.failure.line, 2);
        EXPECT_EQ(reading.failure.reason.Filled(), "这一行含有无法识别的字节或NUL字符（文件应为UTF-8或GB18030编码）");
    }
}

TEST(AcceptanceRules, ARefusedValueIsQuotedAsAShortExcerpt) {
    // A value of 150 nines is refused and quoted only as its first 20 characters followed by '…'.
    const RulesReading reading = ParseAcceptanceRules("[验收要求]\n最低分辨率 = " + std::string(150, '9') + "\n");
    EXPECT_FALSE(reading.rules);
    EXPECT_EQ(reading.failure.reason.Filled(), "“最低分辨率”的值“99999999999999999999…”无效，应为正整数（DPI）");
}

// ---- the catalogue ----

struct CatalogueLine {
    std::string archive;
    // Page count from the catalogue; RowsOf stores -1 when the entry has none.
    std::int64_t pages;
    // Line on which the entry's record starts.
    int line;
};

std::vector<CatalogueLine> RowsOf(const CatalogueReading& reading) {
    std::vector<CatalogueLine> rows;
    for (const CatalogueEntry& entry : reading.catalogue->entries) {
        rows.push_back({TextToUtf8(entry.archiveNumber), entry.pages.value_or(-1), entry.line});
    }
    return rows;
}

// Needed so that EXPECT_EQ can compare whole vectors of rows.
bool operator==(const CatalogueLine& a, const CatalogueLine& b) {
    return a.archive == b.archive && a.pages == b.pages && a.line == b.line;
}

TEST(Catalogue, ReadInUtf8WithBomAndInGb18030) {
    const std::string utf8 =
        "序号,档号,题名,页数\r\n1, 文书-2023-0001 ,\"会议纪要,第一次\",12\r\n"
        "2,文书-2023-0002,\"多行\r\n题名\",3\r\n,,合计,15\r\n";
    const std::string gb18030 = TextFromUtf8(utf8).bytes();
    ASSERT_NE(gb18030, utf8);  // the Chinese really is in another encoding
    const std::vector<CatalogueLine> expected = {{"文书-2023-0001", 12, 2}, {"文书-2023-0002", 3, 3}};
    // The same rows must come from UTF-8 with a BOM, plain UTF-8 and GB18030.
    for (const std::string& bytes : {"\xEF\xBB\xBF" + utf8, utf8, gb18030}) {
        const CatalogueReading reading = ParseCatalogue(bytes, TextFromUtf8("档号"), TextFromUtf8("页数"));
        ASSERT_TRUE(reading.catalogue) << reading.failure.Filled();
        EXPECT_EQ(RowsOf(reading), expected);
    }
}

// The archive column is sought in the first 10 lines, and the pages column is then required on
// that same header row. A leading FF FE marks UTF-16, which is refused with advice on how to
// re-save the file.
TEST(Catalogue, WhatCannotBeReadIsRefusedSayingWhy) {
    const struct {
        std::string bytes;
        const char* failure;
    } cases[] = {
        {"档号,页码\nA,1\n", "目录文件第1行（表头）没有“页数”列"},
        {"题名,页数\nA,1\n", "目录文件的前10行中没有“档号”列"},
        {"\xFF\xFE\x63\x68", "目录文件是UTF-16编码，请另存为“CSV（逗号分隔）”或“CSV UTF-8”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        const CatalogueReading reading = ParseCatalogue(c.bytes, TextFromUtf8("档号"), TextFromUtf8("页数"));
        EXPECT_FALSE(reading.catalogue);
        EXPECT_EQ(reading.failure.Filled(), c.failure);
    }
}

}  // namespace
}  // namespace quillmere::acceptance
