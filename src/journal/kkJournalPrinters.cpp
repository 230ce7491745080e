// The journal's printers: the text of every kind of argument and result.
//
// Numbers are formatted with std::to_chars, which prints exactly as printf does in the C locale
// ("%.15g" for plain reals, "%g" for the coordinates inside value objects), so a client's numeric
// locale never changes the journal.
#include "vbase/journal/kkJournal.h"

#include "platform/env.h"
#include "vbase/cip/xprinter.h"
#include "vbase/cip/xrtti.h"
#include "vbase/kernelapi/KByteBuffer.h"
#include "vbase/kernelapi/KComposite.h"
#include "vbase/kernelapi/KCsys.h"
#include "vbase/kernelapi/KMatrix3D.h"
#include "vbase/kernelapi/KValues.h"
#include "vbase/kernelapi/KXException.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <locale>
#include <sstream>

namespace {

/// Significant digits of a plain real argument and of a coordinate inside a value object.
constexpr int kRealDigits = 15;
constexpr int kCoordDigits = 6;
/// Bytes of a byte buffer shown unless the full journal is asked for.
constexpr int kShownBytes = 10;

void appendReal(std::string& out, double value, int digits) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    out.append(text, ec == std::errc() ? end : text);
}

void appendInt(std::string& out, long long value) {
    char text[24];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out.append(text, ec == std::errc() ? end : text);
}

/// "K" and the short name of the value's type record: KPoint3D for "KBase::Point3D".
std::string valueTypeName(xobject* value) {
    xrttiobject* record = value->getRtti();
    const char* name = record ? record->nameText() : nullptr;
    if (cipIsNoObject(name)) return "K";
    const char* colon = std::strrchr(name, ':');
    return std::string("K") + (colon ? colon + 1 : name);
}

/// The number of coordinates of a value array: the element count of its array record, kept within
/// what the class holds.
template <class V> int coordinateCount(V* value) {
    xrttiarray* record = xrttiarray::softcast(value->getRtti());
    int count = record ? record->getDim(0) : V::kCount;
    return std::clamp(count, 0, V::kCount);
}

/// A coordinate group: the name, "[", the coordinates separated by ", ", "]".
template <class V> void appendGroup(std::string& out, const char* name, V* value, int count) {
    out += name;
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        appendReal(out, value ? value->Get(i) : 0.0, kCoordDigits);
    }
    out += ']';
}

/// A value array by its own type name and the count its record gives.
template <class V> std::string valueArrayText(V* value) {
    std::string text;
    appendGroup(text, valueTypeName(value).c_str(), value, coordinateCount(value));
    return text;
}

void appendPoint3D(std::string& out, const xrchandle<KPoint3D>& p) {
    appendGroup(out, "KPoint3D", p.get(), 3);
}

void appendVector3D(std::string& out, const xrchandle<KVector3D>& v) {
    appendGroup(out, "KVector3D", v.get(), 3);
}

void appendPointUV(std::string& out, const xrchandle<KPointUV>& p) {
    appendGroup(out, "KPointUV", p.get(), 2);
}

template <class E> std::string enumText(const char* name, E value) {
    std::string text = name;
    text += '(';
    appendInt(text, static_cast<long long>(value));
    text += ')';
    return text;
}

std::string quoted(const char* text) {
    if (reinterpret_cast<uintptr_t>(text) <= 2) return "NULL"; // null, and the nil and uninit markers
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

} // namespace

kkJournal& kkJournal::operator<<(unsigned char value) {
    if (IsRecording()) PutStandard(value ? "true" : "false");
    return *this;
}

kkJournal& kkJournal::operator<<(bool value) {
    return *this << static_cast<unsigned char>(value ? 1 : 0);
}

kkJournal& kkJournal::operator<<(int value) {
    if (!IsRecording()) return *this;
    std::string text;
    appendInt(text, value);
    PutStandard(text);
    return *this;
}

kkJournal& kkJournal::operator<<(double value) {
    if (!IsRecording()) return *this;
    std::string text;
    appendReal(text, value, kRealDigits);
    PutStandard(text);
    return *this;
}

kkJournal& kkJournal::operator<<(const char* text) {
    if (IsRecording()) PutStandard(quoted(text));
    return *this;
}

kkJournal& kkJournal::operator<<(const xstring& text) {
    if (IsRecording()) PutStandard(quoted(text.isNil() ? nullptr : text.CastToCString()));
    return *this;
}

kkJournal& kkJournal::operator<<(const xany& value) {
    if (!IsRecording()) return *this;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    cipPrintXany(value, out, 2);
    PutStandard(out.str());
    return *this;
}

#define KK_ENUM_PRINTER(Enum)                                                                                \
    kkJournal& kkJournal::operator<<(Enum value) {                                                           \
        if (IsRecording()) PutStandard(enumText(#Enum, value));                                              \
        return *this;                                                                                        \
    }

KK_ENUM_PRINTER(KItemType)
KK_ENUM_PRINTER(KAccuracyType)
KK_ENUM_PRINTER(KCurveEvalLimit)
KK_ENUM_PRINTER(KSplineTangentCondition)
KK_ENUM_PRINTER(KObjState)
KK_ENUM_PRINTER(KTraversal)
KK_ENUM_PRINTER(KPIEdgeRepresentType)
KK_ENUM_PRINTER(KPIConvertCurveType)
KK_ENUM_PRINTER(KPIConvertSurfaceType)

#define KK_VALUE_ARRAY_PRINTER(Value)                                                                        \
    kkJournal& kkJournal::operator<<(Value* value) {                                                         \
        if (IsRecording() && value) PutCompact(value, valueArrayText(value));                                \
        return *this;                                                                                        \
    }

KK_VALUE_ARRAY_PRINTER(KPoint3D)
KK_VALUE_ARRAY_PRINTER(KVector3D)
KK_VALUE_ARRAY_PRINTER(KColorRGB)
KK_VALUE_ARRAY_PRINTER(KPointUV)
KK_VALUE_ARRAY_PRINTER(KVectorUV)

kkJournal& kkJournal::operator<<(KMatrix3D* value) {
    if (!IsRecording() || !value) return *this;
    std::string text = valueTypeName(value) + "[";
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            if (row + column > 0) text += ", ";
            appendReal(text, value->Get(row, column), kCoordDigits);
        }
    text += ']';
    PutCompact(value, text);
    return *this;
}

kkJournal& kkJournal::operator<<(KBoxUV* value) {
    if (!IsRecording() || !value) return *this;
    std::string text = valueTypeName(value) + "[";
    appendPointUV(text, value->GetMinPoint());
    text += ", ";
    appendPointUV(text, value->GetMaxPoint());
    text += ']';
    PutCompact(value, text);
    return *this;
}

kkJournal& kkJournal::operator<<(KBox3D* value) {
    if (!IsRecording() || !value) return *this;
    std::string text = valueTypeName(value) + "[";
    appendPoint3D(text, value->GetMinPoint());
    text += ", ";
    appendPoint3D(text, value->GetMaxPoint());
    text += ']';
    PutCompact(value, text);
    return *this;
}

kkJournal& kkJournal::operator<<(KRay* value) {
    if (!IsRecording() || !value) return *this;
    std::string text = valueTypeName(value) + "[";
    appendPoint3D(text, value->GetOrigin());
    text += ", ";
    appendVector3D(text, value->GetDirection());
    text += ']';
    PutCompact(value, text);
    return *this;
}

kkJournal& kkJournal::operator<<(KSingularity* value) {
    if (!IsRecording() || !value) return *this;
    // The constant-U flag as the digit 0 or 1.
    std::string text = valueTypeName(value) + "[";
    text += value->IsConstantU() ? '1' : '0';
    text += ", ";
    appendReal(text, value->GetParameter(), kCoordDigits);
    text += ", ";
    appendReal(text, value->GetDelta(), kCoordDigits);
    text += ']';
    PutCompact(value, text);
    return *this;
}

kkJournal& kkJournal::operator<<(KCurveEvalData* value) {
    if (!IsRecording() || !value) return *this;
    std::string text = valueTypeName(value) + "[";
    appendReal(text, value->GetParameter(), kCoordDigits);
    text += ", ";
    appendPoint3D(text, value->GetPoint3D());
    text += ", ";
    appendVector3D(text, value->GetDeriv1());
    text += ", ";
    appendVector3D(text, value->GetDeriv2());
    text += ']';
    PutCompact(value, text);
    return *this;
}

kkJournal& kkJournal::operator<<(KSurfaceEvalData* value) {
    if (!IsRecording() || !value) return *this;
    std::string text = valueTypeName(value) + "[";
    appendPointUV(text, value->GetPointUV());
    text += ", ";
    appendPoint3D(text, value->GetPoint3D());
    for (xrchandle<KVector3D> v : {value->GetUDeriv(), value->GetVDeriv(), value->GetUUDeriv(),
                                   value->GetUVDeriv(), value->GetVVDeriv(), value->GetNormal()}) {
        text += ", ";
        appendVector3D(text, v);
    }
    text += ']';
    PutCompact(value, text);
    return *this;
}

kkJournal& kkJournal::operator<<(KCsys* value) {
    if (!IsRecording() || !value) return *this;
    // The origin and the X and Y axes, each by its own type name; the Z axis follows from them.
    std::string text = valueTypeName(value) + "[";
    xrchandle<KPoint3D> origin = value->GetOrigin();
    xrchandle<KVector3D> x = value->GetXAxis();
    xrchandle<KVector3D> y = value->GetYAxis();
    text += origin.isNull() ? std::string() : valueArrayText(origin.get());
    text += ", ";
    text += x.isNull() ? std::string() : valueArrayText(x.get());
    text += ", ";
    text += y.isNull() ? std::string() : valueArrayText(y.get());
    text += ']';
    PutCompact(value, text);
    return *this;
}

kkJournal& kkJournal::operator<<(KByteBuffer* value) {
    if (!IsRecording() || !value) return *this;
    // Only the bytes the buffer really views are read, whatever its count says. A byte of value 0
    // is written raw like the others: the journal's texts are counted, not zero-terminated.
    int count = value->GetCount();
    const char* bytes = reinterpret_cast<const char*>(value->GetBuffer());
    int readable = value->ReadableCount();
    std::string text = "KByteBuffer[";
    if (vbp::EnvExists("VELMORA_FULL_JOURNAL")) {
        text.append(bytes, static_cast<size_t>(readable));
    } else if (count > 0) {
        text.append(bytes, static_cast<size_t>(std::min(readable, kShownBytes)));
        text += " - ";
        appendInt(text, count);
        text += "Bytes";
    }
    text += ']';
    PutCompact(value, text);
    return *this;
}

kkJournal& kkJournal::operator<<(KCommon* object) {
    if (IsRecording()) PutCommon(object);
    return *this;
}

kkJournal& kkJournal::operator<<(KCCommon* object) {
    if (IsRecording()) PutCommon(object);
    return *this;
}

kkJournal& kkJournal::operator<<(xobject* object) {
    // The conversion comes first, whether the journal records or not: an object that is not a
    // kernel object raises the type mismatch.
    KCommon* common = KCommon::cast(object);
    if (IsRecording()) PutCommon(cipIsNoObject(common) ? nullptr : common);
    return *this;
}

kkJournal& kkJournal::operator<<(sld_part*) {
    return *this;
}
