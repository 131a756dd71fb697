#pragma once

#include "ini_file.h"

#include <string>

// The program's settings file "system.ini" and the folders it names.
// Every read passes the default "Error"; an empty value or "Error" counts as missing.
namespace settings {

// $KALEONDAT_CONFIG_DIR when set, else $XDG_CONFIG_HOME/kaleondat, else ~/.config/kaleondat.
std::string ConfigFolder();
// ConfigFolder() + "/system.ini" (the folder is created on demand when writing).
TIniFile SystemIni();

// $HOME/Video_Directory and $HOME/Video_Directory/快照.
std::string DefaultOutputDir();
std::string DefaultSnapshotDir();

// The value of a key, or "" when it is missing, empty or "Error".
std::string ReadValue(const TIniFile& ini, const char* section, const char* key);
bool WriteValue(TIniFile& ini, const char* section, const char* key, const std::string& value);

// Start-up: the saved output folder, created when missing; the default (created and saved) when
// none is saved or the saved one cannot be created.
std::string LoadOutputDir(TIniFile& ini);
// Saves `outputDir` when that folder exists; otherwise writes nothing. True when it was written.
bool SaveOutputDir(TIniFile& ini, const std::string& outputDir);

// "BMP", "JPG", "GIF" or "PNG"; "BMP" is written and returned when missing or invalid.
std::string LoadSnapshotType(TIniFile& ini);
// The saved snapshot folder, or the default (created and saved).
std::string LoadSnapshotDir(TIniFile& ini);

} // namespace settings
