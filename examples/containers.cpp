// A client of the object model's containers: a sequence of part names and a dictionary of their
// stock counts, printed in sequence order and then in the dictionary's slot order.
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xdictionary.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xsequence.h"

#include <iostream>

int main() {
    xrchandle<xstringsequence> parts(xstringsequence::create());
    for (const char* name : {"bracket", "hinge", "spindle"})
        parts->append(xstring(name));
    parts->insert(1, xstring("flange"));

    xrchandle<xintdictionary> stock(xintdictionary::create());
    const xint counts[] = {12, 3, 40, 8};
    for (int i = 0; i < parts->size(); ++i)
        stock->set(parts->get(i).CastToCString(), counts[i]);
    stock->set("hinge", 5); // replaces the count

    std::cout << "parts (" << parts->size() << "):\n";
    for (int i = 0; i < parts->size(); ++i)
        std::cout << "  [" << i << "] " << parts->get(i) << "\n";

    std::cout << "stock by slot (" << stock->size() << " slots):\n";
    for (int slot = 0; slot < stock->size(); ++slot) {
        xstring key;
        xint count = 0;
        if (stock->keyAt(slot, &key) && stock->valueAt(slot, &count))
            std::cout << "  slot " << slot << ": " << key << " = " << count << "\n";
    }

    try {
        parts->get(10);
    } catch (xthrowable* x) {
        cipXInvalidSeqIndex* bad = cipXInvalidSeqIndex::softcast(x);
        if (bad) std::cout << "get(10): " << bad->getDescription() << " (index " << bad->getIndex() << ")\n";
        xrcrelease(x);
    }
    return 0;
}
