// Follows read plates from one recognition to the next: votes over the
// strings read for each plate and keeps reporting a plate for a few
// recognitions after it was last read, found again by template matching.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ANPRUtil.h"

class TrackInfo {
public:
    enum { kMaxStrings = 10, kLifetime = 3 };

    TrackInfo(const cv::Mat &frame, const cv::Rect &region, const std::string &str);

    void AddRecognitionStr(const std::string &str);
    std::string GetBestStr() const;
    void ResetLifetime() { lifetime = kLifetime; }
    bool TickLifetime() { return --lifetime >= 0; }

    cv::Mat tmpl;
    cv::Rect tmplRegion;
    std::deque<std::string> recogStrs;
    int lifetime = kLifetime;
};

class CPlateTracker {
public:
    void Track(const cv::Mat &frame, std::vector<_ANPR_RESULT> &results, bool verbose);
    cv::Rect fastMatchTemplate(const cv::Mat &image, const cv::Mat &tmpl, double *score, bool verbose);
    const std::vector<TrackInfo> &Tracks() const { return tracks; }

    static cv::Rect GetTmplRegionFromPlateRegion(const cv::Rect &p);
    static cv::Rect GetPlateRegionFromTmplRegion(const cv::Rect &t);
    static cv::Rect GetSearchRegionFromTmplRegion(const cv::Rect &t, int W, int H);
    static cv::Rect ClippedTmplRegion(const cv::Rect &p, int W, int H);
    static cv::Rect ConvertANPRRectToRect(const _ANPR_RESULT &r);
    static void ConvertRectToANPRRect(const cv::Rect &rc, _ANPR_RESULT &r);

private:
    std::vector<TrackInfo> tracks;
};
