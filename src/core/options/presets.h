#pragma once

// Preset options "apre", "vpre", "spre" and "fpre": a named set of codec options, taken from the
// built-in table or from a preset file, applied through the option dispatcher (codec keys) and the
// generic option setter (everything else).

#include "option_job.h"
#include "option_state.h"

#include <string>
#include <vector>

struct TBuiltinPreset {
    std::string name; // e.g. "libx264-fast"
    std::string text; // key=value lines
};

// The 36 built-in libx264 presets, in name order.
const std::vector<TBuiltinPreset>& BuiltinPresets();
// Case-insensitive lookup; nullptr when the table has no such name.
const TBuiltinPreset* FindBuiltinPreset(const std::string& name);

// Folders searched for a preset file that is not found as given, in this order:
// $KALEONDAT_PRESET_DIR, ~/.kaleondat/presets, /usr/local/share/kaleondat/presets,
// /usr/share/kaleondat/presets, and the "presets" folder beside the program.
std::vector<std::string> PresetFolders();

// The whole option: lookup (table, codec-prefixed table name, file as given, file in the
// preset folders), then ApplyPresetText. Raises "Preset \"%s\" not found".
void ApplyPreset(TOptionState& state, IOptionJob& job, const std::string& optionName,
                 const std::string& value);

// Parses and applies a preset text. `presetName` is the name as given to the option; errors are
// "%s: Invalid syntax: \"%s\"" and
// "%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"".
void ApplyPresetText(TOptionState& state, IOptionJob& job, const std::string& presetName,
                     const std::string& text);
