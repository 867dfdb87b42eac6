// Dense row-major matrix helpers used by the fit: element (i, j) of an
// r x c matrix is at index i*c + j.
#pragma once

// Least-squares solution of A*c = b by the normal equations, on the columns
// of A scaled by powers of two, with one step of refinement on the residual.
// A is rows x m, b has rows values, out receives m values.
// Returns 1 on success; 0 when rows < m, m < 1, or the columns of A are
// dependent (repeated or collinear points), or A holds values too large to
// square; out is then left untouched.
int Reg(const double *b, const double *A, double *out, int rows, int m);

// Inverse of the m x m matrix A into out, by Gauss-Jordan elimination with
// partial pivoting. Returns 0; -1 when A is singular or m < 1, in which case
// out (if m >= 1) is filled with NaN so no caller mistakes it for a result.
int MatInv(const double *A, double *out, int m);

// out (r x c) = A (r x k) * B (k x c).
void matM(const double *A, const double *B, double *out, int r, int k, int c);

// out (c x r) = transpose of A (r x c).
void transP(const double *A, double *out, int r, int c);

// Prints each row of A (r x c) to standard output, "%.10f " per element.
void matrixPrint(const double *A, int r, int c);
