// How the detector's frames differ from the drawn plates' true corners, and
// which of those differences turn a plate that reads right on its true
// corners into a miss.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ANPRKor.h"
#include "LpDetector.h"
#include "PlateRender.h"

namespace plateeval {

// The detector's frame of one drawn plate, measured in the true plate.
struct FrameCheck {
    bool framed = false;    // a placed frame overlaps the plate
    int index = -1;         // that frame in the detector's list
    bool warpable = false;  // it passes the reader's corner checks
    int layout = 0;         // the frame's layout type
    int boxes = 0;          // its digit boxes
    double roll = 0;        // the plate's turn in the image, degrees
    double yaw = 0;         // (left side - right side) / (left + right side)
    double edge[4] = {};    // left, right, top, bottom as shares of the true plate (0, 1, 0, 1 when exact)
    double boxHeight = 0;   // mean digit box height / drawn digit height
    int digitsBoxed = 0, digits = 0;  // large digits with a box on them
    bool endCut = false;    // the first or last large digit reaches past the frame
};

FrameCheck CheckFrame(const std::vector<tag_FRAMEnVecNUM> &frames, const platerender::PlateTruth &p, cv::Point shift);

// The layout type the detector should give a plate format (1, 22 or 12).
int ExpectedLayout(platerender::Format f);

// Digit-height class of a plate for the tables: "18-26", "27-36", "37-".
const char *HeightBucket(int digitHeight);

double IoU(const cv::Rect &a, const cv::Rect &b);

class FramingTally {
public:
    // wrongField: what the read on the frame got wrong when only the true
    // corners read the plate ("nothing read", "syllable", ...).
    void Add(const platerender::PlateTruth &p, const FrameCheck &c, bool onFrame, bool onCorners,
             const std::string &wrongField);
    void Print() const;
    // Why a plate read on its corners is lost on the frame (first that applies).
    static std::string Cause(const platerender::PlateTruth &p, const FrameCheck &c);
    // A plate with a frame that reads as nothing: the step that stopped it.
    void AddNothingRead(const platerender::PlateTruth &p, const ReadTrace &t);

private:
    struct Group {
        int n = 0, onFrame = 0, onCorners = 0;
        double sum[5] = {}, sq[5] = {};  // four edges and the box height
        void Add(const FrameCheck &c, bool f, bool o);
    };
    std::map<std::string, Group> byLayout_, byHeight_, byRoll_;
    std::map<std::string, int> lost_, gained_, lostFields_, stopped_;
};

}  // namespace plateeval
