/// \file
/// Location types of the file-access layer: the drivers behind file records, each a row of method
/// pointers in one registry, with the catalogue of methods and their calling sequences, the
/// registration protocol, the checked lookup and dispatch, and the claiming of names.
///
/// A method's calling sequence is named by one letter per argument: F a record, L the address of that
/// record's stream field, P a pointer, I a 32-bit integer, S a 16-bit size. Every method returns a
/// 32-bit status or answer. The sequence is checked when a method is registered and when it is looked
/// up, so a caller and a driver that disagree on a method's arguments never meet: the call is not
/// made and the dispatcher answers -1, as for a method the type does not have.
///
/// A driver registers with `ofa_loc_register_setup (type)`, any number of method registrations and
/// inherit calls, and `ofa_loc_register_setup (0)`. A type is registered once, for the life of the
/// process.
#pragma once

#include "vbase/export.h"
#include "vbase/fileaccess/ofa.h"

#include <stdint.h>
#include <wchar.h>

/// Location type indices.
typedef enum Ofa_loc_type {
    NoLocation = 0,
    OfaStdFilesystem = 1,
    UniFilesystem = 2,
    OfaWorkspace = 3,
    OfaUNC = 4,
    OfaInSession = 5,
    OfaVarrow = 6,
    OfaList = 7,
    OfaStdio = 8,
    OfaCommonspace = 9,
    OfaFavorites = 10,
    OfaZip = 11,
    OfaIdeas = 12,
    OfaSandbox = 13,
} Ofa_loc_type;

/// The number of location type indices.
#define OFA_LOC_TYPE_COUNT 14

/// Calling-sequence codes.
typedef enum Ofa_plm_call {
    PLM_CALL_F = 0,
    PLM_CALL_FF = 1,
    PLM_CALL_FFP = 2,
    PLM_CALL_FI = 3,
    PLM_CALL_FII = 4,
    PLM_CALL_FIP = 5,
    PLM_CALL_FL = 6,
    PLM_CALL_FLFL = 7,
    PLM_CALL_FLFLPP = 8,
    PLM_CALL_FLI = 9,
    PLM_CALL_FLP = 10,
    PLM_CALL_FLPI = 11,
    PLM_CALL_FLPII = 12,
    PLM_CALL_FLPIII = 13,
    PLM_CALL_FLPPI = 14,
    PLM_CALL_FLPPPI = 15,
    PLM_CALL_FLPPIPII = 16,
    PLM_CALL_FP = 17,
    PLM_CALL_FPP = 18,
    PLM_CALL_FPPP = 19,
    PLM_CALL_FPPS = 20,
    PLM_CALL_PP = 21,
    PLM_CALL_PPP = 22,
    PLM_CALL_PPPP = 23,
    PLM_CALL_FPIPPPP = 24,
    PLM_CALL_FFIIIPP = 25,
    PLM_CALL_FPPPP = 26,
    PLM_CALL_P = 27,
    PLM_CALL_FLPP = 28,
    PLM_CALL_FIPP = 29,
    PLM_CALL_FIPPP = 30,
    PLM_CALL_FLFIIIPP = 31,
    PLM_CALL_FFPPPP = 32,
    PLM_CALL_FPPPPP = 33,
    PLM_CALL_FIIIPP = 34,
} Ofa_plm_call;

/// The number of calling-sequence codes.
#define OFA_PLM_CALL_COUNT 35

/// Method ids: the rows of the method catalogue.
typedef enum Ofa_loc_method {
    OfaDeviceIdx = 0,
    OfaHostIdx = 1,
    OfaPathIdx = 2,
    OfaClaimLocation = 3,
    OfaGetLocationString = 4,
    OfaGetNeutralLocation = 5,
    OfaFgetc = 6,
    OfaUngetc = 7,
    OfaDbgShowStream = 8,
    OfaOpen = 9,
    OfaFopen = 10,
    OfaCloseFile = 11,
    OfaSetbuf = 12,
    OfaSetvbuf = 13,
    OfaGetFilePosition = 14,
    OfaSetFilePosition = 15,
    OfaRewindFile = 16,
    OfaUnwindFile = 17,
    OfaReadFile = 18,
    OfaFseek = 19,
    OfaFgets = 20,
    OfaWriteFile = 21,
    OfaFputs = 22,
    OfaCopyThruCookie = 23,
    OfaFlushFile = 24,
    OfaDeleteFile = 25,
    OfaTruncateFile = 26,
    OfaMakeDir = 27,
    OfaRemoveDir = 28,
    OfaMoveDir = 29,
    OfaDirOpen = 30,
    OfaDirClose = 31,
    OfaDirReadNext = 32,
    OfaDirCacheEligible = 33,
    OfaDirCacheInvalid = 34,
    OfaAccess = 35,
    OfaGetFileTime = 36,
    OfaGetMode = 37,
    OfaGetFileSize = 38,
    OfaGetOwners = 39,
    OfaChmod = 40,
    OfaChown = 41,
    OfaGetAvailBlocks = 42,
    OfaMakeHidden = 43,
    OfaRenameFile = 44,
    OfaTopLevelFolders = 45,
    OfaGetUIInfo = 46,
    OfaTopParentName = 47,
    OfaMakeParent = 48,
    OfaIsFolder = 49,
    OfaGetBrowserConfigVals = 50,
    OfaGetBrowserShortcuts = 51,
    OfaDirHasDetailConfigs = 52,
    OfaDirGetDetailConfigs = 53,
    OfaDirSetDetailConfig = 54,
    OfaDirFreeDetailConfigData = 55,
    OfaDirAllowedDispModes = 56,
    OfaDirNumDetailColumns = 57,
    OfaDirGetColumnInfo = 58,
    OfaDirGetEntryInfo = 59,
    OfaDirRlsEntryInfo = 60,
    OfaAltNameInDir = 61,
    OfaDirCanOpenSubset = 62,
    OfaQuickSubclassCheck = 63,
    OfaCaseSensitiveLoc = 64,
    OfaIsVirtualFolder = 65,
    OfaLibrarySearch = 66,
    OfaLocUGCTagControl = 67,
    OfaLocUgcTagHint = 68,
    OfaGetFileVersion = 69,
    OfaOpenTransaction = 70,
    OfaAddTransactionHints = 71,
    OfaTestTransaction = 72,
    OfaCloseTransaction = 73,
    OfaTxnMsgGetInfo = 74,
    OfaTxnMsgFree = 75,
    OfaGetNeutralData = 76,
    OfaPutNeutralData = 77,
    OfaLocDisallowsZentra = 78,
    OfaGetPropertiesURL = 79,
    OfaLocUsesInstIndex = 80,
    OfaLocSupportsMethod = 81,
    OfaGetTransactionOwner = 82,
    OfaSetContentHints = 83,
    OfaFree = 84,
    OfaLocIsTransient = 85,
    OfaIsRemoteMounted = 86,
    OfaGet2ndContentMsg = 87,
    OfaLocGetVersioning = 88,
    OfaLocQuickUGPartCheck = 89,
    OfaLocQuickMarkupModel = 90,
    OfaGetContentNames = 91,
    OfaDirGetCategoriesForType = 92,
} Ofa_loc_method;

/// The number of methods in the catalogue.
#define OFA_LOC_METHOD_COUNT 93

/// A row of the method catalogue.
typedef struct Ofa_loc_method_info {
    const char* name; ///< the method's name
    int code;         ///< its calling-sequence code
    int delegated;    ///< 1 when it works on the open stream and follows a substitute record
} Ofa_loc_method_info;

/// A method pointer as the registry stores it; it is cast back to the type of its calling sequence.
typedef void (*Ofa_loc_func)(void);

/// The function types of the calling sequences (the letters after `PLM_FN_`).
typedef int32_t (*PLM_FN_F)(Ofa_file*);
typedef int32_t (*PLM_FN_FF)(Ofa_file*, Ofa_file*);
typedef int32_t (*PLM_FN_FFP)(Ofa_file*, Ofa_file*, void*);
typedef int32_t (*PLM_FN_FI)(Ofa_file*, int32_t);
typedef int32_t (*PLM_FN_FII)(Ofa_file*, int32_t, int32_t);
typedef int32_t (*PLM_FN_FIP)(Ofa_file*, int32_t, void*);
typedef int32_t (*PLM_FN_FL)(Ofa_file*, void**);
typedef int32_t (*PLM_FN_FLFL)(Ofa_file*, void**, Ofa_file*, void**);
typedef int32_t (*PLM_FN_FLFLPP)(Ofa_file*, void**, Ofa_file*, void**, void*, void*);
typedef int32_t (*PLM_FN_FLI)(Ofa_file*, void**, int32_t);
typedef int32_t (*PLM_FN_FLP)(Ofa_file*, void**, void*);
typedef int32_t (*PLM_FN_FLPI)(Ofa_file*, void**, void*, int32_t);
typedef int32_t (*PLM_FN_FLPII)(Ofa_file*, void**, void*, int32_t, int32_t);
typedef int32_t (*PLM_FN_FLPIII)(Ofa_file*, void**, void*, int32_t, int32_t, int32_t);
typedef int32_t (*PLM_FN_FLPPI)(Ofa_file*, void**, void*, void*, int32_t);
typedef int32_t (*PLM_FN_FLPPPI)(Ofa_file*, void**, void*, void*, void*, int32_t);
typedef int32_t (*PLM_FN_FLPPIPII)(Ofa_file*, void**, void*, void*, int32_t, void*, int32_t, int32_t);
typedef int32_t (*PLM_FN_FP)(Ofa_file*, void*);
typedef int32_t (*PLM_FN_FPP)(Ofa_file*, void*, void*);
typedef int32_t (*PLM_FN_FPPP)(Ofa_file*, void*, void*, void*);
typedef int32_t (*PLM_FN_FPPS)(Ofa_file*, void*, void*, int16_t);
typedef int32_t (*PLM_FN_PP)(void*, void*);
typedef int32_t (*PLM_FN_PPP)(void*, void*, void*);
typedef int32_t (*PLM_FN_PPPP)(void*, void*, void*, void*);
typedef int32_t (*PLM_FN_FPIPPPP)(Ofa_file*, void*, int32_t, void*, void*, void*, void*);
typedef int32_t (*PLM_FN_FFIIIPP)(Ofa_file*, Ofa_file*, int32_t, int32_t, int32_t, void*, void*);
typedef int32_t (*PLM_FN_FPPPP)(Ofa_file*, void*, void*, void*, void*);
typedef int32_t (*PLM_FN_P)(void*);
typedef int32_t (*PLM_FN_FLPP)(Ofa_file*, void**, void*, void*);
typedef int32_t (*PLM_FN_FIPP)(Ofa_file*, int32_t, void*, void*);
typedef int32_t (*PLM_FN_FIPPP)(Ofa_file*, int32_t, void*, void*, void*);
typedef int32_t (*PLM_FN_FLFIIIPP)(Ofa_file*, void**, Ofa_file*, int32_t, int32_t, int32_t, void*, void*);
typedef int32_t (*PLM_FN_FFPPPP)(Ofa_file*, Ofa_file*, void*, void*, void*, void*);
typedef int32_t (*PLM_FN_FPPPPP)(Ofa_file*, void*, void*, void*, void*, void*);
typedef int32_t (*PLM_FN_FIIIPP)(Ofa_file*, int32_t, int32_t, int32_t, void*, void*);

VB_BEGIN_C

/// The catalogue row of a method; null for an id outside 0..92.
VB_API const Ofa_loc_method_info* ofa_loc_method_info(int method);
/// The name of a location type ("OfaStdFilesystem"); "?" for an index outside 0..13.
VB_API const char* ofa_loc_type_name(int type);
/// The name of a calling sequence ("PLM_CALL_FL"); "?" for a code outside 0..34.
VB_API const char* ofa_loc_call_name(int code);

/* ---- registration ----------------------------------------------------------------------------- */

/// With a type 1..13: opens the registry for it and answers 1, holding the registry's lock until the
/// closing call; 0 when the type is already registered. With 0: closes the open registration (1), or
/// 0 when none is open. 0 for any other value.
VB_API int ofa_loc_register_setup(int type);
/// Stores a method of the type being registered; a code that is not the catalogue's for the method
/// is refused and the slot keeps what it held.
VB_API void ofa_loc_method_register(int type, int method, int code, Ofa_loc_func function);
/// 1 when target is the type being registered and source a registered type.
VB_API int ofa_loc_type_inherit_methods(int source, int target);
/// Copies every method of source into target: 1 or 0.
VB_API int ofa_loc_type_inherit_all(int target, int source);
/// Copies one method of source into target: 1 when the copied method is not null.
VB_API int ofa_loc_type_inherit_method(int target, int source, int method);
/// 1 when the type is registered (type 0 always is).
VB_API int ofa_loc_type_registered(int type);

/* ---- lookup and dispatch ---------------------------------------------------------------------- */

/// The method of a type, checked against the calling sequence the caller expects: 1 and *out, or 0.
VB_API int ofaloc_get_func_low(int method, int code, Ofa_loc_func* out, int type);
/// The method for a record: a delegated method of a record with a substitute stream is the
/// substitute's, and *file becomes the substitute. 1 and *out, or 0.
VB_API int ofaloc_get_func(int method, Ofa_file** file, int code, Ofa_loc_func* out);

/// Dispatchers: look the method up for the record with the dispatcher's sequence and call it with the
/// final record (and its stream field for the L sequences); -1 when no method is found.
VB_API int ofaloc_call_F(Ofa_file* file, int method);
VB_API int ofaloc_call_FI(Ofa_file* file, int method, int32_t i);
VB_API int ofaloc_call_FF(Ofa_file* file, int method, Ofa_file* other);
VB_API int ofaloc_call_FIPP(Ofa_file* file, int method, int32_t i, void* p1, void* p2);
VB_API int ofaloc_call_FL(Ofa_file* file, int method);
VB_API int ofaloc_call_FLP(Ofa_file* file, int method, void* p);
VB_API int ofaloc_call_FLPII(Ofa_file* file, int method, void* p, int32_t i1, int32_t i2);
VB_API int ofaloc_call_FLPPI(Ofa_file* file, int method, void* p1, void* p2, int32_t i);
VB_API int ofaloc_call_FLPIII(Ofa_file* file, int method, void* p, int32_t i1, int32_t i2, int32_t i3);
VB_API int ofaloc_call_FLPPPI(Ofa_file* file, int method, void* p1, void* p2, void* p3, int32_t i);
VB_API int ofaloc_call_FLPPIPII(Ofa_file* file, int method, void* p1, void* p2, int32_t i1, void* p3,
                                int32_t i2, int32_t i3);
VB_API int ofaloc_call_FP(Ofa_file* file, int method, void* p);
VB_API int ofaloc_call_FPPS(Ofa_file* file, int method, char* buffer, int16_t* length, int16_t capacity);

/* ---- claiming --------------------------------------------------------------------------------- */

/// Lets the registered types claim a name text (type -1: types 13 down to 1; else only that type).
/// The first type that answers 0 keeps the record; otherwise the record's type is restored and the
/// last answer (2 when no type was asked) returned. arg is the claiming method's last argument.
VB_API int ofaloc_claim_location(Ofa_file* file, const char* text, void* arg, int type);

/* ---- queries ---------------------------------------------------------------------------------- */

/// 0 for an invalid record or a type without the method; else the type's answer to
/// OfaLocSupportsMethod (-1 when it lacks that one).
VB_API int ofaloc_supports_method(Ofa_file* file, int method);
/// The native location text (OFA_MAX_NAME bytes); the record's type in *type when asked.
VB_API int ofaloc_get_location_string(Ofa_file* file, char* buffer, int* type);
/// The neutral location text, the form that parses back to the same location.
VB_API int ofaloc_get_neutral_location(Ofa_file* file, char* buffer, int* type);
/// The component indices of host, device and path (-1 when the type names none).
VB_API void ofa_get_location_indices(Ofa_file* file, int* host, int* device, int* path);
/// The host text (at most 31 characters): 0; 1 longer, 2 when the type has no host part, 11 invalid.
VB_API int ofa_get_host(Ofa_file* file, char* buffer);
/// The device text, as ofa_get_host.
VB_API int ofa_get_device(Ofa_file* file, char* buffer);
VB_API int ofaloc_uses_inst_index(Ofa_file* file);
/// 1 when the location compares names with regard to case; -1 when it cannot tell.
VB_API int ofaloc_case_sensitive(Ofa_file* file);
/// 1 when the record lies on a remote or removable file system; -1 when the location cannot tell.
VB_API int ofa_is_remote_mounted(Ofa_file* file);
/// 1 when a failed open of version 1 may retry the unversioned name.
VB_API int ofaloc_retries_unversioned(Ofa_file* file);
VB_API int ofaloc_versioning_bit1(Ofa_file* file);
VB_API int ofaloc_versioning_bit4(Ofa_file* file);
/// The location's tag control answer: 0, 64 or 128.
VB_API int ofaloc_ugc_tag_control(Ofa_file* file, const wchar_t* tag, int value);
/// Hands the location the tag names a reader will ask for: 0; 9 for a bad count or array, 11 invalid.
VB_API int ofaloc_put_ugc_tag_hints(Ofa_file* file, int n, const wchar_t** tags);
VB_API int ofaloc_takes_ugc_tag_hints(Ofa_file* file);
/// 1 for a UniFilesystem record on a workspace or hk location ("hkws:", "hkcs:", "fkws:", "fkpub:").
VB_API int ofaloc_is_workspace_location(Ofa_file* file);
/// The workspace test with its two filters (want_workspace: "hkws:" and "fkws:" only; want_hk:
/// "hkws:" and "hkcs:" only).
VB_API int ofaloc_workspace_kind(Ofa_file* file, int want_workspace, int want_hk);

VB_END_C
