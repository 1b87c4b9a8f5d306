#pragma once
// A catalogue saved as an Excel workbook (.xlsx): the first sheet's rows,
// read with minizip and expat. Text cells come from the shared strings or
// inline; a number shows as Excel shows it in a General cell (12, not 12.0).

#include <string_view>
#include <vector>

#include "acceptance/catalogue_table.h"
#include "runtime/message.h"

namespace quillmere::acceptance {

// A zip archive's first bytes.
bool LooksLikeXlsx(std::string_view bytes);

// The first sheet's rows, numbered as the sheet numbers them; false, with
// why, when the bytes are not a workbook that can be read.
bool ReadXlsxRows(std::string_view bytes, std::vector<CatalogueRow>& rows, Message& failure);

// A number as a General cell shows it: a whole number without a fraction.
std::string NumberAsShown(std::string_view stored);

}  // namespace quillmere::acceptance
