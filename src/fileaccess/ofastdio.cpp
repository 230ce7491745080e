// Location type 8, the standard streams: "stdio://" followed by "in", "out" or "err". The device is
// the text "stdio://" and the stream's name is the record's name.
#include "fileaccess/ofafs.h"

#include "fileaccess/ofaloc_call.h"

#include <cstring>

namespace {

constexpr char kDevice[] = "stdio://";
constexpr int kDeviceLength = 8;

int32_t claim(Ofa_file* f, void* textArg, void* /*colon*/, void* countArg) {
    const char* text = static_cast<const char*>(textArg);
    auto* count = static_cast<int16_t*>(countArg);
    if (!text || std::strncmp(text, kDevice, kDeviceLength) != 0) return 9;
    const char* rest = text + kDeviceLength;
    if (std::strcmp(rest, "err") != 0 && std::strcmp(rest, "in") != 0 && std::strcmp(rest, "out") != 0)
        return 9;
    if (ofa_set_component_low(f, 1, kDevice, kDeviceLength, 0) != 0) return 9;
    if (count) *count = kDeviceLength;
    return 0;
}

int32_t locationString(Ofa_file* f, void* b, void* l, int16_t cap) {
    auto* buffer = static_cast<char*>(b);
    auto* length = static_cast<int16_t*>(l);
    if (!ofa_valid(f) || !buffer || !length) return 9;
    if (*length < 0) *length = int16_t(std::strlen(buffer));
    if (*length + kDeviceLength > cap - 1) return 1;
    std::memcpy(buffer + *length, kDevice, kDeviceLength + 1);
    *length = int16_t(*length + kDeviceLength);
    return 0;
}

int32_t answerZero(Ofa_file*) {
    return 0;
}

} // namespace

void ofastdio_register() {
    if (!ofa_loc_register_setup(OfaStdio)) return;
    const int t = OfaStdio;
    ofa_loc_register(t, OfaClaimLocation, PLM_CALL_FPPP, &claim);
    ofa_loc_register(t, OfaGetLocationString, PLM_CALL_FPPS, &locationString);
    ofa_loc_register(t, OfaGetNeutralLocation, PLM_CALL_FPPS, &locationString);
    ofa_loc_register(t, OfaDirCanOpenSubset, PLM_CALL_F, &answerZero);
    ofa_loc_register(t, OfaIsRemoteMounted, PLM_CALL_F, &answerZero);
    ofa_loc_register(t, OfaLocGetVersioning, PLM_CALL_F, &answerZero);
    // The stream methods are those of the standard file system.
    for (int m : {OfaFgetc, OfaReadFile, OfaFgets, OfaWriteFile, OfaFputs, OfaCopyThruCookie, OfaFlushFile})
        ofa_loc_type_inherit_method(t, OfaStdFilesystem, m);
    ofa_loc_register_setup(0);
}
