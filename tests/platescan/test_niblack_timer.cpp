/*
 * Checks the Niblack binarisation on images small enough to work out by hand, then the timer
 * against its own readings. The image tests call NiblackFast with a source, a target, an odd
 * window size, a deviation factor and a mode, and look at single target pixels.
 */
#include <string>

#include <gtest/gtest.h>

#include "Niblack.h"
#include "Timer.h"

TEST(Niblack, ArgumentErrorsCarryTheirTexts)
{
    cv::Mat grey(10, 10, CV_8UC1, cv::Scalar(5)), colour(10, 10, CV_8UC3), dst;
    cv::Mat dstColour(10, 10, CV_8UC3, cv::Scalar(7));
    struct Case {
        const cv::Mat *src;
        cv::Mat *dst;
        int size;
        const char *text;
    } cases[] = {
        {nullptr, &dst, 3, "src"},
        {&grey, nullptr, 3, "dst"},
        {&colour, &dst, 3, "src must be gray scale image"},
        {&grey, &dstColour, 3, "dst must be gray scale image"},
        {&grey, &dst, 1, "size must be 3 and above"},
        {&grey, &dst, 4, "size must be odd number"},
    };
    for (const auto &c : cases) {
        // A failed case is recorded without ending the loop, so the remaining argument errors are
        // still tried.
        try {
            NiblackFast(c.src, c.dst, c.size, 0.2f, 0);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const NiblackError &e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    EXPECT_EQ(dstColour.at<cv::Vec3b>(0, 0)[0], 7);  // untouched
}

TEST(Niblack, UniformAndStrokes)
{
    cv::Mat flat(9, 9, CV_8UC1, cv::Scalar(120)), dst;
    // Deviation is 0 here, so the threshold equals the pixel: equality leaves mode 0 empty but
    // sets all 81 pixels in mode 1.
    NiblackFast(&flat, &dst, 3, 0.5f, 0);
    EXPECT_EQ(cv::countNonZero(dst), 0);
    NiblackFast(&flat, &dst, 3, 0.5f, 1);
    EXPECT_EQ(cv::countNonZero(dst), 81);

    cv::Mat img(9, 9, CV_8UC1, cv::Scalar(200));
    img.col(4).setTo(20);
    // Around (4,4) five of 25 pixels are 20: mean 164, deviation 72. Mode 1 below therefore needs
    // 164 + 0.2*72 = 178.4, which 200 passes and 20 does not.
    NiblackFast(&img, &dst, 5, 0.2f, 0);  // dark strokes
    EXPECT_EQ(dst.at<uchar>(4, 4), 255);
    EXPECT_EQ(dst.at<uchar>(4, 1), 0);
    NiblackFast(&img, &dst, 5, 0.2f, 1);  // light strokes
    EXPECT_EQ(dst.at<uchar>(4, 4), 0);
    EXPECT_EQ(dst.at<uchar>(4, 2), 255);
}

TEST(Niblack, CornerWindowRepeatsTheBorder)
{
    // A dark corner pixel counts four times in its own 3x3 window: mean
    // (4*0 + 5*100)/9 = 55.6, deviation about 49.7.
    cv::Mat img(5, 5, CV_8UC1, cv::Scalar(100)), dst;
    img.at<uchar>(0, 0) = 0;
    NiblackFast(&img, &dst, 3, 0.1f, 1);  // threshold 55.6 + 5.0
    EXPECT_EQ(dst.at<uchar>(0, 0), 0);
    // Here the dark pixel counts twice: mean 77.8, deviation 41.6, threshold 81.9.
    EXPECT_EQ(dst.at<uchar>(0, 1), 255);
    NiblackFast(&img, &dst, 3, 1.0f, 1);  // threshold 105: the 100s of the window fail
    EXPECT_EQ(dst.at<uchar>(1, 1), 0);
}

TEST(Timer, StoppedTimerHoldsItsValue)
{
    Timer t;
    t.start();
    const double a = t.getElapsedTimeInMicroSec();
    double b = a;
    // The bound ends the test if the clock never moves.
    for (int i = 0; i < 1000000 && b == a; ++i) b = t.getElapsedTimeInMicroSec();
    EXPECT_GT(b, a);  // a running timer reads the clock each call
    t.stop();
    const double s = t.getElapsedTimeInMilliSec();
    EXPECT_EQ(t.getElapsedTimeInMilliSec(), s);
    EXPECT_DOUBLE_EQ(t.getElapsedTimeInSec(), t.getElapsedTimeInMicroSec() * 0.000001);
    EXPECT_DOUBLE_EQ(t.getElapsedTime(), t.getElapsedTimeInSec());
}
