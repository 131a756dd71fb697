#pragma once

#include <string>

// File names travel through the program as UTF-8, which is also what the libraries and the
// kernel take on this platform, so a plain name reaches libavformat unchanged. Two kinds of name
// are rewritten on the way:
//  - a name stored with the "unicode:utf8:" prefix by an older list: the prefix is dropped;
//  - a name whose part before the first ':' would be taken for a protocol the libraries know
//    ("a:b.avi", "http.list:1.mp4") but is not one of the URL schemes we pass through: it is sent
//    as "file:" + name so that it opens as a file.
extern const char* const kUnicodePrefix; // "unicode:utf8:"

// True when the name must be rewritten before it reaches the library.
bool NeedsUnicodeName(const std::string& name);

// The name to hand to avformat_open_input / avio_open. Thread-safe (returns by value).
std::string ToLibraryFileName(const std::string& name);

// The user's name back from a name stored in a format context.
std::string FromLibraryFileName(const std::string& libraryName);

// Kept for the loader's post-load step; on this platform there is no protocol to register, so
// this only records that the conversion is ready. Safe to call more than once.
void RegisterUnicodeProtocol();
bool UnicodeProtocolRegistered();
