#pragma once
// Allocations that system libraries (the desktop bus, X11, Mesa, OpenAL,
// SDL) keep until the process ends; they are not the program's to free. A
// sanitizer build of the program and of the tests reads this list itself,
// so no environment setting is needed.

#if defined(__SANITIZE_ADDRESS__)
#define QM_LEAK_SUPPRESSIONS                                                    \
    extern "C" const char* __lsan_default_suppressions()                       \
    {                                                                          \
        return "leak:libdbus-1.so\n"                                           \
               "leak:libX11.so\n"                                              \
               "leak:libxcb.so\n"                                              \
               "leak:libGLX\n"                                                 \
               "leak:libGL.so\n"                                               \
               "leak:libEGL\n"                                                 \
               "leak:libgallium\n"                                             \
               "leak:dri.so\n"                                                 \
               "leak:libLLVM\n"                                                \
               "leak:libopenal.so\n"                                           \
               "leak:libSDL2\n";                                               \
    }
#else
#define QM_LEAK_SUPPRESSIONS
#endif
