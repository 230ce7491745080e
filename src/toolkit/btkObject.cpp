// The toolkit's root object.
#include "vbase/toolkit/btkObject.h"

#include "vbase/toolkit/btkAbort.h"

// Passes object errors to _Abort with a fixed source place; the base name is empty.
void btkObject::Error(const char* message, int) {
    _Abort(message, "basictk\\baselib\\srcbase\\btkobject", 27);
}

btkString btkObject::GetName() {
    return btkString();
}

btkObject::~btkObject() = default;
