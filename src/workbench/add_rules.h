#pragma once

#include "engine_records.h"
#include "job_row.h"
#include "pending_output_settings.h"

#include <functional>
#include <string>

// The rules that turn a chosen source and the pending output settings into the records the
// engine receives, the output file name and the new row. Plain functions, so that the windows,
// the command line and the tests share them.
namespace add_rules {

// The extension of a path with its dot: the text from the last "." of the name part on, or ""
// (".avi" for "/v/movie.avi", ".avi" for "/v/.avi").
std::string ExtractFileExt(const std::string& path);
// The name part of a path (after the last "/").
std::string ExtractFileName(const std::string& path);
// The extension without its dot, upper-case ASCII ("DAT").
std::string UpperExtNoDot(const std::string& path);

// The input record of a source: defaults, the file name, and the "mpeg" demuxer for ".dat"
// (any case).
TInputOptions InputRecordFor(const std::string& sourceFile);

// The output name at adding time: `path` itself unless it is taken (NameExists) and `autoRename`
// (the overwrite combo on "自动生成相应的新文件名"), then name(New_N).ext with the smallest free N.
std::string UniqueOutputName(const std::string& path, bool autoRename);

// The output name at the start of a run: `path` is the output folder joined with the stored
// name. A name numbered at adding time goes back to its plain name, numbered again when that
// exists and `autoRename`. A name that resolves to `sourceFile` itself is numbered whatever the
// overwrite setting says: a run must never write over its own source.
std::string StartOutputName(const std::string& path, bool autoRename,
                            const std::string& sourceFile);

// name(New_N).ext for the smallest N >= 1 with no such file.
std::string NumberedName(const std::string& base, const std::string& ext);

// Whether a name is taken. The plain rules above ask the file system; a plan of many rows at once
// also counts the names it has already handed out, so that no two rows share one.
using TNameTaken = std::function<bool(const std::string& path)>;
std::string UniqueOutputName(const std::string& path, bool autoRename, const TNameTaken& taken);
std::string NumberedName(const std::string& base, const std::string& ext, const TNameTaken& taken);
std::string StartOutputName(const std::string& path, bool autoRename, const std::string& sourceFile,
                            const TNameTaken& taken);
// True when a file (of any kind) exists at `path`, or the temporary file of an output being
// written to `path`.
bool NameExists(const std::string& path);

// True when both paths name the same existing file (same device and inode), or, when the output
// does not exist yet, the same normalised absolute path.
bool SameFile(const std::string& outputPath, const std::string& sourceFile);

// The settings mapping and the codec rule: the pending settings onto an output record (the
// record's FileName is left alone).
void ApplyPendingSettings(const TPendingOutputSettings& pending, TOutputOptions& output);

// The range rule of a single file: with "Select" the recording time is the range's length,
// otherwise the whole file from 0.
void ApplyRangeRule(const TPendingOutputSettings& pending, TOutputOptions& output);

// The input record's start for a single file: the range start in µs, 0 without a range.
int64_t RangeStartUs(const TPendingOutputSettings& pending);

// A new row: caption empty, source, its extension, the output's extension, "0", no progress,
// "准备".
TJobRow RowFor(const std::string& sourceFile, const std::string& outputFile);

} // namespace add_rules
