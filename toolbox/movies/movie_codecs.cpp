/*
 * Opens the codec module at the first call of movie_codecs, checks that its table fits this
 * program and keeps the answer for later calls. g_state leaves not_tried once and for good, so a
 * failed load is not repeated and its reason stays in g_failure. A path set after that first call
 * is ignored.
 */
#include "toolbox/movies/movie_codecs.h"

#include "toolbox/files/files.h"
#include "toolbox/movies/movie_file.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

enum class Load_State { not_tried, loaded, missing };

Load_State g_state = Load_State::not_tried;
const Movie_Codecs *g_codecs = nullptr;
std::string g_failure;
std::string g_path; // empty: beside the program

int host_open_regular_file(const char *path, OSErr *err) { return open_regular_file(path ? path : "", err); }

constexpr Movie_Codec_Host kHost{host_open_regular_file};

// The module's file beside the running program (its own folder, never a search path).
std::string module_path()
{
    if (!g_path.empty())
        return g_path;
    char self[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return std::string();
    std::string folder(self, size_t(n));
    const size_t slash = folder.rfind('/');
    folder.resize(slash == std::string::npos ? 0 : slash);
    return folder + "/" + kMovieCodecsFile;
}

const Movie_Codecs *load()
{
    const std::string path = module_path();
    if (path.empty()) {
        g_failure = "the program's folder is not known";
        return nullptr;
    }
    // RTLD_NOW resolves the module's functions here, so an absent library function makes the load
    // fail instead of a later call. RTLD_LOCAL keeps its symbols out of other modules' lookups.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *why = dlerror();
        g_failure = why ? why : "the module cannot be opened";
        return nullptr;
    }
    auto entry = reinterpret_cast<Movie_Codecs_Entry>(dlsym(module, kMovieCodecsEntry));
    const Movie_Codecs *codecs = entry ? entry() : nullptr;
    // Version, size and time scale must all match before any function of the table is called.
    if (!codecs || codecs->version != kMovieCodecsVersion || codecs->size != sizeof(Movie_Codecs) ||
        codecs->time_scale != kMovieTimeScale) {
        g_failure = path + " is not the module this program was built with";
        dlclose(module);
        return nullptr;
    }
    codecs->start(&kHost);
    return codecs; // the module stays open for the program's life
}

} // namespace

const Movie_Codecs *movie_codecs()
{
    if (g_state == Load_State::not_tried) {
        g_codecs = load();
        g_state = g_codecs ? Load_State::loaded : Load_State::missing;
    }
    return g_codecs;
}

bool movie_codecs_missing() { return g_state == Load_State::missing; }
bool movie_codecs_loaded() { return g_state == Load_State::loaded; }
const std::string &movie_codecs_failure() { return g_failure; }

void set_movie_codecs_path(const std::string &path)
{
    if (g_state == Load_State::not_tried)
        g_path = path;
}
