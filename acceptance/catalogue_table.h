#pragma once
// A catalogue file's rows as its reader found them, whatever the format:
// each row's cells as UTF-8 text, numbered as the archivist sees them (the
// line of a CSV file, the row of a sheet).

#include <string>
#include <vector>

namespace quillmere::acceptance {

struct CatalogueRow {
    int number = 0;
    std::vector<std::string> cells;
};

// U+FFFD: a reader puts it where the file holds bytes it cannot read.
inline constexpr const char* kUnreadableMark = "\xEF\xBF\xBD";

}  // namespace quillmere::acceptance
