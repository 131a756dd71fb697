#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Conversions of the option window's texts. They never depend on the process locale.

// A decimal integer that fits 32 bits: an optional sign and digits, nothing else.
std::optional<int> ParseInteger(std::string_view text);

// A decimal number such as "4.75" in thousandths, rounded to the nearest one ("4.75" -> 4750,
// "12.2" -> 12200). Exact: the digits are read as text, not through binary floating point.
std::optional<std::int64_t> ParseThousandths(std::string_view text);

// "'%s' is not a valid integer value" / "'%s' is not a valid floating point value".
std::string NotValidIntegerText(std::string_view text);
std::string NotValidFloatText(std::string_view text);

// The text with leading and trailing ASCII spaces removed.
std::string_view TrimSpaces(std::string_view text);

// The name part of a path: what follows the last "/".
std::string NamePart(std::string_view path);

// The name with the text from its last "." on replaced by `ext`; a name without "." gets `ext`
// appended.
std::string ChangeNameExt(std::string_view name, std::string_view ext);

// folder + "/" + name (no second separator when the folder already ends with one; an empty
// folder gives the name alone rather than a path in the root folder).
std::string JoinFolder(std::string_view folder, std::string_view name);

// The output file for a source: the source's name part with its extension replaced, in the
// output folder.
std::string OutputFileFor(std::string_view outputDir, std::string_view sourceFile,
                          std::string_view ext);
