// Distances, bearings and angle differences of the speed-camera engine, and
// plane-geometry helpers. Pure functions; positions in degrees (lon, lat).
#pragma once

double GetLocalDistance(double lon1, double lat1, double lon2, double lat2);
int GetBearing(double lon1, double lat1, double lon2, double lat2);
int AngleDiff(int a);
int AngleDiffDirected(int a, int b);
int NormalizeAngle(int a);
// Vincenty's inverse formula on WGS-84; -1 for a latitude outside -90..90.
double GetEllipsoidDistance(double lon1, double lat1, double lon2, double lat2);

double PlaneDistance(double x1, double y1, double x2, double y2);
double PointLineDistance(double x, double y, double x1, double y1, double x2, double y2);
int FootOfPerpendicular(double x1, double y1, double x2, double y2, double x, double y, double *fx, double *fy);
int IsInBox(double x, double y, double x1, double y1, double x2, double y2);
void RotateVector(double x, double y, int degrees, double *rx, double *ry);
