#pragma once
// A catalogue saved as CSV, as WPS, Excel and LibreOffice write it: UTF-8
// with or without a byte-order mark, or GB18030 on Chinese systems.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acceptance/catalogue_table.h"
#include "runtime/message.h"

namespace quillmere::acceptance {

// The file's text as UTF-8. The encoding is decided on the whole file: a
// byte-order mark says UTF-8; so does a file with more valid multi-byte
// UTF-8 sequences than bytes UTF-8 cannot read (a UTF-8 file with a stray
// Latin-1 byte stays UTF-8); anything else is GB18030. A byte the chosen
// encoding cannot read becomes U+FFFD, so the row that holds it can be
// reported. nullopt, with why, for UTF-16.
std::optional<std::string> CatalogueTextAsUtf8(std::string_view bytes, Message& failure);

// The records of a CSV text: fields split at commas, quoted fields may hold
// commas, doubled quotes and line breaks; each record numbered by the line
// it starts on.
std::vector<CatalogueRow> CsvRows(std::string_view utf8);

}  // namespace quillmere::acceptance
