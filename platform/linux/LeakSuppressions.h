#pragma once
// Allocations that system libraries (the desktop bus, X11, Mesa, OpenAL,
// SDL) keep until the process ends; they are not the program's to free. A
// sanitizer build of the program and of the tests reads this list itself,
// so no environment setting is needed.

// One compiler says it builds with the address sanitizer by a macro, the
// other by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define QM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(QM_ADDRESS_SANITIZER)
#include <dlfcn.h>
#include <link.h>

#include <cstring>

// Mesa's software renderer keeps memory of what it compiled for a draw until
// the process ends, and is unloaded with the display before the leak check
// runs, which then cannot name it. Kept loaded, it is named in the report
// and the suppressions below pass over it. The GL vendor library goes with
// the display too, and the leak checker has crashed at exit scanning the
// thread-local blocks unloaded libraries left behind: it stays as well.
// Called once a context exists.
inline void keepGraphicsDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") ||
                         std::strstr(name, "libGLX_mesa") || std::strstr(name, "libEGL_mesa")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

#define QM_LEAK_SUPPRESSIONS                                                                                           \
    extern "C" const char* __lsan_default_suppressions()                                                               \
    {                                                                                                                  \
        return "leak:libdbus-1.so\n"                                                                                   \
               "leak:libX11.so\n"                                                                                      \
               "leak:libxcb.so\n"                                                                                      \
               "leak:libGLX\n"                                                                                         \
               "leak:libGL.so\n"                                                                                       \
               "leak:libEGL\n"                                                                                         \
               "leak:libgallium\n"                                                                                     \
               "leak:dri.so\n"                                                                                         \
               "leak:libLLVM\n"                                                                                        \
               "leak:libopenal.so\n"                                                                                   \
               "leak:libSDL2\n";                                                                                       \
    }
#else
inline void keepGraphicsDriverLoaded()
{
}
#define QM_LEAK_SUPPRESSIONS
#endif
