/*
 * Puts rectangle corners into a fixed order, tests points against rotated boxes and draws
 * candidates for debugging. The inside test turns box and point upright and then relies on the
 * corner ordering.
 */
#include "CommonUtilFunc.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include <opencv2/imgproc.hpp>

// Compares instead of subtracting, because a difference such as 0.4 would become 0 in the int that
// qsort expects.
int CompareCvPoint2D32f(const void *a, const void *b)
{
    const float ax = static_cast<const cv::Point2f *>(a)->x, bx = static_cast<const cv::Point2f *>(b)->x;
    return ax > bx ? 1 : (ax < bx ? -1 : 0);
}

void ArrangeRectPoints(cv::Point2f in[4], cv::Point2f out[4])
{
    // Sorts the caller's input array in place by x; the first two points are then the left side,
    // and the smaller y of each pair is the upper corner.
    std::qsort(in, 4, sizeof(cv::Point2f), CompareCvPoint2D32f);
    const bool leftFirst = in[0].y <= in[1].y, rightFirst = in[2].y <= in[3].y;
    out[0] = leftFirst ? in[0] : in[1];
    out[3] = leftFirst ? in[1] : in[0];
    out[1] = rightFirst ? in[2] : in[3];
    out[2] = rightFirst ? in[3] : in[2];
}

bool CheckCvBox2DIncludePt(const cv::RotatedRect *box, cv::Point pt)
{
    cv::Point2f corners[4], turned[4], arranged[4];
    box->points(corners);
    // Turn back by the box angle so its edges are axis-aligned.
    const float theta = box->angle / 180.0f * 3.1415f;
    // Turned points are relative to the box centre. For a 40 x 20 box at (50, 50) turned by 90
    // degrees, the point (50, 65) becomes about (15, 0), inside the range of -20 to 20 by -10 to
    // 10.
    const float s = std::sin(theta), c = std::cos(theta);
    const auto turn = [&](float x, float y) {
        const float dx = x - box->center.x, dy = y - box->center.y;
        return cv::Point2f(c * dx + s * dy, c * dy - s * dx);
    };
    for (int i = 0; i < 4; ++i) turned[i] = turn(corners[i].x, corners[i].y);
    const cv::Point2f p = turn(float(pt.x), float(pt.y));
    ArrangeRectPoints(turned, arranged);
    return arranged[0].x < p.x && p.x < arranged[1].x && arranged[0].y < p.y && p.y < arranged[3].y;
}

void DrawCvBox2D(cv::Mat &img, const cv::RotatedRect &box, const cv::Scalar &color)
{
    cv::Point2f pt[4];
    box.points(pt);
    for (int i = 0; i < 4; ++i) cv::line(img, pt[i], pt[(i + 1) % 4], color, 1, cv::LINE_AA);
}

void DrawCv4Pt(cv::Mat &img, const tag_Cv4Pt &pt, const cv::Scalar &color)
{
    const cv::Point p[4] = {pt.tl, pt.tr, pt.br, pt.bl};
    for (int i = 0; i < 4; ++i) {
        cv::line(img, p[i], p[(i + 1) % 4], color, 1);
        cv::circle(img, p[i], 3, color, 1);
        cv::putText(img, std::to_string(i + 1), p[i], cv::FONT_HERSHEY_SIMPLEX, 0.4, color, 1);
    }
}

void DrawRectArray(cv::Mat &img, const std::vector<tag_RectScore> &rects, const cv::Scalar &color)
{
    for (const auto &r : rects) cv::rectangle(img, cv::Point(r.left, r.top), cv::Point(r.right, r.bottom), color, 1);
}

void DrawRectArray(cv::Mat &img, const std::vector<tag_RECT> &rects, const cv::Scalar &color)
{
    for (const auto &r : rects) cv::rectangle(img, cv::Point(r.left, r.top), cv::Point(r.right, r.bottom), color, 1);
}
