// A plugin as a host loads one: a module that links libvbase40 and uses it while it is loaded.
#include "vbase/cip/iolib.h"

/// Writes the text to the library's buffered standard output stream and leaves it pending there.
extern "C" __attribute__((visibility("default"))) void vb_plugin_write(const char* text) {
    iolib::Stream::Stdout()->WriteString(text);
}
