/*
 * Turns a Movie_Spec into the codec module's order and lets the module write the file.
 */
#include "toolbox/movies/movie_writer.h"

#include "toolbox/movies/movie_codecs.h"

OSErr write_colour_movie(const std::string &path, const Movie_Spec &spec)
{
    const bool sound = !spec.sound.samples.empty();
    // The order is not told the sample width, so anything but 16 bits is refused here.
    if (sound && spec.sound.bits != 16)
        return paramErr;
    const Movie_Codecs *codecs = movie_codecs();
    if (!codecs)
        return ioErr; // the encoders are missing
    Colour_Movie_Order order;
    order.width = spec.width;
    order.height = spec.height;
    order.frames_per_second = spec.frames_per_second;
    // The order borrows the spec's arrays, which outlive the call below.
    order.colours = spec.frame_colours.data();
    order.frame_count = spec.frame_colours.size();
    if (sound) {
        order.samples = spec.sound.samples.data();
        order.sample_bytes = spec.sound.samples.size();
        order.channels = spec.sound.channels;
        order.rate = spec.sound.rate;
    }
    return codecs->write_colour_movie(path.c_str(), &order);
}
