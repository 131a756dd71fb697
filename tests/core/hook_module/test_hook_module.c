/* A frame-hook module for the tests: Configure takes a log file and a luma value, Process paints
 * a 32×32 square at (16, 16) of the luma plane with that value and counts the calls, Release
 * writes the count to the log. Built without Process when KD_NO_PROCESS is defined. */

#include "frame_hook_module.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    char log[1024];
    int luma;
    int calls;
} Context;

int Configure(void** context, int argc, char* argv[]) {
    if (argc != 3)
        return -1;
    Context* c = calloc(1, sizeof(Context));
    if (!c)
        return -1;
    snprintf(c->log, sizeof c->log, "%s", argv[1]);
    c->luma = atoi(argv[2]);
    FILE* f = fopen(c->log, "w");
    if (f) {
        fprintf(f, "configure %d %s\n", argc, argv[2]);
        fclose(f);
    }
    *context = c;
    return 0;
}

#ifndef KD_NO_PROCESS
void Process(void* context, KdHookPicture* picture, int pixelFormat, int width, int height,
             int64_t timeUs) {
    Context* c = context;
    (void)pixelFormat;
    (void)timeUs;
    c->calls++;
    for (int y = 16; y < 48 && y < height; ++y)
        memset(picture->data[0] + y * picture->linesize[0] + 16, c->luma,
               width > 48 ? 32 : (size_t)(width - 16));
}
#endif

void Release(void* context) {
    Context* c = context;
    FILE* f = fopen(c->log, "a");
    if (f) {
        fprintf(f, "release %d\n", c->calls);
        fclose(f);
    }
    free(c);
}
