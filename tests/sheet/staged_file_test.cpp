// The hidden file a workbook is built in: a name that any file system
// takes, removed by the next run when its own run was killed outright
// (never while its run lives, never another program's file), found through
// its folder even after the folder was renamed, and failures named as the
// user would describe them.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sheet/staged_file.h"
#include "sheet/temporary_file_registry.h"
#include "sheet/workbook_makers.h"
#include "tests/sheet/row_workbook_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/workbook_reader.h"

namespace quillmere::sheet {
namespace {

using fixtures::FolderListing;

// Whether bytes are well-formed UTF-8 (shortest forms, no surrogates).
bool IsUtf8(const std::string& bytes) {
    // Walks one character at a time. The lead byte fixes the length and the allowed range of the
    // second byte, and every later byte must lie in 0x80..0xBF.
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        const unsigned char lead = byte(at);
        std::size_t length = 1;
        // This is the default second-byte range; the branches below narrow it for the four leads
        // whose ranges differ.
        unsigned low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // This branch is reached for leads 0xC2..0xDF. The leads 0xC0 and 0xC1 fall to the
            // final else, since they could only start overlong forms.
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After 0xE0, a second byte below 0xA0 would be overlong. After 0xED, one above 0x9F
            // would encode a surrogate, so \xED\xA0\x80 is rejected.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // After 0xF0 the second byte must be at least 0x90 to avoid overlong forms, and after
            // 0xF4 at most 0x8F to stay within U+10FFFF.
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            // Continuation bytes and 0xF5..0xFF are never valid lead bytes.
            return false;
        }
        // The length test comes first, so a character cut at the end, such as a lone 0xE6, returns
        // false without reading past the string.
        if (at + length > bytes.size() || byte(at + 1) < low || byte(at + 1) > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return false;
        }
        at += length;
    }
    return true;
}

std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Keeps only names that IsStagedFileName accepts, so the output's real name and unrelated files
// drop out; the tests compare these sets before and after a run.
std::set<std::string> StagedNames(const std::string& folder) {
    std::set<std::string> names;
    for (const std::string& name : FolderListing(folder)) {
        if (IsStagedFileName(name)) names.insert(name);
    }
    return names;
}

// A workbook at path with rows rows appended, not saved.
CreatedWorkbook OpenWithRows(const std::string& path, int rows) {
    // Row 1 holds the three titles. The workbook comes back open and unsaved, so its staged file
    // exists but the real name does not yet.
    CreatedWorkbook created = CreateRowWorkbook(path, fixtures::Layout(fixtures::ThreeTitles()));
    if (!created.workbook) return created;
    for (int number = 1; number <= rows; ++number) {
        const std::vector<Text> row = fixtures::Texts(fixtures::NumberedRow(number));
        // On the first append failure the workbook is dropped and its failure returned, so callers
        // need only check created.workbook.
        if (auto failure = created.workbook->AppendRow(row)) return {nullptr, *failure};
    }
    return created;
}

// Every row 2.. of the workbook's first sheet holds NumberedRow(row - 1).
::testing::AssertionResult HoldsRowsInOrder(const std::string& path, int rows) {
    const testing::Workbook read = testing::ReadWorkbook(path);
    if (!read.readable || read.sheets.empty()) return ::testing::AssertionFailure() << "unreadable: " << read.error;
    const testing::WorkbookSheet& sheet = read.sheets[0];
    // Row 1 holds the titles, so n data rows make n + 1 sheet rows.
    if (sheet.rows.size() != static_cast<std::size_t>(rows) + 1) {
        return ::testing::AssertionFailure() << sheet.rows.size() - 1 << " rows, not " << rows;
    }
    for (int number = 1; number <= rows; ++number) {
        // Rows and columns count from 1. Data row n sits on sheet row n + 1 and its first cell
        // reads A followed by n; for example, row 3 sits on sheet row 4 as A3.
        if (sheet.At(static_cast<std::size_t>(number) + 1, 1) != "A" + std::to_string(number)) {
            return ::testing::AssertionFailure() << "row " << number << " holds " << sheet.At(number + 1, 1);
        }
    }
    return ::testing::AssertionSuccess();
}

// Each test gets its own TempDirectory, so folder listings start empty.
class StagedFileTest : public ::testing::Test {
protected:
    std::string Folder() const { return directory_.path(); }

    testing::TempDirectory directory_;
};

TEST_F(StagedFileTest, HiddenNamesFitAFileNameAndKeepWholeCharacters) {
    // Names up to the longest a file name may be, shifted by a byte or two
    // so that the hidden name's cut falls at each place in a character.
    const std::vector<std::string> names = {
        "out.xlsx",
        Repeated("图", 83) + ".xlsx",
        "a" + Repeated("图", 82) + ".xlsx",
        "ab" + Repeated("图", 82) + ".csv",
        Repeated("档案", 41) + "😀.xlsx",
        Repeated("x", 250) + ".xlsx",
    };
    // Each 图 takes three bytes in UTF-8, so the names besides out.xlsx run 254, 252, 252, 255 and
    // 255 bytes long.
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::string& name = names[index];
        SCOPED_TRACE(std::to_string(name.size()) + " bytes: " + name);
        ASSERT_LE(name.size(), kLongestFileName);
        // A separate numbered folder per name keeps each StagedNames result to this run's file
        // alone.
        const std::string folder = Folder() + "/" + std::to_string(index);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        CreatedWorkbook created = OpenWithRows(folder + "/" + name, 3);
        ASSERT_NE(created.workbook, nullptr) << created.failure.reason.Filled();
        const std::set<std::string> staged = StagedNames(folder);
        ASSERT_EQ(staged.size(), 1u);
        // Before Commit the folder holds the staged file and nothing under the real name.
        EXPECT_EQ(FolderListing(folder), staged) << "a file under the real name before the save";
        const std::string& hidden = *staged.begin();
        EXPECT_LE(hidden.size(), kLongestFileName);
        // The staged name must stay within the file-name limit and must not end in a split
        // multi-byte character.
        EXPECT_TRUE(IsUtf8(hidden)) << hidden;
        // The staged name starts with a dot and the first two bytes of the real name. For the 图
        // names those two bytes are only part of one character, which the hidden name must carry
        // whole.
        EXPECT_EQ(hidden.compare(0, 3, "." + name.substr(0, 2)), 0) << hidden;
        ASSERT_FALSE(created.workbook->Commit().has_value());
        // After Commit only the real name is left, so the staged file has been turned into it or
        // removed.
        EXPECT_EQ(FolderListing(folder), std::set<std::string>{name});
    }
}

// At 257 and 256 bytes these are one or two bytes past the longest names above. Creation refuses
// them before making any file, with the reason FailureReason gives for ENAMETOOLONG.
TEST_F(StagedFileTest, ANameLongerThanAFileNameFailsAtCreateAsTooLong) {
    for (const std::string& name : {Repeated("图", 84) + ".xlsx", Repeated("x", 252) + ".csv"}) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        const CreatedWorkbook created =
            CreateRowWorkbook(Folder() + "/" + name, fixtures::Layout(fixtures::ThreeTitles()));
        EXPECT_EQ(created.workbook, nullptr);
        EXPECT_EQ(created.failure.path, Folder() + "/" + name);
        EXPECT_EQ(created.failure.reason.Filled(), "文件名过长");
        EXPECT_TRUE(FolderListing(Folder()).empty());
    }
}

TEST_F(StagedFileTest, AKilledRunsFilesAreRemovedByTheNextRunAndOthersStay) {
    // A live run in another process, waiting to save until told.
    int ready[2];
    int go[2];
    // ready carries one byte from the child once its workbook is open; go carries one byte back to
    // let it commit.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t live = ::fork();
    ASSERT_GE(live, 0);
    // The child keeps only ready's write end and go's read end. It sends y or n, then waits for
    // go, and exits 3 if the pipe fails, 0 if Commit succeeded and 1 otherwise.
    if (live == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        CreatedWorkbook created = OpenWithRows(Folder() + "/live.xlsx", 500);
        char byte = created.workbook ? 'y' : 'n';
        if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(3);
        ::_exit(created.workbook && !created.workbook->Commit().has_value() ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char byte = 0;
    // Blocks until the live run has appended its 500 rows, so its staged file exists before any
    // killed run starts.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    const std::set<std::string> liveFiles = StagedNames(Folder());
    ASSERT_EQ(liveFiles.size(), 1u);

    // Runs killed outright, as by SIGKILL or a power cut: mid-rows, and the
    // window's kind that has not yet taken its name. Each new run removes
    // what the one killed before it left, and nothing of the live run.
    std::set<std::string> killedFiles;
    // With false, the child opens killed.xlsx through OpenWithRows; with true, it creates window
    // through CreateWorkbookUnderFreshName. Either way it appends 300 more rows and raises
    // SIGKILL, so no handler or destructor runs and its staged file stays behind.
    for (const bool fresh : {false, true}) {
        const testing::ChildOutcome killed = testing::RunInChild([&] {
            CreatedWorkbook created =
                fresh ? CreateWorkbookUnderFreshName(Folder() + "/window", fixtures::Layout(fixtures::ThreeTitles()))
                      : OpenWithRows(Folder() + "/killed.xlsx", 2000);
            if (!created.workbook) return created.failure.reason.Filled();
            for (int number = 1; number <= 300; ++number) {
                const std::vector<Text> row = fixtures::Texts(fixtures::NumberedRow(number));
                // Append failures are ignored, because only the leftover staged file matters here.
                static_cast<void>(created.workbook->AppendRow(row));
            }
            ::raise(SIGKILL);
            return std::string("not killed");
        });
        ASSERT_EQ(killed.signal, SIGKILL) << killed.result;
        std::set<std::string> staged = StagedNames(Folder());
        // Exactly two must remain. On the second pass, creating the fresh-name workbook removed
        // what the first killed run left, while the live run's file survived.
        ASSERT_EQ(staged.size(), 2u) << "the live run's and the last killed run's";
        ASSERT_EQ(staged.count(*liveFiles.begin()), 1u);
        staged.erase(*liveFiles.begin());
        // Each killed run must leave a name not seen before.
        EXPECT_EQ(killedFiles.count(*staged.begin()), 0u);
        killedFiles.insert(*staged.begin());
    }
    // Files of other programs that look alike, and a link of our form that
    // must not be followed to the unlocked file it names.
    const std::string outside = Folder() + "-outside" + ".x.ABCDEFGHIJ.quillmere";
    fixtures::WriteFileBytes(outside, "not in the folder");
    // Each name breaks the staged form in one way: another suffix, nine letters instead of ten, a
    // character after the suffix, or no leading dot. The count of four below shows StagedNames
    // rejects them all.
    const std::vector<std::string> others = {".killed.xlsx.tmp", ".killed.xlsx.ABCDEFGHI.quillmere",
                                             ".killed.xlsx.ABCDEFGHIJ.quillmerex", "killed.xlsx.ABCDEFGHIJ.quillmere"};
    for (const std::string& name : others) fixtures::WriteFileBytes(Folder() + "/" + name, "another program's");
    // The link and the folder do have the staged form, so they are counted, yet neither may be
    // removed.
    ASSERT_EQ(::symlink(outside.c_str(), (Folder() + "/.link.ABCDEFGHIJ.quillmere").c_str()), 0);
    ASSERT_EQ(::mkdir((Folder() + "/.dir.ABCDEFGHIJ.quillmere").c_str(), 0755), 0);
    const std::set<std::string> before = StagedNames(Folder());
    ASSERT_EQ(before.size(), 4u) << "the live and the last killed run's, the link and the folder";

    // Creating this workbook is what sweeps away the killed runs' files.
    CreatedWorkbook next = OpenWithRows(Folder() + "/next.xlsx", 10);
    ASSERT_NE(next.workbook, nullptr) << next.failure.reason.Filled();
    std::set<std::string> expected = liveFiles;
    expected.insert(".link.ABCDEFGHIJ.quillmere");
    expected.insert(".dir.ABCDEFGHIJ.quillmere");
    std::set<std::string> after = StagedNames(Folder());
    // Four again: the live run's file, the link, the folder and this run's own staged file, with
    // both killed runs' files gone.
    ASSERT_EQ(after.size(), 4u) << "the killed runs' files stayed, or the live run's went";
    for (const std::string& name : expected) EXPECT_EQ(after.count(name), 1u) << name;
    for (const std::string& name : others) {
        EXPECT_EQ(fixtures::FileBytes(Folder() + "/" + name), "another program's") << name;
    }
    EXPECT_EQ(fixtures::FileBytes(outside), "not in the folder");
    ::unlink(outside.c_str());

    // Only now may the live run save; it must find its staged file intact and write all 500 rows.
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(live, &status, 0), live);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the live run could not save";
    EXPECT_TRUE(HoldsRowsInOrder(Folder() + "/live.xlsx", 500));
    ASSERT_FALSE(next.workbook->Commit().has_value());
    EXPECT_TRUE(HoldsRowsInOrder(Folder() + "/next.xlsx", 10));
    ::close(ready[0]);
    ::close(go[1]);
}

// In each case the folder is renamed after 50 rows, and the run then either commits or discards.
TEST_F(StagedFileTest, AFolderRenamedDuringTheRunFailsTheSaveAndKeepsNothingInIt) {
    struct Case {
        const char* name;
        bool fresh;
        bool save;  // else the run is given up
    };
    for (const Case& c : {Case{"out.xlsx", false, true}, Case{"out.csv", false, true}, Case{"window", true, true},
                          Case{"out.xlsx", false, false}, Case{"window", true, false}}) {
        SCOPED_TRACE(std::string(c.name) + (c.save ? " saved" : " given up"));
        const std::string folder = Folder() + "/batch";
        const std::string moved = Folder() + "/moved";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        CreatedWorkbook created =
            c.fresh ? CreateWorkbookUnderFreshName(folder + "/" + c.name, fixtures::Layout(fixtures::ThreeTitles()))
                    : OpenWithRows(folder + "/" + c.name, 0);
        ASSERT_NE(created.workbook, nullptr) << created.failure.reason.Filled();
        for (int number = 1; number <= 50; ++number) {
            const std::vector<Text> row = fixtures::Texts(fixtures::NumberedRow(number));
            ASSERT_FALSE(created.workbook->AppendRow(row).has_value());
        }
        ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
        if (c.save) {
            const std::optional<WorkbookFailure> failure = created.workbook->Commit();
            ASSERT_TRUE(failure.has_value()) << "saved where nobody looks";
            // The failure names the original path. For a fresh name, the expected path carries
            // .xlsx after the name given, so window is reported as window.xlsx.
            EXPECT_EQ(failure->path, folder + "/" + c.name + (c.fresh ? ".xlsx" : ""));
            // This is the same reason FailureReason gives for ENOENT and ENOTDIR.
            EXPECT_EQ(failure->reason.Filled(), "文件夹不存在");
        } else {
            created.workbook->Discard();
        }
        // Neither the staged file nor a saved workbook may end up in the renamed folder.
        EXPECT_TRUE(FolderListing(moved).empty()) << "a file was left in the moved folder";
        // rmdir succeeds only on an empty folder, and removing it frees both batch and moved for
        // the next case.
        ASSERT_EQ(::rmdir(moved.c_str()), 0);
    }
}

TEST_F(StagedFileTest, TheSignalCleanupFindsTheFileAfterItsFolderWasRenamed) {
    // In a child, where the registry holds nothing but this run's file.
    const testing::ChildOutcome child = testing::RunInChild([&] {
        const std::string folder = Folder() + "/batch";
        const std::string moved = Folder() + "/moved";
        if (::mkdir(folder.c_str(), 0755) != 0) return std::string("no folder");
        CreatedWorkbook created = OpenWithRows(folder + "/out.xlsx", 20);
        if (!created.workbook) return created.failure.reason.Filled();
        if (::rename(folder.c_str(), moved.c_str()) != 0) return std::string("no rename");
        const std::size_t before = FolderListing(moved).size();
        const std::size_t registered = RemoveRegisteredTemporaryFiles();
        return std::to_string(before) + " " + std::to_string(registered) + " " +
               std::to_string(FolderListing(moved).size());
    });
    ASSERT_TRUE(child.exited);
    // Expected: one staged file in the moved folder before the sweep, one registration removed,
    // and none left after.
    EXPECT_EQ(child.result, "1 1 0");
}

TEST_F(StagedFileTest, AFolderThatMayBeWrittenButNotListedStillSaves) {
    const std::string folder = Folder() + "/drop-box";
    // Mode 0733 lets others write into the folder and pass through it but not list it. chmod
    // repeats the mode because the umask may clear bits from mkdir's.
    ASSERT_EQ(::mkdir(folder.c_str(), 0733), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0733), 0);
    // Root reads any folder; the check runs as an ordinary user then.
    ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
    for (const char* name : {"out.xlsx", "out.csv"}) {
        SCOPED_TRACE(name);
        const testing::ChildOutcome child = testing::RunInChild([&] {
            // setgid comes before setuid because, once the user is changed, the process could no
            // longer change its group.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                return std::string("cannot drop root");
            CreatedWorkbook created = OpenWithRows(folder + "/" + name, 5);
            if (!created.workbook) return created.failure.reason.Filled();
            if (auto failure = created.workbook->Commit()) return failure->reason.Filled();
            return std::string("saved");
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.result, "saved");
    }
    // The parent can list the folder it owns: both saves are there and no staged file is left.
    EXPECT_EQ(FolderListing(folder), (std::set<std::string>{"out.csv", "out.xlsx"}));
    EXPECT_TRUE(HoldsRowsInOrder(folder + "/out.xlsx", 5));
}

TEST_F(StagedFileTest, ALinkToAFileThatIsNotThereIsNamedAsSuch) {
    for (const std::string name : {"out.xlsx", "out.csv"}) {
        SCOPED_TRACE(name);
        const std::string link = Folder() + "/" + name;
        // The relative target resolves inside the test folder and does not exist, so the link
        // dangles.
        ASSERT_EQ(::symlink(("not-yet-" + name).c_str(), link.c_str()), 0);
        const CreatedWorkbook created = CreateRowWorkbook(link, fixtures::Layout(fixtures::ThreeTitles()));
        EXPECT_EQ(created.workbook, nullptr);
        EXPECT_EQ(created.failure.path, link);
        // A dangling link gets its own reason, distinct from the missing-folder one.
        EXPECT_EQ(created.failure.reason.Filled(), "链接指向的文件不存在");
        // The link itself stays and nothing else is created next to it.
        EXPECT_EQ(FolderListing(Folder()), std::set<std::string>{name});
        ASSERT_EQ(::unlink(link.c_str()), 0);
    }
}

}  // namespace
}  // namespace quillmere::sheet
