// Character features: eight-direction gradient strengths over a grid of
// cells, measured after the character is placed on a fixed canvas.
#pragma once

#include <linear.h>
#include <opencv2/core.hpp>

#include "NonlinearNormalizer.h"

class CFeature {
public:
    // Placement modes.
    enum { MODE_ASPECT = 0, MODE_NONLINEAR = 1, MODE_STRETCH = 3 };

    // Writes 8 x cols x rows nodes (indices from 1) and a closing -1 node.
    static void ExtractFeature(const cv::Mat &img, int cols, int rows, int mode, feature_node *out);
    // Splits one pixel's gradient into the eight direction planes (0 = +x,
    // every 45 degrees towards +y); exactly two entries are written.
    static void SplitGradient(int gx, int gy, float planes[8]);
    // The canvas the character is placed on (exposed for tests).
    static cv::Mat PlaceOnCanvas(const cv::Mat &img, int cols, int rows, int mode);

    // One per thread: its maps are scratch space of every normalisation.
    static thread_local CNonlinearNormalizer normalizer;
};
