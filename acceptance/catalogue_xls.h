#pragma once
// A catalogue saved as an Excel 97-2003 workbook (.xls): the first sheet's
// rows, read with libfreexl.

#include <string_view>
#include <vector>

#include "acceptance/catalogue_table.h"
#include "runtime/message.h"

namespace quillmere::acceptance {

// A compound document's first bytes, which an .xls file starts with.
bool LooksLikeXls(std::string_view bytes);

// The first sheet's rows, numbered from 1; false, with why, when the bytes
// are not a workbook that can be read.
bool ReadXlsRows(std::string_view bytes, std::vector<CatalogueRow>& rows, Message& failure);

}  // namespace quillmere::acceptance
