// Single-character classifier: digits, the Hangul syllable and the region
// name of a plate, each through its own LIBLINEAR model.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <linear.h>
#include <opencv2/core.hpp>

#include "ANPRUtil.h"

struct LinearModelFree {
    void operator()(model *m) const { free_and_destroy_model(&m); }
};
using LinearModelPtr = std::unique_ptr<model, LinearModelFree>;

// Loads a LIBLINEAR model after checking its header: a probability solver,
// nr_class classes labelled 0..nr_class-1 in order, nr_feature features and
// no bias. Null with the reason in *why otherwise (load_model trusts the
// header's sizes).
LinearModelPtr anpr_load_model(const std::string &path, int nr_class, int nr_feature, std::string *why);

extern const char *const regionTable[18];
extern const char *const korTable1[39];
extern const char *const korTable2[41];

struct _CHAR_RESULT {
    float score = -1.0f;
    float score2 = 0.0f;
    char ch = 0;
    char ch2 = 0;
    std::string str;
    std::string str2;
};

class CCharRecognizer {
public:
    enum { NUM_FEATURE = 200, KOR_FEATURE = 392, REGION_FEATURE = 1600 };
    enum { NUM_CLASS = 11, KOR4_CLASS = 40, KOR6_CLASS = 42, REGION_CLASS = 18 };
    enum Slot { SLOT_NUM_SIX, SLOT_NUM_FOUR, SLOT_KOR_SIX, SLOT_KOR_FOUR, SLOT_REGION, SLOT_NEW_REGION, SLOT_COUNT };

    static const char *const kModelFiles[SLOT_COUNT];

    // Loads the six models from dataDir ("./data" on the board).
    explicit CCharRecognizer(const std::string &dataDir = "./data");

    // Empty when all six models loaded; otherwise names what failed.
    const std::string &LoadError() const { return m_error; }

    _CHAR_RESULT Recognize(const cv::Mat &plate, const cv::Mat *bin2, int type, cv::Rect box, bool niblack,
                           bool debug, float hscale);
    _CHAR_RESULT RecognizeKorChar(const cv::Mat &img, int type, bool flag);
    void RecognizeRegion(const cv::Mat &bin, cv::Rect box, bool newRegion, float *probs);
    static void LocalOtsuThresh(const cv::Mat &src, cv::Mat &dst, int cellRows, int cellCols);

    // Binarisation of one digit crop, character white (exposed for tools).
    static cv::Mat BinarizeDigit(const cv::Mat &crop, int type, bool niblack);
    // The character images a digit reading classifies: the box from the
    // binarised crop, then from the second binarised plate when given.
    static std::vector<cv::Mat> DigitCuts(const cv::Mat &plate, const cv::Mat *bin2, int type, cv::Rect box,
                                          bool niblack);
    // Digit features of one binarised character at a height scale.
    void DigitFeature(const cv::Mat &chr, cv::Size box, float hscale, feature_node *out) const;

private:
    _CHAR_RESULT ReadDigit(const cv::Mat &chr, cv::Size box, float hscale, int type);

    int m_probMode = 1;
    std::vector<feature_node> m_feature;
    LinearModelPtr m_models[SLOT_COUNT];
    std::vector<double> m_prob;
    std::string m_error;
};
