// The toolkit's root object.
#include "vbase/toolkit/btkObject.h"

#include "vbase/toolkit/btkAbort.h"

void btkObject::Error(const char* message, int) {
    _Abort(message, "basictk\\baselib\\srcbase\\btkobject", 27);
}

btkObjectName btkObject::GetName() {
    return btkObjectName();
}

btkObject::~btkObject() = default;
