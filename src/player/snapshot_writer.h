#pragma once

// The snapshot files: the picture types, the writers (BMP our own; JPEG, PNG and GIF through
// their libraries) and the naming base_N with the smallest free N.

#include "bgr_bitmap.h"

#include <string>

enum class TSnapshotType { Bmp, Jpg, Gif, Png };

// "BMP", "JPG", "GIF", "PNG" (the settings file's values); false for anything else.
bool SnapshotTypeFromName(const std::string& name, TSnapshotType& type);
const char* SnapshotTypeName(TSnapshotType type);
// ".bmp", ".jpg", ".gif", ".png".
const char* SnapshotExtension(TSnapshotType type);
// The type of an output name by its extension (any case); false when unknown.
bool SnapshotTypeFromPath(const std::string& path, TSnapshotType& type);

// The file name of `sourceFile` without folder and extension.
std::string SnapshotBaseName(const std::string& sourceFile);
// folder + "/" + base + "_" + N + extension, with the smallest N ≥ 1 that names no file yet.
std::string NextSnapshotPath(const std::string& folder, const std::string& base,
                             TSnapshotType type);

// Writes the bitmap (written whole into a temporary beside `path`, then renamed into place).
// False with the reason in `error`.
bool WriteSnapshot(const TBitmap& bitmap, const std::string& path, TSnapshotType type,
                   std::string* error = nullptr);
