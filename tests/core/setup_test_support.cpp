/*
 * Reads facts back from media files written by the set-up tests, and builds one chaptered input
 * for them. Each function opens its file with libavformat and hands the context to an av_ptr
 * holder straight after opening, so every early return leaves through that holder. FirstGopLength
 * and FileTag read from one file. MakeChapteredCopy copies every packet unchanged into a new
 * Matroska file with added chapters, and Chapters reads them back, so the two form a
 * write-then-read pair. No state is shared between the functions.
 */
#include "setup_test_support.h"

#include "av_ptr.h"

#include <cmath>

// Counts only packets of the chosen video stream and returns the distance between its first two
// key packets. For example, keys at video packets 0 and 15 give 15. A file with fewer than two
// keys runs out of packets and returns 0.
int FirstGopLength(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return 0;
    avp::InputFormatPtr ic(raw);
    if (avformat_find_stream_info(ic.get(), nullptr) < 0)
        return 0;
    const int video = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return 0;
    avp::PacketPtr pkt = avp::MakePacket();
    int count = 0, firstKey = -1;
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
        // Flags and stream index are read before av_packet_unref, which resets the packet's
        // fields.
        const bool key = pkt->flags & AV_PKT_FLAG_KEY;
        const bool mine = pkt->stream_index == video;
        av_packet_unref(pkt.get());
        if (!mine)
            continue;
        if (key) {
            if (firstKey >= 0)
                return count - firstKey;
            firstKey = count;
        }
        ++count;
    }
    return 0;
}

std::string FileTag(const std::string& path, const std::string& key) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return "";
    avp::InputFormatPtr ic(raw);
    // Flags 0 leave out AV_DICT_MATCH_CASE, so the key is matched regardless of case.
    const AVDictionaryEntry* e = av_dict_get(ic->metadata, key.c_str(), nullptr, 0);
    return e ? e->value : "";
}

// Chapter times are stored in milliseconds. For example, starts {(0,"A"),(1.5,"B")} with endSec 3
// give chapter 1 from 0 to 1500 and chapter 2 from 1500 to 3000.
bool MakeChapteredCopy(const std::string& source, const std::string& target,
                       const std::vector<std::pair<double, std::string>>& starts, double endSec) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, source.c_str(), nullptr, nullptr) < 0)
        return false;
    avp::InputFormatPtr ic(raw);
    if (avformat_find_stream_info(ic.get(), nullptr) < 0)
        return false;
    AVFormatContext* rawOut = nullptr;
    if (avformat_alloc_output_context2(&rawOut, nullptr, "matroska", target.c_str()) < 0)
        return false;
    avp::OutputFormatPtr oc(rawOut);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVStream* st = avformat_new_stream(oc.get(), nullptr);
        if (!st || avcodec_parameters_copy(st->codecpar, ic->streams[i]->codecpar) < 0)
            return false;
        // Clearing the tag lets the Matroska muxer choose its own, instead of keeping one from the
        // source container.
        st->codecpar->codec_tag = 0;
        st->time_base = ic->streams[i]->time_base;
    }
    for (size_t c = 0; c < starts.size(); ++c) {
        auto* ch = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!ch)
            return false;
        ch->id = static_cast<int64_t>(c + 1);
        ch->time_base = AVRational{1, 1000};
        ch->start = std::llround(starts[c].first * 1000);
        ch->end = std::llround((c + 1 < starts.size() ? starts[c + 1].first : endSec) * 1000);
        av_dict_set(&ch->metadata, "title", starts[c].second.c_str(), 0);
        // av_dynarray_add_nofree takes an int count, so the unsigned nb_chapters is copied here
        // and stored back after the add. On failure the chapter was not attached, so it is freed
        // here.
        int count = static_cast<int>(oc->nb_chapters);
        if (av_dynarray_add_nofree(&oc->chapters, &count, ch) < 0) {
            av_dict_free(&ch->metadata);
            av_free(ch);
            return false;
        }
        oc->nb_chapters = static_cast<unsigned>(count);
    }
    if (avio_open(&oc->pb, target.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(oc.get(), nullptr) < 0)
        return false;
    avp::PacketPtr pkt = avp::MakePacket();
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
        // The muxer may change a stream's time base in avformat_write_header, so timestamps are
        // rescaled to the output stream's time base as it stands after the header.
        av_packet_rescale_ts(pkt.get(), ic->streams[pkt->stream_index]->time_base,
                             oc->streams[pkt->stream_index]->time_base);
        // The source byte position means nothing in the new file.
        pkt->pos = -1;
        if (av_interleaved_write_frame(oc.get(), pkt.get()) < 0)
            return false;
    }
    return av_write_trailer(oc.get()) >= 0;
}

// Converts each chapter's start and end from its own time base to seconds. For example, 1500 at
// 1/1000 gives 1.5. A file that cannot be opened gives an empty list.
std::vector<TChapterSummary> Chapters(const std::string& path) {
    std::vector<TChapterSummary> list;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return list;
    avp::InputFormatPtr ic(raw);
    for (unsigned c = 0; c < ic->nb_chapters; ++c) {
        const AVChapter* ch = ic->chapters[c];
        const AVDictionaryEntry* title = av_dict_get(ch->metadata, "title", nullptr, 0);
        list.push_back({title ? title->value : "", ch->start * av_q2d(ch->time_base),
                        ch->end * av_q2d(ch->time_base)});
    }
    return list;
}
