// 4x4 matrix product and inverse of KMatrix3D beside a straightforward reference written here:
// plain loops over a value struct, and a Gauss-Jordan inverse with partial pivoting. The
// library's operations return a new counted matrix each time; the reference returns by value.
#include "vbase/kernelapi/KMatrix3D.h"
#include "vbase/kernelapi/KValues.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>

namespace {

struct Mat {
    double m[4][4];
};

Mat referenceProduct(const Mat& a, const Mat& b) {
    Mat r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

Mat referenceInverse(Mat a) {
    Mat inv{};
    for (int i = 0; i < 4; ++i)
        inv.m[i][i] = 1;
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a.m[r][c]) > std::fabs(a.m[p][c])) p = r;
        std::swap(a.m[p], a.m[c]);
        std::swap(inv.m[p], inv.m[c]);
        double d = 1 / a.m[c][c];
        for (int j = 0; j < 4; ++j) {
            a.m[c][j] *= d;
            inv.m[c][j] *= d;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            double f = a.m[r][c];
            for (int j = 0; j < 4; ++j) {
                a.m[r][j] -= f * a.m[c][j];
                inv.m[r][j] -= f * inv.m[c][j];
            }
        }
    }
    return inv;
}

/// A rotation about a line followed by a translation, as a matrix and as the reference's struct.
xrchandle<KMatrix3D> sample() {
    return KMatrix3D::CreateRotationMatrix(0.7, KCreateVector3D(1, 2, 2), KCreatePoint3D(3, -1, 2))
        ->MultiplyMatrix(KMatrix3D::CreateTranslationMatrix(5, 6, 7));
}
Mat sampleRef() {
    xrchandle<KMatrix3D> m = sample();
    Mat r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m->Get(i, j);
    return r;
}

void BM_Product_KMatrix3D(benchmark::State& state) {
    xrchandle<KMatrix3D> a = sample(), b = a->Inverse();
    for (auto _ : state) {
        xrchandle<KMatrix3D> r = a->MultiplyMatrix(b);
        benchmark::DoNotOptimize(r.get());
    }
}
BENCHMARK(BM_Product_KMatrix3D);

void BM_Product_referenceBaseline(benchmark::State& state) {
    Mat a = sampleRef(), b = referenceInverse(a);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        Mat r = referenceProduct(a, b);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Product_referenceBaseline);

void BM_Inverse_KMatrix3D(benchmark::State& state) {
    xrchandle<KMatrix3D> a = sample();
    for (auto _ : state) {
        xrchandle<KMatrix3D> r = a->Inverse();
        benchmark::DoNotOptimize(r.get());
    }
}
BENCHMARK(BM_Inverse_KMatrix3D);

void BM_Inverse_referenceBaseline(benchmark::State& state) {
    Mat a = sampleRef();
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        Mat r = referenceInverse(a);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Inverse_referenceBaseline);

} // namespace

BENCHMARK_MAIN();
