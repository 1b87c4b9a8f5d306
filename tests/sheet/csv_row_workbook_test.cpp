// The CSV the extractor writes: what Python's csv module reads back equals
// the rows, the bytes follow RFC 4180 with a BOM and CRLF, and the save is
// as safe as the workbook's.
#include "sheet/csv_row_workbook.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sheet/workbook_makers.h"
#include "tests/sheet/row_workbook_fixtures.h"
#include "tests/support/command_output.h"
#include "tests/support/temp_directory.h"
#include "tests/support/workbook_reader.h"

namespace quillmere::sheet {
namespace {

using fixtures::FileBytes;
using fixtures::FolderListing;
using fixtures::Layout;
using fixtures::Texts;

// The records as Python's csv module reads the file.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
    // The helper script prints one line per record, fields split by tabs and each written in hex
    // so that commas, quotes and line breaks inside a field cannot split the line; a field given
    // as "-" is empty.
    const auto dump = testing::RunCommand("/usr/bin/python3 " QUILLMERE_SOURCE_DIR "/tests/sheet/dump_csv.py " +
                                          testing::ShellQuoted(path));
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void; a failed run leaves few or no records, so the caller's size check fails instead.
    EXPECT_TRUE(dump.succeeded) << dump.output;
    std::vector<std::vector<std::string>> records;
    for (const std::string& line : dump.Lines()) {
        std::vector<std::string> fields;
        std::size_t at = 0;
        // A field runs to the next tab or to the line's end: a line "xx\t-\tyy" gives three
        // fields, the middle one empty.
        for (;;) {
            const std::size_t tab = line.find('\t', at);
            const std::string hex = line.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
            fields.push_back(hex == "-" ? "" : testing::FromHex(hex));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        records.push_back(std::move(fields));
    }
    return records;
}

const std::vector<std::string> kHeader = {"档号", "文件名", "备注"};
// Each row holds cases a CSV writer must get right: a comma, doubled quotes, CRLF and lone CR or
// LF inside a field, a lone quote, an empty first field, a formula-like cell, and spaces and
// leading zeros that must come back unchanged.
const std::vector<std::vector<std::string>> kRows = {
    {"0001", "a,b.jpg", "say \"hi\""},
    {"", "line\r\nbreak", "lone\rcr and lone\nlf"},
    {"中文档号", "\"", ","},
    {"=1+1", "  spaced  ", "000123"},
};
// kRows as a CSV reader sees them: a cell that would run as a formula stands behind an apostrophe.
const std::vector<std::vector<std::string>> kRowsAsRead = {
    kRows[0],
    kRows[1],
    kRows[2],
    {"'=1+1", "  spaced  ", "000123"},
};

// Each test gets a fresh temporary folder, so the folder listings checked below see only what that
// test wrote.
class CsvRowWorkbookTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return directory_.path() + "/" + name; }

    // The path's extension picks the output kind, which is how the same rows are written as
    // out.csv and out.xlsx; a failed ASSERT here only returns from this helper, not from the test.
    void WriteRows(const std::string& path) {
        CreatedWorkbook created = CreateRowWorkbook(path, Layout(kHeader));
        ASSERT_NE(created.workbook, nullptr) << created.failure.reason.Filled();
        for (const auto& row : kRows) {
            const std::vector<Text> cells = Texts(row);
            ASSERT_FALSE(created.workbook->AppendRow(cells).has_value());
        }
        // Nothing reaches the target path before Commit; a workbook destroyed without it is
        // discarded, as the discard tests show.
        const auto failure = created.workbook->Commit();
        ASSERT_FALSE(failure.has_value()) << failure->reason.Filled();
    }

    testing::TempDirectory directory_;
};

TEST_F(CsvRowWorkbookTest, PythonReadsBackTheHeaderAndEveryRowExactly) {
    WriteRows(PathOf("out.csv"));
    const auto records = ReadCsv(PathOf("out.csv"));
    ASSERT_EQ(records.size(), kRows.size() + 1);
    EXPECT_EQ(records[0], kHeader);
    for (std::size_t row = 0; row < kRows.size(); ++row) {
        EXPECT_EQ(records[row + 1], kRowsAsRead[row]) << "row " << row + 1;
    }
}

// EF BB BF is the UTF-8 byte order mark, so the header starts at byte 3 and runs up to and
// including the first line feed.
TEST_F(CsvRowWorkbookTest, BytesStartWithTheByteOrderMarkAndEndEveryRecordWithCrLf) {
    WriteRows(PathOf("out.csv"));
    const std::string bytes = FileBytes(PathOf("out.csv"));
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.substr(3, bytes.find('\n') + 1 - 3), "档号,文件名,备注\r\n");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Outside quoted fields every line feed follows a carriage return.
    bool quoted = false;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '"') quoted = !quoted;
        if (!quoted && bytes[at] == '\n') {
            EXPECT_EQ(bytes[at - 1], '\r') << "at byte " << at;
        }
    }
    // An odd number of quote characters would end the file inside a field.
    EXPECT_FALSE(quoted);
    EXPECT_NE(bytes.find("\"a,b.jpg\",\"say \"\"hi\"\"\""), std::string::npos);
    // The second record opens with its empty first field right after the previous CRLF and keeps
    // its own CRLF inside quotes.
    EXPECT_NE(bytes.find("\r\n,\"line\r\nbreak\","), std::string::npos);
    // The formula-like cell is quoted with its apostrophe, while the spaced and zero-led cells
    // stay bare.
    EXPECT_NE(bytes.find("\r\n\"'=1+1\",  spaced  ,000123\r\n"), std::string::npos);
}

TEST_F(CsvRowWorkbookTest, TheCsvHoldsTheSameRowsAsTheWorkbook) {
    WriteRows(PathOf("out.csv"));
    WriteRows(PathOf("out.xlsx"));
    const auto records = ReadCsv(PathOf("out.csv"));
    const testing::Workbook workbook = testing::ReadWorkbook(PathOf("out.xlsx"));
    ASSERT_TRUE(workbook.readable) << workbook.error;
    ASSERT_EQ(records.size(), workbook.sheets[0].rows.size());
    for (std::size_t row = 0; row < records.size(); ++row) {
        for (std::size_t column = 0; column < kHeader.size(); ++column) {
            const std::string cell = workbook.sheets[0].At(row + 1, column + 1);
            const std::string shown = cell == "<none>" ? "" : fixtures::Shown(cell);
            // The workbook's text cell keeps a formula-like text as it is; the CSV puts it behind an apostrophe.
            EXPECT_EQ(records[row][column], shown.starts_with('=') ? "'" + shown : shown)
                << "row " << row + 1 << " column " << column + 1;
        }
    }
}

TEST_F(CsvRowWorkbookTest, ManyRowsStayInOneFileWithOneHeader) {
    // The upper-case extension still yields a CSV, since ReadCsv parses it; 20,000 rows plus one
    // header give 20,001 records.
    CreatedWorkbook created = CreateRowWorkbook(PathOf("many.CSV"), Layout(kHeader, 3));
    ASSERT_NE(created.workbook, nullptr);
    for (int number = 1; number <= 20000; ++number) {
        const std::vector<Text> cells = Texts({std::to_string(number), "x", "y"});
        ASSERT_FALSE(created.workbook->AppendRow(cells).has_value());
    }
    ASSERT_FALSE(created.workbook->Commit().has_value());
    const auto records = ReadCsv(PathOf("many.CSV"));
    ASSERT_EQ(records.size(), 20001u);
    EXPECT_EQ(records[0], kHeader);
    EXPECT_EQ(records[20000][0], "20000");
}

TEST_F(CsvRowWorkbookTest, DiscardLeavesAnEarlierFileAndNothingElse) {
    fixtures::WriteFileBytes(PathOf("out.csv"), "earlier");
    {
        CreatedWorkbook created = CreateRowWorkbook(PathOf("out.csv"), Layout(kHeader));
        ASSERT_NE(created.workbook, nullptr);
        for (int number = 1; number <= 30000; ++number) {
            const std::vector<Text> cells = Texts({std::to_string(number), "x", "y"});
            ASSERT_FALSE(created.workbook->AppendRow(cells).has_value());
        }
        // Mid-write the target still holds its old bytes, so the appended rows are kept elsewhere
        // until Commit.
        EXPECT_EQ(FileBytes(PathOf("out.csv")), "earlier");
    }
    EXPECT_EQ(FileBytes(PathOf("out.csv")), "earlier");
    // Only the earlier file remains: whatever the discarded workbook held while writing is gone.
    EXPECT_EQ(FolderListing(directory_.path()), std::set<std::string>{"out.csv"});
}

TEST_F(CsvRowWorkbookTest, NamedSheetsAndCompanionsAreFilesBesideTheRowsSavedOnlyWithThem) {
    // ASSERT failures inside this lambda return from the lambda only, not from the test.
    const auto fill = [](RowWorkbook& workbook) {
        for (const auto& row : kRows) ASSERT_FALSE(workbook.AppendRow(Texts(row)).has_value());
        ASSERT_FALSE(workbook.StartSheet("检验结果", Texts({"档号", "实际"})).has_value());
        ASSERT_FALSE(workbook.AppendRow(Texts({"A002", "缺第0002页"})).has_value());
        // A row of three cells is refused because the sheet started just above has two columns.
        EXPECT_TRUE(workbook.AppendRow(Texts(kRows[0])).has_value()) << "the named sheet has two columns";
        ASSERT_FALSE(workbook.StartSheet("检验汇总", Texts({"结论"})).has_value());
        ASSERT_FALSE(workbook.AppendRow(Texts({"不合格"})).has_value());
        ASSERT_FALSE(workbook.AddCompanionFile(".sha256", "digests\n").has_value());
    };
    {
        CreatedWorkbook discarded = CreateRowWorkbook(PathOf("out.csv"), Layout(kHeader));
        ASSERT_NE(discarded.workbook, nullptr);
        fill(*discarded.workbook);
    }
    // A discarded workbook leaves not even the main file, nor the named sheets or the companion
    // file.
    EXPECT_EQ(FolderListing(directory_.path()), std::set<std::string>{}) << "a discarded run leaves nothing";

    CreatedWorkbook created = CreateRowWorkbook(PathOf("out.csv"), Layout(kHeader));
    ASSERT_NE(created.workbook, nullptr);
    fill(*created.workbook);
    const auto failure = created.workbook->Commit();
    ASSERT_FALSE(failure.has_value()) << failure->reason.Filled();
    // Each named sheet becomes a file "<stem>-<sheet>.csv" and the companion is the stem with its
    // suffix, all appearing only after Commit.
    EXPECT_EQ(FolderListing(directory_.path()),
              (std::set<std::string>{"out.csv", "out-检验结果.csv", "out-检验汇总.csv", "out.sha256"}));
    EXPECT_EQ(ReadCsv(PathOf("out.csv")).size(), kRows.size() + 1);
    EXPECT_EQ(ReadCsv(PathOf("out-检验结果.csv")),
              (std::vector<std::vector<std::string>>{{"档号", "实际"}, {"A002", "缺第0002页"}}));
    // A one-column sheet needs no quoting at all: just the BOM and one CRLF-ended line per record.
    EXPECT_EQ(FileBytes(PathOf("out-检验汇总.csv")), "\xEF\xBB\xBF结论\r\n不合格\r\n");
    EXPECT_EQ(FileBytes(PathOf("out.sha256")), "digests\n");
}

// A field is quoted only for a comma, quote, CR or LF; a first character of =, +, -, @, tab or CR
// adds an apostrophe and quoting, while "a=b", "0-1" and a leading apostrophe stay as they are.
TEST(CsvFieldTest, QuotesOnlyWhatMustBeQuoted) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"cr\r", "\"cr\r\""},
        {"lf\n", "\"lf\n\""},
        {"\"", "\"\"\"\""},
        {" space ", " space "},
        {"中文", "中文"},
        {"=1+2", "\"'=1+2\""},
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        {"+1", "\"'+1\""},
        {"-5", "\"'-5\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"a=b", "a=b"},
        {"0-1", "0-1"},
        {"'quoted", "'quoted"},
    };
    for (const auto& c : cases) {
        // The leading "<" shows that the field is appended to the text already there rather than
        // replacing it.
        std::string out = "<";
        AppendCsvField(out, c.text);
        EXPECT_EQ(out, std::string("<") + c.field) << c.text;
    }
}

// What a spreadsheet program makes of each cell when it opens the CSV: every
// one stays text, none becomes a formula or a number.
TEST_F(CsvRowWorkbookTest, SpreadsheetsImportFormulaLikeCellsAsText) {
    const std::vector<std::string> hostile = {
        "=1+2.jpg", "=HYPERLINK(\"http://x\",\"y\").jpg", "+1", "-5", "@SUM(1)", "\t=1+2", "\r=1+2", "=2+2",
    };
    CreatedWorkbook created = CreateRowWorkbook(PathOf("out.csv"), Layout({"值"}));
    ASSERT_NE(created.workbook, nullptr) << created.failure.reason.Filled();
    for (const std::string& text : hostile) ASSERT_FALSE(created.workbook->AppendRow(Texts({text})).has_value());
    ASSERT_FALSE(created.workbook->Commit().has_value());

    // Each program imports the file through the helper script, which prints one line per cell
    // holding its row, column, kind and value.
    for (const char* program : {"soffice", "ssconvert"}) {
        const auto imported =
            testing::RunCommand("/usr/bin/python3 " QUILLMERE_SOURCE_DIR "/tests/sheet/csv_cell_kinds.py " +
                                std::string(program) + " " + testing::ShellQuoted(PathOf("out.csv")));
        ASSERT_TRUE(imported.succeeded) << program << ": " << imported.output;
        const std::vector<std::string> cells = imported.Lines();
        // One line more than the hostile cells, for the header cell.
        ASSERT_EQ(cells.size(), hostile.size() + 1) << program << ": " << imported.output;
        // Spreadsheet rows count from 1 and the header takes row 1, so hostile cell number row
        // sits in row row + 2.
        for (std::size_t row = 0; row < hostile.size(); ++row) {
            // [row, column, kind, value]: the kind is "s", text.
            EXPECT_TRUE(cells[row + 1].starts_with("[" + std::to_string(row + 2) + ", 1, \"s\", "))
                << program << " made of " << testing::ShellQuoted(hostile[row]) << ": " << cells[row + 1];
        }
    }
}

}  // namespace
}  // namespace quillmere::sheet
