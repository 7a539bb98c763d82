// Feeds arbitrary bytes to the picture reader as a picture's stream form: the check and the
// drawing must refuse or draw them without reading past the data, and agree on which is which.
#include "tests/fuzz/image_fuzz.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_fuzz_world(64);
    Pict_Error checked = check_pict_bytes(data, size);
    PicHandle pic = pict_from_bytes(data, size);
    if (!pic)
        return 0;
    if (check_picture(pic) != checked)
        std::abort();
    // Drawn both at its own frame and squeezed into the small port.
    Rect dst = {0, 0, 64, 64};
    DrawPicture(pic, &dst);
    if (last_picture_error() != checked)
        std::abort();
    DrawPicture(pic, &(**pic).picFrame);
    KillPicture(pic);
    return 0;
}
