#pragma once

#include <cstdio>
#include <string>

// The usage texts of kaleondat-cli and of each verb: one place, so that --help, a usage error and
// the manual page say the same.

// The usage of `verb` ("" for the program): a synopsis and every option with one line each.
// Empty for an unknown verb.
std::string VerbUsage(const std::string& verb);

// True for "--help" and "-h".
bool IsHelpArgument(const char* arg);

// True when the first argument after the verb asks for its usage (argv[0] is the verb).
bool AsksForHelp(int argc, char** argv);

// Prints the usage of `verb` to `to`; for a usage error that is standard error, for --help
// standard output.
void PrintVerbUsage(const std::string& verb, std::FILE* to);

// "kaleondat-cli VERSION".
std::string VersionText();
