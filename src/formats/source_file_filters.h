#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// One entry of the open-file dialogs' filter list: the label the user sees and its patterns,
// separated by ";".
struct TSourceFileFilter {
    std::string_view Label;
    std::string_view Patterns;
};

// The filter list of "添加一个视频文件" and "添加多个视频文件", in order; the first entry is
// "所有支持的文件类型".
std::span<const TSourceFileFilter> SourceFileFilters();

// A pattern as a glob that matches regardless of case, so that "movie.avi" and "MOVIE.AVI" both
// show on a file system that tells them apart: "*.avi" becomes "*.[aA][vV][iI]". "*.*" means
// every file (as it does on the desktop the list was written for), so it becomes "*".
std::string CaseInsensitiveGlob(std::string_view pattern);

// The entry's patterns as such globs, in order, each pattern once (compared regardless of case).
std::vector<std::string> FilterGlobs(const TSourceFileFilter& filter);
