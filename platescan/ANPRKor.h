// The plate reader: asks the detector for plate candidates, rectifies each
// one and reads its characters with the linear classifiers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ANPRUtil.h"
#include "CharRecognizer.h"
#include "LpDetector.h"
#include "PlateTracker.h"

struct _CrRect {
    char ch = 0;
    float score = 0.0f;
    float score2 = 0.0f;
    cv::Rect rect;
};

struct _IdxRect {
    int idx;
    cv::Rect rect;
};

bool RectCrCompare(const _CrRect &a, const _CrRect &b);
bool RectCrSizeCompare(const _CrRect &a, const _CrRect &b);
bool RectIdxCompare(const _IdxRect &a, const _IdxRect &b);
bool RectCompare(const cv::Rect &a, const cv::Rect &b);

// A plate cut for reading: the 400 x 200 rectified plate, the transform
// that made it and the detector's digit boxes mapped into it (1 x 2n,
// two-channel float).
struct WarpedPlate {
    cv::Mat plate;
    cv::Mat transform;
    cv::Mat boxes;
};

// Blob boxes with the blob kit's convention (width and height max - min).
std::vector<cv::Rect> anpr_blob_rects(const cv::Mat &bin);

// Where the last plate read stopped, for the evaluation tools: counts of
// each step of the digit-row search of the final pass.
struct ReadTrace {
    bool light = false;      // light characters on a dark plate chosen
    int n = 0;               // digits searched in the final pass
    int boxes = 0;           // candidate boxes before the spread test
    int candidates = 0;      // after it
    int grouped = 0;         // after grouping
    int rows = 0, shapeOk = 0, structureOk = 0;  // digit rows tried and passed
    float best = -10.0f;     // best row value
    bool rejected = false;   // a read text refused ("XX", "111")
    std::vector<cv::Rect> kept;  // the candidates after grouping, working-plate boxes
    std::vector<cv::Rect> row;   // the chosen digit row
};

class CANPRKor {
public:
    enum { kPlateW = 400, kPlateH = 200, kWorkW = 200, kWorkH = 100 };

    CANPRKor();
    ~CANPRKor();
    CANPRKor(const CANPRKor &) = delete;
    CANPRKor &operator=(const CANPRKor &) = delete;

    // 1 when the two cascades and the eight models loaded; 0 with the
    // reason in InitError() otherwise.
    int Init(const std::string &dataDir = "./data");
    const std::string &InitError() const { return m_initError; }

    int Recognize(const cv::Mat &img, cv::Rect roi, int minH, int maxH, std::vector<_ANPR_RESULT> *out, int flag);
    int RecognizeWithTracking(const cv::Mat &img, cv::Rect roi, int minH, int maxH, std::vector<_ANPR_RESULT> *out,
                              int flag);
    // The pass once the detector has spoken (tests feed frames directly).
    void ReadFrames(const cv::Mat &img, const std::vector<tag_FRAMEnVecNUM> &frames, std::vector<_ANPR_RESULT> *out,
                    int flag);
    static bool WarpFrame(const cv::Mat &grey, const tag_FRAMEnVecNUM &f, WarpedPlate *w);

    int RecognizePlate(const cv::Mat &plate, int colorType, bool unused, int plateWidth, const cv::Mat &boxes,
                       _ANPR_RESULT &res);
    int RecognizeSmallNumber(const cv::Mat &plate, std::string &text, cv::Rect &pos, int type,
                             const cv::Rect *boxes);
    float RecognizeSmallChar(const cv::Mat &plate, std::string &text, cv::Rect &pos, const cv::Rect *boxes, int type);
    int RecognizeColor(const cv::Mat &plate, cv::Mat slots[5]);
    int RecognizeRegionCode(const cv::Mat &plate, const cv::Rect *boxes, int type, float &strength);

    // Pieces of the reading shared with the model trainer.
    static cv::Mat WorkingPlate(const cv::Mat &plate);
    // before: the boxes counted ahead of the spread test.
    static std::vector<_CrRect> BlobCandidates(const cv::Mat slots[2], const cv::Mat &boxes, int *before = nullptr);
    // One syllable image read by RecognizeSmallChar: the blob cut and its box.
    struct SyllableCut {
        cv::Mat img;
        cv::Rect blob;
        bool tallEnough;
    };
    // The class number's search area scaled to 100 pixels wide, and the
    // candidate boxes RecognizeSmallNumber reads in it.
    struct SmallNumberPlace {
        cv::Mat area;
        cv::Rect where;
        double s = 0, d = 0, E = 0, P = 0;
    };
    static bool SmallNumberArea(const cv::Mat &plate, const cv::Rect *boxes, int type, SmallNumberPlace *out);
    static std::vector<cv::Rect> SmallNumberCandidates(const SmallNumberPlace &pl, int type);
    static bool SmallCharArea(const cv::Mat &plate, const cv::Rect *boxes, int type, int attempt, cv::Mat *area,
                              double *s, cv::Rect *where = nullptr);
    static std::vector<SyllableCut> SyllableCuts(const cv::Mat &area100, int type, double s, float H);
    static bool RegionArea(const cv::Mat &plate, const cv::Rect *boxes, int type, cv::Mat *bin,
                           std::vector<cv::Rect> *windows, cv::Rect *where = nullptr);
    // The cheap position tests of a digit row (overlap, rhythm, line, heights).
    static bool RowShapeOk(int n, const cv::Rect *b);
    float StructureProbability(int n, const cv::Rect *boxes);

    // The result's text and score: cut at a whole character within 15 bytes,
    // score at most 1; "XX" and a short text with "111" are rejected.
    static void FinishResult(_ANPR_RESULT &res, const std::string &text, float Q);
    // The syllable after the look-alike corrections of the small-character reader.
    static const std::string &LookAlike(const std::string &best, float bestScore, const std::string &runner,
                                        float runnerScore);
    // The six-digit plate's syllable from the type-6 (a) and type-7 (b)
    // readings; type receives 6 or 7.
    static std::string ChooseSyllable(const std::string &A, float a, const std::string &B, float b, int &type);

    // A class-number digit as the pair search uses it: a doubtful '0' takes
    // its second-best digit, a '1' loses a tenth.
    static void AdjustSmallDigit(_CHAR_RESULT &c);
    // Cost of a class-number pair (a left of b, boxes in the scaled area).
    static double SmallPairCost(const cv::Rect &A, const cv::Rect &B, const _CHAR_RESULT &ra, const _CHAR_RESULT &rb,
                                const SmallNumberPlace &pl, int type);
    // The region class from the window probabilities (18 per window, "XX"
    // last and never chosen); strength receives the deciding sum.
    static int RegionBySums(const std::vector<float> &probs, float &strength);
    // Type 3 or 2 by where the small characters stand over the large
    // digits (slot 1 of the plate); 0 when the area leaves the plate.
    static int ColumnSumType(const cv::Mat &bin1, const std::vector<cv::Rect> &b);

    static float CalcVariance(int n, const int *v, float *mean);
    static float CalcVarianceF(int n, const float *v);
    static cv::Rect CvIntersect(cv::Rect a, cv::Rect b);

    CCharRecognizer *chars() { return charRecognizer.get(); }
    CPlateTracker &Tracker() { return tracker; }

    int fileIndex = 0;
    ReadTrace *trace = nullptr;  // filled by each plate read when set

private:
    struct Search;
    void Group(const cv::Mat &work, const cv::Mat &bin1, int type, std::vector<_CrRect> &cand);
    void SearchDigits(const cv::Mat &work, const cv::Mat &bin1, int type, int n, const std::vector<_CrRect> &cand,
                      Search &s);
    std::string Prefix4(const cv::Mat &work, const cv::Mat &bin1, const Search &s, int plateWidth, int &type,
                        float &Q, std::string &digits);

    std::unique_ptr<CCharRecognizer> charRecognizer;
    LinearModelPtr structFour;
    LinearModelPtr structSix;
    std::vector<double> prob;
    std::unique_ptr<CLpDetector> detector;
    CPlateTracker tracker;
    std::string m_initError;
};
