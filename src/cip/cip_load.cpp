// Load and unload steps of the cip module (see loadsteps.h for the order).
#include "loadsteps.h"

#include "cip/cipTypeMap_internal.h"
#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/iolib.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xrtti.h"
#include "vbase/cip/xstring.h"

namespace {

// The meta-records in the order they enter the type map.
xrttiobject* (*const kMetaRecords[])() = {
    &xrtti::getClassRtti,           &xrttibasic::getClassRtti, &xrttienum::getClassRtti,
    &xrttiobject::getClassRtti,     &xrttiattr::getClassRtti,  &cipMetaRecord_xrttiattrseq,
    &xrttistruct::getClassRtti,     &xrttiarray::getClassRtti, &xrttisequence::getClassRtti,
    &xrttidictionary::getClassRtti, &cipMetaRecord_xrttiunion,
};

/// Enters the basic records and the root record in the type map, in this order.
void cipBasicTypeRegistrar() {
    xrtti* const basics[] = {cipGetRtti_bool(),   cipGetRtti_int(), cipGetRtti_real(),
                             cipGetRtti_string(), cipGetRtti_any(), xobject::getClassRtti()};
    for (xrtti* r : basics)
        cipRttiAddToMap(r);
}

} // namespace

void cip_load_core() {
    cipGetRefCountLock();
    { xstring empty(""); } // the shared buffer of every empty string, made before any thread starts
    cipBasicTypeRegistrar();
    for (auto get : kMetaRecords)
        get();
    cipRegisterExceptionRecords();
    cipRegisterContainerRecords();
}

// The type map, its records and the reference-count lock live until the process ends.
void cip_unload_core() {}
// The service libraries' globals: the serializer and standard-stream slots start empty and are
// filled on first use; the default time format is made here.
void cip_load_services() {
    cipRegisterServiceRecords();
    timelib::MakeDefaultFormat();
}

// The reverse of the load: the format text, then the standard streams (which still flush through
// their serializer), then the serializers. Each slot is emptied, so a late use makes a new object.
void cip_unload_services() {
    timelib::ReleaseDefaultFormat();
    iolib::Stream::DeleteStdStreams();
    iolib::Serializer::DeleteSingletons();
}
