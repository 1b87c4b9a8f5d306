// The window program's workbooks: saved under the next free name at the
// moment of the save, distinct for runs in the same second, in one process
// or several; nothing stands under any real name before a workbook is
// saved there, and an existing file is never replaced.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sheet/staged_file.h"
#include "sheet/workbook_makers.h"
#include "tests/sheet/row_workbook_fixtures.h"
#include "tests/support/temp_directory.h"
#include "tests/support/workbook_reader.h"

namespace quillmere::sheet {
namespace {

using fixtures::FolderListing;

// The names in folder that are not staged (hidden, in-progress) files.
std::set<std::string> VisibleNames(const std::string& folder) {
    std::set<std::string> names;
    for (const std::string& name : FolderListing(folder)) {
        if (!IsStagedFileName(name)) names.insert(name);
    }
    return names;
}

class FreshNameTest : public ::testing::Test {
protected:
    std::string Stem() const { return directory_.path() + "/图片-元数据-20261210-142000"; }
    WorkbookLayout Layout() const { return fixtures::Layout(fixtures::ThreeTitles()); }

    testing::TempDirectory directory_;
};

// Four workbooks are created before any is committed, so at first all four aim at the same plain
// name, and only the order of the commits can set them apart.
TEST_F(FreshNameTest, EachSaveTakesTheNextFreeNameAndNoneIsTakenBefore) {
    std::vector<CreatedWorkbook> workbooks;
    for (int run = 1; run <= 4; ++run) {
        workbooks.push_back(CreateWorkbookUnderFreshName(Stem(), Layout()));
        // A null workbook means creation failed, and the filled-in reason is printed to say why.
        ASSERT_NE(workbooks.back().workbook, nullptr) << workbooks.back().failure.reason.Filled();
        const std::vector<Text> row = fixtures::Texts(fixtures::NumberedRow(run));
        ASSERT_FALSE(workbooks.back().workbook->AppendRow(row).has_value());
    }
    // Four entries, yet the next check finds no visible name: each uncommitted workbook exists
    // only as a staged file.
    EXPECT_EQ(FolderListing(directory_.path()).size(), 4u);
    EXPECT_TRUE(VisibleNames(directory_.path()).empty()) << "a file stands under a real name before its save";
    // Suffixes start at -2; the plain name counts as the first.
    const std::vector<std::string> expected = {Stem() + ".xlsx", Stem() + "-2.xlsx", Stem() + "-3.xlsx",
                                               Stem() + "-4.xlsx"};
    for (std::size_t run = 0; run < workbooks.size(); ++run) {
        RowWorkbook& workbook = *workbooks[run].workbook;
        // Path still reports the plain name for runs 2 to 4, because the fresh name is chosen only
        // inside Commit.
        EXPECT_EQ(workbook.Path(), Stem() + ".xlsx") << "the name asked for, until the save";
        // Commits go in creation order, so run index 0 takes the plain name and index 3 takes -4.
        ASSERT_FALSE(workbook.Commit().has_value());
        EXPECT_EQ(workbook.Path(), expected[run]);
        // Row 1 holds the titles, so At(2, 1) is the first appended cell; index 0 was filled from
        // NumberedRow(1) and must read "A1".
        EXPECT_EQ(testing::ReadWorkbook(expected[run]).sheets.at(0).At(2, 1), "A" + std::to_string(run + 1));
    }
    // The count is still four, so each staged file became its saved workbook with nothing added or
    // left over.
    EXPECT_EQ(FolderListing(directory_.path()).size(), 4u) << "a staged file stayed behind";
}

TEST_F(FreshNameTest, AnExistingFileIsNeverReplacedOrRemoved) {
    // The plain name is already occupied.
    fixtures::WriteFileBytes(Stem() + ".xlsx", "someone's workbook");
    // The -2 name is taken by a dangling link; the name counts as taken even though its target
    // does not exist.
    ASSERT_EQ(::symlink("nowhere.xlsx", (Stem() + "-2.xlsx").c_str()), 0);
    CreatedWorkbook created = CreateWorkbookUnderFreshName(Stem(), Layout());
    ASSERT_NE(created.workbook, nullptr) << created.failure.reason.Filled();
    ASSERT_FALSE(created.workbook->Commit().has_value());
    // Both occupied names are skipped, so the first free name is -3.
    EXPECT_EQ(created.workbook->Path(), Stem() + "-3.xlsx");
    EXPECT_EQ(fixtures::FileBytes(Stem() + ".xlsx"), "someone's workbook");
    char target[64] = {};
    // readlink returns the length of the target, and "nowhere.xlsx" is 12 bytes, so 12 means the
    // link still points where it did; the minus one keeps the zeroed last byte as a terminator.
    EXPECT_EQ(::readlink((Stem() + "-2.xlsx").c_str(), target, sizeof target - 1), 12) << "the link was replaced";
    EXPECT_TRUE(testing::ReadWorkbook(Stem() + "-3.xlsx").readable);
}

// The companion follows the workbook's fresh name; when it cannot be saved
// there, the workbook's name is free again and nothing else changed.
TEST_F(FreshNameTest, ACompanionThatCannotTakeItsNameFreesTheWorkbooksNameAgain) {
    // With the plain name taken, the workbook will go for -2.
    fixtures::WriteFileBytes(Stem() + ".xlsx", "someone's workbook");
    // A folder blocks the companion's -2 name; the file inside it lets the test prove the folder's
    // content is untouched.
    ASSERT_EQ(::mkdir((Stem() + "-2.sha256").c_str(), 0755), 0);
    fixtures::WriteFileBytes(Stem() + "-2.sha256/inside", "someone's folder");
    CreatedWorkbook created = CreateWorkbookUnderFreshName(Stem(), Layout());
    ASSERT_NE(created.workbook, nullptr) << created.failure.reason.Filled();
    // The companion is only recorded here; it gets its final name at Commit, from the name the
    // workbook took.
    ASSERT_FALSE(created.workbook->AddCompanionFile(".sha256", "digests\n").has_value());
    const auto failure = created.workbook->Commit();
    ASSERT_TRUE(failure.has_value());
    // The failure names the companion's -2 path, which shows the companion followed the workbook's
    // chosen name.
    EXPECT_EQ(failure->path, Stem() + "-2.sha256");
    // FolderListing returns bare names, so the stem's last component is cut off after the
    // directory and its slash.
    const std::string folderName = Stem().substr(directory_.path().size() + 1);
    // Only the two entries made beforehand remain, so the -2.xlsx the workbook had taken was
    // removed again and no staged file stayed.
    EXPECT_EQ(FolderListing(directory_.path()),
              (std::set<std::string>{folderName + ".xlsx", folderName + "-2.sha256"}));
    EXPECT_EQ(fixtures::FileBytes(Stem() + ".xlsx"), "someone's workbook");
    EXPECT_EQ(fixtures::FileBytes(Stem() + "-2.sha256/inside"), "someone's folder");
}

TEST_F(FreshNameTest, ManyProcessesSavingAtOnceNeverShareAName) {
    // 6 processes times 25 saves each gives 150 names expected in all.
    constexpr int kProcesses = 6;
    constexpr int kEach = 25;
    // Every child writes its list into one shared pipe, and the parent collects all of them.
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // fork copies the test process; the child branch saves and reports, and the parent only
        // collects.
        if (child == 0) {
            ::close(pipes[0]);
            std::string taken;
            for (int i = 0; i < kEach; ++i) {
                CreatedWorkbook created = CreateWorkbookUnderFreshName(Stem(), Layout());
                const bool saved = created.workbook && !created.workbook->Commit().has_value();
                // A failed save still adds a line, "<failed>", so the total stays 150 and the
                // failure shows up in the count check.
                taken += (saved ? created.workbook->Path() : std::string("<failed>")) + "\n";
            }
            // _exit is needed here: without it the child would leave the if and go on forking and
            // asserting as if it were the parent; status 2 marks a failed write.
            if (::write(pipes[1], taken.data(), taken.size()) < 0) ::_exit(2);
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(pipes[1]);
    std::string all;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipes[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<std::size_t>(got));
    ::close(pipes[0]);
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // A status of zero means the child got through its loop and its single write.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::multiset<std::string> names;
    // Each newline-terminated piece is one saved path, or the failure marker.
    for (std::size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
        names.insert(all.substr(at, end - at));
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kProcesses * kEach));
    EXPECT_EQ(names.count("<failed>"), 0u);
    // Collapsing the multiset into a set removes duplicates, so equal sizes mean no name was
    // handed out twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "a name was given twice";
    // One file per name means no save replaced another's file and no staged file stayed.
    EXPECT_EQ(FolderListing(directory_.path()).size(), names.size()) << "a workbook was replaced or a file left";
}

TEST_F(FreshNameTest, TwoWorkbooksStartedInOneSecondAreSavedUnderTwoNames) {
    // Both workbooks exist before either is saved, so creation order does not fix their names.
    CreatedWorkbook first = CreateWorkbookUnderFreshName(Stem(), Layout());
    CreatedWorkbook second = CreateWorkbookUnderFreshName(Stem(), Layout());
    ASSERT_NE(first.workbook, nullptr) << first.failure.reason.Filled();
    ASSERT_NE(second.workbook, nullptr) << second.failure.reason.Filled();
    const std::vector<Text> one = fixtures::Texts(fixtures::NumberedRow(1));
    const std::vector<Text> two = fixtures::Texts(fixtures::NumberedRow(2));
    ASSERT_FALSE(first.workbook->AppendRow(one).has_value());
    ASSERT_FALSE(second.workbook->AppendRow(two).has_value());
    // The one that finishes first takes the plain name.
    ASSERT_FALSE(second.workbook->Commit().has_value());
    ASSERT_FALSE(first.workbook->Commit().has_value());
    EXPECT_EQ(second.workbook->Path(), Stem() + ".xlsx");
    EXPECT_EQ(first.workbook->Path(), Stem() + "-2.xlsx");
    // The first workbook's row "A1" is under -2, so each file's content stays with its own
    // workbook and not with the name order.
    EXPECT_EQ(testing::ReadWorkbook(first.workbook->Path()).sheets.at(0).At(2, 1), "A1");
    EXPECT_EQ(testing::ReadWorkbook(second.workbook->Path()).sheets.at(0).At(2, 1), "A2");
    EXPECT_EQ(FolderListing(directory_.path()).size(), 2u);
}

TEST_F(FreshNameTest, AFileSavedBesideTheWorkbookFollowsTheNameItTook) {
    CreatedWorkbook first = CreateWorkbookUnderFreshName(Stem(), Layout());
    CreatedWorkbook second = CreateWorkbookUnderFreshName(Stem(), Layout());
    ASSERT_NE(first.workbook, nullptr) << first.failure.reason.Filled();
    ASSERT_NE(second.workbook, nullptr) << second.failure.reason.Filled();
    // Both companions are added before either commit, using the same extension.
    ASSERT_FALSE(first.workbook->AddCompanionFile(".sha256", "first\n").has_value());
    ASSERT_FALSE(second.workbook->AddCompanionFile(".sha256", "second\n").has_value());
    // Companions stay staged too until their workbook is committed.
    EXPECT_TRUE(VisibleNames(directory_.path()).empty());
    ASSERT_FALSE(first.workbook->Commit().has_value());
    ASSERT_FALSE(second.workbook->Commit().has_value());
    // Each companion takes its workbook's name: the plain .sha256 goes with the plain .xlsx, and
    // -2 with -2.
    EXPECT_EQ(VisibleNames(directory_.path()),
              (std::set<std::string>{"图片-元数据-20261210-142000.xlsx", "图片-元数据-20261210-142000.sha256",
                                     "图片-元数据-20261210-142000-2.xlsx", "图片-元数据-20261210-142000-2.sha256"}));
    EXPECT_EQ(fixtures::FileBytes(Stem() + ".sha256"), "first\n") << "the second run replaced the first's file";
    EXPECT_EQ(fixtures::FileBytes(Stem() + "-2.sha256"), "second\n");
    EXPECT_EQ(FolderListing(directory_.path()).size(), 4u) << "a staged file stayed behind";
}

TEST_F(FreshNameTest, AWorkbookNotSavedLeavesNothing) {
    {
        CreatedWorkbook created = CreateWorkbookUnderFreshName(Stem(), Layout());
        ASSERT_NE(created.workbook, nullptr);
        // A freshly created workbook already has its one staged file on disk.
        EXPECT_EQ(FolderListing(directory_.path()).size(), 1u) << "only the file being built";
        created.workbook->Discard();
        EXPECT_TRUE(FolderListing(directory_.path()).empty());
    }
    {
        // This workbook goes out of scope unsaved and without Discard, so its destructor alone
        // must remove the staged file.
        CreatedWorkbook dropped = CreateWorkbookUnderFreshName(Stem(), Layout());
        ASSERT_NE(dropped.workbook, nullptr);
    }
    EXPECT_TRUE(FolderListing(directory_.path()).empty()) << "a workbook destroyed unsaved left a file";
    // After two unsaved workbooks the plain name is still free.
    CreatedWorkbook again = CreateWorkbookUnderFreshName(Stem(), Layout());
    ASSERT_NE(again.workbook, nullptr);
    ASSERT_FALSE(again.workbook->Commit().has_value());
    EXPECT_EQ(again.workbook->Path(), Stem() + ".xlsx");
}

TEST_F(FreshNameTest, AWorkbookInAMissingFolderFailsNamingTheFile) {
    // Creation fails at once when the folder does not exist.
    const CreatedWorkbook created = CreateWorkbookUnderFreshName(directory_.path() + "/missing/x", Layout());
    EXPECT_EQ(created.workbook, nullptr);
    // The failure reports the stem with ".xlsx" added, which is the name that was asked for.
    EXPECT_EQ(created.failure.path, directory_.path() + "/missing/x.xlsx");
    EXPECT_EQ(created.failure.reason.Filled(), "文件夹不存在");
}

}  // namespace
}  // namespace quillmere::sheet
