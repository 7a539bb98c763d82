// The movie codec module: reads movie files through the system's decoding libraries (QuickTime and
// MP4 containers, and whatever else they know) and writes small movies of solid-colour frames. It
// is a shared library of its own that the program opens when a movie is first needed (see
// codec_module.h), so that the program itself maps none of those libraries. Frames are decoded
// forward from the last one shown; a time behind it, or far ahead, seeks to the key frame before
// it first.
#include "toolbox/movies/codecs/codec_module.h"
#include "toolbox/movies/codecs/movie_encoding.h"
#include "toolbox/movies/movie_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

Movie_Codec_Host g_host{};

} // namespace

namespace {

constexpr int kTimeScale = kMovieTimeScale;
constexpr AVRational kMovieUnits{1, kTimeScale};
constexpr int kMaxSide = 8192;                    // larger pictures are refused
constexpr int64_t kForwardDecodeLimit = 2 * kTimeScale; // farther ahead than this: seek

void quiet_libraries()
{
    static bool done = false;
    if (!done) {
        av_log_set_level(AV_LOG_QUIET); // damaged files are reported by our own messages
        done = true;
    }
}

struct Frame_Deleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using Frame_Ptr = std::unique_ptr<AVFrame, Frame_Deleter>;

constexpr int kReadBuffer = 1 << 16;

// FFmpeg reads the file through the descriptor our regular-file check opened, never by its name,
// and the file's data never make it open another file or address (playlists, references).
int read_descriptor(void *opaque, uint8_t *buffer, int size)
{
    const int fd = *static_cast<int *>(opaque);
    ssize_t got;
    do
        got = read(fd, buffer, size_t(size));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return AVERROR(errno);
    return got == 0 ? AVERROR_EOF : int(got);
}

int64_t seek_descriptor(void *opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int *>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

int refuse_other_files(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **) { return AVERROR(EPERM); }

// One stream of an open container with its decoder.
struct Track {
    int fd = -1;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    int stream = -1;
    bool draining = false; // the end of the file was sent to the decoder
    bool ended = false;    // the decoder has given its last frame

    ~Track()
    {
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0)
            close(fd);
    }
};

// Opens the file's best stream of that type with its decoder; only a regular file is opened
// (fnfErr nothing there, paramErr a folder, FIFO or device).
OSErr open_track(const std::string &path, AVMediaType type, Track *track)
{
    OSErr err = noErr;
    track->fd = g_host.open_regular_file ? g_host.open_regular_file(path.c_str(), &err) : -1;
    if (track->fd < 0)
        return err == paramErr ? err : OSErr(fnfErr);
    auto *buffer = static_cast<unsigned char *>(av_malloc(kReadBuffer));
    if (buffer)
        track->io = avio_alloc_context(buffer, kReadBuffer, 0, &track->fd, read_descriptor, nullptr, seek_descriptor);
    if (!track->io) {
        av_free(buffer);
        return memFullErr;
    }
    track->format = avformat_alloc_context();
    if (!track->format)
        return memFullErr;
    track->format->pb = track->io;
    track->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    track->format->io_open = refuse_other_files;
    // The name only helps the kind of file to be guessed; the data come through the descriptor.
    if (avformat_open_input(&track->format, path.c_str(), nullptr, nullptr) < 0) {
        track->format = nullptr; // freed by the failed open
        return kMovieNotMovieErr;
    }
    if (avformat_find_stream_info(track->format, nullptr) < 0)
        return kMovieDamagedErr;
    const AVCodec *decoder = nullptr;
    track->stream = av_find_best_stream(track->format, type, -1, -1, &decoder, 0);
    if (track->stream == AVERROR_DECODER_NOT_FOUND)
        return kMovieCodecErr;
    if (track->stream < 0)
        return kMovieNotMovieErr;
    if (!decoder)
        return kMovieCodecErr;
    track->codec = avcodec_alloc_context3(decoder);
    if (!track->codec)
        return memFullErr;
    if (avcodec_parameters_to_context(track->codec, track->format->streams[track->stream]->codecpar) < 0)
        return kMovieCodecErr;
    track->codec->thread_count = 1; // frames come back in order at once, one decoder per movie
    if (avcodec_open2(track->codec, decoder, nullptr) < 0)
        return kMovieCodecErr;
    return noErr;
}

// The track's next decoded frame; false at its end or on a read error.
bool next_frame(Track *track, AVFrame *frame)
{
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return false;
    bool got = false;
    while (!track->ended) {
        const int r = avcodec_receive_frame(track->codec, frame);
        if (r == 0) {
            got = true;
            break;
        }
        if (r == AVERROR_EOF) {
            track->ended = true;
            break;
        }
        if (r != AVERROR(EAGAIN))
            continue; // a damaged frame: try the next one
        if (track->draining) {
            track->ended = true;
            break;
        }
        if (av_read_frame(track->format, packet) < 0) {
            track->draining = true;
            avcodec_send_packet(track->codec, nullptr);
            continue;
        }
        if (packet->stream_index == track->stream)
            avcodec_send_packet(track->codec, packet); // a packet refused is a damaged one: skipped
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return got;
}

int64_t to_movie_units(int64_t value, AVRational base) { return av_rescale_q(value, base, kMovieUnits); }

// 16-bit sample of channel c of frame position i, whatever the decoder gave.
SInt16 sample_s16(const AVFrame *f, int c, int i, int channels)
{
    const auto format = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int index = planar ? i : i * channels + c;
    const uint8_t *data = f->extended_data[planar ? c : 0];
    double v = 0;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return SInt16((int(data[index]) - 128) << 8);
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const SInt16 *>(data)[index];
    case AV_SAMPLE_FMT_S32: return SInt16(reinterpret_cast<const SInt32 *>(data)[index] >> 16);
    case AV_SAMPLE_FMT_S64: return SInt16(reinterpret_cast<const int64_t *>(data)[index] >> 48);
    case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float *>(data)[index]; break;
    case AV_SAMPLE_FMT_DBL: v = reinterpret_cast<const double *>(data)[index]; break;
    default: return 0;
    }
    if (!std::isfinite(v))
        return 0;
    return SInt16(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

} // namespace

struct Decoded_Movie {
    std::string path;
    Track video;
    AVRational time_base{1, 1};
    int64_t start = 0; // the stream's first time, in its base
    int width = 0, height = 0;
    SInt32 duration = 1;
    Frame_Ptr current, next; // the frame shown and the one after it
    int64_t current_time = -1, next_time = -1;
    bool has_next = false;
    SwsContext *scaler = nullptr;
    bool sound_read = false;
    bool has_sound = false;
    int sound_channels = 0, sound_rate = 0;
    std::vector<UInt8> sound; // 16-bit little-endian samples, interleaved

    ~Decoded_Movie() { sws_freeContext(scaler); }
};

namespace {

int64_t frame_time(Decoded_Movie *m, const AVFrame *f)
{
    int64_t pts = f->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = f->pts == AV_NOPTS_VALUE ? m->start : f->pts;
    return std::max<int64_t>(0, to_movie_units(pts - m->start, m->time_base));
}

bool decode_into(Decoded_Movie *m, Frame_Ptr &frame, int64_t *time)
{
    av_frame_unref(frame.get());
    if (!next_frame(&m->video, frame.get()))
        return false;
    *time = frame_time(m, frame.get());
    return true;
}

// Starts decoding again from the key frame at or before time.
void seek_to(Decoded_Movie *m, int64_t time)
{
    const int64_t target = av_rescale_q(time, kMovieUnits, m->time_base) + m->start;
    if (av_seek_frame(m->video.format, m->video.stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(m->video.format, m->video.stream, m->start, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    avcodec_flush_buffers(m->video.codec);
    m->video.draining = m->video.ended = false;
    m->current_time = m->next_time = -1;
    m->has_next = false;
    if (decode_into(m, m->current, &m->current_time))
        m->has_next = decode_into(m, m->next, &m->next_time);
}

// Brings the current frame to the one shown at time; false when none can be decoded.
bool advance_to(Decoded_Movie *m, int64_t time)
{
    const bool in_reach = m->current_time >= 0 && time >= m->current_time && time - m->current_time <= kForwardDecodeLimit;
    if (!in_reach)
        seek_to(m, time);
    if (m->current_time < 0)
        return false;
    while (m->has_next && m->next_time <= time) {
        std::swap(m->current, m->next);
        m->current_time = m->next_time;
        m->has_next = decode_into(m, m->next, &m->next_time);
    }
    return true;
}

bool convert_current(Decoded_Movie *m, UInt32 *pixels, size_t row_bytes)
{
    const AVFrame *f = m->current.get();
    if (f->width <= 0 || f->height <= 0)
        return false;
    const int w = m->width, h = m->height;
    m->scaler = sws_getCachedContext(m->scaler, f->width, f->height, AVPixelFormat(f->format), w, h, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m->scaler)
        return false;
    uint8_t *planes[4] = {reinterpret_cast<uint8_t *>(pixels), nullptr, nullptr, nullptr};
    int strides[4] = {int(row_bytes), 0, 0, 0};
    sws_scale(m->scaler, f->data, f->linesize, 0, f->height, planes, strides);
    // BGRA bytes are native 0xAARRGGBB on a little-endian machine; pictures without alpha get 0xFF.
    for (int y = 0; y < h; ++y) {
        UInt32 *row = reinterpret_cast<UInt32 *>(reinterpret_cast<UInt8 *>(pixels) + size_t(y) * row_bytes);
        for (int x = 0; x < w; ++x)
            row[x] |= 0xFF000000u;
    }
    return true;
}

void read_sound(Decoded_Movie *m, size_t max_bytes)
{
    m->sound_read = true;
    Track audio;
    if (open_track(m->path, AVMEDIA_TYPE_AUDIO, &audio) != noErr)
        return;
    const int source_channels = audio.codec->ch_layout.nb_channels;
    if (source_channels <= 0 || audio.codec->sample_rate <= 0 || audio.codec->sample_rate > 384000)
        return;
    const int channels_kept = std::min(source_channels, 2);
    const int rate = audio.codec->sample_rate;
    std::vector<UInt8> samples;
    Frame_Ptr frame(av_frame_alloc());
    if (!frame)
        return;
    while (next_frame(&audio, frame.get())) {
        const int channels = std::min(frame->ch_layout.nb_channels, source_channels);
        if (channels <= 0 || frame->sample_rate != rate)
            continue;
        const size_t bytes = size_t(frame->nb_samples) * size_t(channels_kept) * 2;
        if (samples.size() + bytes > max_bytes)
            break;
        for (int i = 0; i < frame->nb_samples; ++i) {
            for (int c = 0; c < channels_kept; ++c) {
                const SInt16 s = sample_s16(frame.get(), std::min(c, channels - 1), i, frame->ch_layout.nb_channels);
                samples.push_back(UInt8(UInt16(s) & 0xFF));
                samples.push_back(UInt8(UInt16(s) >> 8));
            }
        }
        av_frame_unref(frame.get());
    }
    if (!samples.empty()) {
        m->sound = std::move(samples);
        m->sound_channels = channels_kept;
        m->sound_rate = rate;
    }
}

} // namespace


namespace {

void start_codecs(const Movie_Codec_Host *host)
{
    if (host)
        g_host = *host;
    quiet_libraries();
}

OSErr open_decoded(const char *path, Decoded_Movie **movie, Decoded_Movie_Info *info)
{
    if (!movie || !info || !path)
        return paramErr;
    *movie = nullptr;
    quiet_libraries();
    auto m = std::unique_ptr<Decoded_Movie>(new (std::nothrow) Decoded_Movie);
    if (!m)
        return memFullErr;
    m->path = path;
    const OSErr opened = open_track(m->path, AVMEDIA_TYPE_VIDEO, &m->video);
    if (opened != noErr)
        return opened;
    const AVStream *stream = m->video.format->streams[m->video.stream];
    m->time_base = stream->time_base;
    if (m->time_base.num <= 0 || m->time_base.den <= 0)
        return kMovieDamagedErr;
    m->start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const int w = m->video.codec->width, h = m->video.codec->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return kMovieDamagedErr;
    m->width = w;
    m->height = h;
    // The longest track sets the duration, as the picture may end before the sound.
    int64_t duration = 0;
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        duration = to_movie_units(stream->duration, m->time_base);
    if (m->video.format->duration > 0 && m->video.format->duration != AV_NOPTS_VALUE)
        duration = std::max(duration, av_rescale_q(m->video.format->duration, AVRational{1, AV_TIME_BASE}, kMovieUnits));
    m->duration = SInt32(std::clamp<int64_t>(duration, 1, 0x7FFFFFFF));
    m->current.reset(av_frame_alloc());
    m->next.reset(av_frame_alloc());
    if (!m->current || !m->next)
        return memFullErr;
    if (decode_into(m.get(), m->current, &m->current_time))
        m->has_next = decode_into(m.get(), m->next, &m->next_time);
    if (m->current_time < 0)
        return kMovieDamagedErr;
    for (unsigned i = 0; i < m->video.format->nb_streams; ++i)
        if (m->video.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            m->has_sound = true;
    info->width = m->width;
    info->height = m->height;
    info->duration = m->duration;
    info->has_sound = m->has_sound;
    *movie = m.release();
    return noErr;
}

void close_decoded(Decoded_Movie *movie) { delete movie; }

bool advance_decoded(Decoded_Movie *movie, SInt32 time)
{
    return movie && advance_to(movie, std::clamp<SInt32>(time, 0, movie->duration));
}

std::int64_t decoded_time(const Decoded_Movie *movie) { return movie ? movie->current_time : -1; }

bool convert_decoded(Decoded_Movie *movie, UInt32 *pixels, size_t row_bytes)
{
    return movie && pixels && movie->current_time >= 0 && convert_current(movie, pixels, row_bytes);
}

void decoded_sound(Decoded_Movie *movie, size_t max_bytes, const UInt8 **samples, size_t *bytes, int *channels, int *rate)
{
    *samples = nullptr;
    *bytes = 0;
    *channels = *rate = 0;
    if (!movie || !movie->has_sound)
        return;
    if (!movie->sound_read)
        read_sound(movie, max_bytes);
    *samples = movie->sound.data();
    *bytes = movie->sound.size();
    *channels = movie->sound_channels;
    *rate = movie->sound_rate;
}

constexpr Movie_Codecs kCodecs{
    kMovieCodecsVersion, UInt32(sizeof(Movie_Codecs)), kMovieTimeScale, start_codecs, open_decoded, close_decoded, advance_decoded,
    decoded_time, convert_decoded, decoded_sound, write_colour_movie_file,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const Movie_Codecs *quorel_movie_codecs() { return &kCodecs; }
