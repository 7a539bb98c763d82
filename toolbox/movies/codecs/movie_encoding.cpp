/*
 * Encodes a list of solid colours as a motion JPEG movie through FFmpeg, with 16-bit PCM sound
 * beside it when samples are given. write_colour_movie_file checks the order, sets up the streams,
 * opens the file and writes the header; then for each colour it refills one shared frame, encodes
 * it and writes the sound up to that frame's end. Both encoders are flushed before the trailer is
 * written. A Writer holds the FFmpeg objects, so that a return at any step frees what exists by
 * then.
 */
#include "toolbox/movies/codecs/movie_encoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int kSoundFrame = 1024; // samples a packet of the sound track

// MPEG-4 for a name ending in .mp4 or .m4v (any case), QuickTime for any other.
const char *container_of(const std::string &path)
{
    // The last dot of the whole path counts, even one in a folder name: "a.b/clip" gives "b/clip",
    // which matches neither ending and so falls to QuickTime.
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    for (char &c : ext)
        c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == "mp4" || ext == "m4v" ? "mp4" : "mov";
}

// Owns the contexts, the frame and the packet. The two streams belong to format and go with it, so
// the destructor does not free them.
struct Writer {
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr, *audio = nullptr;
    AVStream *video_stream = nullptr, *audio_stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    bool file_open = false;

    ~Writer()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        // The file is closed before the format context is freed, because its handle is reached
        // through that context.
        if (format && file_open)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

// Sends the frame (null: the end) and writes every packet the encoder gives back.
bool encode(Writer &w, AVCodecContext *codec, AVStream *stream, const AVFrame *frame)
{
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    for (;;) {
        // One frame may yield no packet or several, so packets are drawn until the encoder wants
        // more input (EAGAIN) or, after the null frame, has nothing left (EOF). Both are normal
        // ends.
        const int r = avcodec_receive_packet(codec, w.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        if (codec == w.video && w.packet->duration == 0)
            w.packet->duration = 1; // one frame: the last frame counts in the movie's duration
        // Writing the header may change a stream's time base, so times are converted from the
        // encoder's units here. With an encoder base of 1/10 second and a stream base of 1/10240,
        // time 3 becomes 3072.
        av_packet_rescale_ts(w.packet, codec->time_base, stream->time_base);
        w.packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so the same w.packet
        // can serve the next round.
        if (av_interleaved_write_frame(w.format, w.packet) < 0)
            return false;
    }
}

// Adding 0.5 before the cast cuts off the fraction rounds to the nearest value, and the clamp
// keeps the result within a byte.
UInt8 clamp_byte(double v) { return UInt8(std::clamp(v + 0.5, 0.0, 255.0)); }

// Converts RGB to full-range YCbCr as JPEG uses it. Pure red, 0xFF0000, gives y 76, cb 85 and cr
// 255; the last comes out as 255.5 and needs the clamp.
void fill_colour(AVFrame *f, UInt32 rgb)
{
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const UInt8 y = clamp_byte(0.299 * r + 0.587 * g + 0.114 * b);
    const UInt8 cb = clamp_byte(128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b);
    const UInt8 cr = clamp_byte(128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b);
    const UInt8 values[3] = {y, cb, cr};
    // With 4:4:4 sampling all three planes have the full width and height. Rows are found through
    // linesize, since a row in memory may be longer than the picture is wide.
    for (int p = 0; p < 3; ++p)
        for (int row = 0; row < f->height; ++row)
            std::memset(f->data[p] + size_t(row) * size_t(f->linesize[p]), values[p], size_t(f->width));
}

bool add_video(Writer &w, const Colour_Movie_Order &spec)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec || !(w.video_stream = avformat_new_stream(w.format, nullptr)) || !(w.video = avcodec_alloc_context3(codec)))
        return false;
    w.video->width = spec.width;
    w.video->height = spec.height;
    w.video->pix_fmt = AV_PIX_FMT_YUVJ444P; // full chroma: colours stay as given
    // One unit is one frame, so a frame's index serves directly as its pts.
    w.video->time_base = AVRational{1, spec.frames_per_second};
    w.video->framerate = AVRational{spec.frames_per_second, 1};
    // Asks for a fixed quantiser instead of a bit rate; global_quality is given in lambda units,
    // hence the factor.
    w.video->flags |= AV_CODEC_FLAG_QSCALE;
    w.video->global_quality = FF_QP2LAMBDA * 2;
    // Some containers keep the codec's header once for the whole stream. The encoder must know
    // this before it is opened.
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
        w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.video, codec, nullptr) < 0)
        return false;
    w.video_stream->time_base = w.video->time_base;
    // The container's header is written from codecpar, so the settings are copied once the encoder
    // is open and its values are final.
    return avcodec_parameters_from_context(w.video_stream->codecpar, w.video) >= 0;
}

bool add_audio(Writer &w, const Colour_Movie_Order &spec)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!codec || !(w.audio_stream = avformat_new_stream(w.format, nullptr)) || !(w.audio = avcodec_alloc_context3(codec)))
        return false;
    w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    w.audio->sample_rate = spec.rate;
    av_channel_layout_default(&w.audio->ch_layout, spec.channels);
    w.audio->time_base = AVRational{1, spec.rate};
    if (avcodec_open2(w.audio, codec, nullptr) < 0)
        return false;
    w.audio_stream->time_base = w.audio->time_base;
    return avcodec_parameters_from_context(w.audio_stream->codecpar, w.audio) >= 0;
}

// Writes the sound's samples from frame position *done up to (not including) end.
bool write_sound_until(Writer &w, const Colour_Movie_Order &sound, size_t *done, size_t end)
{
    // Two bytes a sample for each channel. The caller has already refused a channel count below 1,
    // so the division below cannot be by zero.
    const size_t bytes_per_frame = size_t(sound.channels) * 2;
    // The end is capped at the whole sample frames present, so a caller may pass a larger one. Ten
    // bytes of stereo hold two frames, and the odd two bytes are left out.
    end = std::min(end, sound.sample_bytes / bytes_per_frame);
    while (*done < end) {
        const int n = int(std::min<size_t>(kSoundFrame, end - *done));
        AVFrame *f = av_frame_alloc();
        if (!f)
            return false;
        f->format = AV_SAMPLE_FMT_S16;
        f->sample_rate = sound.rate;
        f->nb_samples = n;
        av_channel_layout_copy(&f->ch_layout, &w.audio->ch_layout);
        bool ok = av_frame_get_buffer(f, 0) >= 0;
        if (ok) {
            std::memcpy(f->data[0], sound.samples + *done * bytes_per_frame, size_t(n) * bytes_per_frame);
            // The audio time base is 1/rate, so the position in sample frames is the pts.
            f->pts = int64_t(*done);
            ok = encode(w, w.audio, w.audio_stream, f);
        }
        av_frame_free(&f);
        if (!ok)
            return false;
        *done += size_t(n);
    }
    return true;
}

} // namespace

OSErr write_colour_movie_file(const char *path_text, const Colour_Movie_Order *order)
{
    if (!path_text || !order)
        return paramErr;
    const std::string path = path_text;
    const Colour_Movie_Order &spec = *order;
    const bool sound = spec.samples && spec.sample_bytes > 0;
    if (spec.width <= 0 || spec.height <= 0 || spec.width > 4096 || spec.height > 4096 || spec.frames_per_second <= 0 ||
        !spec.colours || spec.frame_count == 0)
        return paramErr;
    if (sound && (spec.channels < 1 || spec.channels > 2 || spec.rate <= 0))
        return paramErr;
    // This level holds for the whole process, not just for this movie.
    av_log_set_level(AV_LOG_QUIET);
    Writer w;
    if (avformat_alloc_output_context2(&w.format, nullptr, container_of(path), path.c_str()) < 0 || !w.format)
        return ioErr;
    if (!add_video(w, spec) || (sound && !add_audio(w, spec)))
        return ioErr;
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return ioErr;
    // Set only once the open has succeeded; the destructor relies on it to decide whether there is
    // a file to close.
    w.file_open = true;
    if (avformat_write_header(w.format, nullptr) < 0)
        return ioErr;
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!w.frame || !w.packet)
        return memFullErr;
    w.frame->format = w.video->pix_fmt;
    w.frame->width = spec.width;
    w.frame->height = spec.height;
    if (av_frame_get_buffer(w.frame, 0) < 0)
        return memFullErr;
    size_t sound_done = 0;
    for (size_t i = 0; i < spec.frame_count; ++i) {
        // The encoder may still hold a reference to the last picture's buffer. This call gives the
        // frame a fresh buffer in that case, so that refilling it does not change a picture
        // already sent.
        if (av_frame_make_writable(w.frame) < 0)
            return memFullErr;
        fill_colour(w.frame, spec.colours[i]);
        w.frame->pts = int64_t(i);
        if (!encode(w, w.video, w.video_stream, w.frame))
            return ioErr;
        // Computed from the start each time, so rounding never adds up. At 22050 samples and 12
        // frames a second the first frame ends at 1837 (1837.5 cut down) and the second at exactly
        // 3675.
        const size_t sound_end = size_t(spec.rate) * (i + 1) / size_t(spec.frames_per_second);
        if (sound && !write_sound_until(w, spec, &sound_done, sound_end))
            return ioErr;
    }
    // Writes the sound that lasts beyond the final picture. The byte count is more than the number
    // of sample frames, and write_sound_until caps it.
    if (sound && !write_sound_until(w, spec, &sound_done, spec.sample_bytes))
        return ioErr;
    // A null frame makes each encoder hand over what it still holds, which must reach the file
    // before the trailer closes it.
    if (!encode(w, w.video, w.video_stream, nullptr) || (sound && !encode(w, w.audio, w.audio_stream, nullptr)))
        return ioErr;
    return av_write_trailer(w.format) < 0 ? ioErr : noErr;
}
