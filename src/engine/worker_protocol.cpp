/*
 * Converts the worker channel's messages to single-line JSON texts and back, and moves those lines
 * over descriptors. Each Encode function builds one object and passes it through Dump, so a
 * message is one line with no line feed inside it. DecodeWorkerLine turns any of them back into a
 * TWorkerMessage and turns every parse or field error into an Invalid message rather than an
 * exception. TLineReader gathers raw reads into a buffer and hands out whole lines, and WriteLine
 * sends one line with its terminator, so the reader on the other end sees the same boundaries.
 */
#include "worker_protocol.h"

#include "records_json.h"

#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

using nlohmann::json;

json ProgressToJson(const TJobProgress& p) {
    return json{{"FileIndex", p.FileIndex},
                {"TotalDuration", p.TotalDuration},
                {"CurrentDuration", p.CurrentDuration},
                {"TotalSize", p.TotalSize},
                {"BitRate", p.BitRate},
                {"Quality", p.Quality},
                {"FPS", p.FPS},
                {"FrameNumber", p.FrameNumber}};
}

// Every field is required: a missing key or a value of another type makes at() or get() throw, and
// DecodeWorkerLine turns that into an Invalid message.
void ProgressFromJson(const json& j, TJobProgress& p) {
    p.FileIndex = j.at("FileIndex").get<int>();
    p.TotalDuration = j.at("TotalDuration").get<int64_t>();
    p.CurrentDuration = j.at("CurrentDuration").get<int64_t>();
    p.TotalSize = j.at("TotalSize").get<int64_t>();
    p.BitRate = j.at("BitRate").get<float>();
    p.Quality = j.at("Quality").get<float>();
    p.FPS = j.at("FPS").get<int>();
    p.FrameNumber = j.at("FrameNumber").get<int>();
}

// Optional records are written only when set, so the reader tells an absent record from a default
// one by whether the key is there; outputs keep their order in the array.
json AssignmentToJson(const TWorkerAssignment& s) {
    json outputs = json::array();
    for (const auto& o : s.Outputs) {
        json item{{"file", o.FileName}};
        if (o.Options)
            item["options"] = RecordToJson(*o.Options);
        outputs.push_back(std::move(item));
    }
    json j{{"input", s.InputFile},
           {"outputs", std::move(outputs)},
           {"progressIntervalUs", s.ProgressIntervalUs},
           {"videoThreads", s.VideoThreads},
           {"audioThreads", s.AudioThreads},
           {"subtitleThreads", s.SubtitleThreads},
           {"encoderThreads", s.EncoderThreads},
           {"priority", s.Priority},
           {"logLevel", s.LogLevel}};
    if (s.Input)
        j["inputOptions"] = RecordToJson(*s.Input);
    return j;
}

// A record that RecordFromJson rejects is raised as runtime_error with its reason, just as a
// missing key raises, so the single catch in DecodeWorkerLine handles both.
void AssignmentFromJson(const json& j, TWorkerAssignment& s) {
    std::string error;
    s.InputFile = j.at("input").get<std::string>();
    if (j.contains("inputOptions")) {
        s.Input.emplace();
        if (!RecordFromJson(j.at("inputOptions"), *s.Input, error))
            throw std::runtime_error(error);
    }
    // Appends to s.Outputs without clearing it; DecodeWorkerLine passes a freshly constructed
    // message, so the list starts empty.
    for (const json& item : j.at("outputs")) {
        TWorkerAssignment::TOutput o;
        o.FileName = item.at("file").get<std::string>();
        if (item.contains("options")) {
            o.Options.emplace();
            if (!RecordFromJson(item.at("options"), *o.Options, error))
                throw std::runtime_error(error);
        }
        s.Outputs.push_back(std::move(o));
    }
    s.ProgressIntervalUs = j.at("progressIntervalUs").get<int64_t>();
    s.VideoThreads = j.at("videoThreads").get<int>();
    s.AudioThreads = j.at("audioThreads").get<int>();
    s.SubtitleThreads = j.at("subtitleThreads").get<int>();
    s.EncoderThreads = j.at("encoderThreads").get<bool>();
    s.Priority = j.at("priority").get<int>();
    s.LogLevel = j.at("logLevel").get<int>();
}

// Text fields may carry any bytes a file name or a library line holds: invalid UTF-8 is
// replaced rather than refused, so that one odd name cannot break the channel.
std::string Dump(const json& j) {
    // An indent of -1 gives the compact form with no line breaks, and JSON escapes any line feed
    // inside a string, which keeps one message on one line.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::string EncodeTask(const TWorkerAssignment& assignment) {
    return Dump(json{{"v", kWorkerProtocolVersion}, {"task", AssignmentToJson(assignment)}});
}

// Any kind other than Pause or Resume is written as stop.
std::string EncodeControl(TWorkerMessage::TKind kind) {
    const char* name = kind == TWorkerMessage::Pause    ? "pause"
                       : kind == TWorkerMessage::Resume ? "resume"
                                                        : "stop";
    return Dump(json{{"m", name}});
}

std::string EncodeHello() {
    return Dump(json{{"m", "hello"}, {"v", kWorkerProtocolVersion}});
}

// The progress fields sit at the top level beside the "m" key rather than in a nested object,
// which is where ProgressFromJson looks for them.
std::string EncodeProgress(const TJobProgress& values) {
    json j = ProgressToJson(values);
    j["m"] = "progress";
    return Dump(j);
}

std::string EncodeLog(int level, bool library, const std::string& text) {
    return Dump(json{{"m", "log"}, {"level", level}, {"library", library}, {"text", text}});
}

std::string EncodeEnd(const TWorkerEnd& end) {
    const TWorkerStats& s = end.Stats;
    return Dump(json{{"m", "end"},
                     {"finished", end.Finished},
                     {"exception", end.Exception},
                     {"message", end.Message},
                     {"stats",
                      {{"video", s.VideoSize},
                       {"audio", s.AudioSize},
                       {"other", s.OtherSize},
                       {"extra", s.ExtraSize},
                       {"dup", s.DupFrames},
                       {"drop", s.DropFrames}}}});
}

// A line with a "task" key is read as a task whatever else it holds; any other line must name its
// kind in "m". Only task and hello lines carry a version, and both must match:
// {"v":2,"task":{...}} comes back Invalid with Text "protocol version 2".
TWorkerMessage DecodeWorkerLine(const std::string& line) {
    TWorkerMessage m;
    try {
        const json j = json::parse(line);
        if (!j.is_object())
            throw std::runtime_error("not an object");
        if (j.contains("task")) {
            m.Version = j.at("v").get<int>();
            if (m.Version != kWorkerProtocolVersion)
                throw std::runtime_error("protocol version " + std::to_string(m.Version));
            AssignmentFromJson(j.at("task"), m.Assignment);
            m.Kind = TWorkerMessage::Task;
            return m;
        }
        const std::string kind = j.at("m").get<std::string>();
        if (kind == "hello") {
            m.Version = j.at("v").get<int>();
            if (m.Version != kWorkerProtocolVersion)
                throw std::runtime_error("protocol version " + std::to_string(m.Version));
            m.Kind = TWorkerMessage::Hello;
        } else if (kind == "progress") {
            ProgressFromJson(j, m.Values);
            m.Kind = TWorkerMessage::Progress;
        } else if (kind == "log") {
            m.Level = j.at("level").get<int>();
            m.Library = j.at("library").get<bool>();
            m.Text = j.at("text").get<std::string>();
            m.Kind = TWorkerMessage::Log;
        } else if (kind == "end") {
            m.EndInfo.Finished = j.at("finished").get<bool>();
            m.EndInfo.Exception = j.at("exception").get<bool>();
            m.EndInfo.Message = j.at("message").get<std::string>();
            const json& s = j.at("stats");
            m.EndInfo.Stats =
                TWorkerStats{s.at("video").get<int64_t>(), s.at("audio").get<int64_t>(),
                             s.at("other").get<int64_t>(), s.at("extra").get<int64_t>(),
                             s.at("dup").get<int>(),       s.at("drop").get<int>()};
            m.Kind = TWorkerMessage::End;
        } else if (kind == "pause") {
            m.Kind = TWorkerMessage::Pause;
        } else if (kind == "resume") {
            m.Kind = TWorkerMessage::Resume;
        } else if (kind == "stop") {
            m.Kind = TWorkerMessage::Stop;
        } else {
            throw std::runtime_error("unknown message \"" + kind + "\"");
        }
    } catch (const std::exception& e) {
        // Resets the whole message so that no field filled before the throw survives; Kind is back
        // to Invalid and only Text carries the reason.
        m = TWorkerMessage{};
        m.Text = e.what();
    }
    return m;
}

// One read of up to 64 KiB per call, retried only when interrupted; end of file and any other
// failure both return false. When every buffered byte has been handed out, the buffer is emptied
// before appending, so consumed lines do not pile up.
bool TLineReader::Fill() {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            if (start_ > 0 && start_ == buffer_.size()) {
                buffer_.clear();
                start_ = 0;
            }
            buffer_.append(chunk, static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// Lines are handed out by moving start_ past the line feed rather than erasing, so several lines
// from one read cost no shifting of the rest. Only when no whole line is left is the consumed
// prefix dropped: buffer "a\nb" gives "a" with start_ at 2, then the next call erases two bytes,
// keeps "b" at the front and returns nullopt.
std::optional<std::string> TLineReader::Next() {
    const size_t end = buffer_.find('\n', start_);
    if (end == std::string::npos) {
        if (start_ > 0) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        return std::nullopt;
    }
    std::string line = buffer_.substr(start_, end - start_);
    start_ = end + 1;
    return line;
}

// Tries send with MSG_NOSIGNAL first, so a socket whose peer is gone yields an error instead of
// SIGPIPE; ENOTSOCK switches to plain write for the rest of the line. A partial write continues
// from done, and a zero result or any error other than EINTR returns false.
bool WriteLine(int fd, const std::string& line) {
    std::string data = line;
    data.push_back('\n');
    size_t done = 0;
    bool socket = true;
    while (done < data.size()) {
        ssize_t n = socket ? ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL) : -1;
        if (n < 0 && socket && errno == ENOTSOCK) {
            socket = false;
            continue;
        }
        if (!socket)
            n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
