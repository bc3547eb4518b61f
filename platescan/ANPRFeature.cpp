/*
 * Turns a row of character boxes into a liblinear feature vector of gaps, widths and two
 * variances, with gaps and widths scaled by the row's span.
 */
#include "ANPRFeature.h"

#include <vector>

float CalcVarianceF(int n, const float *v)
{
    if (n < 2) return 0.0f;
    float mean = 0.0f;
    for (int i = 0; i < n; ++i) mean += v[i];
    mean /= n;
    float s = 0.0f;
    for (int i = 0; i < n; ++i) s += (v[i] - mean) * (v[i] - mean);
    return s / (n - 1);
}

std::unique_ptr<feature_node[]> CANPRFeature::ExtractStructureFeature(int n, const cv::Rect *boxes, int &count)
{
    // For four boxes: 3 gaps, 1 variance of the vertical steps, 4 widths and 1 variance of the
    // heights make 9.
    count = n >= 2 ? 2 * n + 1 : 0;
    // The extra node holds the -1 that ends the vector; with fewer than two boxes it is the only
    // one.
    std::unique_ptr<feature_node[]> f(new feature_node[count + 1]);
    if (n < 2) {
        f[0] = {-1, 0.0};
        return f;
    }
    std::vector<float> cx(n), cy(n), dy(n - 1), h(n);
    for (int k = 0; k < n; ++k) {
        cx[k] = boxes[k].x + boxes[k].width / 2.0f;
        cy[k] = boxes[k].y + boxes[k].height / 2.0f;
        h[k] = float(boxes[k].height);
    }
    float span = cx[n - 1] - cx[0];
    if (span <= 0.0f) span = 1.0f;  // boxes on one column: keep the vector finite
    int i = 0;
    auto put = [&](double v) {
        // liblinear counts features from 1.
        f[i].index = i + 1;
        f[i].value = v;
        ++i;
    };
    for (int k = 1; k < n; ++k) put((cx[k] - cx[k - 1]) / span);
    for (int k = 1; k < n; ++k) dy[k - 1] = cy[k] - cy[k - 1];
    put(CalcVarianceF(n - 1, dy.data()));
    for (int k = 0; k < n; ++k) put(boxes[k].width / span);
    put(CalcVarianceF(n, h.data()));
    f[i].index = -1;
    f[i].value = 0.0;
    return f;
}
