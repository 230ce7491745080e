// A small client of the kernel's values: points and vectors, a coordinate system, a rotation
// about a line and its inverse, a mirror, and a list of points, each printed.
#include "vbase/cip/xrchandle.h"
#include "vbase/kernelapi/KCsys.h"
#include "vbase/kernelapi/KLists.h"
#include "vbase/kernelapi/KMatrix3D.h"
#include "vbase/kernelapi/KValues.h"

#include <cstdio>
#include <numbers>

namespace {

template <class V> void print(const char* label, const xrchandle<V>& v) {
    std::printf("%-22s (", label);
    for (int i = 0; i < V::kCount; ++i)
        std::printf(i ? ", %g" : "%g", v->Get(i) == 0 ? 0.0 : v->Get(i)); // no "-0"
    std::printf(")\n");
}

void print(const char* label, const xrchandle<KMatrix3D>& m) {
    std::printf("%s\n", label);
    for (int r = 0; r < 4; ++r) {
        std::printf("   ");
        for (int c = 0; c < 4; ++c) {
            double e = m->Get(r, c);
            std::printf(" %9.4f", e > -5e-13 && e < 5e-13 ? 0.0 : e);
        }
        std::printf("\n");
    }
}

} // namespace

int main() {
    xrchandle<KPoint3D> origin = KCreatePoint3D(1, 2, 3);
    xrchandle<KVector3D> x = KCreateVector3D(2, 0, 0), y = KCreateVector3D(0, 0, 5);
    print("point", origin);
    print("vector", x);
    print("colour", KCreateColorRGB(0.2, 0.4, 1));

    // A coordinate system from two perpendicular axes: they are made unit length, Z = X x Y.
    xrchandle<KCsys> csys = KCsys::Create(origin, x, y);
    print("csys X axis", csys->GetXAxis());
    print("csys Y axis", csys->GetYAxis());
    print("csys Z axis", csys->GetZAxis());
    print("csys origin", csys->GetOrigin());
    print("csys as a matrix (rows 0-2 the axes, row 3 the origin):", csys->GetMatrix3D());

    // A quarter turn about the vertical line through (1, 0, 0); a point maps as (p, 1) x M.
    xrchandle<KMatrix3D> turn = KMatrix3D::CreateRotationMatrix(
        std::numbers::pi / 2, KCreateVector3D(0, 0, 1), KCreatePoint3D(1, 0, 0));
    print("quarter turn about x = 1, y = 0:", turn);
    print("its rotation axis", turn->GetRotationAxis());
    std::printf("%-22s %g degrees\n", "its rotation angle",
                turn->GetRotationAngle() * 180 / std::numbers::pi);
    print("turn x inverse:", turn->MultiplyMatrix(turn->Inverse()));
    print("mirror in the csys XY plane:", KMatrix3D::CreateMirrorTransformation(csys));

    // A list shares its points: reading an element hands out the same object.
    xrchandle<KPoint3DList> list(KPoint3DList::create());
    for (int i = 0; i < 3; ++i)
        list->append(KCreatePoint3D(i, i * i, 0));
    std::printf("list of %d points\n", list->size());
    for (int i = 0; i < list->size(); ++i)
        print("  element", list->get(i));
    return 0;
}
