// Linked only into gui_latency_probe_nice0 (see CMakeLists.txt): the linker's
// --wrap routes the engine's call to setpriority here, where it does nothing,
// so that build's encoders run at the program's own priority, as they did
// before the engine lowered it. The program itself is unchanged.
#include <sys/resource.h>

extern "C" int keep_priority(int which, id_t who, int priority) __asm__("__wrap_setpriority");

extern "C" int keep_priority(int /*which*/, id_t /*who*/, int /*priority*/) {
    return 0;
}
