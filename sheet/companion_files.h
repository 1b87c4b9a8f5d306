#pragma once
// Files saved beside a workbook and with it: each written whole under a
// hidden name in its destination's folder (StagedFile), synced and checked
// at the workbook's commit, and made visible together with the workbook as
// one group (group_commit.h). A failure or a discard removes every one of
// them; an earlier file of the same name is what the name holds after any
// failure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/group_commit.h"
#include "sheet/row_workbook.h"
#include "sheet/staged_file.h"
#include "sheet/written_bytes.h"

namespace quillmere::sheet {

// workbookPath with its extension (from the last dot of its file name on)
// replaced by suffix: "out.xlsx" and ".sha256" give "out.sha256".
std::string CompanionPath(const std::string& workbookPath, std::string_view suffix);

class CompanionFiles {
public:
    // Stages contents for path. A failure names path.
    std::optional<WorkbookFailure> Add(const std::string& path, std::string_view contents);
    // Syncs every staged file and reads it back from the storage.
    std::optional<WorkbookFailure> Verify();
    // For a workbook asked for as askedWorkbook and saved as savedWorkbook
    // (the next free name): each file's name follows the one the workbook
    // got. A failure names the file and discards every one.
    std::optional<WorkbookFailure> Follow(const std::string& askedWorkbook, const std::string& savedWorkbook);
    void Discard() noexcept;
    // Every staged file, for a group commit (group_commit.h), which commits
    // or discards each; Discard then empties the list.
    std::vector<GroupMember> GroupMembers();
    // Paths staged so far.
    std::vector<std::string> Paths() const;

private:
    struct Companion {
        std::string path;
        StagedFile staged;
        WrittenBytes written;
    };
    std::vector<Companion> files_;
};

}  // namespace quillmere::sheet
