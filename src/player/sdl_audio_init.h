#pragma once

// Starts SDL's audio subsystem for this program without SDL taking over its signals: SDL would
// otherwise turn SIGINT and SIGTERM into a quit event that nobody reads, and the program could no
// longer be ended by them while it plays a sound. Balanced by SDL_QuitSubSystem(SDL_INIT_AUDIO).
bool InitSdlAudio();
