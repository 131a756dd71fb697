/*
 * Tells SDL to leave the process's signal handlers alone before starting its audio subsystem, and
 * returns true when the subsystem started.
 */
#include "sdl_audio_init.h"

#include <SDL2/SDL.h>

bool InitSdlAudio() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}
