// Records of the kernel's geometric enumerations.
#include "vbase/kernelapi/KBaseEnums.h"

#include "vbase/cip/cipClass.h"

namespace {
// Each descriptor pairs a type's record name with the names of its enumerators, and the
// CIP_DEFINE_ENUM lines below tie it to its getter. The names are plain strings that the compiler
// does not check against the enumeration, so a renamed enumerator must be changed here by hand.
// Being constexpr, the descriptors are filled before any run-time initialisation.
constexpr cipEnumDesc kCurveEvalLimit = {"KBase::CurveEvalLimit",
                                         {"KCURVEEVAL_LEFT", "KCURVEEVAL_RIGHT", "KCURVEEVAL_ANY"}};
// The first four names cover the pairings of a natural or tangent condition at the start and at
// the end; the periodic case stands apart.
constexpr cipEnumDesc kSplineTangentCondition = {"KBase::SplineTangentCondition",
                                                 {"KSPL_START_END_NATURAL", "KSPL_STARTNATURAL_ENDTANGENT",
                                                  "KSPL_STARTTANGENT_ENDNATURAL",
                                                  "KSPL_STARTTANGENT_ENDTANGENT", "KSPL_PERIODIC"}};
// The record name has no K after the colons. kkJournalStartList puts it back: from
// "KBase::ItemType" it takes the part after the last colon and writes "KItemType".
constexpr cipEnumDesc kItemType = {"KBase::ItemType",
                                   {"KITEM_FEATURE", "KITEM_FACE", "KITEM_EDGE", "KITEM_CURVE", "KITEM_QUILT",
                                    "KITEM_DTM_POINT", "KITEM_DTM_CSYS", "KITEM_DTM_PLANE", "KITEM_LAYER",
                                    "KITEM_COMPONENT", "KITEM_INTENT_OBJ", "KITEM_MISC"}};
constexpr cipEnumDesc kPIEdgeRepresentType = {
    "KBase::PIEdgeRepresentType", {"KPIEDGE_XYZ_CURVE", "KPIEDGE_UV_POINTS", "KPIEDGE_UV_CURVES"}};
// The journal's enum printers do not use these names: they write the type and the number, as in
// "KPIConvertCurveType(1)".
constexpr cipEnumDesc kPIConvertCurveType = {
    "KBase::PIConvertCurveType",
    {"KPIConvert_CURVES_AS_DEFAULT", "KPIConvert_SPLINES_AS_BSPLINES", "KPIConvert_CURVES_AS_BSPLINES"}};
constexpr cipEnumDesc kPIConvertSurfaceType = {"KBase::PIConvertSurfaceType",
                                               {"KPIConvert_SURFACES_AS_DEFAULT",
                                                "KPIConvert_SPL_SURFACES_AS_BSPL_SURFACES",
                                                "KPIConvert_SURFACES_AS_BSPL_SURFACES"}};
constexpr cipEnumDesc kTraversal = {"KBase::Traversal", {"KTRAVERSAL_NATURAL", "KTRAVERSAL_REVERSED"}};
constexpr cipEnumDesc kAccuracyType = {"KBase::AccuracyType", {"KACCURACY_RELATIVE", "KACCURACY_ABSOLUTE"}};

} // namespace

// The getters keep the C linkage of their declarations.
CIP_DEFINE_ENUM(cipGetRtti_KCurveEvalLimit, kCurveEvalLimit)
CIP_DEFINE_ENUM(cipGetRtti_KSplineTangentCondition, kSplineTangentCondition)
CIP_DEFINE_ENUM(cipGetRtti_KItemType, kItemType)
CIP_DEFINE_ENUM(cipGetRtti_KPIEdgeRepresentType, kPIEdgeRepresentType)
CIP_DEFINE_ENUM(cipGetRtti_KPIConvertCurveType, kPIConvertCurveType)
CIP_DEFINE_ENUM(cipGetRtti_KPIConvertSurfaceType, kPIConvertSurfaceType)
CIP_DEFINE_ENUM(cipGetRtti_KTraversal, kTraversal)
CIP_DEFINE_ENUM(cipGetRtti_KAccuracyType, kAccuracyType)
