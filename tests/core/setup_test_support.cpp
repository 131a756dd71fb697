#include "setup_test_support.h"

#include "av_ptr.h"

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
    const AVDictionaryEntry* e = av_dict_get(ic->metadata, key.c_str(), nullptr, 0);
    return e ? e->value : "";
}
