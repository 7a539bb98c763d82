// Starting the media modules: the store's media lookup, the sound entries of the engine and the
// shell, and the picture entries of the frames and the button info window.
#pragma once

void start_media();
