// Geometry helpers of the plate grouping and debug drawings.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "LpDetector.h"

// Strictly inside the rotated rectangle, whatever its angle convention.
bool CheckCvBox2DIncludePt(const cv::RotatedRect *box, cv::Point pt);
// Orders four corners as top-left, top-right, bottom-right, bottom-left.
void ArrangeRectPoints(cv::Point2f in[4], cv::Point2f out[4]);
int CompareCvPoint2D32f(const void *a, const void *b);

void DrawCvBox2D(cv::Mat &img, const cv::RotatedRect &box, const cv::Scalar &color);
void DrawCv4Pt(cv::Mat &img, const tag_Cv4Pt &pt, const cv::Scalar &color);
void DrawRectArray(cv::Mat &img, const std::vector<tag_RectScore> &rects, const cv::Scalar &color);
void DrawRectArray(cv::Mat &img, const std::vector<tag_RECT> &rects, const cv::Scalar &color);
