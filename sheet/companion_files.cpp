/*
 * Stages, checks and renames the files saved beside a workbook. Add writes each one whole into its
 * own StagedFile and records its bytes in WrittenBytes; Verify later syncs each file and reads it
 * back against that record. Follow renames them after the workbook as saved, and GroupMembers
 * hands out pointers into files_ for a group commit, so files_ must not change until that commit
 * ends.
 */
#include "sheet/companion_files.h"

#include <utility>

#include "runtime/path_parts.h"
#include "runtime/write_all.h"
#include "sheet/failure_reason.h"

namespace quillmere::sheet {

std::string CompanionPath(const std::string& workbookPath, std::string_view suffix) {
    const std::size_t nameStart = FolderPrefixOf(workbookPath).size();
    const std::size_t dot = workbookPath.rfind('.');
    // A leading dot is part of a hidden file's name, not an extension.
    const std::size_t stemEnd = dot != std::string::npos && dot > nameStart ? dot : workbookPath.size();
    return workbookPath.substr(0, stemEnd) + std::string(suffix);
}

std::optional<WorkbookFailure> CompanionFiles::Add(const std::string& path, std::string_view contents) {
    int error = 0;
    StagedFile staged = StagedFile::Create(path, error);
    // On failure nothing is added to files_; files staged earlier stay staged.
    if (!staged.IsOpen()) return WorkbookFailure{path, FailureReason(error)};
    if (const int written = WriteAll(staged.Descriptor(), contents); written != 0) {
        return WorkbookFailure{path, FailureReason(written)};
    }
    WrittenBytes written;
    // Recorded only after the whole write succeeded, for Verify's read-back.
    written.Add(contents);
    files_.push_back(Companion{path, std::move(staged), written});
    return std::nullopt;
}

std::optional<WorkbookFailure> CompanionFiles::Verify() {
    for (Companion& file : files_) {
        if (const int error = file.staged.Sync(); error != 0) return WorkbookFailure{file.path, FailureReason(error)};
        if (auto damage = ReadBackBytes(file.staged.Descriptor(), file.written)) {
            return WorkbookFailure{file.path, *damage};
        }
    }
    return std::nullopt;
}

std::optional<WorkbookFailure> CompanionFiles::Follow(const std::string& askedWorkbook,
                                                      const std::string& savedWorkbook) {
    // Each companion keeps the part after the asked stem: asked "out.xlsx" and companion
    // "out.sha256" with saved "out-1.xlsx" give "out-1.sha256".
    const std::size_t askedStem = CompanionPath(askedWorkbook, "").size();
    for (Companion& file : files_) {
        file.path = CompanionPath(savedWorkbook, std::string_view(file.path).substr(askedStem));
        if (const int error = file.staged.Retarget(file.path); error != 0) {
            // Built before Discard because Discard clears files_, which file refers into.
            WorkbookFailure failure{file.path, FailureReason(error)};
            Discard();
            return failure;
        }
    }
    return std::nullopt;
}

std::vector<GroupMember> CompanionFiles::GroupMembers() {
    std::vector<GroupMember> members;
    // These pointers stop being valid once files_ grows or is cleared.
    for (Companion& file : files_) members.push_back(GroupMember{&file.staged, file.path});
    return members;
}

std::vector<std::string> CompanionFiles::Paths() const {
    std::vector<std::string> paths;
    for (const Companion& file : files_) paths.push_back(file.path);
    return paths;
}

void CompanionFiles::Discard() noexcept {
    for (Companion& file : files_) file.staged.Discard();
    files_.clear();
}

}  // namespace quillmere::sheet
