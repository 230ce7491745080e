/// \file
/// The kernel's geometric enumerations, with the getters of their type records ("KBase::...").
/// An enumeration value equal to the value count is that enumeration's nil.
#pragma once

#include "vbase/export.h"

#include <cstdint>

class xrttienum;

enum KCurveEvalLimit : int32_t {
    KCURVEEVAL_LEFT,
    KCURVEEVAL_RIGHT,
    KCURVEEVAL_ANY,
};

enum KSplineTangentCondition : int32_t {
    KSPL_START_END_NATURAL,
    KSPL_STARTNATURAL_ENDTANGENT,
    KSPL_STARTTANGENT_ENDNATURAL,
    KSPL_STARTTANGENT_ENDTANGENT,
    KSPL_PERIODIC,
};

enum KItemType : int32_t {
    KITEM_FEATURE,
    KITEM_FACE,
    KITEM_EDGE,
    KITEM_CURVE,
    KITEM_QUILT,
    KITEM_DTM_POINT,
    KITEM_DTM_CSYS,
    KITEM_DTM_PLANE,
    KITEM_LAYER,
    KITEM_COMPONENT,
    KITEM_INTENT_OBJ,
    KITEM_MISC,
};

enum KPIEdgeRepresentType : int32_t {
    KPIEDGE_XYZ_CURVE,
    KPIEDGE_UV_POINTS,
    KPIEDGE_UV_CURVES,
};

enum KPIConvertCurveType : int32_t {
    KPIConvert_CURVES_AS_DEFAULT,
    KPIConvert_SPLINES_AS_BSPLINES,
    KPIConvert_CURVES_AS_BSPLINES,
};

enum KPIConvertSurfaceType : int32_t {
    KPIConvert_SURFACES_AS_DEFAULT,
    KPIConvert_SPL_SURFACES_AS_BSPL_SURFACES,
    KPIConvert_SURFACES_AS_BSPL_SURFACES,
};

enum KTraversal : int32_t {
    KTRAVERSAL_NATURAL,
    KTRAVERSAL_REVERSED,
};

enum KAccuracyType : int32_t {
    KACCURACY_RELATIVE,
    KACCURACY_ABSOLUTE,
};

VB_BEGIN_C
/// The enumeration records, each made on its first call.
VB_API xrttienum* cipGetRtti_KCurveEvalLimit(void);
VB_API xrttienum* cipGetRtti_KSplineTangentCondition(void);
VB_API xrttienum* cipGetRtti_KItemType(void);
VB_API xrttienum* cipGetRtti_KPIEdgeRepresentType(void);
VB_API xrttienum* cipGetRtti_KPIConvertCurveType(void);
VB_API xrttienum* cipGetRtti_KPIConvertSurfaceType(void);
VB_API xrttienum* cipGetRtti_KTraversal(void);
VB_API xrttienum* cipGetRtti_KAccuracyType(void);
VB_END_C
