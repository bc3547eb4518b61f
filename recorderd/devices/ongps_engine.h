// Speed-camera engine: the database, the window of records around the
// vehicle, the five camera slots and the alert decisions per position fix.
// Module state, used by the alert thread only.
#pragma once
#include <cstdint>

enum {
    ONGPS_WINDOW = 201,
    ONGPS_SLOTS = 5,
    RESULT_CAMERA_SEARCH = 1,
    RESULT_CAMERA_ALRAM = 10,
    RESULT_CAMERA_SEARCH_ALRAM = 11,
    RESULT_CAMERA_DIST = 20,
    RESULT_CAMERA_SEARCH_DIST = 21,
    RESULT_CAMERA_SHOW = 30,
    RESULT_CAMERA_SEARCH_SHOW = 31,
    RESULT_CAMERA_SECTION = 40,
};

struct OnGpsCamera {
    int index; // database record, -1 for a free slot
    int nKindCode, nSubCode, nRestrictSpeed;
    int entry_heading;
    double alert_lon, alert_lat; // arc-seconds
    int cam_heading;
    double cam_lon, cam_lat; // arc-seconds
    int flag;
    int nondirectional;
};

struct OnGpsSlot {
    OnGpsCamera cam;
    int distance; // metres to the camera point
    int is_new;
    int released;
};

struct OnGpsDisplay {
    int nKindCode, nSubCode, nRestrictSpeed;
    double cam_lon, cam_lat;
    int distance;
    int nondirectional;
};

struct OnGpsPosition {
    double lon, lat; // degrees
    int speed;       // km/h
    int course;
    int64_t time;
    double distance; // metres driven
};

int InitializeLib(const char *path);
// A distance in whole metres; a corrupt record's camera can lie further than
// an int holds, which counts as the farthest.
inline int ongps_metres(double d) { return d < 2e9 ? (int)d : 2000000000; }
const char *GetDBVersion(void);
int ParseRMC(char *sentence, double *lon, double *lat, int *course, int *speed, int *status);
int GetSoundNotiInfo(int *kind, int *sub, int *limit);
int GetSoundReleaseInfo(int *kind, int *sub);
int GetDisplayInfo(OnGpsDisplay *list, int *kind, int *sub, int *limit, double *distance, double lon, double lat);

// Helpers of the alert thread.
void ongps_clear_position(void); // also sets the time-zone hours to 9
const OnGpsPosition *ongps_position(void);
int ongps_section_limit(void);
int GetActiveCount(void);

// Operations nothing in the daemon calls.
int ongps_seek(long pos);
int IsDirectionalKind(int kind);
double GetDrivenDistance(void);
int GetFixCount(void);
void GetSlots(OnGpsSlot out[ONGPS_SLOTS]);
void SetQuiet(int on);
int GetQuiet(void);
double GetDistanceEllipsoid(double lon1, double lat1, double lon2, double lat2);
int IsDistanceKind(int kind);
int IsSpeedLimitKind(int kind, int sub);
void FreeCameraWindow(void);
// Records present in the loaded database (test helper).
int ongps_record_count(void);
