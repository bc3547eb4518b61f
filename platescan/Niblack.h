// Local-threshold binarisation (Niblack) with integral images.
#pragma once

#include <opencv2/core.hpp>
#include <stdexcept>

// Raised for a bad argument; carries one of the fixed texts.
class NiblackError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// mode 0: dark strokes on a light ground (255 where src < T);
// any other mode: light strokes (255 where src >= T).
// Throws NiblackError before touching dst when an argument is wrong.
void NiblackFast(const cv::Mat *src, cv::Mat *dst, int size, float k, int mode);
