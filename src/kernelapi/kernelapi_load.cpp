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

/// One registrar: its module group and the getters it calls, in order.
struct kkTypeRegistrar {
    const char* group;
    std::initializer_list<kkRecordGetter> getters;
};

const kkTypeRegistrar kRegistrars[] = {
    {"KBaseSession", {cipBuildRecord<&KBaseSession::getClassRtti>}},
    {"KBase",
     {cipBuildRecord<&KPoint3D::getClassRtti>,
      cipBuildRecord<&KVector3D::getClassRtti>,
      cipBuildRecord<&KColorRGB::getClassRtti>,
      cipBuildRecord<&KPointUV::getClassRtti>,
      cipBuildRecord<&KVectorUV::getClassRtti>,
      cipBuildRecord<&KPointUVList::getClassRtti>,
      cipBuildRecord<&KPoint3DList::getClassRtti>,
      cipBuildRecord<&KVectorUVList::getClassRtti>,
      cipBuildRecord<&KVector3DList::getClassRtti>,
      cipBuildRecord<&cipGetRtti_KCurveEvalLimit>,
      cipBuildRecord<&cipGetRtti_KSplineTangentCondition>,
      cipBuildRecord<&cipGetRtti_KItemType>,
      cipBuildRecord<&cipGetRtti_KPIEdgeRepresentType>,
      cipBuildRecord<&cipGetRtti_KPIConvertCurveType>,
      cipBuildRecord<&cipGetRtti_KPIConvertSurfaceType>,
      cipBuildRecord<&KSingularity::getClassRtti>,
      cipBuildRecord<&KSingularityList::getClassRtti>,
      cipBuildRecord<&KBoxUV::getClassRtti>,
      cipBuildRecord<&KRay::getClassRtti>,
      cipBuildRecord<&KCurveEvalData::getClassRtti>,
      cipBuildRecord<&KSurfaceEvalData::getClassRtti>,
      cipBuildRecord<&KCsys::getClassRtti>,
      cipBuildRecord<&KMatrix3D::getClassRtti>,
      cipBuildRecord<&KBox3D::getClassRtti>,
      cipBuildRecord<&KByteBuffer::getClassRtti>,
      cipBuildRecord<&KMatrix3DList::getClassRtti>,
      cipBuildRecord<&cipGetRtti_KTraversal>,
      cipBuildRecord<&cipGetRtti_KAccuracyType>}},
    {"KCommon",
     {cipBuildRecord<&cipGetRtti_KObjState>, cipBuildRecord<&KObj::getClassRtti>,
      cipBuildRecord<&KObjList::getClassRtti>, cipBuildRecord<&KCommon::getClassRtti>,
      cipBuildRecord<&KCCommon::getClassRtti>, cipBuildRecord<&KCAction::getClassRtti>}},
    {"KException",
     {cipBuildRecord<&KXException::getClassRtti>, cipBuildRecord<&KXKernelError::getClassRtti>,
      cipBuildRecord<&KXSimple::getClassRtti>, cipBuildRecord<&KXInvalidState::getClassRtti>,
      cipBuildRecord<&KXInvalidArg::getClassRtti>}},
    {"KIolib", {cipBuildRecord<&KCStream::getClassRtti>}},
};

} // namespace

void kernelapi_load_types() {
    for (const kkTypeRegistrar& r : kRegistrars)
        for (kkRecordGetter get : r.getters)
            get();
}
