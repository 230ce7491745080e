// Flushing the uniform file layer's handles.
#include "vbase/unifiles/uni.h"

extern "C" int uni_flush(...) {
    return 0;
}
