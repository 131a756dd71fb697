#pragma once

#include <string>

// Text of a negative library error code: the known codes by meaning ("No such file or directory",
// "I/O error", "Not enough memory", "Invalid data found when processing input", "End of file",
// "Number syntax expected in filename", "Unknown format", "Unsupported network protocol",
// "Not yet implemented in FFmpeg"), any other as "Error number %d occurred".
std::string LibraryErrorCodeText(int code);

// `name` + ": " + LibraryErrorCodeText(code).
std::string LibraryErrorText(const std::string& name, int code);
