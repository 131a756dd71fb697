/*
 * Turns a source path and the pending option values into the engine's input and output records, a
 * free output name and a fresh job row. The naming functions share one shape: each overload
 * without a TNameTaken passes NameExists, so the file system decides, while the overloads that
 * take one let a caller also count names it has already handed out. UniqueOutputName numbers a
 * name when a row is added. StartOutputName later strips that numbering, checks the plain name
 * again, numbers it when needed and refuses any name that is the source itself. The remaining
 * functions copy only the options that were set onto an output record, with a few special values
 * meaning "leave as is".
 */
#include "add_rules.h"

#include "temporary_output.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace add_rules {

namespace {

namespace fs = std::filesystem;

// Errors such as a permission failure are swallowed and count as "does not exist".
bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

// A whole decimal number as an int; `fallback` when the text is not one (the option window only
// writes numbers here).
int ToInt(const std::string& text, int fallback) {
    // "" and any text with characters after the number give `fallback`: "48000" gives 48000, while
    // "48k" stops parsing at 'k' and also gives `fallback`.
    if (text.empty())
        return fallback;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0')
        return fallback;
    return static_cast<int>(value);
}

// A size item may carry a note after the height ("320*240 (PSP所有固件版本适用)"); the engine
// gets the size alone.
std::string FrameSizeOnly(const std::string& item) {
    // Only the first space splits: "320*240 (PSP所有固件版本适用)" becomes "320*240", and an item with no
    // space comes back whole.
    const size_t space = item.find(' ');
    return space == std::string::npos ? item : item.substr(0, space);
}

// Returns the path with its extension cut off, "/v/movie.avi" to "/v/movie"; a path with no
// extension comes back unchanged.
std::string ReplaceExt(const std::string& path) {
    const std::string ext = ExtractFileExt(path);
    return path.substr(0, path.size() - ext.size());
}

} // namespace

std::string ExtractFileName(const std::string& path) {
    // Only '/' separates, so a backslash stays part of the name.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
    // A dot before the last slash belongs to a folder name, so "/v.d/movie" has no extension,
    // while "a.tar.gz" gives ".gz".
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

std::string UpperExtNoDot(const std::string& path) {
    std::string ext = ExtractFileExt(path);
    // The leading dot is dropped only when there is an extension, so a path with none gives "".
    if (!ext.empty())
        ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

TInputOptions InputRecordFor(const std::string& sourceFile) {
    TInputOptions input;
    input.FileName = sourceFile;
    std::string ext = ExtractFileExt(sourceFile);
    // The comparison folds ASCII case, so "CLIP.DAT" also gets the "mpeg" format; other extensions
    // leave FileFormat at the record's default.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (ext == ".dat")
        input.FileFormat = "mpeg";
    return input;
}

std::string NumberedName(const std::string& base, const std::string& ext) {
    return NumberedName(base, ext, NameExists);
}

std::string NumberedName(const std::string& base, const std::string& ext, const TNameTaken& taken) {
    // Counts up from 1 until `taken` answers false: "/out/clip" with ".mp4" gives
    // "/out/clip(New_1).mp4", or "(New_2)" when that one is taken.
    for (int n = 1;; ++n) {
        std::string candidate = base + "(New_" + std::to_string(n) + ")" + ext;
        if (!taken(candidate))
            return candidate;
    }
}

bool NameExists(const std::string& path) {
    // Another row's output being written sits under its temporary name until it ends.
    return FileExists(path) || FileExists(TemporaryOutputName(path));
}

std::string UniqueOutputName(const std::string& path, bool autoRename) {
    return UniqueOutputName(path, autoRename, NameExists);
}

std::string UniqueOutputName(const std::string& path, bool autoRename, const TNameTaken& taken) {
    // With renaming off, or with a free path, the path is kept as given; only a taken path with
    // renaming on gets numbered.
    if (!autoRename || !taken(path))
        return path;
    return NumberedName(ReplaceExt(path), ExtractFileExt(path), taken);
}

std::string StartOutputName(const std::string& path, bool autoRename,
                            const std::string& sourceFile) {
    return StartOutputName(path, autoRename, sourceFile, NameExists);
}

std::string StartOutputName(const std::string& path, bool autoRename, const std::string& sourceFile,
                            const TNameTaken& taken) {
    std::string candidate = path;
    const std::string ext = ExtractFileExt(path);
    // Trace: "/out/clip(New_2).mp4" gives base "/out/clip" and candidate "/out/clip.mp4"; when
    // that exists and `autoRename` is set, NumberedName picks the smallest free "(New_N)", which
    // may be "(New_1)" again. The search finds the first "(New_", so the cut happens there even if
    // that text appears earlier in the path.
    const size_t mark = path.find("(New_");
    if (mark != std::string::npos) {
        const std::string base = path.substr(0, mark);
        candidate = base + ext;
        if (autoRename && taken(candidate))
            candidate = NumberedName(base, ext, taken);
    }
    // This check runs after the renaming and ignores `autoRename`, so even with renaming off a
    // candidate that is the source gets a "(New_N)" name.
    if (SameFile(candidate, sourceFile))
        candidate = NumberedName(
            mark != std::string::npos ? path.substr(0, mark) : ReplaceExt(path), ext, taken);
    return candidate;
}

// stat follows symbolic links, so a link pointing at the source counts as the source.
bool SameFile(const std::string& outputPath, const std::string& sourceFile) {
    struct stat a {};
    struct stat b {};
    if (::stat(outputPath.c_str(), &a) == 0 && ::stat(sourceFile.c_str(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    // Reached when either path cannot be stat'ed, usually because the output does not exist yet;
    // any error while normalising means "not the same".
    std::error_code ec1, ec2;
    const fs::path x = fs::weakly_canonical(fs::absolute(outputPath, ec1), ec1);
    const fs::path y = fs::weakly_canonical(fs::absolute(sourceFile, ec2), ec2);
    return !ec1 && !ec2 && x == y;
}

void ApplyPendingSettings(const TPendingOutputSettings& p, TOutputOptions& o) {
    // Each empty pending field leaves the record's current value; only fields that were set
    // overwrite it.
    if (!p.PendingFormat.empty())
        o.FileFormat = p.PendingFormat;
    if (!p.PendingChannels.empty())
        o.AudioChannels = ToInt(p.PendingChannels, o.AudioChannels);
    if (!p.PendingSampleRate.empty() && p.PendingSampleRate != "AUTO")
        o.AudioSampleRate = ToInt(p.PendingSampleRate, o.AudioSampleRate);
    // "256" leaves the volume untouched; any other text goes through ToInt, which keeps the old
    // volume when the text is not a number.
    if (p.PendingVolume != "256")
        o.AudioVolume = ToInt(p.PendingVolume, o.AudioVolume);
    // The two values -1000 and -2000 leave the record's audio bitrate as it is.
    if (p.PendingAudioBitrate != -1000 && p.PendingAudioBitrate != -2000)
        o.AudioBitrate = p.PendingAudioBitrate;
    if (!p.PendingAudioCodec.empty() && p.PendingAudioCodec != "AUTO")
        o.AudioCodec = p.PendingAudioCodec;
    // Unlike most fields this one is always copied, so a false pending value turns video back on.
    o.DisableVideo = p.PendingAudioOnly;
    if (!p.PendingFrameSize.empty())
        o.FrameSize = FrameSizeOnly(p.PendingFrameSize);
    if (!p.PendingFrameRate.empty())
        o.FrameRate = p.PendingFrameRate;
    if (!p.PendingAspect.empty())
        o.AspectRatio = p.PendingAspect;
    if (p.PendingVideoBitrate != -1000)
        o.VideoBitrate = p.PendingVideoBitrate;
    if (!p.PendingVideoFilters.empty())
        o.VideoFilters = p.PendingVideoFilters;
    if (!p.PendingVideoTag.empty())
        o.VideoTag = p.PendingVideoTag;
    if (!p.PendingVideoCodec.empty()) {
        const std::string& c = p.PendingVideoCodec;
        o.VideoCodec = c;
        // Choosing libx264 also sets its preset name; other codecs leave VideoPreset as it was.
        if (c == "libx264")
            o.VideoPreset = "libx264-default";
        // An MPEG-4 video carries the DivX or Xvid tag only inside an AVI file.
        if (c == "mpeg4") {
            // This runs after the VideoTag copy above and overrides it: for mpeg4, "DX50" or
            // "XVID" is kept only with ".avi", and every other case clears the tag.
            if (p.PendingVideoTag == "DX50" && p.PendingOutputExt == ".avi")
                o.VideoTag = "DX50";
            else if (p.PendingVideoTag == "XVID" && p.PendingOutputExt == ".avi")
                o.VideoTag = "XVID";
            else
                o.VideoTag.clear();
        }
    }
    if (!p.PendingTarget.empty()) {
        // Unknown target text maps to 0, the same as no target.
        o.Target = p.PendingTarget == "vcd"    ? 1
                   : p.PendingTarget == "svcd" ? 2
                   : p.PendingTarget == "dvd"  ? 3
                                               : 0;
    }
    // The norm is always written, so an empty or unknown norm resets it to 0.
    o.TargetNorm = p.PendingNorm == "PAL" ? 1 : p.PendingNorm == "NTSC" ? 2 : 0;
}

void ApplyRangeRule(const TPendingOutputSettings& pending, TOutputOptions& output) {
    // With "Select" and a length, RecordingTime is the length times 1000, and the start goes on
    // the input record through RangeStartUs. Otherwise StartTime is reset to 0 and RecordingTime
    // is left as it was.
    if (pending.TrimMode == kTrimSelect && pending.PendingTrimLength >= 0) {
        output.RecordingTime = pending.PendingTrimLength * 1000;
    } else {
        output.StartTime = 0;
    }
}

int64_t RangeStartUs(const TPendingOutputSettings& pending) {
    // A start of zero or less gives 0; a start of 2500 gives 2500000 µs.
    return pending.PendingTrimStart > 0 ? pending.PendingTrimStart * 1000 : 0;
}

TJobRow RowFor(const std::string& sourceFile, const std::string& outputFile) {
    TJobRow row;
    row.SourceFile = sourceFile;
    row.SourceExt = UpperExtNoDot(sourceFile);
    row.TargetExt = UpperExtNoDot(outputFile);
    row.CurrentTime = "0";
    // -1 marks the row as having reported no progress yet.
    row.Progress = -1;
    row.Status = status_words::kReady;
    return row;
}

} // namespace add_rules
