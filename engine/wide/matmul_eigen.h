#pragma once
// The product over Eigen, included by each instruction set's source (once each, so the helper
// has internal linkage and no source sees another's copy). Internal to the library.

#include <Eigen/Core>

#include "engine/wide/matmul.h"

namespace wide::detail {
namespace {

void eigen_matmul(ConstMat a, ConstMat b, Mat c) {
  using RowMat = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  using ConstMap = Eigen::Map<const RowMat, 0, Eigen::OuterStride<>>;
  using MatMap = Eigen::Map<RowMat, 0, Eigen::OuterStride<>>;
  const ConstMap ma(a.data, Eigen::Index(a.rows), Eigen::Index(a.cols),
                    Eigen::OuterStride<>(Eigen::Index(a.ld)));
  const ConstMap mb(b.data, Eigen::Index(b.rows), Eigen::Index(b.cols),
                    Eigen::OuterStride<>(Eigen::Index(b.ld)));
  MatMap mc(c.data, Eigen::Index(c.rows), Eigen::Index(c.cols), Eigen::OuterStride<>(Eigen::Index(c.ld)));
  mc.noalias() = ma * mb;
}

}  // namespace
}  // namespace wide::detail
