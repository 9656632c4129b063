#pragma once
// The kernels behind wide::matmul, one per instruction set; each is compiled in a source of
// its own with that instruction set's flags. Internal to the library.

#include "engine/wide/matmul.h"

namespace wide::detail {

void matmul_baseline(ConstMat a, ConstMat b, Mat c);
void matmul_avx2(ConstMat a, ConstMat b, Mat c);

}  // namespace wide::detail
