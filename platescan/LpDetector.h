// Plate localiser: digit boxes from two MCT cascades, grouped into plate
// candidates whose layout and four corners come from the digits' geometry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "MctAdaBoostDetection.h"

// Locates number plates in an image by turning digit boxes into scored plate candidates. A box
// starts as a tag_RECT, gains a centre and size as a tag_NUM, and joins its neighbours in a
// tag_FRAMEnVecNUM, which carries the digits together with the plate geometry. CLpDetector hands
// one vector of these candidates by mutable reference from step to step, so a later step sees
// whatever an earlier one left there. The image comes in with each call and is not held as a
// member; the detector's own state is the two cascades and an optional observer. Both cascades
// have to be loaded before a pass can find anything.
struct tag_RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// No member has a default value, so a plain local tag_NUM holds indeterminate numbers until every
// field is set; MakeNUM avoids that.
struct tag_NUM {
    int32_t index;  // position in the cascade's result list; -1 for blob digits
    int32_t cx;
    int32_t cy;
    int32_t width;
    int32_t height;
    // Holds the same box as the centre and size above, in edge form. Nothing in the struct ties
    // the two together, so code that moves or resizes a digit must update both or rebuild the
    // record.
    tag_RECT rect;
    uint8_t colorType;  // 1: mostly bright around the box
};

struct tag_Cv4Pt {
    cv::Point tl;
    cv::Point tr;
    cv::Point br;
    cv::Point bl;
};

// Owns its digits, so copying a candidate copies the whole vector. The box, rectangle and corners
// are stored values, not computed on demand: adding or removing a digit leaves them stale until
// they are worked out again.
struct tag_FRAMEnVecNUM {
    std::vector<tag_NUM> vecNum;
    cv::RotatedRect box;
    // The braces matter: tag_RECT has no initialisers of its own, and without them a new candidate
    // would start with indeterminate edges instead of zeros.
    tag_RECT rect{};
    tag_Cv4Pt cv4pt{};
    uint8_t colorType = 0;
    // A new candidate starts at 3, not 0, so testing for zero does not tell whether a layout has
    // been assigned.
    int32_t lpType = 3;
};

using FrameIter = std::vector<tag_FRAMEnVecNUM>::iterator;

// To serve as a std::sort predicate, a comparator like this must return false for equal values; a
// non-strict comparison would make the sort undefined.
bool CompareNUMHeight_as(const tag_NUM &a, const tag_NUM &b);
bool CompareNUMHeight_ds(const tag_NUM &a, const tag_NUM &b);
bool CompareNUMPositionX_as(const tag_NUM &a, const tag_NUM &b);
bool CompareNUMPositionX_ds(const tag_NUM &a, const tag_NUM &b);
bool CompareNUMPositionY_as(const tag_NUM &a, const tag_NUM &b);
bool CompareRECTHeight_des(tag_RECT a, tag_RECT b);

// Builds a digit record from a box: integer centre, width and height.
tag_NUM MakeNUM(int index, const tag_RECT &r, uint8_t colorType);

class CLpDetector {
public:
    // Relative path, resolved against the process's working directory and not the program's own
    // folder, so starting from elsewhere can make loading fail.
    static constexpr const char *kNum2to0Path = "./data/AdaB_Num2to0_v2_uint8.DAT";
    static constexpr const char *kNum1to0Path = "./data/AdaB_Num1to0_uint8.DAT";

    CLpDetector();
    CLpDetector(const char *num2to0Path, const char *num1to0Path);
    virtual ~CLpDetector();

    // False when a cascade file was missing or refused: the detector then
    // finds nothing and its owner should not start.
    bool IsLoaded() const { return adaNum2to0.loaded() && adaNum1to0.loaded(); }

    int LPL_VecFRAMEnVecNUM(const cv::Mat *img, std::vector<tag_FRAMEnVecNUM> &frames, cv::Rect roi, int minH,
                            int maxH);

    // Candidate digit boxes.
    void Detect_RectArray_ByAda20(const cv::Mat &img, std::vector<tag_RECT> &out, cv::Rect roi, int minH, int maxH);
    void EliminateNonCharRect(const cv::Mat &img, std::vector<tag_RECT> &rects);
    void EliminateFarAwayRect(const cv::Mat &img, std::vector<tag_RECT> &rects);
    void EliminateTooBigOrSmallRect(const cv::Mat &img, std::vector<tag_RECT> &rects);
    double DetermineLPByFDR(const cv::Mat &img, const tag_RECT *rect);
    double DetermineLPByBWvar(const cv::Mat &img, const tag_RECT *rect);
    static int otsu(const int hist[256], double *separability);
    // Array parameters decay to pointers, so the compiler does not check the 256; the caller must
    // supply full-length buffers for both.
    static void comp_between_group_var(const double p[256], double var[256]);
    int FindColorTypeOfRECT_NiBlack(const cv::Mat &img, const tag_RECT *rect, double scale);

    // Grouping.
    cv::Mat MakeMaskFrom1Nums_ByExpand(const cv::Mat &img, std::vector<tag_RECT> &rects, std::vector<tag_NUM> &nums);
    void FindBoxesAndNumsFromMaskImgAndRects_Simple(const cv::Mat &mask, std::vector<tag_NUM> &nums, int minH,
                                                    std::vector<tag_FRAMEnVecNUM> &frames);
    void Organize_VecFRAMEnVecNUM_By_Color(const cv::Mat &img, std::vector<tag_FRAMEnVecNUM> &frames);
    void Organize_VecFRAMEnVecNUM_AtFinalStage(std::vector<tag_FRAMEnVecNUM> &frames);
    void DetermineLPType_ByExactCheck(std::vector<tag_FRAMEnVecNUM> &frames);

    // Layouts.
    int CheckType1LP(std::vector<tag_NUM> &nums);
    int CheckType2LP(std::vector<tag_NUM> &nums);
    double GetScoreOfLPType1(std::vector<tag_NUM> &nums);
    double GetScoreOfLPType2(std::vector<tag_NUM> &nums);
    // The iterator must refer to a live element, not end(). Growing the candidate vector or
    // erasing at or before that element invalidates it, so obtain it again after such a change.
    int CheckIsThisFrameType1_loop(FrameIter frame, const cv::Mat &img);
    int CheckIsThisFrameType2_loop(FrameIter frame, const cv::Mat &img);
    int CheckIsThisFrameType2_loop_condition(FrameIter frame, const cv::Mat &img);
    int GetType2Detail(const cv::Mat &img, std::vector<tag_NUM> &nums);
    int CheckIsChar(const cv::Mat &img, const tag_RECT *rect);

    // Corners.
    tag_Cv4Pt GetCv4PtFromVecNUM(std::vector<tag_NUM> &nums, int layout, const cv::Mat &img);
    void FindFrameInfoFromVecNUM_Simple(const cv::Mat &img, std::vector<tag_FRAMEnVecNUM> &frames);

    // Re-detection and refinement.
    void FindFrameInfoFromVecNUM_After20(const cv::Mat &img, std::vector<tag_FRAMEnVecNUM> &frames);
    void FindFrameInfoFromVecNUM_After10(const cv::Mat &img, std::vector<tag_FRAMEnVecNUM> &frames);
    void FindFrameInfoFromVecNUM_AfterCvBlob(const cv::Mat &img, std::vector<tag_FRAMEnVecNUM> &frames);
    void ReDetect_VecFRAMEnVecNUM_ByAda10(const cv::Mat &img, std::vector<tag_FRAMEnVecNUM> &frames, int minH,
                                          int maxH);
    void ReDetect_VecFRAMEnVecNUM_ByCvBlob(const cv::Mat &img, std::vector<tag_FRAMEnVecNUM> &frames);
    // Gives back two results: the region as the return value and a height through avgH, a
    // non-const reference that can overwrite the caller's variable.
    cv::Rect SetupROIfor1to0Detect(FrameIter frame, const cv::Mat &img, int &avgH);
    cv::Rect SetupROIforCvBlob(FrameIter frame, const cv::Mat &img, int &avgW, int &avgH);
    void NMS_DetectedNum(FrameIter frame, double ratio);
    void RemoveNumByYPosOfNUM(FrameIter frame, const cv::Mat &img);
    void PruneNarrowFrames(std::vector<tag_FRAMEnVecNUM> &frames);

    static void GetRectFromCv4Pt(const tag_Cv4Pt &pt, tag_RECT *rect);
    static cv::Rect RECTp2CvRect(const tag_RECT *rect);

    CMctAdaBoostDetection adaNum2to0;
    CMctAdaBoostDetection adaNum1to0;

    // Diagnostics: called after each step of the pass from grouping on with
    // the step's name and the candidates as they stand (empty: not called).
    using StepObserver = std::function<void(const char *step, const std::vector<tag_FRAMEnVecNUM> &frames)>;
    // Replaces any earlier observer; passing an empty function switches the reports off. There is
    // no locking, so set it while no pass is running on another thread.
    void SetStepObserver(StepObserver observer) { stepObserver = std::move(observer); }

private:
    void Place(tag_FRAMEnVecNUM &frame, const cv::Mat &img);
    void Observe(const char *step, const std::vector<tag_FRAMEnVecNUM> &frames) const
    {
        // The emptiness test is needed because calling an empty std::function throws. The observer
        // runs synchronously, so a slow one delays the pass and an exception from it travels into
        // the calling step. It gets a reference to the working list, and must copy whatever it
        // wants to keep after returning.
        if (stepObserver) stepObserver(step, frames);
    }

    StepObserver stepObserver;
};
