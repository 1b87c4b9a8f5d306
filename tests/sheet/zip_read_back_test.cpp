// The read-back that stands between a written workbook and its name: the
// file must hold exactly the bytes its writer counted, and they must be a
// whole zip whose local headers agree with its central directory.
#include "sheet/zip_read_back.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include "runtime/file_descriptor.h"
#include "sheet/zip_format.h"
#include "sheet/zip_stream.h"
#include "tests/sheet/row_workbook_fixtures.h"
#include "tests/support/command_output.h"
#include "tests/support/temp_directory.h"

namespace quillmere::sheet {
namespace {

WrittenBytes BytesOf(const std::string& bytes) {
    WrittenBytes written;
    written.Add(bytes);
    return written;
}

class ZipReadBackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two sheets, 301 and 5 rows, as libxlsxwriter writes them: a zip
        // that is not ours reads back just as well.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* workbook = workbook_new_opt(Path().c_str(), &options);
        ASSERT_NE(workbook, nullptr);
        lxw_worksheet* first = workbook_add_worksheet(workbook, "Sheet1");
        lxw_worksheet* second = workbook_add_worksheet(workbook, "Sheet2");
        for (lxw_row_t row = 0; row < 301; ++row) {
            worksheet_write_string(first, row, 0, ("row " + std::to_string(row + 1)).c_str(), nullptr);
            worksheet_write_string(first, row, 1, "值", nullptr);
        }
        for (lxw_row_t row = 0; row < 5; ++row) worksheet_write_string(second, row, 0, "x", nullptr);
        ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
        bytes_ = fixtures::FileBytes(Path());
        ASSERT_GT(bytes_.size(), 1000u);
    }

    std::string Path() const { return directory_.path() + "/book.xlsx"; }

    // The read-back of a file holding bytes, its writer having counted written.
    std::optional<std::string> Check(const std::string& bytes, const WrittenBytes& written) {
        const std::string path = directory_.path() + "/variant.xlsx";
        fixtures::WriteFileBytes(path, bytes);
        const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_TRUE(fd.valid());
        const auto failure = ReadBackZip(fd.get(), written);
        return failure ? std::optional<std::string>(failure->Filled()) : std::nullopt;
    }
    // The same where the writer counted exactly these bytes: only the
    // zip's own structure can fail then.
    std::optional<std::string> CheckStructure(const std::string& bytes) { return Check(bytes, BytesOf(bytes)); }

    // Offsets of the central directory entry for name and of its local header.
    struct Located {
        std::size_t directoryEntry = 0;
        std::size_t header = 0;
        std::size_t data = 0;
    };
    Located Locate(const std::string& name) const {
        const auto* at = reinterpret_cast<const unsigned char*>(bytes_.data());
        for (std::size_t entry = bytes_.find("PK\x01\x02"); entry != std::string::npos;
             entry = bytes_.find("PK\x01\x02", entry + 4)) {
            if (zip::Load16(at + entry + zip::central::kNameLengthAt) != name.size() ||
                bytes_.compare(entry + zip::central::kSize, name.size(), name) != 0) {
                continue;
            }
            Located located;
            located.directoryEntry = entry;
            located.header = zip::Load32(at + entry + zip::central::kLocalOffsetAt);
            located.data = located.header + zip::local::kSize +
                           zip::Load16(at + located.header + zip::local::kNameLengthAt) +
                           zip::Load16(at + located.header + zip::local::kExtraLengthAt);
            return located;
        }
        ADD_FAILURE() << name << " not found";
        return {};
    }

    testing::TempDirectory directory_;
    std::string bytes_;
};

TEST_F(ZipReadBackTest, AWholeWorkbookReadsBack) {
    const auto failure = Check(bytes_, BytesOf(bytes_));
    EXPECT_FALSE(failure.has_value()) << *failure;
}

TEST_F(ZipReadBackTest, AWorkbookCutAnywhereIsRefused) {
    for (const std::size_t keep : {std::size_t{0}, std::size_t{10}, std::size_t{200}, bytes_.size() / 2,
                                   bytes_.size() - 100, bytes_.size() - 22, bytes_.size() - 1}) {
        SCOPED_TRACE("kept " + std::to_string(keep) + " of " + std::to_string(bytes_.size()) + " bytes");
        const auto failure = Check(bytes_.substr(0, keep), BytesOf(bytes_));
        ASSERT_TRUE(failure.has_value());
        EXPECT_NE(failure->find("文件长度为" + std::to_string(keep) + "字节"), std::string::npos) << *failure;
        // Even had the writer itself stopped there, what is left is no zip.
        EXPECT_TRUE(CheckStructure(bytes_.substr(0, keep)).has_value());
    }
}

TEST_F(ZipReadBackTest, AChangedByteAnywhereIsRefused) {
    const Located sheet = Locate("xl/worksheets/sheet1.xml");
    for (const std::size_t offset : {std::size_t{0}, sheet.header + 14, sheet.data, sheet.data + 100,
                                     sheet.directoryEntry + 20, bytes_.size() - 1}) {
        SCOPED_TRACE("byte " + std::to_string(offset));
        std::string changed = bytes_;
        changed[offset] = static_cast<char>(changed[offset] ^ 0x20);
        const auto failure = Check(changed, BytesOf(bytes_));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, "读回校验失败：磁盘上的内容与写入的不同");
    }
}

TEST_F(ZipReadBackTest, ALocalHeaderThatDisagreesWithTheDirectoryIsRefused) {
    const Located styles = Locate("xl/styles.xml");
    const struct {
        const char* what;
        std::size_t at;
    } fields[] = {
        {"CRC in the directory", styles.directoryEntry + zip::central::kCrcAt},
        {"CRC in the local header", styles.header + zip::local::kCrcAt},
        {"size in the local header", styles.header + zip::local::kSizeAt},
        {"compressed size in the directory", styles.directoryEntry + zip::central::kCompressedSizeAt},
        {"name in the local header", styles.header + zip::local::kSize + 3},
        {"local header's signature", styles.header},
        {"local header's offset", styles.directoryEntry + zip::central::kLocalOffsetAt},
    };
    for (const auto& field : fields) {
        SCOPED_TRACE(field.what);
        std::string changed = bytes_;
        changed[field.at] = static_cast<char>(changed[field.at] ^ 1);
        const auto failure = CheckStructure(changed);
        ASSERT_TRUE(failure.has_value());
        EXPECT_NE(failure->find("读回校验失败"), std::string::npos) << *failure;
    }
}

TEST_F(ZipReadBackTest, BytesOutsideTheEntriesAreRefused) {
    EXPECT_TRUE(CheckStructure("junk" + bytes_).has_value()) << "before the first entry";
    const std::size_t directory = bytes_.find("PK\x01\x02");
    std::string between = bytes_;
    between.insert(directory, "junk");
    EXPECT_TRUE(CheckStructure(between).has_value()) << "between the last entry and the directory";
}

// Archives past the plain zip limits: one with more entries than the end
// record counts, one whose entry is larger than 4 GiB. Python's zipfile
// checks our zip64 records independently, and the stream's own count of
// its bytes is the file's.
TEST(ZipReadBackZip64Test, ArchivesPastThePlainLimitsReadBackAndPythonAgrees) {
    testing::TempDirectory directory;
    const struct {
        const char* what;
        int entries;
        std::uint64_t bytesInFirst;
    } cases[] = {
        {"65,536 entries", 65536, 0},
        {"an entry of 4 GiB and 1 MiB", 1, (std::uint64_t{4} << 30) + (1u << 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = directory.path() + "/big.zip";
        const FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd.valid());
        WrittenBytes written;
        {
            ZipStream zip(fd.get(), 1);
            const std::string zeros(1u << 20, '\0');
            for (int entry = 0; entry < c.entries; ++entry) {
                ASSERT_EQ(zip.StartEntry("part" + std::to_string(entry) + ".bin"), 0);
                for (std::uint64_t put = 0; entry == 0 && put < c.bytesInFirst; put += zeros.size()) {
                    ASSERT_EQ(zip.Write(zeros), 0);
                }
                ASSERT_EQ(zip.FinishEntry(), 0);
            }
            ASSERT_EQ(zip.Finish(), 0);
            written = zip.Written();
        }
        const auto failure = ReadBackZip(fd.get(), written);
        EXPECT_FALSE(failure.has_value()) << failure->Filled();
        const auto python = testing::RunCommand(
            "/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
            "print(len(z.infolist()), z.infolist()[0].file_size, z.testzip())' " +
            testing::ShellQuoted(path));
        EXPECT_EQ(python.output, std::to_string(c.entries) + " " + std::to_string(c.bytesInFirst) + " None\n");
        // Cut in its directory, it is refused.
        ASSERT_EQ(::ftruncate(fd.get(), ::lseek(fd.get(), 0, SEEK_END) - 30), 0);
        EXPECT_TRUE(ReadBackZip(fd.get(), written).has_value());
    }
}

// The patchable start of an entry lies in the file as it stands, changed
// in place before the entry ends: the entry inflates to the patched bytes
// with the CRC its headers give, and the stream's count of its bytes
// stays the file's.
TEST(ZipStreamTest, PatchedBytesInflateAsPatchedAndTheCountFollows) {
    testing::TempDirectory directory;
    const std::string path = directory.path() + "/patched.zip";
    const FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.valid());
    std::string rest;
    for (int line = 0; line < 5000; ++line) rest += "line " + std::to_string(line) + "\n";
    WrittenBytes written;
    {
        ZipStream zip(fd.get(), 1);
        ASSERT_EQ(zip.StartEntry("patched.txt"), 0);
        ASSERT_EQ(zip.WritePatchable("head: ????\n"), 0);
        ASSERT_EQ(zip.Write(rest), 0);
        EXPECT_NE(zip.Patch(8, "too long"), 0) << "a patch past the patchable bytes";
    }
    {
        ZipStream zip(fd.get(), 1);
        ASSERT_EQ(zip.StartEntry("patched.txt"), 0);
        ASSERT_EQ(zip.WritePatchable("head: ????\n"), 0);
        ASSERT_EQ(zip.Write(rest), 0);
        ASSERT_EQ(zip.Patch(6, "done"), 0);
        ASSERT_EQ(zip.FinishEntry(), 0);
        ASSERT_EQ(zip.StartEntry("plain.txt"), 0);
        ASSERT_EQ(zip.Write("plain"), 0);
        ASSERT_EQ(zip.FinishEntry(), 0);
        ASSERT_EQ(zip.Finish(), 0);
        written = zip.Written();
    }
    ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(written.size)), 0);
    EXPECT_FALSE(ReadBackZip(fd.get(), written).has_value());
    const auto python = testing::RunCommand(
        "/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "print(z.testzip(), z.read(\"patched.txt\") == b\"head: done\\n\" + sys.argv[2].encode(), "
        "z.read(\"plain.txt\"))' " +
        testing::ShellQuoted(path) + " " + testing::ShellQuoted(rest));
    EXPECT_EQ(python.output, "None True b'plain'\n");
}

}  // namespace
}  // namespace quillmere::sheet
