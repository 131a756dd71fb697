#pragma once

// The functions the fuzzers drive, one per parser. They are plain functions so that the libFuzzer
// entry points and the regression test of the ordinary build run exactly the same code. Each
// returns a short description of what the input gave; a fault shows as a crash or a sanitizer
// report, never as a return value.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kdfuzz {

// Loads the codec libraries and silences the library log. Idempotent; call before any target.
void Initialize();

// The task option text: split, then applied as an input text and as an output text with every
// step of the output order, on a fresh option state and a job that records instead of opening.
// Returns "ok" or the option error's message.
std::string TaskOptionText(const uint8_t* data, size_t size);

// The preset text parser: the bytes as the text of a preset named "fuzz". Returns "ok" or the
// error message.
std::string PresetText(const uint8_t* data, size_t size);

// The settings-file reader and writer: the bytes as a whole settings file, read for the keys the
// program asks, then one key rewritten and read back. Returns what was read, joined by '|'.
std::string IniFile(const uint8_t* data, size_t size);

// The media probe on in-memory input: a context over the bytes (no file), attached to the probe,
// with every record and the information text asked for. Returns "" when the library does not
// take the bytes, else the information text.
std::string ProbeMemory(const uint8_t* data, size_t size);

} // namespace kdfuzz
