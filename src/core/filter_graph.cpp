/*
 * Builds a video filter chain from a buffer source, through an optional crop and scale, to a
 * buffersink limited to the encoder's pixel format. A user filter description can sit between the
 * chain and the sink. Build must succeed before Push and Pull can feed frames through. The Output
 * getters read the sink's negotiated values and give zero values when no sink exists.
 */
#include "filter_graph.h"

#include "error_text.h"
#include "str_format.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace {

// Creates one filter of the graph; false with the reason when the library refuses it.
bool AddFilter(AVFilterGraph* graph, const char* filterName, const char* instanceName,
               const std::string& args, AVFilterContext*& out, std::string& error) {
    const AVFilter* filter = avfilter_get_by_name(filterName);
    if (filter == nullptr) {
        error = StrFormat("No such filter: '%s'", filterName);
        return false;
    }
    // Empty arguments become null, so the filter keeps its defaults.
    const int ret = avfilter_graph_create_filter(
        &out, filter, instanceName, args.empty() ? nullptr : args.c_str(), nullptr, graph);
    if (ret < 0) {
        error = LibraryErrorText(filterName, ret);
        return false;
    }
    return true;
}

// Always links pad 0 to pad 0; a failure is reported under the source filter's name.
bool Link(AVFilterContext* from, AVFilterContext* to, std::string& error) {
    const int ret = avfilter_link(from, 0, to, 0);
    if (ret < 0) {
        error = LibraryErrorText(from->name, ret);
        return false;
    }
    return true;
}

} // namespace

bool TVideoFilterGraph::Build(const TInput& in, const TShape& shape, const std::string& description,
                              std::string& error) {
    error.clear();
    graph_.reset(avfilter_graph_alloc());
    if (!graph_) {
        error = LibraryErrorText("avfilter_graph_alloc", AVERROR(ENOMEM));
        return false;
    }
    AVFilterGraph* graph = graph_.get();
    // Only the filters' own threads; the job's threads are decided per task elsewhere.
    graph->nb_threads = 1;

    // An unknown aspect, with a numerator of zero or less, is passed as 0/1; for example, 0/0
    // becomes 0/1.
    const AVRational sar = in.sampleAspect.num > 0 ? in.sampleAspect : AVRational{0, 1};
    const std::string srcArgs = StrFormat(
        "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", in.width, in.height,
        static_cast<int>(in.format), in.timeBase.num, in.timeBase.den, sar.num, sar.den);
    if (!AddFilter(graph, "buffer", "src", srcArgs, source_, error))
        return false;
    if (!AddFilter(graph, "buffersink", "out", "", sink_, error))
        return false;
    // The list ends with AV_PIX_FMT_NONE. Because the sink accepts only the encoder's format,
    // configuration must convert to it.
    const AVPixelFormat formats[] = {shape.encoderFormat, AV_PIX_FMT_NONE};
    int ret =
        av_opt_set_int_list(sink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    if (ret < 0) {
        error = LibraryErrorText("buffersink", ret);
        return false;
    }

    AVFilterContext* last = source_;
    // The crop keeps what lies inside the bands; the scale then makes the encoder's size.
    const int cropWidth = in.width - shape.cropLeft - shape.cropRight;
    const int cropHeight = in.height - shape.cropTop - shape.cropBottom;
    if (shape.cropLeft || shape.cropTop || shape.cropRight || shape.cropBottom) {
        AVFilterContext* crop = nullptr;
        if (!AddFilter(graph, "crop", "crop",
                       StrFormat("w=%d:h=%d:x=%d:y=%d", cropWidth, cropHeight, shape.cropLeft,
                                 shape.cropTop),
                       crop, error) ||
            !Link(last, crop, error))
            return false;
        last = crop;
    }
    // The scale is added only when the cropped size differs from the target; 704x576 to 704x576
    // adds none.
    if (cropWidth != shape.width || cropHeight != shape.height) {
        AVFilterContext* scale = nullptr;
        if (!AddFilter(graph, "scale", "scale",
                       StrFormat("w=%d:h=%d:flags=0x%X", shape.width, shape.height,
                                 static_cast<unsigned>(shape.swsFlags)),
                       scale, error) ||
            !Link(last, scale, error))
            return false;
        last = scale;
    }
    // These options apply the same flags to scalers the library inserts by itself during
    // configuration.
    const std::string swsOpts = StrFormat("flags=0x%X", static_cast<unsigned>(shape.swsFlags));
    graph->scale_sws_opts = av_strdup(swsOpts.c_str());
    if (graph->scale_sws_opts == nullptr) {
        error = LibraryErrorText("av_strdup", AVERROR(ENOMEM));
        return false;
    }

    // The description's open "in" label is attached to the last built filter, and its "out" label
    // to the sink.
    if (!description.empty()) {
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (outputs == nullptr || inputs == nullptr) {
            avfilter_inout_free(&outputs);
            avfilter_inout_free(&inputs);
            error = LibraryErrorText("avfilter_inout_alloc", AVERROR(ENOMEM));
            return false;
        }
        outputs->name = av_strdup("in");
        outputs->filter_ctx = last;
        outputs->pad_idx = 0;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        inputs->pad_idx = 0;
        ret = avfilter_graph_parse_ptr(graph, description.c_str(), &inputs, &outputs, nullptr);
        // Parsing may consume these lists; whatever remains is freed here.
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        if (ret < 0) {
            error = LibraryErrorText(description, ret);
            return false;
        }
    } else if (!Link(last, sink_, error)) {
        return false;
    }
    // Configuration negotiates formats across the whole graph; an error is reported under the
    // description text, which may be empty.
    ret = avfilter_graph_config(graph, nullptr);
    if (ret < 0) {
        error = LibraryErrorText(description, ret);
        return false;
    }
    return true;
}

// Zero when there is no sink.
int TVideoFilterGraph::OutputWidth() const {
    return sink_ ? av_buffersink_get_w(sink_) : 0;
}

int TVideoFilterGraph::OutputHeight() const {
    return sink_ ? av_buffersink_get_h(sink_) : 0;
}

AVRational TVideoFilterGraph::OutputTimeBase() const {
    return sink_ ? av_buffersink_get_time_base(sink_) : AVRational{0, 1};
}

AVRational TVideoFilterGraph::OutputSampleAspect() const {
    return sink_ ? av_buffersink_get_sample_aspect_ratio(sink_) : AVRational{0, 1};
}

int TVideoFilterGraph::Push(AVFrame* frame) {
    if (source_ == nullptr)
        return AVERROR(EINVAL);
    // With KEEP_REF, the source takes its own reference, so the caller still owns the frame.
    return av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
}

int TVideoFilterGraph::Pull(AVFrame* frame) {
    if (sink_ == nullptr)
        return AVERROR(EINVAL);
    // Returns AVERROR(EAGAIN) when more input is needed and AVERROR_EOF after the end.
    return av_buffersink_get_frame(sink_, frame);
}
