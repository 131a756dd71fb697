#ifndef KD_FRAME_HOOK_MODULE_H
#define KD_FRAME_HOOK_MODULE_H

/* The interface of a frame-hook module: a shared library named by the `vhook` option that sees
 * every decoded picture of a job and may change it in place. Plain C, so that a module can be
 * written in any language that makes a C-callable shared library.
 *
 *   int  Configure(void** context, int argc, char* argv[]);   optional; 0 on success
 *   void Process(void* context, KdHookPicture* picture, int pixelFormat, int width, int height,
 *                int64_t timeUs);                             required
 *   void Release(void* context);                              optional
 *
 * argv[0] is the module's file name, the further entries are the arguments of the option.
 * pixelFormat is a libavutil AVPixelFormat value; the picture's planes stay owned by the job and
 * are valid only during the call. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KdHookPicture {
    uint8_t* data[4];
    int linesize[4];
} KdHookPicture;

typedef int (*KdHookConfigureFn)(void** context, int argc, char* argv[]);
typedef void (*KdHookProcessFn)(void* context, KdHookPicture* picture, int pixelFormat, int width,
                                int height, int64_t timeUs);
typedef void (*KdHookReleaseFn)(void* context);

#ifdef __cplusplus
}
#endif

#endif
