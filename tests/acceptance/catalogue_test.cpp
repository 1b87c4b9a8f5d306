// The catalogue as contractors deliver it: CSV in UTF-8 or GB18030, .xlsx
// and .xls workbooks, a title above the header, spaced header cells, and
// rows that get something wrong, which are told at their rows instead of
// stopping the check.

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/command_output.h"
#include "../support/temp_tree.h"
#include "acceptance/catalogue.h"
#include "acceptance/catalogue_csv.h"
#include "runtime/text_encoding.h"
#include "sheet/workbook_makers.h"

namespace quillmere::acceptance {
namespace {

using quillmere::testing::TempTree;

// An entry as "archive:pages@line", pages "?" when unreadable.
std::vector<std::string> EntriesOf(const Catalogue& catalogue) {
    // Each entry becomes one string in catalogue order, so a whole catalogue compares in one
    // EXPECT_EQ. The line counts catalogue rows from 1 with title and header rows included, so
    // "A:5@2" is the first row under a header on row 1.
    std::vector<std::string> entries;
    for (const CatalogueEntry& entry : catalogue.entries) {
        entries.push_back(TextToUtf8(entry.archiveNumber) + ":" +
                          (entry.pages ? std::to_string(*entry.pages) : std::string("?")) + "@" +
                          std::to_string(entry.line));
    }
    return entries;
}

// A problem as "line|archive|requirement|actual".
std::vector<std::string> ProblemsOf(const Catalogue& catalogue) {
    // Problems keep the order the catalogue reports them in. The archive number is empty for a row
    // whose number was refused, as in "2||…" for the over-long one.
    std::vector<std::string> problems;
    for (const CatalogueProblem& problem : catalogue.problems) {
        problems.push_back(std::to_string(problem.line) + "|" + TextToUtf8(problem.archiveNumber) + "|" +
                           problem.requirement + "|" + problem.actual);
    }
    return problems;
}

CatalogueReading Parse(const std::string& bytes) {
    return ParseCatalogue(bytes, TextFromUtf8("档号"), TextFromUtf8("页数"));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The bytes of a Text converted from UTF-8 serve as the GB18030 form of the literal.
std::string Gb18030(const std::string& utf8) { return TextFromUtf8(utf8).bytes(); }

TEST(CatalogueAsDelivered, CsvRowsFoundAndJudged) {
    // 40000 characters exceed the 32767 a cell holds. That row is dropped, its problem carries no
    // archive number, and the actual shows the count and the first 20 characters followed by an
    // ellipsis.
    const std::string longNumber(40000, 'A');
    // In the first case the title is row 1, the header row 2 and the entries rows 3 and 5. The
    // empty row 4 and the 合计 total on row 6, which has no archive number, give neither an entry
    // nor a problem.
    const struct {
        const char* name;
        std::string bytes;
        // Pages are "?" when the cell is empty or unreadable, e.g. "五", and both rows still count
        // as entries. "5页", "6张" and " 7 " read as 5, 6 and 7.
        std::vector<std::string> entries;
        // A repeated archive number is told on every row that has it, including " A " once
        // trimmed. The first row points at the next repeat and later rows point at the first, and
        // only the first row stays an entry.
        std::vector<std::string> problems;
    } cases[] = {
        {"GB18030 as WPS saves it, a title row above a spaced header",
         Gb18030("某单位文书档案移交目录,,,\r\n序号,档　号, 题 名 ,页　数\r\n1,文书-0001,会议纪要,3\r\n"
                 ",,,\r\n2,文书-0002,通知,2\r\n,,合计,5\r\n"),
         {"文书-0001:3@3", "文书-0002:2@5"},
         {}},
        {"page counts with 页 and 张, an empty and an unreadable one",
         "档号,页数\nA,5页\nB,6张\nC,\nD,五\nE, 7 \n",
         {"A:5@2", "B:6@3", "C:?@4", "D:?@5", "E:7@6"},
         {"4|C|页数为整数，可带“页”或“张”（目录第4行）|空", "5|D|页数为整数，可带“页”或“张”（目录第5行）|“五”"}},
        {"an archive number listed twice: both rows told, the first one kept",
         "档号,页数\nA,1\nB,2\n A ,3\nA,4\n",
         {"A:1@2", "B:2@3"},
         {"2|A|档号在目录中只列一次（目录第2行）|与第4行重复", "4|A|档号在目录中只列一次（目录第4行）|与第2行重复",
          "5|A|档号在目录中只列一次（目录第5行）|与第2行重复"}},
        {"an archive number longer than a cell holds",
         "档号,页数\n" + longNumber + ",1\nB,2\n",
         {"B:2@3"},
         {"2||档号不超过32767个字符（目录第2行）|40000个字符：“AAAAAAAAAAAAAAAAAAAA…”"}},
        {"UTF-8 with a stray Latin-1 byte stays UTF-8; the row is told",
         "档号,页数,备注\n文书-0001,3,caf\xE9\n文书-0002,2,正常\n",
         {"文书-0001:3@2", "文书-0002:2@3"},
         {"2|文书-0001|能按文件的编码读出（目录第2行“备注”列）|含有无法识别的字节：“caf\xEF\xBF\xBD”"}},
        {"a BOM says UTF-8 whatever follows", "\xEF\xBB\xBF档号,页数\nA,1\n", {"A:1@2"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A catalogue with problems is still a catalogue; the failure text is printed only if the
        // reading was refused.
        const CatalogueReading reading = Parse(c.bytes);
        ASSERT_TRUE(reading.catalogue) << reading.failure.Filled();
        EXPECT_EQ(EntriesOf(*reading.catalogue), c.entries);
        EXPECT_EQ(ProblemsOf(*reading.catalogue), c.problems);
    }
}

// 档号 must be in one of the first 10 rows, so a header on row 11 fails like a missing one. Once the
// header row is found, a missing 页数 is told with that row's number.
TEST(CatalogueAsDelivered, RefusedOnlyWhenUnreadableOrWithoutItsColumns) {
    const struct {
        std::string bytes;
        // A leading FF FE makes the file UTF-16, which is refused with advice. A zip signature
        // sends the file to the workbook reader, which refuses the truncated archive.
        const char* failure;
    } cases[] = {
        {"题名,页数\nA,1\n", "目录文件的前10行中没有“档号”列"},
        {"a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n档号,页数\nA,1\n", "目录文件的前10行中没有“档号”列"},
        {"标题\n档号,页码\nA,1\n", "目录文件第2行（表头）没有“页数”列"},
        {"\xFF\xFE\x63\x68", "目录文件是UTF-16编码，请另存为“CSV（逗号分隔）”或“CSV UTF-8”"},
        {"PK\x03\x04 not really a zip", "目录文件不是能读取的Excel工作簿（不是完整的zip文件）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        const CatalogueReading reading = Parse(c.bytes);
        EXPECT_FALSE(reading.catalogue);
        EXPECT_EQ(reading.failure.Filled(), c.failure);
    }
}

TEST(CatalogueAsDelivered, TheEncodingIsDecidedOnTheWholeFile) {
    // Mostly GB18030: a GB18030 file is never read as UTF-8 however its bytes fall.
    const std::string gb = Gb18030("档号,页数\n文书-0001,3\n");
    Message failure;
    EXPECT_EQ(*CatalogueTextAsUtf8(gb, failure), "档号,页数\n文书-0001,3\n");
    // Mostly UTF-8: one stray byte does not turn the file into GB18030.
    const std::string utf8 = "档号,页数\n文书-0001,3\n\x81\n";
    // The stray 0x81 becomes U+FFFD (EF BF BD in UTF-8) while the rest of the file keeps its UTF-8
    // reading.
    EXPECT_EQ(*CatalogueTextAsUtf8(utf8, failure), "档号,页数\n文书-0001,3\n\xEF\xBF\xBD\n");
    // NUL is no catalogue text.
    EXPECT_EQ(*CatalogueTextAsUtf8(std::string("A\0B", 3), failure),
              "A\xEF\xBF\xBD"
              "B");
}

TEST(CatalogueAsDelivered, AnXlsxWithATitleRowSharedStringsAndNumbers) {
    TempTree tree;
    const std::string path = tree.Path("目录.xlsx");
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    // The title is merged across A1:D1 on row 1 and the header is written on row 2, as in the CSV
    // title case.
    ASSERT_EQ(worksheet_merge_range(sheet, 0, 0, 0, 3, "某单位文书档案移交目录", nullptr), LXW_NO_ERROR);
    const char* header[] = {"序号", "档　号", "题名", "页数"};
    for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(sheet, 1, c, header[c], nullptr);
    worksheet_write_number(sheet, 2, 0, 1, nullptr);
    worksheet_write_string(sheet, 2, 1, "文书-0001", nullptr);
    worksheet_write_string(sheet, 2, 2, "会议纪要", nullptr);
    worksheet_write_number(sheet, 2, 3, 12, nullptr);
    worksheet_write_string(sheet, 3, 1, "文书-0002", nullptr);
    worksheet_write_string(sheet, 3, 3, "3页", nullptr);
    worksheet_write_string(sheet, 5, 1, "文书-0001", nullptr);  // row 6, after a blank row 5
    // 2.5 is a number but not a whole one, so row 6 is told with "2.5" as well as being a repeat
    // of row 3. It is not kept as an entry.
    worksheet_write_number(sheet, 5, 3, 2.5, nullptr);
    // Row 7's 合计 total has no archive number, so neither it nor its 17.5 makes an entry or a
    // problem.
    worksheet_write_string(sheet, 6, 2, "合计", nullptr);
    worksheet_write_number(sheet, 6, 3, 17.5, nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

    const CatalogueReading reading = Parse(ReadFile(path));
    ASSERT_TRUE(reading.catalogue) << reading.failure.Filled();
    EXPECT_EQ(EntriesOf(*reading.catalogue), (std::vector<std::string>{"文书-0001:12@3", "文书-0002:3@4"}));
    EXPECT_EQ(ProblemsOf(*reading.catalogue),
              (std::vector<std::string>{"3|文书-0001|档号在目录中只列一次（目录第3行）|与第6行重复",
                                        "6|文书-0001|页数为整数，可带“页”或“张”（目录第6行）|“2.5”",
                                        "6|文书-0001|档号在目录中只列一次（目录第6行）|与第3行重复"}));
}

TEST(CatalogueAsDelivered, AnXlsxWithInlineStrings) {
    TempTree tree;
    const std::string path = tree.Path("目录.xlsx");
    sheet::OutputPathWorkbookMaker maker(path);
    sheet::CreatedWorkbook created = maker.Create({{TextFromUtf8("档号"), TextFromUtf8("页数")}});
    ASSERT_TRUE(created.workbook) << created.failure.reason.Filled();
    const std::vector<Text> row = {TextFromUtf8("文书-0007"), Text("4")};
    // AppendRow and Commit return a value that is empty on success, hence ASSERT_FALSE.
    ASSERT_FALSE(created.workbook->AppendRow(row));
    ASSERT_FALSE(created.workbook->Commit());
    const CatalogueReading reading = Parse(ReadFile(path));
    ASSERT_TRUE(reading.catalogue) << reading.failure.Filled();
    EXPECT_EQ(EntriesOf(*reading.catalogue), (std::vector<std::string>{"文书-0007:4@2"}));
}

TEST(CatalogueAsDelivered, AnXlsSavedByASpreadsheetProgram) {
    TempTree tree;
    tree.File("目录.csv", "某单位文书档案移交目录\n档号,题名,页数\n文书-0001,纪要,12\n文书-0002,通知,3\n");
    const quillmere::testing::CommandOutput converted =
        quillmere::testing::RunCommand("ssconvert --export-type=Gnumeric_Excel:excel_biff8 '" + tree.Path("目录.csv") +
                                       "' '" + tree.Path("目录.xls") + "' 2>&1");
    ASSERT_TRUE(converted.succeeded) << converted.output;
    const std::string bytes = ReadFile(tree.Path("目录.xls"));
    ASSERT_TRUE(bytes.starts_with("\xD0\xCF\x11\xE0"));
    const CatalogueReading reading = Parse(bytes);
    ASSERT_TRUE(reading.catalogue) << reading.failure.Filled();
    EXPECT_EQ(EntriesOf(*reading.catalogue), (std::vector<std::string>{"文书-0001:12@3", "文书-0002:3@4"}));
    EXPECT_TRUE(reading.catalogue->problems.empty());
}

TEST(CatalogueAsDelivered, ABrokenXlsIsRefusedSayingSo) {
    // These leading bytes make the parser take the data for an Excel 97-2003 workbook. The zeros
    // after them hold nothing readable, so only the start of the refusal is checked.
    std::string bytes = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    bytes += std::string(600, '\0');
    const CatalogueReading reading = Parse(bytes);
    EXPECT_FALSE(reading.catalogue);
    EXPECT_TRUE(reading.failure.Filled().starts_with("目录文件不是能读取的Excel 97-2003工作簿"))
        << reading.failure.Filled();
}

}  // namespace
}  // namespace quillmere::acceptance
