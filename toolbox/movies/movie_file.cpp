/*
 * Presents the codec module's decoder as movies that hand out frames and sound. open_movie opens
 * the file, makes one pixel map of the natural size and converts the first frame into it.
 * movie_frame_at then moves the decoder and refills that same map only when the frame differs. The
 * sound track is decoded when first asked for and kept with the movie.
 */
#include "toolbox/movies/movie_file.h"

#include "toolbox/movies/movie_codecs.h"

#include <memory>
#include <new>

struct Movie_File {
    const Movie_Codecs *codecs = nullptr;
    Decoded_Movie *decoded = nullptr;
    Rect box{};
    SInt32 duration = 1;
    bool has_sound = false;
    bool sound_read = false;
    Wave_Sound sound;
    PixMapHandle image = nullptr;
    std::int64_t image_time = -1; // the frame the image holds

    ~Movie_File()
    {
        // Opening can fail before there is a decoder. codecs is set ahead of decoded, so it is
        // present whenever there is something to close.
        if (decoded)
            codecs->close(decoded);
        DisposePixMap(image);
    }
};

namespace {

bool convert_current(Movie m)
{
    PixMap *image = *m->image;
    if (!m->codecs->convert(m->decoded, reinterpret_cast<UInt32 *>(image->baseAddr),
                            size_t(bitmap_row_bytes(reinterpret_cast<const BitMap *>(image)))))
        return false;
    // Recorded only after a successful conversion; after a failure the old time stays.
    m->image_time = m->codecs->current_time(m->decoded);
    return true;
}

} // namespace

// --- Opening and closing ---

OSErr open_movie(const std::string &path, Movie *movie)
{
    if (!movie)
        return paramErr;
    *movie = nullptr;
    const Movie_Codecs *codecs = movie_codecs();
    if (!codecs)
        return kMovieNoCodecsErr;
    // Held by a unique_ptr until the end, so each failing return below closes the decoder, and the
    // caller's movie stays null.
    auto m = std::unique_ptr<Movie_File>(new (std::nothrow) Movie_File);
    if (!m)
        return memFullErr;
    m->codecs = codecs;
    Decoded_Movie_Info info;
    const OSErr opened = codecs->open(path.c_str(), &m->decoded, &info);
    if (opened != noErr)
        return opened;
    m->box = Rect{0, 0, SInt16(info.height), SInt16(info.width)};
    m->duration = info.duration;
    m->has_sound = info.has_sound;
    m->image = NewPixMap();
    const Rect image_bounds = m->box;
    if (!m->image || !pixmap_alloc(m->image, &image_bounds))
        return memFullErr;
    // The first frame must show, so that a movie that opens can be drawn.
    if (!convert_current(m.get()))
        return kMovieDamagedErr;
    *movie = m.release();
    return noErr;
}

void close_movie(Movie movie) { delete movie; }

// --- What the file holds ---

Rect movie_natural_box(Movie movie) { return movie ? movie->box : Rect{0, 0, 0, 0}; }
SInt32 movie_duration(Movie movie) { return movie ? movie->duration : 0; }
bool movie_has_sound(Movie movie) { return movie && movie->has_sound; }

const Wave_Sound &movie_sound(Movie movie)
{
    static const Wave_Sound none;
    if (!movie || !movie->has_sound)
        return none;
    if (!movie->sound_read) {
        // Set before decoding, so that a track that yields nothing is not decoded again at each
        // call.
        movie->sound_read = true;
        const UInt8 *samples = nullptr;
        size_t bytes = 0;
        int channels = 0, rate = 0;
        movie->codecs->sound(movie->decoded, kWaveMaxBytes, &samples, &bytes, &channels, &rate);
        if (samples && bytes > 0) {
            movie->sound.channels = channels;
            movie->sound.rate = rate;
            movie->sound.bits = 16;
            // Copied into the movie's own sound, so the returned reference no longer depends on
            // the module's buffer.
            movie->sound.samples.assign(samples, samples + bytes);
        }
    }
    return movie->sound;
}

// --- Frames ---

const PixMap *movie_frame_at(Movie movie, SInt32 time)
{
    if (!movie)
        return nullptr;
    if (!movie->codecs->advance(movie->decoded, time))
        return nullptr;
    // Many times fall in one frame: at 10 frames a second a frame lasts 60 units, so times 120 and
    // 150 need a single conversion.
    if (movie->image_time != movie->codecs->current_time(movie->decoded) && !convert_current(movie))
        return nullptr;
    return *movie->image;
}

SInt32 movie_frame_time(Movie movie) { return movie ? SInt32(movie->image_time) : -1; }
