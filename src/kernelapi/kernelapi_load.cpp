// Load and unload steps of the kernelapi module (see loadsteps.h for the order).
//
// The kernel's type records are forced at load by five registrars, group by group, so that the type
// map knows every kernel name before any exported function runs. A record builds the records it
// refers to first, so a base enters the map before the class that names it.
#include "loadsteps.h"

#include "vbase/kernelapi/KBaseEnums.h"
#include "vbase/kernelapi/KBaseSession.h"
#include "vbase/kernelapi/KByteBuffer.h"
#include "vbase/kernelapi/KCStream.h"
#include "vbase/kernelapi/KCommon.h"
#include "vbase/kernelapi/KComposite.h"
#include "vbase/kernelapi/KCsys.h"
#include "vbase/kernelapi/KLists.h"
#include "vbase/kernelapi/KMatrix3D.h"
#include "vbase/kernelapi/KValues.h"
#include "vbase/kernelapi/KXException.h"

#include <initializer_list>

namespace {

/// Builds one record through its getter.
using kkRecordGetter = void (*)();
template <auto Getter> void force() {
    (void)Getter();
}

/// One registrar: its module group and the getters it calls, in order.
struct kkTypeRegistrar {
    const char* group;
    std::initializer_list<kkRecordGetter> getters;
};

const kkTypeRegistrar kRegistrars[] = {
    {"KBaseSession", {force<&KBaseSession::getClassRtti>}},
    {"KBase",
     {force<&KPoint3D::getClassRtti>,
      force<&KVector3D::getClassRtti>,
      force<&KColorRGB::getClassRtti>,
      force<&KPointUV::getClassRtti>,
      force<&KVectorUV::getClassRtti>,
      force<&KPointUVList::getClassRtti>,
      force<&KPoint3DList::getClassRtti>,
      force<&KVectorUVList::getClassRtti>,
      force<&KVector3DList::getClassRtti>,
      force<&cipGetRtti_KCurveEvalLimit>,
      force<&cipGetRtti_KSplineTangentCondition>,
      force<&cipGetRtti_KItemType>,
      force<&cipGetRtti_KPIEdgeRepresentType>,
      force<&cipGetRtti_KPIConvertCurveType>,
      force<&cipGetRtti_KPIConvertSurfaceType>,
      force<&KSingularity::getClassRtti>,
      force<&KSingularityList::getClassRtti>,
      force<&KBoxUV::getClassRtti>,
      force<&KRay::getClassRtti>,
      force<&KCurveEvalData::getClassRtti>,
      force<&KSurfaceEvalData::getClassRtti>,
      force<&KCsys::getClassRtti>,
      force<&KMatrix3D::getClassRtti>,
      force<&KBox3D::getClassRtti>,
      force<&KByteBuffer::getClassRtti>,
      force<&KMatrix3DList::getClassRtti>,
      force<&cipGetRtti_KTraversal>,
      force<&cipGetRtti_KAccuracyType>}},
    {"KCommon",
     {force<&cipGetRtti_KObjState>, force<&KObj::getClassRtti>, force<&KObjList::getClassRtti>,
      force<&KCommon::getClassRtti>, force<&KCCommon::getClassRtti>, force<&KCAction::getClassRtti>}},
    {"KException",
     {force<&KXException::getClassRtti>, force<&KXKernelError::getClassRtti>, force<&KXSimple::getClassRtti>,
      force<&KXInvalidState::getClassRtti>, force<&KXInvalidArg::getClassRtti>}},
    {"KIolib", {force<&KCStream::getClassRtti>}},
};

} // namespace

void kernelapi_load_types() {
    for (const kkTypeRegistrar& r : kRegistrars)
        for (kkRecordGetter get : r.getters)
            get();
}
