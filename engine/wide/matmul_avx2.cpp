// The AVX2 and fused multiply-add kernel: this source alone is compiled with those instruction
// sets, and only runs where the processor has them. Eigen's templates are instantiated here
// under a namespace of their own, so the linker never merges them with the baseline copies
// the rest of the program uses (which would hand AVX2 code to a processor without it).
#define Eigen tembrix_eigen_avx2
#include "engine/wide/matmul_eigen.h"
#include "engine/wide/matmul_parts.h"

namespace wide::detail {

void matmul_avx2(ConstMat a, ConstMat b, Mat c) { eigen_matmul(a, b, c); }

}  // namespace wide::detail
