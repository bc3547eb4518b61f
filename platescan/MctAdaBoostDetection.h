// Cascade of boosted look-up tables over 9-bit census codes (MCT), scanned
// over an image pyramid restricted to strong vertical stroke pairs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

struct tag_RectScore {
    int left;
    int top;
    int right;
    int bottom;
    double score;
    int count;
};

// Limits a cascade file must keep to be accepted.
enum {
    MCT_MAX_WINDOW = 128,
    MCT_MAX_STAGES = 256,
    MCT_MIN_TABLE = 512,
    MCT_MAX_TABLE = 4096,
    MCT_MAX_FEATURES = 65536,
};

class CMctAdaBoostDetection {
public:
    // One window seen by the scan: codes of its level, its origin in the
    // level and the window mapped back to the unscaled image.
    using WindowVisitor = std::function<void(const cv::Mat &codes, int x, int y, const tag_RectScore &win)>;

    CMctAdaBoostDetection();
    virtual ~CMctAdaBoostDetection();

    // 1 when the cascade was read and accepted; 0 leaves the instance empty.
    int init(const char *path);
    bool loaded() const { return m_loaded; }

    void detect(const cv::Mat *image, std::vector<tag_RectScore> &out, int minH, int maxH, int xstep, int ystep);
    void find(const cv::Mat &grey, int minH, int maxH, std::vector<tag_RectScore> &out);
    void is_object(const cv::Mat &level, int unscaledWidth, std::vector<tag_RectScore> &out);

    static void Ipl2MCT(const cv::Mat &image, cv::Mat &codes);
    static void NMS(const std::vector<tag_RectScore> &in, std::vector<tag_RectScore> &out, int minNeighbours);
    static bool CompareScoreAscend(const tag_RectScore &a, const tag_RectScore &b);

    // The pieces of detect and find, shared with the training and
    // evaluation tools so they see exactly the windows the runtime sees.
    static void PrepareGrey(const cv::Mat &image, cv::Mat &grey);
    static cv::Mat EdgeMasked(const cv::Mat &grey);
    static std::vector<cv::Size> PyramidSizes(int w, int h, int winW, int winH, int minH, int maxH);
    void ScanWindows(const cv::Mat &grey, int minH, int maxH, const WindowVisitor &visit) const;

    unsigned windowWidth() const { return m_winW; }
    unsigned windowHeight() const { return m_winH; }
    void setSteps(int xstep, int ystep);

private:
    void VariableAlloc();
    bool Parse(const std::vector<uint8_t> &buf);
    void ScanLevel(const cv::Mat &level, int unscaledWidth, const WindowVisitor &visit) const;
    bool Classify(const cv::Mat &codes, int x, int y, double *total) const;

    uint32_t m_stageCount = 0;
    std::vector<uint32_t> m_thresholds;
    uint32_t m_tableSize = 0;
    uint32_t m_winW = 0;
    uint32_t m_winH = 0;
    uint32_t m_featureCount = 0;
    std::vector<uint32_t> m_stageLengths;
    std::vector<uint8_t> m_tables;
    std::vector<int32_t> m_xOffsets;
    std::vector<int32_t> m_yOffsets;
    int m_xStep = 1;
    int m_yStep = 1;
    bool m_loaded = false;
};
