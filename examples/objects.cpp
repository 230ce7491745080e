// A small client of the object model: a counted object through handles, a tagged value, a string
// and a caught exception with its message.
#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xany.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xrtti.h"
#include "vbase/cip/xstring.h"

#include <iostream>

int main() {
    // A counted object of the library, held by two handles; the last one deletes it.
    xrchandle<cipXNativeException> made = cipCreateNativeException("made, not thrown");
    xrchandle<cipXNativeException> second = made;
    std::cout << "object of type " << made->getCipTypeName() << ": " << made->getStringRep() << "\n";

    // A tagged value: plain values and their markers, and an object it keeps attached.
    xany number(xint{42}), nothing(kXintNil), held(static_cast<xobject*>(made.get()));
    std::cout << "xany int " << number.toInt() << ", nil int is nil: " << nothing.isNil()
              << ", object record " << held.getRtti()->getName() << "\n";

    // Strings: wide and multibyte forms, each made from the other when asked for.
    xstring greeting(L"gr\u00fc\u00df dich");
    greeting += ", world";
    std::cout << "xstring " << greeting << " (" << greeting.GetMBSize() << " bytes with its NUL)\n";

    // The type map knows every record by name.
    xrtti* record = cipRttiGetFromMap("ciplib::XTypeMismatch");
    std::cout << "type map: " << (record ? "found " : "missing ") << "ciplib::XTypeMismatch\n";

    // A failed cast raises a type mismatch; the catcher releases what it caught.
    try {
        cipXNegativeIndex::cast(made.get());
    } catch (xthrowable* t) {
        if (cipXTypeMismatch* x = cipXTypeMismatch::softcast(t))
            std::cout << "caught " << x->getCipTypeName() << ": " << x->getDescription() << " (wanted "
                      << x->getTypeName() << ")\n";
        xrcrelease(t);
    }
    return 0;
}
