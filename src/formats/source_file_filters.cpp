/*
 * Holds the fixed filter list of the open dialogs and turns an entry's ";"-separated patterns into
 * globs that match in any case. FilterGlobs splits Patterns, passes each piece through
 * CaseInsensitiveGlob, and keeps only the first copy of each resulting glob, so patterns that
 * differ only in case collapse into one.
 */
#include "source_file_filters.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// The first entry repeats patterns in other cases ("*.MKV" and "*.mkv", "*.m4v" twice);
// FilterGlobs removes these after case folding.
constexpr std::array<TSourceFileFilter, 20> kFilters = {{
    {"所有支持的文件类型",
     "*.AVI;*.ASF;*.asx;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;"
     "*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.SWF;"
     "*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;"
     "*.DV;*.m4v;*.3g2;*.mkv;*.dv;*.yuv;*.h261;*.h264;*.mjpeg;*.dif;*.m4v;*.3gpp;*.3gp2;*.qt"},
    {"所有的文件 (*.*)", "*.*"},
    {"AVI文件 (*.avi)", "*.avi"},
    {"MPEG文件 (*.mpg;*.mpeg)", "*.mpg;*.mpeg"},
    {"Windows Media文件 (*.wmv;*.asf;*.asx)", "*.wmv;*.asf;*.asx"},
    {"Dat文件 (*.dat)", "*.dat"},
    {"DVD光盘VOB文件 (*.vob)", "*.vob"},
    {"Real类型文件 (*.rm;*.rmvb)", "*.rm;*.rmvb"},
    {"MP4类型文件 (*.mp4;*.m4v)", "*.mp4;*.m4v"},
    {"手机3GP文件 (*.3gp;*.3gpp)", "*.3gp;*.3gpp"},
    {"手机3GPP2文件 (*.3g2;*.3gp2)", "*.3g2;*.3gp2"},
    {"Flash文件 (*.swf)", "*.swf"},
    {"Quick Time文件 (*.mov;*.qt)", "*.mov;*.qt"},
    {"FLV类型文件 (*.flv)", "*.flv"},
    {"Raw视频文件 (*.yuv)", "*.yuv"},
    {"Raw h261类型文件 (*.h261)", "*.h261"},
    {"Raw h264类型文件 (*.h264)", "*.h264"},
    {"MJPEG类型文件 (*.mjpeg)", "*.mjpeg"},
    {"MKV视频文件 (*.mkv)", "*.mkv"},
    {"DV视频文件 (*.dv;*.dif)", "*.dv;*.dif"},
}};

} // namespace

std::span<const TSourceFileFilter> SourceFileFilters() {
    return kFilters;
}

std::string CaseInsensitiveGlob(std::string_view pattern) {
    // Checked as a whole before bracketing; otherwise the "." would stay literal and names without
    // a dot would not match.
    if (pattern == "*.*")
        return "*";
    std::string glob;
    for (char c : pattern) {
        // Converting to unsigned char keeps bytes above 127, such as UTF-8 bytes, valid arguments
        // for isalpha/tolower/toupper; in the default C locale those bytes are not letters and are
        // copied unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            glob += '[';
            // Lower case always comes first, so "*.AVI" and "*.avi" both give "*.[aA][vV][iI]",
            // and the duplicate check in FilterGlobs can compare plain strings.
            glob += static_cast<char>(std::tolower(u));
            glob += static_cast<char>(std::toupper(u));
            glob += ']';
        } else {
            glob += c;
        }
    }
    return glob;
}

std::vector<std::string> FilterGlobs(const TSourceFileFilter& filter) {
    std::vector<std::string> globs;
    std::string_view rest = filter.Patterns;
    while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        const std::string_view pattern = rest.substr(0, semi);
        // With no ";" left, substr(0, npos) takes the whole rest and `rest` becomes empty, which
        // ends the loop; a trailing or doubled ";" produces empty pieces, which are skipped.
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        if (pattern.empty())
            continue;
        std::string glob = CaseInsensitiveGlob(pattern);
        // Linear search is enough for these short lists; the first occurrence keeps its place in
        // the order.
        if (std::find(globs.begin(), globs.end(), glob) == globs.end())
            globs.push_back(std::move(glob));
    }
    return globs;
}
