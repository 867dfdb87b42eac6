#include "coordfit/MatrixOps.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Whether the columns of the design matrix are (numerically) dependent, judged
// on its normal matrix N scaled to unit diagonal so that columns of very
// different size (1, x, x*X) count alike. Repeated or collinear points give
// pivots near 1e-16 here; real calibrations stay above 1e-2.
bool rankDeficient(const std::vector<double> &N, std::size_t M)
{
    const double kMinPivot = 1e-10;
    std::vector<double> S(M * M);
    for (std::size_t i = 0; i < M; ++i) {
        const double d = N[i * M + i];
        if (!(d > 0.0) || !std::isfinite(d))
            return true;
    }
    for (std::size_t i = 0; i < M; ++i)
        for (std::size_t j = 0; j < M; ++j)
            S[i * M + j] = N[i * M + j] / std::sqrt(N[i * M + i] * N[j * M + j]);
    // Symmetric positive semi-definite: elimination in order is stable.
    for (std::size_t k = 0; k < M; ++k) {
        const double pivot = S[k * M + k];
        if (!(pivot > kMinPivot))
            return true;
        for (std::size_t i = k + 1; i < M; ++i) {
            const double f = S[i * M + k] / pivot;
            for (std::size_t j = k; j < M; ++j)
                S[i * M + j] -= f * S[k * M + j];
        }
    }
    return false;
}

} // namespace

int Reg(const double *b, const double *A, double *out, int rows, int m)
{
    // The normal matrix is singular with fewer equations than unknowns.
    if (m < 1 || rows < m || !b || !A || !out)
        return 0;
    const std::size_t R = static_cast<std::size_t>(rows);
    const std::size_t M = static_cast<std::size_t>(m);

    // Columns scaled to about unit length by powers of two (exact): the
    // perspective columns are ~1e7 times the offset column, and squaring that
    // spread in the normal matrix would cost the far screen corners accuracy.
    std::vector<double> scale(M, 1.0);
    for (std::size_t j = 0; j < M; ++j) {
        double sum = 0.0;
        for (std::size_t i = 0; i < R; ++i)
            sum += A[i * M + j] * A[i * M + j];
        int e = 0;
        std::frexp(std::sqrt(sum), &e);
        if (sum > 0.0 && std::isfinite(sum))
            scale[j] = std::ldexp(1.0, -e);
    }
    std::vector<double> As(R * M);
    for (std::size_t i = 0; i < R; ++i)
        for (std::size_t j = 0; j < M; ++j)
            As[i * M + j] = A[i * M + j] * scale[j];

    std::vector<double> T(M * R);
    std::vector<double> N(M * M);
    std::vector<double> Ni(M * M);
    std::vector<double> P(M * R);
    std::vector<double> c(M);

    transP(As.data(), T.data(), rows, m);
    matM(T.data(), As.data(), N.data(), m, rows, m);
    if (rankDeficient(N, M) || MatInv(N.data(), Ni.data(), m) != 0)
        return 0;
    matM(Ni.data(), T.data(), P.data(), m, m, rows);
    matM(P.data(), b, c.data(), m, rows, 1);

    // One refinement step on the residual of the original equations wins
    // back most of the digits the normal equations lose.
    std::vector<double> r(R), dc(M);
    matM(As.data(), c.data(), r.data(), rows, m, 1);
    for (std::size_t i = 0; i < R; ++i)
        r[i] = b[i] - r[i];
    matM(P.data(), r.data(), dc.data(), m, rows, 1);
    for (std::size_t j = 0; j < M; ++j)
        out[j] = (c[j] + dc[j]) * scale[j];
    return 1;
}

int MatInv(const double *A, double *out, int m)
{
    if (m < 1 || !A || !out)
        return -1;
    const std::size_t M = static_cast<std::size_t>(m);
    const std::size_t W2 = 2 * M;
    // Work matrix [A | I], one row of 2m per row of A.
    std::vector<double> W(M * W2, 0.0);
    for (std::size_t i = 0; i < M; ++i) {
        for (std::size_t j = 0; j < M; ++j)
            W[i * W2 + j] = A[i * M + j];
        W[i * W2 + M + i] = 1.0;
    }

    auto fail = [&]() {
        for (std::size_t i = 0; i < M * M; ++i)
            out[i] = std::numeric_limits<double>::quiet_NaN();
        return -1;
    };

    for (std::size_t p = 0; p < M; ++p) {
        // Partial pivoting: bring up the row with the largest entry in this
        // column; without it ordinary calibration data loses every digit.
        std::size_t best = p;
        double bestAbs = std::fabs(W[p * W2 + p]);
        for (std::size_t q = p + 1; q < M; ++q) {
            const double v = std::fabs(W[q * W2 + p]);
            if (v > bestAbs) {
                bestAbs = v;
                best = q;
            }
        }
        if (!(bestAbs > 0.0) || !std::isfinite(bestAbs))
            return fail();
        if (best != p) {
            for (std::size_t j = 0; j < W2; ++j)
                std::swap(W[p * W2 + j], W[best * W2 + j]);
        }
        const double pivot = W[p * W2 + p];
        for (std::size_t q = 0; q < M; ++q) {
            if (q == p)
                continue;
            const double f = W[q * W2 + p] / pivot;
            if (f == 0.0)
                continue;
            for (std::size_t j = 0; j < W2; ++j)
                W[q * W2 + j] -= W[p * W2 + j] * f;
        }
    }
    for (std::size_t p = 0; p < M; ++p) {
        const double d = W[p * W2 + p];
        for (std::size_t j = 0; j < M; ++j)
            out[p * M + j] = W[p * W2 + M + j] / d;
    }
    return 0;
}

void matM(const double *A, const double *B, double *out, int r, int k, int c)
{
    if (r < 1 || c < 1)
        return;
    const std::size_t R = static_cast<std::size_t>(r);
    const std::size_t K = k > 0 ? static_cast<std::size_t>(k) : 0;
    const std::size_t C = static_cast<std::size_t>(c);
    for (std::size_t i = 0; i < R * C; ++i)
        out[i] = 0.0;
    for (std::size_t i = 0; i < R; ++i)
        for (std::size_t j = 0; j < C; ++j)
            for (std::size_t l = 0; l < K; ++l)
                out[i * C + j] += A[i * K + l] * B[l * C + j];
}

void transP(const double *A, double *out, int r, int c)
{
    if (r < 1 || c < 1)
        return;
    const std::size_t R = static_cast<std::size_t>(r);
    const std::size_t C = static_cast<std::size_t>(c);
    for (std::size_t i = 0; i < R; ++i)
        for (std::size_t j = 0; j < C; ++j)
            out[j * R + i] = A[i * C + j];
}

void matrixPrint(const double *A, int r, int c)
{
    if (r < 1 || c < 1)
        return;
    const std::size_t C = static_cast<std::size_t>(c);
    for (std::size_t i = 0; i < static_cast<std::size_t>(r); ++i) {
        for (std::size_t j = 0; j < C; ++j)
            std::printf("%.10f ", A[i * C + j]);
        std::printf("\n");
    }
}
