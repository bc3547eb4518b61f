// Plate-structure feature: where the character boxes of a digit row stand
// relative to each other.
#pragma once

#include <memory>

#include <linear.h>
#include <opencv2/core.hpp>

// Sample variance (divides by n - 1); 0 for fewer than two values.
float CalcVarianceF(int n, const float *v);

class CANPRFeature {
public:
    // 2n + 1 features for n boxes ordered left to right (9 for four, 13 for
    // six), closed by a -1 node; count receives the number of features.
    static std::unique_ptr<feature_node[]> ExtractStructureFeature(int n, const cv::Rect *boxes, int &count);
};
